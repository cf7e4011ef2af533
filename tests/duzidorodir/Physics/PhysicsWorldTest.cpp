// The world stepped on its simulation thread: a box at rest where Bullet alone
// puts it, the three body types, collision groups and masks, the step's
// handshake and its edge cases, the write-back of results and the collision
// reports.
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "BulletAllocationFailure.h"
#include "PhysicsTestSupport.h"
#include "Scene/ZodivSceneNode.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "TestSupport.h"
#include "win32/Win32Thread.h"

namespace physicstest {
namespace {

namespace win32 = platform::win32;
using Body = PPhysicsRigidBodyBase;

// The same scene with Bullet alone: a unit box dropped from 2 onto a plane,
// stepped as the simulation thread steps it. Where the box ends.
btVector3 BulletAloneRestingPlace(int frames) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btAxisSweep3 broadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 16384, nullptr, false);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8f, 0));

    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, &plane);
    groundInfo.m_friction = 0.5f;
    groundInfo.m_linearDamping = groundInfo.m_angularDamping = 0.5f;
    btRigidBody ground(groundInfo);
    world.addRigidBody(&ground);

    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    btRigidBody::btRigidBodyConstructionInfo boxInfo(1, nullptr, &box, inertia);
    boxInfo.m_friction = 0.5f;
    boxInfo.m_linearDamping = boxInfo.m_angularDamping = 0.5f;
    boxInfo.m_startWorldTransform.setOrigin(btVector3(0, 2, 0));
    btRigidBody falling(boxInfo);
    world.addRigidBody(&falling);

    for (int i = 0; i < frames; ++i) world.stepSimulation(kFrame, INT_MAX, kFrame);
    const btVector3 place = falling.getWorldTransform().getOrigin();
    world.removeRigidBody(&falling);
    world.removeRigidBody(&ground);
    return place;
}

class PhysicsWorld : public PhysicsTest {};

TEST_F(PhysicsWorld, ABoxComesToRestWhereBulletAlonePutsIt) {
    Stage stage;
    stage.ground();
    PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 2, 0), Vector3(0.5f));
    ASSERT_EQ(stage.result, PE_NOERR);
    RunFrames(*stage.world, 180);
    const btVector3 expected = BulletAloneRestingPlace(180);
    EXPECT_NEAR(expected.y(), 0.5f, 0.05f);
    EXPECT_NEAR(Position(*box->m_targetWorldMatrix).getY(), expected.y(), 1e-3f);
    // Bullet alone slides a little on landing too; the engine's compound lands alike.
    EXPECT_NEAR(Position(*box->m_targetWorldMatrix).getX(), expected.x(), 0.02f);
    EXPECT_NEAR(Position(*box->m_targetWorldMatrix).getZ(), expected.z(), 0.02f);
    EXPECT_LT(box->getBulletBody()->getLinearVelocity().length(), 0.01f);
}

// A part of the Bullet world that the heap refuses is not constructed: 14,
// nothing of the world left behind, and a later call makes all of it.
TEST_F(PhysicsWorld, APartTheHeapRefusesLeavesNoHalfMadeWorld) {
    for (size_t size : {sizeof(btAxisSweep3), sizeof(btDiscreteDynamicsWorld)}) {
        SCOPED_TRACE(size);
        PPhysicsWorld world;
        {
            RefusedBulletAllocation refuse(size);
            EXPECT_EQ(world.createBulletWorld(), PE_RESOURCE);
            EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
            EXPECT_EQ(world.getBulletWorld(), nullptr);
            EXPECT_EQ(world.m_broadphase, nullptr);
        }
        ASSERT_EQ(world.createBulletWorld(), PE_NOERR);
        ASSERT_NE(world.getBulletWorld(), nullptr);
        EXPECT_EQ(world.getBulletWorld()->getBroadphase(), world.m_broadphase);
    }
}

// Queues the world cannot size leave no world behind either: a kept one
// would pass as made while its queued casts have nowhere to go.
TEST_F(PhysicsWorld, QueuesThatCannotBeSizedLeaveNoWorld) {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    const uint32_t capacity = backEnd->m_asyncQueryCapacity;
    backEnd->m_asyncQueryCapacity = 0xFFFFFFFFu;  // more entries than an array holds
    PPhysicsWorld world;
    EXPECT_EQ(world.createBulletWorld(), PE_RESOURCE);
    EXPECT_EQ(world.getBulletWorld(), nullptr);
    EXPECT_EQ(world.m_broadphase, nullptr);
    backEnd->m_asyncQueryCapacity = capacity;
    ASSERT_EQ(world.createBulletWorld(), PE_NOERR);
    EXPECT_EQ(world.getRayCapacity(), capacity);
}

