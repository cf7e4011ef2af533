#pragma once
// The font installation and the GDI calls as tests see them.
#include <cstddef>
#include <string>

#include "gdi/Gdi.h"

namespace platform::gdi::testing {

// The system's font file (Debian's Japanese gothic after Reset); a path that
// does not exist or is not a font leaves the machine without fonts.
inline constexpr const char* kDefaultFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
void SetFontFile(const std::string& path);

// The next call of the named function fails as it fails on the platform:
// "GetDC", "CreateFontA", "SelectObject", "GetTextMetricsW", "GetGlyphOutlineW".
void FailNextCall(const char* function);

// What the last successful CreateFontA asked for.
struct FontRequest {
    int height, width, escapement, orientation, weight;
    DWORD italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    std::string faceName;
};
FontRequest LastFontRequest();

// Fonts and device contexts not yet deleted or released.
size_t LiveObjectCount();

// The default font file, no failures armed, no request seen. Objects still
// alive are freed.
void Reset();

}  // namespace platform::gdi::testing
