#pragma once
// Package slots. A loader registers a package into a slot: its cluster files
// become engine clusters, its raw files are copied, its entry names hashed
// and its shared-cluster names kept; the shared clusters themselves load once
// for the whole program and are counted by reference. Game code looks up
// clusters and raw data by type and index or by entry name.
#include <cstdint>

#include "CatContainer.h"
#include "NameHash.h"
#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCluster;
}

// One cluster of a package and its textures (gathered by FinishAsset).
struct CatClusterEntry {
    Zodiv::PCluster* m_cluster;  // owned
    Zodiv::PArray<void*> m_textures;
};

// One record of the entry-name table: 31 characters and a NUL, and its hash.
struct CatEntryName {
    char m_name[CatContainer::ENTRY_NAME_SIZE];
    NameHash m_hash;
};

struct CatSharedName {
    char m_path[CatContainer::SHARED_NAME_SIZE];
};

class CCatAsset {
public:
    Zodiv::PArray<CatClusterEntry> m_clusters;
    Zodiv::PArray<Zodiv::PCluster*> m_sharedClusters;   // one place per shared name; not owned
    Zodiv::PArray<Zodiv::PArray<CatSharedName>> m_sharedNames;  // one list per type-10 file
    // 1 where the name's shared cluster took a reference for this package:
    // only those are given back on release.
    Zodiv::PArray<uint8_t> m_sharedReferenced;
    Zodiv::PArray<Zodiv::PArray<uint8_t>> m_raw;        // copies of the files of types 5-9
    Zodiv::PArray<CatEntryName> m_entryNames;
    int32_t m_first[CatContainer::TYPE_ID_COUNT] = {};
    int32_t m_count[CatContainer::TYPE_ID_COUNT] = {};
    int32_t m_clusterCount = 0;
    int32_t m_sharedCount = 0;
    NameHash m_packageHash = 0;  // 0: the slot is free
    // FinishAsset's refusal of the package, kept until the slot is released
    // or registered again; 0 while the package may be used.
    Zodiv::PResult m_refusal = Zodiv::PE_NOERR;
    char m_path[256] = {};       // the package file, for reports

    // Shared-cluster names over all lists, in list order.
    int32_t GetSharedNameCount() const;
    const char* GetSharedName(int32_t index) const;
};

class CCatAssetManager : public Zodiv::PMemoryBase {
public:
    CCatAssetManager() = default;
    // Releases every slot and the pass types loading made.
    ~CCatAssetManager();
    CCatAssetManager(const CCatAssetManager&) = delete;
    CCatAssetManager& operator=(const CCatAssetManager&) = delete;

    // n slots, every one released. 13 when they cannot be had (no slots then).
    Zodiv::PResult Resize(int32_t n);
    int32_t GetSlotCount() const { return static_cast<int32_t>(m_slots.getCount()); }
    CCatAsset* GetAsset(int32_t n);
    // The slot holding the name, else the first free slot (which takes the
    // name's hash); null when none is free.
    CCatAsset* AcquireAsset(const char* name);
    int32_t FindAsset(const char* name) const;
    bool HasAsset(const char* name) const;

    // Registers an opened container (CatContainer::Open) into the slot: 0, 4
    // for a null slot, 13 when its arrays cannot be had.
    static Zodiv::PResult RegisterCat(CCatAsset* slot, const void* container, const char* path);
    // Resolves and finishes each cluster, then gathers its textures: 0, 4
    // for a null slot, or the first failing engine result. A package with a
    // refused cluster is not to be used: the refusal is reported with the
    // package's file and every cluster of the package is dropped, so its
    // lookups find none. The refusal stays: every later call answers it, and
    // callers leave the package (its raw files too) out.
    static Zodiv::PResult FinishAsset(CCatAsset* slot);
    // The refusal FinishAsset gave the slot's package; 0 when none (or a null slot).
    static Zodiv::PResult GetRefusal(const CCatAsset* slot);

    // Cluster n of a type 0-4; null for a null slot, another type, a type
    // without files or an index outside the package.
    static Zodiv::PCluster* GetCluster(CCatAsset* slot, int32_t n, int32_t type);
    // The k-th cluster among entries first..first+count-1 named like name.
    static Zodiv::PCluster* FindCluster(CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count);
    // Raw file n of a type 5-9 and its size.
    static const uint8_t* GetData(CCatAsset* slot, int32_t n, int32_t type, uint32_t* sizeOut);
    // The k-th raw file among entries first..first+count-1 named like name; size out 0 when none.
    static const uint8_t* FindData(CCatAsset* slot, const char* name, int32_t k, int32_t first, int32_t count,
                                   uint32_t* sizeOut);
    static const CatEntryName* GetEntryName(CCatAsset* slot, int32_t i);
    // Records of the range named like name; a null name counts the range.
    static int32_t CountNamed(CCatAsset* slot, const char* name, int32_t first, int32_t count);
    static int32_t GetCount(CCatAsset* slot, int32_t type);
    static int32_t GetFirstIndex(CCatAsset* slot, int32_t type);
    // Texture n of the entry holding the cluster; null when none holds it.
    static void* GetTexture(CCatAsset* slot, const Zodiv::PCluster* cluster, int32_t n);

    // Frees everything the slot holds and clears its name: 0, or 4 for a null slot.
    static Zodiv::PResult ReleaseAsset(CCatAsset* slot);
    // Releases every slot, then the pass types loading made.
    void ReleaseAll();
    // Unregisters the scene render pass types that clusters named while they
    // loaded (the engine made them at run time) and frees the pools that hold
    // them, once no cluster made from a file lives any more (another
    // manager's may still point at them).
    static void ReleaseLoadedPassTypes();

private:
    void ReleaseSlots();

    Zodiv::PArray<CCatAsset> m_slots;
};

// A cluster from a cluster file in memory, with the post-load defaults
// applied. 10 for null bytes or a size that is not positive, 13 when the
// cluster cannot be allocated, else the loader's result; on failure the
// cluster is destroyed and the link set to null.
Zodiv::PResult MakeClusterFromBuffer(Zodiv::PCluster** destination, const void* bytes, int32_t size);
// Destroys and frees a cluster made by MakeClusterFromBuffer; null is ignored.
void DestroyCluster(Zodiv::PCluster* cluster);

// The program's table of shared clusters (256 records of cluster, reference
// count and name hash).
constexpr int32_t SHARED_CLUSTER_TABLE_SIZE = 256;
bool IsSharedClusterLoaded(const char* name);
// Adds a reference to the name's record, else takes the first empty record;
// a given cluster is stored and resolved. False when the table is full, and
// when the engine refuses the given cluster: that is reported with its file,
// the record is left as it was, the cluster stays the caller's and the
// engine's answer goes to refusal (when given).
bool AddSharedCluster(const char* name, Zodiv::PCluster* cluster, Zodiv::PResult* refusal = nullptr);
// One reference less; at none the cluster is destroyed and the record cleared.
void ReleaseSharedCluster(const char* name);
