#pragma once
// The physics world: one Bullet dynamics world per PPhysicsWorld, stepped on
// the simulation thread once per frame in step with the game's update. The
// main thread keeps the order wait -> work -> applySimulationResults ->
// beginStep; between beginStep and the wait it touches neither the Bullet
// world nor its bodies nor the cast queues. There is no lock: the start and
// done signals of the back end carry the handshake.
//
// Casts: the closest body along a ray or a swept sphere, answered at once
// (castRay, castSphere) or queued for the next step and read by index in the
// frame after it.
#include <cstdint>

#include "Physics/ZodivPhysicsRigidBody.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivTypedObject.h"

class btAxisSweep3;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btGhostPairCallback;

namespace Zodiv::PPhysics {

class PPhysicsCharacterController;
class PPhysicsCharacterControllerBase;
class PPhysicsModel;
class PPhysicsRigidBody;
class PPhysicsShapeBase;

// The result of one cast. The fourth component of the contact point is the
// hit word: 1 after a hit, 0 after a miss (which changes nothing else).
class PRaycastResult : public PBase {
    ZODIV_CLASS(PRaycastResult);

public:
    Vectormath::Aos::Vector4 m_contactPoint{0.0f, 0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector4 m_contactNormal{0.0f, 0.0f, 0.0f, 0.0f};
    PBase* m_collisionObject = nullptr;
    PClassDescriptor* m_collisionObjectClassDescriptor = nullptr;
};

// The argument of collision scripts and native collision callbacks.
class PPhysicsCallbackData : public PBase {
    ZODIV_CLASS(PPhysicsCallbackData);

public:
    PTypedObject m_collisionObjectA;
    PTypedObject m_collisionObjectB;
    float m_amount = 0.0f;
};

class PPhysicsWorldBase : public PBase {
    ZODIV_CLASS(PPhysicsWorldBase);

public:
    PPhysicsWorldBase();

    Vectormath::Aos::Vector3 m_gravity;
    float m_timeStep = 1.0f;
    Vectormath::Aos::Vector3 m_worldMin;
    Vectormath::Aos::Vector3 m_worldMax;
    // 1 while a step started for this world has not been waited for. Its
    // users keep it: they clear it before waiting and set it when a step starts.
    int32_t m_stepInFlight = 0;
    uint32_t m_processedRayCount = 0;
    uint32_t m_queuedRayCount = 0;
    uint32_t m_processedShapecastCount = 0;
    uint32_t m_queuedShapecastCount = 0;
    PPhysicsModel* m_models = nullptr;
    PPhysicsCharacterControllerBase* m_characterControllers = nullptr;
    PPhysicsRigidBody* m_kinematicRigidBodies = nullptr;
};

// A queued ray: from, to and the collision-group index.
struct PPhysicsRayQuery {
    Vectormath::Aos::Vector3 m_from;
    Vectormath::Aos::Vector3 m_to;
    int32_t m_group;
};

// A queued shape sweep, with a copy of the shape that the cast owns.
struct PPhysicsShapeQuery {
    Vectormath::Aos::Vector3 m_from;
    Vectormath::Aos::Vector3 m_to;
    int32_t m_group;
    PPhysicsShapeBase* m_shape;
};

// One hit of a ray: how far along it (0 at its start, 1 at its end) and what
// it met, as a closest-hit cast reports it. Final: nothing beyond it was
// looked for. On a mesh: a cast from any point of the ray before it meets
// it the same (a cast at another body answers within that body's
// tolerance only).
struct PRayHit {
    float m_fraction;
    bool m_final;
    bool m_onMesh;
    PRaycastResult m_result;
};
// Whether the caller ends its search at this hit (castRayHits looks no further).
using PRayStopTest = bool (*)(const PRaycastResult& hit, void* context);

// A collision script found during a step, scheduled after it on the main thread.
struct PPhysicsPendingCollisionScript {
    PTypedObject m_object;
    PPhysicsCallbackData m_record;
};

class PPhysicsWorldBullet : public PPhysicsWorldBase {
    ZODIV_CLASS(PPhysicsWorldBullet);

public:
    PPhysicsWorldBullet();
    // A copy makes its own Bullet world and queues; an assignment keeps the target's.
    PPhysicsWorldBullet(const PPhysicsWorldBullet& other);
    PPhysicsWorldBullet& operator=(const PPhysicsWorldBullet& other);
    // Releases the Bullet objects, then the queues.
    ~PPhysicsWorldBullet();

