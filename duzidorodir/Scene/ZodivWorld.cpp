// The world: its cluster ring, the per-class slot ring and counts, and the
// walk over the instances of a class subtree.
#include "Scene/ZodivWorld.h"

#include <lua.hpp>

#include <new>

#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"

namespace Zodiv {

// Tracks a world's clusters and its instance counts per class, and steps through the instances of
// a class and its subclasses. Class slots and instance lists share one ring: each slot is followed
// by the lists filed under it, then by the next slot in id order. A class's descendants must
// therefore have the ids directly after its own, so that a subtree is one stretch ending at the
// first slot no deeper than its start. initialize() has to come before addCluster(), because a
// list is filed only under slots that exist.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PWorld, PBase, nullptr, nullptr) {
    // Scripts count by class name.
    static PClassMethod s_getInstanceCount(zodivClass, "getInstanceCount");
    static PScripting::PCallerFor<static_cast<uint32_t (PWorld::*)(const char*) const>(&PWorld::getInstanceCount)>
        s_getInstanceCountCaller;
    if (!s_getInstanceCount.isLinked()) zodivClass->addMethod(&s_getInstanceCount);
    s_getInstanceCount.m_caller = &s_getInstanceCountCaller;
}

PWorld::~PWorld() {
    // The clusters outlive the world: none may keep a link into its ring or its
    // slots, or a later move into another world would write to freed memory.
    while (m_clusters.m_next != &m_clusters) {
        PSimpleDoubleListElement<PClusterLink>* link = m_clusters.m_next;
        static_cast<PClusterLink*>(link)->m_cluster->setWorld(nullptr);
        link->unlink();
    }
    freeSlots();
}

void PWorld::freeSlots() {
    // A set top bit in m_slotCount keeps the slots from being unlinked or freed here; they are
    // merely let go of below.
    if (!(m_slotCount & 0x80000000u) && m_slots) {
        // Lists still linked are let go first, each self-linked.
        if (getSlotCount() != 0) {
            for (PWorldLink* l = static_cast<PWorldLink*>(m_slots[0].m_next); l != &m_slots[0];) {
                PWorldLink* next = static_cast<PWorldLink*>(l->m_next);
                if (!isClassSlot(l)) l->unlink();
                l = next;
            }
        }
        for (uint32_t i = 0; i < getSlotCount(); ++i) {
            // Self-linked first, so that destroying a slot cannot write to neighbours already
            // destroyed.
            m_slots[i].m_next = m_slots[i].m_prev = &m_slots[i];
            m_slots[i].~PWorldClassSlot();
        }
        FreeMemory(m_slots);
    }
    m_slots = nullptr;
    m_slotCount = 0;
}

PResult PWorld::initialize() {
    const uint32_t n = PClassDescriptor::GetClassCount();
    if (getSlotCount() != n + 1) {
        PWorldClassSlot* slots = static_cast<PWorldClassSlot*>(AllocateAlignedMemory(sizeof(PWorldClassSlot) * (n + 1), 8));
        if (!slots) return PE_OUT_OF_MEMORY;
        // Counts and depths carry over for the slots both arrays have. The old array is freed only
        // after the copy, and a failed allocation leaves it in place.
        const uint32_t keep = getSlotCount() < n + 1 ? getSlotCount() : n + 1;
        for (uint32_t i = 0; i < n + 1; ++i) {
            new (&slots[i]) PWorldClassSlot();
            if (i < keep) {
                slots[i].m_instanceCount = m_slots[i].m_instanceCount;
                slots[i].m_listCount = m_slots[i].m_listCount;
                slots[i].m_depth = m_slots[i].m_depth;
            }
        }
        freeSlots();
        m_slots = slots;
        m_slotCount = n + 1;
    }
    // Moving slots 1 to n in turn to just before slot 0 gives the ring order 0, 1, ..., n; slot 0
    // itself stays put.
    for (uint32_t i = 1; i <= n; ++i) {
        m_slots[i].unlink();
        m_slots[i].linkBefore(&m_slots[0]);
    }
    PNamespace* global = PNamespace::GetGlobalNamespace();
    for (PClassDescriptor* c = global->firstClass(); c; c = global->nextClass(c)) {
        if (c->m_classId < 0 || uint32_t(c->m_classId) >= n) continue;
        // Depth is the number of ancestors: 0 for a root class, 1 for its direct children.
        int32_t depth = 0;
        for (PClassDescriptor* p = c->m_parent; p; p = p->m_parent) ++depth;
        m_slots[c->m_classId].m_depth = depth;
    }
    return PE_NOERR;
}

PResult PWorld::terminate() {
    freeSlots();
    return PE_NOERR;
}

