// The stage's post-process chain on a 640 x 360 target set (size index 1):
// each screen-filter bit switches its stage. Flags 0 copy the picture
// through A and B; tone mapping takes the stage's tone and effect colour and
// adapts to the measured luminance by the twelfth-frame rule; bloom spreads
// a bright spot by the stage's kernel and goes through the filter texture;
// the chain waits for both the stage's parameters and its filter. Pictures
// are read back as the tone pass reads its square: through the texture's
// read-back mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "FieldScreenParams.h"
#include "GraphicTestSupport.h"
#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Serialization/ZodivCluster.h"

namespace {

using namespace graphictest;
using vor::zodiv::FieldParam;
using vor::zodiv::PlainTexture;

constexpr int32_t SIZE_INDEX = 1;  // 640 x 360: quarter targets of 160 x 90

struct Rgb {
    int r, g, b;
};

class PostChain : public Screen {
protected:
    void SetUp() override {
        InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
        SetScreenSizeIndex(SIZE_INDEX);
        m_surface = new vor::zodiv::CDoubleSurfaceRenderer(WIDTH, HEIGHT);
        m_surface->CreateCopyQuad();
        m_filter = Zodiv::PPostProcessing::CreateRenderTarget2D(&m_cluster, 16, 16, "RGBA8", 0, 0);
        ASSERT_NE(m_filter, nullptr);
        fillTarget(m_filter, 1, 1, 1);
        m_stage = vor::zodiv::GetStageFieldParam();
    }
    void TearDown() override {
        ApplyScreenFilterRequest();
        vor::zodiv::SetFieldFilterTexture(nullptr);
        vor::zodiv::DisableFieldPostProcess();
        TermScreenEffects();
        m_surface->Release();
        delete m_surface;
    }

    // The surface's picture: the background colour with a rectangle (in
    // screen fractions) of another colour.
    void drawPicture(Rgb background, float x, float y, float w, float h, Rgb spot) {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        ASSERT_EQ(renderer.setClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1),
                  PE_NOERR);
        ASSERT_EQ(m_surface->Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        vor::zodiv::CPolygon2D rect(1);
        rect.SetRect(x, y, w, h);
        rect.SetColor(spot.r / 255.0f, spot.g / 255.0f, spot.b / 255.0f, 1);
        ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &rect), PE_NOERR);
        ASSERT_EQ(m_surface->End(&renderer), PE_NOERR);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        renderer.waitForRenderThread();
    }

    // The stage's parameters with changes, applied, and its filter set.
    template <class Change>
    void applyStage(Change change) {
        FieldParam record = m_stage;
        change(record);
        record.Apply();
        vor::zodiv::SetFieldFilterTexture(PlainTexture(m_filter));
    }

    std::vector<uint32_t> chainFrame() {
        return frame(
            [&](PRenderer& renderer) {
                ASSERT_EQ(renderer.endScene(), PE_NOERR);
                CPostProcessCtrl::Render(&renderer, m_surface);
                ASSERT_EQ(renderer.beginScene(0), PE_NOERR);
            },
            0, 0, 1);
    }

    // A target's pixels (0xAABBGGRR, rows as stored) through the read-back mapping.
    static std::vector<uint32_t> readTarget(PRenderTarget* target, uint32_t* width) {
        auto* texture = static_cast<PTexture2DD3D11*>(PlainTexture(target));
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

    static uint32_t targetAt(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
        return pixels[size_t(y) * width + x];
    }

    vor::zodiv::CDoubleSurfaceRenderer* m_surface = nullptr;
    Zodiv::PCluster m_cluster;
    PRenderTarget* m_filter = nullptr;
    FieldParam m_stage;
};

