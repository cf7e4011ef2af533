// What an instances component lists beside an object: a node tree's objects
// (gathered like a hierarchy clone's, without cloning), a LOD group's mesh
// instances, and the bodies and occluders that follow a world matrix.
#include <vector>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "Gameplay/ZodivLocator.h"
#include "Gameplay/ZodivSpline.h"
#include "Gameplay/ZodivTrigger.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "ZodivNodeObjectIndex.h"

namespace Zodiv {

using PRendering::PMeshInstance;

namespace PCloning {

namespace {

// Stores the object itself where a clone would go, so the records serve as plain lists and nothing
// is copied. The source arrays of the set stay empty, which means a set filled this way is not
// input for cloneObjects.
PResult DependentsAppendRecord(PHierarchyCloneSet& set, PGatherClass gatherClass, PBase* object) {
    // LOD groups and mesh instances have record types of their own and are finished here. The
    // other classes share one record type, so the second switch has only to choose the array.
    switch (gatherClass) {
        case GATHER_LOD_GROUP: {
            PLODGroupCloneRecord record;
            record.m_clone = static_cast<PLOD::PLODGroup*>(object);
            return set.append(set.m_lodGroupRecords, record);
        }
        case GATHER_MESH_INSTANCE: {
            PMeshInstanceCloneRecord record;
            record.m_clone = static_cast<PMeshInstance*>(object);
            return set.append(set.m_meshInstanceRecords, record);
        }
        default: break;
    }
    PArray<PObjectCloneRecord, 8>* records = nullptr;
    switch (gatherClass) {
        case GATHER_LIGHT: records = &set.m_lightRecords; break;
        case GATHER_ORTHOGRAPHIC_CAMERA: records = &set.m_orthographicCameraRecords; break;
        case GATHER_PERSPECTIVE_CAMERA: records = &set.m_perspectiveCameraRecords; break;
        case GATHER_LOCATOR: records = &set.m_locatorRecords; break;
        case GATHER_TRIGGER: records = &set.m_triggerRecords; break;
        case GATHER_SPLINE: records = &set.m_splineRecords; break;
        case GATHER_SPRITE_ANIMATION_INSTANCE: records = &set.m_spriteAnimationInstanceRecords; break;
        case GATHER_EMITTER_INSTANCE: records = &set.m_emitterInstanceRecords; break;
        // A class without a list is passed over and counts as success.
        default: return PE_NOERR;
    }
    PObjectCloneRecord record;
    record.m_clone = object;
    return set.append(*records, record);
}

// Gathers what hangs on one node, matched by the address of its world matrix. A node without a
// matrix contributes nothing, and its children are left to the caller.
PResult DependentsGatherOne(PScene::PNode* node, PCluster* cluster, PHierarchyCloneSet& set,
                            const PNodeObjectIndex* index) {
    if (PWorldMatrix* matrix = node->m_worldMatrix) {
        const int32_t entry = index ? index->entry(matrix) : -1;
        for (uint32_t c = 0; c < GATHER_CLASS_COUNT; ++c) {
            const PGatherClass gatherClass = PGatherClass(c);
            // The index answers for this class, so the scan below is skipped. An entry without
            // objects gives a count of 0 and the loop does not run.
            if (index) {
                uint32_t count = 0;
                PBase* const* objects = index->objects(entry, gatherClass, &count);
                for (uint32_t i = 0; i < count; ++i)
                    if (DependentsAppendRecord(set, gatherClass, objects[i]) != PE_NOERR) return PE_OUT_OF_MEMORY;
                continue;
            }
            // Without an index the cluster is walked once for each node and class, which is why
            // the caller tries to build one first.
            for (PClusterObjectIterator it(cluster, GatherClassDescriptor(gatherClass)); it.isValid(); it.advance()) {
                if (GatherWorldMatrixOf(gatherClass, it.current()) != matrix) continue;
                if (DependentsAppendRecord(set, gatherClass, it.current()) != PE_NOERR) return PE_OUT_OF_MEMORY;
            }
        }
    }
    return PE_NOERR;
}

// The node and everything below it, depth first in child order, with a stack
// of its own: a hierarchy as deep as a file makes it costs no recursion.
PResult DependentsGatherNode(PScene::PNode* node, PCluster* cluster, PHierarchyCloneSet& set,
                             const PNodeObjectIndex* index) {
    // The top node is handled apart from the loop, so the walk covers its children but not its
    // siblings.
    if (PResult result = DependentsGatherOne(node, cluster, set, index); result != PE_NOERR) return result;
    // Holds the nodes whose children are being visited, the nearest on top. The top node is not
    // among them, so an empty stack together with a null position means the end.
    std::vector<PScene::PNode*> above;
    // With children A and C, and B below A, the loop visits A, pushes it and visits B. Then it
    // finds no sibling, pops A and goes on to C.
    for (PScene::PNode* at = node->m_firstChild; at || !above.empty();) {
        if (!at) {
            // May be null as well when the popped node was the last child; the next turn then
            // climbs one more level.
            at = above.back()->m_next;
            above.pop_back();
            continue;
        }
        if (PResult result = DependentsGatherOne(at, cluster, set, index); result != PE_NOERR) return result;
        if (at->m_firstChild) {
            above.push_back(at);
            at = at->m_firstChild;
        } else {
            at = at->m_next;
        }
    }
    return PE_NOERR;
}

}  // namespace

// A missing node or set is an error, while a missing cluster is a success that gathers nothing,
// since there is nowhere to look for objects.
PResult GatherHierarchyObjects(PScene::PNode* node, PCluster* cluster, PHierarchyCloneSet* set) {
    if (!node || !set) return PE_NULL_POINTER;
    if (!cluster) return PE_NOERR;
    // One walk of the cluster for the whole tree; without memory for it each node scans.
    PNodeObjectIndex index;
    // The index lives on this stack frame. That is enough, because the records keep pointers to
    // the objects and not into the index.
    const bool indexed = index.build(node, cluster);
    return DependentsGatherNode(node, cluster, *set, indexed ? &index : nullptr);
}

}  // namespace PCloning

namespace {

// The class comes from the caller, so an object is listed under the class it was searched for.
PTypedObject DependentsTyped(PBase* object, PClassDescriptor* objectClass) {
    PTypedObject typed;
    typed.m_object = object;
    typed.m_classDescriptor = objectClass;
    return typed;
}

// Keeps bodies and occluders from being listed twice. Two mesh instances may share one matrix, and
// the second one then meets the same followers again.
bool DependentsListed(const PInstancesComponent& component, const PBase* object) {
    for (const PTypedObject& instance : component.m_instances)
        if (instance.m_object == object) return true;
    return false;
}

// The group's mesh instances in level order (a null slot skipped), then what
// follows the first one's matrix. A null first slot gives no matrix.
PResult DependentsAddLODGroup(PInstancesComponent& component, PCluster* cluster, PLOD::PLODGroup* group) {
    // Collected in full before the first is added, so a failure here leaves the component
    // unchanged.
    PSharray<PMeshInstance*> instances;
    if (PResult result = PCloning::CollectLODGroupMeshInstances(group, instances); result != PE_NOERR) return result;
    PWorldMatrix* matrix = instances.getCount() > 0 && instances[0] ? instances[0]->m_localToWorldMatrix : nullptr;
    for (PMeshInstance* instance : instances) {
        if (!instance) continue;
        if (PResult result = component.addInstance(DependentsTyped(instance, GetTypeDescriptor<PMeshInstance>()));
            result != PE_NOERR)
            return result;
    }
    // The followers come after the instances. Without a matrix there is nothing to follow, and the
    // result is success.
    return matrix ? component.addBodiesAndOccluders(cluster, matrix) : PE_NOERR;
}

// T is the class the records are listed under. Their m_clone holds the gathered object itself, as
// DependentsAppendRecord put it there.
template <class T>
PResult DependentsAddRecords(PInstancesComponent& component, const PArray<PCloning::PObjectCloneRecord, 8>& records) {
    for (const PCloning::PObjectCloneRecord& record : records)
        if (PResult result = component.addInstance(DependentsTyped(record.m_clone, GetTypeDescriptor<T>()));
            result != PE_NOERR)
            return result;
    return PE_NOERR;
}

// Lists the node first, then mesh instances with their followers, LOD groups with theirs, and the
// plain classes last. An error stops it at once, and entries added before stay in the component.
PResult DependentsAddNode(PInstancesComponent& component, PCluster* cluster, PScene::PNode* node) {
    PCloning::PHierarchyCloneSet set;
    // The gathering is complete before anything is listed, so its failure leaves the component as
    // it was.
    if (PResult result = PCloning::GatherHierarchyObjects(node, cluster, &set); result != PE_NOERR) return result;
    if (PResult result = component.addInstance(DependentsTyped(node, GetTypeDescriptor<PScene::PNode>()));
        result != PE_NOERR)
        return result;
    for (const PCloning::PMeshInstanceCloneRecord& record : set.m_meshInstanceRecords) {
        if (PResult result = component.addInstance(DependentsTyped(record.m_clone, GetTypeDescriptor<PMeshInstance>()));
            result != PE_NOERR)
            return result;
        // Done for each instance as it is listed; DependentsListed drops a follower that an
        // earlier instance with the same matrix brought in.
        if (PWorldMatrix* matrix = record.m_clone->m_localToWorldMatrix)
            if (PResult result = component.addBodiesAndOccluders(cluster, matrix); result != PE_NOERR) return result;
    }
    for (const PCloning::PLODGroupCloneRecord& record : set.m_lodGroupRecords) {
        if (PResult result = component.addInstance(DependentsTyped(record.m_clone, GetTypeDescriptor<PLOD::PLODGroup>()));
            result != PE_NOERR)
            return result;
        if (PResult result = DependentsAddLODGroup(component, cluster, record.m_clone); result != PE_NOERR)
            return result;
    }
    // Sprite animation and emitter instances are gathered but not listed.
    PResult result = DependentsAddRecords<PRendering::PLight>(component, set.m_lightRecords);
    // The classes run as a chain: once one has failed the rest are skipped, and the first error is
    // what is returned.
    if (result == PE_NOERR)
        result = DependentsAddRecords<PCameraOrthographic>(component, set.m_orthographicCameraRecords);
    if (result == PE_NOERR)
        result = DependentsAddRecords<PCameraPerspective>(component, set.m_perspectiveCameraRecords);
    if (result == PE_NOERR) result = DependentsAddRecords<PGameplay::PLocator>(component, set.m_locatorRecords);
    if (result == PE_NOERR) result = DependentsAddRecords<PGameplay::PTrigger>(component, set.m_triggerRecords);
    if (result == PE_NOERR) result = DependentsAddRecords<PGameplay::PSpline>(component, set.m_splineRecords);
    return result;
}

}  // namespace

// Chooses by class what else has to be listed. For a mesh instance that is the bodies and
// occluders on its matrix, without the instance itself. A missing object or class, and a class not
// handled here, add nothing and count as success.
PResult PInstancesComponent::addDependents(PCluster* cluster, PBase* object, const PClassDescriptor* objectClass) {
    if (!object || !objectClass) return PE_NOERR;
    // The casts in these branches rest on objectClass alone, so the caller has to pass a class
    // that really describes the object.
    if (objectClass->isTypeOf(GetTypeDescriptor<PMeshInstance>())) {
        PWorldMatrix* matrix = static_cast<PMeshInstance*>(object)->m_localToWorldMatrix;
        return matrix ? addBodiesAndOccluders(cluster, matrix) : PE_NOERR;
    }
    if (objectClass->isTypeOf(GetTypeDescriptor<PLOD::PLODGroup>()))
        return DependentsAddLODGroup(*this, cluster, static_cast<PLOD::PLODGroup*>(object));
    if (objectClass->isTypeOf(GetTypeDescriptor<PScene::PNode>()))
        return DependentsAddNode(*this, cluster, static_cast<PScene::PNode*>(object));
    return PE_NOERR;
}

// Walks the cluster once for rigid bodies and once for occluders, and adds those that point to
// this very matrix. The result depends on what is listed already, so repeating the call for the
// same matrix adds nothing new.
PResult PInstancesComponent::addBodiesAndOccluders(PCluster* cluster, PWorldMatrix* matrix) {
    if (!cluster) return PE_NOERR;
    for (auto it = PClusterObjectIterator::Of<PPhysics::PPhysicsRigidBody>(cluster); it.isValid(); it.advance()) {
        auto* body = static_cast<PPhysics::PPhysicsRigidBody*>(it.current());
        // The pointer comparison stands first, so the linear search through the listed instances
        // runs just for bodies on this matrix.
        if (body->m_targetWorldMatrix != matrix || DependentsListed(*this, body)) continue;
        if (PResult result = addInstance(DependentsTyped(body, GetTypeDescriptor<PPhysics::PPhysicsRigidBody>()));
            result != PE_NOERR)
            return result;
    }
    using POccluderGeometry::POccluderGeometryInstance;
    for (auto it = PClusterObjectIterator::Of<POccluderGeometryInstance>(cluster); it.isValid(); it.advance()) {
        auto* occluder = static_cast<POccluderGeometryInstance*>(it.current());
        // The same test as for the bodies, on the field through which an occluder refers to its
        // matrix.
        if (occluder->m_localToWorldMatrix != matrix || DependentsListed(*this, occluder)) continue;
        if (PResult result = addInstance(DependentsTyped(occluder, GetTypeDescriptor<POccluderGeometryInstance>()));
            result != PE_NOERR)
            return result;
    }
    return PE_NOERR;
}

}  // namespace Zodiv
