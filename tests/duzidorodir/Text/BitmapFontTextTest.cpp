// Bitmap-font text laid out into its vertex rings (read back as the device
// holds them), its text material's values, and the Text module's pass types
// and reflected font classes on a started engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "TextTestSupport.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivBitmapFontText.h"
#include "Text/ZodivTextUtility.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PText;
using namespace Zodiv::PRendering;

// Width and height are those of the upright glyph, even for a rotated one. The kerning fields are
// left alone here, and SetUp fills them for A only.
PBitmapFontCharInfo Glyph(int32_t code, float u, float v, float width, float height, float offsetX, float offsetY,
                          float advance, bool rotated = false) {
    PBitmapFontCharInfo glyph;
    glyph.m_characterCode = code;
    glyph.m_uv[0] = u;
    glyph.m_uv[1] = v;
    glyph.m_width = width;
    glyph.m_height = height;
    glyph.m_offset[0] = offsetX;
    glyph.m_offset[1] = offsetY;
    glyph.m_advance[0] = advance;
    glyph.m_rotated = rotated;
    return glyph;
}

// The engine with a device: texts need device buffers to lay out into.
class BitmapFontTextTest : public texttest::TextDevice<64, 64> {
protected:
    // The base SetUp comes first because it starts the engine and the device. The font below is
    // then built by hand, with no file or cluster behind it.
    void SetUp() override {
        TextDevice::SetUp();
        // A 256 x 128 atlas; A and B with a kerning pair A-B of 2 pixels
        // (128 / 64), a rotated R, a two-byte e-acute (U+00E9) and a
        // three-byte hiragana a (U+3042).
        m_atlas.m_width = 256;
        // Only the atlas's size matters to the layout, which divides pixel positions by it: u = 16
        // becomes 16 / 256 and v = 32 becomes 32 / 128. No texels are supplied.
        m_atlas.m_height = 128;
        // A text multiplies this by its own line spacing, 0.65 by default, so one newline moves
        // the pen by 13 pixels.
        m_font.m_lineSpacing = 20.0f;
        m_font.m_bitmapFontTexture = &m_atlas;
        // The arguments are code, u, v, width, height, x offset, y offset, advance and rotation,
        // with the codes in ascending order. Many expected numbers below derive from these rows,
        // so a change here has to be carried into the tests.
        const PBitmapFontCharInfo glyphs[] = {Glyph('A', 16, 32, 8, 10, 0, 10, 9),
                                              Glyph('B', 64, 0, 6, 12, 1, 11, 7),
                                              Glyph('R', 128, 64, 4, 16, 0, 10, 5, true),
                                              Glyph(0xE9, 0, 0, 5, 5, 0, 5, 6),
                                              Glyph(0x3042, 32, 0, 12, 12, 0, 11, 13)};
        ASSERT_EQ(m_font.m_characterInfo.resize(5), PE_NOERR);
        for (uint32_t i = 0; i < 5; ++i) m_font.m_characterInfo[i] = glyphs[i];
        // A owns two kerning pairs, starting at element 3 of the flat kerning array. The offset
        // counts integers, not triples, so it skips the first triple and reaches those for R and
        // B.
        m_font.m_characterInfo[0].m_kernPairs = 2;
        m_font.m_characterInfo[0].m_kernOffset = 3;
        // Each triple holds the following character, then the kerning in 1/64 pixel. The first
        // lies outside A's range on purpose: a reader that ignored the offset would see only A and
        // R, find nothing for B, and place it 2 pixels too far left.
        const int32_t kerning[9] = {'A', 640, 0, 'R', -64, 0, 'B', 128, 0};
        ASSERT_EQ(m_font.m_kerningInfo.resize(9), PE_NOERR);
        std::memcpy(m_font.m_kerningInfo.getData(), kerning, sizeof(kerning));
    }

