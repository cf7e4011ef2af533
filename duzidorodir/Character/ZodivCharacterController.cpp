// Character controllers: direct moves of a node or world matrix, and the
// capsule controller of a physics world behind a scripted component.
#include "Character/ZodivCharacterController.h"

#include <cmath>

#include "Character/ZodivCharacterAnimationComponent.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PCharacter {

using namespace Vectormath::Aos;

namespace {

// Registers the members of T once: a descriptor that already has them is left as it is, so a
// second call adds nothing.
template <class T>
void RegisterControllerClass() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// The lengths of the three basis columns, taken as the scale along each axis. Columns (2,0,0),
// (0,3,0) and (0,0,1) give (2, 3, 1). The sign of a mirrored axis is lost, because a length is
// never negative.
Vector3 AxisLengths(const Matrix4& m) {
    return Vector3(length(m.getCol0().getXYZ()), length(m.getCol1().getXYZ()), length(m.getCol2().getXYZ()));
}

}  // namespace

// ---- Reflection: every member writable by scripts ----

ZODIV_CONCRETE_CLASS(PCharacterController, PBase) {
    ZODIV_MEMBER(m_targetWorldMatrix);
    ZODIV_MEMBER(m_targetNode);
    ZODIV_MEMBER(m_rotate);
    ZODIV_MEMBER(m_right);
    ZODIV_MEMBER(m_forward);
    ZODIV_MEMBER(m_up);
}

ZODIV_LOAD_HOOKED_CLASS(PCharacterControllerComponent, PGameplay::PScriptedComponent) {
    ZODIV_MEMBER(m_controller);
    ZODIV_SCRIPT_METHOD(setRotate);
    ZODIV_SCRIPT_METHOD(getRotate);
    ZODIV_SCRIPT_METHOD(setRight);
    ZODIV_SCRIPT_METHOD(getRight);
    ZODIV_SCRIPT_METHOD(setForward);
    ZODIV_SCRIPT_METHOD(getForward);
    ZODIV_SCRIPT_METHOD(setUp);
    ZODIV_SCRIPT_METHOD(getUp);
    ZODIV_SCRIPT_METHOD(reset);
    ZODIV_SCRIPT_METHOD(resetToPoint);
    ZODIV_SCRIPT_METHOD(resetToTransform);
}

ZODIV_LOAD_HOOKED_CLASS(PPhysicsCharacterControllerComponent, PGameplay::PScriptedComponent) {
    ZODIV_MEMBER(m_targetNode);
    ZODIV_MEMBER(m_controller);
    ZODIV_MEMBER(m_physicsWorld);
    ZODIV_MEMBER(m_enabled);
    ZODIV_SCRIPT_METHOD(setStartPosition);
    ZODIV_SCRIPT_METHOD(getStartPosition);
    ZODIV_SCRIPT_METHOD(setRotate);
    ZODIV_SCRIPT_METHOD(getRotate);
    ZODIV_SCRIPT_METHOD(setRight);
    ZODIV_SCRIPT_METHOD(getRight);
    ZODIV_SCRIPT_METHOD(setForward);
    ZODIV_SCRIPT_METHOD(getForward);
    ZODIV_SCRIPT_METHOD(jump);
    ZODIV_SCRIPT_METHOD(getIsOnGround);
    ZODIV_SCRIPT_METHOD(getVelocity);
    ZODIV_SCRIPT_METHOD(getMaxSlopeAngle);
    ZODIV_SCRIPT_METHOD(getJumpHeight);
    ZODIV_SCRIPT_METHOD(getCapsuleHeight);
    ZODIV_SCRIPT_METHOD(getCapsuleRadius);
    ZODIV_SCRIPT_METHOD(update);
    ZODIV_SCRIPT_METHOD(reset);
    ZODIV_SCRIPT_METHOD(resetToPoint);
}

void RegisterCharacterControllerClasses() {
    RegisterControllerClass<PCharacterController>();
    RegisterControllerClass<PCharacterControllerComponent>();
    RegisterControllerClass<PPhysicsCharacterControllerComponent>();
}

// ---- The direct controller ----

PCharacterController::PCharacterController() : m_startTransform(PMatrix4x3::identity()) {}

// The node comes before the world matrix when both are set. With neither, the result is the
// identity, so callers that must not act on a made-up transform test for a target first.
Matrix4 PCharacterController::getTargetMatrix() const {
    Matrix4 matrix = Matrix4::identity();
    if (m_targetNode) {
        // A node without a world matrix object has its world transform worked out into the local
        // variable instead.
        if (m_targetNode->m_worldMatrix)
            matrix = m_targetNode->m_worldMatrix->getMatrix4();
        else
            m_targetNode->calculateWorldMatrix(&matrix);
    } else if (m_targetWorldMatrix) {
        matrix = m_targetWorldMatrix->getMatrix4();
    }
    return matrix;
}

