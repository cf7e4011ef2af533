#pragma once
// Quads: the framework's 2D drawing primitive. Every flat picture that is not
// text is a four-vertex engine mesh with a material of its own, placed
// directly in normalized device coordinates and drawn through the renderer
// like any mesh instance, in the "PolyBase" pass. Positions are given as
// fractions of the screen (0 the left or top edge, 1 the right or bottom
// edge); angles in radians, positive turning clockwise on screen.
//
// CPolyBase is the quad; C2DObject shows the first texture of a cluster,
// CPolygon2D a colour alone, and CPolygon3D is a small non-indexed mesh of
// the caller's streams with a shared material, drawn with a world matrix.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv {
class PWorldMatrix;
}
namespace Zodiv::PGeometry {
class PRenderDataType;
}
namespace Zodiv::PRendering {
class PEffectVariant;
class PMaterial;
class PMeshInstance;
class PMeshInstanceBounds;
class PRendererBase;
class PTexture2D;
struct PShaderParameterDefinition;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// The screen the quads are placed on: pixels, aspect (width / height) and the
// vertical scale. The game application's resize sets them from the back
// buffer (scale 1); until then 1280 x 720, 16:9 and scale 0.
struct PolyScreenMetrics {
    float m_width;
    float m_height;
    float m_aspect;
    float m_verticalScale;
};
void SetPolyScreenMetrics(float width, float height, float aspect, float verticalScale);
PolyScreenMetrics GetPolyScreenMetrics();

class CPolyBase : public Zodiv::PMemoryBase {
public:
    // Empty: not set up, invisible, nothing to draw.
    CPolyBase();
    // The mesh and its buffers, then the material list, then everything the
    // private cluster holds. Not while a recorded frame still draws it.
    virtual ~CPolyBase();
    CPolyBase(const CPolyBase&) = delete;
    CPolyBase& operator=(const CPolyBase&) = delete;

    virtual void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }

    // A material of the variant (with the texture as "baseTexture" when the
    // shader has one), the four-vertex mesh with its streams (textured:
    // positions, texture coordinates, colours; else positions and colours)
    // and its instance; colour scale 1 and visible. 14 when the variant
    // makes no material; an engine failure comes back at once, the quad then
    // staying invisible.
    Zodiv::PResult Setup(Zodiv::PCluster* cluster, Zodiv::PRendering::PEffectVariant* variant,
                         Zodiv::PRendering::PTexture2D* texture, bool textured);

    // The rectangle with its top-left corner at (x, y) and size (w, h),
    // turned by angle about the pivot, all in screen fractions.
    Zodiv::PResult SetRectRotate(float x, float y, float w, float h, float angle, float pivotX, float pivotY);
    Zodiv::PResult SetRectRotateCenter(float x, float y, float w, float h, float angle);
    Zodiv::PResult SetRect(float x, float y, float w, float h);
    // Texture coordinates of a rectangle in texels of the texture (v from
    // the picture's top). 1 without a texture.
    Zodiv::PResult SetUVRect(float u, float v, float w, float h);
    // r, g, b, a of the top-left, top-right, bottom-right and bottom-left vertex.
    Zodiv::PResult SetVertexColors(const float colours[16]);
    Zodiv::PResult SetColor(float r, float g, float b, float a);
    // The material's "ColorScale": 0 and nothing done without the material
    // or the parameter, 3 when it lies outside the parameter buffer.
    Zodiv::PResult SetColorScale(float r, float g, float b, float a);
    // Shared sampler state index (0-4) as "baseTextureSampler": 0 at once
    // when it is already chosen; 3 when the parameter's place does not fit.
    Zodiv::PResult SetSamplerState(int32_t index);

    Zodiv::PRendering::PTexture2D* GetTexture() const { return m_texture; }
    Zodiv::PRendering::PMaterial* GetMaterial() const { return m_material; }
    Zodiv::PRendering::PMeshInstance* GetMeshInstance() const { return m_meshInstance; }
    const Zodiv::PGeometry::PMaterialSet& GetMaterialList() const { return m_materialList; }
    Zodiv::PCluster* GetSourceCluster() const { return m_sourceCluster; }

protected:
    Zodiv::PResult CreateMaterial(Zodiv::PRendering::PEffectVariant* variant);
    Zodiv::PResult BuildMesh(bool textured);
    // Makes the mesh instance in the private cluster over the mesh, with the
    // material list as its materials.
    Zodiv::PResult CreateMeshInstance();
    // Rewrites one vertex stream with floats (its whole data) through its
    // buffer ring: the block's buffer made when missing, the slot waited for
    // while the render thread still reads it. A map failure comes back and
    // the previous data stay.
    Zodiv::PResult WriteStream(uint32_t stream, const float* data, uint32_t floatCount);
    // The corner positions of a turned rectangle; scale multiplies y.
    Zodiv::PResult WriteRectangle(float x, float y, float w, float h, float angle, float pivotX, float pivotY,
                                  float scale);
    Zodiv::PResult WriteColours(uint32_t stream, const float colours[16]) { return WriteStream(stream, colours, 16); }

