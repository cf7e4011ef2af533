/*
 * Loads the light packages of a name, then its parameter package, and puts their lights, screen
 * parameters and filter texture into force. Init works through m_step, starting at most one
 * package load per call; the load's event sends the task back to Init, which takes the step
 * already stored. Activate fills the scene's light list and records the controller as g_current,
 * the target of the static commands. Update places the player lights unless a light animation is
 * playing. Lights, parameters and filter are pointers into cached packages, so the references to
 * loaded packages are held until destruction.
 */
#include "LightCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "FieldScreenParams.h"
#include "FnameTable.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "NameHash.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "ShadowSetup.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

using Zodiv::PRendering::PLight;
using Zodiv::PRendering::PTexture2D;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Not owned. The destructor clears it when it names the controller being destroyed, so it does not
// dangle.
TLightCtrl* g_current = nullptr;

// Every living controller: any of them may still hold an animation.
std::vector<TLightCtrl*>& Controllers() {
    // Never deleted, so a controller destroyed while the program exits still finds the list to
    // leave.
    static auto* controllers = new std::vector<TLightCtrl*>;
    return *controllers;
}

constexpr const char* kLightGroup = "Light";
constexpr const char* kParamGroup = "FieldParam";
constexpr int32_t kTypeLights = 1;
constexpr int32_t kTypeFilter = 3;
constexpr int32_t kTypeParam = 9;
constexpr float kMenuSplits[4] = {200.0f, 300.0f, 700.0f, 1400.0f};
constexpr float kStageSplits[4] = {200.0f, 1000.0f, 1600.0f, 5000.0f};

Zodiv::PArray<PLight*>* SceneLightList() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr && world->m_lightBlock != nullptr ? &world->m_lightBlock->m_activeLights : nullptr;
}

CCatAsset* SlotAsset(int32_t slot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    return cache != nullptr && slot >= 0 ? cache->GetManager().GetAsset(slot) : nullptr;
}

// Calls f for every object of the cluster's lists of T's class or one derived
// from it, lists in cluster order, objects in slot order.
template <class T, class F>
void ForEachOf(Zodiv::PCluster* cluster, F&& f) {
    Zodiv::PClassDescriptor* wanted = Zodiv::GetTypeDescriptor<T>();
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list != nullptr;
         list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(wanted)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            auto* base = static_cast<uint8_t*>(list->objectAtIndex(i));
            // The list hands out the address of the object's base part; taking the offset off
            // gives the object's start, so with an offset of 16 address 0x1010 becomes 0x1000. The
            // cast needs T to begin at that start.
            if (base != nullptr) f(reinterpret_cast<T*>(base - list->m_classDescriptor->m_offsetToBase));
        }
    }
}

bool HasNaN(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (std::isnan(values[i])) return true;
    return false;
}

}  // namespace

// m_ownLightList is declared before m_animation, so it is already built when its address is taken
// for the case without a game world, and it is destroyed after the animation.
TLightCtrl::TLightCtrl(const char* name, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_animation(SceneLightList() != nullptr ? SceneLightList() : &m_ownLightList) {
    // A null name becomes the empty one, and a long name is cut to 255 characters; the row lookups
    // use the cut text.
    std::snprintf(m_name, sizeof(m_name), "%s", name != nullptr ? name : "");
    m_rowCount = FnameTable::CountUnique(vor::CalcNameHash(kLightGroup), true, m_name);
    Controllers().push_back(this);
}

TLightCtrl::~TLightCtrl() {
    std::vector<TLightCtrl*>& controllers = Controllers();
    controllers.erase(std::remove(controllers.begin(), controllers.end(), this), controllers.end());
    // Deactivate empties the whole scene light list and clears the parameters and filter, whoever
    // set them, which is why the current controller is put back at the end.
    if (m_active != 0) Deactivate();
    if (g_current == this) g_current = nullptr;
    vor::zodiv::DisableFieldPostProcess();
    vor::zodiv::SetFieldFilterTexture(nullptr);
    // The entries point at lights inside the packages, so they go before the cache references to
    // those packages.
    m_lights.clear();
    if (CSmartCatAsset* cache = GetSmartCatAsset()) {
        for (const std::string& name : m_heldNames) cache->Release(name.c_str());
    }
    // The current controller's lights, parameters and filter come back.
    if (TLightCtrl* current = g_current) {
        // Activate does nothing while m_active is set, so the controller is deactivated first;
        // that also clears g_current, hence the local copy and the line that restores it.
        if (current->m_active != 0) current->Deactivate();
        g_current = current;
        current->Activate();
    }
}

TLightCtrl* TLightCtrl::GetCurrent() { return g_current; }

const float* TLightCtrl::GetSplitDistances(const char* name) {
    return name != nullptr && std::strcmp(name, "menu") == 0 ? kMenuSplits : kStageSplits;
}

int32_t TLightCtrl::AddPackage(const char* path, const char* baseName, bool* loadStarted) {
    *loadStarted = false;
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr || baseName == nullptr) return -1;
    int32_t count = 0;
    const int32_t slot = cache->Add(baseName, &count);
    if (slot < 0 || count <= 0) {
        ReportCacheFull(baseName);
        return -1;
    }
    m_heldNames.emplace_back(baseName);
    // The count includes the reference just taken: 1 means the package is new and must be loaded,
    // 2 or more that another holder added it before, so no load starts.
    if (count < 2 && path != nullptr && path[0] != '\0') {
        m_loadingSlot = slot;
        AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), LOADED, LOAD_FAILED, 0));
        *loadStarted = true;
    }
    return slot;
}