    // The current buffer of one of the text's rings, as floats.
    static std::vector<float> Read(PGeometry::PDataBlockD3D11& block) {
        // The checks here are EXPECT because gtest's ASSERT returns without a value and can't be
        // used in a function that returns one. A mapping without a pointer leaves the values at
        // zero, with the failure already recorded.
        PGeometry::PDataBlockMapping mapping;
        EXPECT_EQ(block.beginRead(&mapping), PE_NOERR);
        std::vector<float> values(mapping.m_size / 4);
        if (mapping.m_pointer) std::memcpy(values.data(), mapping.m_pointer, values.size() * 4);
        EXPECT_EQ(block.endRead(&mapping), PE_NOERR);
        return values;
    }
    // Ring 0 holds the positions and ring 1 the texture coordinates, two floats per vertex in
    // both.
    static std::vector<float> Positions(PBitmapFontText& text) { return Read(text.getSegment().m_vertexData[0]); }
    static std::vector<float> Coordinates(PBitmapFontText& text) { return Read(text.getSegment().m_vertexData[1]); }
    // Quad q's corners: top-left, top-right, bottom-right, bottom-left.
    static std::vector<float> Quad(const std::vector<float>& values, uint32_t q) {
        // Four corners of two floats make 8 values, so quad 1 is floats 8 to 15. The caller must
        // ask only for quads the buffer holds, as the range isn't checked.
        return std::vector<float>(values.begin() + 8 * q, values.begin() + 8 * q + 8);
    }

    // Declared before the font that points at it, so that the font is destroyed first.
    PTexture2D m_atlas;
    PBitmapFont m_font;
};

// Fixes the basic arithmetic of a quad: the left edge is pen plus x offset, the top is pen plus y
// offset, and the bottom is the top less the height, with y growing upwards.
TEST_F(BitmapFontTextTest, GlyphsBecomeQuadsAtThePenWithKerningBetweenThem) {
    PBitmapFontTextMaterial material(&m_font);
    PBitmapFontText text(&material);
    EXPECT_FLOAT_EQ(text.getLineSpacing(), 0.65f);
    // Reserving far more than the text needs shows that the element counts checked below follow
    // the string, not the capacity.
    text.reserve(256);
    ASSERT_EQ(text.getCapacity(), 256u);
    ASSERT_EQ(text.setText("AB"), PE_NOERR);

    const std::vector<float> xy = Positions(text);
    // A's pen is (0, 0) and its offset (0, 10), so the quad runs from y = 10 down to 10 - 10 = 0.
    EXPECT_EQ(Quad(xy, 0), (std::vector<float>{0, 10, 8, 10, 8, 0, 0, 0}));
    // B: pen 9 + 2 of kerning, offset (1, 11), 6 x 12.
    EXPECT_EQ(Quad(xy, 1), (std::vector<float>{12, 11, 18, 11, 18, -1, 12, -1}));
    const std::vector<float> st = Coordinates(text);
    // The top corners take the smaller v: v grows down the atlas while y grows up the page. A's 8
    // x 10 rectangle spans 16 to 24 across and 32 to 42 down.
    EXPECT_EQ(Quad(st, 0), (std::vector<float>{16 / 256.f, 32 / 128.f, 24 / 256.f, 32 / 128.f, 24 / 256.f,
                                               42 / 128.f, 16 / 256.f, 42 / 128.f}));
    // The sum is 9 + 2 + 7. B's right edge is also at 18, so it is the newline test that tells the
    // two apart: its width is A's advance of 9, not A's edge at 8.
    EXPECT_FLOAT_EQ(text.getWidth(), 18.0f);  // the pen after B
    // The taller glyph decides the height of a line: B's 12 over A's 10.
    EXPECT_FLOAT_EQ(text.getHeight(), 12.0f);
    const PGeometry::PMeshSegment& segment = text.getSegment();
    // Each glyph takes 4 vertices and 6 indices for its two triangles, so two glyphs give 12
    // indices and a highest index of 2 x 4 - 1 = 7.
    EXPECT_EQ(segment.m_indexData.m_elementCount, 12u);
    EXPECT_EQ(segment.m_indexData.m_maximumIndex, 7u);
    EXPECT_EQ(segment.m_vertexData[0].m_elementCount, 8u);
    EXPECT_EQ(segment.m_vertexData[1].m_elementCount, 8u);
    EXPECT_EQ(segment.m_primitiveType, PGeometry::PPRIMITIVE_TRIANGLES);
}

