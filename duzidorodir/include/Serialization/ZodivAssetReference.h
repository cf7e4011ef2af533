#pragma once
// Objects published under string ids in one process-wide registry, and the
// imports through which other clusters point at them. A missing id resolves
// to the expected class's default instance, never to null.
#include <cstddef>
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PCluster;

class PAssetReference : public PBase {
    ZODIV_CLASS(PAssetReference);

public:
    // Copies the id and registers the reference (the result is not passed on).
    PAssetReference(const char* id, PBase* asset, PClassDescriptor* assetType, PCluster* cluster = nullptr);
    ~PAssetReference();
    PAssetReference(const PAssetReference&) = delete;
    PAssetReference& operator=(const PAssetReference&) = delete;

    // A reference in a one-object list of the cluster; null without an id.
    static PAssetReference* Create(const char* id, PBase* asset, PClassDescriptor* assetType, PCluster* cluster);
    // The registered reference with an equal id, or null.
    static PAssetReference* Find(const char* id);
    // The first reference in registry order that publishes the object, or null.
    static PAssetReference* GetAssetReferenceByAsset(const void* object);
    // 21 without id, 18 when an equal id is registered; else 0.
    PResult registerReference();
    bool isRegistered() const { return !m_node.isUnlinked(); }

    const char* getID() const { return m_id.text(); }
    PTypedObject getAsset() const;
    PClassDescriptor* getAssetType() const { return m_assetType; }
    PCluster* getCluster() const { return m_cluster; }
    void setCluster(PCluster* cluster) { m_cluster = cluster; }

    // 1973, then h x 33 + (code point & 31) per UTF-8 code point.
    static uint32_t HashId(const char* id);
    // Ids with equal hashes: by the parts around the last '#', else case-insensitively.
    static int CompareIds(const char* a, const char* b);

    // The registry node takes 48 bytes in the stored layout: files hold the
    // members below at 48, 56 and 64.
    PRedBlackTreeNode m_node;
    uint64_t m_nodeReserved = 0;
    PHashEntryConstKey m_key;
    PString m_id;
    PBase* m_asset;
    PClassDescriptor* m_assetType;
    PCluster* m_cluster;

    // Registers every reference of a loaded list (the class's post-load hook).
    static PResult RegisterLoaded(PInstanceList* list);
};

class PAssetReferenceImport : public PBase {
    ZODIV_CLASS(PAssetReferenceImport);

public:
    PAssetReferenceImport() = default;
    PAssetReferenceImport(const PAssetReferenceImport&) = delete;
    PAssetReferenceImport& operator=(const PAssetReferenceImport&) = delete;

    // Points every chained slot at the published asset, or at the target
    // class's default instance when the id is not registered (0). An asset
    // that is no object of the target class is refused (6): the slots take
    // the default instance all the same.
    PResult resolve();
    // Empties the chain unresolved (its cluster goes before resolving): each
    // chained slot gets null instead of the next slot's address.
    void dropChain() { fillChain(nullptr); }
    bool hasChain() const { return m_chain != nullptr; }

    // The user fix-up of a pointer to an import: the slot joins the chain of
    // the import whose 16-bit index (most significant byte first) the data
    // holds, among the objects of the load's first import list. 7 without one.
    static PResult ChainSlot(void** slot, const void* data, uint32_t size, const void* loadContext);
    // A class the cluster built for its own files gives way to a class that
    // another cluster publishes under its name and that the cluster imports:
    // the cluster's lists take the published class and its own is deleted.
    static void ShareClasses(PCluster* cluster);

    PClassDescriptor* m_targetAssetType = nullptr;
    PString m_id;
    void** m_chain = nullptr;

private:
    // Stores the value into every chained slot; the chain is then empty.
    void fillChain(void* value);
};

// The names of the clusters a cluster depends on. The engine only keeps the
// list; which of them a game loads is the game's business.
class PClusterDependencyList : public PBase {
    ZODIV_CLASS(PClusterDependencyList);

public:
    PSharray<PString> m_dependencyList;
};

// Stored layout: cluster files hold these objects byte for byte.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(PAssetReference, m_id) == 48);
static_assert(offsetof(PAssetReference, m_asset) == 56);
static_assert(offsetof(PAssetReference, m_assetType) == 64);
static_assert(sizeof(PAssetReference) == 80 && alignof(PAssetReference) == 8);
static_assert(offsetof(PAssetReferenceImport, m_targetAssetType) == 0);
static_assert(offsetof(PAssetReferenceImport, m_id) == 8);
static_assert(sizeof(PAssetReferenceImport) == 24 && alignof(PAssetReferenceImport) == 8);
static_assert(sizeof(PClusterDependencyList) == 16 && alignof(PClusterDependencyList) == 8);
#pragma GCC diagnostic pop

namespace PFramework {
// Resolves every cluster of the array, then finishes every one; the first failure.
PResult ResolveLoadedClusters(PCluster* const* clusters, uint32_t count);
}  // namespace PFramework

}  // namespace Zodiv
