// Icons of the program's resources: picked by size, scaled, handed out as
// icons of their own, and kept by the window class that names them.
#include <gtest/gtest.h>

#include <vector>

#include "win32/Win32Resource.h"
#include "win32/Win32System.h"
#include "win32/Win32Window.h"

namespace {

using namespace platform::win32;

// A picture whose every pixel tells its size and place.
IconImage Picture(int32_t size) {
    IconImage image{size, size, {}};
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            image.pixels.push_back(0xFF000000u | uint32_t(size) << 16 | uint32_t(y) << 8 | uint32_t(x));
        }
    }
    return image;
}

TEST(IconResource, LoadsThePictureOfTheSizeOrScalesTheNearestLarger) {
    AddIconResource(201, {Picture(16), Picture(48), Picture(32), IconImage{8, 8, std::vector<uint32_t>(3)}});
    HINSTANCE program = GetModuleHandleA(nullptr);
    const struct {
        int cx, cy;
        UINT flags;
        int32_t size;  // of the picture it comes from
        int32_t width, height;
    } cases[] = {
        {32, 32, 0, 32, 32, 32},
        {16, 16, 0, 16, 16, 16},
        {24, 24, 0, 32, 24, 24},            // the nearest larger, scaled down
        {64, 40, 0, 48, 64, 40},            // none larger: the largest, scaled up
        {0, 0, LR_DEFAULTSIZE, 32, 32, 32},  // the system's icon size
        {0, 0, 0, 48, 48, 48},              // the largest picture's size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cx << " x " << c.cy);
        HICON icon = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(201), IMAGE_ICON, c.cx, c.cy, c.flags));
        ASSERT_NE(icon, nullptr);
        IconImage image;
        ASSERT_TRUE(platform::win32::testing::GetIconImage(icon, &image));
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        ASSERT_EQ(image.pixels.size(), size_t(c.width) * size_t(c.height));
        // The last pixel comes from the source's last row and column.
        EXPECT_EQ(image.pixels.back(), 0xFF000000u | uint32_t(c.size) << 16 | uint32_t(c.size - 1) << 8 |
                                           uint32_t(c.size - 1));
        EXPECT_EQ(image.pixels.front(), 0xFF000000u | uint32_t(c.size) << 16);
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(platform::win32::testing::GetIconImage(icon, &image));
        EXPECT_FALSE(DestroyIcon(icon));
    }
    // The broken 8 x 8 picture was not kept: 8 x 8 comes from the 16 x 16 one.
    HICON icon = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(201), IMAGE_ICON, 8, 8, 0));
    IconImage image;
    ASSERT_TRUE(platform::win32::testing::GetIconImage(icon, &image));
    ASSERT_EQ(image.pixels.size(), 64u);
    EXPECT_EQ(image.pixels.back(), 0xFF100F0Fu);
    DestroyIcon(icon);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYICON), 32);
}

TEST(IconResource, OnlyTheProgramsIconResourcesLoad) {
    AddIconResource(202, {Picture(16)});
    HINSTANCE program = GetModuleHandleA(nullptr);
    EXPECT_EQ(LoadImageA(program, MAKEINTRESOURCEA(203), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(202), IMAGE_ICON, 16, 16, 0), nullptr);
    EXPECT_EQ(LoadImageA(program, MAKEINTRESOURCEA(202), IMAGE_ICON + 1, 16, 16, 0), nullptr);
    EXPECT_EQ(LoadImageA(program, "name", IMAGE_ICON, 16, 16, 0), nullptr);
    AddIconResource(204, {});
    EXPECT_EQ(LoadImageA(program, MAKEINTRESOURCEA(204), IMAGE_ICON, 16, 16, 0), nullptr);
}

}  // namespace
