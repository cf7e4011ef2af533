/*
 * Serves a small part of GDI's text calls from FreeType. A handle is the address of a record kept
 * in one process-wide State, and a lookup in its maps decides whether the handle is known.
 * CreateFontA loads and sizes a face once and stores its metrics, SelectObject points a context at
 * that font, GetTextMetricsW copies the metrics and GetGlyphOutlineW renders from the face. The
 * entry points hold State's mutex while they run, and the lookup helpers expect it held.
 */
#include "gdi/Gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gdi/GdiTesting.h"

namespace platform::gdi {

namespace {

// TEXTMETRIC's pitch bits: a set TMPF_FIXED_PITCH means a variable pitch.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
// Cell height of a font asked for with height 0.
constexpr int kDefaultCellHeight = 16;
// Larger requests are refused rather than rasterised.
constexpr int kLargestHeight = 16384;

// Each font has a FreeType library of its own, so fonts share no FreeType state.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    TEXTMETRICW metrics{};
    // The face goes first: FT_Done_FreeType destroys the faces its library still owns, so
    // releasing one afterwards would free it twice. The null checks serve a half-built font.
    ~Font() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// The pointer is borrowed from State's fonts map; DeleteObject refuses a font that a context still
// points at.
struct Dc {
    Font* font = nullptr;  // null: the stock font
};

struct State {
    std::mutex lock;
    std::string fontFile = testing::kDefaultFontFile;
    std::vector<std::string> failures;
    testing::FontRequest lastRequest{};
    std::map<const void*, std::unique_ptr<Font>> fonts;
    std::map<const void*, std::unique_ptr<Dc>> dcs;
};

State& GetState() {
    static State state;
    return state;
}

// The stock font's handle: selectable, never deleted, not rasterised here.
char g_stockFont;
HGDIOBJ StockFont() {
    return &g_stockFont;
}

// Whether a failure of that function was armed; disarms it. Caller holds the lock.
bool TakeFailure(State& s, const char* function) {
    // One entry is removed per hit, so a function armed twice fails its next two calls.
    auto it = std::find(s.failures.begin(), s.failures.end(), function);
    if (it == s.failures.end()) return false;
    s.failures.erase(it);
    return true;
}

Font* FindFont(State& s, const void* handle) {
    auto it = s.fonts.find(handle);
    return it == s.fonts.end() ? nullptr : it->second.get();
}

Dc* FindDc(State& s, const void* handle) {
    auto it = s.dcs.find(handle);
    return it == s.dcs.end() ? nullptr : it->second.get();
}

LONG Round(double value) {
    return static_cast<LONG>(std::lround(value));
}

// Sizes the face as GDI sizes a TrueType font: the cell is the OS/2 table's
// Windows ascent plus descent, and metrics are that cell's parts in pixels.
bool SizeFont(Font& font, int height) {
    FT_Face face = font.face;
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double units = face->units_per_EM;
    double ascent = os2 ? os2->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline, while usWinDescent is a positive
    // distance.
    double descent = os2 ? os2->usWinDescent : -face->descender;
    if (units <= 0 || ascent + descent <= 0) return false;
    // With an em of 1000 units, ascent 1000 and descent 250, height 20 gives 20 / 1250 = 0.016
    // pixels per unit: an em of 16 pixels in a cell of 16 + 4. Height -20 sizes the em itself, 20
    // / 1000 = 0.02, so the cell grows to 20 + 5.
    double perUnit;
    if (height > 0)
        perUnit = height / (ascent + descent);
    else if (height < 0)
        perUnit = -height / units;
    else
        perUnit = kDefaultCellHeight / (ascent + descent);
    const double em = perUnit * units;
    // At 72 dpi a point is a pixel, so the size in 26.6 fixed point is the em in pixels times 64:
    // 16 gives 1024. The lower bound of 1 keeps a tiny em from rounding to no size.
    if (FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(1, std::lround(em * 64)), 72, 72) != 0) return false;

