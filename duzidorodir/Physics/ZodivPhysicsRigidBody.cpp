// Rigid bodies on Bullet, the models that carry them into a world, and materials.
#include "Physics/ZodivPhysicsRigidBody.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>

#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPhysicsTarget.h"
#include "Physics/ZodivPhysicsUtility.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PPhysics {

using namespace Vectormath::Aos;
using namespace PInternal;

// ---- Reflection: members in registration order, every one hidden ----

ZODIV_CONCRETE_CLASS(PPhysicsMaterial, PBase) {
    ZODIV_MEMBER(m_dynamicFriction, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_staticFriction, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_restitution, PCLASSMEMBER_HIDDEN);
}

ZODIV_CONCRETE_CLASS(PPhysicsModel, PBase) {
    // The list head, the link and the world are registered members like any others, so a loaded
    // model can arrive with them already set. The load checks test these three before the lists
    // are walked.
    ZODIV_MEMBER(m_rigidBodies, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_next, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_world, PCLASSMEMBER_HIDDEN);
}

ZODIV_CONCRETE_CLASS(PPhysicsRigidBodyBase, PBase) {
    ZODIV_MEMBER(m_mass, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_rigidBodyType, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_massFrameTransform, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_initialPosition, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_initialOrientation, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_inertiaTensor, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_initialLinearVelocity, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_initialAngularVelocity, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_targetNode, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_targetWorldMatrix, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_material, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_shapes, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_scale, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_linearDamping, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_angularDamping, PCLASSMEMBER_HIDDEN);
    // m_next and m_model belong to the model's list, m_nextKinematicRigidBody to the world's. They
    // must be kept in step by hand wherever a body is added, moved or destroyed.
    ZODIV_MEMBER(m_next, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_model, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_nextKinematicRigidBody, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_collisionGroup, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_enabled, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_scriptHandler, PCLASSMEMBER_HIDDEN);
    // Since the members are hidden, these methods are what scripts get to work with.
    ZODIV_SCRIPT_METHOD(resetWorldMatrixToInitialState);
    ZODIV_SCRIPT_METHOD(updateInitialTransformation);
    ZODIV_SCRIPT_METHOD(setInitialPosition);
    ZODIV_SCRIPT_METHOD(setInitialOrientation);
    ZODIV_SCRIPT_METHOD(getMass);
    ZODIV_SCRIPT_METHOD(getTargetNode);
    ZODIV_SCRIPT_METHOD(getTargetWorldMatrix);
}

ZODIV_CONCRETE_CLASS(PPhysicsRigidBodyBullet, PPhysicsRigidBodyBase) {}

ZODIV_CONCRETE_CLASS(PPhysicsRigidBody, PPhysicsRigidBodyBullet) {
    ZODIV_SCRIPT_METHOD(enable);
    ZODIV_SCRIPT_METHOD(disable);
    ZODIV_SCRIPT_METHOD(reset);
    ZODIV_SCRIPT_METHOD(isEnabled);
    ZODIV_SCRIPT_METHOD(changeRigidBodyTypeToStatic);
    ZODIV_SCRIPT_METHOD(changeRigidBodyTypeToDynamic);
    ZODIV_SCRIPT_METHOD(changeRigidBodyTypeToKinematic);
    ZODIV_SCRIPT_METHOD(applyLinearImpulse);
    ZODIV_SCRIPT_METHOD(applyAngularImpulse);
    ZODIV_SCRIPT_METHOD(getTargetWorldMatrix);
}

}  // namespace Zodiv::PPhysics

namespace Zodiv {

// The descriptor is a function static, built on the first call, and the test keeps later calls
// from registering it again. The group is described as a plain 32-bit unsigned value.
PType* PTypeDescriptorOf<PPhysics::PPhysicsRigidBodyBase::PCollisionGroup>::get() {
    static PTypeDefault<uint32_t> s_type("Zodiv::PPhysics::PPhysicsRigidBodyBase::PCollisionGroup");
    if (!s_type.isRegistered()) PType::registerType(&s_type);
    return &s_type;
}

}  // namespace Zodiv

