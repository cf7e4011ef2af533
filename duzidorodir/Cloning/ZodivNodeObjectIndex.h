#pragma once
// The objects of a source cluster that belong to the nodes of one hierarchy,
// found in one walk over the cluster instead of one walk per node and class.
// Per world matrix and class the objects keep the iterator's visiting order
// (list by list in the ring, slot by slot), so a look-up answers exactly what
// a scan of the cluster for that matrix and class would.
#include <cstdint>

#include "ZodivMemory.h"
#include "ZodivReflect.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;
class PWorldMatrix;
namespace PScene {
class PNode;
}

namespace PCloning {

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

private:
    T* m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

class PNodeObjectIndex {
public:
    // Indexes the objects of the cluster placed by the world matrices of the
    // subtree's nodes. False when memory runs out (the index is then unused).
    bool build(const PScene::PNode* root, const PCluster* cluster);
    bool isBuilt() const { return m_built; }
    // The objects of the class that belong to the matrix, in visiting order.
    PBase* const* find(const PWorldMatrix* matrix, PGatherClass gatherClass, uint32_t* count) const;

private:
    int32_t entryOf(const PWorldMatrix* matrix) const;

    PScratchArray<const PWorldMatrix*> m_keys;  // open addressing, null = empty
    PScratchArray<uint32_t> m_entries;          // entry of each key slot
    PScratchArray<uint32_t> m_offsets;          // start of each (entry, class) bucket, one past the end last
    PScratchArray<PBase*> m_objects;
    uint32_t m_mask = 0;
    bool m_built = false;
};

}  // namespace PCloning
}  // namespace Zodiv
