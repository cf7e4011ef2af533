#pragma once
// The registry of everything in the scene: a ring of clusters and one slot
// per class index, after which every instance list of those clusters is
// linked. Class indices run in pre-order of the class tree, so the lists of a
// class and of all its descendants form one stretch of the slot ring.
#include <cstdint>

#include "Serialization/ZodivCluster.h"
#include "ZodivReflect.h"

namespace Zodiv {

// One class index's place in the ring, with counts over the class's subtree.
struct PWorldClassSlot : PWorldLink {
    uint32_t m_instanceCount = 0;  // object slots of every list of the class and its descendants
    uint32_t m_listCount = 0;
    int32_t m_depth = -1;          // base classes of the class; -1 without a class
};

class PWorld : public PBase, public PClusterWorld {
    ZODIV_CLASS(PWorld);

public:
    PWorld() = default;
    ~PWorld();
    PWorld(const PWorld&) = delete;
    PWorld& operator=(const PWorld&) = delete;

    // One slot per numbered class plus a sentinel. 13, table unchanged, without memory.
    PResult initialize();
    PResult terminate();

    // Moves the cluster into this world (out of any other first), at the front of the ring.
    void addCluster(PCluster* cluster);
    // Nothing when the cluster is not in this world.
    void removeCluster(PCluster* cluster) override;
    void addInstanceList(PInstanceList* list) override;
    void removeInstanceList(PInstanceList* list) override;

    // Objects of the class and its descendants: slots counted for a numbered
    // class, live objects walked for a class built at load time.
    uint32_t getInstanceCount(const PClassDescriptor* descriptor) const;
    // By registered class name; 0 for null, unknown names and non-classes.
    uint32_t getInstanceCount(const char* className) const;
    // Scripts index the world by class name: the live objects of that class
    // and its derived classes; -1 when there are none.
    static int32_t ScriptLookup(PWorld* world, lua_State* state, const char* className);
    // The slot at the class's index; null outside the table.
    PWorldClassSlot* getClassSlot(const PClassDescriptor* descriptor) const;

    bool isClassSlot(const PWorldLink* link) const;
    uint32_t getSlotCount() const { return m_slotCount & 0x7FFFFFFFu; }
    PCluster* firstCluster() const;
    PCluster* nextCluster(const PCluster* cluster) const;

    PSimpleDoubleListElement<PClusterLink> m_clusters;  // ring head
    PWorldClassSlot* m_slots = nullptr;
    uint32_t m_slotCount = 0;  // bit 31: storage not owned

private:
    void freeSlots();
};

// Visits every live object of a class and its descendants, a run of
// contiguous live objects at a time.
class PWorldInstanceCursor {
public:
    PWorldInstanceCursor(const PWorld& world, const PClassDescriptor* descriptor);

    bool atEnd() const { return m_position == nullptr; }
    // The current object's base address and its list.
    void* object() const { return m_slot + m_offsetToBase; }
    PInstanceList* list() const { return PInstanceList::FromWorldLink(m_position); }
    // Live objects from the current one up to the next freed slot or the list's end.
    uint32_t run() const;
    // Steps over k live objects, moving on to the next list when this one is used up.
    void advance(uint32_t k);

private:
    void enter(PWorldLink* position);
    void skipFreed();

    const PWorld& m_world;
    int32_t m_startDepth = 0;
    PWorldLink* m_position = nullptr;
    uint8_t* m_slot = nullptr;
    const uint8_t* m_nextFreed = nullptr;
    uint32_t m_slotsLeft = 0;
    uint32_t m_objectSize = 0;
    uint32_t m_offsetToBase = 0;
};

}  // namespace Zodiv
