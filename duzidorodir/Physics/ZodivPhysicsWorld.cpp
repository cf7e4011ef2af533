// The physics world: its Bullet objects, the step and its handshake, the
// write-back of results, collision groups, collision reports, and the
// models, bodies and controllers that it holds.
#include "Physics/ZodivPhysicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Scene/ZodivSceneClassKinds.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivPhysicsBullet.h"
#include "ZodivPhysicsOwner.h"
#include "ZodivPhysicsTarget.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PPhysics {

using namespace Vectormath::Aos;
using namespace PInternal;

// ---- Reflection ----

ZODIV_CONCRETE_CLASS(PRaycastResult, PBase) {
    ZODIV_MEMBER(m_contactPoint, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_contactNormal, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_collisionObject, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_collisionObjectClassDescriptor, PCLASSMEMBER_HIDDEN);
}

namespace {
// Builds the record in storage that the caller supplies, so nothing is allocated and there is no
// failure to report.
bool ConstructCallbackData(void* blockStart) {
    new (blockStart) PPhysicsCallbackData();
    return true;
}
}  // namespace

// Scripts read and write its three members.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PPhysicsCallbackData, PBase, ConstructCallbackData, nullptr) {
    ZODIV_MEMBER(m_collisionObjectA);
    ZODIV_MEMBER(m_collisionObjectB);
    ZODIV_MEMBER(m_amount);
}

// The lists, gravity, time step and bounds are the reflected state of a world; the Bullet objects
// are built from it afterwards by createBulletWorld.
ZODIV_CONCRETE_CLASS(PPhysicsWorldBase, PBase) {
    ZODIV_MEMBER(m_models, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_gravity, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_timeStep, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_worldMin, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_worldMax, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_characterControllers, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_kinematicRigidBodies, PCLASSMEMBER_HIDDEN);
}

// Registers no members of its own: the Bullet pointers and the collision masks are not reflected.
ZODIV_CONCRETE_CLASS(PPhysicsWorldBullet, PPhysicsWorldBase) {}

ZODIV_LOAD_HOOKED_CLASS(PPhysicsWorld, PPhysicsWorldBullet) {
    ZODIV_SCRIPT_METHOD(castRayFromScript);
    ZODIV_SCRIPT_METHOD(castSphereFromScript);
    ZODIV_SCRIPT_METHOD(castSphereFromScriptWithCollisionGroup);
    ZODIV_SCRIPT_METHOD(castRayFromScriptWithCollisionGroup);
    ZODIV_SCRIPT_METHOD(addAsyncRaycastFromScriptWithCollisionGroup);
    ZODIV_SCRIPT_METHOD(getAsyncRaycastResultFromScript);
    ZODIV_SCRIPT_METHOD(addSphereShapecastFromScriptWithCollisionGroup);
    ZODIV_SCRIPT_METHOD(getAsyncSphereShapecastResultFromScript);
}

namespace {

// Passed to btAxisSweep3 as its handle limit, which bounds how many objects the broadphase can
// hold at once.
constexpr uint32_t kAxisSweepHandles = 16384;

// Walks the whole list by address; a null item is never found.
template <class T>
bool IsListed(T* head, const T* item) {
    for (T* i = head; i; i = i->m_next)
        if (i == item) return true;
    return false;
}

// Walks the links rather than the items, so the head needs no special case: in a, b, c, removing b
// makes a's m_next point to c. The removed item keeps its own m_next, which the callers clear.
template <class T>
bool Unlink(T** head, const T* item) {
    for (T** link = head; *link; link = &(*link)->m_next) {
        if (*link == item) {
            *link = item->m_next;
            return true;
        }
    }
    return false;
}

// Every controller of a world's list came in through addCharacterController.
PPhysicsCharacterControllerBullet* BulletLayer(PPhysicsCharacterControllerBase* controller) {
    return static_cast<PPhysicsCharacterControllerBullet*>(controller);
}

}  // namespace

// ---- Construction ----

PPhysicsWorldBase::PPhysicsWorldBase() : m_gravity(0.0f, -9.8f, 0.0f), m_worldMin(-5000.0f), m_worldMax(5000.0f) {}

