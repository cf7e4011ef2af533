/*
 * Turns a font file into a glyph atlas with metrics, and writes the clusters that hold such a font
 * and the effect that draws it. RenderFont is the source: it packs FreeType's glyph bitmaps into
 * one RGBA picture and fills a PRenderedFont. WriteFontCluster serialises that result, while
 * DrawTextLine renders just the characters of one text and blends them into a picture on the CPU.
 * WriteFontShaderCluster needs no font; it builds the effect, its shader pass and a material. Both
 * cluster writers add their object lists first, link them by the returned list numbers, and write
 * the file once the links have succeeded.
 */
#include "ZodivFontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FontPrograms.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Text/ZodivBitmapFontText.h"
#include "Text/ZodivTextUtility.h"
#include "ZodivClusterWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;

// The ranges are inclusive, ascending and disjoint, so no code appears twice: 95 + 96 + 64 + 86 +
// 96 + 94 = 531 codes. RenderFont drops those the font has no glyph for.
std::vector<int32_t> SampleFontCharacters() {
    std::vector<int32_t> codes;
    auto range = [&](int32_t first, int32_t last) {
        for (int32_t c = first; c <= last; ++c) codes.push_back(c);
    };
    range(0x20, 0x7E);      // ASCII
    range(0xA0, 0xFF);      // Latin-1
    range(0x3000, 0x303F);  // Japanese punctuation
    range(0x3041, 0x3096);  // hiragana
    range(0x30A0, 0x30FF);  // katakana
    range(0xFF01, 0xFF5E);  // full-width forms
    return codes;
}

