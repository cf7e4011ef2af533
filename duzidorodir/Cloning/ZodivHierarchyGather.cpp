// The gather pass of hierarchy cloning: node clones, their world matrices,
// and per node and class the source objects with their empty clone records.
#include <vector>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "LOD/ZodivLODGroup.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "ZodivNodeObjectIndex.h"
#include "ZodivString.h"

namespace Zodiv::PCloning {

using PScene::PNode;

namespace {

// Handed to the allocateObject calls of this pass. Objects are asked for one at a time here, since
// their number is not known before the walk ends.
constexpr uint32_t kGatherSlotsPerList = 1024;

// The fixed surroundings of one walk; it owns none of what it points to. For each node gather
// calls gatherOne, which goes through gatherObjects and gatherClass down to appendObject. A null
// m_source means that nodes and their matrices are cloned but no objects are looked for, and a
// null m_index means that the cluster is scanned.
struct PGatherPass {
    PCloneContext* m_context;
    PCluster* m_destination;
    PCluster* m_source;
    PHierarchyCloneSet* m_set;
    PCloneHistoryBase* m_history;
    const PNodeObjectIndex* m_index;

    PResult gather(PNode* node);
    PResult gatherOne(PNode* node, PNode** clone);
    PResult gatherObjects(PNode* source, PNode* clone);
    PResult gatherClass(PWorldMatrix* matrix, int32_t entry, PGatherClass gatherClass, PWorldMatrix*& shared);
    PResult appendObject(PGatherClass gatherClass, PBase* object, PWorldMatrix*& shared);
    PWorldMatrix* newWorldMatrix() {
        return static_cast<PWorldMatrix*>(
            m_destination->allocateObject(GetTypeDescriptor<PWorldMatrix>(), kGatherSlotsPerList));
    }
};

// The record array and source array of a plain-record class.
template <class T>
PResult AppendPlainRecord(PHierarchyCloneSet& set, PArray<PObjectCloneRecord, 8>& records, PArray<T*, 8>& sources,
                          PBase* object, PWorldMatrix* shared) {
    // The clone field is left for the clone pass to fill. The record goes in before its source; if
    // the second append fails the lists differ by one, which cloneObjects allows for by using the
    // shorter count.
    PObjectCloneRecord record;
    record.m_cloneWorldMatrix = shared;
    if (set.append(records, record) != PE_NOERR) return PE_OUT_OF_MEMORY;
    if (set.append(sources, static_cast<T*>(object)) != PE_NOERR) return PE_OUT_OF_MEMORY;
    return PE_NOERR;
}

// The reference shared carries the node's new matrix from object to object and class to class. Two
// mesh instances and a light on one node give three records that point to one matrix. A mesh
// gathered after two LOD groups uses the second group's matrix, and so does the node's clone.
PResult PGatherPass::appendObject(PGatherClass gatherClass, PBase* object, PWorldMatrix*& shared) {
    PHierarchyCloneSet& set = *m_set;
    if (gatherClass == GATHER_LOD_GROUP) {
        // Every group gets a matrix of its own; later objects of the node use the last one.
        shared = newWorldMatrix();
        PLODGroupCloneRecord record;
        record.m_cloneWorldMatrix = shared;
        if (set.append(set.m_lodGroupRecords, record) != PE_NOERR) return PE_OUT_OF_MEMORY;
        if (set.append(set.m_sourceLODGroups, static_cast<PLOD::PLODGroup*>(object)) != PE_NOERR)
            return PE_OUT_OF_MEMORY;
        return PE_NOERR;
    }
    // Made on first need and then kept for the rest of the node.
    if (!shared) shared = newWorldMatrix();
    switch (gatherClass) {
        case GATHER_MESH_INSTANCE: {
            PMeshInstanceCloneRecord record;
            record.m_cloneWorldMatrix = shared;
            // The bounds come from the destination cluster already in this pass and travel to the
            // mesh cloner in the record.
            record.m_bounds = static_cast<PRendering::PMeshInstanceBounds*>(m_destination->allocateObject(
                GetTypeDescriptor<PRendering::PMeshInstanceBounds>(), kGatherSlotsPerList));
            if (set.append(set.m_meshInstanceRecords, record) != PE_NOERR) return PE_OUT_OF_MEMORY;
            if (set.append(set.m_sourceMeshInstances, static_cast<PRendering::PMeshInstance*>(object)) != PE_NOERR)
                return PE_OUT_OF_MEMORY;
            return PE_NOERR;
        }
        case GATHER_LIGHT: return AppendPlainRecord(set, set.m_lightRecords, set.m_sourceLights, object, shared);
        case GATHER_ORTHOGRAPHIC_CAMERA:
            return AppendPlainRecord(set, set.m_orthographicCameraRecords, set.m_sourceOrthographicCameras, object, shared);
        case GATHER_PERSPECTIVE_CAMERA:
            return AppendPlainRecord(set, set.m_perspectiveCameraRecords, set.m_sourcePerspectiveCameras, object, shared);
        case GATHER_LOCATOR: return AppendPlainRecord(set, set.m_locatorRecords, set.m_sourceLocators, object, shared);
        case GATHER_TRIGGER: return AppendPlainRecord(set, set.m_triggerRecords, set.m_sourceTriggers, object, shared);
        case GATHER_SPLINE: return AppendPlainRecord(set, set.m_splineRecords, set.m_sourceSplines, object, shared);
        case GATHER_SPRITE_ANIMATION_INSTANCE:
            return AppendPlainRecord(set, set.m_spriteAnimationInstanceRecords, set.m_sourceSpriteAnimationInstances,
                                     object, shared);
        case GATHER_EMITTER_INSTANCE:
            return AppendPlainRecord(set, set.m_emitterInstanceRecords, set.m_sourceEmitterInstances, object, shared);
        default: break;
    }
    return PE_NOERR;
}

// Both ways give the objects of one class that hang on this very matrix, compared by address and
// not by value. The entry is used with an index, the matrix itself without one.
PResult PGatherPass::gatherClass(PWorldMatrix* matrix, int32_t entry, PGatherClass gatherClass,
                                 PWorldMatrix*& shared) {
    if (m_index) {
        uint32_t count = 0;
        PBase* const* objects = m_index->objects(entry, gatherClass, &count);
        for (uint32_t i = 0; i < count; ++i)
            if (PResult result = appendObject(gatherClass, objects[i], shared); result != PE_NOERR) return result;
        return PE_NOERR;
    }
    // Without an index (no memory for one): the cluster is scanned for this node and class.
    for (PClusterObjectIterator it(m_source, GatherClassDescriptor(gatherClass)); it.isValid(); it.advance()) {
        if (GatherWorldMatrixOf(gatherClass, it.current()) != matrix) continue;
        if (PResult result = appendObject(gatherClass, it.current(), shared); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Starts each node without a matrix, so that clones of different nodes do not end up sharing one.
PResult PGatherPass::gatherObjects(PNode* source, PNode* clone) {
    PWorldMatrix* shared = nullptr;
    if (m_source) {
        // The entry is looked up once and serves all classes of the node; -1 fills the place when
        // there is no index.
        const int32_t entry = m_index ? m_index->entry(source->m_worldMatrix) : -1;
        // The class order fixes the order of the matrices made, and with it which one the node's
        // clone receives in the end.
        for (uint32_t c = 0; c < GATHER_CLASS_COUNT; ++c)
            if (PResult result = gatherClass(source->m_worldMatrix, entry, PGatherClass(c), shared);
                result != PE_NOERR)
                return result;
    }
    // A node that had a world matrix gets one on its clone even if no object uses it.
    clone->m_worldMatrix = shared ? shared : newWorldMatrix();
    return PE_NOERR;
}

// Clones one node without its children. Linking is left to gather, which knows the parent and the
// previous sibling.
PResult PGatherPass::gatherOne(PNode* node, PNode** made) {
    auto* clone = static_cast<PNode*>(m_destination->allocateObject(GetTypeDescriptor<PNode>(), kGatherSlotsPerList));
    if (!clone) return PE_OUT_OF_MEMORY;
    *made = clone;
    // Recorded before the node's objects and children are visited, so a look-up made from then on
    // can already find the clone.
    m_history->record(node, clone, GetTypeDescriptor<PNode>());
    PHierarchyCloneSet& set = *m_set;
    // Appends that find no storage are skipped.
    (void)set.append(set.m_sourceNodes, node);
    (void)set.append(set.m_clonedNodes, clone);
    PTypedObject typed;
    typed.m_object = node;
    typed.m_classDescriptor = GetTypeDescriptor<PNode>();
    (void)set.append(set.m_sourceObjects, typed);
    (void)set.append(set.m_clonedObjects, static_cast<PBase*>(clone));
    (void)AssignDuplicateString(clone->m_name, node->m_name.text());
    // The local matrix is copied, while the new world matrix is merely allocated and gets no
    // values in this pass.
    clone->m_localMatrix = node->m_localMatrix;
    // Objects are matched to nodes by world matrix, so a node without one has nothing to look for.
    if (node->m_worldMatrix) {
        if (PResult result = gatherObjects(node, clone); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PResult PGatherPass::gather(PNode* node) {
    PNode* clone = nullptr;
    if (PResult result = gatherOne(node, &clone); result != PE_NOERR) return result;
    // Depth first in child order, with a stack of its own: a hierarchy as deep
    // as a file makes it costs no recursion. Each level keeps the source child
    // to take next, the clone its clones go under and the last of them.
    struct PLevel {
        PNode* m_next;
        PNode* m_clone;
        PNode* m_previous;
    };
    std::vector<PLevel> levels;
    // The walk starts at the children, so siblings of the node handed in are not cloned.
    levels.push_back({node->m_firstChild, clone, nullptr});
    PHierarchyCloneSet& set = *m_set;
    while (!levels.empty()) {
        // No child left: this level is done, and the loop goes on with its parent's next child.
        PNode* child = levels.back().m_next;
        if (!child) {
            levels.pop_back();
            continue;
        }
        // Moved on before the child's own level is pushed, so that the walk finds the next sibling
        // when it comes back here.
        levels.back().m_next = child->m_next;
        // The append to m_clonedNodes can fail silently in gatherOne, so an unchanged count
        // afterwards reveals it.
        const uint32_t at = set.m_clonedNodes.getCount();
        PNode* childClone = nullptr;
        if (PResult result = gatherOne(child, &childClone); result != PE_NOERR) return result;
        // The child's clone could not be listed: it cannot be linked in order.
        if (set.m_clonedNodes.getCount() <= at) return PE_OUT_OF_MEMORY;
        // Taken after gatherOne and used up before push_back, which may move the levels and leave
        // the reference dangling.
        PLevel& level = levels.back();
        // Keeps the source order. For children B and C, B is added as the first child and C is
        // inserted after B's clone.
        if (!level.m_previous) level.m_clone->addChild(childClone);
        else level.m_clone->insertChildAfter(childClone, level.m_previous);
        level.m_previous = childClone;
        // A leaf gets a level too; its null child pops it again on the next turn.
        levels.push_back({child->m_firstChild, childClone, nullptr});
    }
    return PE_NOERR;
}

}  // namespace

// The set owns the index, which has to outlive the gather pass because cloneObjects reads it.
PHierarchyCloneSet::~PHierarchyCloneSet() { delete m_index; }

// The first of the two passes: it makes the nodes and their matrices and fills the set, after
// which cloneObjects is called on the same set. Objects made before a failure are not taken back
// here.
PResult CloneNodeHierarchy(PCloneContext* context, PNode* source, PCluster* destination, PCluster* sourceCluster,
                           PHierarchyCloneSet* set, PCloneHistoryBase* history) {
    // One walk of the source cluster serves every node of both passes;
    // without memory for it each look-up scans the cluster.
    delete set->m_index;
    // Cleared at once because the old index is gone, and because both stay null when there is no
    // source cluster or the build fails.
    set->m_index = nullptr;
    set->m_indexCluster = nullptr;
    if (sourceCluster) {
        auto* index = new PNodeObjectIndex;
        if (index && index->build(source, sourceCluster)) {
            set->m_index = index;
            // Remembered so that cloneObjects can tell whether the index fits the cluster it is
            // given.
            set->m_indexCluster = sourceCluster;
        } else {
            delete index;
        }
    }
    PGatherPass pass{context, destination, sourceCluster, set, &HistoryOrNull(history), set->m_index};
    return pass.gather(source);
}

}  // namespace Zodiv::PCloning