PPhysicsWorldBullet::PPhysicsWorldBullet() {
    // Bit g of mask m says that group m may meet group g, so all groups meet at first. Clearing
    // bit 1 turns the static mask into 0xFFFD, and the character mask 0x0003 leaves bits 0 and 1,
    // dynamic and static.
    for (uint16_t& mask : m_collisionMasks) mask = 0xFFFF;
    // Static bodies never meet static bodies; characters meet only dynamic and static ones.
    m_collisionMasks[PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_STATIC] &= ~uint16_t(1u << 1);
    m_collisionMasks[PPhysicsRigidBodyBase::ZE_COLLISIONGROUP_CHARACTER] = 0x0003;
}

// The base copy takes the list heads too, while the listed models and controllers still name the
// source in m_world. The removeAll functions test that name, so destroying the copy does not
// detach them from the source. The Bullet objects are not copied.
PPhysicsWorldBullet::PPhysicsWorldBullet(const PPhysicsWorldBullet& other) : PPhysicsWorldBase(other) {
    for (uint32_t i = 0; i < 16; ++i) m_collisionMasks[i] = other.m_collisionMasks[i];
    // The queues are the copy's own and empty: the source's counts would
    // name entries past the copy's arrays.
    m_processedRayCount = m_queuedRayCount = 0;
    m_processedShapecastCount = m_queuedShapecastCount = 0;
}

PPhysicsWorldBullet& PPhysicsWorldBullet::operator=(const PPhysicsWorldBullet& other) {
    // The counts go with the queues, which stay the target's.
    const uint32_t counts[4] = {m_processedRayCount, m_queuedRayCount, m_processedShapecastCount,
                                m_queuedShapecastCount};
    // This overwrites the four counts along with the rest of the base, which is why they were
    // saved above and are put back below.
    PPhysicsWorldBase::operator=(other);
    m_processedRayCount = counts[0];
    m_queuedRayCount = counts[1];
    m_processedShapecastCount = counts[2];
    m_queuedShapecastCount = counts[3];
    for (uint32_t i = 0; i < 16; ++i) m_collisionMasks[i] = other.m_collisionMasks[i];
    return *this;
}

// Models and controllers outlive the world: they are let go first, so that
// nothing points at a world that is gone.
PPhysicsWorldBullet::~PPhysicsWorldBullet() {
    // Readers of the stepped world must not find a world that is gone.
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    if (backEnd->m_worldToStep == this) backEnd->m_worldToStep = nullptr;
    // Controllers and models have to go while the Bullet world still exists, because detaching
    // them takes their objects out of it.
    removeAllCharacterControllers();
    removeAllModels();
    releaseBulletWorld();
    // Queued shapecasts own their shapes, and releaseBulletWorld frees only the ray queues. The
    // second bound keeps the loop inside the array should the count exceed it.
    for (uint32_t i = 0; i < m_queuedShapecastCount && i < m_shapeQueries.getCount(); ++i) {
        delete m_shapeQueries[i].m_shape;
        m_shapeQueries[i].m_shape = nullptr;
    }
}

// The cast is unchecked and holds only for an object created as a PPhysicsWorld; models, bodies
// and controllers store the result as their world.
PPhysicsWorld* PPhysicsWorldBullet::self() {
    return static_cast<PPhysicsWorld*>(this);
}

// ---- The Bullet world ----

