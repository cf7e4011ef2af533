// Character controllers: their Bullet objects, the frame's movement input,
// facing and turning, resets and scale changes (main thread, between steps).
#include "Physics/ZodivPhysicsCharacterController.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>

#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPhysicsKinematicController.h"
#include "ZodivPhysicsTarget.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PPhysics {

using namespace Vectormath::Aos;
using namespace PInternal;

// The members are registered as hidden, so scripts work through the two getters.
// m_desiredVelocity, m_turnRate and m_velocityMode are not registered at all, and code that goes
// by the reflected members passes them over.
ZODIV_CONCRETE_CLASS(PPhysicsCharacterControllerBase, PBase) {
    ZODIV_MEMBER(m_gravity, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_targetNode, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_targetWorldMatrix, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_rotate, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_right, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_forward, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_velocity, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_jump, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_isOnGround, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_maxSlopeAngle, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_startPosition, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_scale, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_jumpHeight, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_height, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_radius, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_world, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_graphicsOffset, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_invGraphicsOffset, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_scriptHandler, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(getVelocity);
    ZODIV_SCRIPT_METHOD(getIsOnGround);
}

ZODIV_CONCRETE_CLASS(PPhysicsCharacterControllerBullet, PPhysicsCharacterControllerBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsCharacterController, PPhysicsCharacterControllerBullet) {}

namespace {

// A capsule standing on y: radius from the wider horizontal scale, height from y.
btCapsuleShape* NewCapsule(float radius, float height, const Vector3& scale) {
    // Bullet's capsule height is the straight part only, without the two caps. Radius 0.5 and
    // height 1 at scale (1, 2, 3) give radius 1.5 and height 2, so 5 units from end to end. Null
    // when the heap refuses.
    return NewBulletObject<btCapsuleShape>(std::max(scale.getX(), scale.getZ()) * radius, height * scale.getY());
}

}  // namespace

PPhysicsCharacterControllerBase::PPhysicsCharacterControllerBase()
    : m_startPosition(0.0f, 0.0f, 0.0f),
      m_scale(1.0f),
      m_gravity(0.0f, -19.6f, 0.0f),
      m_desiredVelocity(0.0f),
      m_graphicsOffset(PMatrix4::identity()),
      m_invGraphicsOffset(PMatrix4::identity()) {}

// Copies the settings and the movement state, but leaves m_world and m_next as they are:
// assignment does not bring this controller into the other's world. An existing capsule is not
// rebuilt for the copied scale.
PPhysicsCharacterControllerBase& PPhysicsCharacterControllerBase::operator=(const PPhysicsCharacterControllerBase& other) {
    if (this == &other) return *this;
    m_startPosition = other.m_startPosition;
    m_scale = other.m_scale;
    m_gravity = other.m_gravity;
    m_desiredVelocity = other.m_desiredVelocity;
    m_graphicsOffset = other.m_graphicsOffset;
    m_invGraphicsOffset = other.m_invGraphicsOffset;
    m_targetNode = other.m_targetNode;
    m_targetWorldMatrix = other.m_targetWorldMatrix;
    m_rotate = other.m_rotate;
    m_right = other.m_right;
    m_forward = other.m_forward;
    m_velocity = other.m_velocity;
    m_maxSlopeAngle = other.m_maxSlopeAngle;
    m_jumpHeight = other.m_jumpHeight;
    m_height = other.m_height;
    m_radius = other.m_radius;
    m_turnRate = other.m_turnRate;
    m_jump = other.m_jump;
    m_isOnGround = other.m_isOnGround;
    m_velocityMode = other.m_velocityMode;
    m_collisionCallback = other.m_collisionCallback;
    m_collisionCallbackUserData = other.m_collisionCallbackUserData;
    m_scriptHandler = other.m_scriptHandler;
    return *this;
}

Matrix4 PPhysicsCharacterControllerBase::calculateTargetMatrix() const {
    return CalculateTargetMatrix(m_targetNode, m_targetWorldMatrix);
}

// The world lets go of the controller first, while its Bullet objects still exist; only then are
// they freed.
PPhysicsCharacterControllerBullet::~PPhysicsCharacterControllerBullet() {
    if (m_world) m_world->removeCharacterController(this);
    releaseBulletObjects();
}

// Does nothing when the objects exist already, since a controller is kept only together with its
// ghost and capsule. The new objects belong to no Bullet world until setBulletWorld is called.
PResult PPhysicsCharacterControllerBullet::createBulletObjects() {
    if (m_controller) return PE_NOERR;
    const btTransform start(btQuaternion::getIdentity(), ToBullet(m_startPosition));
    // A refused part takes the parts made before it along, so that a later
    // call makes all three again rather than losing them.
    m_ghostObject = NewBulletObject<btPairCachingGhostObject>();
    m_capsule = NewCapsule(m_radius, m_height, m_scale);
    if (!m_ghostObject || !m_capsule) {
        releaseBulletObjects();
        return PE_RESOURCE;
    }
    m_ghostObject->setCollisionShape(m_capsule);
    m_ghostObject->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    // The user pointer loses its type, so it has to be read back as exactly this class. The cast
    // also requires that the object really is a PPhysicsCharacterController.
    m_ghostObject->setUserPointer(static_cast<PPhysicsCharacterController*>(this));
    m_controller = NewBulletObject<PModifiedBulletKinematicCharacterController>(this, m_ghostObject, m_capsule);
    if (!m_controller) {
        releaseBulletObjects();
        return PE_RESOURCE;
    }
    // Bullet's controller turns its ghost to its up axis; the capsule stands as made.
    m_ghostObject->setWorldTransform(start);
    // Gives the character a render matrix at its start position before any step has run.
    Vector3 up, facing;
    computeFacing(m_targetNode, &up, &facing);
    writeRenderMatrix(Vector3(m_startPosition), facing, up);
    return PE_NOERR;
}

// Leaves the current world, if any, then joins the given one; null only leaves. Passing the same
// world again is not a no-op: it registers the ghost anew with the current mask, which reset()
// relies on.
void PPhysicsCharacterControllerBullet::setBulletWorld(btDiscreteDynamicsWorld* world) {
    if (m_bulletWorld) {
        m_bulletWorld->removeAction(m_controller);
        m_bulletWorld->removeCollisionObject(m_ghostObject);
        m_bulletWorld = nullptr;
    }
    if (!world || !m_controller || !m_ghostObject) return;
    m_bulletWorld = world;
    // Bullet pairs two objects only when each one's mask holds the other's group bit. Without an
    // engine world the mask falls back to groups 0 and 1.
    const int mask = m_world ? m_world->getCollisionMask(PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_CHARACTER) : 0x0003;
    world->addCollisionObject(m_ghostObject, 1 << PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_CHARACTER, mask);
    world->addAction(m_controller);
}

// Also called on a half-built set, so each pointer may be null. The Bullet world must drop its
// pointers to the action and the ghost before they are deleted, or its next step would use freed
// memory.
void PPhysicsCharacterControllerBullet::releaseBulletObjects() {
    if (m_bulletWorld && m_controller && m_ghostObject) {
        m_bulletWorld->removeAction(m_controller);
        m_bulletWorld->removeCollisionObject(m_ghostObject);
    }
    m_bulletWorld = nullptr;
    delete m_capsule;
    delete m_controller;
    delete m_ghostObject;
    m_capsule = nullptr;
    m_controller = nullptr;
    m_ghostObject = nullptr;
}

// Gives a unit up axis and a unit facing at right angles to it, both turned by m_rotate radians
// about up. The target carries the graphics offset that writeRenderMatrix multiplied in, so the
// inverse offset takes it out first.
void PPhysicsCharacterControllerBullet::computeFacing(const PScene::PNode* lookAtNode, Vector3* up,
                                                      Vector3* facing) const {
    const Matrix4 target = calculateTargetMatrix();
    Matrix4 frame;
    AffineMultiply(&target, &frame, &m_invGraphicsOffset);
    *up = normalize(frame.getCol1().getXYZ());
    Vector3 towards;
    // Towards another node, the part of the direction along up is removed so that the character
    // turns without tilting: with up on y, (3, 4, 0) becomes (3, 0, 0). Without a node, or with
    // its own target node, it keeps its own facing.
    if (lookAtNode && lookAtNode != m_targetNode) {
        Matrix4 node;
        PScene::PNode::CalculateWorldMatrix(lookAtNode, &node);
        towards = node.getTranslation() - frame.getTranslation();
        towards -= *up * dot(towards, *up);
    } else {
        towards = -frame.getCol2().getXYZ();
    }
    *facing = rotate(Quat::rotation(m_rotate, *up), normalize(towards));
}

// Turns the unit vector from towards to by at most timeStep * m_turnRate radians, and reports how
// much of the speed to keep during the turn.
void PPhysicsCharacterControllerBullet::turnTowards(Vector3* facing, const Vector3& from, const Vector3& to,
                                                    float timeStep, float* speedFactor) const {
    const float d = dot(from, to);
    // Sharp turns slow the walk: a dot product of 1 keeps full speed, 0.75 keeps 0.6, and 0.5 or
    // less (60 degrees and more) keeps 0.2.
    float k = std::max(d - 0.5f, 0.0f) * 2.0f * 0.8f + 0.2f;
    // Within about 8 degrees the facing stays as it is. Vectors this close would also leave an arc
    // with almost no axis to normalise.
    if (d >= 0.99f) {
        *facing = from;
        k = 1.0f;
    } else {
        const float largest = timeStep * m_turnRate;
        // Nearly opposite vectors have no single shortest arc between them, so the turn goes about
        // the world's y axis.
        if (d < -0.99f) {
            *facing = rotate(Quat::rotation(largest, Vector3::yAxis()), from);
        } else {
            const Quat arc = Quat::rotation(from, to);
            // Rounding can push w slightly past 1, where acos would give NaN. For vectors 90
            // degrees apart the angle is 1.571; a turn rate of 6 over a step of 1/60 lets 0.1 of
            // it through.
            const float angle = 2.0f * std::acos(std::clamp(arc.getW(), -1.0f, 1.0f));
            const Vector3 axis = normalize(Vector3(arc.getX(), arc.getY(), arc.getZ()));
            *facing = rotate(Quat::rotation(std::clamp(angle, -largest, largest), axis), from);
        }
    }
    if (speedFactor) *speedFactor = k;
}

// Hands the frame's input to the Bullet controller for the next step. The facing vector points
// opposite to the way a positive m_forward moves the character, hence the minus signs in both
// modes.
PResult PPhysicsCharacterControllerBullet::update(float timeStep, const PScene::PNode* lookAtNode) {
    if (!m_controller) return PE_NOT_INITIALIZED;
    const PScene::PNode* lookAt = lookAtNode ? lookAtNode : m_targetNode;
    Vector3 up, facing;
    computeFacing(lookAt, &up, &facing);
    const Vector3 side = cross(facing, up);
    Vector3 walk(0.0f);
    if (!m_velocityMode) {
        // The cross product vanishes when facing and up are parallel; the sideways part is then
        // dropped instead of dividing by zero.
        const float sideLength = length(side);
        walk = -(facing * m_forward + (sideLength > 0.0f ? side / sideLength : Vector3(0.0f)) * m_right);
        m_controller->m_facing = ToBullet(facing);
        m_controller->m_upVector = ToBullet(up);
    } else {
        m_controller->m_upVector = btVector3(0, 1, 0);
        const float speed = length(m_desiredVelocity);
        // A desired velocity near zero has no usable direction, and an infinite or NaN one would
        // spread into the controller. In either case the walk stays zero and the last facing is
        // kept.
        if (speed > 0.00001f && std::isfinite(speed)) {
            Vector3 turned;
            float k = 1.0f;
            turnTowards(&turned, facing, -m_desiredVelocity / speed, timeStep, &k);
            // The character walks along its turned heading, not straight along the desired
            // velocity. At speed 4 and a right angle to go, k is 0.2 and the walk is 0.8 long,
            // before m_velocity scales it.
            walk = -(k * speed) * turned;
            m_controller->m_facing = ToBullet(turned);
        }
    }
    // A jump request is used up by one update, so it has to be set again for another jump.
    if (m_jump) m_controller->jump();
    m_jump = false;
    m_isOnGround = m_controller->onGround();
    m_controller->m_velocity = ToBullet(walk * m_velocity);
    // The walk direction is a displacement for one step, while m_velocity stays per second for
    // getWalkVelocity: 3 units a second at 1/60 make 0.05.
    m_controller->setWalkDirection(m_controller->m_velocity * timeStep);
    return PE_NOERR;
}

// Puts the character back where its target stands, upright, with facing and render matrix worked
// out afresh.
void PPhysicsCharacterControllerBullet::reset() {
    const Vector3 position = calculateTargetMatrix().getTranslation();
    const float gravityLength = length(m_gravity);
    const Vector3 down = gravityLength > 0.0f ? m_gravity / gravityLength : Vector3(0.0f, -1.0f, 0.0f);
    // The target marks the feet and the ghost's origin is the capsule's centre, so it goes up
    // against gravity by half the height plus the radius. Height 1 and radius 0.5 put it 1 unit
    // above the target, less the graphics offset.
    const Vector3 origin = position - down * (m_height * 0.5f + m_radius) - m_graphicsOffset.getTranslation();
    if (m_ghostObject) m_ghostObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBullet(origin)));
    if (m_controller) {
        m_controller->reset(m_bulletWorld);
        Vector3 up, facing;
        computeFacing(m_targetNode, &up, &facing);
        m_controller->m_upVector = ToBullet(up);
        m_controller->m_facing = ToBullet(facing);
        writeRenderMatrix(origin, facing, up);
    }
    // Leaving and rejoining the same world drops the overlap pairs found at the old place. Without
    // a world this does nothing.
    btDiscreteDynamicsWorld* world = m_bulletWorld;
    setBulletWorld(world);
}

