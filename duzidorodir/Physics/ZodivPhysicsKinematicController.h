#pragma once
// The Bullet side of a character controller: Bullet's kinematic character
// controller for its state, with step routines of its own that tell the
// owner of every contact made while stepping. Runs on the simulation thread
// as an action of the Bullet world.
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "ZodivMatrix.h"

class btCollisionObject;

namespace Zodiv::PPhysics {

class PPhysicsCharacterControllerBullet;

namespace PInternal {

class PModifiedBulletKinematicCharacterController : public btKinematicCharacterController {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Gravity, jump and fall speeds and the slope limit come from the owner.
    PModifiedBulletKinematicCharacterController(PPhysicsCharacterControllerBullet* owner,
                                                btPairCachingGhostObject* ghostObject, btConvexShape* shape);

    void updateAction(btCollisionWorld* world, btScalar timeStep) override;
    void debugDraw(btIDebugDraw*) {}
    void setWalkDirection(const btVector3& walkDirection) override;
    void setVelocityForTimeInterval(const btVector3& velocity, btScalar timeInterval) override;
    void reset(btCollisionWorld* world) override;
    void warp(const btVector3& origin) override;
    void preStep(btCollisionWorld* world) override;
    void playerStep(btCollisionWorld* world, btScalar timeStep) override;
    bool canJump() const override { return onGround(); }
    void jump(const btVector3& direction = btVector3(0, 0, 0)) override;
    bool onGround() const override { return m_verticalVelocity == 0.0f && m_verticalOffset == 0.0f; }
    // A contact made by a sweep whose direction was `direction`.
    virtual void onContact(const btCollisionObject* hitObject, const btVector3& hitPoint, const btVector3& hitNormal,
                           const btVector3& direction);

    void setConvexShape(btConvexShape* shape) { m_convexShape = shape; }
    float getVerticalVelocity() const { return m_verticalVelocity; }
    float getJumpSpeed() const { return m_jumpSpeed; }
    float getFallSpeed() const { return m_fallSpeed; }
    float getStepHeight() const { return m_stepHeight; }
    float getMaxSlopeCosine() const { return m_maxSlopeCosine; }

    PPhysicsCharacterControllerBullet* m_owner;
    btVector3 m_velocity;  // the last walk velocity, units per second
    btVector3 m_upVector;
    btVector3 m_facing;

private:
    bool recover(btCollisionWorld* world);
    void stepUp(btCollisionWorld* world);
    void stepForwardAndStrafe(btCollisionWorld* world, const btVector3& move);
    void stepDown(btCollisionWorld* world, btScalar timeStep);
    void slideOn(const btVector3& normal);
};

}  // namespace PInternal
}  // namespace Zodiv::PPhysics