// A copy's queues are its own: it takes none of the source's queued casts, and
// an assignment keeps the target's count with the target's queue.
TEST_F(PhysicsWorld, ACopyQueuesCastsInItsOwnQueue) {
    PPhysicsWorld source;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(source.addAsyncRaycast(Vector3(0, 1, 0), Vector3(0, -1, 0), nullptr, 0), PE_NOERR);
    PPhysicsWorld copy(source);
    EXPECT_EQ(copy.m_queuedRayCount, 0u);
    uint32_t index = 99;
    ASSERT_EQ(copy.addAsyncRaycast(Vector3(0, 1, 0), Vector3(0, -1, 0), &index, 0), PE_NOERR);
    EXPECT_EQ(index, 0u);
    PPhysicsWorld target;
    target = source;
    EXPECT_EQ(target.m_queuedRayCount, 0u);
    ASSERT_EQ(target.addAsyncRaycast(Vector3(0, 1, 0), Vector3(0, -1, 0), &index, 0), PE_NOERR);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(source.m_queuedRayCount, 3u);
}

// The shared Bullet objects the heap refuses at start: 14, the back end not
// running and nothing of it kept; a later start makes all of them.
TEST_F(PhysicsWorld, ABackEndPartTheHeapRefusesLeavesItStopped) {
    ASSERT_EQ(StopBackEnd(), PE_NOERR);
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    {
        RefusedBulletAllocation refuse(sizeof(btSequentialImpulseConstraintSolver));
        EXPECT_EQ(backEnd->start(PPhysicsInterfaceParameters()), PE_RESOURCE);
        EXPECT_EQ(RefusedBulletAllocation::refused(), 1);
    }
    EXPECT_FALSE(backEnd->isRunning());
    EXPECT_EQ(backEnd->m_solver, nullptr);
    EXPECT_EQ(backEnd->m_dispatcher, nullptr);
    EXPECT_EQ(backEnd->m_collisionConfiguration, nullptr);
    ASSERT_EQ(StartBackEnd(), PE_NOERR);
    EXPECT_TRUE(backEnd->isRunning());
    PPhysicsWorld world;
    EXPECT_EQ(world.createBulletWorld(), PE_NOERR);
}

TEST_F(PhysicsWorld, StaticStaysDynamicFallsKinematicFollowsItsTarget) {
    Stage stage;
    PPhysicsRigidBody* still = stage.box(Body::ZE_RIGIDBODYTYPE_STATIC, Vector3(5, 1, 0), Vector3(0.5f), 0.0f);
    PPhysicsRigidBody* falling = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 10, 0), Vector3(0.5f));
    PPhysicsRigidBody* carried = stage.box(Body::ZE_RIGIDBODYTYPE_KINEMATIC, Vector3(-5, 1, 0), Vector3(0.5f), 0.0f);
    stage.world->removeFromKinematicList(carried);
    ASSERT_EQ(carried->changeRigidBodyTypeToStatic(), PE_NOERR);
    ASSERT_EQ(carried->changeRigidBodyTypeToKinematic(), PE_NOERR);
    ASSERT_EQ(carried->changeRigidBodyTypeToKinematic(), PE_NOERR);  // listed once
    EXPECT_EQ(stage.world->m_kinematicRigidBodies, carried);
    EXPECT_EQ(carried->m_nextKinematicRigidBody, nullptr);

    // Defaults of the types: flags, activation and the group each one assigns.
    EXPECT_EQ(still->m_collisionGroup, Body::ZE_COLLISIONGROUP_STATIC);
    EXPECT_EQ(falling->m_collisionGroup, Body::ZE_COLLISIONGROUP_DYNAMIC);
    EXPECT_EQ(carried->m_collisionGroup, Body::ZE_COLLISIONGROUP_STATIC);
    EXPECT_TRUE(still->getBulletBody()->isStaticObject());
    EXPECT_EQ(falling->getBulletBody()->getActivationState(), ACTIVE_TAG);
    EXPECT_TRUE(carried->getBulletBody()->isKinematicObject());
    EXPECT_EQ(carried->getBulletBody()->getActivationState(), DISABLE_DEACTIVATION);

    // The kinematic body is driven by its world matrix before each step; its
    // own transform is never written back.
    const Matrix4 driven = Matrix4::translation(Vector3(-5, 3, 2));
    carried->m_targetWorldMatrix->setMatrix(driven);
    PWorldMatrix stillTarget = *still->m_targetWorldMatrix;
    RunFrames(*stage.world, 30);
    EXPECT_LT(Position(*falling->m_targetWorldMatrix).getY(), 9.0f);
    EXPECT_EQ(Position(*still->m_targetWorldMatrix).getY(), Position(stillTarget).getY());
    EXPECT_NEAR(carried->getBulletBody()->getWorldTransform().getOrigin().y(), 3.0f, 1e-5f);
    EXPECT_NEAR(carried->getBulletBody()->getWorldTransform().getOrigin().z(), 2.0f, 1e-5f);
    EXPECT_EQ(Position(*carried->m_targetWorldMatrix).getY(), 3.0f);

    // Turned static again it leaves the kinematic list, and a destroyed model
    // leaves its bodies alive without a model.
    ASSERT_EQ(carried->changeRigidBodyTypeToStatic(), PE_NOERR);
    EXPECT_EQ(stage.world->m_kinematicRigidBodies, nullptr);
    PPhysicsModel* model = falling->m_model;
    for (auto& owned : stage.models)
        if (owned.get() == model) owned.reset();
    EXPECT_EQ(falling->m_model, nullptr);
}

