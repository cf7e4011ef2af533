// Timer, spline-follower and camera-controller components.
#include "Gameplay/ZodivGameplayComponents.h"

#include "Gameplay/ZodivSpline.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivSceneNode.h"
#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PGameplay {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

// m_timeLeft is not registered, as it is running state that initialiseScript fills from m_timeOut.
ZODIV_LOAD_HOOKED_CLASS(PTimerComponent, PScriptableComponent) {
    ZODIV_MEMBER(m_timeOut);
    ZODIV_SCRIPT_METHOD(reset);
    ZODIV_SCRIPT_METHOD(cancel);
    ZODIV_SCRIPT_METHOD(setContextFromScriptableComponent);
}

// Each start of the script winds the timer back to its full time before the base class stores the
// scheduler, script and context.
PResult PTimerComponent::initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                          lua_State* context) {
    m_timeLeft = m_timeOut;
    return PScriptableComponent::initialiseScript(scheduler, script, context);
}

// Shares the Lua state of another component. If that component has no state yet, the present one
// is kept and the call still succeeds; only a null component is an error.
PResult PTimerComponent::setContextFromScriptableComponent(PScriptableComponent* component) {
    if (!component) return PE_NULL_POINTER;
    if (lua_State* context = component->getContext()) setContext(context);
    return PE_NOERR;
}

ZODIV_LOAD_HOOKED_CLASS(PSplineFollowerComponent, PComponent) {
    ZODIV_MEMBER(m_spline);
    ZODIV_MEMBER(m_speed);
    ZODIV_MEMBER(m_distanceTravelled);
    ZODIV_MEMBER(m_autoUpdate);
}

ZODIV_LOAD_HOOKED_CLASS(PCameraControllerComponent, PScriptedComponent) {
    ZODIV_MEMBER(m_camera);
    ZODIV_MEMBER(m_isMainCamera);
    ZODIV_MEMBER(m_isFollowCamera);
    ZODIV_MEMBER(m_followTarget);
    ZODIV_MEMBER(m_nodeToUpdate);
    ZODIV_MEMBER(m_followPhysics);
    ZODIV_SCRIPT_METHOD(getFollowTarget);
    ZODIV_SCRIPT_METHOD(setFollowTarget);
    ZODIV_SCRIPT_METHOD(updateFromFollowTarget);
    ZODIV_SCRIPT_METHOD(lookAt);
    ZODIV_SCRIPT_METHOD(setPosition);
    ZODIV_SCRIPT_METHOD(reset);
    ZODIV_SCRIPT_METHOD(moveForward);
    ZODIV_SCRIPT_METHOD(movePerpendicular);
    ZODIV_SCRIPT_METHOD(rotate);
}

void PCameraControllerComponent::lookAt(const Vector3& point) { m_flyController.lookAt(Point3(point)); }

void PCameraControllerComponent::setPosition(const Vector3& point) { m_flyController.setPosition(Point3(point)); }

// Reads the target's place from column 3 of its matrix and its axis from column 2, lets
// m_followPhysics work out where the camera goes, and hands the result to m_flyController. It does
// nothing unless the camera is marked as a follow camera and has a target.
void PCameraControllerComponent::updateFromFollowTarget(float timeStep) {
    if (!m_isFollowCamera || !m_followTarget) return;
    const Matrix4 target = m_followTarget->getMatrix4();
    const Vector3 position = target.getCol3().getXYZ();
    const Vector3 axis = target.getCol2().getXYZ();
    const float length = Vectormath::Aos::length(axis);
    // Scale in the matrix is taken out, so (0, 0, 2) becomes (0, 0, 1). An axis of length zero is
    // passed on as it is, which avoids dividing by zero.
    const Vector3 direction = length > 0.0f ? axis / length : axis;
    // The scene's physics world is the one the game steps. Without a world
    // the camera keeps its last place, which is still taken.
    if (PPhysics::PPhysicsWorld* stepped = PPhysics::PPhysicsInterface::GetInstance()->getSteppedWorld()) {
        m_followPhysics.setWorld(stepped);
        m_steppedWorld = stepped;
    } else if (m_steppedWorld) {
        // The world is taken away only if it is still the one set here earlier; a world that other
        // code has put in stays.
        if (m_followPhysics.m_world == m_steppedWorld) m_followPhysics.setWorld(nullptr);
        m_steppedWorld = nullptr;
    }
    // The step has to run before the two getters below, so that place and target both belong to
    // this time step.
    m_followPhysics.update(position, direction, timeStep);
    m_flyController.setPosition(Point3(m_followPhysics.getCameraPosition()));
    m_flyController.lookAt(Point3(m_followPhysics.getCameraTarget()));
}

}  // namespace Zodiv::PGameplay
