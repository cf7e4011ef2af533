// Cel shading over a gradient with a sharp edge: flat bands, the edge colour
// on the edge, the variant's own values after binding, and the renderer's
// default target for a missing destination.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivCelShading.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace {

using namespace postfxtest;

// Columns 0-39 a smooth ramp from black to white; 40-47 black, 48-63 white:
// a sharp edge between 47 and 48.
Picture RampAndEdge() {
    Picture picture(WIDTH * HEIGHT);
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            picture[y * WIDTH + x] = x < 40 ? uint8_t(x * 255 / 39) : x < 48 ? 0 : 255;
        }
    }
    return picture;
}

class CelShadingPixels : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void bind() {
        m_material = loadEffect(PostEffectShader::CelShading);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, m_material->m_effectVariant), PE_NOERR);
    }
    std::unique_ptr<PCelShading> m_effect = std::make_unique<PCelShading>();
    PMaterial* m_material = nullptr;
};

TEST_F(CelShadingPixels, AGradientTurnsIntoFlatBandsAndASharpEdgeIntoTheEdgeColour) {
    bind();
    m_effect->m_edgeColor = PVector4(1.0f, 0.0f, 0.0f, 1.0f);  // red edges: green tells them apart
    PRenderTarget* source = makeColour(RampAndEdge());
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 77));
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, destination, texture(source)), PE_NOERR);
    const Picture red = readBack(destination);
    const Picture green = readTexture(texture(destination), 1);

    // The ramp holds four flat levels, rising from left to right, no edge on it.
    std::set<int> levels;
    for (uint32_t x = 2; x < 38; ++x) {
        levels.insert(At(green, x, 10));
        EXPECT_EQ(At(red, x, 10), At(green, x, 10)) << x;
        EXPECT_LE(At(green, x, 10), At(green, x + 1, 10)) << x;
    }
    EXPECT_EQ(levels, (std::set<int>{0, 85, 170, 255}));
    // The sharp edge is drawn in the edge colour; flat areas keep their level.
    for (uint32_t x : {47u, 48u}) {
        EXPECT_EQ(At(red, x, 16), 255) << x;
        EXPECT_EQ(At(green, x, 16), 0) << x;
    }
    EXPECT_EQ(At(green, 43, 16), 0);
    EXPECT_EQ(At(green, 56, 16), 255);
    // The cel colour tints the bands.
    m_effect->m_lightColor = PVector4(0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, destination, texture(source)), PE_NOERR);
    EXPECT_NEAR(At(readBack(destination), 56, 16), 128, 1);
}

TEST_F(CelShadingPixels, TheMaterialStartsFromTheVariantsValuesNotTheEffectMaterials) {
    PMaterial* effectMaterial = loadEffect(PostEffectShader::CelShading);
    const uint32_t offset = zodivtools::PostEffectParameterOffset(PostEffectShader::CelShading, "InvProjXY");
    const float marked[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    std::memcpy(reinterpret_cast<uint8_t*>(effectMaterial->m_parameterBuffer) + offset, marked, sizeof(marked));
    m_effect->m_effectMaterial = effectMaterial;
    ASSERT_EQ(m_effect->bindMaterial(), PE_NOERR);
    ASSERT_NE(m_effect->m_material, nullptr);
    EXPECT_NE(m_effect->m_material, effectMaterial);
    float bound[4];
    std::memcpy(bound, reinterpret_cast<const uint8_t*>(m_effect->m_material->m_parameterBuffer) + offset, 16);
    EXPECT_EQ(bound[0], 0.0f);
    EXPECT_EQ(m_effect->m_boundMaterial, effectMaterial);
    // Each binding makes a triangle of its own.
    PMeshInstance* first = m_effect->m_fullScreenTriangle;
    ASSERT_EQ(m_effect->bindMaterial(), PE_NOERR);
    EXPECT_NE(m_effect->m_fullScreenTriangle, first);
}

// A parameter that cannot be written ends the drawing with its result, and
// no parameter after it is written: the gamma keeps what it held.
TEST_F(CelShadingPixels, TheFirstParameterThatCannotBeWrittenEndsTheDrawing) {
    bind();
    PRenderTarget* source = makeColour(RampAndEdge());
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 77));
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, destination, texture(source)), PE_NOERR);
    readBack(destination);  // played: the material may be written again
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(m_effect->m_material->m_parameterBuffer);
    const uint32_t gammaAt = m_effect->m_parameters[PCelShading::GAMMA]->m_bufferLoc.m_offset;
    float gamma = 0.0f;
    std::memcpy(&gamma, buffer + gammaAt, sizeof(gamma));
    ASSERT_EQ(gamma, m_effect->m_gamma);

    Zodiv::PRendering::PShaderParameterDefinition outside = *m_effect->m_parameters[PCelShading::THRESHOLD];
    outside.m_bufferLoc.m_offset = 0xFFF0;
    m_effect->m_parameters[PCelShading::THRESHOLD] = &outside;
    const float before = m_effect->m_gamma;
    m_effect->m_gamma = 0.25f;
    EXPECT_EQ(m_effect->renderEffect(&m_renderer, destination, texture(source)), PE_OUT_OF_RANGE);
    std::memcpy(&gamma, buffer + gammaAt, sizeof(gamma));
    EXPECT_EQ(gamma, before);
    m_effect->m_parameters[PCelShading::THRESHOLD] = nullptr;
}

TEST_F(CelShadingPixels, TheVirtualRenderSizesBindsAndDrawsIntoTheDefaultTarget) {
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::CelShading);
    PRenderTarget* source = makeColour(Picture(WIDTH * HEIGHT, 255));
    // No material yet: the size is set, then 21.
    PMaterial* material = m_effect->m_effectMaterial;
    m_effect->m_effectMaterial = nullptr;
    EXPECT_EQ(m_effect->render(&m_renderer, nullptr, texture(source)), PE_NOT_INITIALIZED);
    EXPECT_TRUE(m_effect->m_initialized);
    EXPECT_EQ(m_effect->getWidth(), WIDTH);
    EXPECT_EQ(m_effect->m_material, nullptr);
    m_effect->m_effectMaterial = material;
    EXPECT_EQ(m_effect->render(&m_renderer, nullptr, nullptr), PE_INVALID);

    ASSERT_EQ(m_effect->render(&m_renderer, nullptr, texture(source)), PE_NOERR);
    EXPECT_EQ(m_effect->m_boundMaterial, material);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    // A white picture is one white band: the back buffer shows it.
    const std::vector<uint8_t> pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
    EXPECT_EQ(pixels[(16 * WIDTH + 20) * 4 + 1], 255);
    EXPECT_EQ(pixels[(2 * WIDTH + 60) * 4 + 0], 255);
}

}  // namespace
