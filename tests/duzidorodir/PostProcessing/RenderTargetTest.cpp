// Render targets made for the post effects and the drawing layer: a texture
// without mip levels and a target over it in the cluster, which the device
// stand-in really makes and draws into once the target is bound.
#include <gtest/gtest.h>

#include <cstring>

#include "Engine/ZodivEngine.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Serialization/ZodivCluster.h"
#include "../Rendering/RenderingTestWindow.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Zodiv::PPostProcessing::CreateRenderTarget2D;

// Creates targets with CreateRenderTarget2D, checks the texture and target it describes, then
// binds a pair, clears them in an otherwise empty scene and reads a pixel back. Renderer calls are
// recorded first, so device objects and pixels are examined only after submit and
// waitForRenderThread. The second test stays with creation: the multisample type and the refusals.
// The cluster holds what is created and is emptied before the device and engine go.
class RenderTarget2D : public renderingtest::RecordingFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        RecordingFixture::SetUp();
    }
    void TearDown() override {
        // The render thread may still be using the targets, so it has to finish before the cluster
        // destroys them.
        m_renderer.waitForRenderThread();
        m_cluster.destroyAllInstanceLists();
        RecordingFixture::TearDown();
        TerminateEngine();
    }

    PTexture2D* textureOf(PRenderTarget* target) {
        return static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture));
    }

    PCluster m_cluster;
};

TEST_F(RenderTarget2D, MakesAColourAndADepthTargetTheDeviceDrawsInto) {
    // Starts as an error, so that reading PE_NOERR afterwards proves the call wrote it.
    PResult result = PE_UNKNOWN_ERROR;
    PRenderTarget* colour = CreateRenderTarget2D(&m_cluster, 48, 20, "RGBA8", 0, 0, &result);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(result, PE_NOERR);
    // The result pointer is optional; without it the returned pointer alone tells success.
    PRenderTarget* depth = CreateRenderTarget2D(&m_cluster, 48, 20, "DEPTH24", 2, 0, nullptr);
    ASSERT_NE(depth, nullptr);

    for (PRenderTarget* target : {colour, depth}) {
        PTexture2D* texture = textureOf(target);
        EXPECT_EQ(texture->m_width, 48u);
        EXPECT_EQ(texture->m_height, 20u);
        EXPECT_EQ(texture->m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS, 0);
        EXPECT_EQ(texture->m_maxMipLevel, 0u);
        EXPECT_EQ(target->m_msaaType, 0);
        EXPECT_EQ(texture->m_renderTarget, target);
    }
    EXPECT_STREQ(colour->m_texture->getFormatName(), "RGBA8");
    EXPECT_STREQ(depth->m_texture->getFormatName(), "DEPTH24");
    EXPECT_EQ(colour->m_texture->m_memoryType, 0);
    EXPECT_EQ(depth->m_texture->m_memoryType, 2);

    // Bound as the scene's targets, both are made on the device; the colour
    // target is cleared to the clear colour.
    const PRenderTargetBinding colourBinding(colour, 0), depthBinding(depth, 0);
    ASSERT_EQ(m_renderer.setColorRenderTarget(&colourBinding, 0), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthRenderTarget(&depthBinding), PE_NOERR);
    ASSERT_EQ(m_renderer.setClearColor(0, 1, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    // Both targets are unbound before the submit, so the renderer doesn't keep them bound while
    // the test reads the texture.
    ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
    ASSERT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_NE(colour->m_renderTargetView, nullptr);
    EXPECT_NE(depth->m_depthStencilView, nullptr);
    EXPECT_EQ(textureOf(colour)->m_desc.Width, 48u);
    EXPECT_EQ(textureOf(depth)->m_desc.Height, 20u);

    PTexture2DD3D11::PMappedLevel level{};
    ASSERT_EQ(textureOf(colour)->mapForRead(0, &level, 1), PE_NOERR);
    uint32_t corner = 0;
    // Picks the last pixel of the 48 x 20 target: row 19, column 47, so 188 bytes into the row.
    // Rows are stepped by m_rowPitch, since a mapped row may be longer than its 192 bytes of
    // pixels.
    std::memcpy(&corner, static_cast<const uint8_t*>(level.m_data) + 19 * level.m_rowPitch + 47 * 4, 4);
    // The clear colour (0, 1, 0, 1) lies in memory as 00 FF 00 FF, which a little-endian read
    // turns into 0xFF00FF00.
    EXPECT_EQ(corner, 0xFF00FF00u);
    EXPECT_EQ(textureOf(colour)->unmapForRead(0), PE_NOERR);
}

TEST_F(RenderTarget2D, KeepsTheMultisampleTypeAndRefusesWhatItCannotMake) {
    PRenderTarget* target = CreateRenderTarget2D(&m_cluster, 16, 16, "RGBA8", 0, 4, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->m_msaaType, 4);

    PResult result = PE_UNKNOWN_ERROR;
    // Without a cluster the call returns null yet reports PE_NOERR, so callers must test the
    // pointer, not just the result. An unknown format returns null with PE_NOT_FOUND.
    EXPECT_EQ(CreateRenderTarget2D(nullptr, 16, 16, "RGBA8", 0, 0, &result), nullptr);
    EXPECT_EQ(result, PE_NOERR);
    EXPECT_EQ(CreateRenderTarget2D(&m_cluster, 16, 16, "NOT_A_FORMAT", 0, 0, &result), nullptr);
    EXPECT_EQ(result, PE_NOT_FOUND);
}

}  // namespace