bool PWorld::isClassSlot(const PWorldLink* link) const {
    // The address alone tells the ring's two kinds of link apart: those inside the slot array are
    // slots, the others belong to instance lists. Check this before casting a link to either.
    return link >= m_slots && link < m_slots + getSlotCount();
}

PWorldClassSlot* PWorld::getClassSlot(const PClassDescriptor* descriptor) const {
    // The unsigned cast turns a negative id such as -1 into 4294967295, so one comparison refuses
    // ids on both sides of the range.
    if (!descriptor || uint32_t(descriptor->m_classId) >= getSlotCount()) return nullptr;
    return &m_slots[descriptor->m_classId];
}

// ---- Clusters and lists ----

PCluster* PWorld::firstCluster() const {
    const PSimpleDoubleListElement<PClusterLink>* l = m_clusters.m_next;
    return l == &m_clusters ? nullptr : static_cast<const PClusterLink*>(l)->m_cluster;
}

PCluster* PWorld::nextCluster(const PCluster* cluster) const {
    const PSimpleDoubleListElement<PClusterLink>* l = cluster->m_worldLink.m_next;
    return l == &m_clusters ? nullptr : static_cast<const PClusterLink*>(l)->m_cluster;
}

void PWorld::addCluster(PCluster* cluster) {
    if (!cluster) return;
    // The old world takes the lists out of its counts first. A cluster already in this world is
    // likewise removed and added again, so nothing is counted twice.
    if (PClusterWorld* old = cluster->getWorld()) old->removeCluster(cluster);
    cluster->m_worldLink.unlink();
    cluster->m_worldLink.spliceAfter(&m_clusters);
    cluster->setWorld(this);
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) addInstanceList(l);
}

void PWorld::removeCluster(PCluster* cluster) {
    if (!cluster || cluster->getWorld() != this) return;
    cluster->m_worldLink.unlink();
    cluster->setWorld(nullptr);
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) removeInstanceList(l);
}

// Adds the list to the totals of its class and each ancestor that has a slot, but links it once,
// under the nearest of them. A list of 5 slots of B, derived from A, adds 5 to both counts and
// sits behind B's slot.
void PWorld::addInstanceList(PInstanceList* list) {
    bool linked = false;
    for (const PClassDescriptor* c = list->m_classDescriptor; c; c = c->m_parent) {
        const uint32_t index = uint32_t(c->m_classId);
        if (index >= getSlotCount()) continue;
        PWorldClassSlot& slot = m_slots[index];
        if (!linked) {
            list->m_worldLink.unlink();
            list->m_worldLink.spliceAfter(&slot);
            linked = true;
        }
        slot.m_instanceCount += list->m_count;
        ++slot.m_listCount;
    }
}

void PWorld::removeInstanceList(PInstanceList* list) {
    bool unlinked = false;
    for (const PClassDescriptor* c = list->m_classDescriptor; c; c = c->m_parent) {
        const uint32_t index = uint32_t(c->m_classId);
        if (index >= getSlotCount()) continue;
        if (!unlinked) {
            list->m_worldLink.unlink();
            unlinked = true;
        }
        m_slots[index].m_instanceCount -= list->m_count;
        --m_slots[index].m_listCount;
    }
}

// ---- Counting ----

static uint32_t LiveSlots(const PInstanceList* list) {
    // m_count includes freed slots: 8 slots with 3 on the free chain leave 5 live.
    uint32_t freed = 0;
    for (const void* s = list->firstFreeSlot(); s; s = PInstanceList::NextFreeSlot(s)) ++freed;
    return list->m_count - freed;
}

uint32_t PWorld::getInstanceCount(const PClassDescriptor* descriptor) const {
    if (!descriptor) return 0;
    // This total already includes the subclasses, since addInstanceList() adds to the ancestors'
    // slots too.
    if (PWorldClassSlot* slot = getClassSlot(descriptor)) return slot->m_instanceCount;
    // A class without a slot has its lists filed under an ancestor, so that ancestor's stretch is
    // walked and isTypeOf() picks out the right ones.
    const PClassDescriptor* base = descriptor->m_parent;
    while (base && base->m_classId < 0) base = base->m_parent;
    PWorldClassSlot* start = getClassSlot(base);
    if (!start) return 0;
    uint32_t sum = 0;
    for (PWorldLink* l = static_cast<PWorldLink*>(start->m_next); l != start; l = static_cast<PWorldLink*>(l->m_next)) {
        if (isClassSlot(l)) {
            if (static_cast<PWorldClassSlot*>(l)->m_depth > start->m_depth) continue;
            break;
        }
        const PInstanceList* list = PInstanceList::FromWorldLink(l);
        if (list->m_classDescriptor->isTypeOf(descriptor)) sum += LiveSlots(list);
    }
    return sum;
}

