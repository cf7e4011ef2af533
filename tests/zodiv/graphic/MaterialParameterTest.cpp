// The game's writers of material parameters: the texture writer puts its
// 24-byte record into a material's parameter buffer at the record's own size,
// and the value writer copies no more than the caller's value, whatever size
// the shader data gives the parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

TEST(MaterialParameter, ATextureRecordIsWrittenAtItsOwnSize) {
    constexpr uint8_t FILL = 0xCD;
    constexpr uint32_t SIZE = 8400;
    PEffectVariant variant(nullptr);
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(1), PE_NOERR);
    PShaderParameterDefinition& definition = variant.m_tweakableShaderParameterDefinitions[0];
    ASSERT_EQ(definition.m_name.assign("baseTexture"), PE_NOERR);
    definition.m_parameterType = 66;
    definition.m_bufferLoc.m_offset = 64;
    definition.m_bufferLoc.m_size = 0x1FFF;  // the shader data claims 8191 bytes
    alignas(16) static uint8_t storage[SIZE];
    std::memset(storage, FILL, sizeof(storage));
    std::memcpy(storage, &SIZE, 4);
    PMaterial material(&variant, reinterpret_cast<PParameterBuffer*>(storage));
    PSamplerState* sampler = reinterpret_cast<PSamplerState*>(storage + 8);  // only its address is stored
    vor::zodiv::SetTextureParameter(&material, "baseTexture", nullptr, sampler, 5);
    PShaderParameterCaptureBufferTexture2D written;
    std::memcpy(static_cast<void*>(&written), storage + 64, sizeof(written));
    EXPECT_EQ(written.m_parameterType, 66u);
    EXPECT_EQ(written.m_textureBufferIndex, 5u);
    EXPECT_EQ(written.m_samplerState, sampler);
    EXPECT_EQ(written.m_texture, nullptr);
    for (uint32_t i = 64 + uint32_t(sizeof(written)); i < SIZE; ++i) ASSERT_EQ(storage[i], FILL) << "byte " << i;
}

// A parameter that shader data declares wider than the value given takes the
// value's bytes only (a float given for a float4 reads no bytes past it);
// a narrower one takes its own size. Parameters inside the buffer's header
// or past its end are refused and write nothing.
TEST(MaterialParameter, AValueIsReadOnlyAsFarAsTheCallerGaveIt) {
    constexpr uint8_t FILL = 0xCD;
    constexpr uint32_t SIZE = 256;
    PEffectVariant variant(nullptr);
    const struct {
        const char* name;
        uint16_t offset, size;
    } parameters[] = {{"RimPower", 64, 16}, {"Narrow", 96, 4}, {"matWorld", 128, 64},
                      {"Header", 8, 16},    {"Past", 248, 16}};
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(5), PE_NOERR);
    for (uint32_t i = 0; i < 5; ++i) {
        PShaderParameterDefinition& definition = variant.m_tweakableShaderParameterDefinitions[i];
        ASSERT_EQ(definition.m_name.assign(parameters[i].name), PE_NOERR);
        definition.m_parameterType = 64;
        definition.m_bufferLoc.m_offset = parameters[i].offset;
        definition.m_bufferLoc.m_size = parameters[i].size;
    }
    alignas(16) static uint8_t storage[SIZE];
    std::memset(storage, FILL, sizeof(storage));
    std::memcpy(storage, &SIZE, 4);
    PMaterial material(&variant, reinterpret_cast<PParameterBuffer*>(storage));

    // The values live on the heap, so that a read past one is seen.
    auto* power = new float(2.5f);
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "RimPower", *power), PE_NOERR);
    auto* wide = new float[4]{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "Narrow", wide, 16), PE_NOERR);
    const Vectormath::Aos::Matrix4 world = Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(7, 8, 9));
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "matWorld", world), PE_NOERR);
    const std::vector<uint8_t> header(storage, storage + 64);
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "Header", *power), PE_OUT_OF_RANGE);
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "Past", *power), PE_OUT_OF_RANGE);
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "Missing", *power), PE_UNKNOWN_ERROR);
    EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, "RimPower", nullptr, 4), PE_NULL_POINTER);
    delete power;
    delete[] wide;

    float value = 0.0f;
    std::memcpy(&value, storage + 64, 4);
    EXPECT_EQ(value, 2.5f);
    for (uint32_t i = 68; i < 80; ++i) EXPECT_EQ(storage[i], FILL) << "byte " << i;
    std::memcpy(&value, storage + 96, 4);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(storage[100], FILL);
    std::memcpy(&value, storage + 128 + 13 * 4, 4);
    EXPECT_EQ(value, 8.0f);
    EXPECT_EQ(std::vector<uint8_t>(storage, storage + 64), header) << "the header and what lies before 64 stay";
    for (uint32_t i = 248; i < SIZE; ++i) EXPECT_EQ(storage[i], FILL) << "byte " << i;
}

}  // namespace
