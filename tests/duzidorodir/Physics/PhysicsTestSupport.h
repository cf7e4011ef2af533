#pragma once
// The physics suites' start-up and building blocks: the engine started once
// per process, a running back end per test, a stage that owns its world,
// bodies and shapes and takes them down in a safe order, and the game's frame
// as the update phase drives it.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Physics/ZodivPhysicsCharacterController.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivWorldMatrix.h"

namespace physicstest {

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr float kFrame = 1.0f / 60.0f;

// A world with its models, bodies and shapes. Bodies go first, then models,
// shapes and last the world, as the game releases them.
struct Stage {
    Stage() : world(std::make_unique<PPhysicsWorld>()) { material.m_staticFriction = 0.5f; }
    ~Stage() {
        controllers.clear();
        bodies.clear();
        models.clear();
        shapes.clear();
        world.reset();
    }

    template <class T>
    T* shape() {
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        shapes.push_back(std::move(owned));
        return raw;
    }

    // A body of one shape in a model of its own, added to the world.
    PPhysicsRigidBody* body(PPhysicsShape* part, uint8_t type, const Vector3& position, float mass = 1.0f) {
        auto owned = std::make_unique<PPhysicsRigidBody>();
        PPhysicsRigidBody* raw = owned.get();
        raw->m_shapes.append(part);
        raw->m_material = &material;
        raw->m_rigidBodyType = type;
        raw->m_mass = mass;
        raw->m_initialPosition = position;
        raw->m_targetWorldMatrix = &targets.emplace_back();
        bodies.push_back(std::move(owned));
        auto model = std::make_unique<PPhysicsModel>();
        model->addRigidBody(raw);
        result = world->addModel(model.get());
        models.push_back(std::move(model));
        return raw;
    }

    PPhysicsRigidBody* box(uint8_t type, const Vector3& position, const Vector3& halfExtents, float mass = 1.0f) {
        PPhysicsBox* part = shape<PPhysicsBox>();
        part->m_halfExtents = halfExtents;
        return body(part, type, position, mass);
    }

    // A static plane through the origin with the given normal.
    PPhysicsRigidBody* ground(const Vector3& normal = Vector3(0, 1, 0), float constant = 0.0f) {
        PPhysicsPlane* part = shape<PPhysicsPlane>();
        part->m_equationCoefficient = Vector4(normal, constant);
        return body(part, PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_STATIC, Vector3(0.0f), 0.0f);
    }

    std::unique_ptr<PPhysicsWorld> world;
    PPhysicsMaterial material;
    std::vector<std::unique_ptr<PPhysicsShapeBase>> shapes;
    std::vector<std::unique_ptr<PPhysicsModel>> models;
    std::vector<std::unique_ptr<PPhysicsRigidBody>> bodies;
    std::vector<std::unique_ptr<PPhysicsCharacterController>> controllers;
    std::deque<PWorldMatrix> targets;  // stable addresses
    PResult result = PE_NOERR;
};

// One frame of the update phase: wait for the step in flight, then (the
// task tree would run here) apply its results and start the next one.
inline void Frame(PPhysicsWorld& world, float dt = kFrame) {
    if (world.m_stepInFlight == 1) {
        world.m_stepInFlight = 0;
        world.waitForSimulation();
    }
    world.applySimulationResults();
    if (dt == 0.0f) return;
    const int32_t previous = world.m_stepInFlight;
    world.m_stepInFlight = 1;
    if (world.beginStep(dt, dt) != PE_NOERR) world.m_stepInFlight = previous;
}

// Waits for the step in flight and applies it: the state after `frames` steps.
inline void Settle(PPhysicsWorld& world) {
    if (world.m_stepInFlight == 1) {
        world.m_stepInFlight = 0;
        world.waitForSimulation();
    }
    world.applySimulationResults();
}

inline void RunFrames(PPhysicsWorld& world, int frames, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) Frame(world, dt);
    Settle(world);
}

// The back end started and marked initialised, as the game's initApplication
// does; and stopped again.
inline PResult StartBackEnd() {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    PPhysicsInterfaceParameters parameters;
    parameters.m_asyncQueryCapacity = 2500;
    backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
    backEnd->m_scriptScheduler = nullptr;
    const PResult result = backEnd->start(parameters);
    if (result == PE_NOERR) backEnd->m_initialized = 1;
    return result;
}
inline PResult StopBackEnd() {
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    const PResult result = backEnd->stop();
    backEnd->m_initialized = 0;
    backEnd->m_asyncQueryCapacity = 16;
    return result;
}

// The engine once per process; the back end started for each test and
// stopped after it.
class PhysicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void SetUp() override { ASSERT_EQ(StartBackEnd(), PE_NOERR); }
    void TearDown() override { EXPECT_EQ(StopBackEnd(), PE_NOERR); }
};

inline Vector3 Position(const PWorldMatrix& m) {
    return m.getMatrix().getTranslation();
}

}  // namespace physicstest