TEST_F(PostChain, WithoutFilterOrStageParametersThePictureGoesOutPlain) {
    drawPicture({0, 255, 0}, 0, 0, 1, 0.5f, {255, 0, 0});
    OverrideScreenFilters(0x763);
    // Parameters without a filter: plain output, the chain's targets untouched.
    applyStage([](FieldParam&) {});
    vor::zodiv::SetFieldFilterTexture(nullptr);
    fillTarget(CPostProcessCtrl::GetFullTargetB(SIZE_INDEX), 0, 0, 0);
    const int32_t counter = CPostProcessCtrl::GetLuminanceAdaptationCounter();
    std::vector<uint32_t> pixels = chainFrame();
    EXPECT_GT(Red(at(pixels, WIDTH / 2, 5)), 200);
    EXPECT_GT(Green(at(pixels, WIDTH / 2, HEIGHT - 5)), 200);
    EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationCounter(), counter);
    uint32_t width = 0;
    EXPECT_EQ(targetAt(readTarget(CPostProcessCtrl::GetFullTargetB(SIZE_INDEX), &width), width, 10, 10) & 0xFFFFFF, 0u);

    // No application here, so no display size: the plain output's pixel
    // sizes stay finite.
    ASSERT_EQ(vor::zodiv::GetScreenWidth(), 0.0f);
    const Zodiv::PRendering::PMaterial* copy =
        CPostProcessCtrl::GetPassMaterial(CPostProcessCtrl::COPY_PASS)->GetMaterial();
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy->m_parameterBuffer);
    int32_t found = 0;
    for (const char* name : {"screenInPixels", "screenWidthRcpHalf", "screenHeightRcpHalf"}) {
        const Zodiv::PRendering::PShaderParameterDefinition* parameter =
            Zodiv::PRendering::FindShaderParameter(copy->m_effectVariant, name);
        if (parameter == nullptr) continue;  // the shader may leave one out
        ++found;
        float value[4] = {};
        const size_t size = parameter->m_bufferLoc.m_size & Zodiv::PRendering::PShaderParameterDefinition::SIZE_MASK;
        std::memcpy(value, bytes + parameter->m_bufferLoc.m_offset, std::min(sizeof value, size));
        for (float v : value) EXPECT_TRUE(std::isfinite(v)) << name;
    }
    EXPECT_GT(found, 0);
}

TEST_F(PostChain, FlagsZeroCopyThePictureThroughBothTargets) {
    drawPicture({0, 255, 0}, 0, 0, 1, 0.5f, {255, 0, 0});
    applyStage([](FieldParam&) {});
    OverrideScreenFilters(0);
    const int32_t counter = CPostProcessCtrl::GetLuminanceAdaptationCounter();
    const float adapted = CPostProcessCtrl::GetAdaptedLuminance();
    const std::vector<uint32_t> pixels = chainFrame();
    for (uint32_t x : {3u, WIDTH / 2, WIDTH - 4}) {
        EXPECT_GT(Red(at(pixels, x, 5)), 200) << std::hex << at(pixels, x, 5);
        EXPECT_LT(Green(at(pixels, x, 5)), 40);
        EXPECT_GT(Green(at(pixels, x, HEIGHT - 5)), 200) << std::hex << at(pixels, x, HEIGHT - 5);
        EXPECT_LT(Red(at(pixels, x, HEIGHT - 5)), 40);
    }
    // Tone mapping off: the adaptation keeps its state.
    EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationCounter(), counter);
    EXPECT_EQ(CPostProcessCtrl::GetAdaptedLuminance(), adapted);
}

TEST_F(PostChain, ToneMappingTakesTheStagesEffectColourAndTone) {
    drawPicture({128, 128, 128}, 0, 0, 0, 0, {0, 0, 0});
    OverrideScreenFilters(0x1);
    // A red effect colour leaves only red.
    applyStage([](FieldParam& record) {
        record.SetFloat(24, 1.0f);
        record.SetFloat(25, 0.0f);
        record.SetFloat(26, 0.0f);
    });
    std::vector<uint32_t> pixels = chainFrame();
    const uint32_t middle = at(pixels, WIDTH / 2, HEIGHT / 2);
    EXPECT_GT(Red(middle), 20) << std::hex << middle;
    EXPECT_LT(Green(middle), 3);
    EXPECT_LT(Blue(middle), 3);

    // A smaller key (tone parameter 2) darkens the picture, the same
    // adapted luminance kept by running until the measurement settles.
    auto settledGrey = [&](float key) {
        applyStage([&](FieldParam& record) { record.SetFloat(42, key); });
        std::vector<uint32_t> settled;
        for (int frameIndex = 0; frameIndex < 3; ++frameIndex) settled = chainFrame();
        return Green(at(settled, WIDTH / 2, HEIGHT / 2));
    };
    const int bright = settledGrey(1.39f);
    const int dark = settledGrey(0.3f);
    EXPECT_GT(bright, dark + 20) << bright << " " << dark;
}

