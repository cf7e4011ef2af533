// Depth of field: the filter constants and the five passes over a known
// scene and depth buffer.
#include <gtest/gtest.h>

#include <cmath>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivDepthOfField.h"

namespace {

using namespace postfxtest;

// Checks depth of field in two ways: its filter tables as plain numbers, and its output as pixels.
// The constants tests call calculateFilterConstants on a bare PDepthOfFieldBase and compare the
// tables it fills with expected values. The pixel tests go through the PostEffectDevice fixture:
// colour and depth pictures become textures, renderEffect draws into the destination, and readBack
// returns it for contrast checks. Render targets have to exist before the effect is bound, and
// binding comes before drawing.
TEST(DepthOfFieldConstants, SevenTapsAt1920By1080) {
    PDepthOfFieldBase effect;
    ASSERT_EQ(effect.calculateFilterConstants(1920, 1080, 7, 1.0f), PE_NOERR);
    // The raw weights below divided by their sum, 13.408, from the outermost tap in to the centre:
    // 4 / 13.408 = 0.29833.
    const float expected[4] = {0.06444f, 0.10740f, 0.17900f, 0.29833f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(effect.m_gaussianWeightConstant[i], expected[i], 1e-5f);
    // Each tap further out weighs 0.6 times its inner neighbour.
    const float weights[7] = {0.864f, 1.44f, 2.4f, 4.0f, 2.4f, 1.44f, 0.864f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(effect.m_gaussianWeights[i], weights[i], 1e-5f);
        // One step is 2 / 1920 of the width, so tap 0 lies at -3 / 960 and tap 3 at zero.
        EXPECT_FLOAT_EQ(effect.m_horizontalGaussianOffsets[i][0], float(i - 3) / 960.0f);
        EXPECT_EQ(effect.m_horizontalGaussianOffsets[i][1], 0.0f);
        EXPECT_FLOAT_EQ(effect.m_verticalGaussianOffsets[i][1], float(i - 3) / 540.0f);
        EXPECT_EQ(effect.m_verticalGaussianOffsets[i][0], 0.0f);
    }
    // The centre sample (row 3, column 3) and a corner.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(effect.m_jitterSamples[24][c], 0.0f);
    EXPECT_EQ(effect.m_jitterDistances[24], 0.0f);
    // A jitter weight is the product of its row and column weights: 0.29833 squared here, 0.06444
    // squared at the corner.
    EXPECT_NEAR(effect.m_jitterWeights[24], 0.0890f, 1e-4f);
    EXPECT_NEAR(effect.m_jitterWeights[0], 0.00415f, 1e-5f);
    EXPECT_FLOAT_EQ(effect.m_jitterSamples[0][0], -3.0f / 960.0f);
    EXPECT_FLOAT_EQ(effect.m_jitterSamples[0][1], -3.0f / 540.0f);
    // The corner is three taps out on both axes, each adding (6 / 7) squared: sqrt(1.4694 / 1.8)
    // is about 0.9035.
    EXPECT_NEAR(effect.m_jitterDistances[0], std::sqrt(2.0f * (6.0f / 7.0f) * (6.0f / 7.0f) / 1.8f), 1e-6f);
    // Samples 0 to 47 packed, two to a vector; the 49th never.
    EXPECT_FLOAT_EQ(effect.m_packedJitterSamples[23][2], effect.m_jitterSamples[47][0]);
    EXPECT_FLOAT_EQ(effect.m_packedJitterSamples[23][3], effect.m_jitterSamples[47][1]);
    EXPECT_EQ(effect.m_packedJitterSamples[24][0], 0.0f);
    float packed = 0.0f;
    for (int v = 0; v < 12; ++v) {
        for (int c = 0; c < 4; ++c) packed += effect.m_packedJitterWeights[v][c];
    }
    // All 49 weights sum to one, so leaving out the last corner gives 1 - 0.00415.
    EXPECT_NEAR(packed, 0.99585f, 1e-4f);
    // At four values to a vector, sample 48 would land here.
    EXPECT_EQ(effect.m_packedJitterDistances[12][0], 0.0f);
}

TEST(DepthOfFieldConstants, OnlyOddTapCountsFromThreeToSevenAreTaken) {
    struct Case {
        uint32_t m_taps;
        PResult m_result;
    };
    const Case cases[] = {{1, PE_INVALID}, {2, PE_INVALID}, {3, PE_NOERR}, {4, PE_INVALID},
                          {5, PE_NOERR},   {8, PE_INVALID}, {9, PE_INVALID}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_taps);
        // A new effect for each case, so tables from an accepted count cannot show up in a refused
        // one.
        PDepthOfFieldBase effect;
        EXPECT_EQ(effect.calculateFilterConstants(1920, 1080, c.m_taps, 1.0f), c.m_result);
        if (c.m_result != PE_NOERR) {
            EXPECT_EQ(effect.m_gaussianWeights[0], 0.0f);
            EXPECT_EQ(effect.m_jitterWeights[0], 0.0f);
            EXPECT_EQ(effect.m_gaussianWeightConstant[3], 0.0f);
        }
    }
    // Three taps: 0.6 x 4 either side of the centre, offsets one texel out.
    PDepthOfFieldBase three;
    ASSERT_EQ(three.calculateFilterConstants(1920, 1080, 3, 2.0f), PE_NOERR);
    EXPECT_FLOAT_EQ(three.m_gaussianWeights[0], 2.4f);
    EXPECT_FLOAT_EQ(three.m_gaussianWeights[1], 4.0f);
    // The last argument, 2, multiplies the spacing: -1 x 2 / 960.
    EXPECT_FLOAT_EQ(three.m_horizontalGaussianOffsets[0][0], -2.0f / 960.0f);
    // Index 4 is the centre of the 3 x 3 grid, and 8.8 is 2.4 + 4 + 2.4.
    EXPECT_NEAR(three.m_jitterWeights[4], 16.0f / (8.8f * 8.8f), 1e-5f);
}

class DepthOfFieldPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    std::unique_ptr<PDepthOfField> m_effect = std::make_unique<PDepthOfField>();
};