TEST_F(PhysicsWorld, AKinematicTargetNodeMovesTheBodyBeforeTheStep) {
    Stage stage;
    PPhysicsRigidBody* carried = stage.box(Body::ZE_RIGIDBODYTYPE_KINEMATIC, Vector3(0), Vector3(0.5f), 0.0f);
    PScene::PNode parent, node;
    parent.addChild(&node);
    parent.setLocalMatrix(Matrix4::translation(Vector3(1, 0, 0)));
    node.setLocalMatrix(Matrix4::translation(Vector3(0, 4, 0)) * Matrix4::scale(Vector3(3.0f)));
    carried->m_targetWorldMatrix = nullptr;
    carried->m_targetNode = &node;
    ASSERT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOERR);
    ASSERT_EQ(stage.world->waitForSimulation(), PE_NOERR);
    const btTransform& t = carried->getBulletBody()->getWorldTransform();
    EXPECT_NEAR(t.getOrigin().x(), 1.0f, 1e-5f);
    EXPECT_NEAR(t.getOrigin().y(), 4.0f, 1e-5f);
    // Scale stays out of Bullet.
    EXPECT_NEAR(t.getBasis().getColumn(0).length(), 1.0f, 1e-5f);
}

struct GroupCase {
    const char* name;
    uint8_t fallingGroup;
    uint8_t groundGroup;
    int32_t disableA, disableB;  // -1: nothing disabled
    bool rests;
};

