/*
 * Loads packages from containers into slots and hands out their clusters, raw files, entry names
 * and textures. A slot is claimed by name with AcquireAsset, filled by RegisterCat, made ready by
 * FinishAsset and emptied by ReleaseAsset; the lookups read what those steps stored. Clusters and
 * raw files share one running index, clusters first, which the name lookups also use. Beside the
 * slots stands a global table of reference-counted shared clusters, which a slot gives its
 * references back to on release. A global count of live clusters made from files decides when the
 * dynamic render pass types may be deleted.
 */
#include "CCatAssetManager.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPrint.h"

using Zodiv::PCluster;
using Zodiv::PResult;

namespace {

// Reports name the module by its place in the tree, wherever it was built.
constexpr const char* kSourcePath = "zodiv/load/CCatAssetManager.cpp";
// The result of an operation on a null slot.
constexpr PResult kNullSlot = 4;

// A null m_cluster marks the record as free. The table has static storage, so it starts out with
// all records free.
struct SharedClusterRecord {
    PCluster* m_cluster;
    int32_t m_references;
    NameHash m_hash;
};

SharedClusterRecord g_sharedClusters[SHARED_CLUSTER_TABLE_SIZE];

// Clusters made from files and not yet destroyed: each may point at scene
// render pass types that the engine made while it loaded. Loaders may make
// them on other threads.
std::atomic<uint32_t> g_clustersFromFiles{0};

SharedClusterRecord* FindSharedRecord(NameHash hash) {
    for (SharedClusterRecord& record : g_sharedClusters) {
        // The null test keeps a free record, whose hash is zero, from matching a name that happens
        // to hash to zero. Names are compared by hash alone.
        if (record.m_cluster != nullptr && record.m_hash == hash) return &record;
    }
    return nullptr;
}

// The game's defaults for what a cluster brings: sampler states that are not
// fixed yet sharpen their textures, every physics material gets the same
// surface and every rigid body unit mass.
void ApplyPostLoadDefaults(PCluster& cluster) {
    using Zodiv::PPhysics::PPhysicsMaterial;
    using Zodiv::PPhysics::PPhysicsRigidBody;
    using Zodiv::PRendering::PSamplerStateBase;
    Zodiv::PClassDescriptor* sampler = Zodiv::GetTypeDescriptor<PSamplerStateBase>();
    Zodiv::PClassDescriptor* material = Zodiv::GetTypeDescriptor<PPhysicsMaterial>();
    Zodiv::PClassDescriptor* body = Zodiv::GetTypeDescriptor<PPhysicsRigidBody>();
    for (Zodiv::PInstanceList* list = cluster.firstInstanceList(); list != nullptr;
         list = cluster.nextInstanceList(list)) {
        Zodiv::PClassDescriptor* c = list->m_classDescriptor;
        // The class is tested once for the whole list, so lists of other classes are passed over
        // without visiting their objects. It also guarantees that the final else below can only
        // meet a rigid body.
        if (c == nullptr || !(c->isTypeOf(sampler) || c->isTypeOf(material) || c->isTypeOf(body))) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            auto* base = static_cast<Zodiv::PBase*>(list->objectAtIndex(i));
            if (base == nullptr) continue;
            if (c->isTypeOf(sampler)) {
                static_cast<PSamplerStateBase*>(base)->setLodBias(-2.1f);  // a fixed state refuses
            } else if (c->isTypeOf(material)) {
                auto* m = static_cast<PPhysicsMaterial*>(base);
                m->m_dynamicFriction = 0.5f;
                m->m_staticFriction = 0.6f;
                m->m_restitution = 0.125f;
            } else {
                static_cast<PPhysicsRigidBody*>(base)->setMass(1.0f);
            }
        }
    }
}

PResult ResolveCluster(PCluster* cluster) {
    // The address of the parameter serves as an array of one cluster.
    return Zodiv::PFramework::ResolveLoadedClusters(&cluster, 1);
}

inline bool InRange(int32_t i, uint32_t count) {
    // The sign is tested before the cast: -1 would otherwise become 4294967295, and a count is
    // compared as unsigned.
    return i >= 0 && static_cast<uint32_t>(i) < count;
}

inline bool IsClusterType(int32_t type) {
    return type >= CatContainer::TYPE_CLUSTER_FIRST && type <= CatContainer::TYPE_CLUSTER_LAST;
}

