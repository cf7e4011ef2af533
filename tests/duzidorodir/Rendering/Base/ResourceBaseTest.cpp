// The platform-neutral halves of the render resources: format records derive
// their bits from the id, textures size their mip chains, render targets
// attach to and let go of their textures, samplers fix their settings once
// created.
#include <gtest/gtest.h>

#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"
#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

TEST(TextureFormatBase, BitsChannelsAndCategoryComeFromTheId) {
    struct Row {
        uint32_t m_id, m_usage;
        uint8_t m_bits;
        uint32_t m_flags;
    };
    const Row rows[] = {
        {0, 0x1F8, 8, 0xE00 | 0x1F8},   {1, 0x1F8, 8, 0x1000 | 0x1F8}, {9, 0, 16, 0x1E00},
        {15, 0x38, 4, 0x1E00 | 0x38 | 1}, {20, 0, 4, 0xE00 | 1},      {24, 0, 0, 0},
        {27, 0, 4, 0xE00 | 1},          {29, 0, 128, 0x1E00 | 4},     {40, 0x78, 32, 0x6000 | 0x78 | 2},
        {44, 0, 12, 0x1E00},            {47, 0x1F8, 0, 0x1F8},        {48, 0, 0, 0},
        // usage bits 0-2 and 9-14 are the record's own
        {3, 0xFFFF, 16, 0x600 | 0x81F8},
    };
    for (const Row& row : rows) {
        // For id 3 with usage 0xFFFF, masking out bits 0-2 and 9-14 leaves 0x81F8, and the record
        // then adds its own 0x600. A caller's usage can therefore never forge the bits that come
        // from the id.
        PTextureFormatBase format("probe", row.m_id, row.m_usage);
        EXPECT_EQ(format.m_bitsPerPixel, row.m_bits) << row.m_id;
        EXPECT_EQ(format.m_flags, row.m_flags) << row.m_id;
    }
}

struct Texture2D : PTexture2DBase {};

TEST(Texture2DBase, SetDimensionsRefusesMipmapCountsTheSizeCannotHold) {
    struct Row {
        uint32_t m_width, m_height, m_mipmaps;
        PResult m_result;
    };
    // The limit is the whole part of log2 of the larger side. For 256 that is 8, so 8 passes and 9
    // fails; for 640 it is 9. The 1u << 31 rows check that the count holds up to the top bit of
    // the width.
    const Row rows[] = {
        {256, 256, 8, PE_NOERR}, {256, 256, 9, PE_OUT_OF_RANGE}, {256, 256, 40, PE_OUT_OF_RANGE},
        {256, 256, 0, PE_NOERR}, {0, 0, 0, PE_NOERR},             {640, 360, 9, PE_NOERR},
        {640, 360, 10, PE_OUT_OF_RANGE}, {1u << 31, 1, 31, PE_NOERR}, {1u << 31, 1, 32, PE_OUT_OF_RANGE},
    };
    for (const Row& row : rows) {
        Texture2D texture;
        EXPECT_EQ(texture.setDimensions(row.m_width, row.m_height, nullptr, row.m_mipmaps), row.m_result)
            << row.m_width << "x" << row.m_height << " " << row.m_mipmaps;
        // A refused call must leave the texture untouched, so the width is still the 0 it started
        // with.
        EXPECT_EQ(texture.m_width, row.m_result == PE_NOERR ? row.m_width : 0u);
    }
}

TEST(Texture2DBase, TheMipChainFollowsTheSizeOnlyWithAutomaticMipmaps) {
    Texture2D texture;
    ASSERT_EQ(texture.setDimensions(640, 360, nullptr, 2), PE_NOERR);
    // The flag for automatic mipmaps is still set, so the requested 2 is overridden by the full
    // chain: 640 halves nine times before it reaches 1.
    EXPECT_EQ(texture.m_maxMipLevel, 9u);
    texture.m_textureFlags &= ~PTEXTURE_AUTOMATIC_MIPMAPS;
    // The same values again change nothing, not even the chain.
    ASSERT_EQ(texture.setDimensions(640, 360, nullptr, 2), PE_NOERR);
    EXPECT_EQ(texture.m_maxMipLevel, 9u);
    // Clearing the flag does not recompute anything by itself. Only this call, or a setDimensions
    // with changed values, brings the level down to the requested 2.
    texture.updateMaxMipLevel();
    EXPECT_EQ(texture.m_maxMipLevel, 2u);
    ASSERT_EQ(texture.setDimensions(640, 360, nullptr, 0), PE_NOERR);
    EXPECT_EQ(texture.m_maxMipLevel, 0u);
    EXPECT_EQ(MipLevelsForSize(1, 1), 0u);
    EXPECT_EQ(MipLevelsForSize(0, 0), 0u);
    // The larger side decides: 1024 halves ten times, whatever the 3 does.
    EXPECT_EQ(MipLevelsForSize(3, 1024), 10u);
}

