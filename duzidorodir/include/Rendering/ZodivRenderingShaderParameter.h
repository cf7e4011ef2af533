#pragma once
// Shader-parameter definitions and the packing of a block of parameter values.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "ZodivDataType.h"
#include "ZodivResult.h"
#include "ZodivString.h"

namespace Zodiv {
class PClassLayoutInterface;
}

namespace Zodiv::PRendering {

// One shader parameter: its kind, how its value is stored, its element count
// (0 for a single value) and where the value lies in its block.
struct PShaderParameterDefinition {
    enum : uint16_t { SIZE_MASK = 0x1FFF };

    uint16_t m_arrayElementCount = 0;
    uint8_t m_parameterType = 70;  // "unknown"
    uint8_t m_dataType = 52;
    PString m_name;
    PShaderParameterCaptureBufferLocationSize m_bufferLoc;
    uint32_t m_constantBufferLocation = 0;
};

static_assert(sizeof(PShaderParameterDefinition) == 24, "definitions are walked as 24-byte records");

// Gives every definition an offset and a size in a block whose first
// parameter may go at `startOffset`, larger parameters first, smaller ones
// filling the gaps that alignment leaves. `endOffset` receives the end of the
// last parameter. Parameters that hold GPU objects take the size and
// alignment of their capture-buffer class as `layout` reports it (null: the
// program's own layout). 0; 1 definitions missing; 13 out of memory; 21 a
// capture-buffer class is not registered. On failure nothing is written.
PResult PackShaderParameterDefinitions(uint32_t startOffset, PShaderParameterDefinition* definitions, uint32_t count,
                                       uint32_t* endOffset, const PClassLayoutInterface* layout);

}  // namespace Zodiv::PRendering