namespace {

// The width is fixed; RenderFont fits more glyphs by growing the height.
constexpr uint32_t ATLAS_WIDTH = 1024;
constexpr uint32_t GAP = 2;  // texels between glyphs, so filtering never reads a neighbour

// Releases FreeType on every return path of RenderFont. The face goes before the library it
// belongs to, and the null checks cover a start that failed halfway.
struct FreeType {
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    ~FreeType() {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
};

// Returns the result it is given, so a caller can report and leave in one statement; error may be
// null.
PResult Fail(std::string* error, PResult result, const std::string& text) {
    if (error) *error = text;
    return result;
}

}  // namespace

// The font is reset only after the file has opened and taken the size, so an earlier failure
// leaves the caller's font as it was. A glyph that fails to render later leaves it partly filled,
// without an atlas.
PResult RenderFont(const char* fontPath, uint32_t pixelSize, const std::vector<int32_t>& characters,
                   PRenderedFont& font, std::string* error) {
    FreeType ft;
    if (FT_Init_FreeType(&ft.m_library) != 0) return Fail(error, PE_UNKNOWN_ERROR, "FreeType did not start");
    // Face 0 is the first one of a font collection. The null test has to come first, as it keeps a
    // null path from reaching FreeType.
    if (fontPath == nullptr || FT_New_Face(ft.m_library, fontPath, 0, &ft.m_face) != 0) {
        return Fail(error, PE_FILE_NOT_FOUND, std::string("cannot open the font ") + (fontPath ? fontPath : "(null)"));
    }
    // Width 0 asks FreeType for the same width as the height. Size 0 is refused here because
    // FreeType would not treat it as an error.
    if (pixelSize == 0 || FT_Set_Pixel_Sizes(ft.m_face, 0, pixelSize) != 0) {
        return Fail(error, PE_UNKNOWN_ERROR, "the font has no size " + std::to_string(pixelSize));
    }
    font = PRenderedFont();
    font.m_fontSize = pixelSize;
    // FreeType's size metrics are in 1/64 pixel: a height of 1536 is a line of 24 pixels.
    font.m_lineSpacing = float(ft.m_face->size->metrics.height) / 64.0f;
    font.m_baselineOffset = float(ft.m_face->size->metrics.ascender) / 64.0f;

    // Glyphs on shelves one line tall, left to right.
    struct Bitmap {
        std::vector<uint8_t> m_coverage;
        uint32_t m_width, m_height;
    };
    std::vector<Bitmap> bitmaps;
    std::vector<FT_UInt> indices;
    // The shelf height is in whole pixels: 1536 / 64 + 2 = 26 rows from one shelf to the next.
    const uint32_t shelf = uint32_t(ft.m_face->size->metrics.height / 64) + GAP;
    uint32_t x = GAP, y = GAP;
    for (int32_t code : characters) {
        const FT_UInt index = FT_Get_Char_Index(ft.m_face, FT_ULong(code));
        // Index 0 is the font's missing glyph. Skipping it means m_glyphs can be shorter than
        // characters; a code listed twice is packed twice.
        if (index == 0) continue;
        if (FT_Load_Glyph(ft.m_face, index, FT_LOAD_RENDER) != 0) {
            return Fail(error, PE_UNKNOWN_ERROR, "cannot render character " + std::to_string(code));
        }
        // The face has a single glyph slot that the next load overwrites, hence the copy of the
        // bitmap below.
        const FT_GlyphSlot slot = ft.m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        Bitmap copy{std::vector<uint8_t>(size_t(bitmap.width) * bitmap.rows), bitmap.width, bitmap.rows};
        for (uint32_t row = 0; row < bitmap.rows; ++row) {
            // Source rows lie pitch bytes apart, which can be more than the width; the copy is
            // packed tightly. A blank glyph such as the space has no rows but still gets an entry,
            // as its advance is needed.
            std::memcpy(copy.m_coverage.data() + size_t(row) * bitmap.width, bitmap.buffer + ptrdiff_t(row) * bitmap.pitch,
                        bitmap.width);
        }
        // The right-hand gap counts too: at x 1000 a glyph 22 wide still fits (1000 + 22 + 2 =
        // 1024), while one 23 wide starts the next shelf.
        if (x + copy.m_width + GAP > ATLAS_WIDTH) {
            x = GAP;
            y += shelf;
        }
        Zodiv::PText::PBitmapFontCharInfo glyph;
        glyph.m_characterCode = code;
        // Texel positions, not fractions of the atlas; the copy loop below and DrawTextLine turn
        // them back into integers.
        glyph.m_uv[0] = float(x);
        glyph.m_uv[1] = float(y);
        glyph.m_width = float(copy.m_width);
        glyph.m_height = float(copy.m_height);
        // From the pen to the bitmap's left edge, and from the baseline up to its top row. The
        // second is positive upwards, so DrawTextLine subtracts it.
        glyph.m_offset[0] = float(slot->bitmap_left);
        glyph.m_offset[1] = float(slot->bitmap_top);
        glyph.m_advance[0] = float(slot->advance.x) / 64.0f;
        glyph.m_advance[1] = 0.0f;
        font.m_glyphs.push_back(glyph);
        // bitmaps, indices and font.m_glyphs grow in step, so one index names the same glyph in
        // all three; the copy and kerning loops rely on it.
        bitmaps.push_back(std::move(copy));
        indices.push_back(index);
        x += bitmaps.back().m_width + GAP;
    }
    // The smallest power of two that holds the last shelf: with y 54 and a shelf of 26, 80 rows
    // are needed and the height becomes 128.
    uint32_t height = 1;
    while (height < y + shelf) height *= 2;
    font.m_atlasWidth = ATLAS_WIDTH;
    font.m_atlasHeight = height;
    font.m_atlas.assign(size_t(ATLAS_WIDTH) * height * 4, 0);
    // The pixels are placed in a second pass because the atlas height is known only once each
    // glyph has its position.
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const Bitmap& bitmap = bitmaps[i];
        const uint32_t left = uint32_t(font.m_glyphs[i].m_uv[0]), top = uint32_t(font.m_glyphs[i].m_uv[1]);
        for (uint32_t row = 0; row < bitmap.m_height; ++row) {
            for (uint32_t column = 0; column < bitmap.m_width; ++column) {
                uint8_t* texel = &font.m_atlas[(size_t(top + row) * ATLAS_WIDTH + left + column) * 4];
                // Colour is white throughout the glyph's rectangle and coverage goes into alpha
                // alone, so the ink's colour can be chosen when drawing.
                texel[0] = texel[1] = texel[2] = 255;
                texel[3] = bitmap.m_coverage[size_t(row) * bitmap.m_width + column];
            }
        }
    }
    // For each glyph, the characters after it that shift it.
    for (size_t i = 0; i < font.m_glyphs.size() && FT_HAS_KERNING(ft.m_face); ++i) {
        // Counted in integers, not pairs: if the first glyph has two pairs, the second one's
        // offset is 6. A font without kerning never enters this loop.
        font.m_glyphs[i].m_kernOffset = int32_t(font.m_kerning.size());
        for (size_t j = 0; j < font.m_glyphs.size(); ++j) {
            FT_Vector delta{};
            // Each ordered pair is asked for, so the cost grows with the square of the glyph
            // count: 531 glyphs make 281,961 calls. Pairs without a horizontal shift are left out.
            if (FT_Get_Kerning(ft.m_face, indices[i], indices[j], FT_KERNING_UNFITTED, &delta) != 0 || delta.x == 0) {
                continue;
            }
            // Three integers per pair: the following character's code, the shift and a zero. The
            // shift stays in 1/64 pixel, unlike the metrics above, so -64 moves the next glyph one
            // pixel closer.
            font.m_kerning.insert(font.m_kerning.end(), {font.m_glyphs[j].m_characterCode, int32_t(delta.x), 0});
            ++font.m_glyphs[i].m_kernPairs;
        }
    }
    return PE_NOERR;
}

