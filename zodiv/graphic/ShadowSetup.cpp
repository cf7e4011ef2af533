/*
 * Keeps one shadow set-up in file-scope state: a cluster holding the caster and its depth maps,
 * the light it serves, and the split distances and polygon offset. InitShadows sets the defaults
 * and calls CreateShadows; SetShadowLight then binds a light to the caster. Each frame
 * UpdateShadowParameters refreshes offset and splits, and AssignShadowMaps hands the maps to the
 * caster. CreateShadows may run again at another size: it replaces the cluster but keeps the light
 * and the split distances.
 */
#include "ShadowSetup.h"

#include "ClusterObject.h"
#include "GameWorld.h"
#include "PostEffectManagers.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Scene/ZodivWorld.h"
#include "ScriptVariables.h"
#include "ZodivPrint.h"

using Zodiv::PRendering::PLight;
using Zodiv::PRendering::PShadowCaster;
using Zodiv::PRendering::PShadowCasterType;

namespace {

// Size of s_splits. The loops index that array up to GetShadowSplitCount, so this must not fall
// below the largest count given there.
constexpr int32_t SPLIT_LIMIT = 4;

// Selects the caster type and the number of splits together: CasterTypeOfMode and
// GetShadowSplitCount have to agree on what each mode means.
int32_t s_mode = 1;
uint32_t s_mapSize = 1024;
Zodiv::PCluster* s_cluster = nullptr;
// Points into s_cluster and dies with it, so the two are cleared together.
PShadowCaster* s_caster = nullptr;
// The maps of the set-up, handed to the caster every frame.
Zodiv::PRendering::PShadowRenderer s_shadows;
PLight* s_light = nullptr;
float s_splits[SPLIT_LIMIT] = {200.0f, 1000.0f, 1600.0f, 5000.0f};
float s_slopeFactor = 4.0f;
bool (*s_volumeTest)(const float point[3]) = nullptr;
float s_constantBias = 6.0f;

PShadowCasterType* CasterTypeOfMode() {
    if (s_mode == 0) return &Zodiv::PRendering::GetCascadedShadowMapType();
    if (s_mode == 1) return &Zodiv::PRendering::GetCombinedCascadedShadowMapType();
    return &Zodiv::PRendering::GetPCFShadowMapType();
}

// The post effects are released while the cluster still exists. The world's list and the
// renderer's list name maps that went with the cluster, so both are emptied afterwards. s_light is
// left alone, which lets CreateShadows bind it again.
void DeleteCluster() {
    vor::zodiv::ReleasePostEffects();
    // The cluster leaves the scene world as it goes, with the caster and maps in it.
    delete s_cluster;
    s_cluster = nullptr;
    s_caster = nullptr;
    if (CGameWorld* world = GetGameWorld()) world->m_shadowMaps.resize(0);
    s_shadows.setShadowMapCount(0);
}

}  // namespace

void InitShadows() {
    s_mode = 1;
    s_mapSize = 1024;
    // The pointer is only dropped, so an existing set-up has to go through ReleaseShadows before
    // this runs.
    s_cluster = nullptr;
    s_caster = nullptr;
    s_light = nullptr;
    s_slopeFactor = 4.0f;
    s_constantBias = 6.0f;
    const float splits[SPLIT_LIMIT] = {200.0f, 1000.0f, 1600.0f, 5000.0f};
    for (int32_t i = 0; i < SPLIT_LIMIT; ++i) s_splits[i] = splits[i];
    CreateShadows(4096);
}

void CreateShadows(uint32_t size) {
    CGameWorld* world = GetGameWorld();
    // Leaves everything as it was, the stored map size included.
    if (world == nullptr || world->m_sceneWorld == nullptr) return;
    if (s_cluster != nullptr) DeleteCluster();
    s_cluster = new Zodiv::PCluster;
    world->m_sceneWorld->addCluster(s_cluster);
    s_mapSize = size;
    s_caster = vor::zodiv::MakeInCluster<PShadowCaster>(*s_cluster);
    const uint32_t count = GetShadowSplitCount();
    // Both lists must have room before a map is made. Map i then stands at index i in each, so the
    // world and the renderer agree on which map belongs to which split.
    if (world->m_shadowMaps.resize(count) == Zodiv::PE_NOERR &&
        s_shadows.setShadowMapCount(count) == Zodiv::PE_NOERR) {
        for (uint32_t i = 0; i < count; ++i) {
            world->m_shadowMaps[i] = Zodiv::PRendering::PShadowRenderer::createShadowMap(s_cluster, size);
            s_shadows.setShadowMap(i, world->m_shadowMaps[i]);
        }
    }
    vor::zodiv::CreatePostEffects();
    // Runs after the new caster exists, as the compatibility test refuses every light without one.
    if (s_light != nullptr) SetShadowLight(s_light);
}

