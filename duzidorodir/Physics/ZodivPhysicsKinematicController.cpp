// The character's step on the simulation thread: penetration recovery, then
// step up, step forward and strafe, step down, each a sweep of the capsule
// whose contacts the owner hears of (and dynamic bodies are pushed by).
#include "ZodivPhysicsKinematicController.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>

#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPhysicsOwner.h"

namespace Zodiv::PPhysics::PInternal {

namespace {

// Height the capsule is lifted before it moves forward, and also the least distance it is pulled
// down while it follows the ground.
constexpr float kStepHeight = 0.035f;
constexpr float kAddedMargin = 0.02f;
// Upper limits for one internal step: recovery ends early once nothing penetrates, and the forward
// loop once a sweep runs free.
constexpr int kRecoveryPasses = 5;
constexpr int kForwardIterations = 10;
// Sweeps stop at the first touch: a capsule let into the ground would be
// pushed out along a sloped normal by the next recovery and creep downhill.
constexpr btScalar kNoPenetration = 0.0f;
constexpr float kPi = 3.14159265358979f;

// Closest hit of a sweep, ignoring the sweeping ghost and hits whose normal
// makes too steep an angle with the given direction.
class ClosestNotMe : public btCollisionWorld::ClosestConvexResultCallback {
public:
    // The base class gets zero vectors for the sweep's ends because its hit handling does not read
    // them; the real ends go to convexSweepTest.
    ClosestNotMe(const btCollisionObject* me, const btVector3& direction, btScalar minimumDot)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)),
          m_me(me),
          m_direction(direction),
          m_minimumDot(minimumDot) {}

    // A rejected hit returns before the base class records it, so m_closestHitFraction stays as it
    // was and a farther surface can still be found.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        if (result.m_hitCollisionObject == m_me) return 1.0f;
        // m_direction is in world space, so a normal given in the hit object's space is rotated by
        // that object's basis before the two are compared.
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The dot product equals the cosine of the angle only for a unit direction. stepUp and
        // stepDown pass the up axis; the forward sweep passes an unnormalised movement, which
        // works because its minimum is 0 and just the sign counts.
        if (m_direction.dot(normal) < m_minimumDot) return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const btCollisionObject* m_me;
    btVector3 m_direction;
    btScalar m_minimumDot;
};

// Gives zero for a vector too short to divide by its length, so dot products with the result are 0
// rather than NaN.
btVector3 Normalized(const btVector3& v) {
    return v.length2() > SIMD_EPSILON ? v.normalized() : btVector3(0, 0, 0);
}

}  // namespace

PModifiedBulletKinematicCharacterController::PModifiedBulletKinematicCharacterController(
    PPhysicsCharacterControllerBullet* owner, btPairCachingGhostObject* ghostObject, btConvexShape* shape)
    : btKinematicCharacterController(ghostObject, shape, kStepHeight, btVector3(0, 1, 0)),
      m_owner(owner),
      m_velocity(0, 0, 0),
      m_upVector(0, 1, 0),
      m_facing(0, 0, 1) {
    m_up = btVector3(0, 1, 0);
    m_stepHeight = kStepHeight;
    m_addedMargin = kAddedMargin;
    m_useGhostObjectSweepTest = true;
    // Gravity is kept as a positive magnitude acting against m_up; the direction of the owner's
    // gravity vector is not used.
    m_gravity = length(owner->m_gravity);
    // Launch speed that just reaches the jump height, from v = sqrt(2 * h * g). A height of 1
    // under gravity 9.81 gives about 4.43, and the fall speed limit below becomes about 24.4.
    m_jumpSpeed = std::sqrt(2.0f * owner->m_jumpHeight * m_gravity);
    m_fallSpeed = 5.5f * m_jumpSpeed;
    m_maxSlopeRadians = owner->m_maxSlopeAngle * kPi / 180.0f;
    // stepDown compares surface normals with this cosine: a limit of 45 degrees gives about
    // 0.7071, and a steeper surface has a smaller dot product with up.
    m_maxSlopeCosine = std::cos(m_maxSlopeRadians);
    m_verticalVelocity = 0.0f;
    m_verticalOffset = 0.0f;
    m_currentStepOffset = 0.0f;
    m_wasOnGround = false;
    m_wasJumping = false;
    m_useWalkDirection = true;
    m_velocityTimeInterval = 0.0f;
    m_walkDirection.setZero();
    m_normalizedDirection.setZero();
    m_touchingContact = false;
    m_touchingNormal.setZero();
}