namespace {

// The code points of UTF-8 text; a malformed byte stands for itself.
std::vector<int32_t> CodePoints(const std::string& utf8) {
    std::vector<int32_t> codes;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = uint8_t(utf8[i]);
        // The lead byte's high bits tell the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        const size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        bool whole = length != 0 && i + length <= utf8.size();
        // The mask keeps the lead byte's payload bits, 0x0F for length 3. E3 81 82 gives 0x3, then
        // 0xC1, then 0x3042.
        int32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; whole && k < length; ++k) {
            const auto next = uint8_t(utf8[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        codes.push_back(whole ? code : byte);
        // After a malformed sequence only its first byte is consumed, so a valid character right
        // behind it is still decoded.
        i += whole ? length : 1;
    }
    return codes;
}

// src over dst, both 0xAABBGGRR, src's alpha scaled by coverage (0..255).
uint32_t Over(uint32_t dst, uint32_t src, uint32_t coverage) {
    // Half-covered opaque ink has alpha 255 * 128 / 255 = 128; over an opaque texel the result
    // stays 128 + 255 * 127 / 255 = 255.
    const uint32_t sa = (src >> 24) * coverage / 255, da = dst >> 24;
    const uint32_t outA = sa + da * (255 - sa) / 255;
    // Both inputs are transparent here; leaving early avoids dividing by zero below.
    if (outA == 0) return dst;
    uint32_t out = outA << 24;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        // Colours are not premultiplied, so each is weighted by its alpha and the sum divided by
        // the result's alpha. White at alpha 128 over opaque black gives 255 * 128 / 255 = 128.
        out |= ((s * sa + d * da * (255 - sa) / 255) / outA) << shift;
    }
    return out;
}

}  // namespace

