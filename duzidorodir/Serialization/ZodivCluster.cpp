// Clusters: creation and release of instance lists and objects, absorbing
// another cluster, the memory block of an in-place load, and finishing.
#include "Serialization/ZodivCluster.h"

#include <memory>
#include <new>

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

namespace Zodiv {

namespace {

class PClassDescriptorCluster final : public PClassDescriptorAbstract<PCluster> {
public:
    using PClassDescriptorAbstract::PClassDescriptorAbstract;
    // Destroying a cluster object runs the cluster destructor.
    bool destructInPlace(void* baseAddress) const override {
        std::destroy_at(objectAt(baseAddress));
        return true;
    }
};

// Rounds v up to a multiple of a, which need not be a power of two: AlignUp(20, 16) is (20 + 15) /
// 16 * 16 = 32. An alignment of 0 or 1 returns v as it is, which also keeps the division away from
// zero.
uint32_t AlignUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// The records of these two classes describe the objects in other lists. Teardown therefore keeps
// their lists until last, and finish() runs no postLoad hook on them.
bool IsDynamicRecordClass(const PClassDescriptor* c) {
    return c == GetTypeDescriptor<PClassDescriptorDynamic>() || c == GetTypeDescriptor<PClassDataMemberDynamic>();
}

}  // namespace

// The descriptor is a function-local static, built on the first call and the same one afterwards.
// The pointer argument is unnamed and unread; it serves overload choice, so null will do.
PClassDescriptor* ZodivClassDescriptorOf(const PCluster*) {
    static PClassDescriptorCluster s_descriptor("PCluster", GetTypeDescriptor<PBase>(),
                                                ParentOffsetOf<PCluster, PBase>(), ZODIV_REGISTER_FUNCTION(PCluster));
    return &s_descriptor;
}
// Makes the first call during static initialization, so the descriptor does not wait for somebody
// to ask for it.
[[maybe_unused]] static PClassDescriptor* const s_clusterBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PCluster*>(nullptr));

ZODIV_REGISTRATION_BODY(PCluster) {
    ZODIV_METHOD(create);
    ZODIV_METHOD(deleteObject);
    ZODIV_METHOD(deleteInstancesOfType);
    ZODIV_METHOD(absorb);
}

// PInstanceList headers are built with placement new in memory from m_records. They end with an
// explicit destructor call and m_records.free(), not with delete.
PCluster::PCluster() : m_records(RECORD_SIZE, RECORDS_PER_BLOCK, 8, "PInstanceList"), m_worldLink(this) {}

// The first pass empties this cluster and the whole child chain while all of them still exist, so
// objects that refer across clusters do not outlive their targets' clusters. Leaving the world
// comes after it, because removing a list reports to m_world.
PCluster::~PCluster() {
    destroyAllInstanceLists();
    if (m_world) m_world->removeCluster(this);
    if (m_child) {
        delete m_child;
        m_child = nullptr;
    }
    // m_child is null by now, so this pass covers this cluster alone and releases whatever lists
    // it holds at this point.
    destroyAllInstanceLists();
    m_records.releaseAll();
    // The namespace part frees the classes built at load time that it holds.
}

// ---- Creating lists ----

PInstanceList* PCluster::createInstanceList(uint32_t count, PClassDescriptor* descriptor, uint32_t size,
                                            uint32_t extra) {
    // The sum is taken in 64 bits because carve() receives it as 32 bits and a wrapped value would
    // carve too little. The descriptor must not be null here; allocateInstanceList() tests that
    // before calling.
    if (size == 0 || count == 0 || uint64_t(size) + extra > 0xFFFFFFFFu) return nullptr;
    return createInstanceListWith(count, descriptor, size, extra, carve(size + extra, descriptor->m_alignment));
}

// For storage the caller already has: length is the full byte count, with no extra bytes added and
// nothing carved from the memory block.
PInstanceList* PCluster::createInstanceListIn(uint32_t count, PClassDescriptor* descriptor, uint32_t length,
                                              void* storage) {
    if (!descriptor) return nullptr;
    return createInstanceListWith(count, descriptor, length, 0, storage);
}

