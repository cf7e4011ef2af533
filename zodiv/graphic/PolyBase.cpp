/*
 * Builds small meshes at run time, screen rectangles and free polygons, and draws them through the
 * engine's renderer. CPolyBase holds the mesh, material list and private cluster; Setup makes the
 * material, then the mesh, and the rectangle, texture and colour setters fill its vertex streams
 * through WriteStream. C2DObject adds a texture found in a cluster, CPolygon2D has colours only,
 * and CPolygon3D takes its vertex layout from the caller. To draw, call SetupAlphaBlendState first
 * and hand its result to DrawPolyBase. The screen metrics are shared by all rectangles and used
 * when the corners are written, not when they are drawn.
 */
#include "PolyBase.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ClusterObject.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ShaderCtrl.h"
#include "ZodivDataType.h"

namespace vor::zodiv {

using Zodiv::PE_NOERR;
using Zodiv::PResult;
using namespace Zodiv::PRendering;
namespace geometry = Zodiv::PGeometry;

namespace {

// With the vertical scale at 0, SetRectRotate of CPolyBase puts every corner at y = 0, so
// SetPolyScreenMetrics has to run before rectangles are written.
PolyScreenMetrics s_metrics = {1280.0f, 720.0f, 1280.0f / 720.0f, 0.0f};

// Engine data type codes of the quad's streams and indices.
constexpr uint8_t TYPE_FLOAT2 = 1, TYPE_FLOAT3 = 2, TYPE_FLOAT4 = 3, TYPE_UINT16 = 12;
constexpr uint32_t QUAD_VERTICES = 4;
// Two triangles over the corners in the order WriteRectangle writes them: top left, top right,
// bottom right, bottom left.
constexpr uint16_t QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};
constexpr float WHITE[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// One vertex stream of elements of one component: stride, count, its type
// and semantic at offset 0. A size change lets go of the block's buffers.
PResult InitializeStream(geometry::PDataBlockD3D11& block, uint32_t stride, uint32_t count, uint8_t type,
                         geometry::PRenderDataType* semantic) {
    if (PResult result = block.initialize(stride, count, 1); result != PE_NOERR) return result;
    block.m_streams[0].m_offset = 0;
    block.m_streams[0].m_type = type;
    block.m_streams[0].m_renderDataType = semantic;
    block.updateDataSize();
    return PE_NOERR;
}

}  // namespace

// Rectangles already written keep their old corners; they must be set again to follow new metrics.
void SetPolyScreenMetrics(float width, float height, float aspect, float verticalScale) {
    s_metrics = {width, height, aspect, verticalScale};
}

PolyScreenMetrics GetPolyScreenMetrics() { return s_metrics; }

// ---- CPolyBase ----

CPolyBase::CPolyBase() = default;

// The list lets go of its material before the private cluster destroys it. For CPolygon2D and
// CPolygon3D the derived destructor has already deleted the cluster m_sourceCluster points to, so
// it must not be read here.
CPolyBase::~CPolyBase() {
    m_mesh.clear();
    m_materialList.m_materials.resize(0);
    m_privateCluster.destroyAllInstanceLists();
}

// The texture is stored first because CreateMaterial binds it, and the colour scale comes after
// the material it is written to. The quad is marked visible only once all parts exist.
PResult CPolyBase::Setup(Zodiv::PCluster* cluster, PEffectVariant* variant, PTexture2D* texture, bool textured) {
    m_sourceCluster = cluster;
    m_texture = texture;
    if (PResult result = CreateMaterial(variant); result != PE_NOERR) return result;
    if (PResult result = BuildMesh(textured); result != PE_NOERR) return result;
    SetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
    m_visible = true;
    return PE_NOERR;
}

// The material is made in the private cluster, so each quad has its own parameters and a colour
// scale set on one does not reach another.
PResult CPolyBase::CreateMaterial(PEffectVariant* variant) {
    m_material = variant != nullptr ? variant->createMaterial(&m_privateCluster) : nullptr;
    if (m_material == nullptr) return Zodiv::PE_RESOURCE;
    if (PResult result = m_materialList.m_materials.resize(1); result != PE_NOERR) return result;
    m_materialList.setMaterial(0, m_material);
    const PShaderParameterDefinition* textureParameter = FindShaderParameter(variant, "baseTexture");
    // Looked up before the early return below, so a quad without a texture still has its sampler
    // parameter for SetSamplerState.
    m_samplerParameter = FindShaderParameter(variant, "baseTextureSampler");
    // A shader without "baseTexture", or a quad without a texture, is no error: the material is
    // used as it is.
    if (textureParameter == nullptr || m_texture == nullptr) return PE_NOERR;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_texture = m_texture;
    return PParameterBuffer::setTextureParameter(m_material->m_parameterBuffer, textureParameter, &record);
}

// Lays out one segment as separate streams: position, texture coordinates and colour when
// textured, else position and colour. Colours are therefore stream 2 or stream 1, which is why
// CPolygon2D has its own SetVertexColors. Sizes that already fit are not resized, so it can run
// again.
PResult CPolyBase::BuildMesh(bool textured) {
    if (m_mesh.m_meshSegments.getCount() != 1) {
        if (PResult result = m_mesh.m_meshSegments.resize(1); result != PE_NOERR) return result;
    }
    geometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
    segment.m_primitiveType = geometry::PPRIMITIVE_TRIANGLES;
    if (segment.m_vertexData.getCount() != 3) {
        if (PResult result = segment.m_vertexData.resize(3); result != PE_NOERR) return result;
    }
    PResult result = InitializeStream(segment.m_vertexData[0], 12, QUAD_VERTICES, TYPE_FLOAT3,
                                      &geometry::g_renderDataTypeVertex);
    if (result == PE_NOERR && textured) {
        result = InitializeStream(segment.m_vertexData[1], 8, QUAD_VERTICES, TYPE_FLOAT2, &geometry::g_renderDataTypeST);
        if (result == PE_NOERR) {
            result = InitializeStream(segment.m_vertexData[2], 16, QUAD_VERTICES, TYPE_FLOAT4,
                                      &geometry::g_renderDataTypeColor);
        }
    } else if (result == PE_NOERR) {
        result = InitializeStream(segment.m_vertexData[1], 16, QUAD_VERTICES, TYPE_FLOAT4,
                                  &geometry::g_renderDataTypeColor);
    }
    if (result != PE_NOERR) return result;

    geometry::PIndexDataBlockD3D11& indices = segment.m_indexData;
    // The indices 0 to 3 name the four vertices; six of 16 bits make the 12 bytes copied below.
    indices.m_minimumIndex = 0;
    indices.m_maximumIndex = 3;
    indices.m_elementCount = 6;
    indices.m_type = TYPE_UINT16;
    indices.updateDataSize();
    if (!indices.isBound() && (result = indices.bind()) != PE_NOERR) return result;
    geometry::PDataBlockMapping mapping;
    if ((result = indices.beginWrite(&mapping)) != PE_NOERR) return result;
    std::memcpy(mapping.m_pointer, QUAD_INDICES, sizeof(QUAD_INDICES));
    if ((result = indices.endWrite(&mapping)) != PE_NOERR) return result;
    return CreateMeshInstance();
}

// A second call sets up the same instance again instead of making another, so pointers to it stay
// good.
PResult CPolyBase::CreateMeshInstance() {
    if (m_meshInstance == nullptr) {
        m_meshInstance = MakeInCluster<PMeshInstance>(m_privateCluster, &m_mesh);
        if (m_meshInstance == nullptr) return Zodiv::PE_OUT_OF_MEMORY;
    } else if (PResult result = m_meshInstance->initialize(&m_mesh); result != PE_NOERR) {
        return result;
    }
    // The instance points at members of this object, the material list and the mesh, so the object
    // must not move while the instance is in use.
    m_meshInstance->m_materialSet = &m_materialList;
    return PE_NOERR;
}

// All vertex data goes through here. The count is in floats and may be less than the stream holds,
// never more: a texture coordinate stream of 4 vertices with 8 bytes takes the 8 floats of
// SetUVRect.
PResult CPolyBase::WriteStream(uint32_t stream, const float* data, uint32_t floatCount) {
    if (m_mesh.m_meshSegments.getCount() == 0) return Zodiv::PE_NOT_INITIALIZED;
    geometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
    if (stream >= segment.m_vertexData.getCount()) return Zodiv::PE_OUT_OF_RANGE;
    geometry::PDataBlockD3D11& block = segment.m_vertexData[stream];
    if (floatCount * 4 > block.m_dataSize) return Zodiv::PE_OUT_OF_RANGE;
    // Buffers are made at the first write, and again after a stream has been set up with a new
    // size.
    if (!block.isBound()) {
        if (PResult result = block.bind(); result != PE_NOERR) return result;
    }
    geometry::PDataBlockMapping mapping;
    // The caller gets the error of beginWrite, not what endWrite returns after it.
    if (PResult result = block.beginWrite(&mapping); result != PE_NOERR) {
        block.endWrite(&mapping);
        return result;
    }
    std::memcpy(mapping.m_pointer, data, floatCount * sizeof(float));
    return block.endWrite(&mapping);
}

// Takes a rectangle in fractions of the screen, from the top left with y down, and writes corners
// in the -1 to 1 range with y up. The angle is in radians, and a positive one turns clockwise on
// the screen.
PResult CPolyBase::WriteRectangle(float x, float y, float w, float h, float angle, float pivotX, float pivotY,
                                  float scale) {
    // For x, y = 0.25 and w, h = 0.5 this gives left -0.5, top 0.5, and width and height 1, so the
    // corners run from -0.5 to 0.5. A pivot of 0.5, 0.5 becomes 0, 0.
    const float left = 2.0f * x - 1.0f, top = 1.0f - 2.0f * y, width = 2.0f * w, height = 2.0f * h;
    const float px = 2.0f * pivotX - 1.0f, py = 1.0f - 2.0f * pivotY;
    const float cornersX[4] = {left - px, left + width - px, left + width - px, left - px};
    const float cornersY[4] = {top - py, top - py, top - height - py, top - height - py};
    // The turn happens in pixels: y is stretched to x's scale first.
    const float s = std::sin(-angle), c = std::cos(-angle), aspect = s_metrics.m_aspect;
    float positions[12];
    for (uint32_t i = 0; i < 4; ++i) {
        const float cx = cornersX[i], cy = cornersY[i];
        positions[3 * i + 0] = cx * c - cy * s / aspect + px;
        // The scale is applied after the pivot is added back, so it squeezes towards the middle of
        // the screen and not towards the pivot.
        positions[3 * i + 1] = (cx * s * aspect + cy * c + py) * scale;
        positions[3 * i + 2] = 0.0f;
    }
    return WriteStream(0, positions, 12);
}

PResult CPolyBase::SetRectRotate(float x, float y, float w, float h, float angle, float pivotX, float pivotY) {
    return WriteRectangle(x, y, w, h, angle, pivotX, pivotY, s_metrics.m_verticalScale);
}

// The pivot is the rectangle's own middle, so turning it leaves its place on the screen unchanged.
PResult CPolyBase::SetRectRotateCenter(float x, float y, float w, float h, float angle) {
    return SetRectRotate(x, y, w, h, angle, x + w / 2.0f, y + h / 2.0f);
}

PResult CPolyBase::SetRect(float x, float y, float w, float h) { return SetRectRotateCenter(x, y, w, h, 0.0f); }

// The rectangle is in texels, so a texture is needed for its size. CPolygon2D, set up without one,
// leaves here before its stream 1, which holds colours, could be overwritten.
PResult CPolyBase::SetUVRect(float u, float v, float w, float h) {
    if (m_texture == nullptr) return Zodiv::PE_NULL_POINTER;
    const float tw = float(m_texture->m_width), th = float(m_texture->m_height);
    // The t axis runs upwards, hence the 1 - v. In a 256 x 128 texture, the rectangle 64, 32, 128,
    // 64 gives s from 0.25 to 0.75 and t from 0.75 down to 0.25.
    const float s0 = u / tw, s1 = (u + w) / tw, t0 = 1.0f - v / th, t1 = 1.0f - (v + h) / th;
    const float st[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    return WriteStream(1, st, 8);
}

// Four RGBA colours in corner order, from the top left clockwise.
PResult CPolyBase::SetVertexColors(const float colours[16]) { return WriteColours(2, colours); }

PResult CPolyBase::SetColor(float r, float g, float b, float a) {
    const float colours[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    return SetVertexColors(colours);
}

// Having no material, or a shader without "ColorScale", counts as success, so callers need not
// know which shader a quad uses.
PResult CPolyBase::SetColorScale(float r, float g, float b, float a) {
    if (m_material == nullptr) return PE_NOERR;
    const PShaderParameterDefinition* parameter = FindShaderParameter(m_material->m_effectVariant, "ColorScale");
    if (parameter == nullptr) return PE_NOERR;
    const float scale[4] = {r, g, b, a};
    return PParameterBuffer::setParameter(m_material->m_parameterBuffer, parameter, scale, uint32_t(sizeof(scale)));
}

PResult CPolyBase::SetSamplerState(int32_t index) {
    if (index == m_samplerIndex) return PE_NOERR;
    // The index is noted even when there is nothing to set it on, and the same index then returns
    // early. Call this after Setup, not before.
    m_samplerIndex = index;
    if (m_material == nullptr || m_samplerParameter == nullptr) return PE_NOERR;
    return PParameterBuffer::setSamplerParameter(m_material->m_parameterBuffer, m_samplerParameter,
                                                 GetSharedSamplerState(index));
}

// ---- C2DObject ----

PResult C2DObject::Create(Zodiv::PCluster* cluster, int32_t shaderIndex) {
    // Takes the first texture in the cluster. With none, the object is still made, but its texture
    // coordinates are not written.
    PTexture2D* texture = static_cast<PTexture2D*>(FindFirstInstance(cluster, Zodiv::GetTypeDescriptor<PTexture2D>()));
    const PResult result = Setup(cluster, TShaderCtrl::GetEffectVariant(shaderIndex), texture, true);
    if (result != PE_NOERR) return result;
    // All four corners fall on one point, so nothing shows until a real rectangle is set.
    SetRectRotate(0, 0, 0, 0, 0, 0, 0);
    if (texture != nullptr) SetUVRect(0, 0, float(texture->m_width), float(texture->m_height));
    SetVertexColors(WHITE);
    return PE_NOERR;
}

// ---- CPolygon2D ----

CPolygon2D::CPolygon2D(int32_t shaderIndex) : m_extraCluster(new Zodiv::PCluster) {
    // Setup is told there is no texture, which gives the two-stream layout; a failure leaves
    // before the visible flag is set.
    if (Setup(m_extraCluster, TShaderCtrl::GetEffectVariant(shaderIndex), nullptr, false) != PE_NOERR) return;
    SetRectRotate(0, 0, 0, 0, 0, 0, 0);
    SetVertexColors(WHITE);
}

CPolygon2D::~CPolygon2D() { delete m_extraCluster; }

// Passes 1 for the vertical scale, so these rectangles ignore the one in the screen metrics but
// still use its aspect for turning.
PResult CPolygon2D::SetRectRotate(float x, float y, float w, float h, float angle, float pivotX, float pivotY) {
    return WriteRectangle(x, y, w, h, angle, pivotX, pivotY, 1.0f);
}

PResult CPolygon2D::SetRect(float x, float y, float w, float h) {
    return SetRectRotate(x, y, w, h, 0.0f, x + w / 2.0f, y + h / 2.0f);
}

PResult CPolygon2D::SetVertexColors(const float colours[16]) { return WriteColours(1, colours); }

PResult CPolygon2D::SetColor(float r, float g, float b, float a) {
    const float colours[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    return SetVertexColors(colours);
}

// ---- CPolygon3D ----

CPolygon3D::CPolygon3D(const Attribute* attributes, int32_t attributeCount, int32_t primitiveType,
                       int32_t vertexCount, int32_t shaderIndex)
    : m_extraCluster(new Zodiv::PCluster) {
    m_sourceCluster = m_extraCluster;
    if (m_mesh.m_meshSegments.getCount() != 1 && m_mesh.m_meshSegments.resize(1) != PE_NOERR) return;
    geometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
    segment.m_primitiveType = primitiveType;
    if (m_materialList.m_materials.resize(1) != PE_NOERR) return;
    // This material comes from TShaderCtrl and not from the private cluster, so a parameter
    // changed on it is not this polygon's alone.
    m_materialList.setMaterial(0, TShaderCtrl::GetMaterial(shaderIndex));
    if (CreateMeshInstance() != PE_NOERR) return;
    m_worldMatrix = MakeInCluster<Zodiv::PWorldMatrix>(m_privateCluster);
    m_bounds = MakeInCluster<PMeshInstanceBounds>(m_privateCluster, m_meshInstance);
    if (m_worldMatrix == nullptr || m_bounds == nullptr) return;
    // The instance and its bounds share one world matrix, so moving the polygon moves what is
    // drawn and what is culled together.
    m_meshInstance->m_localToWorldMatrix = m_worldMatrix;
    const float minimum[3] = {-1, -1, -1}, size[3] = {1, 1, 1};
    m_bounds->setMinAndSize(minimum, size);
    m_bounds->m_worldMatrix = m_worldMatrix;
    m_bounds->m_meshInstance = m_meshInstance;
    m_visible = true;

    // The count fixes the size of every stream; SetVertices can later draw fewer vertices but not
    // more.
    m_vertexCount = vertexCount;
    if (attributeCount < 0 || segment.m_vertexData.resize(uint32_t(attributeCount)) != PE_NOERR) return;
    for (int32_t i = 0; i < attributeCount; ++i) {
        const uint32_t type = attributes[i].m_dataType;
        InitializeStream(segment.m_vertexData[uint32_t(i)], Zodiv::PRendering::GetDataTypeSize(type), uint32_t(vertexCount),
                         uint8_t(type), attributes[i].m_semantic);
    }
    // The instance was first made while the segment had no streams, so it is set up again now that
    // they are there.
    m_meshInstance->initialize(&m_mesh);
}

CPolygon3D::~CPolygon3D() { delete m_extraCluster; }

// Splits interleaved source vertices into the segment's streams. The source must have its
// attributes packed without gaps, in the order given to the constructor. A failure part-way leaves
// the earlier streams already rewritten.
PResult CPolygon3D::SetVertices(const float* vertices, int32_t n) {
    if (vertices == nullptr) return Zodiv::PE_NULL_POINTER;
    if (n < 1 || n > m_vertexCount || m_mesh.m_meshSegments.getCount() != 1) return Zodiv::PE_INVALID;
    geometry::PMeshSegment& segment = m_mesh.m_meshSegments[0];
    uint32_t stride = 0;  // floats per source vertex
    // Counts in 4-byte units: a position of 3 floats and a colour of 4 give 7, so the colour of
    // vertex 2 starts at 2 x 7 + 3 = 17.
    for (const geometry::PDataBlockD3D11& block : segment.m_vertexData) stride += block.m_stride / 4;
    uint32_t offset = 0;
    // Trails and blood marks have hundreds of vertices: the stream is gathered
    // in a buffer that grows to the largest polygon drawn.
    thread_local std::vector<float> scratch;
    for (uint32_t s = 0; s < segment.m_vertexData.getCount(); ++s) {
        const uint32_t width = segment.m_vertexData[s].m_stride / 4;
        const uint32_t floats = width * uint32_t(m_vertexCount);
        // Shared by all polygons on the thread and never shrunk, so it may be larger than this
        // stream; WriteStream is given the exact count.
        if (scratch.size() < floats) scratch.resize(floats);
        for (int32_t v = 0; v < m_vertexCount; ++v) {
            // Vertices past n repeat the last one. The triangles they make have no area, so a
            // stream of fixed size can show a shorter polygon.
            const int32_t source = v < n ? v : n - 1;
            std::memcpy(&scratch[uint32_t(v) * width], vertices + uint32_t(source) * stride + offset, width * 4);
        }
        if (PResult result = WriteStream(s, scratch.data(), floats); result != PE_NOERR) return result;
        offset += width;
    }
    return PE_NOERR;
}

// The flag stops DrawPolyBase and the cut link takes the polygon out of culling, so both ways of
// drawing it follow the one call.
void CPolygon3D::SetVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    if (m_bounds != nullptr) m_bounds->m_meshInstance = visible ? m_meshInstance : nullptr;
}

// ---- Drawing ----

PolyDrawHandle SetupAlphaBlendState(PRendererBase* renderer) {
    renderer->setColorWriteMask(true, true, true, true);
    renderer->setCullMode(0);
    renderer->setDepthTest(true, 7);
    // Depth is tested but not written, so a quad can be hidden by the scene yet does not hide what
    // is drawn after it.
    renderer->setDepthWrite(false);
    renderer->setBlendFunc(true, 6, 7);
    // The handle carries the renderer alone, not the states. If other drawing changes them in
    // between, this has to be called again.
    return {renderer};
}

PResult DrawPolyBase(const PolyDrawHandle& handle, const CPolyBase* quad) {
    // A missing or hidden quad is not an error, so callers can draw without testing first.
    if (quad == nullptr || !quad->IsVisible()) return PE_NOERR;
    PRendererBase* renderer = handle.m_renderer;
    // The pass type selects how the mesh is drawn and is not put back afterwards; drawing for
    // another pass must set its own.
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    return renderer->renderMeshInstance(quad->GetMeshInstance(), &quad->GetMaterialList(), nullptr,
                                        renderer->getFrameCounter());
}

}  // namespace vor::zodiv