namespace Zodiv::PPhysics {

namespace {

// Filter group and mask of a body's group; a group outside the sixteen
// (damaged data) collides with nothing.
int FilterGroup(uint32_t group) {
    // Each group is one bit: group 3 gives 8, group 15 gives 32768. The range test also keeps the
    // shift below the width of the type.
    return group < 16 ? int(1u << group) : 0;
}

// The length of each axis column is the scale along that axis: a first column of (0, 2, 0) gives
// 2. Signs are lost, so a mirrored matrix looks like an unmirrored one here.
Vector3 ColumnLengths(const Matrix4& m) {
    return {length(m.getCol0().getXYZ()), length(m.getCol1().getXYZ()), length(m.getCol2().getXYZ())};
}

}  // namespace

// ---- Base: initial transform and target ----

PPhysicsRigidBodyBase::PPhysicsRigidBodyBase()
    : m_massFrameTransform(PMatrix4x3::identity()),
      m_initialPosition(0.0f),
      m_initialOrientation(Quat::identity()),
      m_inertiaTensor(0.0f),
      m_initialLinearVelocity(0.0f),
      m_initialAngularVelocity(0.0f),
      m_scale(1.0f) {}

Matrix4 PPhysicsRigidBodyBase::calculateTargetMatrix() const {
    return CalculateTargetMatrix(m_targetNode, m_targetWorldMatrix);
}

// Writes rotation and position only, without m_scale, and leaves the Bullet body where it is;
// resetToInitialState moves that one.
PResult PPhysicsRigidBodyBase::resetWorldMatrixToInitialState() {
    if (!m_targetWorldMatrix) return PE_INSUFFICIENT_INFO;
    m_targetWorldMatrix->setMatrix(Matrix4(m_initialOrientation, m_initialPosition));
    return PE_NOERR;
}

// Splits the target's matrix into scale, rotation and position. Dividing each column by its length
// leaves a pure basis, which the quaternion needs.
void PPhysicsRigidBodyBase::updateInitialTransformation() {
    const Matrix4 m = calculateTargetMatrix();
    Vector3 scale = ColumnLengths(m);
    Matrix3 basis(m.getCol0().getXYZ() / scale.getX(), m.getCol1().getXYZ() / scale.getY(),
                  m.getCol2().getXYZ() / scale.getZ());
    // A mirrored basis is no rotation: the mirror goes into the scale.
    if (determinant(basis) < 0.0f) {
        // Negating all three axes flips the sign of a 3x3 determinant. For diag(1, 1, -1) the
        // scale becomes (-1, -1, -1) and the basis diag(-1, -1, 1), a half turn about z;
        // multiplied together they give the matrix back.
        scale = -scale;
        basis = -basis;
    }
    m_scale = scale;
    m_initialOrientation = Quat(basis);
    m_initialPosition = m.getTranslation();
}

// Only stored: an existing Bullet body takes the new position at the next resetToInitialState. The
// same holds for the orientation below.
void PPhysicsRigidBodyBase::setInitialPosition(const Vector3& position) {
    m_initialPosition = Vector3(position.getX(), position.getY(), position.getZ());
}

void PPhysicsRigidBodyBase::setInitialOrientation(const Quat& orientation) {
    m_initialOrientation = orientation;
}

// ---- Bullet layer ----

PPhysicsRigidBodyBullet::~PPhysicsRigidBodyBullet() {
    // Done first, while m_model still leads to the world.
    if (m_model && m_model->m_world) m_model->m_world->forgetCollisionScriptsOf(this);
    if (m_bulletBody) {
        // Bullet's world keeps a plain pointer to the body, so the body must leave it before it is
        // deleted below.
        if (btDiscreteDynamicsWorld* world = getModelBulletWorld()) world->removeRigidBody(m_bulletBody);
    }
    if (m_model) {
        // Walks the links and not the bodies, so the head of the list is unlinked in the same way
        // as an entry further down. The derived part is already destroyed here; self() serves as
        // an address to compare, and m_next belongs to a base.
        for (PPhysicsRigidBody** link = &m_model->m_rigidBodies; *link; link = &(*link)->m_next) {
            if (*link == self()) {
                *link = m_next;
                break;
            }
        }
        if (m_model->m_world) m_model->m_world->removeFromKinematicList(self());
    }
    // The body goes before the compound because it points to it. The compound's children are not
    // deleted with it: the shape objects own them.
    delete m_bulletBody;
    delete m_compoundShape;
    m_bulletBody = nullptr;
    m_compoundShape = nullptr;
    m_model = nullptr;
}

PPhysicsRigidBody* PPhysicsRigidBodyBullet::self() {
    return static_cast<PPhysicsRigidBody*>(this);
}

// Null when the body has no model or the model is in no world. The path runs through m_model, so
// it must be asked for before that pointer changes.
btDiscreteDynamicsWorld* PPhysicsRigidBodyBullet::getModelBulletWorld() const {
    return m_model && m_model->m_world ? m_model->m_world->m_bulletWorld : nullptr;
}

// With its group's filter, into the Bullet world of its model's world.
void PPhysicsRigidBodyBullet::addToBulletWorld() {
    btDiscreteDynamicsWorld* world = getModelBulletWorld();
    // With either one missing this does nothing and reports nothing; the callers set m_enabled all
    // the same.
    if (!world || !m_bulletBody) return;
    // Bullet takes group and mask at insertion, so m_collisionGroup must have its final value by
    // now.
    world->addRigidBody(m_bulletBody, FilterGroup(m_collisionGroup),
                        m_model->m_world->getCollisionMask(m_collisionGroup));
    // Wakes the body, since one that was put to sleep earlier would otherwise hang still after it
    // is added.
    m_bulletBody->activate();
}

// Builds in a fixed order: shapes into the compound, children scaled and moved, mass and inertia,
// the body, then type and initial state. A second call does nothing while the body exists, and
// each failure leaves neither body nor compound behind.
PResult PPhysicsRigidBodyBullet::createBulletBody() {
    if (m_bulletBody) return PE_NOERR;
    // Must exist before the shapes are visited, as AddChild fails without it. The false argument
    // builds it without Bullet's dynamic tree over the children.
    if (!m_compoundShape) m_compoundShape = NewBulletObject<btCompoundShape>(false);
    if (!m_compoundShape) return PE_RESOURCE;

    // Children are added in shape order: child i belongs to the i-th shape present.
    float shapeMass = 0.0f;
    PResult result = PE_NOERR;
    // The body's own material wins, otherwise the first one found among the shapes. If there is
    // none the build fails, because friction and restitution are read from it below.
    PPhysicsMaterial* material = m_material;
    for (PPhysicsShape* shape : m_shapes) {
        if (!shape) continue;
        result = shape->addToRigidBody(this);
        if (result != PE_NOERR) break;
        shapeMass += shape->m_mass;
        if (!material) material = shape->m_material;
    }
    if (result == PE_NOERR && !material) result = PE_UNKNOWN_ERROR;
    if (result != PE_NOERR) {
        // A half-built compound is thrown away, so that a later build starts clean.
        delete m_compoundShape;
        m_compoundShape = nullptr;
        return result;
    }

    // Bullet takes a body's origin as its centre of mass, so the children are shifted to make the
    // mass frame the origin. With the frame at (0, 0.5, 0), a child at (0, 2, 0) ends up at (0,
    // 1.5, 0).
    const btVector3 frameOrigin = ToBullet(m_massFrameTransform.getTranslation());
    int child = 0;
    for (PPhysicsShape* shape : m_shapes) {
        // Empty entries must be skipped just as in the loop above, or the child index would no
        // longer match the shape.
        if (!shape) continue;
        // Replaces the scale AddChild may have set: a shape scale of 2 under a body scale of 3
        // gives 6. It comes before updateChildTransform, which recomputes the compound's bounds
        // and so takes in the new size.
        m_compoundShape->getChildShape(child)->setLocalScaling(ToBullet(mulPerElem(shape->m_scale, m_scale)));
        btTransform transform = m_compoundShape->getChildTransform(child);
        transform.setOrigin(transform.getOrigin() - frameOrigin);
        m_compoundShape->updateChildTransform(child++, transform);
    }

    float mass = 0.0f;
    // Static and kinematic bodies keep zero mass and inertia, which Bullet treats as not movable
    // by forces.
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (m_rigidBodyType == ZE_RIGIDBODYTYPE_DYNAMIC) {
        if (lengthSqr(m_inertiaTensor) != 0.0f)
            inertia = ToBullet(m_inertiaTensor);
        else
            m_compoundShape->calculateLocalInertia(m_mass, inertia);
        // The body's own mass wins. If it is 0, the shapes' masses are added up, so shapes of 2
        // and 3 give 5.
        mass = m_mass != 0.0f ? m_mass : shapeMass;
    }

    // There is no motion state; the start transform is set by resetToInitialState below.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, m_compoundShape, inertia);
    info.m_linearDamping = m_linearDamping;
    info.m_angularDamping = m_angularDamping;
    // Bullet has one sliding friction value per body, and it is filled from the static friction.
    info.m_friction = material->m_staticFriction;
    info.m_restitution = material->m_restitution;
    m_bulletBody = NewBulletObject<btRigidBody>(info);
    if (!m_bulletBody) {
        delete m_compoundShape;  // a later build adds the children again
        m_compoundShape = nullptr;
        return PE_RESOURCE;
    }
    if (m_rigidBodyType != ZE_RIGIDBODYTYPE_DYNAMIC) m_bulletBody->setActivationState(ISLAND_SLEEPING);
    // Bullet stores this as a void pointer without a type, so whoever reads it back must cast to
    // exactly PPhysicsRigidBody.
    m_bulletBody->setUserPointer(self());
    // Comes before the reset because it gives an unassigned collision group its default, and the
    // reset puts an enabled body into the world with that group. The children were scaled above,
    // so the reset is told to leave them alone.
    changeRigidBodyType(m_rigidBodyType);
    resetToInitialState(false);
    return PE_NOERR;
}

// Sets Bullet's flags and activation for the type and fills in a collision group only where none
// was chosen. It does not write m_rigidBodyType, and an unknown type changes nothing. Without a
// Bullet body only the group can change; createBulletBody calls it again later.
PResult PPhysicsRigidBodyBullet::changeRigidBodyType(uint32_t type) {
    int flags = m_bulletBody ? m_bulletBody->getCollisionFlags() : 0;
    int activation;
    uint8_t unassignedBecomes;
    switch (type) {
        case ZE_RIGIDBODYTYPE_STATIC:
            flags = (flags | btCollisionObject::CF_STATIC_OBJECT) & ~btCollisionObject::CF_KINEMATIC_OBJECT;
            activation = ISLAND_SLEEPING;
            unassignedBecomes = ZE_COLLISIONGROUP_STATIC;
            break;
        case ZE_RIGIDBODYTYPE_DYNAMIC:
            flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
            activation = ACTIVE_TAG;
            unassignedBecomes = ZE_COLLISIONGROUP_DYNAMIC;
            break;
        case ZE_RIGIDBODYTYPE_KINEMATIC:
            flags = (flags | btCollisionObject::CF_KINEMATIC_OBJECT) & ~btCollisionObject::CF_STATIC_OBJECT;
            // The owner moves a kinematic body from outside, so Bullet must not put it to sleep
            // for seeming to rest.
            activation = DISABLE_DEACTIVATION;
            unassignedBecomes = ZE_COLLISIONGROUP_STATIC;
            break;
        default:
            return PE_UNKNOWN_ERROR;
    }
    if (m_bulletBody) {
        m_bulletBody->setCollisionFlags(flags);
        m_bulletBody->setActivationState(activation);
    }
    if (m_collisionGroup == ZE_COLLISIONGROUP_NONE) m_collisionGroup = unassignedBecomes;
    return PE_NOERR;
}

// Does nothing when the state stays the same, so a body is not added to Bullet twice. Without a
// world or a Bullet body only the flag changes.
void PPhysicsRigidBodyBullet::setEnabled(bool enable, bool current) {
    if (enable == current) return;
    if (btDiscreteDynamicsWorld* world = getModelBulletWorld(); world && m_bulletBody) {
        if (enable)
            addToBulletWorld();
        else
            world->removeRigidBody(m_bulletBody);
    }
    m_enabled = enable;
}

// Takes the body out and adds it again, which makes Bullet read its group and mask anew. A body
// that was disabled before comes out enabled.
void PPhysicsRigidBodyBullet::reinsertIntoWorld() {
    btDiscreteDynamicsWorld* world = getModelBulletWorld();
    if (m_enabled) {
        if (world && m_bulletBody) world->removeRigidBody(m_bulletBody);
        m_enabled = false;
    }
    addToBulletWorld();
    m_enabled = true;
}

// Puts velocities and transform back to their initial values, and the child scales too if asked.
// An enabled body is taken out of the world meanwhile and enters again at its new place; a
// disabled one stays out. Without a Bullet body it succeeds and does nothing.
PResult PPhysicsRigidBodyBullet::resetToInitialState(bool resetShapes) {
    if (!m_bulletBody) return PE_NOERR;
    const bool wasEnabled = m_enabled;
    if (m_enabled) {
        if (btDiscreteDynamicsWorld* world = getModelBulletWorld()) world->removeRigidBody(m_bulletBody);
        m_enabled = false;
    }
    m_bulletBody->setLinearVelocity(ToBullet(m_initialLinearVelocity));
    m_bulletBody->setAngularVelocity(ToBullet(m_initialAngularVelocity));
    const btQuaternion rotation = ToBullet(m_initialOrientation);
    btTransform transform(rotation, ToBullet(m_initialPosition));
    // The initial position is that of the target, while Bullet wants the centre of mass, so the
    // mass frame's offset is rotated and added. At (10, 0, 0), turned 90 degrees about z, an
    // offset of (1, 0, 0) gives (10, 1, 0).
    transform.setOrigin(transform.getOrigin() + transform.getBasis() * ToBullet(m_massFrameTransform.getTranslation()));
    m_bulletBody->setCenterOfMassTransform(transform);
    if (resetShapes && m_compoundShape) {
        int child = 0;
        for (PPhysicsShape* shape : m_shapes) {
            // The second test guards against shapes present in the array that never became
            // children of the compound.
            if (!shape || child >= m_compoundShape->getNumChildShapes()) continue;
            m_compoundShape->getChildShape(child++)->setLocalScaling(ToBullet(mulPerElem(shape->m_scale, m_scale)));
        }
        // Scaling a child does not tell the compound, so its bounds would keep the old size
        // without this.
        m_compoundShape->recalculateLocalAabb();
    }
    if (wasEnabled) {
        addToBulletWorld();
        m_enabled = true;
        m_bulletBody->activate();
    }
    return PE_NOERR;
}

void PPhysicsRigidBodyBullet::setMass(float mass) {
    m_mass = mass;
    if (!m_bulletBody) return;
    // Bullet keeps only the inverse inertia, so it is inverted back to be handed over with the new
    // mass: 0.5 becomes 2. A zero means the axis cannot turn and stays zero, which also avoids a
    // division by zero. The inertia keeps its value and is not scaled with the mass.
    const btVector3 inverse = m_bulletBody->getInvInertiaDiagLocal();
    const btVector3 inertia(inverse.x() != 0.0f ? 1.0f / inverse.x() : 0.0f,
                            inverse.y() != 0.0f ? 1.0f / inverse.y() : 0.0f,
                            inverse.z() != 0.0f ? 1.0f / inverse.z() : 0.0f);
    m_bulletBody->setMassProps(mass, inertia);
}

// Bullet sets both dampings in one call, so the other one is passed again from its member. Without
// a body the value waits there for createBulletBody.
void PPhysicsRigidBodyBullet::setLinearDamping(float damping) {
    m_linearDamping = damping;
    if (m_bulletBody) m_bulletBody->setDamping(m_linearDamping, m_angularDamping);
}

void PPhysicsRigidBodyBullet::setAngularDamping(float damping) {
    m_angularDamping = damping;
    if (m_bulletBody) m_bulletBody->setDamping(m_linearDamping, m_angularDamping);
}

// A null material is stored, but an existing body keeps the friction and restitution it had.
void PPhysicsRigidBodyBullet::setMaterial(PPhysicsMaterial* material) {
    m_material = material;
    if (m_bulletBody && material) {
        m_bulletBody->setFriction(material->m_staticFriction);
        m_bulletBody->setRestitution(material->m_restitution);
    }
}

// The scale is the product of the node's and the parent's column lengths: 2 under a parent of 3
// gives 6. It reaches the child shapes when the body is built or reset together with its shapes. A
// null node leaves the scale as it was.
void PPhysicsRigidBodyBullet::setTargetNode(PScene::PNode* node, const Matrix4* parentMatrix) {
    m_targetNode = node;
    if (!node) return;
    Vector3 scale = ColumnLengths(node->getLocalMatrix());
    if (node->getParent() && parentMatrix) scale = mulPerElem(scale, ColumnLengths(*parentMatrix));
    m_scale = scale;
}

void PPhysicsRigidBodyBullet::setMassFrameTransform(const Matrix4& frame) {
    if (m_bulletBody) {
        // Old frame minus new, as the children already have the old one subtracted. Moving the
        // frame from 0 to (0, 1, 0) shifts a child from (0, 2, 0) to (0, 1, 0), and the body's
        // origin rises by 1 below, so the child stays in place in the world.
        const btVector3 delta = ToBullet(m_massFrameTransform.getTranslation() - frame.getTranslation());
        if (m_compoundShape) {
            for (int i = 0; i < m_compoundShape->getNumChildShapes(); ++i) {
                btTransform child = m_compoundShape->getChildTransform(i);
                child.setOrigin(child.getOrigin() + delta);
                m_compoundShape->updateChildTransform(i, child);
            }
        }
        // The node comes before the world matrix; with neither of them the body is placed relative
        // to the origin.
        Matrix4 target = Matrix4::identity();
        if (m_targetNode)
            target = m_targetNode->getLocalMatrix();
        else if (m_targetWorldMatrix)
            target = m_targetWorldMatrix->getMatrix4();
        btTransform transform = TransformFromMatrix(target);
        transform.setOrigin(transform.getOrigin() + transform.getBasis() * ToBullet(frame.getTranslation()));
        m_bulletBody->setCenterOfMassTransform(transform);
        m_bulletBody->activate();
    }
    // Stored last, since the shift above is worked out from the old frame.
    Matrix4ToMatrix4x3(&m_massFrameTransform, &frame);
}

// Changes the velocity by impulse times inverse mass: 10 on a mass of 2 adds 5. A body of zero
// mass has an inverse of 0 and does not react. The linear factor can block single axes.
void PPhysicsRigidBodyBullet::applyLinearImpulse(const Vector3& impulse) {
    if (!m_bulletBody) return;
    m_bulletBody->setLinearVelocity(m_bulletBody->getLinearVelocity() +
                                    ToBullet(impulse) * m_bulletBody->getLinearFactor() * m_bulletBody->getInvMass());
    // A sleeping body is not moved by the simulation, so the new velocity needs it awake.
    m_bulletBody->activate();
}

void PPhysicsRigidBodyBullet::applyAngularImpulse(const Vector3& impulse) {
    if (!m_bulletBody) return;
    // The inverse inertia is taken in world space, as the impulse is given in world axes.
    m_bulletBody->setAngularVelocity(m_bulletBody->getAngularVelocity() + m_bulletBody->getInvInertiaTensorWorld() *
                                                                              ToBullet(impulse) *
                                                                              m_bulletBody->getAngularFactor());
    m_bulletBody->activate();
}

// ---- Final class: the script methods ----

PResult PPhysicsRigidBody::enable() {
    setEnabled(true, m_enabled);
    return PE_NOERR;
}

PResult PPhysicsRigidBody::disable() {
    setEnabled(false, m_enabled);
    return PE_NOERR;
}

PResult PPhysicsRigidBody::reset() {
    return resetToInitialState(true);
}

// Compares the new type with the old one to decide whether the body enters or leaves the world's
// kinematic list, so m_rigidBodyType may only be written after that. Without a world there is no
// list to keep.
PResult PPhysicsRigidBody::changeTypeKeepingLists(uint8_t type) {
    PPhysicsWorld* world = m_model ? m_model->m_world : nullptr;
    if (world) {
        if (type == ZE_RIGIDBODYTYPE_KINEMATIC && m_rigidBodyType != ZE_RIGIDBODYTYPE_KINEMATIC) {
            // Linking a body that is already in the list would overwrite its link and could close
            // the list into a loop, so it is looked for first.
            bool listed = false;
            for (PPhysicsRigidBody* b = world->m_kinematicRigidBodies; b && !listed; b = b->m_nextKinematicRigidBody)
                listed = b == this;
            if (!listed) {
                m_nextKinematicRigidBody = world->m_kinematicRigidBodies;
                world->m_kinematicRigidBodies = this;
            }
        } else if (type != ZE_RIGIDBODYTYPE_KINEMATIC && m_rigidBodyType == ZE_RIGIDBODYTYPE_KINEMATIC) {
            world->removeFromKinematicList(this);
        }
    }
    changeRigidBodyType(type);
    m_rigidBodyType = type;
    return PE_NOERR;
}

// ---- Models ----

PPhysicsModel::~PPhysicsModel() {
    // The world lets go of the model while the model still has its body list.
    if (m_world) m_world->removeModel(this);
    // The bodies are not deleted, only released. Their m_model must become null, because their own
    // destructor would otherwise reach into this model after it is gone.
    for (PPhysicsRigidBody* body = m_rigidBodies; body; body = body->m_next) {
        if (body->m_model != this) continue;  // a copy's list is the original's
        if (m_world) m_world->removeFromKinematicList(body);
        body->m_model = nullptr;
    }
}

// Moves a body here from the model it was in, if there was one. A body that already belongs to
// this model is not linked again but is still handed to the world.
PResult PPhysicsModel::addRigidBody(PPhysicsRigidBody* body) {
    if (!body) return PE_NULL_POINTER;
    PPhysicsModel* old = body->m_model;
    if (old != this) {
        if (old) {
            for (PPhysicsRigidBody** link = &old->m_rigidBodies; *link; link = &(*link)->m_next) {
                if (*link == body) {
                    *link = body->m_next;
                    break;
                }
            }
            // Must come before m_model changes below, because the old Bullet world is found
            // through it.
            btDiscreteDynamicsWorld* oldWorld = body->getModelBulletWorld();
            if (oldWorld && body->m_bulletBody) oldWorld->removeRigidBody(body->m_bulletBody);
        }
        // Listed once only: a body already in this model stays where it is.
        body->m_next = m_rigidBodies;
        m_rigidBodies = body;
        body->m_model = this;
    }
    if (m_world) m_world->addRigidBody(body);
    return PE_NOERR;
}

}  // namespace Zodiv::PPhysics
