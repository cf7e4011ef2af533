#pragma once
// Rigid bodies, the models that group them and their surface materials. A
// body is a compound of collision shapes with a mass, a material, a type
// (static, dynamic, kinematic) and a collision group; its target (a scene
// node or a world matrix) receives the simulated transform after each step,
// or drives a kinematic body before each step. A body owns its Bullet body
// and compound, never its shapes or its material; a model owns nothing.
#include <cstdint>

#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"

class btCompoundShape;
class btDiscreteDynamicsWorld;
class btRigidBody;

namespace Zodiv {
class PWorldMatrix;
namespace PScene {
class PNode;
}
}  // namespace Zodiv

namespace Zodiv::PPhysics {

class PPhysicsCallbackData;
class PPhysicsModel;
class PPhysicsRigidBody;
class PPhysicsShape;
class PPhysicsWorld;

// Called on the simulation thread with each new penetrating contact of the body.
using PPhysicsRigidBodyCollisionCallback = void (*)(const PPhysicsCallbackData& data, void* userData);

// Surface properties: the static friction and the restitution reach Bullet.
class PPhysicsMaterial : public PBase {
    ZODIV_CLASS(PPhysicsMaterial);

public:
    float m_dynamicFriction = 0.0f;
    float m_staticFriction = 0.0f;
    float m_restitution = 0.0f;
};

class PPhysicsRigidBodyBase : public PBase {
    ZODIV_CLASS(PPhysicsRigidBodyBase);

public:
    // Collision groups: a body of group g has bit 1 << g of the group word.
    enum PCollisionGroup : uint32_t {
        ZE_COLLISIONGROUP_DYNAMIC = 0,
        ZE_COLLISIONGROUP_STATIC = 1,
        ZE_COLLISIONGROUP_CHARACTER = 2,
        ZE_COLLISIONGROUP_LAYER0 = 3,
        ZE_COLLISIONGROUP_LAYER11 = 14,
        // No group: a body's group before its type assigns one; a cast's "every group".
        ZE_COLLISIONGROUP_NONE = 15,
    };
    enum PRigidBodyType : uint8_t {
        ZE_RIGIDBODYTYPE_STATIC = 0,
        ZE_RIGIDBODYTYPE_DYNAMIC = 1,
        ZE_RIGIDBODYTYPE_KINEMATIC = 2,
    };

    PPhysicsRigidBodyBase();

    // Writes the initial transform (no scale) into the target world matrix;
    // 7 without one (the target node is not used).
    PResult resetWorldMatrixToInitialState();
    // Takes scale, orientation and position from the target's world matrix.
    void updateInitialTransformation();
    void setInitialPosition(const Vectormath::Aos::Vector3& position);
    void setInitialOrientation(const Vectormath::Aos::Quat& orientation);
    float getMass() const { return m_mass; }
    PScene::PNode* getTargetNode() const { return m_targetNode; }
    PWorldMatrix* getTargetWorldMatrix() const { return m_targetWorldMatrix; }

    // The target's world matrix: the node's (up its parents), else the world
    // matrix's, else identity.
    Vectormath::Aos::Matrix4 calculateTargetMatrix() const;

    PPhysicsRigidBody* m_next = nullptr;
    PMatrix4x3 m_massFrameTransform;
    Vectormath::Aos::Vector3 m_initialPosition;
    Vectormath::Aos::Quat m_initialOrientation;
    Vectormath::Aos::Vector3 m_inertiaTensor;
    Vectormath::Aos::Vector3 m_initialLinearVelocity;
    Vectormath::Aos::Vector3 m_initialAngularVelocity;
    Vectormath::Aos::Vector3 m_scale;
    PPhysicsMaterial* m_material = nullptr;
    PScene::PNode* m_targetNode = nullptr;
    PWorldMatrix* m_targetWorldMatrix = nullptr;
    PSharray<PPhysicsShape*> m_shapes;
    float m_linearDamping = 0.5f;
    float m_angularDamping = 0.5f;
    PPhysicsModel* m_model = nullptr;
    PPhysicsRigidBody* m_nextKinematicRigidBody = nullptr;
    uint8_t m_collisionGroup = ZE_COLLISIONGROUP_NONE;
    float m_mass = 0.0f;
    uint8_t m_rigidBodyType = ZE_RIGIDBODYTYPE_STATIC;
    bool m_enabled = true;
    PPhysicsRigidBodyCollisionCallback m_collisionCallback = nullptr;
    void* m_collisionCallbackUserData = nullptr;
    PScripting::PScriptCallbackHandler m_scriptHandler;
};

class PPhysicsRigidBodyBullet : public PPhysicsRigidBodyBase {
    ZODIV_CLASS(PPhysicsRigidBodyBullet);

public:
    PPhysicsRigidBodyBullet() = default;
    // A copy builds Bullet objects of its own; an assignment keeps the target's.
    PPhysicsRigidBodyBullet(const PPhysicsRigidBodyBullet& other) : PPhysicsRigidBodyBase(other) {}
    PPhysicsRigidBodyBullet& operator=(const PPhysicsRigidBodyBullet& other) {
        PPhysicsRigidBodyBase::operator=(other);
        return *this;
    }
    // Leaves the Bullet world, its model's list and the kinematic list.
    ~PPhysicsRigidBodyBullet();

