// Glow over a scene with a bright and a dim spot: a halo around the bright
// one only, scaled by the amount, the bright pass a frame behind a new
// threshold; the chain's target sizes and its draws per frame.
#include <gtest/gtest.h>

#include <string>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivGlow.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace postfxtest;

// Black, a white 8 x 8 spot at (12-19, 12-19) and a mid-grey one at (44-51, 12-19).
Picture TwoSpots() {
    Picture picture(WIDTH * HEIGHT, 0);
    for (uint32_t y = 12; y < 20; ++y) {
        for (uint32_t x = 12; x < 20; ++x) picture[y * WIDTH + x] = 255;
        for (uint32_t x = 44; x < 52; ++x) picture[y * WIDTH + x] = 128;
    }
    return picture;
}

class GlowPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void setUpEffect() {
        if (m_material == nullptr) m_material = loadEffect(PostEffectShader::Glow);
        ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, m_material->m_effectVariant), PE_NOERR);
        m_source = makeColour(TwoSpots());
        m_destination = makeColour(Picture(WIDTH * HEIGHT, 9));
        m_effect->m_glowAmountScale = 2.0f;
    }
    // One frame as the virtual render draws it.
    Picture frame() {
        EXPECT_EQ(m_effect->generateGlowBuffer(&m_renderer, texture(m_source)), PE_NOERR);
        EXPECT_EQ(m_effect->renderEffect(&m_renderer, m_destination, texture(m_source),
                                         texture(m_effect->m_glowTarget), true),
                  PE_NOERR);
        return readBack(m_destination);
    }
    std::unique_ptr<PGlow> m_effect = std::make_unique<PGlow>();
    PMaterial* m_material = nullptr;
    PRenderTarget* m_source = nullptr;
    PRenderTarget* m_destination = nullptr;
};

TEST_F(GlowPixels, ABrightSpotGetsAHaloScaledByTheAmountAndADimOneNone) {
    setUpEffect();
    // The first frame's bright pass reads the new material's values (zero scale): no glow yet.
    const Picture first = frame();
    EXPECT_EQ(At(first, 22, 16), 0);
    EXPECT_EQ(At(first, 16, 16), 255);

    const Picture lit = frame();
    // The spot keeps its colour; around it a halo falls off with distance.
    EXPECT_EQ(At(lit, 16, 16), 255);
    EXPECT_GT(At(lit, 22, 16), 40);
    EXPECT_GT(At(lit, 22, 16), At(lit, 27, 16));
    EXPECT_GT(At(lit, 27, 16), 15);
    EXPECT_GT(At(lit, 16, 23), 30);
    EXPECT_LT(At(lit, 40, 16), 6);
    // Below the threshold: nothing around the dim spot, the spot itself unchanged.
    EXPECT_LE(At(lit, 55, 16), 1);
    EXPECT_NEAR(At(lit, 48, 16), 128, 1);

    m_effect->m_glowAmountScale = 4.0f;
    const Picture doubled = frame();
    for (uint32_t x : {24u, 27u, 30u}) EXPECT_NEAR(At(doubled, x, 16), 2 * At(lit, x, 16), 3) << x;
    m_effect->m_glowAmountScale = 0.0f;
    const Picture none = frame();
    EXPECT_EQ(At(none, 22, 16), 0);
    EXPECT_FALSE(m_renderer.isInScene());
}

TEST_F(GlowPixels, TheBrightPassTakesANewThresholdOneFrameLate) {
    setUpEffect();
    frame();
    const Picture before = frame();
    EXPECT_LE(At(before, 55, 16), 1);
    // A threshold below the dim spot: this frame's bright pass still used the old one.
    m_effect->m_glowLuminanceThreshold = 0.3f;
    const Picture sameFrame = frame();
    EXPECT_LE(At(sameFrame, 55, 16), 1);
    const Picture nextFrame = frame();
    EXPECT_GT(At(nextFrame, 55, 16), 10);
}

