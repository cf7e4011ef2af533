#pragma once
// What hierarchy cloning keeps per source object (the records the class
// cloners fill), the caller's clone context, and the filter that decides
// whether a material or material set is copied or shared.
#include "ZodivArray.h"
#include "ZodivTypedObject.h"

namespace Zodiv {

class PCluster;
class PInstanceList;
class PWorldMatrix;

namespace PGeometry {
class PMesh;
}
namespace PLOD {
class PLODGroup;
}
namespace PPhysics {
class PPhysicsRigidBody;
class PPhysicsWorld;
}  // namespace PPhysics
namespace PRendering {
class PMeshInstance;
class PMeshInstanceAttachPoint;
class PMeshInstanceBounds;
}  // namespace PRendering

namespace PCloning {

// Lights, cameras, locators, triggers, splines, sprite animation and emitter instances.
struct PObjectCloneRecord {
    void* m_reserved = nullptr;
    PWorldMatrix* m_cloneWorldMatrix = nullptr;   // in: the matrix to use, may be null; out: the clone's
    PWorldMatrix* m_sourceWorldMatrix = nullptr;  // out
    PBase* m_clone = nullptr;                     // in: an object to clone into, or null; out: the clone
};

struct PMeshInstanceCloneRecord {
    void* m_reserved = nullptr;
    PWorldMatrix* m_cloneWorldMatrix = nullptr;
    PWorldMatrix* m_sourceWorldMatrix = nullptr;
    PRendering::PMeshInstance* m_clone = nullptr;
    PRendering::PMeshInstanceBounds* m_bounds = nullptr;  // in: bounds to give the clone; out: its bounds
    PSharray<PBase*> m_occluderClones;
    PSharray<PBase*> m_newDynamicMeshInstances;
    PRendering::PMeshInstanceAttachPoint* m_attachPoint = nullptr;
    PInstanceList* m_meshInstancePool = nullptr;
    PInstanceList* m_boundsPool = nullptr;
    PPhysics::PPhysicsRigidBody* m_rigidBody = nullptr;  // set on entry: no rigid body is cloned
};

struct PLODGroupCloneRecord {
    void* m_reserved = nullptr;
    PWorldMatrix* m_cloneWorldMatrix = nullptr;
    PWorldMatrix* m_sourceWorldMatrix = nullptr;
    PLOD::PLODGroup* m_clone = nullptr;
    PRendering::PMeshInstance* m_firstMeshInstance = nullptr;
    PWorldMatrix* m_sharedWorldMatrix = nullptr;
    PSharray<PBase*> m_occluderClones;
    PSharray<PBase*> m_newDynamicMeshInstances;
    PSharray<PBase*> m_attachPoints;
    PPhysics::PPhysicsRigidBody* m_rigidBody = nullptr;
};

// Supplied by the caller; only the mesh-instance cloner consults it.
class PCloneContext {
public:
    virtual ~PCloneContext() = default;
    // The cluster holding instances of the mesh, or null.
    virtual PCluster* findClusterOfMesh(PGeometry::PMesh* mesh) = 0;

    PPhysics::PPhysicsWorld* m_physicsWorld = nullptr;  // the world new physics models join
    uint8_t m_registerPhysicsModels = 0;                  // set: new models are added to that world
};

// True: clone the object; false: the clone shares it.
using PCloneFilter = bool (*)(const PTypedObject& object);

// Clones a null object and every object no asset reference names; named assets are shared.
bool DefaultCloneFilter(const PTypedObject& object);
inline PCloneFilter FilterOrDefault(PCloneFilter filter) { return filter ? filter : &DefaultCloneFilter; }

}  // namespace PCloning
}  // namespace Zodiv
