// Instance lists: slots, the address-ordered free chain and object lifetimes.
#include "Serialization/ZodivInstanceList.h"

#include <cstddef>
#include <cstring>

#include "ZodivClassDescriptor.h"
#include "ZodivMemory.h"

namespace Zodiv {

namespace {
// Keeps objects of one class in a block of equal slots and tracks which slots are free. The free
// chain stores its links in the free slots' own first bytes, in ascending address order, which
// isSlotFree and destroy rely on. setStorage provides a block with every slot counted as live,
// makePooled turns them all free, and allocating or releasing then moves single slots between the
// two states. Callers mostly hold base addresses, which lie m_offsetToBaseInAllocatedBlock from
// the slot's start.
uint32_t RoundUp8(uint32_t v) { return (v + 7u) & ~7u; }
}  // namespace

PInstanceList::PInstanceList(PClassDescriptor* descriptor, PCluster* cluster)
    : m_freeSlots(RoundUp8(descriptor->m_size), 0, RoundUp8(descriptor->m_alignment), descriptor->m_name),
      m_cluster(cluster), m_classDescriptor(descriptor) {}

// The list is no standard-layout type, but its layout is fixed (no virtual bases).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
PInstanceList* PInstanceList::FromWorldLink(PWorldLink* link) {
    return reinterpret_cast<PInstanceList*>(reinterpret_cast<uint8_t*>(link) - offsetof(PInstanceList, m_worldLink));
}
#pragma GCC diagnostic pop

uint32_t PInstanceList::slotSize() const { return m_classDescriptor->m_size; }

void* PInstanceList::NextFreeSlot(const void* slot) {
    void* next;
    std::memcpy(&next, slot, sizeof(next));
    return next;
}

static void SetNextFreeSlot(void* slot, void* next) { std::memcpy(slot, &next, sizeof(next)); }

bool PInstanceList::holdsObject(const void* object) const {
    // An address inside a slot passes too; releaseObject tests separately that it is a slot's
    // start.
    const uint8_t* block = static_cast<const uint8_t*>(object) - m_classDescriptor->m_offsetToBaseInAllocatedBlock;
    const uint8_t* start = static_cast<const uint8_t*>(m_storage);
    return m_storage && block >= start && block < start + uint64_t(m_count) * slotSize();
}

bool PInstanceList::holdsRange(const void* data, uint64_t bytes) const {
    const uint8_t* start = static_cast<const uint8_t*>(m_storage);
    const uint64_t length = uint64_t(m_count) * m_classDescriptor->m_size + m_extraBytes;
    const uint8_t* at = static_cast<const uint8_t*>(data);
    // Subtracting the offset from the length avoids a sum that could wrap: at offset 96 of 128, 32
    // bytes fit and 33 do not.
    return start && at >= start && uint64_t(at - start) <= length && bytes <= length - uint64_t(at - start);
}

bool PInstanceList::isSlotFree(const void* slot) const {
    // Address order lets the walk stop at the first free slot beyond the one asked about.
    for (void* s = m_freeSlots.m_free; s && s <= slot; s = NextFreeSlot(s))
        if (s == slot) return true;
    return false;
}

bool PInstanceList::setStorage(uint32_t count, uint32_t length, void* storage) {
    const uint64_t needed = uint64_t(count) * m_classDescriptor->m_size;
    if (length < needed) return false;
    if (count > 1 && (m_classDescriptor->m_flags & PClassDescriptor::FLAG_HEADER)) return false;
    void* own = nullptr;
    if (!storage) {
        uint32_t alignment = m_classDescriptor->m_alignment ? m_classDescriptor->m_alignment : 1;
        // Allocated before destroy runs, so a failure leaves the list's present contents
        // untouched.
        own = AllocateAlignedMemory(length ? length : 1, alignment);
        if (!own) return false;
    }
    destroy();
    m_storage = storage ? storage : own;
    m_ownsStorage = storage ? 0 : 1;
    m_firstObject = static_cast<uint8_t*>(m_storage) + m_classDescriptor->m_offsetToBaseInAllocatedBlock;
    m_count = count;
    m_liveCount = count;
    // Three objects of 24 bytes in a block of 80 leave 8 extra bytes, which holdsRange accepts but
    // holdsObject does not.
    m_extraBytes = uint32_t(length - needed);
    m_freeSlots.m_free = nullptr;
    return true;
}

void PInstanceList::makePooled() {
    void* next = nullptr;
    // Going backwards links each slot to the one after it and leaves the lowest as the head. No
    // destructor runs, and the links overwrite the start of each slot.
    for (uint32_t i = m_count; i-- > 0;) {
        SetNextFreeSlot(slot(i), next);
        next = slot(i);
    }
    m_freeSlots.m_free = next;
    m_liveCount = 0;
}

void* PInstanceList::allocateObject() {
    void* s = m_freeSlots.m_free;
    if (!s) return nullptr;
    void* object = static_cast<uint8_t*>(s) + m_classDescriptor->m_offsetToBaseInAllocatedBlock;
    // Read before construction, which may overwrite the link.
    void* next = NextFreeSlot(s);
    if (!m_classDescriptor->constructObject(object)) return nullptr;
    m_freeSlots.m_free = next;
    ++m_liveCount;
    return object;
}

// Gives the slot's start, not a base address, and constructs nothing.
void* PInstanceList::takeFreeSlot() {
    void* slot = m_freeSlots.allocate();
    if (slot) ++m_liveCount;
    return slot;
}

PResult PInstanceList::releaseObject(void* object) {
    if (!object) return PE_NULL_POINTER;
    if (!holdsObject(object)) return PE_INVALID;
    uint8_t* s = static_cast<uint8_t*>(object) - m_classDescriptor->m_offsetToBaseInAllocatedBlock;
    // With slots of 24 bytes, an address 30 bytes in leaves 6 and is refused. The divisor is not
    // zero here, as holdsObject accepts no address when slots have no size.
    if ((s - static_cast<uint8_t*>(m_storage)) % slotSize() != 0) return PE_WRONG_TYPE;
    if (isSlotFree(s)) return PE_DUPLICATE;
    if (slotSize() < 8) {
        // A free slot holds an 8-byte link, which would overwrite the next
        // object or run past the storage: only a list's one object goes, and
        // the emptied list has nothing left to destroy.
        if (m_count != 1) return PE_WRONG_TYPE;
        if (m_liveCount == 0) return PE_DUPLICATE;
        if (m_objectsLive) m_classDescriptor->destructInPlace(object);
        m_objectsLive = 0;
        m_liveCount = 0;
        return PE_NOERR;
    }
    // The destructor must run before the link is written over the object's first bytes.
    if (m_objectsLive) m_classDescriptor->destructInPlace(object);
    // Keep the chain in address order.
    void* previous = nullptr;
    void* next = m_freeSlots.m_free;
    // With slots 1 and 4 free, releasing slot 2 stops at previous 1 and next 4, giving the chain
    // 1, 2, 4.
    while (next && next < static_cast<void*>(s)) {
        previous = next;
        next = NextFreeSlot(next);
    }
    SetNextFreeSlot(s, next);
    if (previous) SetNextFreeSlot(previous, s);
    else m_freeSlots.m_free = s;
    --m_liveCount;
    return PE_NOERR;
}

void* PInstanceList::objectAtIndex(uint32_t i) const {
    // The live count also covers an emptied list of slots under 8 bytes, which has no chain to
    // consult.
    if (i >= m_count || m_liveCount == 0 || isSlotFree(slot(i))) return nullptr;
    return slot(i) + m_classDescriptor->m_offsetToBaseInAllocatedBlock;
}

void PInstanceList::destroy() {
    if (m_objectsLive && m_storage) {
        void* free = m_freeSlots.m_free;
        for (uint32_t i = 0; i < m_count; ++i) {
            uint8_t* s = slot(i);
            // Slots and chain advance together, so one comparison per slot finds the free ones,
            // whose objects must not be destructed again.
            if (s == free) {
                free = NextFreeSlot(s);
                continue;
            }
            m_classDescriptor->destructInPlace(s + m_classDescriptor->m_offsetToBaseInAllocatedBlock);
        }
    }
    if (m_ownsStorage) FreeMemory(m_storage);
    m_storage = nullptr;
    m_firstObject = nullptr;
    m_freeSlots.releaseAll();  // blocks the pool grew by, if any
    m_count = 0;
    m_liveCount = 0;
    m_extraBytes = 0;
}

}  // namespace Zodiv