PResult PPhysicsWorldBullet::createBulletWorld() {
    // Makes repeated calls harmless, so the functions that add things can call this without asking
    // whether a world exists.
    if (m_bulletWorld || m_broadphase) return PE_NOERR;
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    // These three parts belong to the back end and are shared by its worlds; releaseBulletWorld
    // therefore leaves them alone.
    if (!backEnd->m_dispatcher || !backEnd->m_solver || !backEnd->m_collisionConfiguration) return PE_NOT_INITIALIZED;
    // The sweep's bounds are fixed here: m_worldMin and m_worldMax must be set before.
    // A refused part takes the parts made before it along: a half-made world
    // would pass the check above as made.
    m_broadphase =
        NewBulletObject<btAxisSweep3>(ToBullet(m_worldMin), ToBullet(m_worldMax), kAxisSweepHandles, nullptr, false);
    if (!m_broadphase) return PE_RESOURCE;
    m_ghostPairCallback = new (std::nothrow) btGhostPairCallback();  // plain new and delete, not Bullet's
    if (!m_ghostPairCallback) {
        releaseBulletWorld();
        return PE_RESOURCE;
    }
    // Bullet's ghost objects learn of their overlapping pairs through this callback; without it a
    // ghost object's pair list would stay empty.
    m_broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_ghostPairCallback);
    m_bulletWorld = NewBulletObject<btDiscreteDynamicsWorld>(backEnd->m_dispatcher, m_broadphase, backEnd->m_solver,
                                                             backEnd->m_collisionConfiguration);
    if (!m_bulletWorld) {
        releaseBulletWorld();
        return PE_RESOURCE;
    }
    m_bulletWorld->getDispatchInfo().m_enableSPU = false;
    // The last argument asks for the call after each sub-step, not before it, so the solver's
    // impulses are already in the contact points. No user pointer is given: the callback finds its
    // world through the back end.
    m_bulletWorld->setInternalTickCallback(internalTickCallback, nullptr, false);
    m_bulletWorld->setGravity(ToBullet(m_gravity));
    // A capacity of zero skips the queues, and the world is still complete.
    if (const uint32_t capacity = backEnd->m_asyncQueryCapacity) {
        // Without its queues the world is not made: the check above would take a kept one as whole.
        if (m_rayQueries.resize(capacity) != PE_NOERR || m_rayResults.resize(capacity) != PE_NOERR) {
            releaseBulletWorld();
            return PE_RESOURCE;
        }
        m_queuedRayCount = 0;
    }
    return PE_NOERR;
}

// Also cleans up after a half-made world: deleting a null pointer does nothing, and every pointer
// is cleared, so a second call is harmless and createBulletWorld can start afresh.
PResult PPhysicsWorldBullet::releaseBulletWorld() {
    // Characters would otherwise keep a Bullet world that is gone.
    for (PPhysicsCharacterControllerBase* c = m_characterControllers; c; c = c->m_next)
        if (m_bulletWorld && BulletLayer(c)->m_bulletWorld == m_bulletWorld) BulletLayer(c)->setBulletWorld(nullptr);
    // The order matters: the Bullet world's destructor still takes the remaining objects out of
    // the broadphase, and the broadphase's pair cache refers to the callback.
    delete m_bulletWorld;
    delete m_broadphase;
    delete m_ghostPairCallback;
    m_bulletWorld = nullptr;
    m_broadphase = nullptr;
    m_ghostPairCallback = nullptr;
    m_rayQueries.resize(0);
    m_rayResults.resize(0);
    // The counts would otherwise name entries of the freed arrays.
    m_queuedRayCount = 0;
    m_processedRayCount = 0;
    return PE_NOERR;
}

// The value is kept even without a Bullet world, and createBulletWorld applies it when one is
// made.
void PPhysicsWorldBullet::setGravity(const Vector3& gravity) {
    m_gravity = Vector3(gravity.getX(), gravity.getY(), gravity.getZ());
    if (m_bulletWorld) m_bulletWorld->setGravity(ToBullet(m_gravity));
}

// Indices outside the sixteen masks would write past them: refused.
PResult PPhysicsWorldBullet::enableCollisionBetweenGroups(int32_t a, int32_t b) {
    if (a < 0 || a > 15 || b < 0 || b > 15) return PE_INVALID;
    // Both masks change, so the relation stays symmetric: for groups 3 and 1, mask 3 gains 0x0002
    // and mask 1 gains 0x0008.
    m_collisionMasks[a] |= uint16_t(1u << b);
    m_collisionMasks[b] |= uint16_t(1u << a);
    return PE_NOERR;
}

PResult PPhysicsWorldBullet::disableCollisionBetweenGroups(int32_t a, int32_t b) {
    if (a < 0 || a > 15 || b < 0 || b > 15) return PE_INVALID;
    // Clears the same two bits that enabling sets: for groups 0 and 3, a full mask 0 becomes
    // 0xFFF7 and a full mask 3 becomes 0xFFFE. With a equal to b, one bit is cleared twice.
    m_collisionMasks[a] &= uint16_t(~(1u << b));
    m_collisionMasks[b] &= uint16_t(~(1u << a));
    return PE_NOERR;
}

// ---- The step ----

