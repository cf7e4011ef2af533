// The practice mode's action timing display: boxes on the 800-unit bar for
// spans of an action (a window 20 to 30 of 60 frames, a span cut at the
// action's end, a span of no width), the time marker's fade, the pool's
// limit, and the last frame's boxes kept while no heroine is controlled.
#include <gtest/gtest.h>

#include "../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "ComboHUD.h"
#include "Engine/ZodivEngine.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"

namespace {

// Checks the quads that TComboHUD records for an action's timing, by their numbers and not by
// pixels. The engine, a small window and the renderer are set up once for the suite, while each
// test gets a fresh m_hud with an empty pool. DrawRangeBar and DrawFrameMarker append to that
// pool, and the tests read the records back through GetQuad and GetUsed.
class ComboTiming : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        s_comboWindow.m_window = renderingtest::OpenTestWindow("ComboTiming", 64, 36);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_comboWindow), Zodiv::PE_NOERR);
    }
    // Undone in reverse: the renderer goes before the window it was started on, and the engine
    // last.
    static void TearDownTestSuite() {
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }
    // The box of quads first .. first + 4: fill, left, right, top, bottom.
    void ExpectBox(int32_t first, float x, float y, float w, const float* colour) {
        const TComboHUD::QuadRecord& fill = m_hud.GetQuad(first);
        EXPECT_NEAR(fill.m_x, x, 0.01f);
        EXPECT_FLOAT_EQ(fill.m_y, y);
        EXPECT_NEAR(fill.m_w, w, 0.01f);
        EXPECT_FLOAT_EQ(fill.m_h, 32.0f);
        for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(fill.m_left[c], colour[c]);
        const TComboHUD::QuadRecord& right = m_hud.GetQuad(first + 2);
        EXPECT_NEAR(right.m_x, x + w - 4.0f, 0.01f);
        EXPECT_FLOAT_EQ(right.m_w, 4.0f);
        // The bottom edge lies inside the 32-unit height, at 32 - 4 = 28, and runs between the two
        // side edges: a box 200 wide has one of 192.
        const TComboHUD::QuadRecord& bottom = m_hud.GetQuad(first + 4);
        EXPECT_NEAR(bottom.m_x, x + 4.0f, 0.01f);
        EXPECT_FLOAT_EQ(bottom.m_y, y + 28.0f);
        EXPECT_NEAR(bottom.m_w, w - 8.0f, 0.01f);
        EXPECT_FLOAT_EQ(bottom.m_left[3], 0.5f) << "black at half alpha";
        EXPECT_FLOAT_EQ(bottom.m_left[0], 0.0f);
    }

    // Static because the renderer is given its address in the suite's set-up, before any test
    // object exists.
    static inline Zodiv::PRendering::PRenderWindowDescription s_comboWindow;
    TComboHUD m_hud;
};

TEST_F(ComboTiming, SpansBecomeBoxesOnTheirRowInTheirColour) {
    // The bar starts at x 240, so a span begins at 240 + from / total * 800. For 20 to 30 of 60
    // that is 266.67 along and 133.33 wide. An end of 90 is cut to 60 and a start of -10 raised to
    // 0 before the width is taken. A total of 0 must draw nothing, as it can't be divided by.
    struct Span {
        const char* m_what;
        float m_from, m_to, m_total;
        int32_t m_colour, m_row;
        int32_t m_quads;  // 5 for a box, 0 for none
        float m_x, m_w;
    } spans[] = {
        {"an attack window 20..30 of 60", 20.0f, 30.0f, 60.0f, 3, 0, 5, 240.0f + 266.6667f, 133.3333f},
        {"a window past the end is cut", 50.0f, 90.0f, 60.0f, 3, 0, 5, 240.0f + 666.6667f, 133.3333f},
        {"a start before 0 is raised", -10.0f, 15.0f, 60.0f, 0, 0, 5, 240.0f, 200.0f},
        {"an input window on row 1", 0.0f, 60.0f, 60.0f, 4, 1, 5, 240.0f, 800.0f},
        {"no width", 30.0f, 30.0f, 60.0f, 2, 0, 0, 0.0f, 0.0f},
        {"backwards", 40.0f, 30.0f, 60.0f, 2, 0, 0, 0.0f, 0.0f},
        {"an action without length", 0.0f, 10.0f, 0.0f, 1, 0, 0, 0.0f, 0.0f},
    };
    for (const Span& s : spans) {
        SCOPED_TRACE(s.m_what);
        // The spans share one pool, so each box starts where the previous one ended.
        const int32_t before = m_hud.GetUsed();
        m_hud.DrawRangeBar(s.m_from, s.m_to, s.m_total, s.m_colour, s.m_row);
        ASSERT_EQ(m_hud.GetUsed() - before, s.m_quads);
        if (s.m_quads != 0) ExpectBox(before, s.m_x, 540.0f + 32.0f * float(s.m_row), s.m_w, TComboHUD::GetColour(s.m_colour));
    }
    // ExpectBox takes its colours from GetColour itself, so one entry is also checked against
    // fixed numbers.
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 0.5f};
    for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(TComboHUD::GetColour(3)[c], yellow[c]);
}

TEST_F(ComboTiming, TheMarkerFadesInFromTheLeftAtTheCurrentTime) {
    m_hud.DrawFrameMarker(30.0f, 60.0f);
    ASSERT_EQ(m_hud.GetUsed(), 1);
    const TComboHUD::QuadRecord& mark = m_hud.GetQuad(0);
    // 30 of 60 is 400 along the bar. The marker is 16 wide and ends there, so its opaque right
    // edge marks the time.
    EXPECT_FLOAT_EQ(mark.m_x, 400.0f + 240.0f - 16.0f);
    EXPECT_FLOAT_EQ(mark.m_y, 540.0f);
    EXPECT_FLOAT_EQ(mark.m_w, 16.0f);
    EXPECT_FLOAT_EQ(mark.m_left[3], 0.0f);
    EXPECT_FLOAT_EQ(mark.m_right[3], 1.0f);
    EXPECT_FLOAT_EQ(mark.m_left[0], 1.0f) << "white";
}

TEST_F(ComboTiming, ThePoolNeverOverflowsAndWithoutAHeroineTheBoxesStay) {
    // 40 boxes of 5 quads ask for 200 places, but the pool is full at 150. The limit is a multiple
    // of 5, so no box is left half drawn.
    for (int32_t i = 0; i < 40; ++i) m_hud.DrawRangeBar(0.0f, 10.0f, 60.0f, 1, 0);
    EXPECT_EQ(m_hud.GetUsed(), TComboHUD::POOL_SIZE) << "30 boxes fill the pool; the rest are dropped";
    // No controlled heroine: the frame's update keeps what was drawn.
    EXPECT_EQ(m_hud.Update(), vor::TASK_RUNNING);
    EXPECT_EQ(m_hud.GetUsed(), TComboHUD::POOL_SIZE);
    EXPECT_TRUE(m_hud.IsVisible());
}

}  // namespace
