#pragma once
// The drawing layer's light and shadow set-up: one shadow caster bound to
// one light, its depth maps in a cluster of the game world's scene, the
// split distances, and the polygon offset with which the game's shadow-map
// pass draws the casters. The root task sets it up when the game starts and
// releases it when it goes.
#include <cstdint>

namespace Zodiv {
class PCamera;
class PCluster;
}
namespace Zodiv::PRendering {
class PLight;
class PShadowCaster;
class PShadowRenderer;
}  // namespace Zodiv::PRendering

// Mode 1 (combined cascades), map size 4096 after CreateShadows, slope 4 and
// bias 6, split distances 200, 1000, 1600, 5000, no light.
void InitShadows();
// A new cluster in the game world's scene with the caster and the world's
// list of square depth maps of the size, one per split, and the post-effect
// managers' targets; an earlier cluster goes first, with the managers. The
// current light, if any, is bound again. Nothing without a game world and
// its scene.
void CreateShadows(uint32_t size);
// The post-effect managers, the cluster, the caster and the maps go; the
// world's map list empties and the shadow light is forgotten.
void ReleaseShadows();

Zodiv::PCluster* GetShadowCluster();
Zodiv::PRendering::PShadowCaster* GetShadowCaster();
uint32_t GetShadowMapSize();
int32_t GetShadowMode();
// 1 in mode 2 (a single map), else 4.
uint32_t GetShadowSplitCount();
float GetShadowSplitDistance(int32_t index);

// Whether the caster can serve the light in the current mode; false without a caster.
bool IsShadowLightCompatible(const Zodiv::PRendering::PLight* light);
// Binds the caster to the light with the mode's caster type and splits and
// makes it the current shadow light; an incompatible light is reported and
// changes nothing. Null changes nothing.
void SetShadowLight(Zodiv::PRendering::PLight* light);
// Detaches the caster and clears the light's link; the light, when it is
// the shadow light, is forgotten.
void ClearShadowLight(Zodiv::PRendering::PLight* light);
// Distance of split index, for indices below the split count.
void SetSplitDistance(float distance, int32_t index);

// Once per frame, before the shadow maps are drawn: the caster fitted to the
// camera and its splits given the maps. The shadow renderer keeps the maps
// from the set-up on, so a frame allocates nothing. Nothing without a caster.
void AssignShadowMaps(const Zodiv::PCamera* camera);
// The renderer that hands out the maps: the world's list, in its order.
const Zodiv::PRendering::PShadowRenderer& GetShadowRenderer();

// Each frame from the stage's light control: no polygon offset while the
// main menu or the heads-up display is up ("$is_main_menu", "$hud"), else a
// slope of 100; then the split distances into the caster's splits.
void UpdateShadowParameters();

// Whether an instance whose bounds centre this is casts into the shadow
// maps: always while the stage has no shadow volume, else the volume's test
// (the stage's current area: the centre raised by 5 units in its box).
bool IsInShadowRange(const float centre[3]);
// The stage's shadow volume test while a stage has one; null for none.
void SetShadowVolumeTest(bool (*test)(const float point[3]));

float GetShadowSlopeFactor();
float GetShadowConstantBias();
// The light the caster serves; null for none.
Zodiv::PRendering::PLight* GetShadowLight();
