#pragma once
// The unit of ownership of engine objects: instance lists, the memory block
// of an in-place load, and the classes built at load time for its files (its
// namespace part). Destroying a cluster destroys everything in it.
#include <cstdint>

#include "Serialization/ZodivInstanceList.h"
#include "ZodivFreelist.h"
#include "ZodivNamespace.h"
#include "ZodivReflect.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PCluster;

// The world a cluster is in. The world lives above this library, so the
// cluster reaches it through these operations only.
class PClusterWorld {
public:
    virtual void addInstanceList(PInstanceList* list) = 0;
    virtual void removeInstanceList(PInstanceList* list) = 0;
    virtual void removeCluster(PCluster* cluster) = 0;

protected:
    ~PClusterWorld() = default;
};

// A cluster's link in its world's ring of clusters.
class PClusterLink : public PSimpleDoubleListElement<PClusterLink> {
public:
    explicit PClusterLink(PCluster* cluster) : m_cluster(cluster) {}
    PCluster* m_cluster;
};

struct PClusterMemoryBlock {
    PClusterMemoryBlock* m_next;
    uint8_t* m_data;
    uint32_t m_capacity;
    uint32_t m_used;
};

class alignas(16) PCluster : public PNamespace {
public:
    ZODIV_CLASS(PCluster);

    enum : uint32_t { STATE_REFERENCES_RESOLVED = 0x1, STATE_FINISHED = 0x2 };
    static constexpr uint32_t RECORDS_PER_BLOCK = 20;
    static constexpr uint32_t RECORD_SIZE = 128;

    PCluster();
    ~PCluster();
    PCluster(const PCluster&) = delete;
    PCluster& operator=(const PCluster&) = delete;

    // One constructed object in a list of its own; the empty typed object on failure.
    PTypedObject create(PClassDescriptor* descriptor);
    // count constructed objects with extra bytes behind them; the first object or null.
    void* createInstances(uint32_t count, PClassDescriptor* descriptor, uint32_t extraBytes);
    // count objects that are not constructed; null for count 0.
    PInstanceList* allocateInstanceList(uint32_t count, PClassDescriptor* descriptor, uint32_t extraBytes);
    // count objects, not constructed, in length bytes: the given storage (not
    // owned) or the list's own. Null as for any list creation.
    PInstanceList* createInstanceListIn(uint32_t count, PClassDescriptor* descriptor, uint32_t length, void* storage);
    // count free slots; null for count 0 or a class below 8 bytes.
    PInstanceList* allocatePooledInstanceList(uint32_t count, PClassDescriptor* descriptor);
    // A constructed object from the first list of exactly that class with a free
    // slot, else from a new pooled list of slotsPerNewList slots.
    void* allocateObject(PClassDescriptor* descriptor, uint32_t slotsPerNewList);
    // Releases the object from its list (19 when no list holds it); an emptied
    // list goes unless it lies in the cluster's memory and its class is not built at load time.
    PResult releaseObject(void* object);
    PResult deleteObject(void* object) { return object ? releaseObject(object) : PE_NULL_POINTER; }
    // Removes every list of exactly that class.
    void deleteInstancesOfType(PClassDescriptor* descriptor);
    // Takes over the other cluster's lists, records and memory blocks.
    void absorb(PCluster* other);
    // Every list of the cluster and its child chain; classes built at load time go last.
    void destroyAllInstanceLists();
    // Resolves every live import of the chain's clusters whose references are
    // not yet resolved and sets their bit 0 (ZodivAssetReference.cpp).
    static PResult resolveAssetReferences(PCluster* chain);
    // Runs the post-load hooks of the chain's unfinished clusters; the first non-zero result.
    static PResult finish(PCluster* chain);

    // The in-place load's block: 5 for size 0 or below capacity, 22 when there
    // is one already, 13 without memory. recordCount list records are made ready.
    PResult reserveMemoryBlock(uint32_t dataSize, uint32_t capacity, uint32_t recordCount);
    // n bytes at alignment a from the newest block; null when they no longer fit.
    void* carve(uint32_t n, uint32_t alignment);
    bool isInMemoryBlock(const void* address) const;

    // The first list whose storage holds the bytes; null when none does.
    PInstanceList* listHoldingRange(const void* data, uint64_t bytes) const;
    // Instance lists in creation order.
    PInstanceList* firstInstanceList() const { return m_instanceLists.first(); }
    PInstanceList* nextInstanceList(const PInstanceList* list) const { return m_instanceLists.next(list); }
    PClusterWorld* getWorld() const { return m_world; }
    void setWorld(PClusterWorld* world) { m_world = world; }
    uint32_t getState() const { return m_state; }
    void setState(uint32_t state) { m_state = state; }
    PCluster* getChild() const { return m_child; }
    // The cluster owns its child from then on.
    void setChild(PCluster* child) { m_child = child; }

    PSimpleDoubleList<PInstanceList> m_instanceLists;
    PClusterMemoryBlock* m_memoryBlocks = nullptr;
    PFreelist m_records;
    PClusterWorld* m_world = nullptr;
    uint32_t m_state = STATE_REFERENCES_RESOLVED | STATE_FINISHED;
    PClusterLink m_worldLink;
    PCluster* m_child = nullptr;

private:
    PInstanceList* createInstanceList(uint32_t count, PClassDescriptor* descriptor, uint32_t size, uint32_t extra);
    PInstanceList* createInstanceListWith(uint32_t count, PClassDescriptor* descriptor, uint32_t size,
                                          uint32_t extra, void* storage);
    // Out of the ring and the world, objects and storage destroyed, record returned.
    void removeInstanceList(PInstanceList* list);
    void destroyOwnInstanceLists();
};

}  // namespace Zodiv