// The common last step of list creation. The list is linked into the cluster and reported to the
// world only once its storage is set, so an earlier failure has nothing to undo there.
PInstanceList* PCluster::createInstanceListWith(uint32_t count, PClassDescriptor* descriptor, uint32_t size,
                                                uint32_t extra, void* storage) {
    if (size == 0 || count == 0) return nullptr;
    if (descriptor->m_flags & PClassDescriptor::FLAG_ABSTRACT) {
        PrintTTY(PTTY_WARNING, "Class '%s' is abstract and an instance list cannot be allocated\n", descriptor->m_name);
        return nullptr;
    }
    // Computed in 64 bits so the size test cannot be fooled by wrapping: 70000 objects of 70000
    // bytes need 4900000000 bytes, which 32 bits would show as 605032704.
    const uint64_t needed = uint64_t(count) * descriptor->m_size;
    if (size < needed) {
        PrintTTY(PTTY_WARNING, "Trying to allocate list of %d '%s' instances in %d bytes when %d bytes are required\n",
                 int(count), descriptor->m_name, int(size), int(needed));
        return nullptr;
    }
    if (uint64_t(size) + extra > 0xFFFFFFFFu) return nullptr;
    void* record = m_records.allocate();
    if (!record) return nullptr;
    PInstanceList* list = new (record) PInstanceList(descriptor, this);
    const uint32_t length = size + extra;
    if (!list->setStorage(count, length, storage)) {
        // The list is not linked yet, so ending the header and giving its record back undoes
        // everything done with it here.
        list->~PInstanceList();
        m_records.free(record);
        return nullptr;
    }
    // Set before the caller has constructed anything. A caller that gives up halfway must clear it
    // before removing the list, as createInstances() does.
    list->m_objectsLive = 1;
    m_instanceLists.append(list);
    if (m_world) m_world->addInstanceList(list);
    return list;
}

PInstanceList* PCluster::allocateInstanceList(uint32_t count, PClassDescriptor* descriptor, uint32_t extraBytes) {
    if (count == 0 || !descriptor) return nullptr;
    // The cast may cut off high bits, but createInstanceListWith() compares the result with the
    // full 64-bit product and refuses a list whose size was cut.
    return createInstanceList(count, descriptor, uint32_t(uint64_t(count) * descriptor->m_size), extraBytes);
}

PInstanceList* PCluster::allocatePooledInstanceList(uint32_t count, PClassDescriptor* descriptor) {
    if (count == 0 || !descriptor || descriptor->m_size < 8) return nullptr;
    PInstanceList* list = allocateInstanceList(count, descriptor, 0);
    if (list) list->makePooled();
    return list;
}

static bool RefuseWithoutDefaultConstructor(const PClassDescriptor* descriptor) {
    if (!(descriptor->m_flags & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR)) return false;
    PrintTTY(PTTY_WARNING,
             "Class '%s' has no default constructor and cannot be allocated with PCluster::create()\n",
             descriptor->m_name);
    return true;
}

// All or nothing: returns the first object when each of the count objects was constructed,
// otherwise null with the list removed again.
void* PCluster::createInstances(uint32_t count, PClassDescriptor* descriptor, uint32_t extraBytes) {
    if (!descriptor || RefuseWithoutDefaultConstructor(descriptor)) return nullptr;
    PInstanceList* list = allocateInstanceList(count, descriptor, extraBytes);
    if (!list) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // An object may begin some bytes into its slot, so construction and the clean-up below
        // must add the same offset. If slot 3 fails, the clean-up destroys 2, 1 and 0.
        void* object = list->slot(i) + descriptor->m_offsetToBaseInAllocatedBlock;
        if (!descriptor->constructObject(object)) {
            // Nothing half-built stays behind: the objects built before it are
            // destroyed (newest first), the unconstructed ones are not.
            for (uint32_t built = i; built-- > 0;)
                descriptor->destructInPlace(list->slot(built) + descriptor->m_offsetToBaseInAllocatedBlock);
            // The constructed objects have just been destroyed by hand, so the list must no longer
            // count as holding live ones when it is removed.
            list->m_objectsLive = 0;
            removeInstanceList(list);
            return nullptr;
        }
    }
    return list->m_firstObject;
}

// On failure the object is null while the class stays PBase, so callers test m_object; the
// descriptor is no sign of success.
PTypedObject PCluster::create(PClassDescriptor* descriptor) {
    PTypedObject result;
    result.m_object = nullptr;
    result.m_classDescriptor = GetTypeDescriptor<PBase>();
    void* object = createInstances(1, descriptor, 0);
    if (object) {
        result.m_object = static_cast<PBase*>(object);
        result.m_classDescriptor = descriptor;
    }
    return result;
}

// Searches list by list, so the cost grows with their number. Null means that no list of this
// cluster holds the range; child clusters are not searched.
PInstanceList* PCluster::listHoldingRange(const void* data, uint64_t bytes) const {
    for (PInstanceList* l = firstInstanceList(); l; l = nextInstanceList(l))
        if (l->holdsRange(data, bytes)) return l;
    return nullptr;
}

// Takes a free slot from a list of exactly this class before opening a new pooled list. With
// slotsPerNewList 0 it can reuse slots but opens no list.
void* PCluster::allocateObject(PClassDescriptor* descriptor, uint32_t slotsPerNewList) {
    if (!descriptor) return nullptr;
    for (PInstanceList* l = firstInstanceList(); l; l = nextInstanceList(l))
        if (l->m_classDescriptor == descriptor && l->firstFreeSlot()) return l->allocateObject();
    if (descriptor->m_size < 8 || slotsPerNewList == 0) return nullptr;
    PInstanceList* list = allocatePooledInstanceList(slotsPerNewList, descriptor);
    return list ? list->allocateObject() : nullptr;
}

