/*
 * Builds quads that cover the whole target as ordinary mesh instances and draws two of them, a
 * white fill and a brightness overlay. CreateQuad gives a quad its own cluster, BuildQuadMesh
 * makes mesh and instance in it, and FillStream uploads the vertices. The material is not part of
 * the build: the draw functions fetch it from TShaderCtrl, set its parameters and put it into the
 * quad's set just before rendering. A quad that was not created, or was released, is skipped by
 * its draw function with PE_NOERR.
 */
#include "OverlayQuads.h"

#include <cstring>
#include <new>

#include "ClusterObject.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "DrawingOptions.h"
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
// Same vertex order as the positions; the second coordinate runs from 1 at the top to 0 at the
// bottom.
constexpr float TEXTURE_COORDINATES[8] = {0, 1, 1, 1, 0, 0, 1, 0};

// The cluster holds the mesh and the instance, so both pointers end with it. The instance points
// at m_materials, so a quad must stay at its address while it is built.
struct OverlayQuad {
    Zodiv::PCluster* m_cluster = nullptr;
    geometry::PMesh* m_mesh = nullptr;
    PMeshInstance* m_instance = nullptr;
    geometry::PMaterialSet m_materials;
    bool m_on = false;
};
OverlayQuad s_white;
OverlayQuad s_brightness;

PResult FillStream(geometry::PDataBlockD3D11& block, const QuadStream& stream) {
    // Room for 4 vertices in a single stream. The type and semantic have to be filled in before
    // the size is updated and the block is bound, and the block is bound before it is written.
    if (PResult result = block.initialize(stream.m_stride, 4, 1); result != PE_NOERR) return result;
    block.m_streams[0].m_type = stream.m_type;
    block.m_streams[0].m_renderDataType = stream.m_semantic;
    block.updateDataSize();
    if (PResult result = block.bind(); result != PE_NOERR) return result;
    geometry::PDataBlockMapping mapping;
    if (PResult result = block.beginWrite(&mapping); result != PE_NOERR) {
        // The write is closed even when opening it failed, and the caller gets the error of
        // beginWrite.
        block.endWrite(&mapping);
        return result;
    }
    // The source has to hold four whole vertices: the positions with stride 12 copy 48 bytes,
    // which is their 12 floats.
    std::memcpy(mapping.m_pointer, stream.m_data, stream.m_stride * 4);
    return block.endWrite(&mapping);
}

void DeleteQuad(OverlayQuad& quad) {
    quad.m_on = false;
    // The mesh lives in the cluster, so it has to be cleared before the cluster is deleted. A null
    // mesh is accepted, which lets this also tidy up a quad whose build stopped early.
    ClearQuadMesh(quad.m_mesh);
    delete quad.m_cluster;
    quad.m_cluster = nullptr;
    quad.m_mesh = nullptr;
    quad.m_instance = nullptr;
}

PResult CreateQuad(OverlayQuad& quad, bool textured) {
    // A cluster that is still there means a finished quad, since a failed build and a release both
    // set it back to null. Creating again therefore just switches it on.
    if (quad.m_cluster != nullptr) {
        quad.m_on = true;
        return PE_NOERR;
    }
    quad.m_cluster = new (std::nothrow) Zodiv::PCluster;
    if (quad.m_cluster == nullptr) return Zodiv::PE_OUT_OF_MEMORY;
    // The strides match the tables: 3, 4 and 2 floats for each vertex. The texture coordinates
    // stand last so that an untextured quad can leave them out by passing a count of 2.
    const QuadStream streams[3] = {{12, 2, &geometry::g_renderDataTypeVertex, POSITIONS},
                                   {16, 3, &geometry::g_renderDataTypeColor, COLOURS},
                                   {8, 1, &geometry::g_renderDataTypeST, TEXTURE_COORDINATES}};
    if (PResult result =
            BuildQuadMesh(*quad.m_cluster, streams, textured ? 3 : 2, quad.m_materials, &quad.m_mesh, &quad.m_instance);
        result != PE_NOERR) {
        DeleteQuad(quad);
        return result;
    }
    quad.m_on = true;
    return PE_NOERR;
}

}  // namespace

