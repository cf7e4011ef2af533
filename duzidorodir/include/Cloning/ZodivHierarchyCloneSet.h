#pragma once
// The record of one hierarchy clone: 27 engine arrays, in pairs of source
// objects and their clone records per class. The gather pass
// (CloneNodeHierarchy) clones the nodes and lists each node's objects; the
// clone pass (cloneObjects) runs the class cloners over those lists.
//
//   PHierarchyCloneSet set;
//   if (CloneNodeHierarchy(context, root, cluster, cluster, &set, nullptr) == PE_NOERR)
//       set.cloneObjects(context, cluster, cluster, nullptr, nullptr);
//   PNode* clone = set.m_clonedNodes[0];
#include <new>

#include "Cloning/ZodivCloneRecords.h"
#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PCameraOrthographic;
class PCameraPerspective;
class PEntity;
namespace PScene {
class PNode;
}
namespace PGameplay {
class PLocator;
class PSpline;
class PTrigger;
}  // namespace PGameplay
namespace PParticle {
class PEmitterInstance;
}
namespace PRendering {
class PLight;
class PMaterial;
}  // namespace PRendering
namespace PSprite {
class PSpriteAnimationInfoInstance;
}

namespace PCloning {

class PCloneHistoryBase;
class PNodeObjectIndex;

class PHierarchyCloneSet {
public:
    PHierarchyCloneSet() = default;
    ~PHierarchyCloneSet();
    PHierarchyCloneSet(const PHierarchyCloneSet&) = delete;
    PHierarchyCloneSet& operator=(const PHierarchyCloneSet&) = delete;

    // Appends to one of the set's arrays. The storage grows by doubling and
    // the set remembers how far, so that a hierarchy's many appends cost no
    // copy each; storage that someone else set (or appended to exactly) is
    // never assumed to have room. 13 when out of memory (nothing changed).
    template <class T>
    PResult append(PArray<T, 8>& array, const T& value);

    // The clone pass: 0, or the first failing cloner's result. Without a
    // source cluster no attach points, occluders or rigid bodies are cloned.
    PResult cloneObjects(PCloneContext* context, PCluster* destination, PCluster* source,
                         PCloneHistoryBase* history, PCloneFilter filter);

    void* m_unused[3] = {nullptr, nullptr, nullptr};
    PArray<PTypedObject, 8> m_sourceObjects;           // 0
    PArray<PBase*, 8> m_clonedObjects;                 // 1
    PArray<PScene::PNode*, 8> m_clonedNodes;           // 2
    PArray<PScene::PNode*, 8> m_sourceNodes;           // 3
    PArray<PRendering::PMeshInstance*, 8> m_sourceMeshInstances;
    PArray<PMeshInstanceCloneRecord, 8> m_meshInstanceRecords;
    PArray<PRendering::PLight*, 8> m_sourceLights;
    PArray<PObjectCloneRecord, 8> m_lightRecords;
    PArray<PLOD::PLODGroup*, 8> m_sourceLODGroups;
    PArray<PLODGroupCloneRecord, 8> m_lodGroupRecords;
    PArray<PCameraOrthographic*, 8> m_sourceOrthographicCameras;
    PArray<PObjectCloneRecord, 8> m_orthographicCameraRecords;
    PArray<PCameraPerspective*, 8> m_sourcePerspectiveCameras;
    PArray<PObjectCloneRecord, 8> m_perspectiveCameraRecords;
    PArray<PGameplay::PLocator*, 8> m_sourceLocators;
    PArray<PObjectCloneRecord, 8> m_locatorRecords;
    PArray<PGameplay::PTrigger*, 8> m_sourceTriggers;
    PArray<PObjectCloneRecord, 8> m_triggerRecords;
    PArray<PGameplay::PSpline*, 8> m_sourceSplines;
    PArray<PObjectCloneRecord, 8> m_splineRecords;
    PArray<PSprite::PSpriteAnimationInfoInstance*, 8> m_sourceSpriteAnimationInstances;
    PArray<PObjectCloneRecord, 8> m_spriteAnimationInstanceRecords;
    PArray<PParticle::PEmitterInstance*, 8> m_sourceEmitterInstances;
    PArray<PObjectCloneRecord, 8> m_emitterInstanceRecords;
    PArray<PRendering::PMaterial*, 8> m_instantiatedMaterials;  // 24: the spawner's
    PArray<PEntity*, 8> m_sourceEntities;                       // 25: the spawner's
    PArray<PEntity*, 8> m_instanceEntities;                     // 26: the spawner's; entry 0 the root

    // The source cluster's objects by the world matrices of the gathered
    // hierarchy, found in the gather pass's one walk of that cluster and
    // reused by the clone pass when it is given the same cluster (the source
    // must not change between the passes). Null when none could be made.
    PNodeObjectIndex* m_index = nullptr;
    const PCluster* m_indexCluster = nullptr;

private:
    struct PGrowth {
        const void* m_storage = nullptr;
        uint32_t m_capacity = 0;
    };
    PGrowth m_growth[27];
};

template <class T>
PResult PHierarchyCloneSet::append(PArray<T, 8>& array, const T& value) {
    const size_t slot = size_t(reinterpret_cast<const uint8_t*>(&array) -
                               reinterpret_cast<const uint8_t*>(&m_sourceObjects)) /
                        sizeof(PArray<void*, 8>);
    PGrowth& growth = m_growth[slot];
    const uint32_t count = array.getCount();
    if (array.isOwned() && array.m_els && growth.m_storage == array.m_els && count < growth.m_capacity) {
        ::new (static_cast<void*>(array.m_els + count)) T(value);
        array.m_count = count + 1;
        return PE_NOERR;
    }
    if (count >= PARRAY_COUNT_MASK) return PE_INVALID;
    const uint32_t capacity = count < 4 ? 4 : count * 2;
    T* storage = static_cast<T*>(AllocateAlignedMemory(size_t(capacity) * sizeof(T), 8));
    if (!storage) return PE_OUT_OF_MEMORY;
    PArrayDetail::ConstructCopies(storage, array.m_els, count);
    ::new (static_cast<void*>(storage + count)) T(value);
    array.setArray(storage, count + 1);
    growth.m_storage = storage;
    growth.m_capacity = capacity;
    return PE_NOERR;
}

// The gather pass for the subtree of the source node: node clones (in visiting
// order, children linked in source order), one new world matrix per node
// that has one, and per class the node's objects with their empty records.
// 0, or 13 when a node clone or a record cannot be stored; nothing is rolled back.
PResult CloneNodeHierarchy(PCloneContext* context, PScene::PNode* source, PCluster* destination,
                           PCluster* sourceCluster, PHierarchyCloneSet* set, PCloneHistoryBase* history);

// Lists the objects of the cluster that the subtree's nodes place, without
// cloning: per class a record whose clone field is the object itself. 0 or 13.
PResult GatherHierarchyObjects(PScene::PNode* node, PCluster* cluster, PHierarchyCloneSet* set);

}  // namespace PCloning
}  // namespace Zodiv