    // ---- The Bullet world ----

    // 0 (also when it exists), 21 the back end has not started, 14 out of memory.
    PResult createBulletWorld();
    // Deletes the Bullet world, broadphase and ghost-pair callback and frees the ray queue; 0.
    PResult releaseBulletWorld();
    // Copies the kinematic targets into Bullet and starts a step on the
    // simulation thread: 0, or 21 without a broadphase or a running thread.
    // Without a broadphase there is nothing to hit: the queued casts are
    // answered as misses at once and the step counter moves on.
    PResult beginStep(float timeStep, float fixedTimeStep);
    // Blocks until the step in flight is done: 0, or 21 while the thread does not run.
    PResult waitForSimulation();
    // Writes the step's results into nodes and world matrices: 0, or 21 without a Bullet world.
    PResult applySimulationResults();
    void setGravity(const Vectormath::Aos::Vector3& gravity);
    // Sets (clears) bit b of mask a and bit a of mask b; bodies already in
    // Bullet keep their filter until they enter it again. 0.
    PResult enableCollisionBetweenGroups(int32_t a, int32_t b);
    PResult disableCollisionBetweenGroups(int32_t a, int32_t b);
    uint16_t getCollisionMask(uint32_t group) const { return group < 16 ? m_collisionMasks[group] : 0; }

    // ---- Models and bodies ----

    // 0 or the error of building the body or the Bullet world.
    PResult addRigidBody(PPhysicsRigidBody* body);
    // Takes the body out of this world's Bullet world; m_enabled stays. 0.
    PResult removeRigidBody(PPhysicsRigidBody* body);
    // 9 when the model already uses this Bullet world, else createBulletWorld's result.
    PResult prepareForModel(PPhysicsModel* model);
    PResult addModel(PPhysicsModel* model);
    PResult removeModel(PPhysicsModel* model);
    // Every body of every model into the Bullet world: 0 or the first error.
    PResult addAllModels();
    PResult removeAllModels();
    void removeFromKinematicList(PPhysicsRigidBody* body);

    // ---- Character controllers ----

    PResult addCharacterController(PPhysicsCharacterController* controller);
    // Unlinks it and takes it out of the Bullet world; m_world stays. 0.
    PResult removeCharacterController(PPhysicsCharacterControllerBase* controller);
    PResult removeAllCharacterControllers();

    // ---- Casts (main thread, no step in flight) ----

    // Closest hit along the ray for the group index (15: every group).
    bool castRay(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, PRaycastResult* result,
                 int32_t group);
    // The hits along the ray for the group, nearest first, in one cast: each
    // is what a closest-hit cast from a point of the ray before it (and past
    // the hits before it) reports. The list ends at the first hit that stops
    // accepts, or that lies on a body other than a triangle mesh (a cast
    // from inside such a body answers differently): that hit is final. At
    // most capacity are kept, the nearest; *complete is false when a hit
    // nearer than the final one (or than the end) was left out.
    uint32_t castRayHits(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, int32_t group,
                         PRayStopTest stops, void* context, PRayHit* hits, uint32_t capacity, bool* complete);
    // Closest hit of the shape (its Bullet shape convex) swept from one point to the other.
    bool castSphere(PPhysicsShapeBase* shape, const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                    PRaycastResult* result, int32_t group);
    // Queues a ray for the next step; its index comes back. 0, or 13 when the
    // queue cannot grow (nothing queued).
    PResult addAsyncRaycast(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, uint32_t* index,
                            int32_t group);
    // Queues a sweep of a copy of the shape: 0; 9 for a kind that cannot be
    // queued or a copy that cannot be made; 13 when the queue cannot grow.
    PResult addAsyncShapecast(const PPhysicsShapeBase* shape, const Vectormath::Aos::Vector3& from,
                              const Vectormath::Aos::Vector3& to, uint32_t* index, int32_t group);
    // The result of queued ray index of the last processing: whether it hit.
    bool getAsyncRaycastResult(uint32_t index, PRaycastResult* result) const;
    // Simulation thread, right after the step (or beginStep of a world
    // without a Bullet world).
    void processAsyncQueries();
    void clearAsyncQueries();
    uint32_t getRayCapacity() const { return m_rayQueries.getCount(); }
    uint32_t getShapecastCapacity() const { return m_shapeQueries.getCount(); }
    const PRaycastResult* getShapecastResult(uint32_t index) const {
        return index < m_processedShapecastCount ? &m_shapeResults[index] : nullptr;
    }