TEST_F(PostChain, TheAdaptationTakesElevenMeasurementsThenMovesOnePercent) {
    drawPicture({255, 255, 255}, 0, 0, 0, 0, {0, 0, 0});
    OverrideScreenFilters(0x1);
    applyStage([](FieldParam&) {});
    EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationCounter(), 0);
    for (int32_t frameIndex = 1; frameIndex <= 11; ++frameIndex) {
        chainFrame();
        EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationCounter(), frameIndex);
        EXPECT_EQ(CPostProcessCtrl::GetAdaptedLuminance(), CPostProcessCtrl::GetMeasuredLuminance()) << frameIndex;
    }
    // A white picture measures about 1 (the square lags a frame behind).
    EXPECT_NEAR(CPostProcessCtrl::GetMeasuredLuminance(), 1.0f, 0.02f);
    drawPicture({0, 0, 0}, 0, 0, 0, 0, {0, 0, 0});
    float adapted = CPostProcessCtrl::GetAdaptedLuminance();
    for (int32_t frameIndex = 12; frameIndex <= 14; ++frameIndex) {
        chainFrame();
        const float measured = CPostProcessCtrl::GetMeasuredLuminance();
        const float expected = adapted + (measured - adapted) * 0.01f;
        EXPECT_FLOAT_EQ(CPostProcessCtrl::GetAdaptedLuminance(), expected) << frameIndex;
        adapted = CPostProcessCtrl::GetAdaptedLuminance();
    }
    // By now the black picture has been measured.
    EXPECT_LT(CPostProcessCtrl::GetMeasuredLuminance(), 0.02f);
    EXPECT_GT(CPostProcessCtrl::GetAdaptedLuminance(), 0.95f);
}

TEST_F(PostChain, BloomSpreadsABrightSpotByTheStagesKernelThroughTheFilter) {
    drawPicture({0, 0, 0}, 0.45f, 0.45f, 0.1f, 0.1f, {255, 255, 255});
    OverrideScreenFilters(0x2);
    uint32_t width = 0;
    auto halo = [&](float multiplier) {
        applyStage([&](FieldParam& record) {
            record.SetFloat(38, 4.0f);
            record.SetFloat(39, multiplier);
        });
        chainFrame();
        const std::vector<uint32_t> b = readTarget(CPostProcessCtrl::GetFullTargetB(SIZE_INDEX), &width);
        // Target B is 640 x 360; the spot covers 288-352 x 162-198.
        return std::pair{Red(targetAt(b, width, 370, 180)), Red(targetAt(b, width, 20, 20))};
    };
    const auto [weak, weakFar] = halo(0.5f);
    const auto [strong, strongFar] = halo(2.0f);
    EXPECT_GT(weak, 2);
    EXPECT_GT(strong, weak + 5) << weak << " " << strong;
    EXPECT_LT(weakFar, 2);
    EXPECT_LT(strongFar, 2);
    // The spot itself stays white.
    const std::vector<uint32_t> b = readTarget(CPostProcessCtrl::GetFullTargetB(SIZE_INDEX), &width);
    EXPECT_GT(Red(targetAt(b, width, 320, 180)), 250);

    // A black filter leaves nothing of the picture.
    fillTarget(m_filter, 0, 0, 0);
    const std::vector<uint32_t> pixels = chainFrame();
    EXPECT_LT(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 3);
}

