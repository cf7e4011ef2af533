// The GDI stand-in: fonts of the installed Japanese gothic, device contexts,
// text metrics and 17-level glyph bitmaps rasterised by FreeType.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "gdi/Gdi.h"
#include "gdi/GdiTesting.h"

namespace {

using namespace platform::gdi;
namespace gt = platform::gdi::testing;

constexpr MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

HFONT Gothic(int height) {
    return CreateFontA(height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, "msgothic");
}

struct Glyph {
    DWORD size = GDI_ERROR;
    GLYPHMETRICS metrics{};
    std::vector<uint8_t> bits;
    size_t Pitch() const { return (metrics.gmBlackBoxX + 3) & ~3u; }
    uint8_t At(unsigned row, unsigned column) const { return bits[row * Pitch() + column]; }
    // Inked pixels of one row.
    unsigned RowInk(unsigned row) const {
        unsigned ink = 0;
        for (unsigned c = 0; c < metrics.gmBlackBoxX; ++c) ink += At(row, c) != 0;
        return ink;
    }
};

class Gdi : public ::testing::Test {
protected:
    void SetUp() override { gt::Reset(); }
    void TearDown() override {
        EXPECT_EQ(gt::LiveObjectCount(), 0u);
        gt::Reset();
    }

    // A screen context with the gothic of that height selected.
    void Open(int height) {
        m_dc = GetDC(nullptr);
        ASSERT_NE(m_dc, nullptr);
        m_font = Gothic(height);
        ASSERT_NE(m_font, nullptr);
        m_old = SelectObject(m_dc, m_font);
        ASSERT_NE(m_old, nullptr);
    }
    void Close() {
        EXPECT_EQ(SelectObject(m_dc, m_old), m_font);
        EXPECT_TRUE(DeleteObject(m_font));
        EXPECT_EQ(ReleaseDC(nullptr, m_dc), 1);
    }
    // The size query, then the bitmap, as callers make them.
    Glyph Get(UINT character, const MAT2& transform = kIdentity) {
        Glyph g;
        g.size = GetGlyphOutlineW(m_dc, character, GGO_GRAY4_BITMAP, &g.metrics, 0, nullptr, &transform);
        if (g.size == GDI_ERROR) return g;
        g.bits.assign(g.size, 0xEE);
        GLYPHMETRICS again{};
        EXPECT_EQ(GetGlyphOutlineW(m_dc, character, GGO_GRAY4_BITMAP, &again, g.size, g.bits.data(), &transform),
                  g.size);
        EXPECT_EQ(again.gmBlackBoxX, g.metrics.gmBlackBoxX);
        return g;
    }

    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A height of 128 asks for the cell: ascent and descent in the Windows
// proportions of the face (1802 : 401 units) make 128 pixels.
TEST_F(Gdi, CellHeightRequestGivesTheTextMetrics) {
    Open(128);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(m_dc, &tm));
    EXPECT_EQ(tm.tmHeight, 128);
    EXPECT_EQ(tm.tmAscent, 105);
    EXPECT_EQ(tm.tmDescent, 23);
    EXPECT_EQ(tm.tmInternalLeading, 128 - 119);  // the em is 119 pixels
    EXPECT_EQ(tm.tmAveCharWidth, 59);
    const gt::FontRequest request = gt::LastFontRequest();
    EXPECT_EQ(request.height, 128);
    EXPECT_EQ(request.faceName, "msgothic");
    EXPECT_EQ(request.pitchAndFamily, FIXED_PITCH | FF_MODERN);
    Close();

    Open(-64);  // a character height: the em is 64 pixels
    ASSERT_TRUE(GetTextMetricsW(m_dc, &tm));
    EXPECT_EQ(tm.tmAscent, 56);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 64);
    EXPECT_EQ(Get(0x65E5).metrics.gmCellIncX, 64);  // 日, full width
    EXPECT_EQ(Get('A').metrics.gmCellIncX, 32);     // half width
    Close();
}

