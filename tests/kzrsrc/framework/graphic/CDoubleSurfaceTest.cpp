// Double surfaces: three targets of one size made on the device when drawn
// into, the colour target chosen by the current index, and the scenes of an
// invalid surface or of a surface renderer without its copy quad left on the
// targets already bound.
#include <gtest/gtest.h>

#include <cstring>

#include "CDoubleSurface.h"
#include "Engine/ZodivEngine.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using vor::zodiv::CDoubleSurface;
using vor::zodiv::CDoubleSurfaceRenderer;

class DoubleSurface : public renderingtest::RecordingFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        RecordingFixture::SetUp();
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        RecordingFixture::TearDown();
        TerminateEngine();
    }

    // Clears whatever the surface binds to the colour and plays it.
    template <class Surface>
    void clearThrough(Surface& surface, float red, float green) {
        ASSERT_EQ(m_renderer.setClearColor(red, green, 0, 1), PE_NOERR);
        ASSERT_EQ(surface.Begin(&m_renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(surface.End(&m_renderer), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
    }

    // The first pixel of a colour texture or the back buffer, 0xAABBGGRR.
    static uint32_t FirstPixel(PTexture2D* texture) {
        PTexture2DD3D11::PMappedLevel level{};
        EXPECT_EQ(texture->mapForRead(0, &level, 1), PE_NOERR);
        uint32_t pixel = 0;
        std::memcpy(&pixel, level.m_data, 4);
        EXPECT_EQ(texture->unmapForRead(0), PE_NOERR);
        return pixel;
    }
    static uint32_t BackBufferPixel() {
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        uint32_t pixel = 0;
        std::memcpy(&pixel, bytes.data(), 4);
        return pixel;
    }
};

TEST_F(DoubleSurface, HoldsTwoColourTargetsAndADepthTargetOfItsSize) {
    CDoubleSurface surface(40, 24);
    ASSERT_TRUE(surface.IsValid());
    const char* const formats[3] = {"RGBA8", "RGBA8", "DEPTH24"};
    for (int32_t i = 0; i < 3; ++i) {
        PTexture2D* texture = surface.GetTexture(i);
        ASSERT_NE(texture, nullptr) << i;
        EXPECT_EQ(texture->m_width, 40u);
        EXPECT_EQ(texture->m_height, 24u);
        EXPECT_STREQ(texture->getFormatName(), formats[i]);
    }
    EXPECT_EQ(surface.GetTexture(2), surface.GetDepthTexture());
    EXPECT_EQ(surface.GetCurrentTexture(), surface.GetTexture(0));
    surface.m_current = 1;
    EXPECT_EQ(surface.GetCurrentTexture(), surface.GetTexture(1));
    EXPECT_EQ(surface.GetTexture(3), nullptr);

    // A target over another kind of texture gives none.
    surface.m_targets[CDoubleSurface::DEPTH]->m_textureKind = PRENDER_TARGET_TEXTURE_CUBE_MAP;
    EXPECT_EQ(surface.GetDepthTexture(), nullptr);
    surface.m_targets[CDoubleSurface::DEPTH]->m_textureKind = PRENDER_TARGET_TEXTURE_2D;

    // Released, the cluster holds nothing more.
    surface.ReleaseTargets();
    EXPECT_EQ(surface.GetCluster()->firstInstanceList(), nullptr);
}

TEST_F(DoubleSurface, DrawsIntoTheCurrentColourTarget) {
    CDoubleSurface surface(16, 16);
    clearThrough(surface, 1, 0);
    surface.m_current = 1;
    clearThrough(surface, 0, 1);
    EXPECT_EQ(FirstPixel(surface.GetTexture(0)), 0xFF0000FFu);
    EXPECT_EQ(FirstPixel(surface.GetTexture(1)), 0xFF00FF00u);
    // The targets are unbound again: the next scene goes to the back buffer.
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 1, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR), PE_NOERR);
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    EXPECT_EQ(FirstPixel(surface.GetTexture(1)), 0xFF00FF00u);
    EXPECT_EQ(BackBufferPixel(), 0xFFFF0000u);
}

// Without a target, or before the copy quad exists, the scene stays on the
// targets bound before: here the back buffer.
TEST_F(DoubleSurface, WithoutTargetsOrCopyQuadScenesGoToTheBoundTargets) {
    CDoubleSurface empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetCurrentTexture(), nullptr);
    clearThrough(empty, 1, 0);
    EXPECT_EQ(BackBufferPixel(), 0xFF0000FFu);

    CDoubleSurface partial(16, 16);
    partial.m_targets[CDoubleSurface::COLOR_1] = nullptr;
    EXPECT_FALSE(partial.IsValid());
    clearThrough(partial, 0, 1);
    EXPECT_EQ(BackBufferPixel(), 0xFF00FF00u);

    CDoubleSurfaceRenderer renderer(16, 16);
    EXPECT_TRUE(renderer.GetDoubleSurface().IsValid());
    clearThrough(renderer, 1, 1);
    EXPECT_EQ(BackBufferPixel(), 0xFF00FFFFu);
    EXPECT_EQ(renderer.GetCurrentTexture(), renderer.GetDoubleSurface().GetTexture(0));
    renderer.Release();
    EXPECT_EQ(renderer.GetSurface(), nullptr);
    EXPECT_EQ(renderer.GetCurrentTexture(), nullptr);
}

}  // namespace
