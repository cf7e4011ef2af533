/*
 * Looks up one cluster of a given type in a package slot; a search by name is limited to the
 * entries from the type's first index on, as many as its count.
 */
#include "AssetObject.h"

#include "CCatAssetManager.h"

Zodiv::PCluster* FindAssetObject(CCatAssetManager* manager, int32_t package, const char* name, int32_t k,
                                 int32_t type) {
    if (manager == nullptr) return nullptr;
    CCatAsset* slot = manager->GetAsset(package);
    if (slot == nullptr) return nullptr;
    if (name == nullptr) return CCatAssetManager::GetCluster(slot, k, type);
    return CCatAssetManager::FindCluster(slot, name, k, CCatAssetManager::GetFirstIndex(slot, type),
                                         CCatAssetManager::GetCount(slot, type));
}
