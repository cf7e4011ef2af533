// The depth of field, motion blur and FXAA stages as the game runs them, with
// the managers made in a small shadow set-up: the depth-of-field stage moves
// the scene from the surface's second buffer into its first, through the
// effect on screen-filter bit 0x8 with the stage's focus, as a plain copy
// without the bit or without the manager; motion blur (0x200) and FXAA
// (0x100) work on full target B of the chain, and change nothing without
// their managers.
#include <gtest/gtest.h>

#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "FieldScreenParams.h"
#include "GameWorld.h"
#include "GraphicTestSupport.h"
#include "PostEffectManagers.h"
#include "PostProcessing/ZodivDepthOfField.h"
#include "PostProcessing/ZodivMotionBlur.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivCluster.h"
#include "ShadowSetup.h"

namespace {

using namespace graphictest;
using vor::zodiv::FieldParam;
using vor::zodiv::PlainTexture;

constexpr int32_t STAGES_SIZE_INDEX = 1;  // 640 x 360

class PostEffectStages : public Screen {
protected:
    void SetUp() override {
        InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
        SetScreenSizeIndex(STAGES_SIZE_INDEX);
        ASSERT_EQ(m_scene.initialize(), PE_NOERR);
        m_world.m_sceneWorld = &m_scene;
        m_surface = new vor::zodiv::CDoubleSurfaceRenderer(WIDTH, HEIGHT);
        m_surface->CreateCopyQuad();
    }
    void TearDown() override {
        ApplyScreenFilterRequest();
        ReleaseShadows();
        TermScreenEffects();
        m_surface->Release();
        delete m_surface;
        EXPECT_EQ(m_scene.terminate(), PE_NOERR);
    }

    void submit() {
        ASSERT_EQ(s_renderer->submit(), PE_NOERR);
        s_renderer->waitForRenderThread();
    }

    // Buffer `buffer` of the surface: the colour with a bar of another down
    // its left half (or, with `topHalf`, along its top half).
    void drawBuffer(int32_t buffer, float r, float g, float b, float barR, float barG, float barB,
                    bool topHalf = false) {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        m_surface->GetDoubleSurface().m_current = buffer;
        ASSERT_EQ(renderer.setClearColor(r, g, b, 1), PE_NOERR);
        ASSERT_EQ(m_surface->Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        vor::zodiv::CPolygon2D bar(1);
        if (topHalf) {
            bar.SetRect(0, 0, 1, 0.5f);
        } else {
            bar.SetRect(0, 0, 0.5f, 1);
        }
        bar.SetColor(barR, barG, barB, 1);
        ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &bar), PE_NOERR);
        ASSERT_EQ(m_surface->End(&renderer), PE_NOERR);
        m_surface->GetDoubleSurface().m_current = 0;
        submit();
    }

    static std::vector<uint32_t> readTexture(PTexture2D* plain, uint32_t* width) {
        auto* texture = static_cast<PTexture2DD3D11*>(plain);
        std::vector<uint32_t> pixels;
        if (texture == nullptr) return pixels;
        texture->waitUntilUnused();
        PTexture2DD3D11::PMappedLevel levels[16] = {};
        EXPECT_EQ(texture->mapForRead(0, levels, 16), PE_NOERR);
        *width = texture->m_width;
        pixels.resize(size_t(texture->m_width) * texture->m_height);
        for (uint32_t y = 0; y < texture->m_height; ++y) {
            std::memcpy(&pixels[size_t(y) * texture->m_width],
                        static_cast<const uint8_t*>(levels[0].m_data) + size_t(y) * levels[0].m_rowPitch,
                        texture->m_width * 4);
        }
        texture->unmapForRead(0);
        return pixels;
    }

    void runStage() {
        vor::zodiv::RenderDepthOfFieldStage(s_renderer, m_surface, 1);
        submit();
    }

    CGameWorld m_world;
    Zodiv::PWorld m_scene;
    vor::zodiv::CDoubleSurfaceRenderer* m_surface = nullptr;
};

