#pragma once
// The objects of a source cluster that belong to the nodes of one hierarchy,
// found in one walk over the cluster instead of one walk per node and class.
// Per world matrix and class the objects keep the iterator's visiting order
// (list by list in the ring, slot by slot), so a look-up answers exactly what
// a scan of the cluster for that matrix and class would.
#include <cstdint>

#include "Cloning/ZodivCloneRecords.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;
class PWorldMatrix;
namespace PScene {
class PNode;
}
namespace PLOD {
class PLODGroup;
}
namespace PRendering {
class PMeshInstance;
class PMeshInstanceAttachPoint;
}

namespace PCloning {

class PCloneHistoryBase;

// The classes a node's objects are gathered for, in gathering order.
enum PGatherClass : uint32_t {
    GATHER_LOD_GROUP,
    GATHER_MESH_INSTANCE,
    GATHER_LIGHT,
    GATHER_ORTHOGRAPHIC_CAMERA,
    GATHER_PERSPECTIVE_CAMERA,
    GATHER_LOCATOR,
    GATHER_TRIGGER,
    GATHER_SPLINE,
    GATHER_SPRITE_ANIMATION_INSTANCE,
    GATHER_EMITTER_INSTANCE,
    GATHER_CLASS_COUNT
};

PClassDescriptor* GatherClassDescriptor(PGatherClass gatherClass);
// The world matrix by which an object of the class belongs to a node; null
// when it belongs to none (a mesh instance inside a LOD level, a LOD group
// without mesh instances).
PWorldMatrix* GatherWorldMatrixOf(PGatherClass gatherClass, PBase* object);

// Grows by doubling; engine heap, no exceptions.
template <class T>
class PScratchArray {
public:
    PScratchArray() = default;
    ~PScratchArray() { FreeMemory(m_data); }
    PScratchArray(const PScratchArray&) = delete;
    PScratchArray& operator=(const PScratchArray&) = delete;

    bool reserve(uint32_t capacity) {
        if (capacity <= m_capacity) return true;
        T* data = static_cast<T*>(AllocateMemory(size_t(capacity) * sizeof(T)));
        if (!data) return false;
        for (uint32_t i = 0; i < m_count; ++i) data[i] = m_data[i];
        FreeMemory(m_data);
        m_data = data;
        m_capacity = capacity;
        return true;
    }
    bool push(const T& value) {
        if (m_count == m_capacity && !reserve(m_capacity ? m_capacity * 2 : 64)) return false;
        m_data[m_count++] = value;
        return true;
    }
    // count elements, contents left as they are.
    bool resize(uint32_t count) {
        if (!reserve(count)) return false;
        m_count = count;
        return true;
    }
    uint32_t count() const { return m_count; }
    T& operator[](uint32_t i) { return m_data[i]; }
    const T& operator[](uint32_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }

private:
    T* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

class PNodeObjectIndex : public PMemoryBase {
public:
    // Indexes the objects of the cluster placed by the world matrices of the
    // subtree's nodes. False when memory runs out (the index is then unused).
    bool build(const PScene::PNode* root, const PCluster* cluster);
    bool isBuilt() const { return m_built; }
    // The objects of the class that belong to the matrix, in visiting order.
    PBase* const* find(const PWorldMatrix* matrix, PGatherClass gatherClass, uint32_t* count) const;
    // The same by the matrix's entry (-1: none), looked up once for all classes.
    int32_t entry(const PWorldMatrix* matrix) const { return m_built && matrix ? entryOf(matrix) : -1; }
    PBase* const* objects(int32_t entry, PGatherClass gatherClass, uint32_t* count) const;

    // What the clone pass looks up by a matrix. Each answers whether the
    // matrix is one the index knows (known); when it is not, the caller scans.
    // The first node placed by the matrix.
    PBase* firstNode(const PWorldMatrix* matrix, bool* known) const { return first(m_firstNodes, matrix, known); }
    // The first attach point whose destination is the matrix.
    PBase* firstAttachPoint(const PWorldMatrix* matrix, bool* known) const {
        return first(m_firstAttachPoints, matrix, known);
    }
    // The first rigid body that follows the matrix (through its target node's chain or directly).
    PBase* firstRigidBody(const PWorldMatrix* matrix, bool* known) const {
        return first(m_firstRigidBodies, matrix, known);
    }
    // The occluder instances placed by the matrix, in visiting order.
    PBase* const* occluders(const PWorldMatrix* matrix, uint32_t* count, bool* known) const;
    // Whether the cluster held any occluder instance when the index was made:
    // without one there is nothing to look for under any node.
    bool hasOccluders() const { return m_hasOccluders; }

private:
    static uint32_t Hash(const void* pointer) {
        uint64_t value = reinterpret_cast<uintptr_t>(pointer);
        value ^= value >> 29;
        value *= 0xbf58476d1ce4e5b9ull;
        return uint32_t(value >> 32);
    }
    // The entry of a matrix, -1 for one the index does not know (null among them).
    int32_t entryOf(const PWorldMatrix* matrix) const {
        // A hierarchy's matrices mostly lie close together: the range check turns most others away.
        const uintptr_t value = reinterpret_cast<uintptr_t>(matrix);
        if (value < m_minKey || value > m_maxKey) return -1;
        const PWorldMatrix* const* keys = m_keys.data();
        for (uint32_t slot = Hash(matrix) & m_mask;; slot = (slot + 1) & m_mask) {
            if (keys[slot] == matrix) return int32_t(m_entries[slot]);
            if (keys[slot] == nullptr) return -1;
        }
    }
    PBase* first(const PScratchArray<PBase*>& firsts, const PWorldMatrix* matrix, bool* known) const {
        const int32_t entry = m_built && matrix ? entryOf(matrix) : -1;
        *known = entry >= 0;
        return entry >= 0 ? const_cast<PScratchArray<PBase*>&>(firsts)[uint32_t(entry)] : nullptr;
    }

    PScratchArray<PBase*> m_firstNodes;  // by entry
    PScratchArray<PBase*> m_firstAttachPoints;
    PScratchArray<PBase*> m_firstRigidBodies;

    PScratchArray<const PWorldMatrix*> m_keys;  // open addressing, null = empty
    PScratchArray<uint32_t> m_entries;          // entry of each key slot
    PScratchArray<uint32_t> m_offsets;          // start of each (entry, class) bucket, one past the end last
    PScratchArray<PBase*> m_objects;
    uint32_t m_mask = 0;
    uintptr_t m_minKey = UINTPTR_MAX;  // the range of the keys; empty (min above max) without keys
    uintptr_t m_maxKey = 0;
    bool m_built = false;
    bool m_hasOccluders = false;
};

// The cloners with the index of the source cluster (null: they scan it).
PResult CloneMeshInstanceIndexed(const PNodeObjectIndex* index, PCloneContext* context,
                                 PRendering::PMeshInstance* source, PCluster* destination, PCluster* sourceCluster,
                                 PMeshInstanceCloneRecord* record, PCloneHistoryBase* history, PCloneFilter filter);
PResult CloneLODGroupIndexed(const PNodeObjectIndex* index, PCloneContext* context, PLOD::PLODGroup* source,
                             PCluster* destination, PCluster* sourceCluster, PLODGroupCloneRecord* record,
                             PCloneHistoryBase* history);
// The first attach point of the cluster whose destination is the matrix.
PRendering::PMeshInstanceAttachPoint* FindAttachPoint(const PNodeObjectIndex* index, const PCluster* cluster,
                                                      const PWorldMatrix* matrix);

}  // namespace PCloning
}  // namespace Zodiv