TEST_F(BitmapFontTextTest, NewlinesMoveThePenDownByTheScaledLineSpacing) {
    PBitmapFontTextMaterial material(&m_font);
    PBitmapFontText text(&material);
    ASSERT_EQ(text.setText("A\nB"), PE_NOERR);
    const std::vector<float> xy = Positions(text);
    // B's pen is (0, -13): 20 x 0.65 below the first baseline.
    EXPECT_EQ(Quad(xy, 1), (std::vector<float>{1, -2, 7, -2, 7, -14, 1, -14}));
    // The height adds each line's tallest glyph to one scaled spacing per newline. It isn't the
    // extent of the ink, which here runs from 10 down to -14, only 24 pixels.
    EXPECT_FLOAT_EQ(text.getHeight(), 10 + 13 + 12);
    EXPECT_FLOAT_EQ(text.getWidth(), 9.0f);
    EXPECT_EQ(text.getSegment().m_vertexData[0].m_elementCount, 8u) << "4 x (3 bytes - 1 newline)";

    // Only newlines: no quads, the height of the line advances alone.
    ASSERT_EQ(text.setText("\n\n\n"), PE_NOERR);
    EXPECT_EQ(text.getSegment().m_indexData.m_elementCount, 0u);
    // With no glyphs, 4 x 0 - 1 would wrap around in unsigned arithmetic, so the empty text needs
    // its own answer of 0.
    EXPECT_EQ(text.getSegment().m_indexData.m_maximumIndex, 0u);
    EXPECT_FLOAT_EQ(text.getHeight(), 3 * 13.0f);

    // A new scale lays the text out again; the same scale does nothing.
    ASSERT_EQ(text.setText("A\nB"), PE_NOERR);
    const uint32_t buffer = text.getSegment().m_vertexData[0].m_currentBuffer;
    ASSERT_EQ(text.setLineSpacing(0.65f), PE_NOERR);
    EXPECT_EQ(text.getSegment().m_vertexData[0].m_currentBuffer, buffer);
    ASSERT_EQ(text.setLineSpacing(1.2f), PE_NOERR);
    // Element 1 is the y of B's top-left corner: 20 x 1.2 puts the pen at -24, and the offset of
    // 11 lifts the corner to -13.
    EXPECT_EQ(Quad(Positions(text), 1)[1], 11 - 24.0f);
    EXPECT_FLOAT_EQ(text.getHeight(), 10 + 24 + 12);
}

