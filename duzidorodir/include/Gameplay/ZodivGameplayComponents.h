#pragma once
// Small gameplay components: a timer holding a time-out and the time left, a
// spline follower's data, and a camera controller that steers a camera's
// placement through a fly controller or follows a target through a physics
// character camera. Scripts drive them; the engine runs no update of its own.
#include "Gameplay/ZodivScriptedComponent.h"
#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "Scene/ZodivWorldMatrixController.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv {
class PCameraProjection;
namespace PScene {
class PNode;
}
}  // namespace Zodiv

namespace Zodiv::PGameplay {

class PSpline;

class PTimerComponent : public PScriptableComponent {
    ZODIV_CLASS(PTimerComponent);

public:
    PTimerComponent() : PScriptableComponent(GetTypeDescriptor<PTimerComponent>()) {}

    // The full time-out again, then the stored arguments; nothing is scheduled.
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                             lua_State* context) override;
    // Script, scheduler and state stay.
    PResult terminateScript() override { return PE_NOERR; }
    bool getIsRunning() const override { return false; }
    // 1 for null; else the other's Lua state, when it has one, becomes the timer's; 0.
    virtual PResult setContextFromScriptableComponent(PScriptableComponent* component);

    void reset() { m_timeLeft = m_timeOut; }
    void cancel() { m_timeLeft = 0.0f; }
    float getTimeLeft() const { return m_timeLeft; }

    float m_timeOut = 0.0f;
    float m_timeLeft = 0.0f;  // counted down by its users
};

// Which spline an entity travels, how fast and how far it has come; moved by its users.
class PSplineFollowerComponent : public PComponent {
    ZODIV_CLASS(PSplineFollowerComponent);

public:
    PSplineFollowerComponent() : PComponent(GetTypeDescriptor<PSplineFollowerComponent>()) {}
    ~PSplineFollowerComponent() { m_spline = nullptr; }

    PSpline* m_spline = nullptr;  // not owned
    float m_speed = 1.0f;
    float m_distanceTravelled = 0.0f;
    bool m_autoUpdate = true;
};

class PCameraControllerComponent : public PScriptedComponent {
    ZODIV_CLASS(PCameraControllerComponent);

public:
    PCameraControllerComponent() : PScriptedComponent(GetTypeDescriptor<PCameraControllerComponent>()) {}

    PWorldMatrix* getFollowTarget() const { return m_followTarget; }
    void setFollowTarget(PWorldMatrix* target) { m_followTarget = target; }
    // In follow mode with a target: the physics camera follows the target's
    // position along its z axis, and the placement takes the physics camera's
    // position, looking at its target.
    void updateFromFollowTarget(float timeStep);
    void lookAt(const Vectormath::Aos::Vector3& point);
    void setPosition(const Vectormath::Aos::Vector3& point);
    // The controller's working matrix back to identity; the placement stays.
    void reset() { m_flyController.reset(); }
    void moveForward(float distance) { m_flyController.moveForward(distance); }
    void movePerpendicular(float x, float y) { m_flyController.moveSideways(x, y); }
    void rotate(float heading, float pitch) { m_flyController.rotate(heading, pitch); }

    // The placement the operations change; a camera attached to it reads it.
    PWorldMatrixFlyController& getFlyController() { return m_flyController; }

    PCameraProjection* m_camera = nullptr;  // not owned
    PWorldMatrixFlyController m_flyController;
    bool m_isMainCamera = false;
    bool m_isFollowCamera = false;
    PWorldMatrix* m_followTarget = nullptr;     // not owned
    PScene::PNode* m_nodeToUpdate = nullptr;    // not owned
    PPhysics::PPhysicsCharacterCamera m_followPhysics;

private:
    // The stepped world last handed to the physics camera, let go of again
    // once no world steps (it may be gone); a world the owner set stays.
    PPhysics::PPhysicsWorld* m_steppedWorld = nullptr;
};

}  // namespace Zodiv::PGameplay
