#pragma once
// Bitmap-font text: a string drawn as one textured quad per glyph. A text is
// a mesh of its own whose two vertex rings ("Vertex" and "ST", two floats a
// vertex) the layout writes directly; it draws itself through its mesh
// instance with a text material: a material of a text effect with the
// font's atlas, a clamping sampler, a colour and the pass type of one of the
// seven text styles. Coordinates are the font's pixels, x right and y up,
// the pen starting at (0, 0) on the first line's baseline.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivArray.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PRendering {
class PMaterial;
class PRendererBase;
class PSceneRenderPassType;
}  // namespace Zodiv::PRendering

namespace Zodiv::PText {

class PBitmapFont;

// The text styles, by index; each names a scene render pass type.
enum : uint32_t {
    PTEXT_STYLE_ALPHA_BLEND = 0,
    PTEXT_STYLE_ALPHA_TEST = 1,
    PTEXT_STYLE_HARD_EDGES = 2,
    PTEXT_STYLE_SOFT_EDGES = 3,
    PTEXT_STYLE_SOFT_EDGES_AND_OUTLINE = 4,
    PTEXT_STYLE_SOFT_EDGES_AND_SHADOW = 5,
    PTEXT_STYLE_SOFT_EDGES_AND_GLOW = 6,
    PTEXT_STYLE_COUNT = 7,
};

// Made by the application with its font; it must outlive the texts drawn with it.
class PBitmapFontTextMaterial {
public:
    explicit PBitmapFontTextMaterial(PBitmapFont* font) : m_font(font) {}
    PBitmapFontTextMaterial(const PBitmapFontTextMaterial&) = delete;
    PBitmapFontTextMaterial& operator=(const PBitmapFontTextMaterial&) = delete;

    // initialise with the cluster's first material as the template; 7 when
    // the cluster holds none.
    PResult initialiseFromCluster(PCluster* cluster, uint32_t style);
    // A material of the template's variant, made in the cluster, with the
    // template's values, the font's atlas and the text sampler, colour white.
    // 7 no pass type for the style, 14 no material, else the setters' errors.
    PResult initialise(PCluster* cluster, PRendering::PMaterial* templateMaterial, uint32_t style);
    // "textColor" = (red, green, blue, 1); 9 without the material or the parameter.
    PResult setTextColorRGB(float red, float green, float blue);
    // "textColor" = four floats; 9 without the material or the parameter.
    PResult setTextColor(const float* colour);

    PRendering::PMaterial* m_material = nullptr;
    PGeometry::PMaterialSet m_materialSet;  // exactly m_material once initialised
    PRendering::PSamplerState m_sampler;
    PBitmapFont* m_font;
    PRendering::PSceneRenderPassType* m_passType = nullptr;
};

class PBitmapFontText : public PGeometry::PMesh {
public:
    // Indices are 16 bits: quad k uses up to 4k + 3.
    static constexpr uint32_t MAX_CAPACITY = 16384;

    explicit PBitmapFontText(PBitmapFontTextMaterial* material);
    // Submits the renderer that drew the text, so its recorded draws are
    // played before the buffers go.
    ~PBitmapFontText();
    PBitmapFontText(const PBitmapFontText&) = delete;
    PBitmapFontText& operator=(const PBitmapFontText&) = delete;

    // setCapacity, then the current text laid out again when that worked.
    void reserve(uint32_t characters);
    // Room for n bytes of text (the text is cut to n), buffers for n quads and
    // the quads' indices written. 3 above MAX_CAPACITY, 13, or a buffer's error.
    PResult setCapacity(uint32_t characters);
    // 1 for null; 0 without a layout for the string already held; else the
    // string copied (growing the capacity) and laid out.
    PResult setText(const char* text);
    // Laid out again when the scale changes and a text buffer exists.
    PResult setLineSpacing(float scale);
    // Lays out at most `characters` characters of the text into the next
    // buffers of the rings.
    PResult createMeshGeometry(uint32_t characters);
    // Draws the text's mesh instance under its material's pass type (which
    // stays the renderer's current type). The renderer needs a camera, any
    // camera: the per-object values it writes are made for one.
    PResult render(PRendering::PRendererBase* renderer);

    const char* getText() const { return m_text.getCount() ? m_text.getData() : ""; }
    uint32_t getCapacity() const { return m_text.getCount() ? m_text.getCount() - 1 : 0; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    float getLineSpacing() const { return m_lineSpacingScale; }
    // The text is placed by its mesh instance's world matrix (this one).
    PRendering::PMeshInstance& getMeshInstance() { return m_meshInstance; }
    PWorldMatrix& getPlacement() { return m_placement; }
    PGeometry::PMeshSegment& getSegment() { return m_segment; }

private:
    PResult openVertexBlocks(PGeometry::PDataBlockMapping* positions, PGeometry::PDataBlockMapping* coordinates);

    PGeometry::PMeshSegment m_segment;  // the mesh's one segment, referred to without ownership
    PWorldMatrix m_placement;
    PRendering::PMeshInstance m_meshInstance;
    PBitmapFontTextMaterial* m_textMaterial;
    PArray<char> m_text;  // capacity + 1 bytes, zero-terminated UTF-8
    PRendering::PRendererBase* m_renderer = nullptr;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_lineSpacingScale = 0.65f;
};

}  // namespace Zodiv::PText