TEST_F(BitmapFontTextTest, MissingCharactersAreSkippedWithAWarningAndAHalfLineGap) {
    PBitmapFontTextMaterial material(&m_font);
    PBitmapFontText text(&material);
    // The capture has to begin before setText, because the warnings are printed during the layout.
    testsupport::CapturedOutput output;
    ASSERT_EQ(text.setText("AzzB"), PE_NOERR);
    const std::string printed = output.take();
    const std::string warning =
        "PBitmapFontText::createMeshGeometry: Warning - skipping unrenderable character with code '122'. Check if "
        "this character is included in the bitmap font data\n";
    size_t count = 0;
    for (size_t at = printed.find(warning); at != std::string::npos; at = printed.find(warning, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << printed;  // once per occurrence
    // z is not in the font, so A is not kerned: B at 9 + 2 x 6.5, offset 1.
    EXPECT_EQ(Quad(Positions(text), 1)[0], 9 + 13 + 1.0f);
    EXPECT_EQ(text.getSegment().m_indexData.m_elementCount, 12u);
}

// The bytes C3 A9 decode to 0xE9 and E3 81 82 to 0x3042, the codes the font lists. The test keeps
// bytes and glyphs apart, since the two counts differ once a character takes more than one byte.
TEST_F(BitmapFontTextTest, RotatedAndMultiByteGlyphs) {
    PBitmapFontTextMaterial material(&m_font);
    PBitmapFontText text(&material);
    // R, then e-acute (2 bytes) and hiragana a (3 bytes): three glyphs from six bytes.
    ASSERT_EQ(text.setText("R\xC3\xA9\xE3\x81\x82"), PE_NOERR);
    const std::vector<float> st = Coordinates(text);
    // Rotated: the atlas rectangle is 16 wide and 4 tall, walked down the left edge first.
    EXPECT_EQ(Quad(st, 0), (std::vector<float>{128 / 256.f, 64 / 128.f, 128 / 256.f, 68 / 128.f, 144 / 256.f,
                                               68 / 128.f, 144 / 256.f, 64 / 128.f}));
    const std::vector<float> xy = Positions(text);
    // Rotation changes only the texture coordinates. On the page R stays upright, 4 wide and 16
    // tall, from 10 down to -6.
    EXPECT_EQ(Quad(xy, 0), (std::vector<float>{0, 10, 4, 10, 4, -6, 0, -6}));
    // The glyph after R starts at R's advance of 5, and the next at 5 + 6 = 11; both have an x
    // offset of 0.
    EXPECT_EQ(Quad(xy, 1)[0], 5.0f);
    EXPECT_EQ(Quad(xy, 2)[0], 11.0f);
    // The sum is 4 x 6 bytes = 24 vertices, though three glyphs fill only 12 of them. The 3 x 6 =
    // 18 indices keep the rest from being drawn.
    EXPECT_EQ(text.getSegment().m_vertexData[0].m_elementCount, 24u) << "bytes count toward the vertices";
    EXPECT_EQ(text.getSegment().m_indexData.m_elementCount, 18u) << "glyphs toward the indices";
    EXPECT_FLOAT_EQ(text.getWidth(), 24.0f);

    // A sequence cut by the terminating zero ends the text.
    ASSERT_EQ(text.setText("A\xE3\x81"), PE_NOERR);
    // Only A's 6 indices remain. The decoder must stop at the zero instead of taking it as the
    // third byte and reading on past the string.
    EXPECT_EQ(text.getSegment().m_indexData.m_elementCount, 6u);
}

TEST_F(BitmapFontTextTest, TheSameStringIsNotLaidOutAgainAndLongerOnesGrowTheCapacity) {
    PBitmapFontTextMaterial material(&m_font);
    PBitmapFontText text(&material);
    text.reserve(4);
    ASSERT_EQ(text.setText("AB"), PE_NOERR);
    PGeometry::PDataBlockD3D11& block = text.getSegment().m_vertexData[0];
    ASSERT_EQ(block.setBufferCount(2), PE_NOERR);  // a ring of two shows each layout
    // A different string of the same length must be laid out, while the repeat below must leave
    // the ring on the same buffer.
    ASSERT_EQ(text.setText("BA"), PE_NOERR);
    const uint32_t current = block.m_currentBuffer;
    ASSERT_EQ(text.setText("BA"), PE_NOERR);
    EXPECT_EQ(block.m_currentBuffer, current);
    EXPECT_EQ(text.getCapacity(), 4u);

    ASSERT_EQ(text.setText("ABABAB"), PE_NOERR);
    // The capacity grows to exactly the 6 bytes needed, with no rounding up.
    EXPECT_EQ(text.getCapacity(), 6u);
    EXPECT_STREQ(text.getText(), "ABABAB");
    // That is 6 characters x 4 vertices x 8 bytes for two floats = 192 bytes.
    EXPECT_EQ(block.m_dataSize, 6u * 4 * 8);
    EXPECT_EQ(text.getSegment().m_indexData.m_elementCount, 36u);
    EXPECT_EQ(text.setText(nullptr), PE_NULL_POINTER);

    // A smaller capacity cuts the text; the indices cover every quad.
    ASSERT_EQ(text.setCapacity(3), PE_NOERR);
    // The start of "ABABAB" is what remains, so the refused null above left the stored text as it
    // was.
    EXPECT_STREQ(text.getText(), "ABA");
    EXPECT_EQ(text.getSegment().m_indexData.m_maximumIndex, 11u);
    EXPECT_EQ(text.setCapacity(PBitmapFontText::MAX_CAPACITY + 1), PE_OUT_OF_RANGE);
    // A refused capacity changes nothing: the 3 set before still holds.
    EXPECT_EQ(text.getCapacity(), 3u);
}

// The text material, over an effect variant with the text parameters.
TEST_F(BitmapFontTextTest, TheMaterialCopiesItsTemplateAndTakesTheAtlasSamplerAndWhite) {
    // The four parameters are packed by hand. The text code has no use for "tint", which is there
    // to show that a template's other values survive the copy.
    PEffectVariant variant(nullptr);
    struct Parameter {
        const char* name;
        uint8_t type, dataType;
        uint16_t offset, size;
    } parameters[] = {{"tint", 64, 3, 48, 16},
                      {"BitmapFontTexture", 66, 52, 64, uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D))},
                      {"LinearClampSampler", 71, 52, 96, uint16_t(sizeof(PShaderParameterCaptureBufferSampler))},
                      {"textColor", 65, 3, 128, 16}};
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(4), PE_NOERR);
    for (uint32_t i = 0; i < 4; ++i) {
        PShaderParameterDefinition& definition = variant.m_tweakableShaderParameterDefinitions[i];
        ASSERT_EQ(definition.m_name.assign(parameters[i].name), PE_NOERR);
        definition.m_parameterType = parameters[i].type;
        definition.m_dataType = parameters[i].dataType;
        definition.m_bufferLoc.m_offset = parameters[i].offset;
        definition.m_bufferLoc.m_size = parameters[i].size;
    }
    // The last parameter, "textColor", ends at 128 + 16 = 144. A parameter added to the table must
    // fit below this size.
    variant.m_tweakableParameterBufferSize = 144;

    PCluster cluster;
    PMaterial* templateMaterial = variant.createMaterial(&cluster);
    ASSERT_NE(templateMaterial, nullptr);
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(PParameterBuffer::setParameter(templateMaterial->m_parameterBuffer,
                                             &variant.m_tweakableShaderParameterDefinitions[0], tint, sizeof(tint)),
              PE_NOERR);

    PBitmapFontTextMaterial material(&m_font);
    EXPECT_EQ(material.setTextColorRGB(1, 0, 0), PE_UNKNOWN_ERROR) << "no material yet";
    ASSERT_EQ(material.initialiseFromCluster(&cluster, PTEXT_STYLE_SOFT_EDGES), PE_NOERR);
    // The text material gets a material of its own over the same variant, so changing its colour
    // leaves the template untouched.
    ASSERT_NE(material.m_material, templateMaterial);
    EXPECT_EQ(material.m_material->m_effectVariant, &variant);
    EXPECT_EQ(material.m_passType, PUtilityText::getRenderPassType(3));
    EXPECT_STREQ(material.m_passType->getName(), "RenderText_SoftEdges");
    ASSERT_EQ(material.m_materialSet.getMaterialCount(), 1u);
    EXPECT_EQ(material.m_materialSet.getMaterial(0), material.m_material);
    EXPECT_TRUE(material.m_sampler.isCreated());
    EXPECT_EQ(material.m_sampler.m_minFilter, PSAMPLER_FILTER_LINEAR_MIP_LINEAR);
    EXPECT_EQ(material.m_sampler.m_magFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(material.m_sampler.m_wrapS, PSAMPLER_WRAP_CLAMP_TO_EDGE);
    EXPECT_EQ(material.m_sampler.m_wrapT, PSAMPLER_WRAP_CLAMP_TO_EDGE);

    // Parameter offsets count from the start of the buffer, header included, so they are added to
    // the buffer's own address.
    const auto* block = reinterpret_cast<const uint8_t*>(material.m_material->m_parameterBuffer);
    EXPECT_EQ(std::memcmp(block + 48, tint, 16), 0) << "the template's values";
    PShaderParameterCaptureBufferTexture2D texture;
    std::memcpy(static_cast<void*>(&texture), block + 64, sizeof(texture));
    EXPECT_EQ(texture.m_parameterType, 66u);
    EXPECT_EQ(texture.m_texture, &m_atlas);
    // The buffer stores the address of the text material's sampler member, so the text material
    // has to stay in place for as long as the buffer is used.
    EXPECT_EQ(texture.m_samplerState, &material.m_sampler);
    PShaderParameterCaptureBufferSampler sampler;
    std::memcpy(static_cast<void*>(&sampler), block + 96, sizeof(sampler));
    EXPECT_EQ(sampler.m_parameterType, 71u);
    EXPECT_EQ(sampler.m_samplerState, &material.m_sampler);
    float colour[4];
    std::memcpy(colour, block + 128, 16);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 1, 1, 1}));

    const float red[4] = {1, 0, 0, 0.5f};
    ASSERT_EQ(material.setTextColor(red), PE_NOERR);
    std::memcpy(colour, block + 128, 16);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>(red, red + 4)));
    // The RGB form writes alpha as 1 and doesn't keep the 0.5 set just before.
    ASSERT_EQ(material.setTextColorRGB(0, 1, 0), PE_NOERR);
    std::memcpy(colour, block + 128, 16);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{0, 1, 0, 1}));

    // Without "textColor" the colour setters answer 9.
    variant.m_tweakableShaderParameterDefinitions[3].m_name.assign("other");
    // The renamed definition takes effect at once: the setter goes by the variant's current names,
    // not by a location remembered from initialisation.
    EXPECT_EQ(material.setTextColorRGB(1, 1, 1), PE_UNKNOWN_ERROR);

    PCluster empty;
    PBitmapFontTextMaterial none(&m_font);
    EXPECT_EQ(none.initialiseFromCluster(&empty, 0), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(none.initialise(&empty, templateMaterial, 7), PE_INSUFFICIENT_INFO) << "no eighth style";
    material.m_sampler.releaseResources();
    // The template was created in this cluster, so it goes with the lists, while the variant it
    // refers to still exists.
    cluster.destroyAllInstanceLists();
}

