#pragma once
// Shadow renderers own the list of shadow maps of a scene and hand them out
// to the world's shadow casters once per frame, after fitting each caster's
// splits to the camera. The maps themselves live in the cluster that made them.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCamera;
class PCluster;
class PWorld;
}  // namespace Zodiv

namespace Zodiv::PRendering {

class PRenderTarget;
class PShadowCaster;

class PShadowRenderer : public PBase {
    ZODIV_CLASS(PShadowRenderer);

public:
    // A square "DEPTH24" texture without mip levels and a target over it, both
    // in the cluster; null on any failure. Device objects come later, as for
    // any cluster object.
    static PRenderTarget* createShadowMap(PCluster* cluster, uint32_t size);
    // count null entries (the old ones are dropped); the same count changes
    // nothing; 13 without memory.
    PResult setShadowMapCount(uint32_t count);
    // Ignored at or past the count.
    void setShadowMap(uint32_t index, PRenderTarget* target);
    uint32_t getShadowMapCount() const { return m_shadowMaps.getCount(); }
    PRenderTarget* getShadowMap(uint32_t index) const {
        return index < m_shadowMaps.getCount() ? m_shadowMaps[index] : nullptr;
    }

    // Fits every caster of the world that has a light to the camera, then
    // gives its splits the next maps of the list in caster order: one map per
    // split, or one map tiled for all splits of a combined caster. Splits of
    // lights other than spot and directional, and those left when the list
    // runs out, get no map.
    void assignShadowMaps(const PWorld& world, const PCamera* camera);
    // The same for one caster alone, from the list's first map: a scene
    // whose other casters are never drawn with keeps the maps for its own.
    void assignShadowMaps(PShadowCaster& caster, const PCamera* camera);

    PArray<PRenderTarget*, 8> m_shadowMaps;  // the targets are not owned

private:
    // One caster's part of the walk; next is the running map index.
    void assignCasterMaps(PShadowCaster& caster, const PCamera* camera, uint32_t& next);
};

class PForwardShadowRenderer : public PShadowRenderer {
    ZODIV_CLASS(PForwardShadowRenderer);
};

}  // namespace Zodiv::PRendering
