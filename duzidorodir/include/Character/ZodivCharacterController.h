#pragma once
// Characters moved on script command. PCharacterController moves a target
// (a scene node, else a world matrix) at once along its own axes, turns it
// about its own up axis and puts it back to a start transform, a point or a
// matrix. The controller component points one at its entity's world matrix;
// the physics component instead owns a capsule controller in a physics world,
// whose movement inputs the physics step consumes.
#include "Gameplay/ZodivScriptedComponent.h"
#include "Physics/ZodivPhysicsCharacterController.h"
#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PWorldMatrix;
namespace PScene {
class PNode;
}
namespace PPhysics {
class PPhysicsWorld;
}
}  // namespace Zodiv

namespace Zodiv::PCharacter {

class PCharacterController : public PBase {
    ZODIV_CLASS(PCharacterController);

public:
    PCharacterController();

    // Each move acts once, at once; without a target only the value is kept.
    void setRotate(float angle);
    float getRotate() const { return m_rotate; }
    void setRight(float distance);
    float getRight() const { return m_right; }
    void setForward(float distance);
    float getForward() const { return m_forward; }
    void setUp(float distance);
    float getUp() const { return m_up; }
    // The start transform onto the target.
    void reset();
    // The target at the point, its axes kept.
    void resetToPoint(const Vectormath::Aos::Point3& point);
    void resetToTransform(const PMatrix4& matrix) { setTargetMatrix(matrix); }

    // The node's world matrix, else the world matrix's, else identity.
    Vectormath::Aos::Matrix4 getTargetMatrix() const;
    void setTargetMatrix(const Vectormath::Aos::Matrix4& matrix);
    // The target world matrix and, from it, the start transform (identity for null).
    void attachToWorldMatrix(PWorldMatrix* worldMatrix);
    const PMatrix4x3& getStartTransform() const { return m_startTransform; }

    PWorldMatrix* m_targetWorldMatrix = nullptr;
    PScene::PNode* m_targetNode = nullptr;  // moved in preference to the world matrix
    float m_rotate = 0.0f;
    float m_right = 0.0f;
    float m_forward = 0.0f;
    float m_up = 0.0f;

private:
    // Moves the target's position along one of its columns.
    void moveAlong(int column, float distance);

    PMatrix4x3 m_startTransform;
};

class PCharacterControllerComponent : public PGameplay::PScriptedComponent {
    ZODIV_CLASS(PCharacterControllerComponent);

public:
    PCharacterControllerComponent() : PScriptedComponent(GetTypeDescriptor<PCharacterControllerComponent>()) {}
    // A script's copy by value: the scripted part's settings and the
    // controller. Entity membership and scheduling stay the copy's own.
    PCharacterControllerComponent& operator=(const PCharacterControllerComponent& other);

    // The scripted start, then the controller on the entity's world matrix:
    // the start's result.
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                             lua_State* context) override;

    void setRotate(float angle) { m_controller.setRotate(angle); }
    float getRotate() const { return m_controller.getRotate(); }
    void setRight(float distance) { m_controller.setRight(distance); }
    float getRight() const { return m_controller.getRight(); }
    void setForward(float distance) { m_controller.setForward(distance); }
    float getForward() const { return m_controller.getForward(); }
    void setUp(float distance) { m_controller.setUp(distance); }
    float getUp() const { return m_controller.getUp(); }
    void reset() { m_controller.reset(); }
    void resetToPoint(const Vectormath::Aos::Point3& point) { m_controller.resetToPoint(point); }
    void resetToTransform(const PMatrix4& matrix) { m_controller.resetToTransform(matrix); }

    PCharacterController m_controller;
};

class PPhysicsCharacterControllerComponent : public PGameplay::PScriptedComponent {
    ZODIV_CLASS(PPhysicsCharacterControllerComponent);

public:
    PPhysicsCharacterControllerComponent()
        : PScriptedComponent(GetTypeDescriptor<PPhysicsCharacterControllerComponent>()) {}
    // Out of its world (after the step in flight) before the capsule goes.
    ~PPhysicsCharacterControllerComponent() override;
    // A script's copy by value: the scripted part's settings and every member,
    // the capsule controller through its own copy. This one first leaves its
    // world, so the copy is out of any world until it is started again.
    PPhysicsCharacterControllerComponent& operator=(const PPhysicsCharacterControllerComponent& other);

    // Script settings and the scripted start, then the capsule aimed at the
    // target, sized from its scale and added to the world: 0.
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                             lua_State* context) override;

    void setStartPosition(const Vectormath::Aos::Point3& point);
    Vectormath::Aos::Point3 getStartPosition() const { return m_controller.m_startPosition; }
    void setRotate(float value) { m_controller.m_rotate = value; }
    float getRotate() const { return m_controller.m_rotate; }
    void setRight(float value) { m_controller.m_right = value; }
    float getRight() const { return m_controller.m_right; }
    void setForward(float value) { m_controller.m_forward = value; }
    float getForward() const { return m_controller.m_forward; }
    void jump() { m_controller.m_jump = true; }
    bool getIsOnGround() const { return m_controller.m_isOnGround; }
    float getVelocity() const { return m_controller.m_velocity; }
    float getMaxSlopeAngle() const { return m_controller.m_maxSlopeAngle; }
    float getJumpHeight() const { return m_controller.m_jumpHeight; }
    float getCapsuleHeight() const { return m_controller.m_height; }
    float getCapsuleRadius() const { return m_controller.m_radius; }
    // 0 for a dt of exactly 0; else the capsule's update (21 out of a world).
    PResult update(float dt);
    void reset() { m_controller.reset(); }
    void resetToPoint(const Vectormath::Aos::Point3& point) { m_controller.resetToPoint(Vectormath::Aos::Vector3(point)); }

    // A new scale rebuilds the capsule; then back into the world when enabled.
    void applyScale(const Vectormath::Aos::Vector3& scale);
    // Out of the world after its running step, physics objects destroyed, disabled.
    void removeFromWorld();

    PScene::PNode* m_targetNode = nullptr;  // null: the entity's world matrix is driven
    PPhysics::PPhysicsCharacterController m_controller;
    PPhysics::PPhysicsWorld* m_physicsWorld = nullptr;
    bool m_enabled = true;

private:
    // Step 2 of applyScale: out and, with a world and a target, in again.
    void readdToWorld();
};

// Completes the reflection registration of the three classes.
void RegisterCharacterControllerClasses();

}  // namespace Zodiv::PCharacter
