// The game's writers of material parameters: the texture writer puts its
// 24-byte record into a material's parameter buffer at the record's own size,
// and the value writer copies no more than the caller's value, whatever size
// the shader data gives the parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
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

// A record is what the draw follows: the texture writer writes a 2D
// texture's record only where the shader declares a 2D texture (a 3D or cube
// map lays its object out otherwise), and the value writer never writes over
// a record. Refused writes leave every byte as it was.
TEST(MaterialParameter, EachWriterWritesOnlyItsOwnKind) {
    constexpr uint8_t FILL = 0xCD;
    constexpr uint32_t SIZE = 256;
    PEffectVariant variant(nullptr);
    const struct {
        const char* name;
        uint8_t type;
        uint16_t offset;
    } parameters[] = {{"g_Plain", 66, 32}, {"g_Volume", 67, 64}, {"g_Cube", 68, 96}, {"g_Colour", 64, 128},
                      {"g_Shadow", 217, 160}};
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(uint32_t(std::size(parameters))), PE_NOERR);
    for (uint32_t i = 0; i < std::size(parameters); ++i) {
        PShaderParameterDefinition& definition = variant.m_tweakableShaderParameterDefinitions[i];
        ASSERT_EQ(definition.m_name.assign(parameters[i].name), PE_NOERR);
        definition.m_parameterType = parameters[i].type;
        definition.m_bufferLoc.m_offset = parameters[i].offset;
        definition.m_bufferLoc.m_size = 24;
    }
    alignas(16) static uint8_t storage[SIZE];
    std::memset(storage, FILL, sizeof(storage));
    std::memcpy(storage, &SIZE, 4);
    PMaterial material(&variant, reinterpret_cast<PParameterBuffer*>(storage));
    PTexture2D* texture = reinterpret_cast<PTexture2D*>(storage + 240);  // only its address is stored
    PSamplerState* sampler = reinterpret_cast<PSamplerState*>(storage + 8);

    const struct {
        const char* name;
        Zodiv::PResult result;
    } textures[] = {{"g_Plain", PE_UNKNOWN_ERROR}, {"g_Volume", PE_INVALID}, {"g_Cube", PE_INVALID},
                    {"g_Colour", PE_INVALID},       {"g_Shadow", PE_UNKNOWN_ERROR}};
    for (const auto& row : textures) {
        EXPECT_EQ(vor::zodiv::SetTextureParameter(&material, row.name, texture, sampler, 0), row.result) << row.name;
    }
    for (const uint32_t offset : {32u, 160u}) {
        PShaderParameterCaptureBufferTexture2D written;
        std::memcpy(static_cast<void*>(&written), storage + offset, sizeof(written));
        EXPECT_EQ(written.m_parameterType, 66u) << offset;
        EXPECT_EQ(written.m_texture, texture) << offset;
    }
    for (uint32_t i = 64; i < 160; ++i) ASSERT_EQ(storage[i], FILL) << "byte " << i;

    // A value over a record would become its kind word and pointers.
    const std::vector<uint8_t> before(storage, storage + SIZE);
    const int32_t kind = 74;
    const Vectormath::Aos::Matrix4 world = Vectormath::Aos::Matrix4::identity();
    for (const char* name : {"g_Plain", "g_Volume", "g_Cube", "g_Shadow"}) {
        EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, name, kind), PE_INVALID) << name;
        EXPECT_EQ(vor::zodiv::SetMaterialParameter(&material, name, world), PE_INVALID) << name;
    }
    EXPECT_EQ(std::vector<uint8_t>(storage, storage + SIZE), before);
}

}  // namespace