// Blends one line of text onto the texels already there. A negative left centres the line,
// otherwise it is the pen's starting x. The font is opened and rendered anew on each call, with
// just the text's characters.
PResult DrawTextLine(const char* fontPath, uint32_t pixelSize, const std::string& utf8, uint32_t ink, int32_t left,
                     uint32_t width, uint32_t height, std::vector<uint32_t>& texels, std::string* error) {
    if (texels.size() != size_t(width) * height) return Fail(error, PE_INVALID, "the picture is not width x height");
    const std::vector<int32_t> codes = CodePoints(utf8);
    PRenderedFont font;
    const PResult rendered = RenderFont(fontPath, pixelSize, codes, font, error);
    if (rendered != PE_NOERR) return rendered;
    // A repeated character has several atlas entries and the first one serves. Null means the font
    // lacks the character; both loops below then skip it, so it takes no width.
    auto glyphOf = [&](int32_t code) -> const Zodiv::PText::PBitmapFontCharInfo* {
        for (const auto& glyph : font.m_glyphs) {
            if (glyph.m_characterCode == code) return &glyph;
        }
        return nullptr;
    };
    // Summed from the same advances that move the pen below, so the centring matches what is
    // drawn.
    float lineWidth = 0.0f;
    for (int32_t code : codes) {
        if (const auto* glyph = glyphOf(code)) lineWidth += glyph->m_advance[0];
    }
    // The em box centred: the ascender above the baseline, the rest of the line below.
    float pen = left < 0 ? (float(width) - lineWidth) / 2.0f : float(left);
    // With height 40, line spacing 24 and ascender 19 the baseline is at (40 - 24) / 2 + 19 = 27.
    const float baseline = (float(height) - font.m_lineSpacing) / 2.0f + font.m_baselineOffset;
    for (int32_t code : codes) {
        const auto* glyph = glyphOf(code);
        if (glyph == nullptr) continue;
        // Only the glyph's position is rounded; the pen keeps its fraction, so rounding errors do
        // not add up along the line.
        const int32_t x0 = int32_t(std::lround(pen + glyph->m_offset[0]));
        const int32_t y0 = int32_t(std::lround(baseline - glyph->m_offset[1]));
        for (uint32_t row = 0; row < uint32_t(glyph->m_height); ++row) {
            for (uint32_t column = 0; column < uint32_t(glyph->m_width); ++column) {
                // Signed, because a glyph may begin left of or above the picture; what falls
                // outside is clipped texel by texel.
                const int64_t x = int64_t(x0) + column, y = int64_t(y0) + row;
                if (x < 0 || y < 0 || x >= int64_t(width) || y >= int64_t(height)) continue;
                const size_t atlas = (size_t(glyph->m_uv[1]) + row) * font.m_atlasWidth + size_t(glyph->m_uv[0]) + column;
                const uint32_t coverage = font.m_atlas[atlas * 4 + 3];
                uint32_t& texel = texels[size_t(y) * width + size_t(x)];
                if (coverage != 0) texel = Over(texel, ink, coverage);
            }
        }
        // Blank glyphs draw nothing but still move the pen.
        pen += glyph->m_advance[0];
    }
    return PE_NOERR;
}

// Needs a font as RenderFont leaves it on success. One without glyphs, or with an atlas that does
// not match its dimensions, is refused before anything is written.
PResult WriteFontCluster(const PRenderedFont& font, std::vector<uint8_t>& file, bool otherByteOrder) {
    PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
    if (rgba == nullptr || font.m_glyphs.empty() ||
        font.m_atlas.size() != size_t(font.m_atlasWidth) * font.m_atlasHeight * 4) {
        return PE_INVALID;
    }
    Zodiv::PText::PBitmapFont bitmapFont;
    bitmapFont.m_fontSize = font.m_fontSize;
    bitmapFont.m_lineSpacing = font.m_lineSpacing;
    bitmapFont.m_baselineOffset = font.m_baselineOffset;
    PTexture2D atlas;
    atlas.m_width = font.m_atlasWidth;
    atlas.m_height = font.m_atlasHeight;
    // The pixel data added below is a single level of width x height x 4 bytes.
    atlas.m_mipmapCount = 0;
    atlas.m_textureFlags = 0;

    PClusterWriter writer(otherByteOrder);
    // Each call returns the number by which the later calls name the list, so a list must exist
    // before anything can point from it or to it.
    const uint32_t fonts = writer.addInstanceList(GetTypeDescriptor<Zodiv::PText::PBitmapFont>(), &bitmapFont, 1);
    const uint32_t glyphs = writer.addInstanceList(GetTypeDescriptor<Zodiv::PText::PBitmapFontCharInfo>(),
                                                   font.m_glyphs.data(), uint32_t(font.m_glyphs.size()));
    const uint32_t textures = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &atlas, 1);
    PResult result = writer.addPointer(fonts, 0, "m_characterInfo", glyphs, 0, 0, uint32_t(font.m_glyphs.size()));
    // A font without kerning gets no array at all. Otherwise both the byte size and the integer
    // count are passed: two pairs are 24 bytes and 6 integers.
    if (result == PE_NOERR && !font.m_kerning.empty()) {
        result = writer.addArray(fonts, 0, "m_kerningInfo", font.m_kerning.data(),
                                 uint32_t(font.m_kerning.size() * sizeof(int32_t)), uint32_t(font.m_kerning.size()));
    }
    if (result == PE_NOERR) result = writer.addPointer(fonts, 0, "m_bitmapFontTexture", textures, 0);
    // The format is an engine object found by name, not a member of one of this cluster's lists,
    // so it takes a user fixup instead of a pointer.
    if (result == PE_NOERR) result = writer.addUserFixupPointer(textures, 0, "m_format", rgba);
    if (result != PE_NOERR) return result;
    writer.addTextureData(font.m_atlas.data(), uint32_t(font.m_atlas.size()));
    return writer.write(file);
}