TEST_F(GlowPixels, AFrameMakesThirteenDrawsAndTheVirtualRenderDrawsIntoTheDefaultTarget) {
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::Glow);
    m_source = makeColour(TwoSpots());
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    platform::d3d11::testing::RecordCalls(true);
    ASSERT_EQ(m_effect->render(&m_renderer, nullptr, texture(m_source)), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    platform::d3d11::testing::RecordCalls(false);
    uint32_t draws = 0;
    for (const std::string& call : platform::d3d11::testing::TakeCallLog()) draws += call.rfind("Draw(", 0) == 0;
    EXPECT_EQ(draws, 13u);
    EXPECT_EQ(m_effect->getWidth(), WIDTH);
    // Fewer levels, fewer draws; none leaves only the bright pass.
    m_effect->m_blurLevelCount = 1;
    platform::d3d11::testing::RecordCalls(true);
    ASSERT_EQ(m_effect->render(&m_renderer, nullptr, texture(m_source)), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    m_effect->m_blurLevelCount = 0;
    ASSERT_EQ(m_effect->render(&m_renderer, nullptr, texture(m_source)), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    platform::d3d11::testing::RecordCalls(false);
    draws = 0;
    for (const std::string& call : platform::d3d11::testing::TakeCallLog()) draws += call.rfind("Draw(", 0) == 0;
    EXPECT_EQ(draws, 5u + 1u);
    // The back buffer shows the frame (the bright spot over its halo).
    const std::vector<uint8_t> pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
    EXPECT_EQ(pixels[(16 * WIDTH + 16) * 4], 255);
}

TEST_F(GlowPixels, ItsTargetsGoWithTheEffect) {
    // The device's objects of first use (programs, views of each size) come first.
    for (int round = 0; round < 2; ++round) {
        const size_t live = platform::d3d11::testing::LiveObjectCount();
        m_effect = std::make_unique<PGlow>();
        setUpEffect();
        frame();
        m_effect.reset();
        m_renderer.waitForRenderThread();
        m_cluster.destroyAllInstanceLists();
        if (round == 1) {
            EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
        }
    }
}

struct SizeCase {
    uint32_t m_width, m_height;
    uint32_t m_levels[3][2];
    uint32_t m_glow[2];
};

TEST_F(GlowPixels, TargetSizesFollowTheEffectSizeAndResize) {
    const SizeCase cases[] = {
        {1920, 1080, {{480, 270}, {240, 135}, {120, 67}}, {960, 540}},
        {1921, 1081, {{480, 270}, {240, 135}, {120, 67}}, {960, 540}},
        {64, 32, {{16, 8}, {8, 4}, {4, 2}}, {32, 16}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.m_width);
        PGlow glow;
        ASSERT_EQ(glow.createRenderTargets(&m_cluster, c.m_width, c.m_height), PE_NOERR);
        for (uint32_t i = 0; i < 3; ++i) {
            for (PRenderTarget* target : {glow.m_blurXTargets[i], glow.m_blurYTargets[i]}) {
                ASSERT_NE(target, nullptr);
                EXPECT_EQ(texture(target)->m_width, c.m_levels[i][0]) << i;
                EXPECT_EQ(texture(target)->m_height, c.m_levels[i][1]) << i;
            }
        }
        EXPECT_EQ(texture(glow.m_glowTarget)->m_width, c.m_glow[0]);
        EXPECT_EQ(texture(glow.m_glowTarget)->m_height, c.m_glow[1]);
        // Resizing to the first case's size gives its levels.
        glow.m_initialized = true;
        ASSERT_EQ(glow.resize(1920, 1080), PE_NOERR);
        EXPECT_EQ(texture(glow.m_blurYTargets[2])->m_height, 67u);
        EXPECT_EQ(texture(glow.m_glowTarget)->m_width, 960u);
        // A second call makes a new set.
        PRenderTarget* old = glow.m_glowTarget;
        ASSERT_EQ(glow.createRenderTargets(&m_cluster, c.m_width, c.m_height), PE_NOERR);
        EXPECT_NE(glow.m_glowTarget, old);
        glow.m_blurYTargets[1] = nullptr;
        EXPECT_EQ(glow.resize(640, 360), PE_NULL_POINTER);
        EXPECT_EQ(glow.getWidth(), 1920u);
    }
}

}  // namespace
