// Mouse hit tests on the 1280 x 720 layout, scaled to the window size of the
// option block, against the game and the system pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "Mouse.h"
#include "MouseHit.h"
#include "OptionSettings.h"

namespace {

// Checks the hit functions by placing a pointer in window pixels and asking about rectangles given
// in layout units about the window's centre. SetUp registers a mouse of the fixture's own and
// picks a 1920 x 1080 window; the tests then change the window or the pointer and compare against
// tables of points just inside, on and outside the edges. The options and the registered mouse are
// shared by the whole program, so TearDown restores both, even after a test has registered no
// mouse at all.
class MouseHit : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(&m_savedOptions, GetOptionSettings(), sizeof(m_savedOptions));
        m_savedMouse = vor::GetMouseState();
        m_mouse.Init();
        vor::RegisterMouse(&m_mouse);
        Window(7);  // 1920 x 1080
    }
    void TearDown() override {
        // GetMouseState gives a const pointer while RegisterMouse wants a mutable one, hence the
        // cast. m_mouse ends with the fixture and must not stay registered.
        vor::RegisterMouse(const_cast<vor::MouseState*>(m_savedMouse));
        std::memcpy(GetOptionSettings(), &m_savedOptions, sizeof(m_savedOptions));
    }
    // The index picks the resolution: 0 is 640 x 360, 4 is 1280 x 720 and 7 is 1920 x 1080 in
    // these tests.
    static void Window(uint8_t sizeIndex) {
        GetOptionSettings()->m_screenMode = 0;
        GetOptionSettings()->m_windowSize = sizeIndex;
    }
    void Pointer(int32_t x, int32_t y) {
        m_mouse.m_game.m_current.m_x = x;
        m_mouse.m_game.m_current.m_y = y;
    }
    void SystemPointer(int32_t x, int32_t y) {
        m_mouse.m_system.m_current.m_x = x;
        m_mouse.m_system.m_current.m_y = y;
    }

    OptionSettings m_savedOptions;
    const vor::MouseState* m_savedMouse = nullptr;
    vor::MouseState m_mouse;
};

TEST_F(MouseHit, RectanglesAreCentredOnTheLayoutAndOpenAtTheirEdges) {
    // 100 x 100 about the centre of a 1920 x 1080 window covers pixels
    // strictly between 885 and 1035 across and 465 and 615 down.
    struct Case {
        int32_t m_x, m_y;
        bool m_inside;
    } cases[] = {
        {960, 540, true},  {886, 466, true},   {1034, 614, true}, {885, 540, false},
        {1035, 540, false}, {960, 465, false}, {960, 615, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_x << "," << c.m_y);
        Pointer(c.m_x, c.m_y);
        EXPECT_EQ(IsMouseInRect(0, 0, 100, 100), c.m_inside);
        EXPECT_EQ(IsMouseInRectEx(0, 0, 100, 100, false), c.m_inside);
    }
}

// A position is a rectangle's centre, scaled and then moved to the window's centre. At index 0 the
// scale is 0.5, so x = 400 becomes 320 + 200 = 520, and a width of 80 reaches 20 pixels to each
// side.
TEST_F(MouseHit, OffsetsAndSizesScaleWithTheWindow) {
    struct Case {
        uint8_t m_window;
        double m_x, m_y, m_width, m_height;
        int32_t m_px, m_py;
        bool m_inside;
    } cases[] = {
        // 1280 x 720: layout units are pixels; (-400, 32) is at (240, 392).
        {4, -400, 32, 300, 500, 240, 392, true},
        {4, -400, 32, 300, 500, 89, 392, false},   // left edge at 90
        {4, -400, 32, 300, 500, 91, 392, true},
        {4, -400, 32, 300, 500, 240, 643, false},  // bottom edge at 642
        // 640 x 360: everything halves; (400, -200, 80, 40) spans 500..540, 70..90.
        {0, 400, -200, 80, 40, 520, 80, true},
        {0, 400, -200, 80, 40, 541, 80, false},
        {0, 400, -200, 80, 40, 520, 69, false},
        // A size that is not positive never hits.
        {4, 0, 0, 0, 10, 640, 360, false},
        {4, 0, 0, 10, -1, 640, 360, false},
    };
    for (const Case& c : cases) {
        // The index is a uint8_t, which a stream would print as a character, so it is cast.
        SCOPED_TRACE(testing::Message() << int(c.m_window) << ": " << c.m_px << "," << c.m_py);
        Window(c.m_window);
        Pointer(c.m_px, c.m_py);
        EXPECT_EQ(IsMouseInRect(c.m_x, c.m_y, c.m_width, c.m_height), c.m_inside);
        EXPECT_EQ(IsMouseInRectEx(float(c.m_x), float(c.m_y), float(c.m_width), float(c.m_height), false),
                  c.m_inside);
    }
}

TEST_F(MouseHit, SquaresAreRectanglesOfEqualSides) {
    // With a scale of 1 the side of 64 reaches 32 pixels each way: 31 is inside, and 32 is on the
    // edge and outside.
    Window(4);  // 1280 x 720: layout units are pixels
    struct Case {
        double m_size;
        int32_t m_px, m_py;
        bool m_inside;
    } cases[] = {
        {64, 640 + 31, 360 - 31, true}, {64, 640 + 32, 360, false}, {64, 640, 360 + 32, false},
        {0, 640, 360, false},           {-8, 640, 360, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_size << ": " << c.m_px << "," << c.m_py);
        Pointer(c.m_px, c.m_py);
        EXPECT_EQ(IsMouseInSquare(0, 0, c.m_size), c.m_inside);
    }
}

TEST_F(MouseHit, TheFlagTestsTheSystemPointer) {
    Window(4);
    Pointer(640, 360);
    // Pixel (10, 10) is (-630, -350) in layout units, so the two pointers lie in rectangles that
    // do not overlap, and each answer shows which pointer was read.
    SystemPointer(10, 10);
    EXPECT_TRUE(IsMouseInRectEx(0, 0, 20, 20, false));
    EXPECT_FALSE(IsMouseInRectEx(0, 0, 20, 20, true));
    EXPECT_TRUE(IsMouseInRectEx(-630, -350, 20, 20, true));
    EXPECT_FALSE(IsMouseInRect(-630, -350, 20, 20));
}

TEST_F(MouseHit, WithoutAMouseThePointerIsAtTheOrigin) {
    vor::RegisterMouse(nullptr);
    Window(4);
    // The origin meant here is the window's top left pixel, which is (-640, -360) in the layout,
    // not the layout's own centre.
    EXPECT_TRUE(IsMouseInRect(-640, -360, 20, 20));
    EXPECT_FALSE(IsMouseInRect(0, 0, 20, 20));
}

}  // namespace
