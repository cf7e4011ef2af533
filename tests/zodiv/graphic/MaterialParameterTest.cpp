// The game's texture writer puts its 24-byte record into a material's
// parameter buffer at the record's own size, whatever size the shader data
// gives the parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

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

}  // namespace