TEST_F(PhysicsWorld, CollisionGroupsAndMasksDecideWhatMeets) {
    const GroupCase cases[] = {
        {"dynamic on static", Body::ZE_COLLISIONGROUP_DYNAMIC, Body::ZE_COLLISIONGROUP_STATIC, -1, -1, true},
        {"dynamic and static kept apart", Body::ZE_COLLISIONGROUP_DYNAMIC, Body::ZE_COLLISIONGROUP_STATIC, 0, 1, false},
        {"a layer on static", Body::ZE_COLLISIONGROUP_LAYER0, Body::ZE_COLLISIONGROUP_STATIC, -1, -1, true},
        {"a layer kept from static", Body::ZE_COLLISIONGROUP_LAYER0 + 11, Body::ZE_COLLISIONGROUP_STATIC, 14, 1, false},
        {"characters meet static", Body::ZE_COLLISIONGROUP_CHARACTER, Body::ZE_COLLISIONGROUP_STATIC, -1, -1, true},
        {"characters never meet layers", Body::ZE_COLLISIONGROUP_CHARACTER, Body::ZE_COLLISIONGROUP_LAYER0, -1, -1,
         false},
        {"two layers kept apart", Body::ZE_COLLISIONGROUP_LAYER0, Body::ZE_COLLISIONGROUP_LAYER0 + 1, 3, 4, false},
        {"two layers that meet", Body::ZE_COLLISIONGROUP_LAYER0, Body::ZE_COLLISIONGROUP_LAYER0 + 1, -1, -1, true},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        if (c.disableA >= 0) {
            ASSERT_EQ(stage.world->disableCollisionBetweenGroups(c.disableA, c.disableB), PE_NOERR);
        }
        // Groups are chosen before the bodies enter the world.
        PPhysicsBox* floor = stage.shape<PPhysicsBox>();
        floor->m_halfExtents = Vector3(10, 0.5f, 10);
        PPhysicsBox* cube = stage.shape<PPhysicsBox>();
        cube->m_halfExtents = Vector3(0.5f);
        auto add = [&](PPhysicsShape* part, uint8_t type, uint8_t group, const Vector3& at) {
            auto body = std::make_unique<PPhysicsRigidBody>();
            body->m_shapes.append(part);
            body->m_material = &stage.material;
            body->m_rigidBodyType = type;
            body->m_mass = 1.0f;
            body->m_collisionGroup = group;
            body->m_initialPosition = at;
            body->m_targetWorldMatrix = &stage.targets.emplace_back();
            auto model = std::make_unique<PPhysicsModel>();
            model->addRigidBody(body.get());
            EXPECT_EQ(stage.world->addModel(model.get()), PE_NOERR);
            stage.models.push_back(std::move(model));
            stage.bodies.push_back(std::move(body));
            return stage.bodies.back().get();
        };
        add(floor, Body::ZE_RIGIDBODYTYPE_STATIC, c.groundGroup, Vector3(0, -0.5f, 0));
        PPhysicsRigidBody* falling = add(cube, Body::ZE_RIGIDBODYTYPE_DYNAMIC, c.fallingGroup, Vector3(0, 1, 0));
        RunFrames(*stage.world, 60);
        const float y = Position(*falling->m_targetWorldMatrix).getY();
        if (c.rests)
            EXPECT_NEAR(y, 0.5f, 0.05f);
        else
            EXPECT_LT(y, -1.0f);
    }
}

TEST_F(PhysicsWorld, AChangedMaskReachesABodyOnlyWhenItEntersBulletAgain) {
    Stage stage;
    stage.ground();
    PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 0.6f, 0), Vector3(0.5f));
    ASSERT_EQ(stage.world->disableCollisionBetweenGroups(0, 1), PE_NOERR);
    EXPECT_EQ(stage.world->getCollisionMask(0), 0xFFFD);
    EXPECT_EQ(stage.world->getCollisionMask(1), 0xFFFC);
    EXPECT_EQ(stage.world->disableCollisionBetweenGroups(0, 16), PE_INVALID);  // no mask 16 to write
    RunFrames(*stage.world, 30);
    EXPECT_NEAR(Position(*box->m_targetWorldMatrix).getY(), 0.5f, 0.05f);
    box->reinsertIntoWorld();
    EXPECT_TRUE(box->m_enabled);
    RunFrames(*stage.world, 30);
    EXPECT_LT(Position(*box->m_targetWorldMatrix).getY(), 0.0f);
    ASSERT_EQ(stage.world->enableCollisionBetweenGroups(1, 0), PE_NOERR);
    EXPECT_EQ(stage.world->getCollisionMask(0), 0xFFFF);
}

// Velocities seen by a native collision callback, and the thread it ran on.
struct Reports {
    std::mutex lock;
    std::vector<float> amounts;
    std::vector<const PBase*> pairs;  // A and B of each report
    uint32_t thread = 0;
};

void RecordContact(const PPhysicsCallbackData& data, void* user) {
    Reports* reports = static_cast<Reports*>(user);
    std::lock_guard<std::mutex> hold(reports->lock);
    reports->amounts.push_back(data.m_amount);
    reports->pairs.push_back(data.m_collisionObjectA.m_object);
    reports->pairs.push_back(data.m_collisionObjectB.m_object);
    reports->thread = win32::GetCurrentThreadId();
}

