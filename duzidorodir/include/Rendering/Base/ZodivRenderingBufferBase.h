#pragma once
// The platform-neutral halves of constant, structured and indirect-argument
// buffers; the platform's half owns the device buffers.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PRendering {

class PConstantBufferBase : public PBase {
    ZODIV_CLASS(PConstantBufferBase);

public:
    uint32_t m_size = 0;  // bytes
};

// Structured-buffer flags.
enum : uint32_t {
    PSTRUCTURED_BUFFER_CPU_WRITABLE = 0x1,
    PSTRUCTURED_BUFFER_COUNTER = 0x2,        // unordered-access view with a counter
    PSTRUCTURED_BUFFER_APPEND = 0x4,         // append view
    PSTRUCTURED_BUFFER_STAGED_UPLOAD = 0x8,  // initial data through a staging copy
};

class PStructuredBufferBase : public PBase {
    ZODIV_CLASS(PStructuredBufferBase);

public:
    uint32_t m_elementCount = 0;
    uint32_t m_elementSize = 0;
    uint32_t m_flags = 0;
};

class PIndirectArgsBufferBase : public PBase {
    ZODIV_CLASS(PIndirectArgsBufferBase);

public:
    uint32_t m_size = 0;
    // Recorded commands not yet played that read the buffer; changed atomically.
    int32_t m_useCount = 0;
};

}  // namespace Zodiv::PRendering
