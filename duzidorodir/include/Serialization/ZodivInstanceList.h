#pragma once
// One block of objects of one class inside a cluster. Slots are the class's
// size apart; a free slot's first 8 bytes link the next free slot, and the
// free chain runs in ascending address order.
#include <cstdint>

#include "ZodivFreelist.h"
#include "ZodivReflectBase.h"
#include "ZodivResult.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;
namespace PGeometry {
class PMesh;
}
namespace PRendering {
class PMeshInstance;
class PMeshInstanceBounds;
}  // namespace PRendering

// A link of the world's slot ring, which holds class slots and instance lists.
class PWorldLink : public PSimpleDoubleListElement<PWorldLink> {};

class PInstanceList : public PSimpleDoubleListElement<PInstanceList> {
public:
    // Links to itself, free-slot pool from the class, everything else zero;
    // owns storage and objects live both set.
    PInstanceList(PClassDescriptor* descriptor, PCluster* cluster);
    ~PInstanceList() { destroy(); }
    PInstanceList(const PInstanceList&) = delete;
    PInstanceList& operator=(const PInstanceList&) = delete;

    // Gives the list count slots in length bytes: the given storage, or its own
    // (false when that cannot be had). False when length < count x size or a
    // header class is given more than one object. Old objects and storage go first.
    bool setStorage(uint32_t count, uint32_t length, void* storage);
    // Every slot free, in slot order.
    void makePooled();
    // The first free slot, constructed; null when none is free.
    void* allocateObject();
    // The first free slot for an object that the caller builds; when none is
    // free the free-slot pool grows by one block of its block size (lists of
    // this program have none: null). Live count + 1.
    void* takeFreeSlot();
    // A mesh instance for the mesh, or bounds standing for the instance, built
    // in a slot taken as above; null when there is none. Defined with the
    // cloning code, their only user, which sits above rendering.
    PRendering::PMeshInstance* allocateMeshInstance(PGeometry::PMesh* mesh);
    PRendering::PMeshInstanceBounds* allocateMeshInstanceBounds(PRendering::PMeshInstance* instance);
    // 1 null, 5 outside the storage, 20 between slots, 18 already free; else 0.
    PResult releaseObject(void* object);
    // Slot i's object; null past the end or for a free slot.
    void* objectAtIndex(uint32_t i) const;
    bool isSlotFree(const void* slot) const;
    // Destroys the live objects in slot order (when live), frees owned storage.
    void destroy();

    // Storage range of the slots: [m_storage, m_storage + count x size).
    bool holdsObject(const void* object) const;
    // Whether the list's storage (its objects and the bytes behind them) holds the bytes.
    bool holdsRange(const void* data, uint64_t bytes) const;
    uint32_t slotSize() const;
    uint8_t* slot(uint32_t i) const { return static_cast<uint8_t*>(m_storage) + uint64_t(i) * slotSize(); }
    // Head of the free chain (null when no slot is free).
    void* firstFreeSlot() const { return m_freeSlots.m_free; }
    static void* NextFreeSlot(const void* slot);

    PFreelist m_freeSlots;
    PWorldLink m_worldLink;  // the world's slot ring; self-linked when in no world
    PCluster* m_cluster;
    PClassDescriptor* m_classDescriptor;
    void* m_firstObject = nullptr;  // storage + the class's base offset in an allocated block
    void* m_storage = nullptr;
    void* m_auxiliaryStorage = nullptr;
    uint32_t m_count = 0;
    uint32_t m_liveCount = 0;
    uint32_t m_extraBytes = 0;
    uint8_t m_ownsStorage = 1;
    uint8_t m_objectsLive = 1;

    // The list of a world-ring link, which must be a list's.
    static PInstanceList* FromWorldLink(PWorldLink* link);
};

static_assert(sizeof(PInstanceList) <= 128, "lists are 128-byte records of their cluster's pool");

}  // namespace Zodiv