    TEXTMETRICW& m = font.metrics;
    m = {};
    m.tmAscent = Round(ascent * perUnit);
    m.tmDescent = Round(descent * perUnit);
    // Summed from the rounded parts, so height equals ascent plus descent exactly. Internal
    // leading is what the cell has beyond the em, 20 - 16 = 4 in the first example.
    m.tmHeight = m.tmAscent + m.tmDescent;
    m.tmInternalLeading = m.tmHeight - Round(em);
    // The line gap beyond what the Windows ascent and descent already hold.
    const double typographic = face->ascender - face->descender;
    // With a face height of 1300 and a typographic extent of 1000 the line gap is 300. The Windows
    // cell of 1250 covers 250 of it, leaving 50 units, or 0.8 pixel at 0.016, which rounds to 1.
    const double gap = (face->height - typographic) - (ascent + descent - typographic);
    m.tmExternalLeading = std::max<LONG>(0, Round(gap * perUnit));
    m.tmAveCharWidth = Round((os2 ? os2->xAvgCharWidth : face->max_advance_width / 2) * perUnit);
    m.tmMaxCharWidth = Round(face->max_advance_width * perUnit);
    m.tmWeight = os2 ? os2->usWeightClass : FW_NORMAL;
    m.tmDigitizedAspectX = 96;
    m.tmDigitizedAspectY = 96;
    m.tmFirstChar = os2 ? os2->usFirstCharIndex : 0x20;
    m.tmLastChar = os2 ? os2->usLastCharIndex : 0xFFFF;
    m.tmBreakChar = 0x20;
    m.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | (FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH);
    m.tmCharSet = SHIFTJIS_CHARSET;
    return true;
}

FT_Fixed ToFixed(FIXED value) {
    // The whole part is signed and the fraction counts upward from it: -0.5 arrives as value -1,
    // fract 32768 and becomes -65536 + 32768 = -32768.
    return static_cast<FT_Fixed>(value.value) * 65536 + value.fract;
}

}  // namespace

HDC GetDC(HWND) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (TakeFailure(s, "GetDC")) return nullptr;
    auto dc = std::make_unique<Dc>();
    HDC handle = reinterpret_cast<HDC>(dc.get());
    s.dcs.emplace(handle, std::move(dc));
    return handle;
}