// Kinematic bodies follow their targets before the step; scale stays out of Bullet.
void PPhysicsWorldBullet::copyKinematicTargets() {
    for (PPhysicsRigidBody* body = m_kinematicRigidBodies; body; body = body->m_nextKinematicRigidBody) {
        btRigidBody* bulletBody = body->m_bulletBody;
        // The list is kept by the engine's body type, so Bullet's own flag is checked as well: a
        // body that Bullet does not treat as kinematic must not be moved by hand.
        if (!bulletBody || !(bulletBody->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT)) continue;
        const PPhysicsRigidBody* owner = static_cast<const PPhysicsRigidBody*>(bulletBody->getUserPointer());
        if (!owner || (!owner->m_targetNode && !owner->m_targetWorldMatrix)) continue;
        Matrix4 target;
        if (owner->m_targetNode) {
            // A node that has its own world matrix supplies it directly; otherwise the matrix is
            // worked out through the node's parents.
            if (const PWorldMatrix* own = owner->m_targetNode->getLocalToWorldMatrix())
                target = own->getMatrix4();
            else
                PScene::PNode::CalculateWorldMatrix(owner->m_targetNode, &target);
        } else {
            target = owner->m_targetWorldMatrix->getMatrix4();
        }
        bulletBody->setWorldTransform(TransformFromMatrix(target));
    }
}

// Hands one step to the simulation thread and returns without waiting. On success the caller goes
// on to waitForSimulation and then applySimulationResults.
PResult PPhysicsWorldBullet::beginStep(float timeStep, float fixedTimeStep) {
    if (!m_broadphase) {
        // Nothing to step and nothing to hit: the casts queued this frame are
        // answered as misses here, as the simulation thread would answer
        // them, or the queues would grow by every frame's casts.
        processAsyncQueries();
        clearAsyncQueries();
        ++m_stepCount;
        return PE_NOT_INITIALIZED;
    }
    // Done before the start signal, while this step is not yet running, so the bodies are not
    // moved under the simulation.
    copyKinematicTargets();
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    if (!backEnd->m_running) return PE_NOT_INITIALIZED;
    backEnd->m_timeStep = timeStep;
    // A fixed step of zero means one step of the full length: beginStep(0.02f, 0.0f) stores 0.02
    // in both fields.
    backEnd->m_fixedTimeStep = fixedTimeStep == 0.0f ? timeStep : fixedTimeStep;
    backEnd->m_worldToStep = this;
    // Released last: the simulation thread may run as soon as it is signalled and must find the
    // times and the world already set.
    backEnd->m_startSignal.release(1);
    return PE_NOERR;
}

// Call it only after a beginStep that returned PE_NOERR, since the failing paths release no start
// signal for this wait to answer. Without a running simulation thread it returns at once.
PResult PPhysicsWorldBullet::waitForSimulation() {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    if (!backEnd->m_running) return PE_NOT_INITIALIZED;
    backEnd->m_doneSignal.wait();
    return PE_NOERR;
}

// Copies the finished step to the scene, so it belongs after waitForSimulation, when the
// simulation thread no longer changes the transforms. Controllers come first, then the bodies that
// Bullet moved itself.
PResult PPhysicsWorldBullet::applySimulationResults() {
    if (!m_bulletWorld) return PE_NOT_INITIALIZED;
    for (PPhysicsCharacterControllerBase* c = m_characterControllers; c; c = c->m_next)
        WriteTarget(c->m_targetNode, c->m_targetWorldMatrix, BulletLayer(c)->m_renderMatrix);

    const btCollisionObjectArray& objects = m_bulletWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btRigidBody* body = btRigidBody::upcast(objects[i]);
        // Ghost objects share this array and are not rigid bodies; upcast returns null for them.
        if (!body) continue;
        const PPhysicsRigidBody* owner = static_cast<const PPhysicsRigidBody*>(body->getUserPointer());
        // Static bodies do not move, and kinematic ones take their transform from the target, so
        // writing back would turn input into output.
        if (!owner || (body->getCollisionFlags() &
                       (btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT)))
            continue;
        // A sleeping body has not moved; leaving its target alone also saves the matrix work.
        if (body->getActivationState() == ISLAND_SLEEPING) continue;
        if (!owner->m_targetNode && !owner->m_targetWorldMatrix) continue;
        btTransform transform = body->getWorldTransform();
        // The compound is built around the centre of mass; the target wants the body's origin.
        const btCollisionShape* shape = body->getCollisionShape();
        // The offset is rotated into world space before it is subtracted. With no rotation, a
        // centre at (5, 0, 0) and a mass frame translation of (0, 1, 0), the target gets (5, -1,
        // 0).
        if (shape && shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
            static_cast<const btCompoundShape*>(shape)->getNumChildShapes() > 0)
            transform.setOrigin(transform.getOrigin() -
                                transform.getBasis() * ToBullet(owner->m_massFrameTransform.getTranslation()));
        // Bullet's transform carries no scale, so the body's own is put back here. On the
        // right-hand side it acts along the body's local axes, before rotation and translation.
        const Matrix4 m = MatrixFromTransform(transform) * Matrix4::scale(owner->m_scale);
        WriteTarget(owner->m_targetNode, owner->m_targetWorldMatrix, m);
    }
    // Comes after the write-back, so whatever it runs finds this step's matrices in the targets.
    flushCollisionScripts();
    return PE_NOERR;
}

