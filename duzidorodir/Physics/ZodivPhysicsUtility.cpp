/*
 * Prepares the engine for physics: it registers the reflected classes, gives scripts two
 * enumerations and routes Bullet's allocations to the engine's memory functions.
 * PUtilityPhysics::initialize drives all of this in one pass and reports success at the end, as
 * none of the steps hands back a result. The hooks are global to Bullet rather than tied to a
 * world, so the pass has to be over before the first Bullet object is made.
 */
#include "Physics/ZodivPhysicsUtility.h"

#include <LinearMath/btAlignedAllocator.h>

#include "Geometry/ZodivShape.h"
#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivSceneRegistration.h"
#include "ZodivMemory.h"
#include "ZodivReflectScriptEnumeration.h"

namespace Zodiv::PPhysics {

namespace {

// Asks the descriptor first, so a type that was already registered, by an earlier call or by
// another module, does not get its members twice.
template <class T>
void Register() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// The values double as indices into a world's collision masks: 1 is the static group and 2 the
// character group that the PPhysicsWorldBullet constructor treats specially. Renumbering here
// alone would make scripts address the wrong mask.
const PScripting::PScriptEnumerationValue kCollisionGroups[] = {
    {"ZE_COLLISIONGROUP_DYNAMIC", 0}, {"ZE_COLLISIONGROUP_STATIC", 1},   {"ZE_COLLISIONGROUP_CHARACTER", 2},
    {"ZE_COLLISIONGROUP_LAYER0", 3},  {"ZE_COLLISIONGROUP_LAYER1", 4},   {"ZE_COLLISIONGROUP_LAYER2", 5},
    {"ZE_COLLISIONGROUP_LAYER3", 6},  {"ZE_COLLISIONGROUP_LAYER4", 7},   {"ZE_COLLISIONGROUP_LAYER5", 8},
    {"ZE_COLLISIONGROUP_LAYER6", 9},  {"ZE_COLLISIONGROUP_LAYER7", 10},  {"ZE_COLLISIONGROUP_LAYER8", 11},
    {"ZE_COLLISIONGROUP_LAYER9", 12}, {"ZE_COLLISIONGROUP_LAYER10", 13}, {"ZE_COLLISIONGROUP_LAYER11", 14},
};

const PScripting::PScriptEnumerationValue kRigidBodyTypes[] = {
    {"ZE_RIGIDBODYTYPE_STATIC", 0},
    {"ZE_RIGIDBODYTYPE_DYNAMIC", 1},
    {"ZE_RIGIDBODYTYPE_KINEMATIC", 2},
};

void* AllocateForBullet(size_t size, int alignment) {
    return AllocateAlignedMemory(size, size_t(alignment));
}
void* AllocateForBulletUnaligned(size_t size) {
    return AllocateAlignedMemory(size, 1);
}
// Serves both allocation hooks, since both take their blocks from AllocateAlignedMemory.
void FreeForBullet(void* block) {
    FreeMemory(block);
}

}  // namespace

PUtilityPhysics::PUtilityPhysics() : PUtility("Physics") {}

// The classes refer to the geometry's and the scene's types: those register first.
PResult PUtilityPhysics::initialize() {
    PGeometry::RegisterGeometryClasses();
    RegisterSceneClasses();
    RegisterPhysicsClasses();
    RegisterPhysicsEnumerations();
    // A block that Bullet took from its default allocator must not reach FreeForBullet later,
    // hence the installation during start-up.
    InstallBulletAllocator();
    return PE_NOERR;
}

// Where a class is split into layers, the base is registered first, then the Bullet layer, then
// the class that the engine uses.
void RegisterPhysicsClasses() {
    Register<PPhysicsBoxBase>();
    Register<PPhysicsBoxBullet>();
    Register<PPhysicsBox>();
    Register<PPhysicsCapsuleBase>();
    Register<PPhysicsCapsuleBullet>();
    Register<PPhysicsCapsule>();
    Register<PPhysicsCylinderBase>();
    Register<PPhysicsCylinderBullet>();
    Register<PPhysicsCylinder>();
    Register<PPhysicsMaterial>();
    Register<PPhysicsMeshBase>();
    Register<PPhysicsMeshBullet>();
    Register<PPhysicsMesh>();
    Register<PPhysicsModel>();
    RegisterPhysicsLoadChecks();
    Register<PPhysicsPlaneBase>();
    Register<PPhysicsPlaneBullet>();
    Register<PPhysicsPlane>();
    Register<PPhysicsShapeBase>();
    Register<PPhysicsShapeBullet>();
    Register<PPhysicsShape>();
    Register<PPhysicsSphereBase>();
    Register<PPhysicsSphereBullet>();
    Register<PPhysicsSphere>();
    Register<PPhysicsTaperedCapsule>();
    Register<PPhysicsTaperedCylinder>();
    Register<PPhysicsWorldBase>();
    Register<PPhysicsWorldBullet>();
    Register<PPhysicsWorld>();
    Register<PPhysicsRigidBodyBase>();
    Register<PPhysicsRigidBodyBullet>();
    Register<PPhysicsRigidBody>();
    Register<PPhysicsInterfaceBase>();
    Register<PPhysicsInterfaceBullet>();
    Register<PPhysicsInterface>();
    Register<PPhysicsCharacterControllerBase>();
    Register<PPhysicsCharacterControllerBullet>();
    Register<PPhysicsCharacterController>();
    Register<PRaycastResult>();
    Register<PPhysicsCallbackData>();
    Register<PPhysicsCharacterCamera>();
}

void RegisterPhysicsEnumerations() {
    // Static because registration is handed their addresses: the objects have to outlive this
    // call.
    static PScripting::PScriptEnumeration s_collisionGroup("PCollisionGroup");
    static PScripting::PScriptEnumeration s_rigidBodyType("PRigidBodyType");
    // The counts are written by hand and must change together with the tables: 15 groups here, 3
    // body types below.
    PScripting::RegisterScriptEnumeration(&s_collisionGroup, kCollisionGroups, 15);
    PScripting::RegisterScriptEnumeration(&s_rigidBodyType, kRigidBodyTypes, 3);
}

// Every Bullet object of every world comes from the engine heap from now on.
void InstallBulletAllocator() {
    btAlignedAllocSetCustomAligned(AllocateForBullet, FreeForBullet);
    btAlignedAllocSetCustom(AllocateForBulletUnaligned, FreeForBullet);
}

}  // namespace Zodiv::PPhysics
