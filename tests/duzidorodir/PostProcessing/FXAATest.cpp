// FXAA over a stair-step edge: in place on the screen surface, twice in one
// frame, and without the luma pass.
#include <gtest/gtest.h>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivFXAA.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace {

using namespace postfxtest;

// A shallow edge: each row's step lies four texels further right.
Picture Staircase() {
    Picture picture(WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) picture[y * WIDTH + x] = (x >= 4 * y + 2) ? 255 : 0;
    }
    return picture;
}

// The sum of squared steps between vertical neighbours: the edge's contrast.
double EdgeEnergy(const Picture& picture) {
    double sum = 0.0;
    for (uint32_t y = 0; y + 1 < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const double step = double(At(picture, x, y + 1)) - double(At(picture, x, y));
            sum += step * step;
        }
    }
    return sum;
}

uint32_t InBetween(const Picture& picture) {
    uint32_t count = 0;
    for (uint8_t value : picture) count += value > 8 && value < 247;
    return count;
}

class FXAAPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void setUpEffect() {
        PMaterial* material = loadEffect(PostEffectShader::FXAA);
        ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT), PE_NOERR);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    }
    std::unique_ptr<PFXAA> m_effect = std::make_unique<PFXAA>();
};

TEST_F(FXAAPixels, ASurfaceSmoothedInPlaceTwiceInOneFrame) {
    setUpEffect();
    const Picture steps = Staircase();
    PRenderTarget* surface = makeColour(steps);
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, surface, texture(surface), true), PE_NOERR);
    const Picture once = readBack(surface);
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, surface, texture(surface), true), PE_NOERR);
    const Picture twice = readBack(surface);

    EXPECT_EQ(InBetween(steps), 0u);
    EXPECT_GT(InBetween(once), 10u);
    EXPECT_LT(EdgeEnergy(once), EdgeEnergy(steps) * 0.9);
    EXPECT_LT(EdgeEnergy(twice), EdgeEnergy(once));
    // Far from the edge nothing changes.
    EXPECT_EQ(At(twice, 60, 2), 255);
    EXPECT_EQ(At(twice, 2, 30), 0);
    // The luma pass left the work target with the colour and its luma.
    const Picture luma = readTexture(texture(m_effect->m_workTarget), 3);
    EXPECT_EQ(At(luma, 60, 2), 255);
    EXPECT_EQ(At(luma, 2, 30), 0);
    EXPECT_FALSE(m_renderer.isInScene());
}

TEST_F(FXAAPixels, WithoutTheLumaPassTheSourceIsReadDirectly) {
    setUpEffect();
    const Picture steps = Staircase();
    PRenderTarget* source = makeColour(steps);
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 99));
    // The work target keeps what it had: no luma pass writes it.
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, destination, texture(source), false), PE_NOERR);
    const Picture result = readBack(destination);
    EXPECT_GT(InBetween(result), 10u);
    EXPECT_LT(EdgeEnergy(result), EdgeEnergy(steps) * 0.9);

    // "InvColorBufferSize" describes the source.
    const uint32_t offset = zodivtools::PostEffectParameterOffset(PostEffectShader::FXAA, "InvColorBufferSize");
    float inverse[4];
    std::memcpy(inverse, reinterpret_cast<const uint8_t*>(m_effect->m_material->m_parameterBuffer) + offset, 16);
    EXPECT_FLOAT_EQ(inverse[0], 1.0f / WIDTH);
    EXPECT_FLOAT_EQ(inverse[1], 1.0f / HEIGHT);
    EXPECT_EQ(inverse[2], 0.0f);
}

TEST_F(FXAAPixels, TheVirtualRenderBindsTheMaterialOnFirstUse) {
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::FXAA);
    PRenderTarget* surface = makeColour(Staircase());
    ASSERT_EQ(m_effect->render(&m_renderer, surface, texture(surface)), PE_NOERR);
    EXPECT_EQ(m_effect->m_boundMaterial, m_effect->m_effectMaterial);
    EXPECT_GT(InBetween(readBack(surface)), 10u);
    // Resizing keeps the work target and changes its size.
    PRenderTarget* work = m_effect->m_workTarget;
    EXPECT_EQ(m_effect->resize(32, 16), PE_NOERR);
    EXPECT_EQ(m_effect->m_workTarget, work);
    EXPECT_EQ(texture(work)->m_width, 32u);
    m_effect->m_workTarget = nullptr;
    EXPECT_EQ(m_effect->resize(16, 8), PE_NULL_POINTER);
    EXPECT_EQ(m_effect->getWidth(), 32u);
    m_effect->m_workTarget = work;
}

}  // namespace
