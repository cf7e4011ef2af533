#include "TAcrManager.h"

#include <cstdint>

#include "ActorAsset.h"
#include "EffectRequest.h"
#include "FieldDataManager.h"
#include "GameWorld.h"
#include "PlayerGroup.h"
#include "TAcrAssetManager.h"
#include "TAcrCamManager.h"
#include "TAcrTreeManager.h"

namespace {

// What the pointer holds once the manager has gone: code that outlives it
// tests for this value, not for null.
TAcrManager* const kDeadManager = reinterpret_cast<TAcrManager*>(static_cast<uintptr_t>(0xCDCDCDCDu));

TAcrManager* s_manager = nullptr;

Zodiv::PCameraPerspective* WorldCamera() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? &world->m_camera : nullptr;
}

}  // namespace

TAcrManager* TAcrManager::Create() {
    return new TAcrManager;
}

TAcrManager::TAcrManager() : m_camera(WorldCamera()), m_fieldData(new CFieldDataManager) {
    AddChild(new TAcrTreeManager, 1);
    AddChild(new TAcrAssetManager);
    AddChild(new TAcrCamManager(&m_camera));
    AddChild(new TEffectReqManager);
    s_manager = this;
    CreatePlayerGroup();
}

TAcrManager::~TAcrManager() {
    DeletePlayerGroup();
    m_camera.Stop();
    s_manager = kDeadManager;
    delete m_fieldData;
}

int32_t TAcrManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAcrManager::Update() {
    CGroupChara::CrossGaugeStep(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

int32_t TAcrManager::OnEvent(vor::TaskEventCode code) {
    if (code == 1) m_changeSpeed = nullptr;
    return vor::TASK_RUNNING;
}

CAcrAsset* TAcrManager::EntryAsset(const CHash& name, int32_t copyFlags) {
    TAcrAssetManager* assets = GetAssetManager();
    if (assets == nullptr) return nullptr;
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_copyFlags = copyFlags;
    return assets->Register(param);
}

CAcrAsset* TAcrManager::FindAsset(const CHash& name) const {
    TAcrAssetManager* assets = GetAssetManager();
    return assets != nullptr ? assets->Find(name) : nullptr;
}

TAcrTreeManager* TAcrManager::GetTreeManager() const {
    return static_cast<TAcrTreeManager*>(vor::Task::FindById(1, GetFirstChild()));
}

TAcrAssetManager* TAcrManager::GetAssetManager() const {
    return GetAcrAssetManager();
}

TAcrManager* GetActorManager() {
    return s_manager;
}

bool IsActorManagerAlive() {
    // Null too: before the first manager there is none to reach.
    return s_manager != nullptr && s_manager != kDeadManager;
}