// Picks its target in the same order as getTargetMatrix, so reading, changing and writing back act
// on one and the same object. Without a target nothing is written.
void PCharacterController::setTargetMatrix(const Matrix4& matrix) {
    if (m_targetNode)
        m_targetNode->setMatricesForWorldMatrix(matrix);
    else if (m_targetWorldMatrix)
        m_targetWorldMatrix->setMatrix(matrix);
}

// The matrix is read at the moment of attaching and becomes the transform reset() returns to;
// later moves do not change it. A null pointer detaches and makes the start the identity.
// m_targetNode is not touched, and while set it still comes first.
void PCharacterController::attachToWorldMatrix(PWorldMatrix* worldMatrix) {
    m_targetWorldMatrix = worldMatrix;
    m_startTransform = worldMatrix ? worldMatrix->getMatrix() : PMatrix4x3::identity();
}

// Moves along the target's own axis as it stands in the world now, so the direction follows
// earlier turns. With column 2 at (0, 0, 2) and a distance of 3 the translation changes by (0, 0,
// 6).
void PCharacterController::moveAlong(int column, float distance) {
    if (!m_targetNode && !m_targetWorldMatrix) return;
    Matrix4 target = getTargetMatrix();
    // The axis as it is: its length scales the distance.
    const Vector3 axis = target.getCol(column).getXYZ();
    target.setTranslation(target.getTranslation() + axis * distance);
    setTargetMatrix(target);
}

// The distance is a step from the present position, not a position: two calls with 1 move the
// target by two axis lengths. The stored value is the last step asked for, kept even when there is
// no target to move.
void PCharacterController::setForward(float distance) {
    m_forward = distance;
    moveAlong(2, distance);
}

void PCharacterController::setRight(float distance) {
    m_right = distance;
    moveAlong(0, distance);
}

void PCharacterController::setUp(float distance) {
    m_up = distance;
    moveAlong(1, distance);
}