// Each TASK_CREATED brings another call. With two rows whose packages are already cached the steps
// run 0, 1, 0, 1, 2, 3, 4, and the last posts the done code. A failed load does not stop the run.
int32_t TLightCtrl::Init() {
    switch (m_step) {
    case STEP_LIGHT_PACKAGE:
        return StepLightPackage();
    case STEP_NEXT_ROW:
        if (m_rowIndex < m_rowCount) {
            m_step = STEP_LIGHT_PACKAGE;
        } else {
            // Waits until the last row is through, since a failed load may still take its slot off
            // the list.
            CollectLights();
            m_step = STEP_PARAM_PACKAGE;
        }
        return vor::TASK_CREATED;
    case STEP_PARAM_PACKAGE:
        return StepParamPackage();
    case STEP_PARAM:
        m_step = STEP_DONE;
        StepParam();
        return vor::TASK_CREATED;
    default:
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
        return vor::TASK_RUNNING;
    }
}

int32_t TLightCtrl::StepLightPackage() {
    const NameHash group = vor::CalcNameHash(kLightGroup);
    const NameHash name = vor::CalcNameHash(m_name);
    const char* path = FnameTable::GetPath(group, name, 0, m_rowIndex);
    const char* baseName = FnameTable::GetBaseName(group, name, 0, m_rowIndex);
    ++m_rowIndex;
    // The next step is stored before any load starts, because the load's event brings the task
    // straight back to Init; OnEvent also reads it to tell which kind of package failed.
    m_step = STEP_NEXT_ROW;
    if (path == nullptr) return vor::TASK_CREATED;
    bool loading = false;
    const int32_t slot = AddPackage(path, baseName, &loading);
    if (slot >= 0) m_slots.push_back(slot);
    return loading ? vor::TASK_WAITING : vor::TASK_CREATED;
}

int32_t TLightCtrl::StepParamPackage() {
    const NameHash group = vor::CalcNameHash(kParamGroup);
    const NameHash name = vor::CalcNameHash(m_name);
    const char* path = FnameTable::GetPath(group, name, 0, 0);
    m_step = STEP_PARAM;
    if (path == nullptr) return vor::TASK_CREATED;
    bool loading = false;
    m_paramSlot = AddPackage(path, FnameTable::GetBaseName(group, name, 0, 0), &loading);
    return loading ? vor::TASK_WAITING : vor::TASK_CREATED;
}

void TLightCtrl::StepParam() {
    CCatAsset* asset = SlotAsset(m_paramSlot);
    if (asset == nullptr) return;
    // A refused package is not used: the field keeps its default parameters.
    if (CCatAssetManager::FinishAsset(asset) != Zodiv::PE_NOERR) return;
    m_fieldParam = CCatAssetManager::FindData(asset, "field_param", 0, CCatAssetManager::GetFirstIndex(asset, kTypeParam),
                                              CCatAssetManager::GetCount(asset, kTypeParam), &m_fieldParamSize);
    // A block shorter than the screen parameters' record is not applied.
    if (m_fieldParam != nullptr && m_fieldParamSize < sizeof(vor::zodiv::FieldParam)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "TLightCtrl : field_param of %s is %u bytes, too short\n", m_name,
                        m_fieldParamSize);
        m_fieldParam = nullptr;
        m_fieldParamSize = 0;
    }
    if (m_fieldParam != nullptr) {
        vor::zodiv::FieldParam record;
        // The block is a plain byte pointer, so it is copied into a record instead of being cast,
        // which would need the right alignment.
        std::memcpy(&record, m_fieldParam, sizeof(record));
        if (const char* fault = vor::zodiv::FieldParamFault(record)) {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "TLightCtrl : field_param of %s is not applied: %s\n", m_name, fault);
            m_fieldParam = nullptr;
            m_fieldParamSize = 0;
        }
    }
    Zodiv::PCluster* filter = CCatAssetManager::FindCluster(asset, "filter", 0, CCatAssetManager::GetFirstIndex(asset, kTypeFilter),
                                                            CCatAssetManager::GetCount(asset, kTypeFilter));
    if (filter == nullptr) return;
    // The first texture in cluster order wins; later ones are passed over.
    ForEachOf<PTexture2D>(filter, [&](PTexture2D* texture) {
        if (m_filter == nullptr) m_filter = texture;
    });
}

