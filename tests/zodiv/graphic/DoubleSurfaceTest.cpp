// Double surfaces and their renderers: three targets of one size made on the
// device when drawn into, the colour target chosen by the current index, the
// scenes of an invalid surface or of a renderer without its copy quad left on
// the targets already bound, and the copy quad showing colour target 0 on the
// back buffer the right way up. Drawing one target into another goes through
// the white fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CDoubleSurface.h"
#include "GraphicTestSupport.h"
#include "OverlayQuads.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"

namespace {

using namespace graphictest;
using vor::zodiv::CDoubleSurface;
using vor::zodiv::CDoubleSurfaceRenderer;
using vor::zodiv::CPolygon2D;

class DoubleSurface : public Screen {
protected:
    // Begins and ends a scene through the surface, clearing to the colour,
    // and plays it.
    template <class Surface>
    void clearThrough(Surface& surface, float red, float green, float blue = 0) {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        ASSERT_EQ(renderer.setClearColor(red, green, blue, 1), PE_NOERR);
        ASSERT_EQ(surface.Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(surface.End(&renderer), PE_NOERR);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
    }
    // The top half of the surface's picture red on green.
    void paintSurface(CDoubleSurfaceRenderer& surface) {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        ASSERT_EQ(renderer.setClearColor(0, 1, 0, 1), PE_NOERR);
        ASSERT_EQ(surface.Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        CPolygon2D half(1);
        half.SetRect(0, 0, 1, 0.5f);
        half.SetColor(1, 0, 0, 1);
        ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &half), PE_NOERR);
        ASSERT_EQ(surface.End(&renderer), PE_NOERR);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
    }
    // A frame on the back buffer, cleared blue, in which the surface
    // presents itself with a scene of its own.
    std::vector<uint32_t> present(CDoubleSurfaceRenderer& surface) {
        return frame([&](PRenderer& renderer) {
            ASSERT_EQ(renderer.endScene(), PE_NOERR);
            ASSERT_EQ(surface.DrawToScreen(&renderer), PE_NOERR);
            ASSERT_EQ(renderer.beginScene(0), PE_NOERR);
        }, 0, 0, 1);
    }
    // The first pixel of a colour texture, 0xAABBGGRR.
    static uint32_t FirstPixel(PTexture2D* texture) {
        PTexture2DD3D11::PMappedLevel level{};
        EXPECT_EQ(texture->mapForRead(0, &level, 1), PE_NOERR);
        uint32_t pixel = 0;
        std::memcpy(&pixel, level.m_data, 4);
        EXPECT_EQ(texture->unmapForRead(0), PE_NOERR);
        return pixel;
    }
    static uint32_t BackBufferPixel() {
        PRenderContextLock lock;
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
    CDoubleSurface none;
    clearThrough(none, 0, 0, 1);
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
}

TEST_F(DoubleSurface, TheCopyQuadShowsTheSurfaceUprightOnTheBackBuffer) {
    CDoubleSurfaceRenderer surface(WIDTH, HEIGHT);
    EXPECT_EQ(at(present(surface), 80, 20), 0xFFFF0000u) << "no copy quad yet: the blue clear stays";

    surface.CreateCopyQuad();
    paintSurface(surface);
    std::vector<uint32_t> pixels = present(surface);
    EXPECT_EQ(at(pixels, 80, 20), 0xFF0000FFu) << std::hex << at(pixels, 80, 20);
    EXPECT_EQ(at(pixels, 80, 70), 0xFF00FF00u) << std::hex << at(pixels, 80, 70);

    // Released, it presents nothing more and has no picture.
    surface.Release();
    EXPECT_EQ(surface.GetSurface(), nullptr);
    EXPECT_EQ(surface.GetCurrentTexture(), nullptr);
    EXPECT_EQ(at(present(surface), 80, 20), 0xFFFF0000u);
}

// The fill's colour is the device's reading of an absent texture; what
// counts is whether the quad (one strip of four vertices) is drawn.
TEST_F(DoubleSurface, DrawingIntoATargetFillsItOnlyWithoutAPlainSource) {
    ASSERT_EQ(vor::zodiv::CreateWhiteQuad(), PE_NOERR);
    CDoubleSurface source(16, 16), destination(16, 16);
    PRenderer& renderer = *s_renderer;
    renderer.setCamera(&m_camera);
    auto fills = [&](PRenderTarget* from, PRenderTarget* to) {
        vor::zodiv::DrawIntoTarget(&renderer, from, to);
        EXPECT_EQ(renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
        d3d::testing::RecordCalls(true);
        EXPECT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
        d3d::testing::RecordCalls(false);
        const std::vector<std::string> calls = d3d::testing::TakeCallLog();
        return std::count(calls.begin(), calls.end(), std::string("Draw(4, 1)"));
    };
    EXPECT_EQ(fills(source.m_targets[0], nullptr), 0);
    EXPECT_EQ(fills(nullptr, destination.m_targets[0]), 0);
    EXPECT_EQ(fills(source.m_targets[0], destination.m_targets[0]), 0) << "its texture is taken as it is";
    source.m_targets[0]->m_textureKind = PRENDER_TARGET_TEXTURE_CUBE_MAP;  // no plain texture to take
    EXPECT_EQ(fills(source.m_targets[0], destination.m_targets[0]), 1);
    source.m_targets[0]->m_textureKind = PRENDER_TARGET_TEXTURE_2D;
    vor::zodiv::ReleaseWhiteQuad();
}

}  // namespace
