/*
 * Registers the bitmap font classes and answers the two questions text layout asks: which glyph
 * belongs to a character code, and how far a pair of characters is moved together or apart. The
 * kerning data of all glyphs shares one flat array, in which each glyph names its own run by
 * offset and pair count. Both lookups treat missing data as a normal case and return null or zero.
 */
#include "Text/ZodivBitmapFont.h"

#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PText {

namespace {

// The default font: all zero, its atlas the default texture.
bool ConstructDefaultFont(void* block) {
    PClassDescriptor* textures = GetTypeDescriptor<PRendering::PTexture2D>();
    void* base = textures->getDefaultInstance();
    // Checked before the font is built, so a failure leaves no half-made object in the block.
    if (base == nullptr) return false;
    PBitmapFont* font = ::new (block) PBitmapFont();
    // The default instance is given as the address of its base part; subtracting the offset leads
    // back to the start of the texture.
    font->m_bitmapFontTexture =
        reinterpret_cast<PRendering::PTexture2D*>(static_cast<uint8_t*>(base) - textures->m_offsetToBase);
    return true;
}

bool DestroyFont(void* object) {
    static_cast<PBitmapFont*>(object)->~PBitmapFont();
    return true;
}

}  // namespace

ZODIV_CONCRETE_CLASS(PBitmapFontCharInfo, PBase) {
    ZODIV_MEMBER(m_characterCode, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_kernPairs, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_kernOffset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_uv, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_width, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_offset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_advance, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_rotated, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PBitmapFont, PBase, ConstructDefaultFont, DestroyFont) {
    ZODIV_MEMBER(m_fontSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_isSDF, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_lineSpacing, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_baselineOffset, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_characterInfo, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_kerningInfo, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_bitmapFontTexture, PCLASSMEMBER_READ_ONLY);
}

// A linear search in which the first match wins. The result points into m_characterInfo, so it
// lasts only as long as that array is unchanged.
const PBitmapFontCharInfo* PBitmapFont::findCharacter(int32_t code) const {
    for (const PBitmapFontCharInfo& glyph : m_characterInfo) {
        if (glyph.m_characterCode == code) return &glyph;
    }
    return nullptr;
}

float PBitmapFont::getKerning(const PBitmapFontCharInfo& glyph, int32_t next) const {
    const int64_t count = m_kerningInfo.getCount();
    for (int64_t k = 0; k < glyph.m_kernPairs; ++k) {
        // Pairs are three entries apart: the following character's code, then the amount in 64ths,
        // and a third entry not read here. With an offset of 6, pair 1 starts at entry 9, and -96
        // in entry 10 gives -1.5.
        const int64_t at = int64_t(glyph.m_kernOffset) + 3 * k;
        // A run that leaves the array ends the search and yields no kerning. The 64-bit sums keep
        // a large offset from wrapping back into range.
        if (at < 0 || at + 1 >= count) break;
        if (m_kerningInfo[uint32_t(at)] == next) return float(m_kerningInfo[uint32_t(at + 1)]) / 64.0f;
    }
    return 0.0f;
}

void RegisterBitmapFontClasses() {
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PBitmapFontCharInfo>(), GetTypeDescriptor<PBitmapFont>()}) {
        // Lets the function be called again without registering members twice.
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
}

}  // namespace Zodiv::PText