// On failure nothing is undone here: the mesh pointer is stored first so that the caller can clear
// the partly built mesh and then delete the cluster. The material set has to outlive the instance,
// which keeps its address.
PResult BuildQuadMesh(Zodiv::PCluster& cluster, const QuadStream* streams, uint32_t streamCount,
                      geometry::PMaterialSet& materials, geometry::PMesh** mesh, PMeshInstance** instance) {
    *mesh = MakeInCluster<geometry::PMesh>(cluster);
    *instance = nullptr;
    if (*mesh == nullptr || (*mesh)->m_meshSegments.resize(1) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    geometry::PMeshSegment& segment = (*mesh)->m_meshSegments[0];
    segment.m_primitiveType = geometry::PPRIMITIVE_TRIANGLE_STRIP;
    if (segment.m_vertexData.resize(streamCount) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < streamCount; ++i) {
        if (PResult result = FillStream(segment.m_vertexData[i], streams[i]); result != PE_NOERR) return result;
    }
    *instance = MakeInCluster<PMeshInstance>(cluster, *mesh);
    // One slot for the one segment. It gets its material later, from setMaterial(0, ...) at draw
    // time.
    if (*instance == nullptr || materials.m_materials.resize(1) != PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    (*instance)->m_materialSet = &materials;
    return PE_NOERR;
}

void ClearQuadMesh(geometry::PMesh* mesh) {
    if (mesh != nullptr) mesh->clear();
}

PResult CreateWhiteQuad() { return CreateQuad(s_white, true); }
void ReleaseWhiteQuad() { DeleteQuad(s_white); }
bool IsWhiteQuadOn() { return s_white.m_on; }

PResult CreateBrightnessQuad() { return CreateQuad(s_brightness, false); }
void ReleaseBrightnessQuad() { DeleteQuad(s_brightness); }
bool IsBrightnessQuadOn() { return s_brightness.m_on; }

PResult DrawWhiteFill(PRendererBase* renderer, PTexture2D* source) {
    // A source texture means there is nothing to fill, and that counts as success.
    if (!s_white.m_on || source != nullptr || renderer == nullptr) return PE_NOERR;
    PMaterial* material = TShaderCtrl::GetMaterial(0);
    if (material == nullptr) return PE_NOERR;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetMaterialParameter(material, "ColorScale", white);
    // Sets the texture to none, so the fill does not depend on one given to this material before.
    SetTextureParameter(material, "baseTexture", nullptr, nullptr, 0);
    s_white.m_materials.setMaterial(0, material);
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    return renderer->renderMeshInstance(s_white.m_instance, &s_white.m_materials, nullptr, renderer->getFrameCounter());
}

void GetBrightnessOverlayColour(float option, float out[4]) {
    // Cuts the option down to whole steps, with level 5 as the neutral one. Option 0 gives level
    // 0, black with alpha 5 x 0.48 x 0.25 = 0.6; option 0.6 gives 5.4, so level 5 and alpha 0;
    // option 1 gives level 9, white with alpha 5 x 0.08 x 0.25 = 0.1.
    const int32_t level = int32_t(option * 9.0f);
    const float shade = level > 5 ? 1.0f : 0.0f;
    out[0] = out[1] = out[2] = shade;
    if (level < 5) out[3] = float(5 - level) * 0.48f * 0.25f;
    else if (level == 5) out[3] = 0.0f;
    else out[3] = float(level - 4) * 0.08f * 0.25f;
}

PResult DrawBrightnessOverlay(PRendererBase* renderer) {
    if (!s_brightness.m_on || renderer == nullptr) return PE_NOERR;
    PMaterial* material = TShaderCtrl::GetMaterial(1);
    if (material == nullptr) return PE_NOERR;
    float colour[4];
    // The option is read at each draw, so a change shows at once without building the quad again.
    GetBrightnessOverlayColour(GetDrawingBrightness(), colour);
    SetMaterialParameter(material, "ColorScale", colour);
    s_brightness.m_materials.setMaterial(0, material);
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    return renderer->renderMeshInstance(s_brightness.m_instance, &s_brightness.m_materials, nullptr,
                                        renderer->getFrameCounter());
}

}  // namespace vor::zodiv