    btDiscreteDynamicsWorld* getBulletWorld() const { return m_bulletWorld; }

    // Bullet's internal tick: reports new penetrating contacts of rigid bodies.
    static void internalTickCallback(btDynamicsWorld* world, float timeStep);

    btDiscreteDynamicsWorld* m_bulletWorld = nullptr;
    btAxisSweep3* m_broadphase = nullptr;
    btGhostPairCallback* m_ghostPairCallback = nullptr;
    uint16_t m_collisionMasks[16];
    // Steps done, counted by the simulation thread after the step's queued
    // casts; its low bit tells queued-ray readers that their step has run.
    // Read it only while no step is in flight.
    uint32_t m_stepCount = 0;
    PArray<PPhysicsRayQuery> m_rayQueries;
    PArray<PRaycastResult> m_rayResults;
    PArray<PPhysicsShapeQuery> m_shapeQueries;
    PArray<PRaycastResult> m_shapeResults;
    // Filled on the simulation thread, emptied by applySimulationResults.
    PArray<PPhysicsPendingCollisionScript> m_pendingCollisionScripts;

    // A body or controller (its reflected base) leaving the world before the
    // results are applied: its own scripts are dropped, and records naming it
    // as a partner name none. Main thread, no step in flight.
    void forgetCollisionScriptsOf(const PBase* object);

private:
    PPhysicsWorld* self();
    void copyKinematicTargets();
    void flushCollisionScripts();
};

// The class that is instantiated: after loading it builds its Bullet world
// when the back end runs, and answers the script casts.
class PPhysicsWorld : public PPhysicsWorldBullet {
    ZODIV_CLASS(PPhysicsWorld);

public:
    // After a cluster is loaded: each world builds its Bullet world and adds
    // its models' bodies, while the back end is initialised.
    static PResult AfterLoad(PInstanceList* list);
    PResult onClusterLoaded();

    PTypedObject castRayFromScript(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                                   Vectormath::Aos::Vector4& point, Vectormath::Aos::Vector4& normal);
    PTypedObject castSphereFromScript(float radius, const Vectormath::Aos::Vector3& from,
                                      const Vectormath::Aos::Vector3& to, Vectormath::Aos::Vector4& point,
                                      Vectormath::Aos::Vector4& normal);
    PTypedObject castSphereFromScriptWithCollisionGroup(float radius, const Vectormath::Aos::Vector3& from,
                                                        const Vectormath::Aos::Vector3& to,
                                                        Vectormath::Aos::Vector4& point,
                                                        Vectormath::Aos::Vector4& normal,
                                                        PPhysicsRigidBodyBase::PCollisionGroup group);
    PTypedObject castRayFromScriptWithCollisionGroup(const Vectormath::Aos::Vector3& from,
                                                     const Vectormath::Aos::Vector3& to,
                                                     Vectormath::Aos::Vector4& point, Vectormath::Aos::Vector4& normal,
                                                     PPhysicsRigidBodyBase::PCollisionGroup group);
    int32_t addAsyncRaycastFromScriptWithCollisionGroup(const Vectormath::Aos::Vector3& from,
                                                        const Vectormath::Aos::Vector3& to,
                                                        PPhysicsRigidBodyBase::PCollisionGroup group);
    PTypedObject getAsyncRaycastResultFromScript(uint32_t index, Vectormath::Aos::Vector4& point,
                                                 Vectormath::Aos::Vector4& normal);
    int32_t addSphereShapecastFromScriptWithCollisionGroup(float radius, const Vectormath::Aos::Vector3& from,
                                                           const Vectormath::Aos::Vector3& to,
                                                           PPhysicsRigidBodyBase::PCollisionGroup group);
    PTypedObject getAsyncSphereShapecastResultFromScript(uint32_t index, Vectormath::Aos::Vector4& point,
                                                         Vectormath::Aos::Vector4& normal);
};

// The collision script of a rigid body or a character controller, for one
// contact of a step: scheduled with a copy of the record once the main thread
// has the results (the scheduler is not the simulation thread's to touch).
// Nothing without the back end's script scheduler.
void CallScriptCollisionHandler(PPhysicsWorldBullet* world, const PTypedObject& object,
                                const PPhysicsCallbackData& record);

}  // namespace Zodiv::PPhysics
