#pragma once
// Where shader parameters lie: in a parameter block (capture-buffer
// locations) and, per pass, stage and parameter row, in a program's constant
// buffer or device slots (parameter-location tables).
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PRendering {

// Where a parameter lies in a capture buffer.
struct PShaderParameterCaptureBufferLocation : PBase {
    ZODIV_CLASS(PShaderParameterCaptureBufferLocation);
    uint16_t m_offset = 0;
};

// ... and how many bytes it takes: bits 0-12 the size, bits 13-15 belong to
// the renderer (the light slot) and are never touched by the packing.
struct PShaderParameterCaptureBufferLocationSize : PShaderParameterCaptureBufferLocation {
    ZODIV_CLASS(PShaderParameterCaptureBufferLocationSize);
    uint16_t m_size = 0;
};

// ... and the data type of the value there.
struct PShaderParameterCaptureBufferLocationType : PShaderParameterCaptureBufferLocation {
    ZODIV_CLASS(PShaderParameterCaptureBufferLocationType);
    uint8_t m_type = 52;
};

// One location of a pass's table: a value's byte position in the program's
// constant buffer, or a resource's device slot (0xFFFFFFFF: this stage does
// not use it); the value's size; its data type (48 and 49 are matrices that
// go in transposed). Binding reads these 16 bytes by position.
struct PShaderParameterCaptureBufferLocationTypeConstantBuffer : PShaderParameterCaptureBufferLocation {
    ZODIV_CLASS(PShaderParameterCaptureBufferLocationTypeConstantBuffer);
    uint32_t m_constantBufferLocation = 0;
    uint32_t m_size = 0;
    uint8_t m_type = 52;
};

static_assert(sizeof(PShaderParameterCaptureBufferLocationSize) == 4);
static_assert(sizeof(PShaderParameterCaptureBufferLocationTypeConstantBuffer) == 16);

// The locations of parameter row r are m_parameterCount[r] entries from
// m_parameterStart[r] on, so binding one row touches only its own.
class PShaderPassParameterLocationTypesBase : public PBase {
    ZODIV_CLASS(PShaderPassParameterLocationTypesBase);

public:
    uint16_t m_parameterStart[4] = {0, 0, 0, 0};
    uint16_t m_parameterCount[4] = {0, 0, 0, 0};
};

class PShaderPassParameterLocationTypesConstantBuffer : public PShaderPassParameterLocationTypesBase {
    ZODIV_CLASS(PShaderPassParameterLocationTypesConstantBuffer);

public:
    // The row's locations; empty when the row has none or the range runs past the array.
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer* rowLocations(uint32_t row, uint32_t* count) const;

    PArray<PShaderParameterCaptureBufferLocationTypeConstantBuffer> m_parameterLocations;
};

// Loaded with passes; the Direct3D 11 pass does not use this form.
class PShaderPassParameterLocationTypes : public PShaderPassParameterLocationTypesBase {
    ZODIV_CLASS(PShaderPassParameterLocationTypes);

public:
    PArray<PShaderParameterCaptureBufferLocationType> m_parameterLocations;
};

// Registers the classes above, records first.
void RegisterShaderParameterLocationClasses();

}  // namespace Zodiv::PRendering
