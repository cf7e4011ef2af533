// Mesh-instance and LOD-group cloning.
#include "Cloning/ZodivMeshInstanceCloning.h"

#include <new>
#include <vector>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivObjectCloners.h"
#include "Cloning/ZodivPointerMap.h"
#include "Geometry/ZodivDynamicMesh.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivClusterObjectIterator.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNodeObjectIndex.h"
#include "ZodivString.h"

namespace Zodiv::PCloning {

using PGeometry::PMesh;
using POccluderGeometry::POccluderGeometryInstance;
using POccluderGeometry::POccluderGeometryObject;
using PPhysics::PPhysicsRigidBody;
using PRendering::PMeshInstance;
using PRendering::PMeshInstanceAttachPoint;
using PRendering::PMeshInstanceBounds;
using PScene::PNode;

namespace {

// One object's storage in a list of its own.
void* NewSingleSlot(PCluster* cluster, PClassDescriptor* type) {
    // The list has room for one object and slot 0 is raw storage: callers construct into it with
    // placement new, or give up when it is null. A list per object lets a clone be released alone
    // on a failure path.
    PInstanceList* list = cluster->allocateInstanceList(1, type, 0);
    return list ? list->slot(0) : nullptr;
}

// Null is accepted, so cleanup code need not test first. The result is dropped because the callers
// are already failing or discarding a spare object and have nothing further to try.
void Release(PCluster* cluster, PBase* object) {
    if (object) (void)cluster->releaseObject(object);
}

// An unchecked downcast: the caller must know the real type, for instance because the iterator or
// history lookup was made for that type. A null pointer stays null.
template <class T>
T* ObjectOf(PBase* base) {
    return static_cast<T*>(base);
}

// The three known types go through their own change methods, and any other value falls through to
// the generic call after the switch.
PResult SetRigidBodyType(PPhysicsRigidBody* body, uint8_t type) {
    switch (type) {
        case PPhysics::PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_STATIC: return body->changeRigidBodyTypeToStatic();
        case PPhysics::PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC: return body->changeRigidBodyTypeToDynamic();
        case PPhysics::PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_KINEMATIC:
            return body->changeRigidBodyTypeToKinematic();
        default: break;
    }
    // A type the simulation does not know is refused there; the body keeps its own.
    return body->changeRigidBodyType(type);
}

// Maps a shape's stored type number to the class descriptor used both to create the copy and to
// copy its members. An unlisted type gives null, which CloneRigidBody takes as a shape to leave
// out.
PClassDescriptor* ShapeClassOf(int32_t type) {
    using namespace PPhysics;
    switch (type) {
        case PSHAPE_BOX: return GetTypeDescriptor<PPhysicsBox>();
        case PSHAPE_CAPSULE: return GetTypeDescriptor<PPhysicsCapsule>();
        case PSHAPE_CYLINDER: return GetTypeDescriptor<PPhysicsCylinder>();
        case PSHAPE_PLANE: return GetTypeDescriptor<PPhysicsPlane>();
        case PSHAPE_SPHERE: return GetTypeDescriptor<PPhysicsSphere>();
        case PSHAPE_TAPERED_CAPSULE: return GetTypeDescriptor<PPhysicsTaperedCapsule>();
        case PSHAPE_TAPERED_CYLINDER: return GetTypeDescriptor<PPhysicsTaperedCylinder>();
        case PSHAPE_MESH: return GetTypeDescriptor<PPhysicsMesh>();
        default: break;
    }
    return nullptr;
}

// The rigid body that follows the clone: a model, the body with type, mass,
// material, shapes and (dynamic bodies only) mass frame, inertia, velocities
// and damping, targeting the clone's world matrix.
PPhysicsRigidBody* CloneRigidBody(PCloneContext* context, PPhysicsRigidBody* source, PCluster* destination,
                                  PWorldMatrix* target) {
    using namespace PPhysics;
    // A missing model is tolerated: the body is still built and returned, just not added to a
    // model.
    auto* model = static_cast<PPhysicsModel*>(
        static_cast<PBase*>(destination->createInstances(1, GetTypeDescriptor<PPhysicsModel>(), 0)));
    PPhysicsInterface* simulation = PPhysicsInterface::GetInstance();
    // The model joins the physics world only when the context asks for it, the simulation is
    // initialized and the context has a world. Otherwise it stays an unregistered object of the
    // destination cluster.
    if (model && context && context->m_registerPhysicsModels && simulation && simulation->m_initialized &&
        context->m_physicsWorld)
        (void)context->m_physicsWorld->addModel(model);
    auto* body = static_cast<PPhysicsRigidBody*>(
        static_cast<PBase*>(destination->createInstances(1, GetTypeDescriptor<PPhysicsRigidBody>(), 0)));
    // The body is the one part whose absence ends the clone. The mesh-instance code stores this
    // null in its record and still reports success.
    if (!body) return nullptr;
    (void)SetRigidBodyType(body, source->m_rigidBodyType);
    body->setMass(source->m_mass);
    // The clone gets a material object of its own, so changing its friction or restitution later
    // leaves the source body alone. If that object cannot be created, the body simply goes without
    // this setMaterial call.
    if (const PPhysicsMaterial* from = source->m_material) {
        auto* material = static_cast<PPhysicsMaterial*>(
            static_cast<PBase*>(destination->createInstances(1, GetTypeDescriptor<PPhysicsMaterial>(), 0)));
        if (material) {
            material->m_dynamicFriction = from->m_dynamicFriction;
            material->m_staticFriction = from->m_staticFriction;
            material->m_restitution = from->m_restitution;
            body->setMaterial(material);
        }
    }
    // The clone follows a matrix and not a node, even if the source followed a node. FindRigidBody
    // looks at m_targetWorldMatrix only on bodies without a target node, so the node has to be
    // empty for the clone to be found by its matrix.
    body->setTargetNode(nullptr, nullptr);
    body->m_targetWorldMatrix = target;
    const uint32_t shapeCount = source->m_shapes.getCount();
    // If the shape array cannot grow, the body is kept without copied shapes.
    if (body->m_shapes.resize(shapeCount) == PE_NOERR) {
        for (uint32_t i = 0; i < shapeCount; ++i) {
            const PPhysicsShape* from = source->m_shapes[i];
            // A null source shape or an unlisted type skips its slot, and the others keep their
            // positions: with shapes box, null, sphere the copies land in slots 0 and 2.
            PClassDescriptor* type = from ? ShapeClassOf(from->m_type) : nullptr;
            void* made = type ? destination->createInstances(1, type, 0) : nullptr;
            if (!made) continue;
            // The descriptor of the concrete class drives the copy, so members specific to a box
            // or a capsule come along although the pointer here is only a PPhysicsShape.
            type->copyMembers(made, static_cast<const PBase*>(from));
            body->m_shapes[i] = static_cast<PPhysicsShape*>(static_cast<PBase*>(made));
        }
    }
    // The test reads the source's type, not the clone's, because the result of the type change
    // above was ignored.
    if (source->m_rigidBodyType == PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC) {
        body->setMassFrameTransform(source->m_massFrameTransform.toMatrix4());
        body->m_inertiaTensor = source->m_inertiaTensor;
        body->m_initialLinearVelocity = source->m_initialLinearVelocity;
        body->m_initialAngularVelocity = source->m_initialAngularVelocity;
        body->setMaterial(body->m_material);
        body->setLinearDamping(source->m_linearDamping);
        body->setAngularDamping(source->m_angularDamping);
    }
    if (model) {
        (void)model->addRigidBody(body);
        (void)SetRigidBodyType(body, source->m_rigidBodyType);
    }
    return body;
}

}  // namespace

// Flattens the levels into one array, in level order and then slot order. Counting first means a
// single resize: levels of 2 and 3 slots give 5 entries, with the second level starting at index
// 2. Null slots and repeated instances are kept, so callers must handle both.
PResult CollectLODGroupMeshInstances(const PLOD::PLODGroup* group, PSharray<PMeshInstance*>& out) {
    uint32_t count = 0;
    for (const PLOD::PLODLevel& level : group->m_levels) count += level.m_meshInstances.getCount();
    if (out.resize(count) != PE_NOERR) return PE_OUT_OF_MEMORY;
    uint32_t at = 0;
    for (const PLOD::PLODLevel& level : group->m_levels)
        for (PMeshInstance* instance : level.m_meshInstances) out[at++] = instance;
    return PE_NOERR;
}

namespace {

// Finds the body that drives an instance by comparing matrix pointers, not matrix values. The
// index is asked first; without an answer from it the whole cluster is scanned and the first match
// wins.
PPhysicsRigidBody* FindRigidBody(const PNodeObjectIndex* index, const PMeshInstance* instance, const PCluster* cluster) {
    const PWorldMatrix* matrix = instance->m_localToWorldMatrix;
    if (!matrix) return nullptr;
    bool known = false;
    if (index) {
        PBase* found = index->firstRigidBody(matrix, &known);
        // A known answer is final even when it is null: it means the index can tell that no body
        // belongs to this matrix, and the scan is spared.
        if (known) return ObjectOf<PPhysicsRigidBody>(found);
    }
    for (auto it = PClusterObjectIterator::Of<PPhysicsRigidBody>(cluster); it.isValid(); it.advance()) {
        auto* body = ObjectOf<PPhysicsRigidBody>(it.current());
        // A body aimed at a node also counts when the matrix belongs to one of that node's
        // ancestors, so the walk climbs the parents to the root. Its m_targetWorldMatrix is then
        // not consulted at all.
        if (const PNode* node = body->m_targetNode) {
            for (; node; node = node->m_parent)
                if (node->m_worldMatrix == matrix) return body;
        } else if (body->m_targetWorldMatrix == matrix) {
            return body;
        }
    }
    return nullptr;
}

// Same scheme as FindRigidBody: a known index answer is returned as it is, null included, and only
// an unknown one leads to the search through the cluster.
PNode* FindNode(const PNodeObjectIndex* index, const PCluster* cluster, const PWorldMatrix* matrix) {
    bool known = false;
    if (index) {
        PBase* found = index->firstNode(matrix, &known);
        if (known) return ObjectOf<PNode>(found);
    }
    return PNode::FindNodeForWorldMatrix(cluster, matrix);
}

// Declared ahead because the unindexed public function below forwards to it before its definition.
PResult CloneOccludersOfSubtreeIndexed(const PNodeObjectIndex* index, PCloneContext* context, PNode* node,
                                       PCluster* sourceCluster, PCluster* destination, PMeshInstanceCloneRecord* record,
                                       PCloneHistoryBase* history);

}  // namespace

// Passes no index, so this form scans the cluster on each call for an instance that has a matrix.
PPhysicsRigidBody* FindRigidBodyForMeshInstance(const PMeshInstance* instance, const PCluster* cluster) {
    return FindRigidBody(nullptr, instance, cluster);
}

// Matches on the attach point's destination matrix by pointer. Without an index answer, the first
// match in iteration order is returned, which is the only one the mesh-instance clone uses.
PMeshInstanceAttachPoint* FindAttachPoint(const PNodeObjectIndex* index, const PCluster* cluster,
                                          const PWorldMatrix* matrix) {
    bool known = false;
    if (index) {
        PBase* found = index->firstAttachPoint(matrix, &known);
        if (known) return ObjectOf<PMeshInstanceAttachPoint>(found);
    }
    for (auto it = PClusterObjectIterator::Of<PMeshInstanceAttachPoint>(cluster); it.isValid(); it.advance()) {
        auto* attach = ObjectOf<PMeshInstanceAttachPoint>(it.current());
        if (attach->m_destination == matrix) return attach;
    }
    return nullptr;
}

// Makes a new instance of the same occluder geometry; the geometry itself is shared, not copied.
// On entry the record may carry a world matrix to use, and on success it carries the matrix and
// the instance.
PResult CloneOccluderInstance(PCloneContext*, POccluderGeometryObject* geometry, PCluster* destination,
                              PObjectCloneRecord* record, PCloneHistoryBase* history) {
    // The lookup key is the geometry object, not an occluder instance. A hit replaces the record's
    // matrix with the one the found instance already uses.
    if (PBase* found = HistoryOrNull(history).findClone(geometry)) {
        record->m_cloneWorldMatrix = ObjectOf<POccluderGeometryInstance>(found)->m_localToWorldMatrix;
        record->m_clone = found;
        return PE_NOERR;
    }
    void* slot = NewSingleSlot(destination, GetTypeDescriptor<POccluderGeometryInstance>());
    if (!slot) return PE_OUT_OF_MEMORY;
    auto* instance = ::new (slot) POccluderGeometryInstance(geometry);
    PWorldMatrix* matrix = record->m_cloneWorldMatrix;
    // Only a caller that supplied no matrix gets one made here, and it is handed back through the
    // record so that the caller can share or release it.
    if (!matrix) matrix = GetNullCloneHistory().cloneWorldMatrix(nullptr, destination);
    if (!matrix) {
        Release(destination, instance);
        return PE_OUT_OF_MEMORY;
    }
    instance->m_localToWorldMatrix = matrix;
    record->m_cloneWorldMatrix = matrix;
    record->m_clone = instance;
    return PE_NOERR;
}

PResult CloneOccludersOfSubtree(PCloneContext* context, PNode* node, PCluster* sourceCluster, PCluster* destination,
                                PMeshInstanceCloneRecord* record, PCloneHistoryBase* history) {
    return CloneOccludersOfSubtreeIndexed(nullptr, context, node, sourceCluster, destination, record, history);
}

namespace {

void CloneOccludersOfNode(const PNodeObjectIndex* index, PCloneContext* context, PNode* node, PCluster* sourceCluster,
                          PCluster* destination, PMeshInstanceCloneRecord* record, PCloneHistoryBase* history) {
    // A node without a world matrix has no occluders to match. The subtree walk still goes on to
    // its children.
    if (const PWorldMatrix* matrix = node->m_worldMatrix) {
        // The matches first: the clones may go into the cluster being searched.
        PSharray<POccluderGeometryInstance*> matches;
        bool known = false;
        uint32_t count = 0;
        PBase* const* indexed = index ? index->occluders(matrix, &count, &known) : nullptr;
        // Known with a count of zero is a valid answer: nothing is appended and the cluster is not
        // scanned.
        if (known) {
            for (uint32_t i = 0; i < count; ++i) (void)matches.append(ObjectOf<POccluderGeometryInstance>(indexed[i]));
        } else {
            for (auto it = PClusterObjectIterator::Of<POccluderGeometryInstance>(sourceCluster); it.isValid();
                 it.advance()) {
                auto* occluder = ObjectOf<POccluderGeometryInstance>(it.current());
                if (occluder->m_localToWorldMatrix == matrix) (void)matches.append(occluder);
            }
        }
        for (POccluderGeometryInstance* occluder : matches) {
            // A fresh record per occluder keeps a matrix made for one of them from leaking into
            // the next. It starts from the matrix of the mesh-instance clone, so normally no extra
            // matrix is created.
            PObjectCloneRecord made;
            made.m_cloneWorldMatrix = record->m_cloneWorldMatrix;
            (void)CloneOccluderInstance(context, occluder->m_occluder, destination, &made, history);
            auto* instance = ObjectOf<POccluderGeometryInstance>(made.m_clone);
            // Occluders are best effort: one that could not be made is left out and the rest go
            // on.
            if (!instance) continue;
            // The clone is handed over without a matrix. CloneMeshInstanceIndexed assigns the
            // final one to the record's occluders afterwards; a caller that uses
            // CloneOccludersOfSubtree directly has to do it itself.
            instance->m_localToWorldMatrix = nullptr;
            if (made.m_cloneWorldMatrix && made.m_cloneWorldMatrix != record->m_cloneWorldMatrix)
                Release(destination, made.m_cloneWorldMatrix);
            (void)record->m_occluderClones.append(instance);
        }
    }
}

PResult CloneOccludersOfSubtreeIndexed(const PNodeObjectIndex* index, PCloneContext* context, PNode* node,
                                       PCluster* sourceCluster, PCluster* destination, PMeshInstanceCloneRecord* record,
                                       PCloneHistoryBase* history) {
    // The index saw every occluder list of the cluster: with none there is nothing under any node.
    if (index && index->isBuilt() && !index->hasOccluders()) return PE_NOERR;
    // Depth first in child order, with a stack of its own: a hierarchy as deep
    // as a file makes it costs no recursion.
    CloneOccludersOfNode(index, context, node, sourceCluster, destination, record, history);
    // Holds the nodes whose children are being walked. For a root with children A and B, where A
    // has a child A1, the order is root, A, A1, B: A is pushed before A1, and when A1 has no
    // sibling, A is popped and its m_next leads to B.
    std::vector<PNode*> above;
    // The start node was handled above and is not pushed, so its own siblings are outside the
    // walk. The loop ends when there is no next node and nothing left to return to.
    for (PNode* at = node->m_firstChild; at || !above.empty();) {
        if (!at) {
            at = above.back()->m_next;
            above.pop_back();
            continue;
        }
        CloneOccludersOfNode(index, context, at, sourceCluster, destination, record, history);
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

// The form without an index: attach point, node, occluders and rigid body are then found by
// searching the source cluster.
PResult CloneMeshInstance(PCloneContext* context, PMeshInstance* source, PCluster* destination,
                          PCluster* sourceCluster, PMeshInstanceCloneRecord* record, PCloneHistoryBase* history,
                          PCloneFilter filter) {
    return CloneMeshInstanceIndexed(nullptr, context, source, destination, sourceCluster, record, history, filter);
}

// Clones one instance with what hangs on it. Fields preset in the record (matrix, bounds, pools,
// rigid body) are used instead of new objects, and the same record returns the results. Failing to
// get the instance, its matrix or its bounds is an error; attach point, occluders, dynamic mesh
// and rigid body are optional and their failures do not change the result.
PResult CloneMeshInstanceIndexed(const PNodeObjectIndex* index, PCloneContext* context, PMeshInstance* source,
                                 PCluster* destination, PCluster* sourceCluster, PMeshInstanceCloneRecord* record,
                                 PCloneHistoryBase* history, PCloneFilter filter) {
    PCloneHistoryBase& h = HistoryOrNull(history);
    filter = FilterOrDefault(filter);
    PWorldMatrix* sourceMatrix = source->m_localToWorldMatrix;
    PMesh* mesh = source->m_mesh;
    auto* clone = ObjectOf<PMeshInstance>(h.findClone(source));
    // A clone already in the history is reused as it stands and construction is skipped. The
    // record is still filled in, and the steps after this block still run.
    if (!clone) {
        // A missing or exhausted pool is not an error: the instance then gets a list of its own.
        clone = record->m_meshInstancePool ? record->m_meshInstancePool->allocateMeshInstance(mesh) : nullptr;
        if (!clone) {
            void* slot = NewSingleSlot(destination, GetTypeDescriptor<PMeshInstance>());
            if (!slot) return PE_OUT_OF_MEMORY;
            clone = ::new (slot) PMeshInstance(mesh);
        }
        // The matrix may be the one the caller put in the record or a different one, which decides
        // below whether it may be released.
        PWorldMatrix* matrix = CloneWorldMatrix(destination, record->m_cloneWorldMatrix, &h, sourceMatrix);
        if (!matrix) {
            Release(destination, clone);
            return PE_OUT_OF_MEMORY;
        }
        clone->m_localToWorldMatrix = matrix;

        // Bounds supplied by the caller are linked in both directions here, since they were
        // constructed before this clone existed.
        PMeshInstanceBounds* bounds = record->m_bounds;
        if (bounds) {
            clone->m_bounds = bounds;
            bounds->m_meshInstance = clone;
        } else {
            bounds = record->m_boundsPool ? record->m_boundsPool->allocateMeshInstanceBounds(clone) : nullptr;
            if (!bounds) {
                void* slot = NewSingleSlot(destination, GetTypeDescriptor<PMeshInstanceBounds>());
                if (slot) bounds = ::new (slot) PMeshInstanceBounds(clone);
            }
        }
        if (!bounds) {
            Release(destination, clone);
            // A matrix that came in through the record belongs to the caller and survives the
            // failure; only one obtained here is given back.
            if (matrix != record->m_cloneWorldMatrix) Release(destination, matrix);
            return PE_OUT_OF_MEMORY;
        }
        bounds->m_worldMatrix = matrix;

        const PMeshInstanceBounds* extents = source->m_bounds;
        // A source without bounds borrows the extents of another instance of the same mesh, looked
        // for in the cluster that holds the mesh. The first such instance with bounds is enough.
        // If there is none, the new bounds keep what their constructor set.
        if (!extents && context && mesh) {
            if (const PCluster* holder = context->findClusterOfMesh(mesh)) {
                for (auto it = PClusterObjectIterator::Of<PMeshInstance>(holder); it.isValid(); it.advance()) {
                    const auto* other = ObjectOf<PMeshInstance>(it.current());
                    if (other->m_mesh == mesh && other->m_bounds) {
                        extents = other->m_bounds;
                        break;
                    }
                }
            }
        }
        if (extents) {
            for (int i = 0; i < 3; ++i) {
                bounds->m_min[i] = extents->m_min[i];
                bounds->m_size[i] = extents->m_size[i];
            }
        }

        // A set that the filter shares, or one that cannot be cloned, is shared.
        PGeometry::PMaterialSet* set = source->m_materialSet;
        // The filter takes an object together with its class, so the set is wrapped before it can
        // be asked about.
        PTypedObject typedSet;
        typedSet.m_object = set;
        typedSet.m_classDescriptor = GetTypeDescriptor<PGeometry::PMaterialSet>();
        PGeometry::PMaterialSet* cloneSet = nullptr;
        if (set && filter(typedSet) && CloneMaterialSet(context, set, destination, &cloneSet, &h, filter) == PE_NOERR)
            clone->m_materialSet = cloneSet;
        else
            clone->m_materialSet = set;
        // With no set on the source, the clone points at the default materials inside the mesh.
        // That pointer is into the mesh object, so it is valid only as long as the mesh lives.
        if (!clone->m_materialSet && mesh) clone->m_materialSet = &mesh->m_defaultMaterials;

        const uint32_t segments = mesh ? mesh->m_meshSegments.getCount() : 0;
        for (uint32_t i = 0; i < segments; ++i) {
            // The segment arrays may be shorter than the mesh's segment list, so the shortest of
            // the three sets the end: with 4 mesh segments and 3 source contexts, only segments 0
            // to 2 are handled.
            if (i >= source->m_segmentContext.getCount() || i >= clone->m_segmentContext.getCount()) break;
            const auto& from = source->m_segmentContext[i].m_streamBindings;
            const uint32_t n = from.getCount();
            if (n == 0) continue;
            PClassDescriptor* type = GetTypeDescriptor<PRendering::PMeshInstanceSegmentStreamBinding>();
            // The n bindings of a segment come as one block, addressed below by the descriptor's
            // size: binding 2 starts at 2 * m_size bytes. Widening j to size_t first keeps that
            // product from wrapping at 32 bits where size_t is wider.
            void* first = destination->createInstances(n, type, 0);
            // Without storage the segment keeps the bindings its mesh gives.
            if (!first) continue;
            for (uint32_t j = 0; j < n; ++j) {
                auto* binding = reinterpret_cast<PRendering::PMeshInstanceSegmentStreamBinding*>(
                    static_cast<uint8_t*>(first) + size_t(j) * type->m_size);
                const PRendering::PMeshInstanceSegmentStreamBinding* old = from[j];
                // A null source entry still adds a binding, with nothing copied into it, so the
                // later ones keep their positions.
                if (old) {
                    binding->m_renderDataType = old->m_renderDataType;
                    binding->m_nameHash = old->m_nameHash;
                    binding->m_index = old->m_index;
                    binding->m_inputSet = old->m_inputSet;
                    (void)AssignDuplicateString(binding->m_name, old->m_name.text());
                }
                (void)clone->m_segmentContext[i].addStreamBinding(binding);
            }
        }
        // Recorded only once the clone is complete. The error returns above come earlier, so a
        // released clone does not enter the history here.
        h.record(source, clone, GetTypeDescriptor<PMeshInstance>());
    }

    // These must be set before the attach point and occluder steps, which read the clone's matrix
    // from the record.
    record->m_clone = clone;
    record->m_cloneWorldMatrix = clone->m_localToWorldMatrix;
    record->m_sourceWorldMatrix = sourceMatrix;
    record->m_bounds = clone->m_bounds;

    if (sourceMatrix && sourceCluster) {
        // Only the first attach point of the matrix counts.
        if (PMeshInstanceAttachPoint* attach = FindAttachPoint(index, sourceCluster, sourceMatrix);
            attach && !h.findClone(attach)) {
            if (void* slot = NewSingleSlot(destination, GetTypeDescriptor<PMeshInstanceAttachPoint>())) {
                auto* made = ::new (slot)
                    PMeshInstanceAttachPoint(attach->m_destination, attach->m_source, attach->m_sourceMatrixIndex);
                // The constructor was given the source's destination matrix; here it is replaced
                // so that the new attach point drives the clone. Its source and matrix index stay
                // those of the original.
                made->m_destination = record->m_cloneWorldMatrix;
                record->m_attachPoint = made;
                h.record(attach, made, GetTypeDescriptor<PMeshInstanceAttachPoint>());
            }
        }

        if (PNode* node = FindNode(index, sourceCluster, sourceMatrix))
            (void)CloneOccludersOfSubtreeIndexed(index, context, node, sourceCluster, destination, record, &h);
    }
    // Gives the collected occluders the clone's matrix, so they move with it. Those from the
    // subtree walk arrive with none; one that the caller had already put in the record may bring
    // another matrix, which is released first.
    for (PBase* entry : record->m_occluderClones) {
        auto* occluder = ObjectOf<POccluderGeometryInstance>(entry);
        if (occluder->m_localToWorldMatrix && occluder->m_localToWorldMatrix != clone->m_localToWorldMatrix)
            Release(destination, occluder->m_localToWorldMatrix);
        occluder->m_localToWorldMatrix = clone->m_localToWorldMatrix;
    }

    // The dynamic mesh decides what its instance becomes. If it returns the source's own instance,
    // that one is shared and is not listed as new, so the list holds only objects created for this
    // clone.
    if (PRendering::PDynamicMeshInstance* dynamic = source->m_dynamicMeshInstance) {
        PGeometry::PDynamicMesh* dynamicMesh = dynamic->m_dynamicMesh;
        PBase* made = dynamicMesh ? dynamicMesh->createInstance(destination, dynamic) : nullptr;
        if (made) {
            clone->m_dynamicMeshInstance = ObjectOf<PRendering::PDynamicMeshInstance>(made);
            if (clone->m_dynamicMeshInstance != dynamic) (void)record->m_newDynamicMeshInstances.append(made);
        }
    }

    // A body already in the record is kept, which is how a LOD group avoids making one body per
    // level.
    if (sourceCluster && !record->m_rigidBody) {
        if (PPhysicsRigidBody* body = FindRigidBody(index, source, sourceCluster)) {
            if (PBase* found = h.findClone(body))
                record->m_rigidBody = ObjectOf<PPhysicsRigidBody>(found);
            else
                record->m_rigidBody = CloneRigidBody(context, body, destination, clone->m_localToWorldMatrix);
        }
    }
    return PE_NOERR;
}

// The form without an index, so lookups for each cloned instance search the source cluster.
PResult CloneLODGroup(PCloneContext* context, PLOD::PLODGroup* source, PCluster* destination, PCluster* sourceCluster,
                      PLODGroupCloneRecord* record, PCloneHistoryBase* history) {
    return CloneLODGroupIndexed(nullptr, context, source, destination, sourceCluster, record, history);
}

// Clones the group and its instances so that the clones share one world matrix, and at most one
// rigid body is passed on to the record. Instances are cloned first, one by one, and then placed
// into the new levels through a map from source to clone.
PResult CloneLODGroupIndexed(const PNodeObjectIndex* index, PCloneContext* context, PLOD::PLODGroup* source,
                             PCluster* destination, PCluster* sourceCluster, PLODGroupCloneRecord* record,
                             PCloneHistoryBase* history) {
    PSharray<PMeshInstance*> instances;
    // Takes the source matrix from the first non-null instance of a level, and moves on to the
    // next level only if that instance has no matrix.
    for (const PLOD::PLODLevel& level : source->m_levels) {
        for (PMeshInstance* instance : level.m_meshInstances) {
            if (instance) {
                record->m_sourceWorldMatrix = instance->m_localToWorldMatrix;
                break;
            }
        }
        if (record->m_sourceWorldMatrix) break;
    }
    PLOD::PLODGroup* group = PLOD::CreateLODGroup(destination, source->m_levels.getCount());
    if (!group) return PE_OUT_OF_MEMORY;
    if (PResult result = CollectLODGroupMeshInstances(source, instances); result != PE_NOERR) return result;
    PInstanceList* instancePool = nullptr;
    PInstanceList* boundsPool = nullptr;
    if (instances.getCount() > 0) {
        // Sized by slots, not by distinct instances, so it is an upper bound: slots A, null, A, B
        // reserve 4 places and use 2. If either pool cannot be made, the clones fall back to lists
        // of their own.
        instancePool = destination->allocatePooledInstanceList(instances.getCount(), GetTypeDescriptor<PMeshInstance>());
        boundsPool =
            destination->allocatePooledInstanceList(instances.getCount(), GetTypeDescriptor<PMeshInstanceBounds>());
    }
    PWorldMatrix* shared = nullptr;
    PMeshInstance* first = nullptr;
    PPhysicsRigidBody* firstBody = nullptr;
    PPointerMap clones;
    for (PMeshInstance* instance : instances) {
        // An empty slot stays empty in the clone's level; an instance that
        // two levels hold is cloned once, for both: a second clone would
        // stay in the cluster with nothing referring to it.
        if (!instance || clones.find(instance)) continue;
        PMeshInstanceCloneRecord made;
        made.m_cloneWorldMatrix = record->m_cloneWorldMatrix;
        made.m_meshInstancePool = instancePool;
        made.m_boundsPool = boundsPool;
        // Once one instance has yielded a body, passing it in stops later instances from cloning
        // theirs.
        made.m_rigidBody = firstBody;
        if (PResult result = CloneMeshInstanceIndexed(index, context, instance, destination, sourceCluster, &made,
                                                      history, nullptr);
            result != PE_NOERR)
            return result;
        PMeshInstance* clone = made.m_clone;
        PWorldMatrix* matrix = clone->m_localToWorldMatrix;
        // The first clone's matrix becomes the group's. A later clone that came with a different
        // one gives it up, and its bounds and occluders are moved along. After the release the old
        // pointer is only compared, not followed.
        if (!shared) {
            shared = matrix;
        } else if (matrix != shared) {
            Release(destination, matrix);
            clone->m_localToWorldMatrix = shared;
            if (clone->m_bounds) clone->m_bounds->m_worldMatrix = shared;
            for (PBase* entry : made.m_occluderClones) {
                auto* occluder = ObjectOf<POccluderGeometryInstance>(entry);
                if (occluder->m_localToWorldMatrix == matrix) occluder->m_localToWorldMatrix = shared;
            }
        }
        // Matters when the first body appears on a later instance: it was built to follow that
        // clone's own matrix and is redirected to the shared one.
        if (made.m_rigidBody && made.m_rigidBody != firstBody && made.m_rigidBody->m_targetWorldMatrix == matrix)
            made.m_rigidBody->m_targetWorldMatrix = shared;
        if (!first) {
            first = clone;
        } else if (clone->m_mesh && first->m_mesh) {
            // Shared only when the first clone's mesh has as many pose entries
            // and the parent tables agree over them; otherwise each keeps its own.
            (void)clone->sharePose(first);
        }
        (void)clones.insert(instance, clone);
        for (PBase* entry : made.m_occluderClones) (void)record->m_occluderClones.append(entry);
        for (PBase* entry : made.m_newDynamicMeshInstances) (void)record->m_newDynamicMeshInstances.append(entry);
        if (made.m_attachPoint) (void)record->m_attachPoints.append(made.m_attachPoint);
        if (made.m_rigidBody && !firstBody) firstBody = made.m_rigidBody;
    }
    record->m_rigidBody = firstBody;
    group->m_minBounds = source->m_minBounds;
    group->m_maxBounds = source->m_maxBounds;
    group->m_blendRange = source->m_blendRange;
    group->m_lodMetricType = source->m_lodMetricType;
    group->m_lodBlendType = source->m_lodBlendType;
    // Bounded by both level counts, so neither array is read past its end should they differ.
    for (uint32_t i = 0; i < source->m_levels.getCount() && i < group->m_levels.getCount(); ++i) {
        const PLOD::PLODLevel& from = source->m_levels[i];
        PLOD::PLODLevel& to = group->m_levels[i];
        to.m_minimumThreshold = from.m_minimumThreshold;
        to.m_maximumThreshold = from.m_maximumThreshold;
        const uint32_t count = from.m_meshInstances.getCount();
        if (to.m_meshInstances.resize(count) != PE_NOERR) return PE_OUT_OF_MEMORY;
        for (uint32_t j = 0; j < count; ++j) {
            PMeshInstance* instance = from.m_meshInstances[j];
            auto* clone = instance ? static_cast<PMeshInstance*>(clones.find(instance)) : nullptr;
            if (!clone) continue;
            to.m_meshInstances[j] = clone;
            // Points into the group's level array, so that array must not be resized afterwards.
            // For an instance held by levels 0 and 2 the last assignment stands, and its clone
            // refers to level 2.
            clone->m_lodLevel = &to;
        }
    }
    // Reached only on success, so an early return leaves m_clone unset by this call. For a group
    // without instances the first instance and the shared matrix are null.
    record->m_clone = group;
    record->m_firstMeshInstance = first;
    record->m_sharedWorldMatrix = shared;
    record->m_cloneWorldMatrix = shared;
    return PE_NOERR;
}

}  // namespace Zodiv::PCloning

namespace Zodiv {

// Constructs in place in a free slot of this list, which must have been allocated for
// PMeshInstance. Null tells the caller that no slot was available, and no constructor has run.
PRendering::PMeshInstance* PInstanceList::allocateMeshInstance(PGeometry::PMesh* mesh) {
    void* slot = takeFreeSlot();
    return slot ? ::new (slot) PRendering::PMeshInstance(mesh) : nullptr;
}

// The counterpart for a list allocated for PMeshInstanceBounds. Instances and bounds need separate
// lists because a list is created for one class descriptor.
PRendering::PMeshInstanceBounds* PInstanceList::allocateMeshInstanceBounds(PRendering::PMeshInstance* instance) {
    void* slot = takeFreeSlot();
    return slot ? ::new (slot) PRendering::PMeshInstanceBounds(instance) : nullptr;
}

}  // namespace Zodiv