// Bitmaps: rows padded to four bytes, top row first, levels 0 to 16, the
// black box inside the cell the origin places it in.
TEST_F(Gdi, GreyBitmapsComeTopRowFirstInSeventeenLevels) {
    Open(128);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(m_dc, &tm));
    for (UINT character : {UINT('A'), UINT('g'), 0x65E5u, 0x4E0Au, 0x4E0Bu, 0x3042u}) {
        SCOPED_TRACE(character);
        Glyph g = Get(character);
        ASSERT_NE(g.size, GDI_ERROR);
        EXPECT_EQ(g.size, g.Pitch() * g.metrics.gmBlackBoxY);
        EXPECT_GT(g.metrics.gmBlackBoxX, 0u);
        EXPECT_LE(g.metrics.gmptGlyphOrigin.y, tm.tmAscent);
        EXPECT_GE(g.metrics.gmptGlyphOrigin.y - LONG(g.metrics.gmBlackBoxY), -tm.tmDescent);
        EXPECT_GE(g.metrics.gmptGlyphOrigin.x, 0);
        EXPECT_LE(g.metrics.gmptGlyphOrigin.x + LONG(g.metrics.gmBlackBoxX), g.metrics.gmCellIncX);
        EXPECT_EQ(g.metrics.gmCellIncY, 0);
        uint8_t highest = 0;
        for (unsigned r = 0; r < g.metrics.gmBlackBoxY; ++r) {
            for (unsigned c = 0; c < g.Pitch(); ++c) {
                highest = std::max(highest, g.At(r, c));
                if (c >= g.metrics.gmBlackBoxX) {
                    EXPECT_EQ(g.At(r, c), 0) << "padding";
                }
            }
        }
        EXPECT_EQ(highest, 16);
    }
    EXPECT_EQ(Get('A').metrics.gmCellIncX, 60);
    EXPECT_EQ(Get(0x65E5).metrics.gmCellIncX, 119);
    // 上 stands on its long stroke, 下 hangs from it: the widest row is the
    // last of one and the first of the other.
    Glyph up = Get(0x4E0A), down = Get(0x4E0B);
    EXPECT_EQ(up.RowInk(up.metrics.gmBlackBoxY - 1), up.metrics.gmBlackBoxX);
    EXPECT_LT(up.RowInk(0), up.metrics.gmBlackBoxX / 4);
    EXPECT_EQ(down.RowInk(0), down.metrics.gmBlackBoxX);
    EXPECT_LT(down.RowInk(down.metrics.gmBlackBoxY - 1), down.metrics.gmBlackBoxX / 4);
    // g descends below the baseline.
    Glyph g = Get('g');
    EXPECT_LT(g.metrics.gmptGlyphOrigin.y - LONG(g.metrics.gmBlackBoxY), -10);
    Close();
}

// A space has an advance and no ink; a character the font lacks gets the
// font's missing-glyph shape, the same for every such character.
TEST_F(Gdi, SpacesAndMissingCharacters) {
    Open(128);
    Glyph space = Get(' ');
    EXPECT_EQ(space.size, 0u);
    EXPECT_EQ(space.metrics.gmCellIncX, 60);
    Glyph emoji = Get(0x1F600), thai = Get(0x0E01);
    ASSERT_NE(emoji.size, GDI_ERROR);
    EXPECT_GT(emoji.size, 0u);
    EXPECT_EQ(emoji.bits, thai.bits);
    EXPECT_EQ(emoji.metrics.gmCellIncX, thai.metrics.gmCellIncX);
    Close();
}

// The transform applies: a double width doubles the advance and the box.
TEST_F(Gdi, TransformStretchesTheGlyph) {
    Open(128);
    Glyph plain = Get(0x65E5);
    Glyph wide = Get(0x65E5, MAT2{{0, 2}, {0, 0}, {0, 0}, {0, 1}});
    EXPECT_EQ(wide.metrics.gmCellIncX, 2 * plain.metrics.gmCellIncX);
    EXPECT_NEAR(double(wide.metrics.gmBlackBoxX), 2.0 * plain.metrics.gmBlackBoxX, 2.0);
    EXPECT_EQ(wide.metrics.gmBlackBoxY, plain.metrics.gmBlackBoxY);
    Close();
}