namespace {

// Where the text effect's values go: parameter blocks and the programs' b0
// (see BitmapFontText.hlsl).
enum : uint16_t {
    // Offsets count within their own block, so MODEL_OFFSET and POSITIONS_OFFSET can both be 16.
    // In the material block the 16-byte colour ends at 48, where the texture record starts; in the
    // per-object block the 48-byte model ends at 64, the block's size.
    COLOUR_OFFSET = 32,    // material block
    TEXTURE_OFFSET = 48,   // material block, a texture record
    SAMPLER_OFFSET = 72,   // material block, a sampler record
    MATERIAL_SIZE = 96,
    MODEL_OFFSET = 16,     // per-object block
    PER_OBJECT_SIZE = 64,
    POSITIONS_OFFSET = 16, // per-pass block: the stream records
    COORDINATES_OFFSET = 40,
    PER_PASS_SIZE = 64,
    CONSTANTS_SIZE = 64,   // b0: textColor at 0, model rows at 16
};

// Describes a parameter by its type codes and by where its value lies in its parameter block.
PShaderParameterDefinition Definition(uint8_t parameterType, uint8_t dataType, uint16_t offset, uint16_t size) {
    PShaderParameterDefinition definition;
    definition.m_parameterType = parameterType;
    definition.m_dataType = dataType;
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    return definition;
}

// Pairs a value's place in a parameter block (offset) with its destination in the program (where).
// The offset must equal the one in the matching Definition, or the program would read other bytes.
PShaderParameterCaptureBufferLocationTypeConstantBuffer Location(uint16_t offset, uint32_t where, uint32_t size,
                                                                 uint8_t type) {
    PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
    location.m_offset = offset;
    location.m_constantBufferLocation = where;
    location.m_size = size;
    location.m_type = type;
    return location;
}

// Adds a text to an object's string member: its bytes with the zero.
PResult AddText(PClusterWriter& writer, uint32_t list, uint32_t object, const char* member, const char* text) {
    // The terminating zero is counted, and as the elements are single bytes the size and the count
    // are the same number.
    const uint32_t bytes = uint32_t(std::strlen(text) + 1);
    return writer.addArray(list, object, member, text, bytes, bytes);
}

}  // namespace

