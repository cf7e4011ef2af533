/*
 * Hands a fixed list of shadow maps out to the splits of shadow casters. The list is sized with
 * setShadowMapCount and filled with setShadowMap; assignShadowMaps then updates each caster's
 * matrices and gives out maps in order through a running index. A combined caster packs all its
 * splits into one map as tiles, other casters use one map per split, and splits left over when the
 * list runs out get a null map.
 */
#include "Rendering/ZodivRenderingShadowRenderer.h"

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivCluster.h"

namespace Zodiv::PRendering {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

ZODIV_CONCRETE_CLASS(PShadowRenderer, PBase) {}
ZODIV_CONCRETE_CLASS(PForwardShadowRenderer, PShadowRenderer) {}

// The texture and its render target are both created in the given cluster. Null is returned
// without a cluster, when the texture cannot be created, or when it cannot be given its size and
// format.
PRenderTarget* PShadowRenderer::createShadowMap(PCluster* cluster, uint32_t size) {
    if (cluster == nullptr) return nullptr;
    auto* texture = static_cast<PTexture2D*>(cluster->create(GetTypeDescriptor<PTexture2D>()).m_object);
    if (texture == nullptr) return nullptr;
    if (texture->setDimensions(size, size, PTextureFormat::Find("DEPTH24"), 0) != PE_NOERR) return nullptr;
    texture->m_textureFlags &= ~PTEXTURE_AUTOMATIC_MIPMAPS;
    texture->updateMaxMipLevel();
    return createRenderTarget(cluster, texture);
}

PResult PShadowRenderer::setShadowMapCount(uint32_t count) {
    if (count == m_shadowMaps.getCount()) return PE_NOERR;
    return m_shadowMaps.resize(count);
}

// An index beyond the current count is silently ignored, so setShadowMapCount has to come first.
void PShadowRenderer::setShadowMap(uint32_t index, PRenderTarget* target) {
    if (index < m_shadowMaps.getCount()) m_shadowMaps[index] = target;
}

namespace {

void MapSize(const PRenderTarget* map, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    if (map != nullptr) map->getDimensions(width, height);
}

// Every split of the caster in one map, in tiles from the bottom left,
// row by row; each split's map matrix squeezed into its tile.
void AssignTiles(PShadowCaster& caster, PRenderTarget* map) {
    const uint32_t count = caster.m_splits.getCount();
    if (count == 0) return;
    uint32_t columns = 1, rows = 1;
    // Doubles columns and rows in turn, columns first, until every split has a tile: 2 splits give
    // 2 by 1, 3 or 4 give 2 by 2, and 5 give 4 by 2.
    while (columns * rows < count) {
        columns *= 2;
        if (columns * rows < count) rows *= 2;
    }
    uint32_t width, height;
    MapSize(map, &width, &height);
    const uint32_t w = width / columns, h = height / rows;
    for (uint32_t i = 0; i < count; ++i) {
        PShadowCaster::PShadowSplit& split = caster.m_splits[i];
        const uint32_t a = i % columns, b = i / columns;
        split.m_shadowMap = map;
        split.m_viewport[0] = w * a;
        split.m_viewport[1] = h * b;
        split.m_viewport[2] = w;
        split.m_viewport[3] = h;
        // Viewport rows count from the bottom, texture rows from the top.
        const Matrix4 tile(Vector4(1.0f / float(columns), 0.0f, 0.0f, 0.0f),
                           Vector4(0.0f, 1.0f / float(rows), 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                           Vector4(float(w * a) / float(width), float(height - h * b - h) / float(height), 0.0f, 1.0f));
        // The tile matrix stands on the left, so it acts on finished map coordinates. In a 2048
        // map with 2 by 2 tiles, split 0 has its viewport at (0, 0) and a texture offset of (0,
        // 0.5); split 3 has its viewport at (1024, 1024) and an offset of (0.5, 0).
        split.m_worldToShadowMap = tile * split.m_worldToShadowMap;
    }
}

}  // namespace

// One index runs through all casters, so those the cursor reaches first take their maps first and
// later ones may go without.
void PShadowRenderer::assignShadowMaps(const PWorld& world, const PCamera* camera) {
    uint32_t next = 0;
    for (PWorldInstanceCursor cursor(world, GetTypeDescriptor<PShadowCaster>()); !cursor.atEnd();) {
        auto* caster = static_cast<PShadowCaster*>(static_cast<PBase*>(cursor.object()));
        cursor.advance(1);
        assignCasterMaps(*caster, camera, next);
    }
}

// Starts from the first map on each call, so two casters assigned this way one after the other
// receive the same maps.
void PShadowRenderer::assignShadowMaps(PShadowCaster& caster, const PCamera* camera) {
    uint32_t next = 0;
    assignCasterMaps(caster, camera, next);
}

void PShadowRenderer::assignCasterMaps(PShadowCaster& caster, const PCamera* camera, uint32_t& next) {
    if (caster.m_light == nullptr) return;
    // Must come before the tiling below, which multiplies into the map matrices that this call
    // writes.
    caster.updateSplits(camera);  // a failed update keeps its last matrices

    const uint32_t mapCount = m_shadowMaps.getCount();
    const PLightType* lightType = caster.m_light->m_lightType;
    const bool mapped = lightType == &GetSpotLightType() || lightType == &GetDirectionalLightType();
    const uint32_t count = caster.m_splits.getCount();
    if (caster.m_shadowCasterType == &GetCombinedCascadedShadowMapType()) {
        if (next >= mapCount || !mapped) {
            for (uint32_t i = 0; i < count; ++i) caster.m_splits[i].m_shadowMap = nullptr;
        } else {
            AssignTiles(caster, m_shadowMaps[next++]);
        }
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        PShadowCaster::PShadowSplit& split = caster.m_splits[i];
        // With three maps and a caster of four separate splits, splits 0 to 2 get maps and split 3
        // gets null. The loop goes on after the list runs out so that no split holds on to a map
        // from an earlier assignment.
        if (next >= mapCount || !mapped) {
            split.m_shadowMap = nullptr;
            continue;
        }
        PRenderTarget* map = m_shadowMaps[next++];
        split.m_shadowMap = map;
        split.m_viewport[0] = split.m_viewport[1] = 0;
        MapSize(map, &split.m_viewport[2], &split.m_viewport[3]);
    }
}

}  // namespace Zodiv::PRendering