// ---- Input, set on the main thread between steps ----

void PModifiedBulletKinematicCharacterController::setWalkDirection(const btVector3& walkDirection) {
    // In this mode the vector is the displacement of one internal step and is not scaled by time.
    // updateAction clears the mode afterwards, so it has to be set again for the next step.
    m_useWalkDirection = true;
    m_walkDirection = walkDirection;
    m_normalizedDirection = Normalized(walkDirection);
}

// Here the vector is a velocity, which playerStep multiplies by the shorter of the time step and
// the interval. Both input modes share m_walkDirection, so the last call wins.
void PModifiedBulletKinematicCharacterController::setVelocityForTimeInterval(const btVector3& velocity,
                                                                             btScalar timeInterval) {
    m_useWalkDirection = false;
    m_walkDirection = velocity;
    m_normalizedDirection = Normalized(velocity);
    m_velocityTimeInterval = timeInterval;
}

// Clears motion and input but leaves the position alone. With a world given, it also empties the
// ghost's pair cache, so that recovery does not work on overlaps from before the reset.
void PModifiedBulletKinematicCharacterController::reset(btCollisionWorld* world) {
    m_verticalVelocity = 0.0f;
    m_verticalOffset = 0.0f;
    m_wasOnGround = false;
    m_wasJumping = false;
    m_walkDirection.setZero();
    m_velocityTimeInterval = 0.0f;
    if (!world) return;
    btHashedOverlappingPairCache* cache = m_ghostObject->getOverlappingPairCache();
    // Removing a pair shrinks the array being read, so the loop takes the first pair until none is
    // left instead of counting an index upwards.
    while (cache->getOverlappingPairArray().size() > 0) {
        const btBroadphasePair& pair = cache->getOverlappingPairArray()[0];
        cache->removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, world->getDispatcher());
    }
}

// Places the ghost without a sweep and resets its rotation to identity. Vertical velocity is kept;
// reset clears that.
void PModifiedBulletKinematicCharacterController::warp(const btVector3& origin) {
    m_ghostObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), origin));
}

// The vector argument is ignored: a jump always starts at m_jumpSpeed along m_up. The speed takes
// effect in the next playerStep, after gravity has been subtracted once.
void PModifiedBulletKinematicCharacterController::jump(const btVector3&) {
    if (!canJump()) return;
    m_verticalVelocity = m_jumpSpeed;
    m_wasJumping = true;
}

// ---- The step ----

void PModifiedBulletKinematicCharacterController::updateAction(btCollisionWorld* world, btScalar timeStep) {
    // Recovery comes first because the sweeps in playerStep start from the position it leaves, and
    // stepForwardAndStrafe uses the contact normal it found.
    preStep(world);
    playerStep(world, timeStep);
    // Input lives for one internal step.
    m_useWalkDirection = false;
    m_velocityTimeInterval = 0.0f;
    if (!m_owner) return;
    btVector3 position = m_ghostObject->getWorldTransform().getOrigin();
    // The picture stays inside the world's bounds; the ghost itself is not moved.
    if (const PPhysicsWorld* owned = m_owner->m_world) {
        // Bullet's setMax keeps the larger of each component and setMin the smaller, so this pair
        // clamps: with bounds -10 and 10, a coordinate of 12 becomes 10.
        position.setMax(ToBullet(owned->m_worldMin));
        position.setMin(ToBullet(owned->m_worldMax));
    }
    m_owner->writeRenderMatrix(FromBullet(position), FromBullet(m_facing), FromBullet(m_upVector));
}

