#pragma once
// A capsule character: it walks, slides along walls, steps up small ledges,
// walks down slopes up to its steepest angle, falls, jumps and pushes the
// dynamic bodies it runs into. Its Bullet side is a ghost object with a
// capsule, moved by a kinematic character controller that runs as an action
// of the Bullet world on the simulation thread. Movement input is given on
// the main thread once per frame (update) and lives for one internal step;
// the world writes the controller's render matrix to its target after the step.
#include <cstdint>

#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

class btCapsuleShape;
class btDiscreteDynamicsWorld;
class btPairCachingGhostObject;

namespace Zodiv {
class PWorldMatrix;
namespace PScene {
class PNode;
}
}  // namespace Zodiv

namespace Zodiv::PPhysics {

class PPhysicsCallbackData;
class PPhysicsWorld;
namespace PInternal {
class PModifiedBulletKinematicCharacterController;
}

// Called on the simulation thread for each contact in which the character
// pushes a dynamic body: the record, the user data, the contact point relative
// to the body's centre of mass and the contact normal.
using PPhysicsCharacterCollisionCallback = void (*)(const PPhysicsCallbackData& data, void* userData,
                                                    const Vectormath::Aos::Vector3& relativePosition,
                                                    const Vectormath::Aos::Vector3& normal);

class PPhysicsCharacterControllerBase : public PBase {
    ZODIV_CLASS(PPhysicsCharacterControllerBase);

public:
    PPhysicsCharacterControllerBase();
    // A copy takes every setting but stays in its own world's list (a new one
    // in none): the list link and the world are never copied.
    PPhysicsCharacterControllerBase(const PPhysicsCharacterControllerBase& other)
        : PPhysicsCharacterControllerBase() {
        *this = other;
    }
    PPhysicsCharacterControllerBase& operator=(const PPhysicsCharacterControllerBase& other);

    // The speed setting, not a measured velocity.
    float getVelocity() const { return m_velocity; }
    bool getIsOnGround() const { return m_isOnGround; }

    // The target's world matrix: the node's (up its parents), else the world
    // matrix's, else identity.
    Vectormath::Aos::Matrix4 calculateTargetMatrix() const;

    PPhysicsCharacterControllerBase* m_next = nullptr;
    Vectormath::Aos::Point3 m_startPosition;
    Vectormath::Aos::Vector3 m_scale;
    Vectormath::Aos::Vector3 m_gravity;
    Vectormath::Aos::Vector3 m_desiredVelocity;
    PMatrix4 m_graphicsOffset;
    PMatrix4 m_invGraphicsOffset;
    PScene::PNode* m_targetNode = nullptr;
    PWorldMatrix* m_targetWorldMatrix = nullptr;
    PPhysicsWorld* m_world = nullptr;
    float m_rotate = 0.0f;
    float m_right = 0.0f;
    float m_forward = 0.0f;
    float m_velocity = 10.0f;
    float m_maxSlopeAngle = 60.0f;
    float m_jumpHeight = 1.5f;
    float m_height = 0.8f;
    float m_radius = 0.6f;
    float m_turnRate = 5.0f;
    bool m_jump = false;
    bool m_isOnGround = false;
    bool m_velocityMode = false;
    PPhysicsCharacterCollisionCallback m_collisionCallback = nullptr;
    void* m_collisionCallbackUserData = nullptr;
    PScripting::PScriptCallbackHandler m_scriptHandler;
};

class PPhysicsCharacterControllerBullet : public PPhysicsCharacterControllerBase {
    ZODIV_CLASS(PPhysicsCharacterControllerBullet);

public:
    PPhysicsCharacterControllerBullet() : m_renderMatrix(PMatrix4::identity()) {}
    // A copy builds Bullet objects of its own; an assignment keeps the target's.
    PPhysicsCharacterControllerBullet(const PPhysicsCharacterControllerBullet& other)
        : PPhysicsCharacterControllerBase(other), m_renderMatrix(PMatrix4::identity()) {}
    PPhysicsCharacterControllerBullet& operator=(const PPhysicsCharacterControllerBullet& other) {
        PPhysicsCharacterControllerBase::operator=(other);
        return *this;
    }
    // Leaves its world and deletes its Bullet objects.
    ~PPhysicsCharacterControllerBullet();

    // The ghost object at the start position, its capsule, the controller
    // object and the first render matrix. 0, or 14 out of memory.
    PResult createBulletObjects();
    // Out of the Bullet world it is in, then into the given one (none: out only).
    void setBulletWorld(btDiscreteDynamicsWorld* world);
    // Out of its Bullet world; the capsule, controller and ghost deleted.
    void releaseBulletObjects();
    // The frame's movement input: 0, or 21 before the Bullet objects exist.
    PResult update(float timeStep, const PScene::PNode* lookAtNode);
    // Back under the target's position, standing, input cleared.
    void reset();
    // Puts the target at the point (keeping its rotation), then resets.
    void resetToPoint(const Vectormath::Aos::Vector3& point);
    // A new capsule for the scale; nothing before the Bullet objects exist.
    void setScale(const Vectormath::Aos::Vector3& scale);
    // Up (the capsule frame's y axis) and facing (towards the look-at node, or
    // the frame's -z), the facing turned about up by m_rotate.
    void computeFacing(const PScene::PNode* lookAtNode, Vectormath::Aos::Vector3* up,
                       Vectormath::Aos::Vector3* facing) const;
    // Turns the facing towards the wanted direction by at most the turn rate
    // over the time step; the speed factor falls to 0.2 while they differ.
    void turnTowards(Vectormath::Aos::Vector3* facing, const Vectormath::Aos::Vector3& from,
                     const Vectormath::Aos::Vector3& to, float timeStep, float* speedFactor) const;
    void setCollisionCallback(PPhysicsCharacterCollisionCallback callback, void* userData) {
        m_collisionCallback = callback;
        m_collisionCallbackUserData = userData;
    }
    const PMatrix4& getRenderMatrix() const { return m_renderMatrix; }
    // The controller object's facing, up and walk velocity as the last update left them.
    Vectormath::Aos::Vector3 getFacing() const;
    Vectormath::Aos::Vector3 getUp() const;
    Vectormath::Aos::Vector3 getWalkVelocity() const;
    btPairCachingGhostObject* getGhostObject() const { return m_ghostObject; }
    PInternal::PModifiedBulletKinematicCharacterController* getController() const { return m_controller; }

    btDiscreteDynamicsWorld* m_bulletWorld = nullptr;
    PInternal::PModifiedBulletKinematicCharacterController* m_controller = nullptr;
    btPairCachingGhostObject* m_ghostObject = nullptr;
    btCapsuleShape* m_capsule = nullptr;
    // Written by the controller's action during the step, read after it.
    PMatrix4 m_renderMatrix;

private:
    void writeRenderMatrix(const Vectormath::Aos::Vector3& position, const Vectormath::Aos::Vector3& facing,
                           const Vectormath::Aos::Vector3& up);

    friend class PInternal::PModifiedBulletKinematicCharacterController;
};

class PPhysicsCharacterController : public PPhysicsCharacterControllerBullet {
    ZODIV_CLASS(PPhysicsCharacterController);
};

}  // namespace Zodiv::PPhysics