TEST_F(PostEffectStages, WithoutTheBitOrTheManagerTheSceneIsCopiedIntoTheFirstBuffer) {
    for (bool managers : {false, true}) {
        if (managers) CreateShadows(256);
        ASSERT_EQ(vor::zodiv::GetDofManager() != nullptr, managers);
        OverrideScreenFilters(managers ? 0x763 : 0x8);  // no bit / no manager
        drawBuffer(0, 0, 0, 1, 0, 0, 1);
        drawBuffer(1, 0, 1, 0, 1, 0, 0);
        runStage();
        uint32_t width = 0;
        const std::vector<uint32_t> first = readTexture(m_surface->GetTexture(0), &width);
        ASSERT_EQ(width, WIDTH);
        // Red on the left half, green on the right, whichever way up.
        int reds = 0, greens = 0;
        for (uint32_t pixel : first) {
            reds += Red(pixel) > 200 && Green(pixel) < 50;
            greens += Green(pixel) > 200 && Red(pixel) < 50;
        }
        EXPECT_NEAR(reds, int(WIDTH * HEIGHT / 2), int(WIDTH * 2)) << managers;
        EXPECT_NEAR(greens, int(WIDTH * HEIGHT / 2), int(WIDTH * 2)) << managers;
        ApplyScreenFilterRequest();
    }
}

TEST_F(PostEffectStages, DepthOfFieldTakesTheStagesFocusOnItsBit) {
    CreateShadows(256);
    ASSERT_NE(vor::zodiv::GetDofManager(), nullptr);
    Zodiv::PPostProcessing::PDepthOfField* effect = vor::zodiv::GetDofManager()->GetEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_focusBlurRange, 35000.0f);
    FieldParam record = vor::zodiv::GetStageFieldParam();
    record.SetFloat(45, 120.0f);
    record.SetFloat(46, 30.0f);
    record.SetFloat(47, 900.0f);
    record.Apply();
    OverrideScreenFilters(0x8);
    drawBuffer(0, 0, 0, 1, 0, 0, 1);
    drawBuffer(1, 1, 0, 0, 1, 0, 0);
    runStage();
    EXPECT_EQ(effect->m_focusPlaneDistance, 120.0f);
    EXPECT_EQ(effect->m_focusRange, 30.0f);
    EXPECT_EQ(effect->m_focusBlurRange, 900.0f);
    // A flat red scene stays red through the blur, wherever it is focused.
    uint32_t width = 0;
    const std::vector<uint32_t> first = readTexture(m_surface->GetTexture(0), &width);
    const uint32_t middle = first[size_t(HEIGHT / 2) * width + WIDTH / 2];
    EXPECT_GT(Red(middle), 200) << std::hex << middle;
    EXPECT_LT(Blue(middle), 50) << std::hex << middle;
}