    bool m_visible = false;
    Zodiv::PCluster* m_sourceCluster = nullptr;
    Zodiv::PCluster m_privateCluster;
    Zodiv::PRendering::PMaterial* m_material = nullptr;
    Zodiv::PRendering::PMeshInstance* m_meshInstance = nullptr;
    Zodiv::PGeometry::PMaterialSet m_materialList;
    Zodiv::PGeometry::PMesh m_mesh;
    const Zodiv::PRendering::PShaderParameterDefinition* m_samplerParameter = nullptr;
    int32_t m_samplerIndex = 0;
    Zodiv::PRendering::PTexture2D* m_texture = nullptr;
};

// A textured quad showing the first texture of an asset cluster.
class C2DObject : public CPolyBase {
public:
    // Empty, as CPolyBase; Create sets it up later.
    C2DObject() = default;
    C2DObject(Zodiv::PCluster* cluster, int32_t shaderIndex) { Create(cluster, shaderIndex); }
    // The cluster's first texture (none: no texture, size 0 x 0) with the
    // shader set's variant of the index; an empty rectangle at the top-left
    // corner (the owner sizes it), the whole texture, white. The set-up's result.
    Zodiv::PResult Create(Zodiv::PCluster* cluster, int32_t shaderIndex);
};

// An untextured quad: its colours are stream 1, and its rectangle ignores the
// vertical scale.
class CPolygon2D : public CPolyBase {
public:
    explicit CPolygon2D(int32_t shaderIndex);
    ~CPolygon2D() override;

    Zodiv::PResult SetRectRotate(float x, float y, float w, float h, float angle, float pivotX, float pivotY);
    Zodiv::PResult SetRect(float x, float y, float w, float h);
    Zodiv::PResult SetVertexColors(const float colours[16]);
    Zodiv::PResult SetColor(float r, float g, float b, float a);

private:
    Zodiv::PCluster* m_extraCluster;
};

// A small non-indexed mesh of the caller's streams and primitive type whose
// material is the shader set's (shared: callers set its parameters), placed
// by its own world matrix and culled by its bounds. Drawn by its owner with
// renderMeshInstance in the "PolyBase" pass.
class CPolygon3D : public CPolyBase {
public:
    // One vertex stream per attribute: its engine data type and semantic.
    struct Attribute {
        uint32_t m_dataType;
        Zodiv::PGeometry::PRenderDataType* m_semantic;
    };
    CPolygon3D(const Attribute* attributes, int32_t attributeCount, int32_t primitiveType, int32_t vertexCount,
               int32_t shaderIndex);
    ~CPolygon3D() override;

    // n interleaved vertices (stream 0's floats, then stream 1's, ...);
    // vertices n and on repeat the last. 5 for n outside 1 .. vertex count.
    Zodiv::PResult SetVertices(const float* vertices, int32_t n);
    // The material list's first material; null when it has none.
    Zodiv::PRendering::PMaterial* GetMaterial() const { return m_materialList.getMaterial(0); }
    // Hidden polygons drop out of visibility culling.
    void SetVisible(bool visible) override;

    Zodiv::PWorldMatrix* GetWorldMatrix() const { return m_worldMatrix; }
    Zodiv::PRendering::PMeshInstanceBounds* GetBounds() const { return m_bounds; }
    int32_t GetVertexCount() const { return m_vertexCount; }

private:
    Zodiv::PCluster* m_extraCluster;
    Zodiv::PWorldMatrix* m_worldMatrix = nullptr;
    Zodiv::PRendering::PMeshInstanceBounds* m_bounds = nullptr;
    int32_t m_vertexCount = 0;
};

// What SetupAlphaBlendState hands to DrawPolyBase: the renderer.
struct PolyDrawHandle {
    Zodiv::PRendering::PRendererBase* m_renderer;
};

// Records the state every quad is drawn in: colour writes on, no culling,
// depth test always passing, no depth writes, source-alpha blending.
PolyDrawHandle SetupAlphaBlendState(Zodiv::PRendering::PRendererBase* renderer);
// Records the quad's draw in the "PolyBase" pass; 0 and nothing recorded for
// an invisible (or missing) quad, else the renderer's result.
Zodiv::PResult DrawPolyBase(const PolyDrawHandle& handle, const CPolyBase* quad);

}  // namespace vor::zodiv