// ---- Collision reports (simulation thread) ----

PTypedObject PInternal::OwnerOf(const btCollisionObject* object) {
    // Stays empty for a null object, one without a user pointer, or one that is neither a rigid
    // body nor a ghost object. The user pointer must have been stored as exactly the type it is
    // cast to here, as a cast from void* adjusts nothing.
    PTypedObject owner;
    if (!object || !object->getUserPointer()) return owner;
    if (btRigidBody::upcast(object)) {
        owner.m_object = static_cast<PPhysicsRigidBody*>(object->getUserPointer());
        owner.m_classDescriptor = GetTypeDescriptor<PPhysicsRigidBody>();
    } else if (btGhostObject::upcast(object)) {
        owner.m_object = static_cast<PPhysicsCharacterController*>(object->getUserPointer());
        owner.m_classDescriptor = GetTypeDescriptor<PPhysicsCharacterController>();
    }
    return owner;
}

namespace {

// Controllers and empty owners are passed over here, though they still appear in the record that
// the other side receives. The script handler runs before the native callback.
void ReportToRigidBody(PPhysicsWorldBullet* world, const PTypedObject& object, const PPhysicsCallbackData& record) {
    if (!object.m_object || !object.m_classDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>())) return;
    CallScriptCollisionHandler(world, object, record);
    const PPhysicsRigidBody* body = static_cast<const PPhysicsRigidBody*>(object.m_object);
    if (body->m_collisionCallback) body->m_collisionCallback(record, body->m_collisionCallbackUserData);
}

}  // namespace

// After every internal sub-step: each new penetrating contact (lifetime 1) is
// reported to the rigid bodies of the pair, A first.
void PPhysicsWorldBullet::internalTickCallback(btDynamicsWorld* world, float) {
    // Bullet passes only its own world, so the engine's world is taken from the back end, where
    // beginStep put it.
    PPhysicsWorldBullet* stepped = PPhysicsInterface::GetInstance()->m_worldToStep;
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        for (int j = 0; j < manifold->getNumContacts(); ++j) {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            // A depth of -0.01 with lifetime 1 is reported; the same point at lifetime 2 is not,
            // nor is a point at distance 0. A lasting contact is thus reported once and not in
            // every sub-step.
            if (point.getDistance() >= 0.0f || point.getLifeTime() != 1) continue;
            PPhysicsCallbackData record;
            record.m_collisionObjectA = OwnerOf(manifold->getBody0());
            record.m_collisionObjectB = OwnerOf(manifold->getBody1());
            record.m_amount = point.getAppliedImpulse();
            // Both sides get the same record with A and B unswapped, so a handler has to compare
            // the objects to learn which one it is.
            ReportToRigidBody(stepped, record.m_collisionObjectA, record);
            ReportToRigidBody(stepped, record.m_collisionObjectB, record);
        }
    }
}

// ---- Models and bodies ----

