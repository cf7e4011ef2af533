// A line of text drawn into a picture by the font tools: the ink sits where
// the line is placed, covers what was there by the glyphs' coverage, and is
// cut at the picture's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivFontWriter.h"

namespace {

constexpr uint32_t LINE_WIDTH = 96, LINE_HEIGHT = 32;
constexpr uint32_t GREY = 0xFF404040u, INK = 0xFF2080F0u;

struct Drawn {
    Zodiv::PResult result;
    std::vector<uint32_t> texels;
    // The first and last columns and rows that differ from the background.
    int32_t left = -1, right = -1, top = -1, bottom = -1;
};

Drawn Draw(const std::string& text, int32_t left, uint32_t background = GREY, uint32_t width = LINE_WIDTH) {
    Drawn d{Zodiv::PE_NOERR, std::vector<uint32_t>(size_t(width) * LINE_HEIGHT, background)};
    d.result = zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, 24, text, INK, left, width, LINE_HEIGHT, d.texels);
    for (uint32_t y = 0; y < LINE_HEIGHT; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (d.texels[size_t(y) * width + x] == background) continue;
            if (d.left < 0 || int32_t(x) < d.left) d.left = int32_t(x);
            d.right = std::max(d.right, int32_t(x));
            if (d.top < 0) d.top = int32_t(y);
            d.bottom = int32_t(y);
        }
    }
    return d;
}

TEST(TextLine, IsCentredOrPlacedAndCoversByCoverage) {
    const Drawn centred = Draw("Hi!", -1);
    ASSERT_EQ(centred.result, Zodiv::PE_NOERR);
    ASSERT_GE(centred.left, 0);
    EXPECT_NEAR(centred.left + centred.right, int32_t(LINE_WIDTH) - 1, 8) << centred.left << ".." << centred.right;
    EXPECT_NEAR(centred.top + centred.bottom, int32_t(LINE_HEIGHT) - 1, 8) << centred.top << ".." << centred.bottom;
    size_t full = 0;
    for (uint32_t texel : centred.texels) full += texel == INK ? 1 : 0;
    EXPECT_GT(full, 10u) << "the glyphs' cores are the ink itself";

    const Drawn placed = Draw("Hi!", 10);
    EXPECT_GE(placed.left, 10);
    EXPECT_LE(placed.left, 14);
    // Over a clear picture the words keep the ink's colour and carry the coverage in alpha.
    const Drawn clear = Draw("Hi!", -1, INK & 0x00FFFFFFu);
    bool partial = false;
    for (uint32_t texel : clear.texels) {
        EXPECT_EQ(texel & 0x00FFFFFFu, INK & 0x00FFFFFFu);
        partial = partial || ((texel >> 24) != 0 && (texel >> 24) != 0xFF);
    }
    EXPECT_TRUE(partial) << "the glyphs' edges are smooth";
}

TEST(TextLine, IsCutAtTheEdgesAndReadsUtf8) {
    const Drawn wide = Draw("A line far wider than the picture", -1);
    ASSERT_EQ(wide.result, Zodiv::PE_NOERR);
    EXPECT_EQ(wide.left, 0);
    EXPECT_EQ(wide.right, int32_t(LINE_WIDTH) - 1);
    // One katakana (three bytes) is one full-width glyph; a stray byte stands for itself.
    const Drawn kana = Draw("\xE3\x82\xA2", -1);
    ASSERT_EQ(kana.result, Zodiv::PE_NOERR);
    EXPECT_GT(kana.right - kana.left, 12);
    EXPECT_NE(kana.texels, Draw("\xC3\xA3\xC2\x82\xC2\xA2", -1).texels) << "not its bytes as Latin-1";
    EXPECT_EQ(Draw("\xE3\x82", -1).result, Zodiv::PE_NOERR);
}

TEST(TextLine, RefusesAWrongPictureOrAMissingFont) {
    std::vector<uint32_t> texels(10);
    EXPECT_EQ(zodivtools::DrawTextLine(zodivtools::IPA_GOTHIC_PATH, 24, "x", INK, -1, LINE_WIDTH, LINE_HEIGHT, texels),
              Zodiv::PE_INVALID);
    texels.assign(size_t(LINE_WIDTH) * LINE_HEIGHT, GREY);
    std::string error;
    EXPECT_EQ(
        zodivtools::DrawTextLine("/nonexistent/font.ttf", 24, "x", INK, -1, LINE_WIDTH, LINE_HEIGHT, texels, &error),
        Zodiv::PE_FILE_NOT_FOUND);
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
    EXPECT_EQ(texels, std::vector<uint32_t>(size_t(LINE_WIDTH) * LINE_HEIGHT, GREY)) << "nothing drawn";
}

}  // namespace
