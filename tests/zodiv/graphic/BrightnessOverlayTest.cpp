// The brightness option over the finished picture: darker below the middle
// setting, unchanged at it, lighter above, nothing before the screen effects
// make the quad.
#include <gtest/gtest.h>

#include "CPostProcessCtrl.h"
#include "DrawingOptions.h"
#include "GraphicTestSupport.h"
#include "OptionSettings.h"
#include "OverlayQuads.h"

namespace {

using namespace graphictest;

class BrightnessOverlay : public Screen {
protected:
    void SetUp() override {
        m_option = GetOptionBrightness();
        vor::zodiv::SetDrawingOptionReaders(&GetOptionBrightness, &GetOptionBloodColor);
    }
    void TearDown() override {
        TermScreenEffects();
        SetOptionBrightness(m_option);
        vor::zodiv::SetDrawingOptionReaders(nullptr, nullptr);
    }
    float m_option = 0.5f;
};

TEST_F(BrightnessOverlay, TheOptionDarkensOrLightensTheWholeScreen) {
    struct Row {
        float m_option;
        int m_grey;  // of a 0.5 grey picture
    };
    // Level trunc(option x 9): 0.5 -> 4 (black, alpha 0.12), 0.6 -> 5
    // (nothing), 1.0 -> 9 (white, alpha 0.1), 0 -> 0 (black, alpha 0.6).
    const Row rows[] = {{0.5f, 112}, {0.6f, 128}, {1.0f, 140}, {0.0f, 51}};
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    for (const Row& row : rows) {
        SetOptionBrightness(row.m_option);
        const std::vector<uint32_t> pixels = frame(
            [&](PRenderer& renderer) {
                ASSERT_EQ(vor::zodiv::DrawBrightnessOverlay(vor::zodiv::SetupAlphaBlendState(&renderer).m_renderer), PE_NOERR);
            },
            0.5f, 0.5f, 0.5f);
        for (uint32_t x : {1u, WIDTH / 2, WIDTH - 2}) {
            for (uint32_t y : {1u, HEIGHT - 2}) {
                EXPECT_NEAR(Red(at(pixels, x, y)), row.m_grey, 2) << row.m_option;
                EXPECT_NEAR(Blue(at(pixels, x, y)), row.m_grey, 2) << row.m_option;
            }
        }
    }
    // Off with the screen effects: the picture stays.
    TermScreenEffects();
    SetOptionBrightness(0.0f);
    const std::vector<uint32_t> pixels = frame(
        [&](PRenderer& renderer) { vor::zodiv::DrawBrightnessOverlay(vor::zodiv::SetupAlphaBlendState(&renderer).m_renderer); },
        0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 128, 2);
}

}  // namespace