// One pass of pushing the capsule out of what it penetrates; true when it did.
bool PModifiedBulletKinematicCharacterController::recover(btCollisionWorld* world) {
    // The previous pass may have moved the ghost, so its bounds are refreshed and its pairs
    // dispatched again before contacts are read. Otherwise the pass would push by outdated depths.
    btVector3 minimum, maximum;
    m_convexShape->getAabb(m_ghostObject->getWorldTransform(), minimum, maximum);
    world->getBroadphase()->setAabb(m_ghostObject->getBroadphaseHandle(), minimum, maximum, world->getDispatcher());
    world->getDispatcher()->dispatchAllCollisionPairs(m_ghostObject->getOverlappingPairCache(),
                                                      world->getDispatchInfo(), world->getDispatcher());
    m_currentPosition = m_ghostObject->getWorldTransform().getOrigin();

    bool penetrating = false;
    btScalar deepest = 0.0f;
    btBroadphasePairArray& pairs = m_ghostObject->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        // getAllContactManifolds appends to the array, so it is emptied for each pair; otherwise
        // earlier contacts would be counted again.
        m_manifoldArray.resize(0);
        if (pairs[i].m_algorithm) pairs[i].m_algorithm->getAllContactManifolds(m_manifoldArray);
        for (int j = 0; j < m_manifoldArray.size(); ++j) {
            const btPersistentManifold* manifold = m_manifoldArray[j];
            // Bullet's contact normal points from body B towards body A. The sign turns it to
            // point from the character into the obstacle, whichever of the two the ghost is.
            const btScalar sign = manifold->getBody0() == m_ghostObject ? -1.0f : 1.0f;
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                const btScalar distance = point.getDistance();
                if (distance >= 0.0f) continue;
                // Remembers the normal of the deepest contact in this pass for the slide at the
                // start of the forward step. A pass without penetration leaves the earlier normal
                // in place.
                if (distance < deepest) {
                    deepest = distance;
                    m_touchingNormal = point.m_normalWorldOnB * sign;
                }
                // The distance is negative, so this moves away from the obstacle, by a fifth of
                // the depth: 0.05 deep gives 0.01. Contacts add up, and the small share limits
                // overshoot when several push the same way.
                m_currentPosition += point.m_normalWorldOnB * sign * distance * 0.2f;
                penetrating = true;
            }
        }
    }
    btTransform transform = m_ghostObject->getWorldTransform();
    transform.setOrigin(m_currentPosition);
    m_ghostObject->setWorldTransform(transform);
    return penetrating;
}

void PModifiedBulletKinematicCharacterController::preStep(btCollisionWorld* world) {
    m_touchingContact = false;
    // The flag records that at least one pass found penetration, even if a later pass ended clear
    // of it.
    for (int pass = 0; pass < kRecoveryPasses && recover(world); ++pass) m_touchingContact = true;
    m_currentPosition = m_ghostObject->getWorldTransform().getOrigin();
    m_targetPosition = m_currentPosition;
}

// Integrates the vertical speed, then moves up, forward and down in that order. The lift lets the
// forward sweep pass over low obstacles, and stepDown takes the lift back, so the order must stay.
void PModifiedBulletKinematicCharacterController::playerStep(btCollisionWorld* world, btScalar timeStep) {
    const bool walking = m_useWalkDirection || m_velocityTimeInterval > 0.0f;
    if (walking) m_wasOnGround = onGround();
    m_verticalVelocity -= m_gravity * timeStep;
    // Limits the speed both ways: a rise to m_jumpSpeed, a fall to m_fallSpeed. The offset is
    // computed afterwards so that it uses the limited speed.
    if (m_verticalVelocity > 0.0f && m_verticalVelocity > m_jumpSpeed) m_verticalVelocity = m_jumpSpeed;
    if (m_verticalVelocity < 0.0f && std::fabs(m_verticalVelocity) > std::fabs(m_fallSpeed))
        m_verticalVelocity = -std::fabs(m_fallSpeed);
    m_verticalOffset = m_verticalVelocity * timeStep;
    if (!walking) m_wasOnGround = onGround();

    stepUp(world);
    if (walking) {
        if (m_useWalkDirection) {
            stepForwardAndStrafe(world, m_walkDirection);
        } else {
            // An interval shorter than the step moves the character for that part alone: 0.01 s
            // left in a step of 0.016 s gives velocity * 0.01.
            const btScalar interval = std::min(timeStep, m_velocityTimeInterval);
            m_velocityTimeInterval -= timeStep;
            stepForwardAndStrafe(world, m_walkDirection * interval);
        }
    }
    stepDown(world, timeStep);

    // The sub-steps change just m_currentPosition; the ghost itself follows here, once all of them
    // are done.
    btTransform transform = m_ghostObject->getWorldTransform();
    transform.setOrigin(m_currentPosition);
    m_ghostObject->setWorldTransform(transform);
}

