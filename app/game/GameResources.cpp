#include "GameResources.h"

#include <cstdint>
#include <vector>

#include "win32/Win32Resource.h"

namespace {

namespace win32 = platform::win32;

// Icon 101 at 16 x 16: the initial on the game's navy, in an amber frame.
constexpr const char* kIcon[16] = {
    "..############..",
    ".#NNNNNNNNNNNN#.",
    "#NNNNNNNNNNNNNN#",
    "#NNIINNNNNIINNN#",
    "#NNIINNNNIINNNN#",
    "#NNIINNNIINNNNN#",
    "#NNIINNIINNNNNN#",
    "#NNIIIIINNNNNNN#",
    "#NNIIIIINNNNNNN#",
    "#NNIINNIINNNNNN#",
    "#NNIINNNIINNNNN#",
    "#NNIINNNNIINNNN#",
    "#NNIINNNNNIINNN#",
    "#NNNNNNNNNNNNNN#",
    ".#NNNNNNNNNNNN#.",
    "..############..",
};

uint32_t Colour(char key) {
    switch (key) {
        case '#': return 0xFFF0A020;  // amber
        case 'N': return 0xFF102060;  // navy
        case 'I': return 0xFFF8F0E0;  // ivory
        default: return 0x00000000;   // clear
    }
}

// The picture drawn with each cell `scale` pixels wide.
win32::IconImage Draw(int32_t scale) {
    win32::IconImage image{16 * scale, 16 * scale, {}};
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) image.pixels.push_back(Colour(kIcon[y / scale][x / scale]));
    }
    return image;
}

}  // namespace

void AddGameResources() {
    win32::AddIconResource(101, {Draw(1), Draw(2)});
}