void TLightCtrl::CollectLights() {
    // Package by package: each one's field lights, then its player lights.
    for (int32_t slot : m_slots) {
        CCatAsset* asset = SlotAsset(slot);
        if (asset == nullptr) continue;
        // A refused package gives no lights.
        if (CCatAssetManager::FinishAsset(asset) != Zodiv::PE_NOERR) continue;
        const int32_t first = CCatAssetManager::GetFirstIndex(asset, kTypeLights);
        const int32_t count = CCatAssetManager::GetCount(asset, kTypeLights);
        for (const char* clusterName : {"field_light", "player_light"}) {
            const int32_t kind = std::strcmp(clusterName, "field_light") == 0 ? LIGHT_FIELD : LIGHT_PLAYER;
            for (int32_t k = 0;; ++k) {
                Zodiv::PCluster* cluster = CCatAssetManager::FindCluster(asset, clusterName, k, first, count);
                if (cluster == nullptr) break;
                ForEachOf<PLight>(cluster, [&](PLight* light) {
                    LightEntry entry{light, {}, kind};
                    const Zodiv::PWorldMatrix* matrix = light->getLocalToWorldMatrix();
                    const Zodiv::PMatrix4x3 local =
                        matrix != nullptr ? matrix->getMatrix() : Zodiv::PMatrix4x3::identity();
                    // The loaded matrix is kept apart because PlacePlayerLights overwrites the
                    // light's own.
                    std::memcpy(entry.m_local, local.m_elements, sizeof(entry.m_local));
                    m_lights.push_back(entry);
                });
            }
        }
    }
}

int32_t TLightCtrl::Update() {
    UpdateShadowParameters();
    if (m_animation.IsPlaying()) {
        m_animation.Update();
        return vor::TASK_RUNNING;
    }
    PlacePlayerLights();
    return vor::TASK_RUNNING;
}

void TLightCtrl::PlacePlayerLights() {
    TActor* player = CGameControl::GetPlayerActor();
    CGameWorld* world = GetGameWorld();
    if (player == nullptr || !player->IsReady() || world == nullptr) return;
    const Zodiv::PWorldMatrix* cameraMatrix = world->m_camera.getLocalToWorldMatrix();
    // A NaN here would spread into the player lights' matrices, so the lights keep their last
    // placement for this frame.
    if (cameraMatrix == nullptr || HasNaN(cameraMatrix->getMatrix().m_elements, 12)) return;
    Matrix4 camera = cameraMatrix->getMatrix4();
    camera.setTranslation(Vector3(0.0f));
    const float* position = player->GetPosition();
    for (const LightEntry& entry : m_lights) {
        Zodiv::PWorldMatrix* target = entry.m_light->getLocalToWorldMatrix();
        if (entry.m_kind != LIGHT_PLAYER || target == nullptr) continue;
        Zodiv::PMatrix4x3 packed;
        // Starts from the loaded matrix each frame; working on the light's current one would add
        // up the turns.
        std::memcpy(packed.m_elements, entry.m_local, sizeof(entry.m_local));
        Matrix4 local = packed.toMatrix4();
        const Vector3 offset = local.getTranslation();
        local.setTranslation(Vector3(0.0f));
        // The offset is not turned with the camera.
        Matrix4 placed = local * camera;
        // With the heroine at (10, 0, 5) and an offset of (0, 3, 2) the light stands at (10, 3,
        // 7).
        placed.setTranslation(Vector3(position[0], position[1], position[2]) + offset);
        target->setMatrix(placed);
    }
}