void ReleaseShadows() {
    // A light kept past the release would be bound again by the next set-up,
    // long after its stage may have freed it.
    s_light = nullptr;
    if (s_cluster == nullptr) return;
    DeleteCluster();
}

// Only the game's own caster takes the maps: the scene clusters of the sample
// data carry casters of their own, bound to lights the stage never makes
// active, which a walk over the world would serve first.
void AssignShadowMaps(const Zodiv::PCamera* camera) {
    if (s_caster != nullptr) s_shadows.assignShadowMaps(*s_caster, camera);
}

const Zodiv::PRendering::PShadowRenderer& GetShadowRenderer() { return s_shadows; }

Zodiv::PCluster* GetShadowCluster() { return s_cluster; }
PShadowCaster* GetShadowCaster() { return s_caster; }
uint32_t GetShadowMapSize() { return s_mapSize; }
int32_t GetShadowMode() { return s_mode; }
uint32_t GetShadowSplitCount() { return s_mode == 2 ? 1u : 4u; }

float GetShadowSplitDistance(int32_t index) {
    return index >= 0 && index < SPLIT_LIMIT ? s_splits[index] : 0.0f;
}

bool IsShadowLightCompatible(const PLight* light) {
    if (s_caster == nullptr || light == nullptr) return false;
    return PShadowCaster::IsSupported(light->m_lightType, CasterTypeOfMode());
}

// The compatibility test comes before any change, and s_light is set last, so a refused light
// leaves the earlier binding in place.
void SetShadowLight(PLight* light) {
    if (light == nullptr) return;
    if (!IsShadowLightCompatible(light)) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "指定したライトとシャドウの設定に互換性がありません \n");
        return;
    }
    // The old binding is undone first. The new light's link is cleared too, since it may still
    // name a caster deleted with an earlier cluster.
    s_caster->setLight(nullptr, nullptr, 1);
    light->m_shadowCaster = nullptr;
    const uint32_t count = GetShadowSplitCount();
    s_caster->setLight(light, CasterTypeOfMode(), count);
    // Bounded by the caster's own split array as well, which may hold fewer entries than the mode
    // asks for.
    for (uint32_t i = 0; i < count && i < s_caster->m_splits.getCount(); ++i) {
        s_caster->m_splits[i].m_farPlane = s_splits[i];
    }
    s_light = light;
}

// Null still detaches the caster but leaves a remembered light in s_light.
void ClearShadowLight(PLight* light) {
    if (s_caster != nullptr) s_caster->setLight(nullptr, nullptr, 1);
    if (light != nullptr) light->m_shadowCaster = nullptr;
    // A cleared light is not bound again when the maps are made anew.
    if (light == s_light) s_light = nullptr;
}

// Changes only the stored value; the caster gets it at the next UpdateShadowParameters or
// SetShadowLight. In mode 2 only index 0 is accepted.
void SetSplitDistance(float distance, int32_t index) {
    if (index >= 0 && uint32_t(index) < GetShadowSplitCount()) s_splits[index] = distance;
}

void UpdateShadowParameters() {
    static const VariableHandle s_isMainMenu("$is_main_menu");
    static const VariableHandle s_hud("$hud");
    // From the first call on, this replaces the slope of 4 and the bias of 6 from InitShadows.
    // Both are set before the caster check, so the getters are current even without a caster.
    s_slopeFactor = s_isMainMenu.Get() == 1 || s_hud.Get() == 1 ? 0.0f : 100.0f;
    s_constantBias = 0.0f;
    if (s_caster == nullptr) return;
    const uint32_t count = GetShadowSplitCount();
    for (uint32_t i = 0; i < count && i < s_caster->m_splits.getCount(); ++i) {
        s_caster->m_splits[i].m_farPlane = s_splits[i];
    }
}

float GetShadowSlopeFactor() { return s_slopeFactor; }
float GetShadowConstantBias() { return s_constantBias; }
PLight* GetShadowLight() { return s_light; }

bool IsInShadowRange(const float centre[3]) { return s_volumeTest == nullptr || s_volumeTest(centre); }
void SetShadowVolumeTest(bool (*test)(const float point[3])) { s_volumeTest = test; }
