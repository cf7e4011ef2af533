/*
 * Keeps actor assets in a fixed table searched by name hash, and deletes them at once, through a
 * child task, or when the manager itself goes. The manager built last is the one
 * GetAcrAssetManager returns. A slot is emptied as its asset is handed over for deletion, so the
 * name can be registered afresh while the old asset still waits for its task.
 */
#include "TAcrAssetManager.h"

#include "ActorAsset.h"

namespace {

TAcrAssetManager* s_manager = nullptr;

}  // namespace

TAcrAssetManager* GetAcrAssetManager() {
    return s_manager;
}

TAcrAssetManager::TAcrAssetManager() {
    s_manager = this;
}

TAcrAssetManager::~TAcrAssetManager() {
    // Out of its slot before it goes: an asset may release others (its pieces).
    for (CAcrAsset*& slot : m_assets) {
        CAcrAsset* asset = slot;
        slot = nullptr;
        delete asset;
    }
    // A manager built later has already taken s_manager over, and the end of an older one must not
    // clear it.
    if (s_manager == this) s_manager = nullptr;
}

int32_t TAcrAssetManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAcrAssetManager::Update() {
    return vor::TASK_RUNNING;
}

CAcrAsset* TAcrAssetManager::Register(const CAssetEntryParam& param) {
    const NameHash hash = param.m_name != nullptr ? static_cast<NameHash>(param.m_name->m_hash) : 0;
    if (CAcrAsset* known = Find(hash)) return known;
    // A request that brings a cluster gets a CAtAfterAsset; the choice is made only for a hash not
    // yet registered.
    CAcrAsset* asset = param.m_cluster != nullptr ? new CAtAfterAsset(param) : new CAcrAsset(param);
    if (asset == nullptr) return nullptr;
    for (CAcrAsset*& slot : m_assets) {
        if (slot == nullptr) {
            slot = asset;
            break;
        }
    }
    return asset;
}

CAcrAsset* TAcrAssetManager::Find(NameHash hash) const {
    for (CAcrAsset* asset : m_assets)
        if (asset != nullptr && asset->GetNameHash() == hash) return asset;
    return nullptr;
}

void TAcrAssetManager::ReleaseNow(NameHash hash) {
    for (CAcrAsset*& slot : m_assets) {
        if (slot == nullptr || slot->GetNameHash() != hash) continue;
        CAcrAsset* asset = slot;
        slot = nullptr;
        asset->KillActors();
        delete asset;
        return;
    }
}

void TAcrAssetManager::ReleaseLater(NameHash hash) {
    for (CAcrAsset*& slot : m_assets) {
        if (slot == nullptr || slot->GetNameHash() != hash) continue;
        TDestoryAsset* task = new TDestoryAsset(slot);
        if (task == nullptr) delete slot;  // no task to wait for: it goes now
        AddChild(task);
        slot = nullptr;
    }
}

TActorAssetRelease::~TActorAssetRelease() {
    delete m_asset;
}

TDestoryAsset::TDestoryAsset(CAcrAsset* asset) : m_asset(asset) {
    if (m_asset != nullptr) m_asset->HideActors();
}

TDestoryAsset::~TDestoryAsset() {
    delete m_asset;
}

int32_t TDestoryAsset::Update() {
    delete m_asset;
    // Cleared so that the destructor, which deletes what is still held, does not delete the asset
    // twice.
    m_asset = nullptr;
    if (GetParent() != nullptr) GetParent()->PostEvent(0);
    return vor::TASK_FINISHED;
}
