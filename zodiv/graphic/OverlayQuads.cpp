#include "OverlayQuads.h"

#include <cstring>
#include <new>

#include "ClusterObject.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Serialization/ZodivCluster.h"
#include "ShaderCtrl.h"

namespace vor::zodiv {

using Zodiv::PE_NOERR;
using Zodiv::PResult;
using namespace Zodiv::PRendering;
namespace geometry = Zodiv::PGeometry;

namespace {

// A strip over the whole target: top left, top right, bottom left, bottom right.
constexpr float POSITIONS[12] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
constexpr float COLOURS[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr float TEXTURE_COORDINATES[8] = {0, 1, 1, 1, 0, 0, 1, 0};

struct OverlayQuad {
    Zodiv::PCluster* m_cluster = nullptr;
    geometry::PMesh* m_mesh = nullptr;
    PMeshInstance* m_instance = nullptr;
    geometry::PMaterialSet m_materials;
    bool m_on = false;
};
OverlayQuad s_white;

PResult FillStream(geometry::PDataBlockD3D11& block, uint32_t stride, uint8_t type, geometry::PRenderDataType* semantic,
                   const float* data) {
    if (PResult result = block.initialize(stride, 4, 1); result != PE_NOERR) return result;
    block.m_streams[0].m_type = type;
    block.m_streams[0].m_renderDataType = semantic;
    block.updateDataSize();
    if (PResult result = block.bind(); result != PE_NOERR) return result;
    geometry::PDataBlockMapping mapping;
    if (PResult result = block.beginWrite(&mapping); result != PE_NOERR) {
        block.endWrite(&mapping);
        return result;
    }
    std::memcpy(mapping.m_pointer, data, stride * 4);
    return block.endWrite(&mapping);
}

PResult BuildWhiteQuad(OverlayQuad& quad) {
    quad.m_mesh = MakeInCluster<geometry::PMesh>(*quad.m_cluster);
    if (quad.m_mesh == nullptr || quad.m_mesh->m_meshSegments.resize(1) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    geometry::PMeshSegment& segment = quad.m_mesh->m_meshSegments[0];
    segment.m_primitiveType = geometry::PPRIMITIVE_TRIANGLE_STRIP;
    if (segment.m_vertexData.resize(3) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    PResult result = FillStream(segment.m_vertexData[0], 12, 2, &geometry::g_renderDataTypeVertex, POSITIONS);
    if (result == PE_NOERR) result = FillStream(segment.m_vertexData[1], 16, 3, &geometry::g_renderDataTypeColor, COLOURS);
    if (result == PE_NOERR) {
        result = FillStream(segment.m_vertexData[2], 8, 1, &geometry::g_renderDataTypeST, TEXTURE_COORDINATES);
    }
    if (result != PE_NOERR) return result;
    quad.m_instance = MakeInCluster<PMeshInstance>(*quad.m_cluster, quad.m_mesh);
    if (quad.m_instance == nullptr || quad.m_materials.m_materials.resize(1) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    quad.m_instance->m_materialSet = &quad.m_materials;
    return PE_NOERR;
}

void DeleteQuad(OverlayQuad& quad) {
    quad.m_on = false;
    // A mesh built at run time owns its arrays: its blocks go before the cluster.
    if (quad.m_mesh != nullptr) quad.m_mesh->clear();
    delete quad.m_cluster;
    quad.m_cluster = nullptr;
    quad.m_mesh = nullptr;
    quad.m_instance = nullptr;
}

}  // namespace

PResult CreateWhiteQuad() {
    if (s_white.m_cluster != nullptr) {
        s_white.m_on = true;
        return PE_NOERR;
    }
    s_white.m_cluster = new (std::nothrow) Zodiv::PCluster;
    if (s_white.m_cluster == nullptr) return Zodiv::PE_OUT_OF_MEMORY;
    if (PResult result = BuildWhiteQuad(s_white); result != PE_NOERR) {
        DeleteQuad(s_white);
        return result;
    }
    s_white.m_on = true;
    return PE_NOERR;
}

void ReleaseWhiteQuad() { DeleteQuad(s_white); }

bool IsWhiteQuadOn() { return s_white.m_on; }

PResult DrawWhiteFill(PRendererBase* renderer, PTexture2D* source) {
    if (!s_white.m_on || source != nullptr || renderer == nullptr) return PE_NOERR;
    PMaterial* material = TShaderCtrl::GetMaterial(0);
    if (material == nullptr) return PE_NOERR;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetMaterialParameter(material, "ColorScale", white);
    SetTextureParameter(material, "baseTexture", nullptr, nullptr, 0);
    s_white.m_materials.setMaterial(0, material);
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    return renderer->renderMeshInstance(s_white.m_instance, &s_white.m_materials, nullptr, renderer->getFrameCounter());
}

}  // namespace vor::zodiv
