#pragma once
// Small reflected classes that the reflection suites share.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivString.h"

namespace reflectiontest {

using Zodiv::PBase;

// Every byte covered by a member: no gaps, no virtual-table pointer.
struct PCovered : PBase {
    ZODIV_CLASS(PCovered);
    int32_t m_a = 0x11223344;
    float m_b = 2.0f;
};

// A parent part that does not begin the object: the child adds a vtable in front.
struct PShape : PBase {
    ZODIV_CLASS(PShape);
    int32_t m_id = 7;
    uint16_t m_flags = 0x0102;  // followed by two bytes of padding
};

class PCircle : public PShape {
    ZODIV_CLASS(PCircle);

public:
    virtual ~PCircle() = default;
    uint32_t count() const { return m_count; }

    PCovered m_inner;              // embedded class
    PShape* m_next = nullptr;      // pointer
    int16_t m_fixed[3] = {1, 2, 3};
    Zodiv::PQWord m_wide = {0x0102030405060708ull, 0x1112131415161718ull};
    uint8_t m_mode = 2;            // enumeration

private:
    uint32_t m_count = 5;          // private, with a write mask
};

// Abstract: no construction through the descriptor.
struct PAbstractThing : PBase {
    ZODIV_CLASS(PAbstractThing);
    virtual ~PAbstractThing() = default;
    virtual void act() = 0;
    int32_t m_value;
};

// Holds an out-of-line array reached through hooks.
struct PSamples : PBase {
    ZODIV_CLASS(PSamples);
    float* m_values = nullptr;
    uint32_t m_valueCount = 0;
    Zodiv::PArray<uint16_t> m_ids;  // engine array held by value
};

// Its constructor stores its own address: its bytes depend on where it is built.
struct PSelfAware : PBase {
    ZODIV_CLASS(PSelfAware);
    PSelfAware() : m_self(this) {}
    PSelfAware* m_self;
};

// Short arrays and strings held by value.
struct PHolder : PBase {
    ZODIV_CLASS(PHolder);
    int32_t m_id = 3;
    Zodiv::PSharray<PShape*> m_shapes;         // pointers: never swapped or followed
    Zodiv::PSharray<uint64_t> m_codes;         // 8-byte values
    Zodiv::PString m_name;
    Zodiv::PSharray<Zodiv::PString> m_labels;  // class elements
};

// Registers every test class and initialises the global namespace once.
void StartReflection();

}  // namespace reflectiontest
