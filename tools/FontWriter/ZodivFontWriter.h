#pragma once
// The bitmap font of the sample data: glyphs rendered with FreeType from an
// outline font into one atlas with their character table, written as the
// font cluster; and the font-shader cluster: the bitmap-font text effect
// (its own HLSL, compiled at build time) with one material to copy. Both
// writers need the engine started (the reflection lays the objects out).
#include <cstdint>
#include <string>
#include <vector>

#include "Text/ZodivBitmapFont.h"
#include "ZodivResult.h"

namespace zodivtools {

// Debian's IPA gothic (fonts-ipafont-gothic).
inline constexpr const char* IPA_GOTHIC_PATH = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct PRenderedFont {
    uint32_t m_fontSize = 0;  // pixels per em
    float m_lineSpacing = 0.0f;
    float m_baselineOffset = 0.0f;  // the ascender
    std::vector<Zodiv::PText::PBitmapFontCharInfo> m_glyphs;
    std::vector<int32_t> m_kerning;  // (next character, 1/64 pixel, 0) triples
    uint32_t m_atlasWidth = 0;
    uint32_t m_atlasHeight = 0;
    std::vector<uint8_t> m_atlas;  // RGBA8 rows from the top: white, coverage in alpha
};

// Printable ASCII, Latin-1, Japanese punctuation, hiragana, katakana and the
// full-width forms.
std::vector<int32_t> SampleFontCharacters();

// Renders the characters the font has (others are left out) at the pixel
// size into an atlas 1024 texels wide, glyphs two texels apart. 10 when the
// font cannot be opened, 9 for another FreeType failure (error says which).
Zodiv::PResult RenderFont(const char* fontPath, uint32_t pixelSize, const std::vector<int32_t>& characters,
                          PRenderedFont& font, std::string* error = nullptr);

// Draws one line of UTF-8 text in the font at the pixel size into a picture
// (width x height colours 0xAABBGGRR, the top row first): the ink over what
// is there, weighted by the glyphs' coverage. The line is centred vertically,
// and horizontally when left is negative, else starts left texels from the
// left edge; what falls outside is cut. Characters the font lacks are left
// out. Results as RenderFont's; PE_INVALID for a picture of the wrong size.
Zodiv::PResult DrawTextLine(const char* fontPath, uint32_t pixelSize, const std::string& utf8, uint32_t ink, int32_t left,
                            uint32_t width, uint32_t height, std::vector<uint32_t>& texels, std::string* error = nullptr);

// One PBitmapFont with its character records, kerning and atlas texture.
Zodiv::PResult WriteFontCluster(const PRenderedFont& font, std::vector<uint8_t>& file, bool otherByteOrder = false);

// The text effect: one variant with a "RenderText_AlphaBlend" pass (alpha
// blended, no depth, no culling), parameters "textColor",
// "BitmapFontTexture" and "LinearClampSampler", and a material of it.
Zodiv::PResult WriteFontShaderCluster(std::vector<uint8_t>& file, bool otherByteOrder = false);

}  // namespace zodivtools