TEST_F(PhysicsWorld, TheSimulationThreadStepsOncePerStartInLockstepWithTheUpdate) {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    void* thread = backEnd->getThreadHandle();
    const uint32_t threadId = win32::GetThreadId(thread);
    EXPECT_EQ(win32::testing::ThreadName(threadId), "ZodivEngineBulletThread");
    EXPECT_EQ(win32::testing::ThreadStackSize(thread), 0x20000u);
    EXPECT_EQ(win32::testing::ThreadPriority(thread), win32::THREAD_PRIORITY_NORMAL);

    Stage stage;
    stage.material.m_restitution = 0.0f;
    PPhysicsRigidBody* ground = stage.ground();
    PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 3, 0), Vector3(0.5f));
    box->setLinearDamping(0.0f);
    Reports reports;
    box->setCollisionCallback(RecordContact, &reports);

    // Free fall: exactly one step of 1/60 s per frame, nothing between them.
    for (int frame = 1; frame <= 10; ++frame) {
        Frame(*stage.world);
        Settle(*stage.world);
        const float before = box->getBulletBody()->getLinearVelocity().y();
        EXPECT_NEAR(before, -9.8f * kFrame * float(frame), 1e-4f) << frame;
        // Between the wait and the next start the Bullet world stands still.
        EXPECT_EQ(box->getBulletBody()->getLinearVelocity().y(), before);
    }
    RunFrames(*stage.world, 120);
    size_t landed = 0;
    {
        std::lock_guard<std::mutex> hold(reports.lock);
        ASSERT_FALSE(reports.amounts.empty());
        landed = reports.amounts.size();
        EXPECT_EQ(reports.thread, threadId);
        EXPECT_GT(reports.amounts.front(), 0.0f);
        const PBase* first[2] = {reports.pairs[0], reports.pairs[1]};
        EXPECT_TRUE((first[0] == ground && first[1] == box) || (first[0] == box && first[1] == ground));
    }
    // Contacts that persist are not reported again.
    RunFrames(*stage.world, 60);
    std::lock_guard<std::mutex> hold(reports.lock);
    EXPECT_EQ(reports.amounts.size(), landed);
}

// Collision scripts are found on the simulation thread but scheduled on the
// main thread once the step's results are applied, each with a copy of its record.
TEST_F(PhysicsWorld, CollisionScriptsAreScheduledAfterTheStepWithACopyOfTheRecord) {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    PScripting::PScheduler scheduler;
    alignas(16) static uint8_t ring[8192];
    scheduler.getAsyncProcessBuffer().setStorage(ring, sizeof(ring));
    // The scheduler is the back end's before its thread starts.
    ASSERT_EQ(backEnd->stop(), PE_NOERR);
    backEnd->m_scriptScheduler = &scheduler;
    ASSERT_EQ(backEnd->start(PPhysicsInterfaceParameters()), PE_NOERR);

    PScripting::PScript script;
    script.m_sourceName.assign("hits.lua");
    ASSERT_EQ(script.m_functionNames.append(PString("onHit")), PE_NOERR);
    testsupport::CapturedOutput output;
    {
        Stage stage;
        stage.ground();
        const char* entryPoints[3] = {"onHit", "", "missing"};
        PPhysicsRigidBody* boxes[3];
        for (int i = 0; i < 3; ++i) {
            boxes[i] = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(3.0f * float(i), 1, 0), Vector3(0.5f));
            boxes[i]->m_scriptHandler.m_entryPoint.assign(entryPoints[i]);
            boxes[i]->m_scriptHandler.m_handler.m_object = &script;
            boxes[i]->m_scriptHandler.m_handler.m_classDescriptor = GetTypeDescriptor<PScripting::PScript>();
        }
        RunFrames(*stage.world, 60);
        PScripting::PScheduledScript* pending = *scheduler.getPendingList();
        ASSERT_NE(pending, nullptr);
        for (PScripting::PScheduledScript* p = pending; p; p = p->m_next) {
            EXPECT_EQ(p->m_script, &script);
            EXPECT_EQ(p->m_classDescriptor, GetTypeDescriptor<PPhysicsCallbackData>());
            const PPhysicsCallbackData* copy = static_cast<const PPhysicsCallbackData*>(p->m_object);
            EXPECT_TRUE(copy->m_collisionObjectA.m_object == boxes[0] || copy->m_collisionObjectB.m_object == boxes[0]);
        }
        const std::string printed = output.take();
        EXPECT_NE(printed.find("No entry point declared for script 'hits.lua'"), std::string::npos);
        EXPECT_NE(printed.find("Unable to find entryPoint 'missing' in script 'hits.lua'"), std::string::npos);
    }
    ASSERT_EQ(backEnd->stop(), PE_NOERR);
    backEnd->m_scriptScheduler = nullptr;
    ASSERT_EQ(backEnd->start(PPhysicsInterfaceParameters()), PE_NOERR);
}

