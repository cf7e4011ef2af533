#pragma once
// The engine object behind a Bullet collision object, for the physics sources.
#include "ZodivTypedObject.h"

class btCollisionObject;

namespace Zodiv::PPhysics::PInternal {

// A rigid body's owner typed PPhysicsRigidBody, a ghost object's typed
// PPhysicsCharacterController; no object (typed PBase) otherwise.
PTypedObject OwnerOf(const btCollisionObject* object);

}  // namespace Zodiv::PPhysics::PInternal