struct RenderTarget : PRenderTargetBase {
    using PRenderTargetBase::PRenderTargetBase;
};
struct CubeMap : PTextureCubeMapBase {};

TEST(RenderTargetBase, ALaterTargetTakesOverAndTheEarlierLeavesTheTextureAlone) {
    Texture2D texture;
    // The size is written straight into the fields because getDimensions reads only these; no
    // format or device buffer is needed.
    texture.m_width = 32;
    texture.m_height = 16;
    // On the heap, so that it can be destroyed while the second target still holds the texture.
    auto* first = new RenderTarget(&texture);
    EXPECT_EQ(texture.m_renderTarget, first);
    EXPECT_NE(texture.m_textureFlags & PTEXTURE_HAS_RENDER_TARGET, 0);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(first->getDimensions(&width, &height), PE_NOERR);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 16u);
    {
        RenderTarget second(&texture);
        EXPECT_EQ(texture.m_renderTarget, &second);
        // By now the texture names the second target. The first one's destructor has to compare
        // before it clears, or it would cut off its successor.
        delete first;
        EXPECT_EQ(texture.m_renderTarget, &second);
        EXPECT_NE(texture.m_textureFlags & PTEXTURE_HAS_RENDER_TARGET, 0);
    }
    EXPECT_EQ(texture.m_renderTarget, nullptr);
    EXPECT_EQ(texture.m_textureFlags & PTEXTURE_HAS_RENDER_TARGET, 0);

    CubeMap cube;
    cube.m_size = 128;
    RenderTarget faces(&cube);
    EXPECT_EQ(faces.m_textureKind, PRENDER_TARGET_TEXTURE_CUBE_MAP);
    EXPECT_EQ(faces.getDimensions(&width, &height), PE_NOERR);
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 128u);
    // The cast gives the null pointer a texture type to choose the constructor by.
    RenderTarget none(static_cast<PTexture2DBase*>(nullptr));
    EXPECT_EQ(none.getDimensions(&width, &height), PE_NOT_INITIALIZED);
}

TEST(RenderTargetBase, ADestroyedTextureLetsGoOfItsTarget) {
    auto* texture = new Texture2D;
    RenderTarget target(texture);
    // The texture dies first here. The target's destructor runs later, at the end of the scope,
    // and relies on its pointer having been cleared.
    delete texture;
    EXPECT_EQ(target.m_texture, nullptr);
}

struct Sampler : PSamplerStateBase {};

TEST(SamplerStateBase, DefaultsAndSettersUntilTheDeviceSamplerExists) {
    Sampler sampler;
    EXPECT_EQ(sampler.m_minFilter, PSAMPLER_FILTER_LINEAR_MIP_LINEAR);
    EXPECT_EQ(sampler.m_magFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(sampler.m_wrapS, PSAMPLER_WRAP_REPEAT);
    EXPECT_EQ(sampler.m_maxAnisotropy, 1.0f);
    EXPECT_EQ(sampler.m_maxLevel, 1024u);
    // Magnification never reads smaller mip levels, so a filter that names a mip mode is refused
    // and the old value stays.
    EXPECT_EQ(sampler.setMagFilter(PSAMPLER_FILTER_NEAREST_MIP_NEAREST), PE_INVALID);
    EXPECT_EQ(sampler.m_magFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(sampler.setMinFilter(PSamplerStateFilterFormatType(200)), PE_NOERR);
    EXPECT_EQ(sampler.m_minFilter, 200);
    EXPECT_EQ(sampler.setEnableCompare(true), PE_NOERR);
    EXPECT_EQ(sampler.m_flags, PSAMPLER_COMPARE);
    EXPECT_EQ(sampler.setBorderColor(0xFF0000FF), PE_NOERR);

    // Setting the flag by hand puts the sampler in its created state without a device.
    sampler.m_flags |= PSAMPLER_CREATED;
    EXPECT_EQ(sampler.setWrapR(PSAMPLER_WRAP_CLAMP), PE_SET_ONCE);
    // The same bad filter was PE_INVALID above. PE_SET_ONCE now shows that the created check comes
    // before the check of the value.
    EXPECT_EQ(sampler.setMagFilter(PSAMPLER_FILTER_NEAREST_MIP_NEAREST), PE_SET_ONCE);
    EXPECT_EQ(sampler.setEnableCompare(false), PE_SET_ONCE);
    EXPECT_EQ(sampler.m_wrapR, PSAMPLER_WRAP_REPEAT);
    EXPECT_NE(sampler.m_flags & PSAMPLER_COMPARE, 0u);
}

}  // namespace