// A body that goes between the step and the results takes its waiting
// collision scripts along, and records naming it as the partner name none.
TEST_F(PhysicsWorld, ABodyGoneBeforeTheResultsTakesItsCollisionScriptsAlong) {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    PScripting::PScheduler scheduler;
    alignas(16) static uint8_t ring[8192];
    scheduler.getAsyncProcessBuffer().setStorage(ring, sizeof(ring));
    ASSERT_EQ(backEnd->stop(), PE_NOERR);
    backEnd->m_scriptScheduler = &scheduler;
    ASSERT_EQ(backEnd->start(PPhysicsInterfaceParameters()), PE_NOERR);

    PScripting::PScript script;
    script.m_sourceName.assign("hits.lua");
    ASSERT_EQ(script.m_functionNames.append(PString("onHit")), PE_NOERR);
    {
        Stage stage;
        PPhysicsRigidBody* ground = stage.ground();
        // Sunk a little into the ground: the first step reports the contact.
        PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 0.45f, 0), Vector3(0.5f));
        for (PPhysicsRigidBody* body : {ground, box}) {
            body->m_scriptHandler.m_entryPoint.assign("onHit");
            body->m_scriptHandler.m_handler.m_object = &script;
            body->m_scriptHandler.m_handler.m_classDescriptor = GetTypeDescriptor<PScripting::PScript>();
        }
        stage.world->m_stepInFlight = 1;
        ASSERT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOERR);
        stage.world->m_stepInFlight = 0;
        ASSERT_EQ(stage.world->waitForSimulation(), PE_NOERR);
        ASSERT_EQ(stage.world->m_pendingCollisionScripts.getCount(), 2u);

        const PBase* gone = box;
        for (auto& owned : stage.bodies)
            if (owned.get() == box) owned.reset();
        EXPECT_EQ(stage.world->m_pendingCollisionScripts.getCount(), 1u);
        ASSERT_EQ(stage.world->applySimulationResults(), PE_NOERR);
        PScripting::PScheduledScript* pending = *scheduler.getPendingList();
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(pending->m_next, nullptr) << "only the ground's script is left";
        const auto* record = static_cast<const PPhysicsCallbackData*>(pending->m_object);
        for (const PTypedObject* side : {&record->m_collisionObjectA, &record->m_collisionObjectB}) {
            EXPECT_NE(side->m_object, gone);
            EXPECT_TRUE(side->m_object == ground || side->m_object == nullptr);
        }
        EXPECT_TRUE(record->m_collisionObjectA.m_object == nullptr || record->m_collisionObjectB.m_object == nullptr);
    }
    ASSERT_EQ(backEnd->stop(), PE_NOERR);
    backEnd->m_scriptScheduler = nullptr;
    ASSERT_EQ(backEnd->start(PPhysicsInterfaceParameters()), PE_NOERR);
}

TEST_F(PhysicsWorld, StepEdgeCases) {
    Stage stage;
    // Nothing added yet: no broadphase, nothing starts.
    EXPECT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOT_INITIALIZED);
    EXPECT_EQ(stage.world->applySimulationResults(), PE_NOT_INITIALIZED);
    PPhysicsRigidBody* box = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 10, 0), Vector3(0.5f));
    box->setLinearDamping(0.0f);

    // A time step of 0 asks for a variable step of nothing.
    ASSERT_EQ(stage.world->beginStep(0.0f, 0.0f), PE_NOERR);
    ASSERT_EQ(stage.world->waitForSimulation(), PE_NOERR);
    EXPECT_EQ(box->getBulletBody()->getLinearVelocity().y(), 0.0f);

    // A fixed step of 0 steps with the time step: one step of 1/30 s.
    ASSERT_EQ(stage.world->beginStep(2 * kFrame, 0.0f), PE_NOERR);
    ASSERT_EQ(stage.world->waitForSimulation(), PE_NOERR);
    EXPECT_NEAR(box->getBulletBody()->getLinearVelocity().y(), -9.8f * 2 * kFrame, 1e-5f);
    // A fixed step other than 0 is kept: two steps of 1/60 s.
    ASSERT_EQ(stage.world->beginStep(2 * kFrame, kFrame), PE_NOERR);
    ASSERT_EQ(stage.world->waitForSimulation(), PE_NOERR);
    EXPECT_NEAR(box->getBulletBody()->getLinearVelocity().y(), -9.8f * 4 * kFrame, 1e-4f);

    // Released and stopped as the game ends: the back end refuses both.
    stage.world->releaseBulletWorld();
    EXPECT_EQ(PPhysicsInterface::GetInstance()->stop(), PE_NOERR);
    EXPECT_EQ(stage.world->beginStep(kFrame, kFrame), PE_NOT_INITIALIZED);
    EXPECT_EQ(stage.world->waitForSimulation(), PE_NOT_INITIALIZED);
    ASSERT_EQ(PPhysicsInterface::GetInstance()->start(PPhysicsInterfaceParameters()), PE_NOERR);
}