// The target is written first because reset() reads the position back from it; its rotation and
// scale are kept.
void PPhysicsCharacterControllerBullet::resetToPoint(const Vector3& point) {
    Matrix4 target = calculateTargetMatrix();
    target.setTranslation(point);
    WriteTarget(m_targetNode, m_targetWorldMatrix, target);
    reset();
}

// The new capsule is made before the old one is deleted, so a refused allocation leaves the
// character as it was. Ghost and controller both hold the raw pointer, so both must get the new
// one here. m_scale, used for the render matrix, is not changed.
void PPhysicsCharacterControllerBullet::setScale(const Vector3& scale) {
    if (!m_capsule) return;
    btCapsuleShape* capsule = NewCapsule(m_radius, m_height, scale);
    if (!capsule) return;
    delete m_capsule;
    m_capsule = capsule;
    if (m_ghostObject) m_ghostObject->setCollisionShape(capsule);
    if (m_controller) m_controller->setConvexShape(capsule);
}

Vector3 PPhysicsCharacterControllerBullet::getFacing() const {
    return m_controller ? FromBullet(m_controller->m_facing) : Vector3(0, 0, 1);
}

Vector3 PPhysicsCharacterControllerBullet::getUp() const {
    return m_controller ? FromBullet(m_controller->m_upVector) : Vector3(0, 1, 0);
}

// The velocity asked for by the last update, in units per second, not the movement left after
// collisions. Zero before the Bullet objects exist.
Vector3 PPhysicsCharacterControllerBullet::getWalkVelocity() const {
    return m_controller ? FromBullet(m_controller->m_velocity) : Vector3(0.0f);
}

// lookAt(position, position + facing, up), then the character's scale and graphics offset.
void PPhysicsCharacterControllerBullet::writeRenderMatrix(const Vector3& position, const Vector3& facing,
                                                          const Vector3& up) {
    const Point3 eye(position);
    const Point3 target(position + facing);
    Matrix4 look;
    lookAtMatrix(&look, &eye, &target, &up);
    // The graphics offset applies first, so the scale acts on it too: an offset of -1 on y at
    // scale 2 ends up 2 units down the character's own axis.
    m_renderMatrix = look * Matrix4::scale(m_scale) * m_graphicsOffset;
}

}  // namespace Zodiv::PPhysics
