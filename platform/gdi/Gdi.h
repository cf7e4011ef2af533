#pragma once
// GDI's glyph outlines: fonts made by description, device contexts that hold a
// selected font, text metrics and grey-level glyph bitmaps. The machine has one
// font installed, a Japanese gothic, which the font mapper gives to every
// request, as GDI's mapper falls back to an installed face. Glyphs are
// rasterised by FreeType.
#include <cstdint>

#include "win32/Win32Types.h"
#include "win32/Win32WindowTypes.h"

namespace platform::gdi {

using platform::win32::BOOL;
using platform::win32::BYTE;
using platform::win32::DWORD;
using platform::win32::HDC;
using platform::win32::HWND;
using platform::win32::LONG;
using platform::win32::POINT;
using platform::win32::UINT;
using platform::win32::WCHAR;
using platform::win32::WORD;

struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;

constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// Weights.
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
// Character sets.
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD SHIFTJIS_CHARSET = 128;
// Output and clip precision.
constexpr DWORD OUT_DEFAULT_PRECIS = 0;
constexpr DWORD OUT_TT_PRECIS = 4;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
// Quality.
constexpr DWORD DEFAULT_QUALITY = 0;
constexpr DWORD PROOF_QUALITY = 2;
constexpr DWORD ANTIALIASED_QUALITY = 4;
// Pitch (low bits) and family (high bits).
constexpr DWORD DEFAULT_PITCH = 0;
constexpr DWORD FIXED_PITCH = 1;
constexpr DWORD VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00;
constexpr DWORD FF_ROMAN = 0x10;
constexpr DWORD FF_SWISS = 0x20;
constexpr DWORD FF_MODERN = 0x30;

// Glyph formats: only the 17-level grey bitmap is offered.
constexpr UINT GGO_GRAY4_BITMAP = 5;

// Sizes in logical units, which on the screen are pixels.
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);

// The black box is the inked rectangle; its origin is the top-left corner
// relative to the pen position on the baseline, y growing upward.
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    int16_t gmCellIncX;
    int16_t gmCellIncY;
};
static_assert(sizeof(GLYPHMETRICS) == 20);

// 16.16 fixed point.
struct FIXED {
    WORD fract;
    int16_t value;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
static_assert(sizeof(MAT2) == 16);

// A device context for the window's client area, or for the screen when the
// window is null; it starts with the stock font selected. Released by this
// stand-in's ReleaseDC.
HDC GetDC(HWND window);
// 1 when the context was released, 0 for an unknown one.
int ReleaseDC(HWND window, HDC dc);

// A font of that description: height > 0 asks for the cell height (ascent +
// descent), < 0 for the character height, 0 for the default size. Width,
// escapement and orientation other than 0 and synthetic italic, underline or
// strike-out are not offered (null). Null when no font is installed.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* faceName);
// Selects a font into the context and returns the one it replaces; null
// for an unknown context or object.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// FALSE for an unknown object or one still selected into a context; stock
// objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);

// Metrics of the context's selected font; FALSE with the stock font, which
// the stand-in cannot rasterise.
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
// The glyph of a Unicode character in the selected font under the transform.
// With no buffer (or size 0) answers the bitmap's size in bytes; otherwise
// fills the buffer (rows padded to 4 bytes, top row first, one byte per pixel
// with levels 0-16) and answers the same size. GDI_ERROR for an unknown
// context, an unoffered format, a missing transform or metrics record, or a
// buffer too small. A character the font lacks gives the font's missing-glyph
// shape, as GDI does.
DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* transform);

}  // namespace platform::gdi
