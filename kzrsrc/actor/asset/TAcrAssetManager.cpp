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
    for (CAcrAsset*& asset : m_assets) {
        delete asset;
        asset = nullptr;
    }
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
    CAcrAsset* asset = new CAcrAsset(param);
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