// Turns by an angle in radians about the target's own up axis, on top of its present orientation:
// two calls with 0.5 turn it by 1.0 in all.
void PCharacterController::setRotate(float angle) {
    m_rotate = angle;
    if (!m_targetNode && !m_targetWorldMatrix) return;
    const Matrix4 target = getTargetMatrix();
    const Vector3 up = normalize(target.getCol1().getXYZ());
    // A rotation quaternion holds the unit axis times the sine of half the angle, and the cosine
    // of that half. For a quarter turn both factors are about 0.7071. The axis has to be unit
    // length here, hence the normalised up.
    const Quat turn = normalize(Quat(up * std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    // The view direction is the negated Z column, so the column is negated here and again when the
    // frame is written.
    const Vector3 look = normalize(rotate(turn, normalize(-target.getCol2().getXYZ())));
    // The look-at frame along the turned direction: orthonormal, so a scale is lost.
    const Vector3 x = normalize(cross(look, up));
    // The up axis is rebuilt from the other two, so the three end up perpendicular even where the
    // source axes were not.
    const Vector3 y = normalize(cross(x, look));
    Matrix4 turned = Matrix4::identity();
    turned.setCol0(Vector4(x, 0.0f));
    turned.setCol1(Vector4(y, 0.0f));
    turned.setCol2(Vector4(-look, 0.0f));
    // The old translation goes back in, so the target turns on the spot.
    turned.setTranslation(target.getTranslation());
    setTargetMatrix(turned);
}

// Restores the whole start transform, with position, orientation and scale, as attachToWorldMatrix
// stored it.
void PCharacterController::reset() {
    if (!m_targetNode && !m_targetWorldMatrix) return;
    setTargetMatrix(m_startTransform.toMatrix4());
}

// Changes the position and keeps orientation and scale. The start transform stays as it was, so a
// later reset() does not return to this point.
void PCharacterController::resetToPoint(const Point3& point) {
    if (!m_targetNode && !m_targetWorldMatrix) return;
    Matrix4 target = getTargetMatrix();
    target.setTranslation(Vector3(point));
    setTargetMatrix(target);
}

// ---- The components ----

PResult PCharacterControllerComponent::initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                                        lua_State* context) {
    // One start: a second one would schedule the entry point and on-load call twice.
    const PResult started = PScriptedComponent::initialiseScript(scheduler, script, context);
    // The controller is attached whatever the base start returned, and that result is passed on.
    // The entity's matrix at this moment becomes the start for reset(); an entity without one
    // leaves the controller detached.
    m_controller.attachToWorldMatrix(m_entity ? m_entity->m_worldMatrix : nullptr);
    return started;
}

PCharacterControllerComponent& PCharacterControllerComponent::operator=(const PCharacterControllerComponent& other) {
    if (this == &other) return *this;
    copyScriptedPartFrom(other);
    m_controller = other.m_controller;
    return *this;
}

// The world was handed the address of m_controller, a member of this object, so the capsule has to
// leave the world before the member is destroyed.
PPhysicsCharacterControllerComponent::~PPhysicsCharacterControllerComponent() {
    if (m_controller.m_world) removeFromWorld();
}

PPhysicsCharacterControllerComponent& PPhysicsCharacterControllerComponent::operator=(
    const PPhysicsCharacterControllerComponent& other) {
    if (this == &other) return *this;
    // Has to come before m_controller is overwritten: the removal needs this capsule's own world
    // pointer and Bullet objects.
    if (m_controller.m_world) removeFromWorld();
    copyScriptedPartFrom(other);
    m_targetNode = other.m_targetNode;
    m_controller = other.m_controller;
    m_physicsWorld = other.m_physicsWorld;
    // Copied after the removal above, which clears the flag.
    m_enabled = other.m_enabled;
    return *this;
}

PResult PPhysicsCharacterControllerComponent::initialiseScript(PScripting::PScheduler* scheduler,
                                                               PScripting::PScript* script, lua_State* context) {
    // Runs before the target node, world and enabled flag are read below, so that values it sets
    // on them take part in this start.
    applyScriptSettings(this, script);
    PScriptedComponent::initialiseScript(scheduler, script, context);
    Vector3 scale;
    // The target node wins over the entity. Its scale comes from its local matrix, while the
    // entity's comes from its world matrix.
    if (m_targetNode) {
        m_controller.m_targetNode = m_targetNode;
        scale = AxisLengths(m_targetNode->getLocalMatrix());
    } else if (m_entity && m_entity->m_worldMatrix) {
        m_controller.m_targetWorldMatrix = m_entity->m_worldMatrix;
        scale = AxisLengths(m_entity->m_worldMatrix->getMatrix4());
    } else {
        // Without a target there is no scale to take and nothing to add to the world, which counts
        // as success.
        m_controller.m_targetWorldMatrix = nullptr;
        return PE_NOERR;
    }
    applyScale(scale);
    return PE_NOERR;
}

// Passes the scale on if it differs from the stored one, and re-adds the capsule in either case.
// Since old refers to m_scale itself, the comparison has to be finished before m_scale is
// assigned.
void PPhysicsCharacterControllerComponent::applyScale(const Vector3& scale) {
    const Vector3& old = m_controller.m_scale;
    // A non-number never equals anything, so it always counts as a change.
    if (!(scale.getX() == old.getX()) || !(scale.getY() == old.getY()) || !(scale.getZ() == old.getZ())) {
        m_controller.m_scale = scale;
        m_controller.setScale(scale);
    }
    readdToWorld();
}

// Takes the capsule out and puts it back so that the world meets its present scale and start
// position. A disabled component is left out.
void PPhysicsCharacterControllerComponent::readdToWorld() {
    if (!m_physicsWorld || !m_enabled) return;
    // Clears m_enabled, which is why the flag is set again after the add. If the target turns out
    // to be missing in between, the component stays disabled and later calls return at once.
    removeFromWorld();
    const bool hasTarget = m_targetNode || (m_entity && m_entity->m_worldMatrix);
    if (!m_physicsWorld || !hasTarget) return;
    m_physicsWorld->addCharacterController(&m_controller);
    m_enabled = true;
}

// The point is stored even when the component is disabled; the re-add then does nothing.
void PPhysicsCharacterControllerComponent::setStartPosition(const Point3& point) {
    m_controller.m_startPosition = point;
    readdToWorld();
}

void PPhysicsCharacterControllerComponent::removeFromWorld() {
    // From the world the capsule is in: a script may have changed
    // m_physicsWorld since it was added.
    PPhysics::PPhysicsWorld* world = m_controller.m_world ? m_controller.m_world : m_physicsWorld;
    if (!world) return;
    // A step still in flight may be using the capsule, so it is waited for before anything is
    // removed or released.
    if (world->m_stepInFlight == 1) {
        world->m_stepInFlight = 0;
        world->waitForSimulation();
    }
    // The world lets go of the controller first and the Bullet objects are released second, so the
    // world is not left holding released objects.
    world->removeCharacterController(&m_controller);
    m_controller.releaseBulletObjects();
    // A null world marks the capsule as outside; the destructor and the assignment test this to
    // decide whether to remove it.
    m_controller.m_world = nullptr;
    m_enabled = false;
}

// Exactly zero time is skipped as a frame in which nothing moves; other values, negative ones
// included, are passed on.
PResult PPhysicsCharacterControllerComponent::update(float dt) {
    if (dt == 0.0f) return PE_NOERR;
    return m_controller.update(dt, nullptr);
}

}  // namespace Zodiv::PCharacter