TEST_F(PhysicsWorld, ResultsReachNodesAndWorldMatricesOfAwakeDynamicBodies) {
    Stage stage;
    stage.ground();
    // A scaled body writes its scale into the target; the mass frame is taken off.
    PPhysicsRigidBody* stretched = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(0, 5, 0), Vector3(0.5f));
    stretched->m_scale = Vector3(2, 1, 1);
    PScene::PNode node;
    PPhysicsRigidBody* noded = stage.box(Body::ZE_RIGIDBODYTYPE_DYNAMIC, Vector3(10, 5, 0), Vector3(0.5f));
    noded->m_targetWorldMatrix = nullptr;
    noded->m_targetNode = &node;
    Frame(*stage.world);
    Settle(*stage.world);
    const Matrix4 written = stretched->m_targetWorldMatrix->getMatrix4();
    EXPECT_NEAR(length(written.getCol0().getXYZ()), 2.0f, 1e-4f);
    EXPECT_NEAR(length(written.getCol1().getXYZ()), 1.0f, 1e-4f);
    EXPECT_NEAR(node.getLocalMatrix().getTranslation().getX(), 10.0f, 1e-4f);
    EXPECT_LT(node.getLocalMatrix().getTranslation().getY(), 5.0f);

    // A body put to sleep is no longer written: its target keeps the last matrix.
    noded->getBulletBody()->setActivationState(ISLAND_SLEEPING);
    const Matrix4 kept = node.getLocalMatrix();
    node.setLocalMatrix(Matrix4::identity());
    Frame(*stage.world);
    Settle(*stage.world);
    EXPECT_EQ(node.getLocalMatrix().getTranslation().getY(), 0.0f);
    (void)kept;
}