inline bool IsRawType(int32_t type) {
    return type >= CatContainer::TYPE_RAW_FIRST && type <= CatContainer::TYPE_RAW_LAST;
}

inline uint32_t ReadLittle32(const uint8_t* p) {
    uint32_t v;
    // Copying the bytes avoids an unaligned read, as p may point anywhere in a file. The value is
    // taken in the host's byte order.
    std::memcpy(&v, p, 4);
    return v;
}

// The global entry index of the k-th entry-name record named like name among
// records first..first+count-1; -1 when none.
int32_t FindNamedEntry(const CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count) {
    const NameHash hash = vor::CalcNameHash(name);
    const int32_t records = static_cast<int32_t>(slot->m_entryNames.getCount());
    // The sum is made in 64 bits so that a large count cannot overflow it. A negative first starts
    // the search at 0 but still shortens the range: first -2 with count 5 covers records 0 to 2.
    const int64_t end = int64_t(first) + count;
    for (int64_t i = first < 0 ? 0 : first; i < end && i < records; ++i) {
        // k is counted down only on a hash match, because the left operand is tested first. With
        // first 2, count 3, k 1 and matches at records 2 and 4, record 2 lowers k to 0 and the
        // result is 4.
        if (slot->m_entryNames[uint32_t(i)].m_hash == hash && k-- == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// Picks the message by result: out of memory, a duplicate load, or any other error with its code
// in hexadecimal. The type and index locate the file inside its container.
void ReportClusterFailure(PResult result, const char* path, int32_t type, int32_t index) {
    if (path == nullptr) path = "";
    if (result == Zodiv::PE_OUT_OF_MEMORY) {
        Zodiv::ReportAssertionFailure(kSourcePath, __LINE__,
                                      "\n\tA Little Memory PCluster Make Failed File[%s] In Type[%d] Idx[%d] \n ", path,
                                      type, index);
    } else if (result == Zodiv::PE_DUPLICATE) {
        Zodiv::ReportAssertionFailure(
            kSourcePath, __LINE__,
            "ファイル %s にて上記ファイルの重複ロードが検出されました 最終更新者は確認をお願いします\n", path);
    } else {
        Zodiv::ReportAssertionFailure(kSourcePath, __LINE__,
                                      "\n\tPCluster Make Failed Error[%x] File[%s] In Type[%d] Idx[%d] \n ", result,
                                      path, type, index);
    }
}

}  // namespace

// ---- Clusters ----

PResult MakeClusterFromBuffer(PCluster** destination, const void* bytes, int32_t size) {
    *destination = nullptr;
    // A negative size also lands here; RegisterCat passes -1 for a file too large for a signed
    // 32-bit size.
    if (bytes == nullptr || size <= 0) return Zodiv::PE_FILE_NOT_FOUND;
    void* block = Zodiv::AllocateAlignedMemory(sizeof(PCluster), alignof(PCluster));
    if (block == nullptr) return Zodiv::PE_OUT_OF_MEMORY;
    PCluster* cluster = new (block) PCluster;
    // Counted before loading, because a failed load goes through DestroyCluster, which takes one
    // off again.
    g_clustersFromFiles.fetch_add(1);
    Zodiv::PSerialization::PStreamReaderMemory stream(bytes, static_cast<uint32_t>(size));
    const PResult result = Zodiv::PSerialization::PBinary::LoadCluster(stream, *cluster);
    stream.close();
    if (result != Zodiv::PE_NOERR) {
        // The allocation report is printed before the half-loaded cluster is destroyed, so it
        // shows memory as it stood at the failure.
        if (result == Zodiv::PE_OUT_OF_MEMORY) {
            Zodiv::PAllocationReport report;
            report.print(1);
        }
        DestroyCluster(cluster);
        return result;
    }
    ApplyPostLoadDefaults(*cluster);
    *destination = cluster;
    return Zodiv::PE_NOERR;
}

// Undoes MakeClusterFromBuffer step by step: destructor, raw memory, count. It must be given only
// clusters made there, or the count of clusters from files goes wrong. Null is ignored.
void DestroyCluster(PCluster* cluster) {
    if (cluster == nullptr) return;
    cluster->~PCluster();
    Zodiv::FreeMemory(cluster);
    g_clustersFromFiles.fetch_sub(1);
}

// ---- Shared clusters ----

bool IsSharedClusterLoaded(const char* name) {
    return FindSharedRecord(vor::CalcNameHash(name)) != nullptr;
}

// Puts a cluster in the table under its name, or adds a reference to a name already there when
// cluster is null. A false return with refusal PE_NOERR means the table is full; any other refusal
// is the error from resolving the cluster. On false the table has not taken the cluster, so it
// stays with the caller.
bool AddSharedCluster(const char* name, PCluster* cluster, PResult* refusal) {
    if (refusal != nullptr) *refusal = Zodiv::PE_NOERR;
    const NameHash hash = vor::CalcNameHash(name);
    SharedClusterRecord* record = FindSharedRecord(hash);
    // An existing record for the name is preferred; only a new name takes the first free record.
    if (record == nullptr) {
        for (SharedClusterRecord& free : g_sharedClusters) {
            if (free.m_cluster == nullptr) {
                record = &free;
                break;
            }
        }
    }
    if (record == nullptr) return false;
    if (cluster != nullptr) {
        // Finished before it is shared: a refused cluster is no one's to use.
        const PResult result = ResolveCluster(cluster);
        if (result != Zodiv::PE_NOERR) {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Shared cluster %s was refused (error %u): not used\n",
                            name != nullptr ? name : "", unsigned(result));
            if (refusal != nullptr) *refusal = result;
            return false;
        }
        record->m_cluster = cluster;
        record->m_hash = hash;
    }
    ++record->m_references;
    return true;
}

void ReleaseSharedCluster(const char* name) {
    SharedClusterRecord* record = FindSharedRecord(vor::CalcNameHash(name));
    if (record == nullptr) return;
    // After two successful adds of one name, the first release leaves one reference and the second
    // destroys the cluster. Clearing the record then frees its place in the table for another
    // name.
    if (--record->m_references <= 0) {
        DestroyCluster(record->m_cluster);
        *record = SharedClusterRecord{};
    }
}

// ---- The slot ----

int32_t CCatAsset::GetSharedNameCount() const {
    // Taken from the cluster array, which RegisterCat sizes to the total of names over all the
    // lists.
    return static_cast<int32_t>(m_sharedClusters.getCount());
}

const char* CCatAsset::GetSharedName(int32_t index) const {
    if (index < 0) return nullptr;
    // The lists are read as one long list, and index is reduced by the length of each list passed.
    // With lists of 3 and 2 names, index 4 becomes 1 in the second list, while index 5 runs off
    // the end and gives null.
    for (const Zodiv::PArray<CatSharedName>& list : m_sharedNames) {
        if (static_cast<uint32_t>(index) < list.getCount()) return list[uint32_t(index)].m_path;
        index -= static_cast<int32_t>(list.getCount());
    }
    return nullptr;
}

// ---- The manager ----

CCatAssetManager::~CCatAssetManager() {
    ReleaseAll();
}

PResult CCatAssetManager::Resize(int32_t n) {
    // Slots are emptied first, so their clusters are destroyed and their shared references given
    // back before the array changes. Every call drops the loaded packages, even when n is the
    // present size; a negative n is taken as 0.
    ReleaseSlots();
    return m_slots.resize(n > 0 ? static_cast<uint32_t>(n) : 0);
}

CCatAsset* CCatAssetManager::GetAsset(int32_t n) {
    return InRange(n, m_slots.getCount()) ? &m_slots[uint32_t(n)] : nullptr;
}

CCatAsset* CCatAssetManager::AcquireAsset(const char* name) {
    const NameHash hash = vor::CalcNameHash(name);
    // The whole array is searched for the package before a free slot is considered, so a name
    // already held gets its own slot back rather than a second one.
    for (CCatAsset& slot : m_slots) {
        if (slot.m_packageHash == hash) return &slot;
    }
    for (CCatAsset& slot : m_slots) {
        // A slot is free when it has no package hash and no clusters of either kind. The hash is
        // written at once, so the slot counts as taken before anything is loaded into it.
        if (slot.m_packageHash == 0 && slot.m_clusters.getCount() == 0 && slot.m_sharedClusters.getCount() == 0) {
            slot.m_packageHash = hash;
            return &slot;
        }
    }
    return nullptr;
}

int32_t CCatAssetManager::FindAsset(const char* name) const {
    const NameHash hash = vor::CalcNameHash(name);
    for (uint32_t i = 0; i < m_slots.getCount(); ++i) {
        if (m_slots[i].m_packageHash == hash) return static_cast<int32_t>(i);
    }
    return -1;
}

bool CCatAssetManager::HasAsset(const char* name) const {
    return FindAsset(name) >= 0;
}

// Fills the slot from the container in a fixed order: clusters, raw files, shared-name lists,
// entry names. A cluster that fails to load is reported and loading goes on, but a failed array
// allocation returns at once. What was stored until then stays in the slot until ReleaseAsset,
// which the next RegisterCat also calls first.
PResult CCatAssetManager::RegisterCat(CCatAsset* slot, const void* container, const char* path) {
    if (slot == nullptr) return kNullSlot;
    // ReleaseAsset zeroes the hash that AcquireAsset stored, so it is saved and put back;
    // otherwise the slot would no longer be found by its name.
    const NameHash packageHash = slot->m_packageHash;
    ReleaseAsset(slot);
    slot->m_packageHash = packageHash;
    // A path longer than the buffer is cut to fit and stays terminated.
    std::snprintf(slot->m_path, sizeof(slot->m_path), "%s", path != nullptr ? path : "");

    int32_t files[CatContainer::TYPE_ID_COUNT];
    for (int32_t t = 0; t < CatContainer::TYPE_ID_COUNT; ++t) files[t] = CatContainer::GetFileCount(container, t);

    uint32_t clusterFiles = 0;
    for (int32_t t = CatContainer::TYPE_CLUSTER_FIRST; t <= CatContainer::TYPE_CLUSTER_LAST; ++t) clusterFiles += files[t];
    if (slot->m_clusters.resize(clusterFiles) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    // m is the running index over the whole package. If the first cluster type has 2 files and the
    // second 3, and all load, their m_first values are 0 and 2 and m ends at 5.
    int32_t m = 0;
    for (int32_t t = CatContainer::TYPE_CLUSTER_FIRST; t <= CatContainer::TYPE_CLUSTER_LAST; ++t) {
        slot->m_first[t] = m;
        slot->m_count[t] = files[t];
        for (int32_t k = 0; k < files[t]; ++k) {
            const uint32_t size = CatContainer::GetFileSize(container, t, k);
            const PResult result =
                MakeClusterFromBuffer(&slot->m_clusters[uint32_t(m)].m_cluster, CatContainer::GetFileData(container, t, k),
                                      size > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(size));
            if (result == Zodiv::PE_NOERR) {
                ++m;
            } else {
                ReportClusterFailure(result, path, t, k);
            }
        }
    }
    // Marks where raw files begin in the running index, so m minus this value is a position in
    // m_raw. With 5 clusters, the raw file with index 5 is m_raw[0].
    slot->m_clusterCount = m;

    uint32_t rawFiles = 0;
    for (int32_t t = CatContainer::TYPE_RAW_FIRST; t <= CatContainer::TYPE_RAW_LAST; ++t) rawFiles += files[t];
    if (rawFiles > 0 && slot->m_raw.resize(rawFiles) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
    for (int32_t t = CatContainer::TYPE_RAW_FIRST; t <= CatContainer::TYPE_RAW_LAST; ++t) {
        slot->m_first[t] = m;
        slot->m_count[t] = files[t];
        for (int32_t k = 0; k < files[t]; ++k) {
            const uint8_t* data = CatContainer::GetFileData(container, t, k);
            const uint32_t size = CatContainer::GetFileSize(container, t, k);
            // A file without data counts as empty, whatever size it states.
            if (data == nullptr || size == 0) continue;
            Zodiv::PArray<uint8_t>& copy = slot->m_raw[uint32_t(m - slot->m_clusterCount)];
            if (copy.resize(size) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
            // The slot keeps its own copy of the bytes, so pointers from GetData and FindData do
            // not depend on the container.
            std::memcpy(copy.getData(), data, size);
            ++m;
        }
    }

    const int32_t lists = files[CatContainer::TYPE_SHARED_LIST];
    if (lists > 0) {
        if (slot->m_sharedNames.resize(uint32_t(lists)) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
        uint32_t names = 0;
        for (int32_t k = 0; k < lists; ++k) {
            const uint8_t* data = CatContainer::GetFileData(container, CatContainer::TYPE_SHARED_LIST, k);
            // A list without data stays empty but keeps its place, so the other lists remain at
            // their own k.
            if (data == nullptr) continue;
            // A list file starts with its record count; the records follow at LIST_HEADER_SIZE and
            // are copied as one block.
            const uint32_t count = ReadLittle32(data);
            Zodiv::PArray<CatSharedName>& list = slot->m_sharedNames[uint32_t(k)];
            if (list.resize(count) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
            if (count > 0) std::memcpy(list.getData(), data + CatContainer::LIST_HEADER_SIZE, size_t(count) * sizeof(CatSharedName));
            names += count;
        }
        // These two arrays run parallel, with one element per name over all lists, indexed the
        // same way as GetSharedName.
        if (slot->m_sharedClusters.resize(names) != Zodiv::PE_NOERR ||
            slot->m_sharedReferenced.resize(names) != Zodiv::PE_NOERR) {
            return Zodiv::PE_OUT_OF_MEMORY;
        }
    }

    if (files[CatContainer::TYPE_ENTRY_NAMES] > 0) {
        // Only the first file of this type is read. Without data the count is 0 and no names are
        // stored.
        const uint8_t* data = CatContainer::GetFileData(container, CatContainer::TYPE_ENTRY_NAMES, 0);
        const uint32_t count = data != nullptr ? ReadLittle32(data) : 0;
        if (slot->m_entryNames.resize(count) != Zodiv::PE_NOERR) return Zodiv::PE_OUT_OF_MEMORY;
        for (uint32_t i = 0; i < count; ++i) {
            CatEntryName& entry = slot->m_entryNames[i];
            // The last byte of each record is replaced by a terminator, so hashing cannot run past
            // the name. The hash is made from the stored, possibly shortened name, and it is what
            // the lookups compare.
            std::memcpy(entry.m_name, data + CatContainer::LIST_HEADER_SIZE + size_t(i) * CatContainer::ENTRY_NAME_SIZE,
                        CatContainer::ENTRY_NAME_SIZE - 1);
            entry.m_name[CatContainer::ENTRY_NAME_SIZE - 1] = '\0';
            entry.m_hash = vor::CalcNameHash(entry.m_name);
        }
    }
    return Zodiv::PE_NOERR;
}

// Turns loaded clusters into usable ones in two passes, resolve then finish, and afterwards lists
// the textures of each cluster. It accepts or refuses the package as a whole.
PResult CCatAssetManager::FinishAsset(CCatAsset* slot) {
    if (slot == nullptr) return kNullSlot;
    // A refusal is remembered, so later calls return the same error without touching the slot
    // again until ReleaseAsset clears it.
    if (slot->m_refusal != Zodiv::PE_NOERR) return slot->m_refusal;
    // The imports of every cluster of the package are resolved before the
    // post-load hook of any of them runs.
    PResult result = Zodiv::PE_NOERR;
    uint32_t failed = 0;
    // Every cluster's imports are resolved, past a refused one too: none is
    // torn down with a slot still holding its import's chain.
    for (uint32_t i = 0; i < slot->m_clusters.getCount(); ++i) {
        PCluster* cluster = slot->m_clusters[i].m_cluster;
        if (cluster == nullptr) continue;
        const PResult resolved = PCluster::resolveAssetReferences(cluster);
        // Only the first error and its cluster index are kept for the report, though the loop goes
        // on.
        if (resolved != Zodiv::PE_NOERR && result == Zodiv::PE_NOERR) {
            result = resolved;
            failed = i;
        }
    }
    // Does not run at all if any import was refused, and stops at the first cluster that fails to
    // finish, leaving its index in failed.
    for (uint32_t i = 0; i < slot->m_clusters.getCount() && result == Zodiv::PE_NOERR; ++i) {
        PCluster* cluster = slot->m_clusters[i].m_cluster;
        if (cluster == nullptr) continue;
        result = PCluster::finish(cluster);
        failed = i;
    }
    if (result != Zodiv::PE_NOERR) {
        // Its clusters belong together: none of them is to be used.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Package %s: cluster %u was refused (error %u): the package is not used\n",
                        slot->m_path, failed, unsigned(result));
        // The texture lists point to objects inside the clusters, so they are emptied before the
        // clusters go. The entries themselves remain with null clusters, which makes GetCluster
        // and FindCluster return null for a refused package.
        for (CatClusterEntry& dropped : slot->m_clusters) {
            dropped.m_textures.resize(0);
            DestroyCluster(dropped.m_cluster);
            dropped.m_cluster = nullptr;
        }
        slot->m_refusal = result;
        return result;
    }
    // The texture class is looked up by name at run time. If it is not registered, the package is
    // still accepted and its texture lists are left empty.
    Zodiv::PType* type = Zodiv::PType::FindType("PTexture2D");
    Zodiv::PClassDescriptor* texture = type != nullptr ? type->asClassDescriptor() : nullptr;
    for (CatClusterEntry& entry : slot->m_clusters) {
        if (entry.m_cluster == nullptr) continue;
        // Emptied first so that finishing the same slot again does not list the textures twice.
        entry.m_textures.resize(0);
        if (texture == nullptr) continue;
        for (Zodiv::PInstanceList* list = entry.m_cluster->firstInstanceList(); list != nullptr;
             list = entry.m_cluster->nextInstanceList(list)) {
            if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(texture)) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                if (void* object = list->objectAtIndex(i)) entry.m_textures.append(object);
            }
        }
    }
    return Zodiv::PE_NOERR;
}

PResult CCatAssetManager::GetRefusal(const CCatAsset* slot) {
    // A null slot reports no refusal, unlike RegisterCat, FinishAsset and ReleaseAsset, which
    // return an error for it.
    return slot != nullptr ? slot->m_refusal : Zodiv::PE_NOERR;
}

PCluster* CCatAssetManager::GetCluster(CCatAsset* slot, int32_t n, int32_t type) {
    if (slot == nullptr || !IsClusterType(type) || slot->m_count[type] == 0) return nullptr;
    // n counts from the first cluster of the type: with m_first 2, n 1 reads entry 3.
    const int32_t i = slot->m_first[type] + n;
    return InRange(i, slot->m_clusters.getCount()) ? slot->m_clusters[uint32_t(i)].m_cluster : nullptr;
}

PCluster* CCatAssetManager::FindCluster(CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count) {
    if (slot == nullptr) return nullptr;
    // The position of a name record is itself the running index, so it can be used on the cluster
    // array directly. A name found beyond the clusters belongs to a later entry and gives null.
    const int32_t i = FindNamedEntry(slot, name, k, first, count);
    return InRange(i, slot->m_clusters.getCount()) ? slot->m_clusters[uint32_t(i)].m_cluster : nullptr;
}

const uint8_t* CCatAssetManager::GetData(CCatAsset* slot, int32_t n, int32_t type, uint32_t* sizeOut) {
    if (slot == nullptr || !IsRawType(type) || slot->m_count[type] == 0) return nullptr;
    // m_first counts from the start of the package, so the clusters are subtracted: with m_first
    // 7, 5 clusters and n 1, the file is m_raw[3]. On a null return sizeOut is left unwritten.
    const int32_t i = slot->m_first[type] - slot->m_clusterCount + n;
    if (!InRange(i, slot->m_raw.getCount())) return nullptr;
    const Zodiv::PArray<uint8_t>& file = slot->m_raw[uint32_t(i)];
    if (sizeOut != nullptr) *sizeOut = file.getCount();
    return file.getData();
}

const uint8_t* CCatAssetManager::FindData(CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count,
                                          uint32_t* sizeOut) {
    // Set before the search, so the size is 0 whenever null is returned.
    if (sizeOut != nullptr) *sizeOut = 0;
    if (slot == nullptr) return nullptr;
    const int32_t i = FindNamedEntry(slot, name, k, first, count);
    // A name that belongs to a cluster gives a negative index after the subtraction, and so null.
    if (i < 0 || !InRange(i - slot->m_clusterCount, slot->m_raw.getCount())) return nullptr;
    const Zodiv::PArray<uint8_t>& file = slot->m_raw[uint32_t(i - slot->m_clusterCount)];
    if (sizeOut != nullptr) *sizeOut = file.getCount();
    return file.getData();
}

const CatEntryName* CCatAssetManager::GetEntryName(CCatAsset* slot, int32_t i) {
    if (slot == nullptr || !InRange(i, slot->m_entryNames.getCount())) return nullptr;
    return &slot->m_entryNames[uint32_t(i)];
}

int32_t CCatAssetManager::CountNamed(CCatAsset* slot, const char* name, int32_t first, int32_t count) {
    if (slot == nullptr) return 0;
    // Without a name nothing is searched and count comes back unchanged, not cut to the number of
    // records.
    if (name == nullptr) return count;
    const NameHash hash = vor::CalcNameHash(name);
    const int32_t records = static_cast<int32_t>(slot->m_entryNames.getCount());
    const int64_t end = int64_t(first) + count;
    int32_t matches = 0;
    // Walks the same range as FindNamedEntry, so with a result of 3 the values 0, 1 and 2 are
    // valid for k there.
    for (int64_t i = first < 0 ? 0 : first; i < end && i < records; ++i) {
        if (slot->m_entryNames[uint32_t(i)].m_hash == hash) ++matches;
    }
    return matches;
}

int32_t CCatAssetManager::GetCount(CCatAsset* slot, int32_t type) {
    return slot != nullptr && InRange(type, CatContainer::TYPE_ID_COUNT) ? slot->m_count[type] : 0;
}

int32_t CCatAssetManager::GetFirstIndex(CCatAsset* slot, int32_t type) {
    return slot != nullptr && InRange(type, CatContainer::TYPE_ID_COUNT) ? slot->m_first[type] : 0;
}

void* CCatAssetManager::GetTexture(CCatAsset* slot, const PCluster* cluster, int32_t n) {
    if (slot == nullptr || cluster == nullptr) return nullptr;
    for (CatClusterEntry& entry : slot->m_clusters) {
        // The cluster is matched by address among the slot's own clusters; n follows the order in
        // which FinishAsset met the textures.
        if (entry.m_cluster == cluster) {
            return InRange(n, entry.m_textures.getCount()) ? entry.m_textures[uint32_t(n)] : nullptr;
        }
    }
    return nullptr;
}

// Empties the slot and makes it free for AcquireAsset again. It can be called on a slot that is
// already empty, and pointers obtained from the slot are invalid afterwards.
PResult CCatAssetManager::ReleaseAsset(CCatAsset* slot) {
    if (slot == nullptr) return kNullSlot;
    for (CatClusterEntry& entry : slot->m_clusters) {
        entry.m_textures.resize(0);
        DestroyCluster(entry.m_cluster);
        entry.m_cluster = nullptr;
    }
    // Runs after the slot's own clusters are destroyed, so none of them outlives a shared cluster
    // that drops to zero references here. It must come before m_sharedNames is emptied, since the
    // names are needed to find the records.
    for (uint32_t i = 0; i < slot->m_sharedReferenced.getCount(); ++i) {
        if (slot->m_sharedReferenced[i]) ReleaseSharedCluster(slot->GetSharedName(static_cast<int32_t>(i)));
    }
    slot->m_clusters.resize(0);
    slot->m_sharedClusters.resize(0);
    slot->m_sharedNames.resize(0);
    slot->m_sharedReferenced.resize(0);
    slot->m_raw.resize(0);
    slot->m_entryNames.resize(0);
    std::memset(slot->m_first, 0, sizeof(slot->m_first));
    std::memset(slot->m_count, 0, sizeof(slot->m_count));
    slot->m_clusterCount = 0;
    slot->m_sharedCount = 0;
    slot->m_packageHash = 0;
    slot->m_refusal = Zodiv::PE_NOERR;
    slot->m_path[0] = '\0';
    return Zodiv::PE_NOERR;
}

void CCatAssetManager::ReleaseSlots() {
    for (CCatAsset& slot : m_slots) ReleaseAsset(&slot);
}

void CCatAssetManager::ReleaseAll() {
    // Slots go first, because the pass types are deleted only once the count of clusters from
    // files has reached zero.
    ReleaseSlots();
    ReleaseLoadedPassTypes();
}

void CCatAssetManager::ReleaseLoadedPassTypes() {
    // A cluster that another manager (or a loader of its own) still holds
    // may point at them: they go with the last cluster made from a file.
    if (g_clustersFromFiles.load() == 0) Zodiv::PRendering::PSceneRenderPassType::DeleteDynamicTypes();
}