// Builds the objects on the stack with their plain values, adds them as lists, then makes the
// links between them. The pass type must already exist, otherwise nothing is written and
// PE_NOT_INITIALIZED comes back.
PResult WriteFontShaderCluster(std::vector<uint8_t>& file, bool otherByteOrder) {
    using namespace fontprograms;
    PSceneRenderPassType* passType = Zodiv::PText::PUtilityText::getRenderPassType(Zodiv::PText::PTEXT_STYLE_ALPHA_BLEND);
    if (passType == nullptr) return PE_NOT_INITIALIZED;

    PEffect effect;
    PNodeContext noSwitches;  // the one context variant: no switches, so an empty key
    // The effect is null here; the m_effect pointer added below links the two inside the cluster.
    PEffectVariant variant(nullptr);
    variant.m_largestShaderPassCount = 1;
    variant.m_tweakableParameterBufferSize = MATERIAL_SIZE;
    variant.m_untweakableParameterBufferSize = PER_OBJECT_SIZE;
    PSceneRenderPass scenePass;
    PShader shader;
    shader.m_parameterBufferSize = PER_PASS_SIZE;
    shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS;
    PShaderStreamDefinition streams[2];
    streams[0].m_bufferLoc.m_offset = POSITIONS_OFFSET;
    streams[1].m_bufferLoc.m_offset = COORDINATES_OFFSET;
    // The order counts: the variant takes entries 0 to 2 as its tweakable parameters and entry 3
    // as its untweakable one, and names[] follows the same order.
    PShaderParameterDefinition definitions[4] = {
        Definition(65, 3, COLOUR_OFFSET, 16),
        Definition(66, 52, TEXTURE_OFFSET, uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D))),
        Definition(71, 52, SAMPLER_OFFSET, uint16_t(sizeof(PShaderParameterCaptureBufferSampler))),
        Definition(130, 48, MODEL_OFFSET, 48)};
    const char* const names[4] = {"textColor", "BitmapFontTexture", "LinearClampSampler", "model"};

    PShaderPass pass;
    // Quads are drawn whichever way they face, without a depth test and without writing depth, so
    // what is drawn later is not hidden by the text.
    pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
    pass.m_state.m_depthDesc.DepthEnable = 0;
    pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
    d3d::D3D11_RENDER_TARGET_BLEND_DESC& blend = pass.m_state.m_blendDesc.RenderTarget[0];
    blend.BlendEnable = 1;
    // Source alpha weights the colour, in keeping with an atlas that carries coverage in alpha and
    // is not premultiplied.
    blend.SrcBlend = d3d::D3D11_BLEND_SRC_ALPHA;
    blend.DestBlend = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = d3d::D3D11_BLEND_OP_ADD;
    blend.SrcBlendAlpha = d3d::D3D11_BLEND_SRC_ALPHA;
    blend.DestBlendAlpha = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOpAlpha = d3d::D3D11_BLEND_OP_ADD;
    // The index selects a parameter frequency: 2 goes with the per-object block that holds the
    // model, 1 below with the material block. Start and count then select a run in the matching
    // location array.
    pass.m_vertexParameterLocation.m_parameterStart[2] = 0;
    pass.m_vertexParameterLocation.m_parameterCount[2] = 1;
    pass.m_fragmentParameterLocation.m_parameterStart[1] = 0;
    pass.m_fragmentParameterLocation.m_parameterCount[1] = 1;
    pass.m_fragmentTexParameterLocation.m_parameterStart[1] = 0;
    // Two entries: the texture and its sampler, as listed in fragmentResources.
    pass.m_fragmentTexParameterLocation.m_parameterCount[1] = 2;
    // Copies the 48-byte model from offset 16 of the per-object block to byte 16 of the constants,
    // just behind the 16-byte colour.
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer vertexValues[1] = {
        Location(MODEL_OFFSET, 16, 48, 48)};
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer fragmentValues[1] = {
        Location(COLOUR_OFFSET, 0, 16, 3)};
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer fragmentResources[2] = {
        Location(TEXTURE_OFFSET, 0, sizeof(PShaderParameterCaptureBufferTexture2D), 52),
        Location(SAMPLER_OFFSET, 0, sizeof(PShaderParameterCaptureBufferSampler), 52)};
    PShaderParameterCaptureBufferLocation streamLocations[2];
    // These must repeat the offsets given to streams[] above, since both describe the same records
    // in the per-pass block.
    streamLocations[0].m_offset = POSITIONS_OFFSET;
    streamLocations[1].m_offset = COORDINATES_OFFSET;

    PShaderVertexProgram vertex;
    // Both programs use the same 64-byte layout, although the vertex side fills in just the model
    // and the fragment side just the colour.
    vertex.m_constantBufferSize = CONSTANTS_SIZE;
    vertex.m_globalConstantBufferIndex = 0;
    vertex.m_shaderProfile = ShaderProfileCode("vs50");
    PShaderFragmentProgram fragment;
    fragment.m_constantBufferSize = CONSTANTS_SIZE;
    fragment.m_globalConstantBufferIndex = 0;
    fragment.m_shaderProfile = ShaderProfileCode("ps50");
    PStreamInputDescD3D11 inputs[2];
    // Positions and coordinates are two floats each and come from separate input slots, so they
    // are not interleaved in one vertex buffer.
    inputs[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_inputSlot = 1;
    // Made without a variant; the last link below supplies it.
    PMaterial material(nullptr, nullptr);

    PClusterWriter writer(otherByteOrder);
    // The lists all come before the links because some objects refer to each other: the effect
    // points at its variant and the variant back at the effect.
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t contexts = writer.addInstanceList(GetTypeDescriptor<PNodeContext>(), &noSwitches, 1);
    const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t scenePasses = writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), &scenePass, 1);
    const uint32_t shaders = writer.addInstanceList(GetTypeDescriptor<PShader>(), &shader, 1);
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(), streams, 2);
    const uint32_t definitionList =
        writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(), definitions, 4);
    const uint32_t passes = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &pass, 1);
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t fragmentList = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &fragment, 1);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, 2);
    const uint32_t materials = writer.addInstanceList(GetTypeDescriptor<PMaterial>(), &material, 1);

    // A braced list is evaluated from first to last, which the m_effectVariants array needs: it is
    // created with one slot before the variant is put into that slot. The calls after a failing
    // one still run.
    const PResult results[] = {
        writer.addPointer(effects, 0, "m_contextVariantSwitches", contexts, 0, 0, 1),
        writer.addPointerArray(effects, 0, "m_effectVariants", 1),
        writer.addPointer(effects, 0, "m_effectVariants", variants, 0, 0, 0),
        writer.addPointer(variants, 0, "m_effect", effects, 0),
        writer.addPointer(variants, 0, "m_sceneRenderPasses", scenePasses, 0, 0, 1),
        writer.addPointer(variants, 0, "m_tweakableShaderParameterDefinitions", definitionList, 0, 0, 3),
        writer.addPointer(variants, 0, "m_untweakableShaderParameterDefinitions", definitionList, 3, 0, 1),
        AddText(writer, definitionList, 0, "m_name.m_buffer", names[0]),
        AddText(writer, definitionList, 1, "m_name.m_buffer", names[1]),
        AddText(writer, definitionList, 2, "m_name.m_buffer", names[2]),
        AddText(writer, definitionList, 3, "m_name.m_buffer", names[3]),
        writer.addUserFixupPointer(scenePasses, 0, "m_passType", passType),
        writer.addPointer(scenePasses, 0, "m_shaders", shaders, 0, 0, 1),
        writer.addPointer(shaders, 0, "m_passes", passes, 0, 0, 1),
        writer.addPointer(shaders, 0, "m_streamDefinitionsForPasses", streamList, 0, 0, 2),
        writer.addUserFixupPointer(streamList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex),
        writer.addUserFixupPointer(streamList, 1, "m_renderType", &PGeometry::g_renderDataTypeST),
        writer.addPointer(passes, 0, "m_vertexProgram", vertexList, 0),
        writer.addPointer(passes, 0, "m_fragmentProgram", fragmentList, 0),
        writer.addArray(passes, 0, "m_streamLocations", streamLocations, sizeof(streamLocations), 2),
        writer.addArray(passes, 0, "m_vertexParameterLocation.m_parameterLocations.m_els", vertexValues,
                        sizeof(vertexValues), 1),
        writer.addArray(passes, 0, "m_fragmentParameterLocation.m_parameterLocations.m_els", fragmentValues,
                        sizeof(fragmentValues), 1),
        writer.addArray(passes, 0, "m_fragmentTexParameterLocation.m_parameterLocations.m_els", fragmentResources,
                        sizeof(fragmentResources), 2),
        writer.addArray(vertexList, 0, "m_compiledCode", g_bitmapFontTextVS, g_bitmapFontTextVSSize,
                        g_bitmapFontTextVSSize),
        writer.addArray(fragmentList, 0, "m_compiledCode", g_bitmapFontTextPS, g_bitmapFontTextPSSize,
                        g_bitmapFontTextPSSize),
        writer.addPointer(vertexList, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, 2),
        AddText(writer, inputList, 0, "m_semantic.m_buffer", "POSITION"),
        AddText(writer, inputList, 1, "m_semantic.m_buffer", "TEXCOORD"),
        writer.addUserFixupPointer(inputList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex),
        writer.addUserFixupPointer(inputList, 1, "m_renderType", &PGeometry::g_renderDataTypeST),
        writer.addPointer(materials, 0, "m_effectVariant", variants, 0),
    };
    // The first failure is returned and the writing is skipped, so file is left as it was passed
    // in.
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return writer.write(file);
}

}  // namespace zodivtools
