// The screen fade driven frame by frame through the task tree: its alpha over
// frame time, the edge cases of starting a fade, and what a drawn frame shows
// on a 160 x 90 screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "../../../zodiv/graphic/GraphicTestSupport.h"
#include "TErrorDialog.h"
#include "TFade.h"

namespace {

constexpr float kStep = 0.125f;  // exact in binary, so frame sums are exact

// A root that only runs its children.
class Root : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
};

class FadeTask : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::make_unique<Root>();
        m_fade = static_cast<TFade*>(m_root->AddChild(new TFade()));
        frame();  // the fade's first run
    }
    void frame(float dt = kStep) { m_root->RunRoot(dt); }

    std::unique_ptr<Root> m_root;
    TFade* m_fade = nullptr;
};

TEST_F(FadeTask, StartsClearAndIdleAndIsTheOneFadeTask) {
    EXPECT_EQ(TFade::GetInstance(), m_fade);
    EXPECT_EQ(m_fade->GetAlpha(), 0.0f);
    EXPECT_EQ(m_fade->GetMode(), TFade::MODE_IDLE);
    EXPECT_TRUE(TFade::IsIdle());
    EXPECT_EQ(m_fade->GetState(), vor::TASK_RUNNING);
    m_root.reset();
    EXPECT_EQ(TFade::GetInstance(), nullptr);
    EXPECT_EQ(TFade::StartFade(0.5f, 1.0f, 1.0f, 1.0f, 1.0f), nullptr) << "no fade task: nothing to start";
    EXPECT_TRUE(TFade::IsIdle());
}

TEST_F(FadeTask, FadesToTheColourAndBackOverFrameTime) {
    ASSERT_EQ(TFade::StartFade(0.5f, 1.0f, 0.0f, 0.0f, 0.0f), m_fade);
    EXPECT_FALSE(TFade::IsIdle());
    const float up[] = {0.25f, 0.5f, 0.75f};
    for (float expected : up) {
        frame();
        EXPECT_FLOAT_EQ(m_fade->GetAlpha(), expected);
        EXPECT_FALSE(TFade::IsIdle());
    }
    frame();  // 0.5 s of frame time
    EXPECT_EQ(m_fade->GetAlpha(), 1.0f);
    EXPECT_TRUE(TFade::IsIdle());
    frame();
    EXPECT_EQ(m_fade->GetAlpha(), 1.0f) << "an idle fade holds its alpha";

    ASSERT_EQ(TFade::StartFade(0.25f, 0.0f, 0.0f, 0.0f, 0.0f), m_fade);
    EXPECT_EQ(m_fade->GetMode(), TFade::MODE_TO_CLEAR);
    frame();
    EXPECT_FLOAT_EQ(m_fade->GetAlpha(), 0.5f);
    frame();
    EXPECT_EQ(m_fade->GetAlpha(), 0.0f);
    EXPECT_TRUE(TFade::IsIdle());
}

TEST_F(FadeTask, TheSameTargetOnlyChangesTheColour) {
    TFade::StartFade(0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    frame();
    ASSERT_EQ(m_fade->GetAlpha(), 1.0f);
    ASSERT_EQ(TFade::StartFade(2.0f, 1.0f, 1.0f, 0.0f, 0.0f), m_fade);
    EXPECT_TRUE(TFade::IsIdle());
    frame();
    EXPECT_EQ(m_fade->GetAlpha(), 1.0f);
}

// Any target other than 0 fades to 1; a NaN target counts as different and
// also fades to 1; duration 0 ends at the next update, and so does one that
// is no finite number (it would stay half faded for good).
TEST_F(FadeTask, TargetsAndZeroDurations) {
    struct Case {
        float m_seconds;
        float m_target;
        float m_after;  // alpha after one frame
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f},
                          {0.0f, 0.3f, 1.0f},
                          {0.0f, 0.0f, 0.0f},  // already there: nothing starts
                          {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {1.0f, 0.5f, 0.125f},
                          {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f, 1.0f},
                          {-std::numeric_limits<float>::infinity(), 1.0f, 1.0f}};
    for (const Case& c : cases) {
        m_root = std::make_unique<Root>();
        m_fade = static_cast<TFade*>(m_root->AddChild(new TFade()));
        TFade::StartFade(c.m_seconds, c.m_target, 0.0f, 0.0f, 0.0f);
        frame();
        EXPECT_FLOAT_EQ(m_fade->GetAlpha(), c.m_after) << c.m_seconds << " s to " << c.m_target;
    }
}

// A fade started half-way through another runs its whole range from the
// other end, whatever the alpha was.
TEST_F(FadeTask, ARestartRunsFromTheEndPointOfItsDirection) {
    TFade::StartFade(1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    frame();
    frame();
    frame();
    ASSERT_FLOAT_EQ(m_fade->GetAlpha(), 0.375f);
    TFade::StartFade(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    frame();
    EXPECT_FLOAT_EQ(m_fade->GetAlpha(), 0.875f) << "1 - 0.125 s / 1 s";
}

TEST(ErrorDialog, RunsWithoutBehaviourUntilItsParentDeletesIt) {
    Root root;
    TErrorDialog* dialog = static_cast<TErrorDialog*>(root.AddChild(new TErrorDialog(-3)));
    for (int i = 0; i < 5; ++i) root.RunRoot(kStep);
    EXPECT_EQ(root.GetFirstChild(), dialog);
    EXPECT_EQ(dialog->GetState(), vor::TASK_RUNNING);
    EXPECT_FALSE(root.IsEventPending());
}

// What the drawn frames show: the fade's colour blended over the picture by
// its alpha, nothing at alpha 0, and the quads taking turns.
class FadeScreen : public graphictest::Screen {};

TEST_F(FadeScreen, TheDrawnFrameShowsTheColourByTheAlpha) {
    using graphictest::Blue;
    using graphictest::Green;
    using graphictest::Red;
    Root root;
    TFade* fade = static_cast<TFade*>(root.AddChild(new TFade()));
    auto drawn = [&] {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(&root, &r); }, 0.0f, 0.0f, 1.0f);
    };
    root.RunRoot(kStep);
    std::vector<uint32_t> pixels = drawn();
    EXPECT_EQ(at(pixels, 80, 45), 0xFFFF0000u) << "alpha 0 draws nothing over the blue picture";
    EXPECT_EQ(fade->GetQuadIndex(), 0);

    // Red fading in over 0.5 s: a quarter after one frame, then half.
    TFade::StartFade(0.5f, 1.0f, 1.0f, 0.0f, 0.0f);
    const int expectedRed[] = {64, 128, 191, 255};
    for (int i = 0; i < 4; ++i) {
        root.RunRoot(kStep);
        const int quad = fade->GetQuadIndex();
        pixels = drawn();
        EXPECT_EQ(fade->GetQuadIndex(), quad ^ 1) << "the other quad takes the next frame";
        for (auto [x, y] : {std::pair{0u, 0u}, {159u, 89u}, {80u, 45u}}) {
            const uint32_t pixel = at(pixels, x, y);
            EXPECT_NEAR(Red(pixel), expectedRed[i], 2) << "frame " << i << " at " << x << "," << y;
            EXPECT_NEAR(Blue(pixel), 255 - expectedRed[i], 2) << "frame " << i;
            EXPECT_EQ(Green(pixel), 0);
        }
    }
    // Back to clear in one frame: nothing drawn again.
    TFade::StartFade(0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    root.RunRoot(kStep);
    pixels = drawn();
    EXPECT_EQ(at(pixels, 10, 10), 0xFFFF0000u);
    root.DeleteChildren();
}

}  // namespace