// The colour is four floats: a shader that declares "textColor" wider takes
// those four and nothing read past them; one whose "textColor" lies in the
// buffer's header (an untweakable one, laid out for the per-object block)
// gets nothing, and the buffer keeps its size, variant and definitions.
TEST_F(BitmapFontTextTest, TheTextColourIsFourFloatsWrittenOnlyBehindTheHeader) {
    // The header is the first 32 bytes. A colour at 48 lies behind it; those at 8 and 16 end at 24
    // and 32, so both fall wholly inside. The last case ends exactly where the header does.
    const struct {
        uint16_t offset, size;
        bool untweakable;
        PResult result;
    } cases[] = {{48, 32, false, PE_NOERR}, {8, 16, true, PE_OUT_OF_RANGE}, {16, 16, true, PE_OUT_OF_RANGE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        PEffectVariant variant(nullptr);
        PArray<PShaderParameterDefinition>& list =
            c.untweakable ? variant.m_untweakableShaderParameterDefinitions : variant.m_tweakableShaderParameterDefinitions;
        ASSERT_EQ(list.resize(1), PE_NOERR);
        ASSERT_EQ(list[0].m_name.assign("textColor"), PE_NOERR);
        list[0].m_parameterType = 65;
        list[0].m_dataType = 3;
        list[0].m_bufferLoc.m_offset = c.offset;
        list[0].m_bufferLoc.m_size = c.size;
        variant.m_tweakableParameterBufferSize = 96;
        PCluster cluster;
        PMaterial* material = variant.createMaterial(&cluster);
        ASSERT_NE(material, nullptr);
        auto* bytes = reinterpret_cast<uint8_t*>(material->m_parameterBuffer);
        // Fills everything behind the header, bytes 32 to 95, with a pattern that shows up any
        // byte the setter shouldn't have written.
        std::memset(bytes + 32, 0xCD, 64);
        const std::vector<uint8_t> header(bytes, bytes + 32);
        PBitmapFontTextMaterial text(&m_font);
        // The material is put in directly, without initialising, so that the colour setter is the
        // only thing to write to the buffer.
        text.m_material = material;
        // On the heap, so that a read past the four floats is seen.
        auto* colour = new float[4]{0.5f, 0.25f, 0.125f, 1.0f};
        EXPECT_EQ(text.setTextColor(colour), c.result);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 32), header);
        EXPECT_EQ(material->m_parameterBuffer->m_effectVariant, &variant);
        if (c.result == PE_NOERR) {
            EXPECT_EQ(std::memcmp(bytes + c.offset, colour, 16), 0);
            // For the wide parameter at 48, the setter may change bytes 48 to 63, and 64 to 79
            // must keep the pattern.
            for (uint32_t i = c.offset + 16u; i < c.offset + c.size; ++i) EXPECT_EQ(bytes[i], 0xCD) << i;
        }
        delete[] colour;
        // The material belongs to the cluster and is destroyed on the next line, before the text
        // material goes out of scope, so the pointer is cleared first.
        text.m_material = nullptr;
        cluster.destroyAllInstanceLists();
    }
}

