#pragma once
// The named semantics of the input classes: the kinds of input source and the
// channels they read. Channel numbers form one space shared by all devices:
// 0 none, 1-9 pad axes, 10 gyro, 11-26 pad buttons (mouse buttons reuse
// 11-13), 28-123 keys (28 + position in the engine's key order).
#include <cstdint>

#include "ZodivNamedSemantic.h"

namespace Zodiv::PInputs {

// The kind of an input source; identified by address, it carries no value.
class PInputTypeSemantic : public PNamedSemantic<PInputTypeSemantic> {
public:
    constexpr PInputTypeSemantic(const char* name) : PNamedSemantic(name) {}
};

// A pad axis (1-9) or the gyro (10). The value is read directly.
class PInputAxisSemantic : public PNamedSemantic<PInputAxisSemantic> {
public:
    constexpr PInputAxisSemantic(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    uint32_t m_value;
};

// A pad button: 11 + its number 0-15, or 0 for "Empty".
class PInputJoypadButtonSemantic : public PNamedSemantic<PInputJoypadButtonSemantic> {
public:
    constexpr PInputJoypadButtonSemantic(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    virtual uint32_t getValue() const;
    uint32_t m_value;
};

// A key: 28-123, or 0 for "Empty".
class PInputKeySemantic : public PNamedSemantic<PInputKeySemantic> {
public:
    constexpr PInputKeySemantic(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    virtual uint32_t getValue() const;
    uint32_t m_value;
};

// A mouse button: 11 left, 12 middle, 13 right, or 0 for "Empty".
class PInputMouseButtonSemantic : public PNamedSemantic<PInputMouseButtonSemantic> {
public:
    constexpr PInputMouseButtonSemantic(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    virtual uint32_t getValue() const;
    uint32_t m_value;
};

// Any button or key, under the same names and values as in their own registries.
class PInputChannelSemantic : public PNamedSemantic<PInputChannelSemantic> {
public:
    constexpr PInputChannelSemantic(const char* name, uint32_t value) : PNamedSemantic(name), m_value(value) {}
    virtual uint32_t getValue() const;
    uint32_t m_value;
};

ZODIV_DECLARE_NAMED_SEMANTIC(PInputTypeSemantic);
ZODIV_DECLARE_NAMED_SEMANTIC(PInputAxisSemantic);
ZODIV_DECLARE_NAMED_SEMANTIC(PInputJoypadButtonSemantic);
ZODIV_DECLARE_NAMED_SEMANTIC(PInputKeySemantic);
ZODIV_DECLARE_NAMED_SEMANTIC(PInputMouseButtonSemantic);
ZODIV_DECLARE_NAMED_SEMANTIC(PInputChannelSemantic);

// Object layouts: virtual-table pointer, name, link, then the value.
static_assert(sizeof(PInputTypeSemantic) == 24);
static_assert(sizeof(PInputAxisSemantic) == 32);
static_assert(sizeof(PInputJoypadButtonSemantic) == 32 && sizeof(PInputKeySemantic) == 32);
static_assert(sizeof(PInputMouseButtonSemantic) == 32 && sizeof(PInputChannelSemantic) == 32);

}  // namespace Zodiv::PInputs
