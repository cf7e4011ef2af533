/*
 * Checks how the full-window and letter-box rectangles follow the screen mode, window size index
 * and picture size. These settings are shared state, so each case clears them, sets its own and
 * only then asks for both rectangles.
 */
#include <gtest/gtest.h>

#include <array>

#include "Framework/ZodivFrameworkSystemData.h"
#include "SceneViewports.h"

namespace {

using namespace Zodiv::PFramework;

TEST(SceneViewports, FollowTheScreenMode) {
    struct Case {
        int32_t mode;
        int32_t windowIndex;
        int32_t picture[2];  // full-screen size (mode 1) or desktop-fit size (mode 2)
        POutputRect full;
        // In the last case the half width 426.67 becomes 427, so x = 640 - 427 = 213 and the width
        // is 2 x 427 = 854.
        POutputRect letterBox;
    };
    const Case cases[] = {
        {0, 0, {0, 0}, {0, 0, 1024, 576}, {0, 0, 1024, 576}},
        {0, 8, {0, 0}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {1, 0, {1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},  // picture = monitor
        // 1280 / 1920 x 640 = 426.67 and 720 / 1080 x 360 = 240.
        {1, 0, {1280, 720}, {0, 0, 1920, 1080}, {213, 120, 854, 480}},
    };
    for (const Case& c : cases) {
        // Must precede the setters, or it would wipe the case's own values.
        ClearSystemData();
        SetDesktopFitSize(1920, 1080);  // no window: the monitor is the desktop-fit size
        SetScreenMode(c.mode);
        SetWindowSizeIndex(c.windowIndex);
        SetFullScreenSize(c.picture[0], c.picture[1]);
        const POutputRect full = GetFullWindowViewport();
        const POutputRect box = GetLetterBoxViewport();
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::array<int32_t, 4>{full.m_x, full.m_y, full.m_width, full.m_height}),
                  (std::array<int32_t, 4>{c.full.m_x, c.full.m_y, c.full.m_width, c.full.m_height}))
            << c.mode << " " << c.picture[0];
        EXPECT_EQ((std::array<int32_t, 4>{box.m_x, box.m_y, box.m_width, box.m_height}),
                  (std::array<int32_t, 4>{c.letterBox.m_x, c.letterBox.m_y, c.letterBox.m_width, c.letterBox.m_height}))
            << c.mode << " " << c.picture[0];
    }
    // Keeps the last case's settings from reaching later tests in the same process.
    ClearSystemData();
}

}  // namespace
