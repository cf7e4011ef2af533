#pragma once
// Bitmap fonts: the glyph records and kerning pairs of a font whose glyphs
// are cut from one atlas texture. Fonts are reflected data, loaded from
// clusters; texts lay their strings out with them.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PRendering {
class PTexture2D;
}

namespace Zodiv::PText {

// One glyph: where it lies in the atlas (texels, top-left corner), its size
// and placement from the pen (x right, y up) and how far it moves the pen.
class PBitmapFontCharInfo : public PBase {
    ZODIV_CLASS(PBitmapFontCharInfo);

public:
    int32_t m_characterCode = 0;
    int32_t m_kernPairs = 0;
    int32_t m_kernOffset = 0;  // pair k starts at m_kernOffset + 3k of the font's m_kerningInfo
    float m_uv[2] = {0.0f, 0.0f};
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_offset[2] = {0.0f, 0.0f};
    float m_advance[2] = {0.0f, 0.0f};
    bool m_rotated = false;  // stored in the atlas turned by 90 degrees
};

class PBitmapFont : public PBase {
    ZODIV_CLASS(PBitmapFont);

public:
    // The glyph of a character: the first record with its code, or null.
    const PBitmapFontCharInfo* findCharacter(int32_t code) const;
    // The pen shift of glyph followed by next, in pixels: the glyph's first
    // pair naming next (value / 64), 0 without one. Pairs outside the
    // kerning array are not read.
    float getKerning(const PBitmapFontCharInfo& glyph, int32_t next) const;

    bool m_isSDF = false;
    uint32_t m_fontSize = 0;
    float m_lineSpacing = 0.0f;  // between baselines, before the text's own scale
    float m_baselineOffset = 0.0f;
    PArray<PBitmapFontCharInfo> m_characterInfo;
    PArray<int32_t> m_kerningInfo;  // triples: next character, kerning in 1/64 pixel, unused
    PRendering::PTexture2D* m_bitmapFontTexture = nullptr;  // not owned
};

// Completes both classes' reflection (the Text module's start).
void RegisterBitmapFontClasses();

}  // namespace Zodiv::PText