// ---- Releasing ----

void PCluster::removeInstanceList(PInstanceList* list) {
    // Order matters: the world is told while the list is still intact, and the record is freed
    // after the destructor has run in it. The pointer is dead afterwards, so loops read the next
    // list first.
    list->PSimpleDoubleListElement<PInstanceList>::unlink();
    if (m_world) m_world->removeInstanceList(list);
    list->~PInstanceList();
    m_records.free(list);
}

PResult PCluster::releaseObject(void* object) {
    if (!object) return PE_NULL_POINTER;
    PInstanceList* list = firstInstanceList();
    for (; list; list = nextInstanceList(list))
        if (list->holdsObject(object)) break;
    if (!list) return PE_NOT_FOUND;
    const PResult result = list->releaseObject(object);
    if (result != PE_NOERR) return result;
    if (list->m_liveCount == 0) {
        // An emptied list is dropped unless its storage lies in one of the memory blocks and its
        // class is not a dynamic one; such a list stays linked with no live objects.
        const bool loadedInPlace = isInMemoryBlock(list->m_storage) &&
                                   !(list->m_classDescriptor->m_flags & PClassDescriptor::FLAG_DYNAMIC);
        if (!loadedInPlace) removeInstanceList(list);
    }
    return PE_NOERR;
}

// Matches the descriptor exactly, so lists of derived classes stay.
void PCluster::deleteInstancesOfType(PClassDescriptor* descriptor) {
    PInstanceList* list = firstInstanceList();
    while (list) {
        PInstanceList* next = nextInstanceList(list);
        if (list->m_classDescriptor == descriptor) removeInstanceList(list);
        list = next;
    }
}

void PCluster::absorb(PCluster* other) {
    if (!other || other == this) return;
    // The headers of the other's lists live in its record storage. That storage moves over first,
    // or the other's releaseAll() would later free headers still in use here.
    m_records.absorb(other->m_records);
    while (PInstanceList* list = other->firstInstanceList()) {
        list->PSimpleDoubleListElement<PInstanceList>::unlink();
        if (other->m_world) other->m_world->removeInstanceList(list);
        m_instanceLists.append(list);
        list->m_cluster = this;
        // Asset references carry their own cluster pointer, which changing the list's m_cluster
        // does not reach.
        if (list->m_classDescriptor == GetTypeDescriptor<PAssetReference>())
            for (uint32_t i = 0; i < list->m_count; ++i)
                if (void* reference = list->objectAtIndex(i)) static_cast<PAssetReference*>(reference)->setCluster(this);
        if (m_world) m_world->addInstanceList(list);
    }
    // The classes built for the other's objects now serve ours: they go when we do.
    absorbClasses(other);
    // Our newest block stays the one that is carved from.
    PClusterMemoryBlock** tail = &m_memoryBlocks;
    while (*tail) tail = &(*tail)->m_next;
    *tail = other->m_memoryBlocks;
    // Each block has one owner that frees it. With our A and the other's B and C, the chain is now
    // A, B, C, and the other must forget B and C.
    other->m_memoryBlocks = nullptr;
}

// Links that must not be followed are cut first, then objects go, then list headers, and the
// memory blocks last, since list storage may lie inside them.
void PCluster::destroyOwnInstanceLists() {
    // Torn down between resolving its imports and its finish (its batch was
    // refused on another cluster's account): the links its imports filled
    // were never checked and may reach a cluster that goes first. The finish
    // checks cut what they refuse before any object goes.
    if ((m_state & STATE_REFERENCES_RESOLVED) && !(m_state & STATE_FINISHED))
        (void)PSerialization::PBinary::RunFinishChecks(this, false);
    // Loaded and never resolved (its package refused first): each slot an
    // import chained holds the next one's address, which the objects' teardown
    // would follow as a link.
    if (!(m_state & STATE_REFERENCES_RESOLVED)) {
        PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
        for (PInstanceList* l = firstInstanceList(); l; l = nextInstanceList(l)) {
            if (!l->m_objectsLive || !l->m_classDescriptor->isTypeOf(importClass)) continue;
            for (uint32_t i = 0; i < l->m_count; ++i)
                if (void* object = l->objectAtIndex(i)) static_cast<PAssetReferenceImport*>(object)->dropChain();
        }
    }
    // Objects of classes built at load time go before those classes.
    PSimpleDoubleList<PInstanceList> setAside;
    PInstanceList* list = firstInstanceList();
    while (list) {
        PInstanceList* next = nextInstanceList(list);
        if (IsDynamicRecordClass(list->m_classDescriptor)) {
            list->PSimpleDoubleListElement<PInstanceList>::unlink();
            setAside.append(list);
        } else {
            removeInstanceList(list);
        }
        list = next;
    }
    // Taken from the end, so record lists go in reverse order: from A, R1, B, R2 the order of
    // removal is A, B, R2, R1.
    while (PInstanceList* last = setAside.last()) {
        last->PSimpleDoubleListElement<PInstanceList>::unlink();
        m_instanceLists.append(last);
        removeInstanceList(last);
    }
    m_records.releaseAll();
    while (PClusterMemoryBlock* block = m_memoryBlocks) {
        m_memoryBlocks = block->m_next;
        FreeMemory(block);
    }
}