int32_t TLightCtrl::OnEvent(vor::TaskEventCode code) {
    if (code != LOADED && code != LOAD_FAILED) return GetState();
    // A package that did not load leaves the controller and the cache.
    if (code == LOAD_FAILED && m_loadingSlot >= 0 && !m_heldNames.empty()) {
        ReportPackageRefusal("TLightCtrl : %s did not load\n", m_heldNames.back().c_str());
        if (CSmartCatAsset* cache = GetSmartCatAsset()) cache->Release(m_heldNames.back().c_str());
        m_heldNames.pop_back();
        // STEP_NEXT_ROW is the step stored for a light package and STEP_PARAM the one for the
        // parameter package, so just the matching slot is dropped.
        if (!m_slots.empty() && m_slots.back() == m_loadingSlot && m_step == STEP_NEXT_ROW) m_slots.pop_back();
        if (m_paramSlot == m_loadingSlot && m_step == STEP_PARAM) m_paramSlot = -1;
    }
    m_loadingSlot = -1;
    return vor::TASK_CREATED;
}

void TLightCtrl::AddLightsToScene() {
    Zodiv::PArray<PLight*>* list = SceneLightList();
    if (list != nullptr) {
        for (const LightEntry& entry : m_lights) list->append(entry.m_light);
    }
    const float* splits = GetSplitDistances(m_name);
    // Walks backwards so that the first compatible field light is handed to SetShadowLight last:
    // with such lights at 0 and 3, light 3 goes first and light 0 after it.
    for (size_t i = m_lights.size(); i-- > 0;) {
        const LightEntry& entry = m_lights[i];
        if (entry.m_kind != LIGHT_FIELD || !IsShadowLightCompatible(entry.m_light)) continue;
        // With three shadow splits and the name "menu", 200, 300 and 700 are set and 1400 is left
        // out.
        for (int32_t split = 0; split < 4; ++split)
            if (uint32_t(split) < GetShadowSplitCount()) SetSplitDistance(splits[split], split);
        SetShadowLight(entry.m_light);
    }
}

void TLightCtrl::RemoveLightsFromScene() {
    for (size_t i = m_lights.size(); i-- > 0;) {
        const LightEntry& entry = m_lights[i];
        if (entry.m_kind == LIGHT_FIELD && entry.m_light->m_shadowCaster != nullptr) ClearShadowLight(entry.m_light);
    }
    // Empties the whole list, lights that other controllers added included.
    if (Zodiv::PArray<PLight*>* list = SceneLightList()) list->resize(0);
}

void TLightCtrl::ApplyParam() {
    if (m_fieldParam != nullptr) {
        vor::zodiv::FieldParam record;
        std::memcpy(&record, m_fieldParam, sizeof(record));
        record.Apply();
    }
    if (m_filter != nullptr) vor::zodiv::SetFieldFilterTexture(m_filter);
}

void TLightCtrl::Activate() {
    if (m_active != 0) return;
    m_active = 1;
    AddLightsToScene();
    ApplyParam();
    g_current = this;
}

void TLightCtrl::EnableParam() { ApplyParam(); }

void TLightCtrl::DisableParam() {
    vor::zodiv::DisableFieldPostProcess();
    vor::zodiv::SetFieldFilterTexture(nullptr);
}

void TLightCtrl::Deactivate() {
    m_active = 0;
    RemoveLightsFromScene();
    m_animation.Reset();
    DisableParam();
    // An active controller need not be the current one; if another is current, its place is left
    // alone.
    if (g_current == this) g_current = nullptr;
}

void TLightCtrl::DeactivateCurrent() {
    if (g_current != nullptr) g_current->Deactivate();
}

void TLightCtrl::ActivateCurrent() {
    if (g_current != nullptr && g_current->m_active == 0) g_current->Activate();
}

void TLightCtrl::PlayLightAnimation(Zodiv::PCluster* cluster, Zodiv::PAnimation::PAnimationClip* clip) {
    TLightCtrl* current = g_current;
    if (current == nullptr) return;
    // The controller stays active, but its lights are out of the list until ResetLightAnimation or
    // StopLightAnimation puts them back.
    current->RemoveLightsFromScene();
    if (current->m_animation.Setup(cluster, clip)) current->m_animation.Start();
}

void TLightCtrl::ResetLightAnimation() {
    TLightCtrl* current = g_current;
    if (current == nullptr) return;
    current->m_animation.Reset();
    current->AddLightsToScene();
}

void TLightCtrl::StopLightAnimation(const Zodiv::PCluster* cluster) {
    // Null would match any controller whose animation has no cluster.
    if (cluster == nullptr) return;
    for (TLightCtrl* controller : Controllers()) {
        if (controller->m_animation.GetCluster() != cluster) continue;
        controller->m_animation.Reset();
        if (controller->m_active != 0) controller->AddLightsToScene();
    }
}