void PModifiedBulletKinematicCharacterController::stepUp(btCollisionWorld*) {
    m_targetPosition = m_currentPosition + m_up * (m_stepHeight + std::max(m_verticalOffset, 0.0f));
    const btTransform start(btQuaternion::getIdentity(),
                            m_currentPosition + m_up * (m_convexShape->getMargin() + m_addedMargin));
    const btTransform end(btQuaternion::getIdentity(), m_targetPosition);
    // Counts surfaces whose normal lies within 45 degrees of straight down (cosine 0.7071), so
    // walls beside the capsule do not stop the lift.
    ClosestNotMe callback(m_ghostObject, -m_up, 0.7071f);
    // A new callback starts with Bullet's default filter, so each sweep copies the ghost's group
    // and mask to collide with the same things the ghost does.
    callback.m_collisionFilterGroup = m_ghostObject->getBroadphaseHandle()->m_collisionFilterGroup;
    callback.m_collisionFilterMask = m_ghostObject->getBroadphaseHandle()->m_collisionFilterMask;
    m_ghostObject->convexSweepTest(m_convexShape, start, end, callback, kNoPenetration);
    if (callback.hasHit()) {
        // Reported before the vertical speed is zeroed below, because onContact computes the
        // strength of the contact from it.
        onContact(callback.m_hitCollisionObject, callback.m_hitPointWorld, callback.m_hitNormalWorld, -m_up);
        // Only a ceiling that slopes towards up holds the step back.
        if (callback.m_hitNormalWorld.dot(m_up) > 0.0f) {
            m_currentStepOffset = m_stepHeight * callback.m_closestHitFraction;
            m_currentPosition.setInterpolate3(m_currentPosition, m_targetPosition, callback.m_closestHitFraction);
        }
        m_verticalVelocity = 0.0f;
        m_verticalOffset = 0.0f;
    } else {
        m_currentStepOffset = m_stepHeight;
        m_currentPosition = m_targetPosition;
    }
}

// The movement from the current position to the target, reflected about the
// normal, keeps only its part along the surface, at its full length.
void PModifiedBulletKinematicCharacterController::slideOn(const btVector3& normal) {
    btVector3 movement = m_targetPosition - m_currentPosition;
    const btScalar movementLength = movement.length();
    // Too short a movement has no usable direction, and dividing by its length could give
    // infinities or NaN. The target stays unchanged.
    if (movementLength <= SIMD_EPSILON) return;
    movement /= movementLength;
    // For a movement (1, 0, 0) against the normal (-0.6, 0.8, 0) the reflection is (0.28, 0.96,
    // 0). Without its normal part, (0.64, 0.48, 0) remains, of length 0.8, so a steeper impact
    // leaves less movement. The sign of the normal makes no difference.
    btVector3 reflected = movement - btScalar(2.0) * movement.dot(normal) * normal;
    reflected.normalize();
    const btVector3 perpendicular = reflected - normal * reflected.dot(normal);
    m_targetPosition = m_currentPosition + perpendicular * movementLength;
}