TEST_F(PostEffectStages, MotionBlurAndFxaaWorkOnTargetBOnlyOnTheirBits) {
    CreateShadows(256);
    ASSERT_NE(vor::zodiv::GetMotBlurManager(), nullptr);
    ASSERT_NE(vor::zodiv::GetFxaaManager(), nullptr);
    EXPECT_EQ(vor::zodiv::GetMotBlurManager()->GetEffect()->m_velocityScale, 4.0f);
    // A hard diagonal: the picture the chain copies into B.
    PRenderer& renderer = *s_renderer;
    renderer.setCamera(&m_camera);
    ASSERT_EQ(renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_surface->Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    vor::zodiv::CPolygon2D slant(1);
    slant.SetRectRotate(0.25f, 0.25f, 0.5f, 0.5f, 0.4f, 0.5f, 0.5f);
    slant.SetColor(1, 1, 1, 1);
    ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &slant), PE_NOERR);
    ASSERT_EQ(m_surface->End(&renderer), PE_NOERR);
    submit();

    // Pixels of B that are neither black nor white: the edge's grey steps.
    auto greys = [&](uint32_t flags) {
        OverrideScreenFilters(flags);
        CPostProcessCtrl::RunChain(&renderer, m_surface->GetTexture(0), m_surface->GetDepthTexture());
        submit();
        ApplyScreenFilterRequest();
        uint32_t width = 0;
        const std::vector<uint32_t> b = readTexture(PlainTexture(CPostProcessCtrl::GetFullTargetB(STAGES_SIZE_INDEX)), &width);
        int count = 0;
        for (uint32_t pixel : b) count += Green(pixel) > 20 && Green(pixel) < 235;
        return count;
    };
    const int plain = greys(0);
    const int smoothed = greys(0x100);
    EXPECT_GT(smoothed, plain) << plain << " " << smoothed;
    // Motion blur draws B anew from its source copy, which holds the picture.
    const int blurred = greys(0x200);
    EXPECT_GT(blurred, plain) << plain << " " << blurred;
    uint32_t width = 0;
    const std::vector<uint32_t> copy =
        readTexture(PlainTexture(vor::zodiv::GetMotBlurManager()->GetSourceCopy()), &width);
    int whites = 0;
    for (uint32_t pixel : copy) whites += Green(pixel) > 200;
    EXPECT_GT(whites, 1000);
    // Without managers the bits change nothing.
    vor::zodiv::ReleasePostEffects();
    EXPECT_EQ(greys(0x300), plain);
}

// The program's frame with every post stage it creates: the scene from the
// surface's second buffer through the depth-of-field stage, the stage's chain
// and the output to the back buffer. Whichever stages the screen filter
// switches on, the picture comes out the way up it went in: a red top half
// over a blue bottom half. Each set of flags plays two frames, so that the
// motion blur's velocity compares the camera with itself.
TEST_F(PostEffectStages, EveryStageTheProgramRunsKeepsThePictureUpright) {
    CreateShadows(256);
    ASSERT_NE(vor::zodiv::GetMotBlurManager(), nullptr);
    Zodiv::PCluster cluster;
    PRenderTarget* filter = Zodiv::PPostProcessing::CreateRenderTarget2D(&cluster, 16, 16, "RGBA8", 0, 0);
    ASSERT_NE(filter, nullptr);
    fillTarget(filter, 1, 1, 1);
    // The stage's chain is on until the test ends, however it ends.
    struct StageChain {
        explicit StageChain(PRenderTarget* filter) {
            vor::zodiv::GetStageFieldParam().Apply();
            vor::zodiv::SetFieldFilterTexture(PlainTexture(filter));
        }
        ~StageChain() {
            vor::zodiv::SetFieldFilterTexture(nullptr);
            vor::zodiv::DisableFieldPostProcess();
        }
    } chain(filter);
    // 0x763: the program's default filters; 875: a scripted scene's.
    for (uint32_t flags : {0x0u, 0x1u, 0x2u, 0x3u, 0x8u, 0x100u, 0x200u, 0x300u, 0x763u, 875u}) {
        OverrideScreenFilters(flags);
        std::vector<uint32_t> pixels;
        for (int32_t played = 0; played < 2; ++played) {
            drawBuffer(1, 0, 0, 1, 1, 0, 0, true);
            pixels = frame([&](PRenderer& renderer) {
                ASSERT_EQ(renderer.endScene(), PE_NOERR);
                vor::zodiv::RenderDepthOfFieldStage(&renderer, m_surface, 1);
                CPostProcessCtrl::Render(&renderer, m_surface);
                ASSERT_EQ(renderer.beginScene(0), PE_NOERR);
            });
        }
        ApplyScreenFilterRequest();
        for (uint32_t x : {4u, WIDTH / 2, WIDTH - 5}) {
            const uint32_t top = at(pixels, x, 4), bottom = at(pixels, x, HEIGHT - 5);
            EXPECT_GT(Red(top), Blue(top) + 40) << std::hex << flags << " top " << top;
            EXPECT_GT(Blue(bottom), Red(bottom) + 40) << std::hex << flags << " bottom " << bottom;
        }
    }
}

}  // namespace
