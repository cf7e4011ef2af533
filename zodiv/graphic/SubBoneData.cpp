/*
 * Loads one package of base bones and lists its clusters with their names in a fixed static table,
 * searched by name or read by index. InitTable comes first, as it sizes the package slots that
 * Init loads into; OnEvent fills the table once the load reports. ReleaseTable empties the table
 * and then the packages.
 */
#include "SubBoneData.h"

#include <cstring>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

namespace {

// The package slots of the table; slot 0 holds "BASE_BONE".
CCatAssetManager& Packages() {
    static CCatAssetManager s_packages;
    return s_packages;
}

constexpr int32_t CLUSTER_TYPE = 1;

}  // namespace

TSubBoneData::Record TSubBoneData::s_records[TABLE_SIZE] = {};

// Missing path, failed load and success all post 0 to the parent, so the boot continues in each
// case.
int32_t TSubBoneData::Init() {
    const char* path = FnameTable::GetPath(vor::CalcNameHash("ACTOR"), vor::CalcNameHash("BASE_BONE"), 0, 0);
    if (path == nullptr) {
        // The boot goes on without base bones: no sub-bone finds its base.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "The file-name tables name no BASE_BONE package: no base bones\n");
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    AddChild(new vor::zodiv::TLoadCatAsset(path, Packages().GetAsset(0), LOADED, LOAD_FAILED, 0));
    return vor::TASK_WAITING;
}

int32_t TSubBoneData::OnEvent(vor::TaskEventCode code) {
    if (code == LOAD_FAILED) {
        // The boot goes on without base bones; the empty table is what it reports.
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    if (code != LOADED) return GetState();
    CCatAsset* slot = Packages().GetAsset(0);
    // The asset is finished before its entries are counted and read.
    CCatAssetManager::FinishAsset(slot);
    const int32_t count = CCatAssetManager::GetCount(slot, CLUSTER_TYPE);
    const int32_t first = CCatAssetManager::GetFirstIndex(slot, CLUSTER_TYPE);
    for (int32_t i = 0; i < count; ++i) {
        Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(slot, i, CLUSTER_TYPE);
        // Clusters are numbered within their type, names across the whole package: with first 3,
        // cluster 2 has name entry 5.
        const CatEntryName* name = CCatAssetManager::GetEntryName(slot, first + i);
        // Takes the first free record; once the table is full, further clusters are left out. A
        // record given a null cluster still counts as free.
        for (Record& record : s_records) {
            if (record.m_cluster != nullptr) continue;
            record = {cluster, name};
            break;
        }
    }
    if (vor::Task* parent = GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}

int32_t TSubBoneData::FindIndex(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < TABLE_SIZE; ++i) {
        const CatEntryName* entry = s_records[i].m_name;
        if (s_records[i].m_cluster == nullptr || entry == nullptr) continue;
        // The comparison stops at the field's size, so a longer name could match on its first
        // characters alone; the length check rejects it. With duplicate names the lowest index
        // wins.
        if (std::strncmp(entry->m_name, name, sizeof(entry->m_name)) == 0 &&
            std::strlen(name) < sizeof(entry->m_name)) {
            return i;
        }
    }
    return -1;
}

// Accepts the -1 of FindIndex and gives null for it.
Zodiv::PCluster* TSubBoneData::GetCluster(int32_t index) {
    return index >= 0 && index < TABLE_SIZE ? s_records[index].m_cluster : nullptr;
}

void TSubBoneData::InitTable() {
    for (Record& record : s_records) record = {nullptr, nullptr};
    Packages().Resize(2);
}

void TSubBoneData::ReleaseTable() {
    // The records point at package contents, so they are cleared before the packages go.
    for (Record& record : s_records) record = {nullptr, nullptr};
    Packages().ReleaseAll();
}
