#pragma once
// Cloning a mesh instance with what makes it work (bounds, material set,
// stream bindings, attach point, occluders, dynamic mesh instance, rigid
// body) and a LOD group with every mesh instance of its levels, which then
// share one world matrix and, where their skeletons agree, one pose.
#include "Cloning/ZodivCloneRecords.h"

namespace Zodiv {

namespace PScene {
class PNode;
}
namespace POccluderGeometry {
class POccluderGeometryObject;
}

namespace PCloning {

class PCloneHistoryBase;

// The source cluster may be null: then no attach point, occluder or rigid body is cloned.
PResult CloneMeshInstance(PCloneContext* context, PRendering::PMeshInstance* source, PCluster* destination,
                          PCluster* sourceCluster, PMeshInstanceCloneRecord* record, PCloneHistoryBase* history,
                          PCloneFilter filter);
// An instance that several levels hold is cloned once, for all of them.
// 0, 13, or the first failure of one of its mesh instances' clones.
PResult CloneLODGroup(PCloneContext* context, PLOD::PLODGroup* source, PCluster* destination, PCluster* sourceCluster,
                      PLODGroupCloneRecord* record, PCloneHistoryBase* history);
// Every mesh-instance slot of every level, level by level, null slots included. 0 or 13.
PResult CollectLODGroupMeshInstances(const PLOD::PLODGroup* group, PSharray<PRendering::PMeshInstance*>& out);
// The first rigid body of the cluster that follows the instance's world
// matrix: through its target node or an ancestor of it, else directly.
PPhysics::PPhysicsRigidBody* FindRigidBodyForMeshInstance(const PRendering::PMeshInstance* instance,
                                                          const PCluster* cluster);
// Clones the occluder instances placed by the subtree's world matrices into
// the record's occluder clones (with no world matrix yet). Always 0.
PResult CloneOccludersOfSubtree(PCloneContext* context, PScene::PNode* node, PCluster* sourceCluster,
                                PCluster* destination, PMeshInstanceCloneRecord* record, PCloneHistoryBase* history);
// An occluder instance of the geometry placed by the record's matrix (a new
// identity one without it). 0 or 13.
PResult CloneOccluderInstance(PCloneContext* context, POccluderGeometry::POccluderGeometryObject* geometry,
                              PCluster* destination, PObjectCloneRecord* record, PCloneHistoryBase* history);

}  // namespace PCloning
}  // namespace Zodiv