TEST_F(Gdi, GlyphRequestsThatFail) {
    Open(128);
    GLYPHMETRICS gm{};
    const DWORD size = GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity);
    ASSERT_GT(size, 4u);
    std::vector<uint8_t> bits(size);
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, &gm, size - 1, bits.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', 1, &gm, 0, nullptr, &kIdentity), GDI_ERROR) << "monochrome not offered";
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(reinterpret_cast<HDC>(&gm), 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity),
              GDI_ERROR);
    gt::FailNextCall("GetGlyphOutlineW");
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineW(m_dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity), size) << "once only";
    gt::FailNextCall("GetTextMetricsW");
    TEXTMETRICW tm{};
    EXPECT_FALSE(GetTextMetricsW(m_dc, &tm));
    EXPECT_TRUE(GetTextMetricsW(m_dc, &tm));
    Close();

    // The stock font is not rasterised here.
    HDC dc = GetDC(nullptr);
    EXPECT_FALSE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(GetGlyphOutlineW(dc, 'A', GGO_GRAY4_BITMAP, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

// Handles: selection hands back the stock font, a selected font is not
// deleted, released contexts and deleted fonts are unknown afterwards.
TEST_F(Gdi, ContextsAndFontsLiveUntilReleased) {
    HDC dc = GetDC(nullptr);
    HFONT font = Gothic(128);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(gt::LiveObjectCount(), 2u);
    HGDIOBJ stock = SelectObject(dc, font);
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(DeleteObject(font)) << "still selected";
    EXPECT_EQ(SelectObject(dc, stock), font);
    EXPECT_EQ(SelectObject(dc, stock), stock);
    EXPECT_TRUE(DeleteObject(stock)) << "stock objects are kept";
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    gt::FailNextCall("SelectObject");
    EXPECT_EQ(SelectObject(dc, stock), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(SelectObject(dc, stock), nullptr);
    gt::FailNextCall("GetDC");
    EXPECT_EQ(GetDC(nullptr), nullptr);

    // Reset frees what a test left behind.
    GetDC(nullptr);
    Gothic(12);
    EXPECT_EQ(gt::LiveObjectCount(), 2u);
    gt::Reset();
}

// Without an installed font, or for what GDI's stand-in does not offer, no
// font is made.
TEST_F(Gdi, FontsThatAreNotMade) {
    gt::SetFontFile("/nonexistent/ipag.ttf");
    EXPECT_EQ(Gothic(128), nullptr);
    testsupport::TempDir dir;
    const std::string notAFont = (dir.path() / "font.ttf").string();
    FILE* file = std::fopen(notAFont.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a font", file);
    std::fclose(file);
    gt::SetFontFile(notAFont);
    EXPECT_EQ(Gothic(128), nullptr);
    gt::SetFontFile(gt::kDefaultFontFile);

    gt::FailNextCall("CreateFontA");
    EXPECT_EQ(Gothic(128), nullptr);
    auto create = [](int height, int width, int escapement, int weight, DWORD italic) {
        return CreateFontA(height, width, escapement, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, nullptr);
    };
    EXPECT_EQ(create(128, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(create(128, 0, 900, 0, 0), nullptr);
    EXPECT_EQ(create(128, 0, 0, 700, 0), nullptr);
    EXPECT_EQ(create(128, 0, 0, 0, 1), nullptr);
    EXPECT_EQ(create(1 << 30, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(create(-(1 << 30), 0, 0, 0, 0), nullptr);
    HFONT fallback = create(0, 0, 0, FW_NORMAL, 0);  // default size, no face: still the gothic
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(DeleteObject(fallback));
}

}  // namespace