PResult PPhysicsWorldBullet::addRigidBody(PPhysicsRigidBody* body) {
    // Rebuilds the Bullet body and enters it again if it was enabled. The old body leaves Bullet
    // first, because createBulletBody may replace it and a world must not keep a pointer to a
    // deleted body.
    if (!body) return PE_NULL_POINTER;
    if (m_bulletWorld && body->m_bulletBody) m_bulletWorld->removeRigidBody(body->m_bulletBody);
    const bool wasEnabled = body->m_enabled;
    if (wasEnabled) {
        if (btDiscreteDynamicsWorld* modelWorld = body->getModelBulletWorld(); modelWorld && body->m_bulletBody)
            modelWorld->removeRigidBody(body->m_bulletBody);
        body->m_enabled = false;
    }
    PResult result = body->createBulletBody();
    if (result == PE_NOERR) result = createBulletWorld();
    // A body that could not be built keeps its flag, to enter Bullet once it can.
    if (result != PE_NOERR || !m_bulletWorld) {
        body->m_enabled = wasEnabled;
        return result;
    }
    // A disabled body ends here built but outside the simulation, ready to be enabled later.
    if (wasEnabled) body->setEnabled(true, false);
    return PE_NOERR;
}

// Leaves m_enabled as it is, so a later addRigidBody knows that the body should enter Bullet
// again. A body whose model lives in a different Bullet world is not taken out of that one.
PResult PPhysicsWorldBullet::removeRigidBody(PPhysicsRigidBody* body) {
    forgetCollisionScriptsOf(body);
    if (body && body->m_bulletBody && m_bulletWorld && body->getModelBulletWorld() == m_bulletWorld)
        m_bulletWorld->removeRigidBody(body->m_bulletBody);
    return PE_NOERR;
}

// A body that is not in the list is left as it is, so callers need not check first.
void PPhysicsWorldBullet::removeFromKinematicList(PPhysicsRigidBody* body) {
    for (PPhysicsRigidBody** link = &m_kinematicRigidBodies; *link; link = &(*link)->m_nextKinematicRigidBody) {
        if (*link == body) {
            *link = body->m_nextKinematicRigidBody;
            body->m_nextKinematicRigidBody = nullptr;
            return;
        }
    }
}

PResult PPhysicsWorldBullet::prepareForModel(PPhysicsModel* model) {
    // A model whose world already uses this very Bullet world is refused, which keeps its bodies
    // from being entered twice.
    if (model->m_world && m_bulletWorld && model->m_world->m_bulletWorld == m_bulletWorld) return PE_UNKNOWN_ERROR;
    return createBulletWorld();
}

PResult PPhysicsWorldBullet::addModel(PPhysicsModel* model) {
    if (!model) return PE_NULL_POINTER;
    // Linking a listed model again would break the list: if it were the head, its m_next would
    // point to itself and the walks would not end.
    if (IsListed(m_models, model)) return PE_NOERR;
    // A model has a single m_next, so it can be in one world's list at a time and the old world
    // must unlink it first.
    if (model->m_world && model->m_world != this) model->m_world->removeModel(model);
    if (prepareForModel(model) != PE_NOERR) return PE_NOERR;
    model->m_next = m_models;
    m_models = model;
    // Set before the bodies are added, because a body reaches its Bullet world through its model.
    model->m_world = self();
    PResult first = PE_NOERR;
    for (PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next) {
        if (body->m_rigidBodyType == PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_KINEMATIC) {
            removeFromKinematicList(body);  // listed once
            body->m_nextKinematicRigidBody = m_kinematicRigidBodies;
            m_kinematicRigidBodies = body;
        }
        if (!body->m_model) body->m_model = model;
        const PResult result = addRigidBody(body);
        body->m_model->m_world = self();
        // One failing body does not stop the others: the model stays listed and the first error is
        // returned.
        if (first == PE_NOERR) first = result;
    }
    return first;
}

// Unlinking doubles as the membership test, so a model of another world is left untouched.
PResult PPhysicsWorldBullet::removeModel(PPhysicsModel* model) {
    if (!model || !model->m_world || !Unlink(&m_models, model)) return PE_NOERR;
    for (PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next) {
        removeFromKinematicList(body);
        removeRigidBody(body);
        // Cleared only after removeRigidBody, which still needs the model to find the body's
        // Bullet world. A body that names a different model keeps it.
        if (body->m_model == model) body->m_model = nullptr;
    }
    model->m_world = nullptr;
    model->m_next = nullptr;
    return PE_NOERR;
}

