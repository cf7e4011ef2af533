#pragma once
// Resources of the program file: the icons its windows show. The Windows
// linker puts them in the executable; here the executable hands its own to
// the stand-in before its entry point runs (AddIconResource), and LoadImageA
// finds them by number in the program's module.
#include <cstdint>
#include <vector>

#include "win32/Win32Types.h"
#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr UINT LR_DEFAULTSIZE = 0x40;

// A resource named by its number, as Windows spells it.
inline const char* MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<const char*>(uintptr_t(id));
}

// One picture of an icon: width x height pixels 0xAARRGGBB, rows from the top.
struct IconImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Makes the pictures (one per size) icon resource `id` of the program.
void AddIconResource(WORD id, std::vector<IconImage> images);

// A new icon of cx x cy pixels from icon resource `name` (MAKEINTRESOURCEA)
// of the program's module: the resource's picture of that size, else its
// nearest larger one (else its largest) scaled to it. A size of 0 is the
// system's icon size with LR_DEFAULTSIZE, else the largest picture's. Null for
// another module, another type or a missing resource.
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyIcon(HICON icon);

namespace testing {

// The picture behind an icon handle; false when it is no live icon.
bool GetIconImage(HICON icon, IconImage* image);

}  // namespace testing
}  // namespace platform::win32