void PModifiedBulletKinematicCharacterController::stepForwardAndStrafe(btCollisionWorld*, const btVector3& move) {
    // Set even for a zero move, since stepDown lowers m_targetPosition from wherever this step
    // leaves it.
    m_targetPosition = m_currentPosition + move;
    // Nothing to sweep: a zero move has no direction to report contacts with.
    if (move.length2() <= SIMD_EPSILON) return;
    const btVector3 direction = move.normalized();
    // m_touchingNormal points into the obstacle, so a positive dot product means the input pushes
    // further in. The move is then turned along the surface before the first sweep.
    if (m_touchingContact && m_normalizedDirection.dot(m_touchingNormal) > 0.0f) slideOn(m_touchingNormal);

    btScalar fraction = 1.0f;
    for (int i = 0; i < kForwardIterations && fraction > 0.01f; ++i) {
        const btTransform start(btQuaternion::getIdentity(), m_currentPosition);
        const btTransform end(btQuaternion::getIdentity(), m_targetPosition);
        // The direction points backwards along the movement, so with a minimum of 0, surfaces
        // facing away from the character are ignored and it can leave something it touches.
        ClosestNotMe callback(m_ghostObject, m_currentPosition - m_targetPosition, 0.0f);
        callback.m_collisionFilterGroup = m_ghostObject->getBroadphaseHandle()->m_collisionFilterGroup;
        callback.m_collisionFilterMask = m_ghostObject->getBroadphaseHandle()->m_collisionFilterMask;
        const btScalar margin = m_convexShape->getMargin();
        // The capsule is swept slightly fatter to keep a gap to walls. The shape is shared with
        // the other sweeps and with recovery, so the margin must be restored right after.
        m_convexShape->setMargin(margin + m_addedMargin);
        m_ghostObject->convexSweepTest(m_convexShape, start, end, callback, kNoPenetration);
        m_convexShape->setMargin(margin);
        // Without a hit the fraction is 1, which brings the remainder to 0 and ends the loop. A
        // hit at 0.3 leaves 0.7 for another try along the slid target; a hit at 0 uses up nothing,
        // so the iteration limit ends that case.
        fraction -= callback.m_closestHitFraction;
        if (!callback.hasHit()) {
            m_currentPosition = m_targetPosition;
            continue;
        }
        slideOn(callback.m_hitNormalWorld);
        const btVector3 remaining = m_targetPosition - m_currentPosition;
        if (remaining.length2() <= SIMD_EPSILON) break;
        onContact(callback.m_hitCollisionObject, callback.m_hitPointWorld, callback.m_hitNormalWorld, direction);
        // Once sliding has turned the movement sideways to the input or back against it, the loop
        // stops, which keeps the character from jittering in a corner.
        if (remaining.normalized().dot(m_normalizedDirection) <= 0.0f) break;
    }
}

void PModifiedBulletKinematicCharacterController::stepDown(btCollisionWorld*, btScalar timeStep) {
    btScalar drop = std::max(-m_verticalVelocity, 0.0f) * timeStep;
    // A small fall is stretched to the full step height so that the character stays on the ground
    // down stairs and slopes. At a speed of -0.16 and a step of 1/60 s, the drop of about 0.0027
    // becomes 0.035. A character that jumped and has not landed is exempt, so its arc is not cut
    // short.
    if (drop > 0.0f && drop < m_stepHeight && (m_wasOnGround || !m_wasJumping)) drop = m_stepHeight;
    // Takes back the lift made by stepUp as well as the drop: 0.035 + 0.035 = 0.07 in the case of
    // a full lift and a stretched drop.
    m_targetPosition -= m_up * (m_currentStepOffset + drop);
    const btTransform start(btQuaternion::getIdentity(), m_currentPosition);
    const btTransform end(btQuaternion::getIdentity(), m_targetPosition);
    ClosestNotMe callback(m_ghostObject, m_up, m_maxSlopeCosine);
    callback.m_collisionFilterGroup = m_ghostObject->getBroadphaseHandle()->m_collisionFilterGroup;
    callback.m_collisionFilterMask = m_ghostObject->getBroadphaseHandle()->m_collisionFilterMask;
    m_ghostObject->convexSweepTest(m_convexShape, start, end, callback, kNoPenetration);
    if (callback.hasHit()) {
        // Has to come before the landing clears m_verticalVelocity, or the reported impact would
        // be 0.
        onContact(callback.m_hitCollisionObject, callback.m_hitPointWorld, callback.m_hitNormalWorld, m_up);
        m_currentPosition.setInterpolate3(m_currentPosition, m_targetPosition, callback.m_closestHitFraction);
        m_verticalVelocity = 0.0f;
        m_verticalOffset = 0.0f;
        m_wasJumping = false;
    } else {
        m_currentPosition = m_targetPosition;
    }
}