TEST_F(PhysicsWorld, BodiesBuildFromTheirShapesAndEnterAndLeaveTheWorld) {
    Stage stage;
    // Mass 0 on a dynamic body: the sum of its shapes'.
    PPhysicsSphere* a = stage.shape<PPhysicsSphere>();
    PPhysicsSphere* b = stage.shape<PPhysicsSphere>();
    a->m_mass = 2.0f;
    b->m_mass = 3.0f;
    b->m_transform.setTranslation(Vector3(0, 2, 0));
    auto body = std::make_unique<PPhysicsRigidBody>();
    body->m_shapes.append(a);
    body->m_shapes.append(b);
    body->m_rigidBodyType = Body::ZE_RIGIDBODYTYPE_DYNAMIC;
    // No material anywhere: refused.
    PPhysicsModel model;
    EXPECT_EQ(model.addRigidBody(body.get()), PE_NOERR);
    EXPECT_EQ(stage.world->addModel(&model), PE_UNKNOWN_ERROR);
    EXPECT_EQ(body->getBulletBody(), nullptr);
    EXPECT_TRUE(body->isEnabled());   // kept for when it can be built
    b->m_material = &stage.material;  // the first shape's that has one will do
    ASSERT_EQ(stage.world->addRigidBody(body.get()), PE_NOERR);
    ASSERT_NE(body->getBulletBody(), nullptr);
    EXPECT_NEAR(1.0f / body->getBulletBody()->getInvMass(), 5.0f, 1e-5f);
    EXPECT_EQ(body->getBulletBody()->getFriction(), 0.5f);
    EXPECT_EQ(body->getBulletBody()->getUserPointer(), body.get());
    EXPECT_TRUE(body->getBulletBody()->isInWorld());

    // Enabling with the current value changes nothing; disabling takes it out.
    body->setEnabled(true, true);
    EXPECT_TRUE(body->getBulletBody()->isInWorld());
    ASSERT_EQ(body->disable(), PE_NOERR);
    EXPECT_FALSE(body->isEnabled());
    EXPECT_FALSE(body->getBulletBody()->isInWorld());
    // A reset brings back the initial state but not the world.
    body->m_initialLinearVelocity = Vector3(1, 2, 3);
    ASSERT_EQ(body->reset(), PE_NOERR);
    EXPECT_FALSE(body->getBulletBody()->isInWorld());
    EXPECT_EQ(body->getBulletBody()->getLinearVelocity().z(), 3.0f);
    ASSERT_EQ(body->enable(), PE_NOERR);
    EXPECT_TRUE(body->getBulletBody()->isInWorld());

    // Impulses: velocity by the inverse mass; nothing without a Bullet body.
    body->applyLinearImpulse(Vector3(5, 0, 0));
    EXPECT_NEAR(body->getBulletBody()->getLinearVelocity().x(), 2.0f, 1e-5f);
    PPhysicsRigidBody loose;
    loose.applyLinearImpulse(Vector3(5, 0, 0));
    EXPECT_EQ(loose.getBulletBody(), nullptr);

    // Mass, damping and material reach the Bullet body; the inertia stays.
    const btVector3 inertia = body->getBulletBody()->getInvInertiaDiagLocal();
    body->setMass(10.0f);
    EXPECT_NEAR(body->getBulletBody()->getInvMass(), 0.1f, 1e-6f);
    EXPECT_EQ(body->getBulletBody()->getInvInertiaDiagLocal(), inertia);
    body->setLinearDamping(0.25f);
    EXPECT_EQ(body->getBulletBody()->getLinearDamping(), 0.25f);
    EXPECT_EQ(body->getBulletBody()->getAngularDamping(), 0.5f);
    PPhysicsMaterial slippery;
    slippery.m_restitution = 0.75f;
    body->setMaterial(&slippery);
    EXPECT_EQ(body->getBulletBody()->getFriction(), 0.0f);
    EXPECT_EQ(body->getBulletBody()->getRestitution(), 0.75f);
    body->setMaterial(&stage.material);

    // A new mass frame moves the shapes against it and the body by it.
    body->setMassFrameTransform(Matrix4::translation(Vector3(0, 1, 0)));
    EXPECT_NEAR(body->getCompoundShape()->getChildTransform(1).getOrigin().y(), 1.0f, 1e-6f);
    EXPECT_NEAR(body->getBulletBody()->getCenterOfMassPosition().y(), 1.0f, 1e-6f);
    EXPECT_EQ(body->m_massFrameTransform.getTranslation().getY(), 1.0f);

    // A target node gives its scale, times its parent's when asked.
    PScene::PNode parent, node;
    parent.addChild(&node);
    node.setLocalMatrix(Matrix4::scale(Vector3(2, 3, 4)));
    const Matrix4 parentMatrix = Matrix4::scale(Vector3(0.5f));
    body->setTargetNode(&node, &parentMatrix);
    EXPECT_NEAR(body->m_scale.getY(), 1.5f, 1e-6f);
    body->setTargetNode(&node, nullptr);
    EXPECT_NEAR(body->m_scale.getZ(), 4.0f, 1e-6f);
    body->m_targetNode = nullptr;

    // A model without a world: disabling only clears the flag.
    PPhysicsRigidBody apart;
    apart.setEnabled(false, true);
    EXPECT_FALSE(apart.m_enabled);
    body.reset();  // leaves its model and the Bullet world
}

TEST_F(PhysicsWorld, InitialTransformsComeFromTheTarget) {
    PPhysicsRigidBody body;
    PWorldMatrix target;
    body.m_targetWorldMatrix = &target;
    // A mirrored target: the mirror goes into negative scale.
    target.setMatrix(
        Matrix4(Vectormath::Aos::Matrix3::rotationY(0.5f) * Vectormath::Aos::Matrix3::scale(Vector3(-2, 3, 4)),
                Vector3(1, 2, 3)));
    body.updateInitialTransformation();
    EXPECT_NEAR(body.m_scale.getX(), -2.0f, 1e-4f);
    EXPECT_NEAR(body.m_scale.getY(), -3.0f, 1e-4f);
    EXPECT_NEAR(body.m_initialPosition.getZ(), 3.0f, 1e-6f);
    // Written back without scale; a body with only a node answers 7.
    ASSERT_EQ(body.resetWorldMatrixToInitialState(), PE_NOERR);
    EXPECT_NEAR(length(target.getMatrix4().getCol0().getXYZ()), 1.0f, 1e-5f);
    PPhysicsRigidBody noded;
    PScene::PNode node;
    noded.m_targetNode = &node;
    EXPECT_EQ(noded.resetWorldMatrixToInitialState(), PE_INSUFFICIENT_INFO);
}

}  // namespace
}  // namespace physicstest