// The stage's tint is its effect colour times its filter, channel by
// channel, and nothing else: a grey picture through tone mapping and bloom
// comes out of a warm stage (the sample field's colour and filter) as it
// comes out of a white one, times both colours.
TEST_F(PostChain, TheStagesTintIsItsEffectColourTimesItsFilter) {
    drawPicture({90, 90, 90}, 0, 0, 0, 0, {0, 0, 0});
    OverrideScreenFilters(0x3);
    CPostProcessCtrl::RestartLuminanceAdaptation();
    // Three frames of one stage: the adaptation has measured the picture.
    auto settled = [&](float green, float blue, float filterGreen, float filterBlue) {
        fillTarget(m_filter, 1, filterGreen, filterBlue);
        applyStage([&](FieldParam& record) {
            record.SetFloat(24, 1.0f);
            record.SetFloat(25, green);
            record.SetFloat(26, blue);
        });
        std::vector<uint32_t> pixels;
        for (int32_t frameIndex = 0; frameIndex < 3; ++frameIndex) pixels = chainFrame();
        return at(pixels, WIDTH / 2, HEIGHT / 2);
    };
    const uint32_t white = settled(1.0f, 1.0f, 1.0f, 1.0f);
    const uint32_t warm = settled(0.9f, 0.8f, 224.0f / 255.0f, 192.0f / 255.0f);
    ASSERT_GT(Red(white), 40) << std::hex << white;
    ASSERT_LT(Red(white), 230) << std::hex << white;
    EXPECT_NEAR(Green(white), Red(white), 2) << std::hex << white;
    EXPECT_NEAR(Blue(white), Red(white), 2) << std::hex << white;
    EXPECT_NEAR(Red(warm), Red(white), 3) << std::hex << warm;
    EXPECT_NEAR(Green(warm), Green(white) * 0.9 * 224.0 / 255.0, 3) << std::hex << warm;
    EXPECT_NEAR(Blue(warm), Blue(white) * 0.8 * 192.0 / 255.0, 3) << std::hex << warm;
}

TEST_F(PostChain, KernelsFollowTheirConstants) {
    float offsets[16][4] = {};
    float weights[16][4] = {};
    weights[15][0] = 42.0f;
    BuildBloomKernel(100.0f, 50.0f, 1.57f, offsets, weights, 2.0f, 1.5f);
    const float n = std::sqrt(2.0f * 6.28f * 2.0f);
    EXPECT_FLOAT_EQ(weights[0][0], 1.5f / n);
    EXPECT_FLOAT_EQ(weights[0][3], 1.0f);
    EXPECT_FLOAT_EQ(weights[3][1], std::exp(-9.0f / 8.0f) / n * 1.5f);
    EXPECT_FLOAT_EQ(weights[10][2], weights[3][2]);
    EXPECT_FLOAT_EQ(offsets[2][0], std::cos(1.57f) * 2.0f / 100.0f);
    EXPECT_FLOAT_EQ(offsets[2][1], std::sin(1.57f) * 2.0f / 50.0f);
    EXPECT_FLOAT_EQ(offsets[9][1], -offsets[2][1]);
    EXPECT_EQ(weights[15][0], 42.0f);

    float gaussOffsets[16][4] = {};
    float gaussWeights[16][4] = {};
    gaussWeights[13][0] = 7.0f;
    BuildGaussKernel5x5(10.0f, 20.0f, gaussOffsets, gaussWeights, 1.0f, 1.0f);
    float sum = 0.0f;
    for (int32_t i = 0; i < 13; ++i) sum += gaussWeights[i][0];
    EXPECT_NEAR(sum, 1.3f, 1e-5f);
    // Taps in x-outer, y-inner order: the first is (-2, 0), the centre is tap 6.
    EXPECT_FLOAT_EQ(gaussOffsets[0][0], -0.2f);
    EXPECT_FLOAT_EQ(gaussOffsets[0][1], 0.0f);
    EXPECT_FLOAT_EQ(gaussOffsets[6][0], 0.0f);
    EXPECT_GT(gaussWeights[6][0], gaussWeights[5][0]);
    EXPECT_EQ(gaussWeights[13][0], 7.0f);
}

}  // namespace