TEST_F(DepthOfFieldPixels, TheFocusPlaneStaysSharpAndWhatLiesBeyondTheRangeIsBlurred) {
    // Stripes two texels wide; the left half at the focus plane, the right far behind it.
    Picture stripes(WIDTH * HEIGHT);
    std::vector<float> depth(WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            stripes[y * WIDTH + x] = (x / 2) % 2 ? 255 : 0;
            depth[y * WIDTH + x] = x < WIDTH / 2 ? 5.0f : 20.0f;
        }
    }
    PRenderTarget* colour = makeColour(stripes);
    PRenderTarget* depthTarget = makeDepth(depth);
    // The grey 77 is neither stripe colour, so pixels left undrawn fail the checks.
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 77));
    PMaterial* material = loadEffect(PostEffectShader::DepthOfField);
    ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
    ASSERT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    m_effect->m_focusPlaneDistance = 5.0f;
    // The right half lies 15 from the focus plane, well past this range; the left half lies at
    // distance zero.
    m_effect->m_focusRange = 2.0f;
    m_effect->m_focusBlurRange = 0.5f;
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, nullptr, texture(colour), texture(depthTarget), destination),
              PE_NOERR);
    const Picture result = readBack(destination);

    // Columns next to the middle are left out, where blur can mix the two halves.
    const double inFocus = HorizontalContrast(result, 2, WIDTH / 2 - 4);
    const double outside = HorizontalContrast(result, WIDTH / 2 + 4, WIDTH - 2);
    EXPECT_GT(inFocus, 120.0);
    EXPECT_LT(outside, 30.0);
    // 10 / 2 is odd, a white stripe; 13 / 2 gives 6, a black one.
    EXPECT_EQ(At(result, 10, 10), At(stripes, 10, 10));
    EXPECT_EQ(At(result, 13, 20), At(stripes, 13, 20));
    // The blurred side is the stripes' mean grey.
    EXPECT_NEAR(At(result, 50, 16), 128, 30);

    // The focus plane moved back: the sides swap.
    m_effect->m_focusPlaneDistance = 20.0f;
    // Nothing is bound or created again: the changed distance has to take effect on the next call.
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, nullptr, texture(colour), texture(depthTarget), destination),
              PE_NOERR);
    const Picture moved = readBack(destination);
    EXPECT_LT(HorizontalContrast(moved, 2, WIDTH / 2 - 4), 30.0);
    EXPECT_GT(HorizontalContrast(moved, WIDTH / 2 + 4, WIDTH - 2), 120.0);
    EXPECT_FALSE(m_renderer.isInScene());
}

TEST_F(DepthOfFieldPixels, NothingIsDrawnBeforeTheTargetsExist) {
    PRenderTarget* colour = makeColour(Picture(WIDTH * HEIGHT, 10));
    EXPECT_EQ(m_effect->bindEffect(&m_cluster, loadEffect(PostEffectShader::DepthOfField)->m_effectVariant),
              PE_NOT_INITIALIZED);
    EXPECT_EQ(m_effect->renderEffect(&m_renderer, nullptr, texture(colour), texture(colour), colour),
              PE_NOT_INITIALIZED);
    // A second creation makes new targets; the first stay in the cluster.
    ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
    PRenderTarget* first = m_effect->m_focusTarget;
    ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
    // The first target is still alive, so its address cannot be reused and a different pointer
    // means a new object.
    EXPECT_NE(m_effect->m_focusTarget, first);
}

}  // namespace