// ---- Contacts ----

// Static and kinematic bodies only hear of the contact; a dynamic body moving
// into the character is pushed back with a restitution of 0.9.
void PModifiedBulletKinematicCharacterController::onContact(const btCollisionObject* hitObject,
                                                            const btVector3& hitPoint, const btVector3& hitNormal,
                                                            const btVector3& direction) {
    // upcast gives null for collision objects that are not rigid bodies, such as other ghosts;
    // those contacts are not reported.
    const btRigidBody* hitBody = btRigidBody::upcast(hitObject);
    if (!hitBody || !m_owner) return;
    PPhysicsCallbackData record;
    // The object pointer and the descriptor must name the same class, since HandlerOf picks its
    // cast by the descriptor alone.
    record.m_collisionObjectA.m_object = static_cast<PPhysicsCharacterController*>(m_owner);
    record.m_collisionObjectA.m_classDescriptor = GetTypeDescriptor<PPhysicsCharacterController>();
    record.m_collisionObjectB = OwnerOf(hitObject);
    // Tells a forward contact from a vertical one: stepUp and stepDown pass a direction along the
    // Y axis. It selects which of the character's speeds counts.
    const bool horizontal = direction.x() != 0.0f || direction.z() != 0.0f;
    if (hitBody->getCollisionFlags() & (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT)) {
        record.m_amount = horizontal ? m_velocity.length() : std::fabs(m_verticalVelocity * direction.y());
    } else {
        btRigidBody* body = const_cast<btRigidBody*>(hitBody);
        const btVector3 relative = hitPoint - body->getCenterOfMassPosition();
        // Velocity of the body at the hit point, not at its centre: a spinning body can strike the
        // character even when its centre stands still.
        const btVector3 bodyVelocity = body->getLinearVelocity() + body->getAngularVelocity().cross(relative);
        const btVector3 ownVelocity = horizontal ? m_velocity : m_verticalVelocity * direction;
        const btScalar normalSpeed = (bodyVelocity - ownVelocity).dot(hitNormal);
        // Inverse effective mass at the hit point along the normal. The second term adds the
        // body's rotation, so an off-centre hit gets a smaller impulse than one through the
        // centre.
        const btScalar denominator =
            body->getInvMass() +
            hitNormal.dot((body->getInvInertiaTensorWorld() * relative.cross(hitNormal)).cross(relative));
        // A body that cannot be moved (nothing in the denominator) is not pushed.
        if (normalSpeed > 0.0f && denominator > 0.0f) {
            // The normal points towards the character, so the negative factor pushes the body
            // away. With an inverse mass of 0.5, no rotation and a closing speed of 1, the impulse
            // is 3.8, which changes the speed by 1.9: 1 to stop it and 0.9 to bounce it back.
            const btVector3 impulse = hitNormal * (-1.9f * normalSpeed / denominator);
            body->applyImpulse(impulse, relative);
            record.m_amount = -impulse.dot(hitNormal);
            // The native callback runs inside the step, and just for a dynamic body that was
            // actually pushed. The script call below is queued for static and kinematic contacts
            // too.
            if (m_owner->m_collisionCallback)
                m_owner->m_collisionCallback(record, m_owner->m_collisionCallbackUserData, FromBullet(relative),
                                             FromBullet(hitNormal));
        }
    }
    CallScriptCollisionHandler(m_owner->m_world, record.m_collisionObjectA, record);
}

}  // namespace Zodiv::PPhysics::PInternal
