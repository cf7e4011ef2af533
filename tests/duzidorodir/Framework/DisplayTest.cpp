/*
 * Checks how window and full-screen sizes are chosen from the desktop and the adapters' modes, and
 * how a screen mode turns them into the application's display settings. The first tests set up a
 * desktop and adapters, run the choice and read back the two resulting sizes. The later ones
 * preset those sizes and watch the display settings, the borderless flag and the pending resize.
 * Display state is process-wide, so the mode tests clear it before they start.
 */
#include <gtest/gtest.h>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "d3d11/D3D11Dxgi.h"
#include "win32/Win32Monitor.h"

namespace {

using namespace Zodiv::PFramework;
namespace dxgi = platform::d3d11::testing;

class DisplaySizes : public ::testing::Test {
protected:
    void TearDown() override {
        platform::win32::testing::ResetMonitors();
        dxgi::ResetAdapters();
        // Checked after the adapters are reset, so an object still alive was left unreleased by
        // the code under test.
        EXPECT_EQ(dxgi::LiveObjectCount(), 0u);  // every adapter and output released
    }
};

TEST_F(DisplaySizes, ChosenFromTheDesktopAndTheLargestMode) {
    using platform::d3d11::testing::Adapter;
    using platform::d3d11::testing::Mode;
    using platform::d3d11::testing::Output;
    struct Case {
        int desktopWidth, desktopHeight;
        std::vector<Adapter> adapters;
        int fitWidth, fitHeight, fullWidth, fullHeight;
    };
    // The fit size is the largest table row inside the desktop: 1366 by 768 gives 1280 by 720, and
    // 1920 by 1200 gives 1920 by 1080. The full-screen size starts from the largest accepted mode
    // and is fitted the same way. With no adapter, or no mode that counts, it falls back to the
    // desktop's fit; a 3840 by 1000 mode fails on its height against 1080.
    const Case cases[] = {
        {1366, 768, {Adapter{{Output{{Mode(1366, 768)}}}}}, 1280, 720, 1280, 720},
        {1920, 1200, {Adapter{{Output{{Mode(1920, 1200)}}}}}, 1920, 1080, 1920, 1080},
        {3840, 2160, {Adapter{{Output{{Mode(1920, 1080), Mode(3840, 2160)}}}}}, 3840, 2160, 3840, 2160},
        // A desktop below every row keeps its own size.
        {600, 400, {Adapter{{Output{{Mode(600, 400)}}}}}, 600, 400, 600, 400},
        // A second adapter's larger mode wins; a mode of another format and a
        // second output are not looked at.
        {1920,
         1080,
         {Adapter{{Output{{Mode(1920, 1080), Mode(7680, 4320, platform::d3d11::DXGI_FORMAT_B8G8R8A8_UNORM)}},
                   Output{{Mode(5120, 2880)}}}},
          Adapter{{Output{{Mode(2560, 1440)}}}}},
         1920,
         1080,
         2560,
         1440},
        // Modes smaller than the desktop in either dimension never count.
        {1920, 1080, {Adapter{{Output{{Mode(3840, 1000)}}}}}, 1920, 1080, 1920, 1080},
        {1920, 1080, {}, 1920, 1080, 1920, 1080},
    };
    for (const Case& c : cases) {
        platform::win32::testing::SetDesktopSize(c.desktopWidth, c.desktopHeight);
        dxgi::SetAdapters(c.adapters);
        ChooseDisplaySizes();
        int32_t w, h;
        GetDesktopFitSize(&w, &h);
        EXPECT_EQ(w, c.fitWidth) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(h, c.fitHeight) << c.desktopWidth << "x" << c.desktopHeight;
        GetFullScreenSize(&w, &h);
        EXPECT_EQ(w, c.fullWidth) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(h, c.fullHeight) << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST_F(DisplaySizes, WithoutAFactoryTheFullScreenSizeFitsTheDesktop) {
    platform::win32::testing::SetDesktopSize(2560, 1600);
    // With no factory there are no modes to read, so 2560 by 1600 is fitted directly and gives
    // 2560 by 1440.
    dxgi::FailNextCreateFactory();
    ChooseDisplaySizes();
    int32_t w, h;
    GetFullScreenSize(&w, &h);
    EXPECT_EQ(w, 2560);
    EXPECT_EQ(h, 1440);
}

// The calls share w and h on purpose: a value that survives from the call before proves that
// nothing was written. A width of 639 is below the narrowest row however tall the area is, so w
// keeps -1. Index 9 is past the table, so w keeps 960 from the fit before it. A null height
// pointer is allowed and just skips that output.
TEST(DisplayTables, FitAndWindowSizeLeaveOutputsAloneWhenNothingFits) {
    int32_t w = -1, h = -1;
    FitDisplaySize(639, 10000, &w, &h);
    EXPECT_EQ(w, -1);
    FitDisplaySize(1000, 1000, &w, nullptr);
    EXPECT_EQ(w, 960);
    GetWindowSizeForIndex(9, &w, &h);
    EXPECT_EQ(w, 960);
    GetWindowSizeForIndex(0, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 576);
    GetWindowSizeForIndex(2, &w, &h);
    EXPECT_EQ(w, 854);
    EXPECT_EQ(h, 480);
}

class ScreenModes : public ::testing::Test {
protected:
    void SetUp() override {
        GetDisplayState() = {};
        // The two sizes differ from each other and from the window sizes used below, so the
        // applied size shows which source a mode took.
        SetFullScreenSize(3840, 2160);
        SetDesktopFitSize(2560, 1440);
    }
    PApplication m_app;  // clears the settings block
};

TEST_F(ScreenModes, EachModeAppliesItsSize) {
    struct Case {
        int32_t mode, index;
        int32_t width, height, borderless;
    };
    const Case cases[] = {
        {0, 5, 1280, 720, 0},
        {1, 5, 3840, 2160, 0},
        {2, 5, 2560, 1440, 1},
        {0, 9, 0, 0, 0},  // an index past the table gives no size
    };
    for (const Case& c : cases) {
        // Clearing this state does not clear the full-screen and desktop-fit sizes from SetUp; the
        // cases for modes 1 and 2 rely on that.
        GetDisplayState() = {};
        GetDisplayState().m_lastMode = -1;  // nothing applied yet
        // Starts from the opposite of the expected flag, so the check passes only if the flag is
        // really written.
        GetDisplayState().m_borderless = 1 - c.borderless;
        m_app.m_resizePending = false;
        SetScreenMode(c.mode);
        SetWindowSizeIndex(c.index);
        ApplyScreenModeSize();
        EXPECT_EQ(m_app.m_display.m_width, c.width) << c.mode;
        EXPECT_EQ(m_app.m_display.m_height, c.height) << c.mode;
        EXPECT_EQ(GetDisplayState().m_borderless, c.borderless) << c.mode;
        EXPECT_TRUE(m_app.m_resizePending) << c.mode;
    }
    // The last case left mode 0 and index 9, which come back unchanged. In borderless mode the
    // stored index is ignored and 8 is reported.
    EXPECT_EQ(GetEffectiveWindowSizeIndex(), 9);
    SetScreenMode(2);
    EXPECT_EQ(GetEffectiveWindowSizeIndex(), 8);
}

TEST_F(ScreenModes, TheSameSizeTwiceAsksForOneResize) {
    // A resize is asked for only when mode, width and height together differ from the last triple.
    // The cleared state holds 0, 0, 0, so the first 1600 by 900 counts as a change and the repeat
    // does not.
    SetScreenModeSize(0, 1600, 900);
    EXPECT_TRUE(m_app.m_resizePending);
    m_app.m_resizePending = false;
    SetScreenModeSize(0, 1600, 900);
    EXPECT_FALSE(m_app.m_resizePending);
    // Borderless ignores the given size and remembers the one it used.
    SetScreenModeSize(2, 1, 1);
    EXPECT_EQ(m_app.m_display.m_width, 2560);
    EXPECT_EQ(GetDisplayState().m_lastWidth, 2560);
    m_app.m_resizePending = false;
    SetScreenModeSize(7, 800, 600);  // unknown modes only move the triple
    EXPECT_FALSE(m_app.m_resizePending);
    EXPECT_EQ(GetDisplayState().m_lastMode, 7);
}

TEST_F(ScreenModes, WindowedAndBorderlessSizesSetTheFlagEachTime) {
    SetBorderlessDesktopSize();
    EXPECT_EQ(m_app.m_display.m_height, 1440);
    EXPECT_EQ(GetDisplayState().m_borderless, 1);
    // The window size replaces the borderless one and takes the flag back from 1 to 0, so no
    // separate call is needed to leave borderless mode.
    SetWindowedSize(854, 480);
    EXPECT_EQ(m_app.m_display.m_width, 854);
    EXPECT_EQ(GetDisplayState().m_borderless, 0);
    EXPECT_TRUE(m_app.m_resizePending);
}

}  // namespace