// A plain test without the fixture: it needs the engine but no window or device, so it starts and
// stops the engine itself.
TEST(TextModule, TheSevenTextStylesArePassTypesAndTheFontClassesAreReflected) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    const char* const names[7] = {"RenderText_AlphaBlend",          "RenderText_AlphaTest",
                                  "RenderText_HardEdges",           "RenderText_SoftEdges",
                                  "RenderText_SoftEdgesAndOutline", "RenderText_SoftEdgesAndShadow",
                                  "RenderText_SoftEdgesAndGlow"};
    for (uint32_t mode = 0; mode < 7; ++mode) {
        PSceneRenderPassType* type = PUtilityText::getRenderPassType(mode);
        ASSERT_NE(type, nullptr) << mode;
        EXPECT_STREQ(type->getName(), names[mode]);
        // Looking the type up by name must give the very same object as the style number does, not
        // a second one with an equal name.
        EXPECT_EQ(PSceneRenderPassType::FindObject(names[mode]), type);
        EXPECT_GE(type->m_index, 0) << "numbered with the others at start-up";
        EXPECT_STREQ(PUtilityText::GetRenderModeName(mode), names[mode]);
    }
    // Styles run from 0 to 6, so 7 is the first number out of range and gets null from both
    // functions.
    EXPECT_EQ(PUtilityText::getRenderPassType(7), nullptr);
    EXPECT_EQ(PUtilityText::GetRenderModeName(7), nullptr);

    // Registration order of the members; every one read-only to scripts.
    const struct {
        PClassDescriptor* descriptor;
        std::vector<std::string> members;
    } classes[] = {{GetTypeDescriptor<PBitmapFont>(),
                    {"m_fontSize", "m_isSDF", "m_lineSpacing", "m_baselineOffset", "m_characterInfo", "m_kerningInfo",
                     "m_bitmapFontTexture"}},
                   {GetTypeDescriptor<PBitmapFontCharInfo>(),
                    {"m_characterCode", "m_kernPairs", "m_kernOffset", "m_uv", "m_width", "m_height", "m_offset",
                     "m_advance", "m_rotated"}}};
    for (const auto& c : classes) {
        ASSERT_TRUE(c.descriptor->membersRegistered());
        for (const std::string& name : c.members) {
            const PClassDataMember* member = c.descriptor->findDataMember(name.c_str());
            ASSERT_NE(member, nullptr) << name;
            EXPECT_TRUE(member->m_flags & PCLASSMEMBER_READ_ONLY) << name;
        }
    }
    EXPECT_TRUE(GetTypeDescriptor<PBitmapFont>()->findDataMember("m_bitmapFontTexture")->isPointer());
    // The default font is empty, its atlas the default texture.
    PClassDescriptor* fonts = GetTypeDescriptor<PBitmapFont>();
    // The descriptor hands out its default instance as a pointer to the base part. Taking off the
    // class's offset to that base gives the start of the object.
    auto* font = reinterpret_cast<PBitmapFont*>(static_cast<uint8_t*>(fonts->getDefaultInstance()) -
                                                fonts->m_offsetToBase);
    ASSERT_NE(font, nullptr);
    PClassDescriptor* textures = GetTypeDescriptor<PTexture2D>();
    // Here the offset is added instead, turning the font's texture pointer into a base pointer so
    // that it can be compared with the texture class's default instance.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(font->m_bitmapFontTexture) + textures->m_offsetToBase,
              textures->getDefaultInstance());
    EXPECT_EQ(font->m_characterInfo.getCount(), 0u);
    EXPECT_EQ(font->m_fontSize, 0u);
    // This comes last because the descriptors and default instances used above belong to the
    // running engine.
    TerminateEngine();
}

}  // namespace
