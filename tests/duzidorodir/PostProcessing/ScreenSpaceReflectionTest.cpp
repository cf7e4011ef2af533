// Screen-space reflection of a known scene: a wall with a bright stripe
// behind a floor; the stripe is mirrored into the floor below it. Half-size
// targets, refusals and the pass question.
#include <gtest/gtest.h>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivScreenSpaceReflection.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace postfxtest;

// The eye looks along +z with a unit projection. A floor at y = -1 fills the
// rows below 20; above, a wall at depth 4, dark but for a white stripe over
// columns 28-35.
constexpr uint32_t FLOOR_ROW = 20;

float NdcY(uint32_t y) { return 1.0f - (float(y) + 0.5f) / HEIGHT * 2.0f; }

class ScreenSpaceReflectionPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void setUpEffect() {
        if (m_material == nullptr) m_material = loadEffect(PostEffectShader::ScreenSpaceReflection);
        ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, m_material->m_effectVariant), PE_NOERR);
    }
    void makeScene() {
        Picture colour(WIDTH * HEIGHT);
        std::vector<float> depth(WIDTH * HEIGHT);
        std::vector<uint32_t> normals(WIDTH * HEIGHT);
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) {
                const size_t i = size_t(y) * WIDTH + x;
                const bool floor = y >= FLOOR_ROW;
                colour[i] = floor ? 20 : (x >= 28 && x < 36) ? 255 : 40;
                depth[i] = floor ? -1.0f / NdcY(y) : 4.0f;
                // Up on the floor, towards the eye on the wall, as n * 0.5 + 0.5.
                normals[i] = floor ? 0xFF80FF80u : 0xFF008080u;
            }
        }
        m_colour = makeColour(colour);
        m_depth = makeDepth(depth);
        m_normals = makeTarget("RGBA8", normals.data());
        m_destination = makeColour(Picture(WIDTH * HEIGHT, 3));
    }
    Picture reflect() {
        EXPECT_EQ(m_effect->renderEffect(&m_renderer, m_destination, texture(m_colour), texture(m_depth),
                                         texture(m_normals)),
                  PE_NOERR);
        return readBack(m_destination);
    }

    std::unique_ptr<PScreenSpaceReflection> m_effect = std::make_unique<PScreenSpaceReflection>();
    PMaterial* m_material = nullptr;
    PRenderTarget* m_colour = nullptr;
    PRenderTarget* m_depth = nullptr;
    PRenderTarget* m_normals = nullptr;
    PRenderTarget* m_destination = nullptr;
};

TEST_F(ScreenSpaceReflectionPixels, ABrightStripeIsMirroredIntoTheFloorBelowIt) {
    setUpEffect();
    makeScene();
    const Picture result = reflect();
    // The wall is left as it is: its reflections point back at the eye.
    EXPECT_EQ(At(result, 31, 8), 255);
    EXPECT_NEAR(At(result, 8, 8), 40, 1);
    // The floor under the stripe shows it at half strength; the floor beside
    // it only the dark wall. (Close to the horizon the half-size depth blurs
    // the foot of the wall.)
    for (uint32_t y : {27u, 29u, 31u}) {
        EXPECT_NEAR(At(result, 31, y), 20 + 255 / 2, 3) << y;
        EXPECT_NEAR(At(result, 8, y), 20 + 40 / 2, 3) << y;
    }
    // The half-size intermediates: colour, nearest depth, and the hits.
    EXPECT_EQ(texture(m_effect->m_reflectionTarget)->m_width, WIDTH / 2);
    const Picture hits = readTexture(texture(m_effect->m_reflectionTarget), 3);
    EXPECT_EQ(hits[13 * (WIDTH / 2) + 15], 255);
    EXPECT_EQ(hits[4 * (WIDTH / 2) + 15], 0);
    EXPECT_FALSE(m_renderer.isInScene());
}

TEST_F(ScreenSpaceReflectionPixels, ReflectionsBelowTheMinimumDirectionAreLeftOut) {
    setUpEffect();
    makeScene();
    m_effect->m_minReflectionDirZ = 0.95f;
    const Picture result = reflect();
    for (uint32_t y : {27u, 31u}) EXPECT_EQ(At(result, 31, y), 20) << y;
}

TEST_F(ScreenSpaceReflectionPixels, TheVirtualRenderNeedsTheNormalsAndHalfSizesItsTargets) {
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::ScreenSpaceReflection);
    makeScene();
    EXPECT_EQ(m_effect->render(&m_renderer, m_destination, texture(m_colour), texture(m_depth), nullptr), PE_INVALID);
    EXPECT_TRUE(m_effect->m_initialized);
    EXPECT_EQ(texture(m_effect->m_downsampledDepthTarget)->m_width, WIDTH / 2);
    ASSERT_EQ(m_effect->render(&m_renderer, m_destination, texture(m_colour), texture(m_depth), texture(m_normals)),
              PE_NOERR);
    EXPECT_GT(At(readBack(m_destination), 31, 27), 120);

    // The pass question ignores whether the effect is active.
    m_effect->m_enabled = false;
    EXPECT_TRUE(m_effect->usesSceneRenderPass(&GetDeferredRenderPassType(), true));
    EXPECT_FALSE(m_effect->usesSceneRenderPass(&GetDeferredRenderPassType(), false));
    EXPECT_FALSE(m_effect->usesSceneRenderPass(&GetTransparentPassType(), true));
}

TEST_F(ScreenSpaceReflectionPixels, ItsTargetsGoWithTheEffect) {
    // The device's objects of first use (programs, views of each size) come first.
    for (int round = 0; round < 2; ++round) {
        const size_t live = platform::d3d11::testing::LiveObjectCount();
        m_effect = std::make_unique<PScreenSpaceReflection>();
        setUpEffect();
        makeScene();
        reflect();
        m_effect.reset();
        m_renderer.waitForRenderThread();
        m_cluster.destroyAllInstanceLists();
        if (round == 1) {
            EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
        }
    }
}

TEST_F(ScreenSpaceReflectionPixels, HalfSizeTargetsAndResizePastAMissingOne) {
    PScreenSpaceReflection effect;
    ASSERT_EQ(effect.createRenderTargets(&m_cluster, 1921, 1081), PE_NOERR);
    for (PRenderTarget* target : {effect.m_prePassTarget, effect.m_downsampledDepthTarget, effect.m_reflectionTarget}) {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(texture(target)->m_width, 960u);
        EXPECT_EQ(texture(target)->m_height, 540u);
    }
    EXPECT_STREQ(texture(effect.m_downsampledDepthTarget)->getFormatName(), "R32F");
    effect.m_initialized = true;
    effect.m_downsampledDepthTarget = nullptr;
    EXPECT_EQ(effect.resize(640, 360), PE_NOERR);
    EXPECT_EQ(texture(effect.m_prePassTarget)->m_width, 320u);
    EXPECT_EQ(texture(effect.m_reflectionTarget)->m_height, 180u);
    EXPECT_EQ(effect.getWidth(), 640u);
    // Rendering without a material: 21 after the targets exist.
    PScreenSpaceReflection bare;
    EXPECT_EQ(bare.renderEffect(&m_renderer, nullptr, nullptr, nullptr, nullptr), PE_NOT_INITIALIZED);
}

}  // namespace