// Serves models that are already in the list, as after loading, where addModel would return early.
// It stops at the first failure, while addModel carries on with the remaining bodies.
PResult PPhysicsWorldBullet::addAllModels() {
    for (PPhysicsModel* model = m_models; model; model = model->m_next) {
        for (PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next) {
            // A body must name its model before it is added, or it would not enter Bullet.
            if (!body->m_model) body->m_model = model;
            const PResult result = addRigidBody(body);
            body->m_model->m_world = self();
            if (result != PE_NOERR) return result;
        }
        model->m_world = self();
    }
    return PE_NOERR;
}

// Only models that name this world: a copy's lists are its original's.
PResult PPhysicsWorldBullet::removeAllModels() {
    PResult first = PE_NOERR;
    for (PPhysicsModel* model = m_models; model; model = model->m_next) {
        // A model that names another world is skipped together with its bodies, which are in that
        // world's simulation.
        if (model->m_world != this) continue;
        for (PPhysicsRigidBody* body = model->m_rigidBodies; body; body = body->m_next) {
            const PResult result = removeRigidBody(body);
            if (first == PE_NOERR) first = result;
        }
        model->m_world = nullptr;
    }
    return first;
}

// ---- Character controllers ----

PResult PPhysicsWorldBullet::addCharacterController(PPhysicsCharacterController* controller) {
    if (!controller) return PE_NULL_POINTER;
    if (IsListed(m_characterControllers, static_cast<PPhysicsCharacterControllerBase*>(controller))) return PE_NOERR;
    // Listed only once it can be simulated: a controller listed without
    // its Bullet parts would stay in the list after it goes.
    if (!controller->m_controller) {
        const PResult result = controller->createBulletObjects();
        if (result != PE_NOERR) return result;
    }
    if (!m_bulletWorld) {
        const PResult result = createBulletWorld();
        if (result != PE_NOERR) return result;
    }
    controller->m_next = m_characterControllers;
    m_characterControllers = controller;
    controller->m_world = self();
    // Comes last, when the controller has its Bullet objects and the world is known to exist.
    controller->setBulletWorld(m_bulletWorld);
    return PE_NOERR;
}

PResult PPhysicsWorldBullet::removeCharacterController(PPhysicsCharacterControllerBase* controller) {
    // A null controller or one outside this list counts as already removed and gives PE_NOERR.
    if (!controller || !Unlink(&m_characterControllers, controller)) return PE_NOERR;
    controller->m_next = nullptr;
    forgetCollisionScriptsOf(controller);
    PPhysicsCharacterControllerBullet* bullet = BulletLayer(controller);
    if (bullet->m_bulletWorld) bullet->setBulletWorld(nullptr);
    return PE_NOERR;
}

PResult PPhysicsWorldBullet::removeAllCharacterControllers() {
    PPhysicsCharacterControllerBase* controller = m_characterControllers;
    while (controller) {
        // Read beforehand, because removeCharacterController clears m_next and the walk would end
        // after one controller.
        PPhysicsCharacterControllerBase* next = controller->m_next;
        if (controller->m_world == this) {
            const PResult result = removeCharacterController(controller);
            if (result != PE_NOERR) return result;
            controller->m_world = nullptr;
        }
        controller = next;
    }
    return PE_NOERR;
}

// ---- After loading ----

PResult PPhysicsWorld::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        // The entry is untyped, so it is taken as a PBase first and only then cast down to the
        // world; null entries are skipped.
        void* base = list->objectAtIndex(i);
        if (base) static_cast<PPhysicsWorld*>(static_cast<PBase*>(base))->onClusterLoaded();
    }
    // A body that cannot be built stays out of the simulation; the cluster still loads.
    return PE_NOERR;
}

PResult PPhysicsWorld::onClusterLoaded() {
    // Without an initialized back end the loaded world stays plain data, and the load still
    // succeeds.
    if (!PPhysicsInterface::GetInstance()->m_initialized) return PE_NOERR;
    // Needs the loaded bounds and gravity, which is why it runs here and not in the constructor;
    // the models follow because their bodies need a Bullet world to enter.
    const PResult result = createBulletWorld();
    if (result != PE_NOERR) return result;
    return addAllModels();
}

}  // namespace Zodiv::PPhysics
