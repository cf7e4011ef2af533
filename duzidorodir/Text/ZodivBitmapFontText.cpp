/*
 * Lays out a UTF-8 string as one textured quad per glyph and draws it with a material derived from
 * a template. The text material must have its font set before it is initialised, because that step
 * binds the font's atlas. setText() enlarges the buffers through setCapacity(), which also writes
 * the fixed index pattern, and createMeshGeometry() then fills positions and texture coordinates.
 * render() passes the mesh instance and material set to the renderer. The text keeps pointers into
 * its material, which therefore has to outlive it.
 */
#include "Text/ZodivBitmapFontText.h"

#include <algorithm>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivTextUtility.h"
#include "ZodivPrint.h"

namespace Zodiv::PText {

using PGeometry::PDataBlockD3D11;
using PGeometry::PDataBlockMapping;
using PRendering::PMaterial;
using PRendering::PParameterBuffer;
using PRendering::PShaderParameterDefinition;

// ---- Text material ----

PResult PBitmapFontTextMaterial::initialiseFromCluster(PCluster* cluster, uint32_t style) {
    // Finds a template by walking the cluster's instance lists and taking the first object of the
    // first non-empty list whose class is PMaterial or derives from it. A null cluster gives no
    // list and ends in PE_INSUFFICIENT_INFO.
    PClassDescriptor* materials = GetTypeDescriptor<PMaterial>();
    for (PInstanceList* list = cluster ? cluster->firstInstanceList() : nullptr; list != nullptr;
         list = cluster->nextInstanceList(list)) {
        if (list->m_count == 0 || !list->m_classDescriptor->isTypeOf(materials)) continue;
        // The list gives the address of the object's base part, so the class's offset is taken off
        // to reach the object.
        auto* first = reinterpret_cast<PMaterial*>(static_cast<uint8_t*>(list->m_firstObject) -
                                                   list->m_classDescriptor->m_offsetToBase);
        return initialise(cluster, first, style);
    }
    return PE_INSUFFICIENT_INFO;
}

PResult PBitmapFontTextMaterial::initialise(PCluster* cluster, PMaterial* templateMaterial, uint32_t style) {
    m_passType = PUtilityText::getRenderPassType(style);
    if (m_passType == nullptr) return PE_INSUFFICIENT_INFO;
    // The sampler is made once; initialising again keeps it.
    if (!m_sampler.isCreated()) {
        m_sampler.setMinFilter(PRendering::PSAMPLER_FILTER_LINEAR_MIP_LINEAR);
        m_sampler.setMagFilter(PRendering::PSAMPLER_FILTER_LINEAR);
        // Clamping keeps filtering at the atlas border from picking up texels of the opposite
        // edge.
        m_sampler.setWrapS(PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE);
        m_sampler.setWrapT(PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE);
        m_sampler.setWrapR(PRendering::PSAMPLER_WRAP_CLAMP_TO_EDGE);
        if (PResult result = m_sampler.createResources(); result != PE_NOERR) return result;
    }
    PRendering::PEffectVariant* variant = templateMaterial ? templateMaterial->m_effectVariant : nullptr;
    m_material = variant ? variant->createMaterial(cluster) : nullptr;
    // This also covers a null template, which leaves m_material null, so the template can be
    // dereferenced below.
    if (m_material == nullptr || m_material->m_parameterBuffer == nullptr) return PE_RESOURCE;

    // The template's values; never more than either block holds.
    const PParameterBuffer* from = templateMaterial->m_parameterBuffer;
    PParameterBuffer* to = m_material->m_parameterBuffer;
    // The copy has to come before the texture, sampler and colour are set, or the template's
    // values would replace them.
    PParameterBuffer::copyParameters(to, from);
    // The texture and the sampler are optional: a shader that does not declare them is simply
    // skipped.
    if (const PShaderParameterDefinition* texture = FindShaderParameter(variant, "BitmapFontTexture")) {
        PRendering::PShaderParameterCaptureBufferTexture2D record;
        record.m_samplerState = &m_sampler;
        record.m_texture = m_font ? m_font->m_bitmapFontTexture : nullptr;
        if (PResult result = PParameterBuffer::setTextureParameter(to, texture, &record); result != PE_NOERR) {
            return result;
        }
    }
    if (const PShaderParameterDefinition* sampler = FindShaderParameter(variant, "LinearClampSampler")) {
        if (PResult result = PParameterBuffer::setSamplerParameter(to, sampler, &m_sampler); result != PE_NOERR) {
            return result;
        }
    }
    // Starts as opaque white. Unlike the two parameters above, textColor is required: without it
    // this call fails and so does the initialisation.
    if (PResult result = setTextColorRGB(1.0f, 1.0f, 1.0f); result != PE_NOERR) return result;
    if (PResult result = m_materialSet.m_materials.resize(1); result != PE_NOERR) return result;
    m_materialSet.m_materials[0] = m_material;
    return PE_NOERR;
}

PResult PBitmapFontTextMaterial::setTextColorRGB(float red, float green, float blue) {
    const float colour[4] = {red, green, blue, 1.0f};
    return setTextColor(colour);
}

PResult PBitmapFontTextMaterial::setTextColor(const float* colour) {
    // Needs a successful initialise(), which makes the material and its parameter buffer.
    if (m_material == nullptr || m_material->m_parameterBuffer == nullptr) return PE_UNKNOWN_ERROR;
    const PShaderParameterDefinition* definition = FindShaderParameter(m_material->m_effectVariant, "textColor");
    if (definition == nullptr) return PE_UNKNOWN_ERROR;
    // Four floats, whatever width the shader declares.
    return PParameterBuffer::setParameter(m_material->m_parameterBuffer, definition, colour, 4 * sizeof(float));
}

// ---- Text ----

namespace {

// One character of zero-terminated UTF-8, unvalidated; the cursor moves past
// it. A zero byte, also inside a sequence, ends the text (0, cursor on it).
int32_t Decode(const uint8_t*& cursor) {
    const uint8_t lead = *cursor;
    if (lead == 0) return 0;
    ++cursor;
    // ASCII comes back as it is, and so does a stray continuation byte from 0x80 to 0xBF.
    if (lead < 0xC0) return lead;
    const uint32_t continuations = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
    // Keeps the payload bits of the lead byte, fewer for longer sequences. For 0xC3 0xA9 there is
    // one continuation, so the mask is 0x1F and leaves 3; then 3 * 64 + 0x29 gives 233.
    uint32_t code = lead & ((1u << (6 - continuations)) - 1);
    for (uint32_t i = 0; i < continuations; ++i) {
        if (*cursor == 0) return 0;
        code = (code << 6) | (*cursor++ & 0x3Fu);
    }
    return int32_t(code);
}

// Bound first when the block has no buffers yet, then the ring's next buffer
// mapped once the render thread is done with it.
template <class Block>
PResult OpenBlock(Block& block, PDataBlockMapping* mapping) {
    if (!block.isBound()) {
        if (PResult result = block.bind(); result != PE_NOERR) return result;
    }
    return block.beginWrite(mapping);
}

void InitializeVertexBlock(PDataBlockD3D11& block, uint32_t vertices, PGeometry::PRenderDataType* type) {
    // A vertex is two floats, 8 bytes, in a single stream. The stream is filled in only if
    // initialize() made it.
    block.initialize(8, vertices, 1);
    if (block.m_streams.getCount() == 1) {
        block.m_streams[0].m_offset = 0;
        block.m_streams[0].m_renderDataType = type;
        block.m_streams[0].m_type = 1;  // two floats
    }
}

}  // namespace

PBitmapFontText::PBitmapFontText(PBitmapFontTextMaterial* material)
    : m_meshInstance(this), m_textMaterial(material) {
    m_segment.m_materialIndex = 0;
    m_segment.m_matrixIndex = -1;
    m_segment.m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
    m_segment.m_indexData.m_type = PGeometry::PINDEX_TYPE_16;
    // Block 0 holds the positions and block 1 the texture coordinates. createMeshGeometry()
    // refuses to run unless both are there.
    if (m_segment.m_vertexData.resize(2) == PE_NOERR) {
        InitializeVertexBlock(m_segment.m_vertexData[0], 0, &PGeometry::g_renderDataTypeVertex);
        InitializeVertexBlock(m_segment.m_vertexData[1], 0, &PGeometry::g_renderDataTypeST);
    }
    // The segment is a member of this object, so the array only refers to it and must not free it.
    m_meshSegments.setArray(&m_segment, 1 | PARRAY_NOT_OWNED);
    m_meshInstance.initialize(this);
    // The instance keeps the addresses of m_placement and of the material's set, so the text may
    // not be moved in memory, and the material passed in must not be null.
    m_meshInstance.m_localToWorldMatrix = &m_placement;
    m_meshInstance.m_materialSet = &material->m_materialSet;
}

PBitmapFontText::~PBitmapFontText() {
    // The mesh must let go of the segment before the segment is destroyed as a member.
    m_meshSegments.setArray(nullptr, 0);
    if (m_renderer != nullptr) m_renderer->submit();
    // The members go next: the text, the instance, then the segment's blocks,
    // each waiting for the draws that read it.
}

void PBitmapFontText::reserve(uint32_t characters) {
    // setCapacity() lays the vertex blocks out anew, so the current text has to be written into
    // them again. A failure is not reported to the caller.
    if (setCapacity(characters) == PE_NOERR) createMeshGeometry(uint32_t(std::strlen(getText())));
}

PResult PBitmapFontText::setCapacity(uint32_t n) {
    // A quad uses four vertices and the indices have 16 bits, so more than 16384 quads could not
    // be addressed in any case.
    if (n > MAX_CAPACITY) return PE_OUT_OF_RANGE;
    const uint32_t oldCount = m_text.getCount();
    // One byte more than the capacity, for the terminating zero.
    if (oldCount != n + 1) {
        if (m_text.resizeWithPreserve(n + 1) != PE_NOERR) return PE_OUT_OF_MEMORY;
    }
    // Shrinking cuts the text: from 6 bytes to a capacity of 3, "hello" becomes "hel". The cut may
    // fall inside a UTF-8 sequence, which Decode() then takes as the end of the text. Growing
    // clears the new bytes, so the text stays terminated.
    if (n < oldCount) {
        m_text[n] = 0;
    } else {
        std::memset(m_text.getData() + oldCount, 0, n + 1 - oldCount);
    }

    for (PDataBlockD3D11& block : m_segment.m_vertexData) {
        if (PResult result = block.initialize(8, 4 * n, 1); result != PE_NOERR) return result;
        block.updateDataSize();
    }
    PGeometry::PIndexDataBlockD3D11& indices = m_segment.m_indexData;
    indices.m_type = PGeometry::PINDEX_TYPE_16;
    // Two triangles for each quad: a capacity of 3 gives 18 indices, the highest being 11.
    indices.m_elementCount = 6 * n;
    indices.m_minimumIndex = 0;
    indices.m_maximumIndex = n ? 4 * n - 1 : 0;
    indices.updateDataSize();
    if (n == 0) return PE_NOERR;  // nothing to write, and no buffers of size 0
    if (!indices.isBound()) {
        if (PResult result = indices.bind(); result != PE_NOERR) return result;
    }
    PDataBlockMapping mapping;
    if (PResult result = indices.beginWrite(&mapping); result != PE_NOERR) return result;
    auto* out = static_cast<uint16_t*>(mapping.m_pointer);
    // Six 16-bit indices take 12 bytes; no more quads are written than the mapping has room for.
    const uint32_t quads = std::min(n, mapping.m_size / 12);
    for (uint32_t k = 0; k < quads; ++k) {
        const uint16_t first = uint16_t(4 * k);
        // Splits each quad along the diagonal from corner 0 to corner 2: quad 2 gets 8, 9, 10 and
        // 8, 10, 11. The pattern does not depend on the text, so createMeshGeometry() only changes
        // how many indices are used.
        const uint16_t quad[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                  first, uint16_t(first + 2), uint16_t(first + 3)};
        std::memcpy(out + 6 * k, quad, sizeof(quad));
    }
    return indices.endWrite(&mapping);
}

PResult PBitmapFontText::setText(const char* text) {
    if (text == nullptr) return PE_NULL_POINTER;
    // The length counts bytes, not characters. It is at least the number of glyphs, so the buffers
    // made from it are large enough.
    const size_t length = std::strlen(text);
    if (length > MAX_CAPACITY) return PE_OUT_OF_RANGE;
    const uint32_t n = uint32_t(length);
    // The capacity only grows here, so a shorter text reuses the buffers. The same text again
    // skips the rebuild; comparing n + 1 bytes includes the zero, so "ab" differs from "abc".
    if (m_text.getCount() == 0 || getCapacity() < n) {
        if (PResult result = setCapacity(n); result != PE_NOERR) return result;
    } else if (std::memcmp(m_text.getData(), text, n + 1) == 0) {
        return PE_NOERR;
    }
    std::memcpy(m_text.getData(), text, n + 1);
    return createMeshGeometry(n);
}

PResult PBitmapFontText::setLineSpacing(float scale) {
    if (scale == m_lineSpacingScale) return PE_NOERR;
    m_lineSpacingScale = scale;
    // The spacing is built into the vertex positions, so existing text has to be laid out again.
    // Without a text buffer the new scale just waits for the first setText().
    if (m_text.getCount() != 0) return createMeshGeometry(uint32_t(std::strlen(getText())));
    return PE_NOERR;
}

PResult PBitmapFontText::openVertexBlocks(PDataBlockMapping* positions, PDataBlockMapping* coordinates) {
    PDataBlockD3D11& vertexBlock = m_segment.m_vertexData[0];
    if (PResult result = OpenBlock(vertexBlock, positions); result != PE_NOERR) return result;
    if (PResult result = OpenBlock(m_segment.m_vertexData[1], coordinates); result != PE_NOERR) {
        // Either both blocks are open on return or neither is: the first is closed again when the
        // second fails.
        vertexBlock.endWrite(positions);
        return result;
    }
    return PE_NOERR;
}

PResult PBitmapFontText::createMeshGeometry(uint32_t n) {
    if (n == 0) return PE_NOERR;
    const PBitmapFont* font = m_textMaterial ? m_textMaterial->m_font : nullptr;
    if (font == nullptr || m_segment.m_vertexData.getCount() != 2 || m_text.getCount() == 0) {
        return PE_NOT_INITIALIZED;
    }
    const auto* text = reinterpret_cast<const uint8_t*>(m_text.getData());
    // Newlines are counted because they take no quad.
    uint32_t newlines = 0;
    for (const uint8_t* p = text; *p != 0; ++p) newlines += *p == '\n';

    PDataBlockMapping positions, coordinates;
    if (PResult result = openVertexBlocks(&positions, &coordinates); result != PE_NOERR) return result;
    // An upper bound taken from bytes: "a", a newline and "b" give 3 - 1 = 2 quads and 8 vertices.
    // Multi-byte or skipped characters leave some vertices unused, which the index count set at
    // the end keeps out of the draw.
    const uint32_t vertices = n > newlines ? 4 * (n - newlines) : 0;
    m_segment.m_vertexData[0].m_elementCount = vertices;
    m_segment.m_vertexData[1].m_elementCount = vertices;

    const PRendering::PTexture2D* atlas = font->m_bitmapFontTexture;
    // A missing or zero-sized atlas divides by 1, so the coordinates stay finite.
    const float atlasWidth = atlas && atlas->m_width ? float(atlas->m_width) : 1.0f;
    const float atlasHeight = atlas && atlas->m_height ? float(atlas->m_height) : 1.0f;
    // Quads the mapped buffers hold (32 bytes of each a quad).
    const uint32_t room = std::min(positions.m_size, coordinates.m_size) / 32;
    auto* xy = static_cast<float*>(positions.m_pointer);
    auto* st = static_cast<float*>(coordinates.m_pointer);
    float penX = 0.0f, penY = 0.0f, lineHeight = 0.0f, lineAdvances = 0.0f, width = 0.0f, height = 0.0f;
    uint32_t glyphs = 0;
    const float spacing = m_lineSpacingScale * font->m_lineSpacing;

    const uint8_t* cursor = text;
    int32_t c = Decode(cursor);
    for (uint32_t i = 0; i < n && c != 0; ++i) {
        if (c == '\n') {
            height += lineHeight;
            lineHeight = 0.0f;
            penX = 0.0f;
            // The y axis points up, so each new line lies lower by the scaled line spacing.
            penY -= spacing;
            lineAdvances += spacing;
            c = Decode(cursor);
            continue;
        }
        const PBitmapFontCharInfo* glyph = font->findCharacter(c);
        if (glyph == nullptr) {
            PrintTTY(PTTY_MESSAGE,
                     "PBitmapFontText::createMeshGeometry: Warning - skipping unrenderable character with code '%d'. "
                     "Check if this character is included in the bitmap font data\n",
                     c);
            c = Decode(cursor);
            // A character without a glyph leaves a gap of half the line spacing and takes no quad.
            penX += spacing * 0.5f;
            width = std::max(width, penX);
            continue;
        }
        // Past the room in the buffers only the writing stops; the pen goes on, so the measured
        // width still covers the whole text.
        if (glyphs < room) {
            // The corners run top left, top right, bottom right, bottom left, the order that the
            // index pattern and the texture coordinates below rely on.
            const float x0 = penX + glyph->m_offset[0], x1 = x0 + glyph->m_width;
            const float y0 = penY + glyph->m_offset[1], y1 = y0 - glyph->m_height;
            const float quad[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
            std::memcpy(xy + 8 * glyphs, quad, sizeof(quad));
            const float uL = glyph->m_uv[0] / atlasWidth, vT = glyph->m_uv[1] / atlasHeight;
            // A rotated glyph lies on its side in the atlas, so its height runs along u and its
            // width along v. One 10 wide and 20 high at (100, 50) covers u 100 to 120 and v 50 to
            // 60, and the corners are assigned in turned order to stand it upright.
            if (glyph->m_rotated) {
                const float uR = (glyph->m_uv[0] + glyph->m_height) / atlasWidth;
                const float vB = (glyph->m_uv[1] + glyph->m_width) / atlasHeight;
                const float uv[8] = {uL, vT, uL, vB, uR, vB, uR, vT};
                std::memcpy(st + 8 * glyphs, uv, sizeof(uv));
            } else {
                const float uR = (glyph->m_uv[0] + glyph->m_width) / atlasWidth;
                const float vB = (glyph->m_uv[1] + glyph->m_height) / atlasHeight;
                const float uv[8] = {uL, vT, uR, vT, uR, vB, uL, vB};
                std::memcpy(st + 8 * glyphs, uv, sizeof(uv));
            }
        }
        penX += glyph->m_advance[0];
        penY += glyph->m_advance[1];
        c = Decode(cursor);
        // Kerning depends on the pair, so it is added once the next character is known, and only
        // if that character has a glyph of its own.
        if (c != 0 && font->findCharacter(c) != nullptr) penX += font->getKerning(*glyph, c);
        lineHeight = std::max(lineHeight, glyph->m_height);
        // The pen returns to 0 on each new line, so the widest line is kept.
        width = std::max(width, penX);
        ++glyphs;
    }
    // The count also includes glyphs that found no room; without this limit the indices would
    // reach quads that were not written.
    glyphs = std::min(glyphs, room);

    PGeometry::PIndexDataBlockD3D11& indices = m_segment.m_indexData;
    // Limits the draw to the quads just written: 5 glyphs use 30 indices, the highest being 19.
    indices.m_elementCount = 6 * glyphs;
    indices.m_minimumIndex = 0;
    indices.m_maximumIndex = glyphs ? 4 * glyphs - 1 : 0;
    m_width = width;
    m_height = lineAdvances + lineHeight + height;

    // Both blocks are closed even if the first one fails, so neither stays mapped; the first error
    // is the one returned.
    const PResult closed = m_segment.m_vertexData[0].endWrite(&positions);
    const PResult result = m_segment.m_vertexData[1].endWrite(&coordinates);
    return closed != PE_NOERR ? closed : result;
}

PResult PBitmapFontText::render(PRendering::PRendererBase* renderer) {
    if (renderer == nullptr) return PE_NULL_POINTER;
    // Kept for the destructor, which submits to this renderer before the buffers are destroyed.
    m_renderer = renderer;
    // The pass type found from the style has to be on the renderer before the draw. It stays set
    // there after this call.
    renderer->m_sceneRenderPassType = m_textMaterial->m_passType;
    return renderer->renderMeshInstance(&m_meshInstance, &m_textMaterial->m_materialSet, nullptr,
                                        renderer->getFrameCounter());
}

}  // namespace Zodiv::PText