int ReleaseDC(HWND, HDC dc) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.dcs.erase(dc) != 0 ? 1 : 0;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* faceName) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (TakeFailure(s, "CreateFontA")) return nullptr;
    if (width != 0 || escapement != 0 || orientation != 0 || italic || underline || strikeOut) return nullptr;
    if (weight != FW_DONTCARE && weight != FW_NORMAL) return nullptr;
    if (height > kLargestHeight || height < -kLargestHeight) return nullptr;

    // The unique_ptr owns the font until the map does, so a failing return below releases what
    // FreeType has made so far. lastRequest is written after the last check and keeps the previous
    // request when a call fails.
    auto font = std::make_unique<Font>();
    if (FT_Init_FreeType(&font->library) != 0) return nullptr;
    if (FT_New_Face(font->library, s.fontFile.c_str(), 0, &font->face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(font->face) || !SizeFont(*font, height)) return nullptr;

    s.lastRequest = {height,    width,     escapement,   orientation,   weight,  italic,         underline,
                     strikeOut, charSet,   outPrecision, clipPrecision, quality, pitchAndFamily, faceName ? faceName : ""};
    HFONT handle = reinterpret_cast<HFONT>(font.get());
    s.fonts.emplace(handle, std::move(font));
    return handle;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (TakeFailure(s, "SelectObject")) return nullptr;
    Dc* context = FindDc(s, dc);
    if (!context) return nullptr;
    Font* font = nullptr;
    if (object != StockFont()) {
        font = FindFont(s, object);
        if (!font) return nullptr;
    }
    // A context holds the stock font as null but hands out its handle, so the result can be
    // selected again later and null stays free to mean failure.
    HGDIOBJ previous = context->font ? static_cast<HGDIOBJ>(context->font) : StockFont();
    context->font = font;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (object == StockFont()) return win32::TRUE;
    Font* font = FindFont(s, object);
    if (!font) return win32::FALSE;
    // Contexts hold plain pointers, so erasing a selected font would leave one dangling.
    for (const auto& [handle, dc] : s.dcs)
        if (dc->font == font) return win32::FALSE;
    s.fonts.erase(object);
    return win32::TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (TakeFailure(s, "GetTextMetricsW")) return win32::FALSE;
    Dc* context = FindDc(s, dc);
    if (!context || !context->font || !metrics) return win32::FALSE;
    *metrics = context->font->metrics;
    return win32::TRUE;
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, void* buffer,
                       const MAT2* transform) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (TakeFailure(s, "GetGlyphOutlineW")) return GDI_ERROR;
    Dc* context = FindDc(s, dc);
    if (!context || !context->font || format != GGO_GRAY4_BITMAP || !metrics || !transform) return GDI_ERROR;

    FT_Face face = context->font->face;
    // FT_Matrix lists xx, xy, yx, yy, and xy, the share of y in the new x, is MAT2's eM21; hence
    // the middle two are swapped. FT_Load_Glyph applies the transform, so it has to be set before
    // loading.
    FT_Matrix matrix{ToFixed(transform->eM11), ToFixed(transform->eM21), ToFixed(transform->eM12),
                     ToFixed(transform->eM22)};
    FT_Set_Transform(face, &matrix, nullptr);
    // Index 0, the missing-glyph shape, for a character the font lacks.
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return GDI_ERROR;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without pixels, such as a space, passes whatever its pixel mode and ends with size
    // 0.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows * bitmap.width != 0) return GDI_ERROR;

    // Filled in before the buffer is looked at, so a size query gets the metrics as well.
    metrics->gmBlackBoxX = bitmap.width;
    metrics->gmBlackBoxY = bitmap.rows;
    metrics->gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
    // Advances are in 1/64 pixel, and adding 32 rounds to nearest: 650 gives 682 >> 6 = 10.
    metrics->gmCellIncX = static_cast<int16_t>((slot->advance.x + 32) >> 6);
    metrics->gmCellIncY = static_cast<int16_t>((slot->advance.y + 32) >> 6);

    // Rounds the row up to a multiple of 4, so width 13 gives 16; the memset below clears the
    // padding.
    const size_t pitch = (size_t(bitmap.width) + 3) & ~size_t(3);
    const size_t size = pitch * bitmap.rows;
    if (!buffer || bufferSize == 0) return static_cast<DWORD>(size);
    if (bufferSize < size) return GDI_ERROR;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, size);
    // Coverage is scaled to 0-16, rounding to nearest: with 256 greys, 255 gives (4080 + 127) /
    // 255 = 16, 128 gives 8 and 7 gives 0. The minimum of 2 keeps the divisor above zero.
    const int grays = std::max(2, static_cast<int>(bitmap.num_grays));
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const uint8_t* in = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column)
            out[row * pitch + column] = static_cast<uint8_t>((in[column] * 16 + (grays - 1) / 2) / (grays - 1));
    }
    return static_cast<DWORD>(size);
}

namespace testing {

void SetFontFile(const std::string& path) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fontFile = path;
}

void FailNextCall(const char* function) {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failures.emplace_back(function);
}

FontRequest LastFontRequest() {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.lastRequest;
}

size_t LiveObjectCount() {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.fonts.size() + s.dcs.size();
}

void Reset() {
    State& s = GetState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fontFile = kDefaultFontFile;
    s.failures.clear();
    s.lastRequest = {};
    // Contexts go before the fonts they point at.
    s.dcs.clear();
    s.fonts.clear();
}

}  // namespace testing
}  // namespace platform::gdi