uint32_t PWorld::getInstanceCount(const char* className) const {
    if (!className) return 0;
    PType* type = PType::FindType(className);
    PClassDescriptor* descriptor = type ? type->asClassDescriptor() : nullptr;
    return descriptor ? getInstanceCount(descriptor) : 0;
}

int32_t PWorld::ScriptLookup(PWorld* world, lua_State* state, const char* className) {
    PType* type = className ? PType::FindType(className) : nullptr;
    PClassDescriptor* descriptor = type ? type->asClassDescriptor() : nullptr;
    // -1 reports an unknown class or a count of zero; otherwise the result is the number of
    // objects pushed.
    if (!descriptor || world->getInstanceCount(descriptor) == 0) return -1;
    int32_t pushed = 0;
    for (PCluster* cluster = world->firstCluster(); cluster; cluster = world->nextCluster(cluster)) {
        for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
            if (list->m_liveCount == 0 || !list->m_classDescriptor->isTypeOf(descriptor)) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                void* base = list->objectAtIndex(i);
                if (!base) continue;
                if (!lua_checkstack(state, 1)) return pushed;
                PScripting::PushObject(state, base, list->m_classDescriptor);
                ++pushed;
            }
        }
    }
    return pushed;
}

// ---- The cursor ----

PWorldInstanceCursor::PWorldInstanceCursor(const PWorld& world, const PClassDescriptor* descriptor) : m_world(world) {
    PWorldClassSlot* slot = world.getClassSlot(descriptor);
    if (!slot) return;
    m_startDepth = slot->m_depth;
    enter(static_cast<PWorldLink*>(slot->m_next));
}

// Settles on the first list from position on that has a live slot, passing over empty or fully
// freed ones. With a start depth of 1, slots of depth 2 and 3 are passed through and the next one
// of depth 1 ends the search.
void PWorldInstanceCursor::enter(PWorldLink* position) {
    m_position = nullptr;
    for (PWorldLink* l = position;; l = static_cast<PWorldLink*>(l->m_next)) {
        if (m_world.isClassSlot(l)) {
            if (static_cast<PWorldClassSlot*>(l)->m_depth > m_startDepth) continue;
            return;  // the end of the subtree's stretch
        }
        const PInstanceList* list = PInstanceList::FromWorldLink(l);
        m_position = l;
        m_objectSize = list->m_classDescriptor->m_size;
        m_offsetToBase = list->m_classDescriptor->m_offsetToBaseInAllocatedBlock;
        m_slot = static_cast<uint8_t*>(list->m_storage);
        m_slotsLeft = list->m_storage ? list->m_count : 0;
        m_nextFreed = static_cast<const uint8_t*>(list->firstFreeSlot());
        skipFreed();
        if (m_slotsLeft != 0) return;
    }
}

// Only the head of the free chain is compared, so the chain must run in rising address order, as
// m_slot does.
void PWorldInstanceCursor::skipFreed() {
    while (m_slotsLeft != 0 && m_slot == m_nextFreed) {
        --m_slotsLeft;
        m_slot += m_objectSize;
        m_nextFreed = static_cast<const uint8_t*>(PInstanceList::NextFreeSlot(m_nextFreed));
    }
}

uint32_t PWorldInstanceCursor::run() const {
    if (atEnd()) return 0;
    if (m_nextFreed && m_nextFreed > m_slot && m_objectSize) {
        // With 48-byte objects and the next freed slot 144 bytes ahead, the run is 3 objects.
        const uint64_t upTo = uint64_t(m_nextFreed - m_slot) / m_objectSize;
        return upTo < m_slotsLeft ? uint32_t(upTo) : m_slotsLeft;
    }
    return m_slotsLeft;
}

void PWorldInstanceCursor::advance(uint32_t k) {
    while (k > 0 && !atEnd()) {
        // No slot inside a run is freed: a whole run is stepped over at once.
        uint32_t step = run();
        // For live runs of 3 and 4 with a freed slot between, advance(5) steps 3, skips the freed
        // slot, then steps 2 of the 4. Freed slots do not count towards k.
        if (step == 0 || step > k) step = step == 0 ? 1 : k;
        k -= step;
        m_slotsLeft -= step;
        m_slot += uint64_t(step) * m_objectSize;
        skipFreed();
        // The next list is reached through the current one's link, so that list must stay in the
        // ring while the cursor is on it.
        if (m_slotsLeft == 0) enter(static_cast<PWorldLink*>(m_position->m_next));
    }
}

}  // namespace Zodiv