    // Builds the compound, the mass and the Bullet body once: 0, 9 (no
    // material anywhere), 14 out of memory, or a shape's error.
    PResult createBulletBody();
    // Collision flags, activation state and the unassigned group of the type;
    // 9 for a type other than 0, 1, 2. m_rigidBodyType is not stored.
    PResult changeRigidBodyType(uint32_t type);
    // Enters (leaves) the Bullet world when enable differs from current.
    void setEnabled(bool enable, bool current);
    // Out of the Bullet world and in again: how a changed group or mask reaches it.
    void reinsertIntoWorld();
    // Back to the initial velocities and transform; 0.
    PResult resetToInitialState(bool resetShapes);
    void setMass(float mass);
    void setLinearDamping(float damping);
    void setAngularDamping(float damping);
    void setMaterial(PPhysicsMaterial* material);
    // The scale comes from the node's local matrix (times the parent matrix's when given).
    void setTargetNode(PScene::PNode* node, const Vectormath::Aos::Matrix4* parentMatrix);
    void setMassFrameTransform(const Vectormath::Aos::Matrix4& frame);
    void applyLinearImpulse(const Vectormath::Aos::Vector3& impulse);
    void applyAngularImpulse(const Vectormath::Aos::Vector3& impulse);
    void setCollisionCallback(PPhysicsRigidBodyCollisionCallback callback, void* userData) {
        m_collisionCallback = callback;
        m_collisionCallbackUserData = userData;
    }

    // The Bullet world of the model's world, or null.
    btDiscreteDynamicsWorld* getModelBulletWorld() const;
    btRigidBody* getBulletBody() const { return m_bulletBody; }
    btCompoundShape* getCompoundShape() const { return m_compoundShape; }

    btRigidBody* m_bulletBody = nullptr;
    btCompoundShape* m_compoundShape = nullptr;

private:
    PPhysicsRigidBody* self();
    void addToBulletWorld();
};

// The class that is instantiated; its script methods keep the world's
// kinematic list in step with the type.
class PPhysicsRigidBody : public PPhysicsRigidBodyBullet {
    ZODIV_CLASS(PPhysicsRigidBody);

public:
    PResult enable();
    PResult disable();
    PResult reset();
    bool isEnabled() const { return m_enabled; }
    PResult changeRigidBodyTypeToStatic() { return changeTypeKeepingLists(ZE_RIGIDBODYTYPE_STATIC); }
    PResult changeRigidBodyTypeToDynamic() { return changeTypeKeepingLists(ZE_RIGIDBODYTYPE_DYNAMIC); }
    PResult changeRigidBodyTypeToKinematic() { return changeTypeKeepingLists(ZE_RIGIDBODYTYPE_KINEMATIC); }
    void applyLinearImpulse(const Vectormath::Aos::Vector3& impulse) {
        PPhysicsRigidBodyBullet::applyLinearImpulse(impulse);
    }
    void applyAngularImpulse(const Vectormath::Aos::Vector3& impulse) {
        PPhysicsRigidBodyBullet::applyAngularImpulse(impulse);
    }
    PWorldMatrix* getTargetWorldMatrix() const { return m_targetWorldMatrix; }

    // The game's word for the surface: collision attribute bits in the upper
    // 16 bits, a surface index in the lower. The engine never reads it.
    uint32_t m_gameAttributes = 0;

private:
    PResult changeTypeKeepingLists(uint8_t type);
};

// A group of bodies in one world. Destroying it leaves its bodies alive
// without a model and out of the kinematic list.
class PPhysicsModel : public PBase {
    ZODIV_CLASS(PPhysicsModel);

public:
    PPhysicsModel() = default;
    PPhysicsModel(const PPhysicsModel&) = default;
    PPhysicsModel& operator=(const PPhysicsModel&) = default;
    ~PPhysicsModel();

    // Takes the body from its old model and, in a world, adds it there. 0.
    PResult addRigidBody(PPhysicsRigidBody* body);

    PPhysicsModel* m_next = nullptr;
    PPhysicsRigidBody* m_rigidBodies = nullptr;
    PPhysicsWorld* m_world = nullptr;
};

}  // namespace Zodiv::PPhysics

namespace Zodiv {
// "Zodiv::PPhysics::PPhysicsRigidBodyBase::PCollisionGroup": a basic type of
// its own (an unsigned 32-bit value), registered on first use.
template <>
struct PTypeDescriptorOf<PPhysics::PPhysicsRigidBodyBase::PCollisionGroup> {
    static PType* get();
};
}  // namespace Zodiv