void PCluster::destroyAllInstanceLists() {
    for (PCluster* c = this; c; c = c->m_child) c->destroyOwnInstanceLists();
}

// Finishes each cluster down the child chain and stops at the first error. Clusters completed
// before it keep STATE_FINISHED, so a repeated call skips them.
PResult PCluster::finish(PCluster* chain) {
    for (PCluster* c = chain; c; c = c->m_child) {
        if (c->m_state & STATE_FINISHED) continue;
        // What the imports filled in is checked before anything runs on it.
        if (const PResult result = PSerialization::PBinary::RunFinishChecks(c); result != PE_NOERR) return result;
        PAssetReferenceImport::ShareClasses(c);
        for (PInstanceList* l = c->firstInstanceList(); l; l = c->nextInstanceList(l)) {
            PClassDescriptor* descriptor = l->m_classDescriptor;
            // The loader has run these hooks already.
            if (IsDynamicRecordClass(descriptor)) continue;
            if (PType* t = PType::FindType("PAssetReference"); t && t == descriptor) continue;
            if (PType* t = PType::FindType("PAssetReferenceImport"); t && t == descriptor) continue;
            const PResult result = descriptor->postLoad(l);
            if (result != PE_NOERR) return result;
        }
        // Set after the last hook has succeeded. Teardown reads it too: a cluster with resolved
        // references but without this flag gets the finish checks before its objects go.
        c->m_state |= STATE_FINISHED;
    }
    return PE_NOERR;
}

// ---- Memory block ----

PResult PCluster::reserveMemoryBlock(uint32_t dataSize, uint32_t capacity, uint32_t recordCount) {
    // capacity is the part open to carve() and may be smaller than dataSize: with 4096 and 3000,
    // carving ends at byte 3000.
    if (dataSize == 0 || dataSize < capacity) return PE_INVALID;
    if (m_memoryBlocks) return PE_SET_ONCE;
    // Rounding the header up to 16 makes m_data start on a 16-byte boundary, so offsets aligned to
    // 2, 4, 8 or 16 give addresses aligned alike.
    const uint32_t head = AlignUp(sizeof(PClusterMemoryBlock), 16);
    PClusterMemoryBlock* block = static_cast<PClusterMemoryBlock*>(AllocateAlignedMemory(size_t(head) + dataSize, 16));
    if (!block) return PE_OUT_OF_MEMORY;
    // The block is not linked yet, so freeing it leaves the cluster without a block and the call
    // may be repeated.
    if (recordCount && !m_records.addBlock(recordCount)) {
        FreeMemory(block);
        return PE_OUT_OF_MEMORY;
    }
    block->m_next = nullptr;
    block->m_data = reinterpret_cast<uint8_t*>(block) + head;
    block->m_capacity = capacity;
    block->m_used = 0;
    m_memoryBlocks = block;
    return PE_NOERR;
}

// Hands out the next n bytes of the newest block. With m_used 10, alignment 16 and n 8, the result
// is offset 16 and m_used becomes 24. If capacity were 20, it returns null and m_used stays at 16.
void* PCluster::carve(uint32_t n, uint32_t alignment) {
    PClusterMemoryBlock* block = m_memoryBlocks;
    if (!block) return nullptr;
    const uint64_t at = alignment > 1 ? (uint64_t(block->m_used) + alignment - 1) / alignment * alignment
                                      : block->m_used;
    if (at > block->m_capacity) return nullptr;
    block->m_used = uint32_t(at);
    if (at + n > block->m_capacity) return nullptr;
    block->m_used = uint32_t(at + n);
    return block->m_data + at;
}

// Looks through each block, including those taken over by absorb(), up to m_capacity; bytes beyond
// the capacity do not count as inside.
bool PCluster::isInMemoryBlock(const void* address) const {
    const uint8_t* a = static_cast<const uint8_t*>(address);
    for (const PClusterMemoryBlock* b = m_memoryBlocks; b; b = b->m_next)
        if (a >= b->m_data && a < b->m_data + b->m_capacity) return true;
    return false;
}

}  // namespace Zodiv
