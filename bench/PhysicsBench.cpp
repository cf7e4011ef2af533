// One step of a world of 1,000 boxes resting on a plane: through the engine
// (start signal, step on the simulation thread, wait, write-back of every
// box's world matrix) beside the same world stepped by Bullet directly on the
// calling thread. The boxes never sleep, so every step solves 1,000 contacts.
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <benchmark/benchmark.h>

#include <climits>
#include <deque>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Scene/ZodivWorldMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr int kColumns = 40;
constexpr int kRows = 25;  // 1,000 boxes, two units apart
constexpr float kStep = 1.0f / 60.0f;
// Sixty steps of 1/60 s give the boxes one simulated second to come to rest before timing starts.
constexpr int kSettlingSteps = 60;

// Where box i rests: on the plane, clear of its neighbours.
btVector3 Place(int i) {
    // Columns run along x and rows along z, so box 41 rests at (2, 0.5, 2). The height of 0.5
    // equals the box's half extent, which puts its underside exactly on the plane y = 0.
    return btVector3(2.0f * float(i % kColumns), 0.5f, 2.0f * float(i / kColumns));
}

void BM_EngineStep(benchmark::State& state) {
    PPhysicsWorld world;
    PPhysicsMaterial material;
    material.m_staticFriction = 0.5f;
    PPhysicsPlane plane;
    plane.m_equationCoefficient = Vector4(0, 1, 0, 0);
    PPhysicsBox box;
    box.m_halfExtents = Vector3(0.5f);
    std::vector<std::unique_ptr<PPhysicsRigidBody>> bodies;
    // A deque, because the bodies keep pointers to its elements: emplace_back leaves earlier
    // elements where they are, whereas a growing vector would move them.
    std::deque<PWorldMatrix> targets;
    PPhysicsModel model;
    // The pass with i = -1 makes the ground from the plane; passes 0 to 999 make the boxes, which
    // all share one shape object.
    for (int i = -1; i < kColumns * kRows; ++i) {
        auto body = std::make_unique<PPhysicsRigidBody>();
        body->m_material = &material;
        if (i < 0) {
            body->m_shapes.append(&plane);
        } else {
            body->m_shapes.append(&box);
            body->m_rigidBodyType = PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC;
            body->m_mass = 1.0f;
            const btVector3 at = Place(i);
            body->m_initialPosition = Vector3(at.x(), at.y(), at.z());
            body->m_targetWorldMatrix = &targets.emplace_back();
        }
        // The model gets the plain pointer and the vector takes ownership. Moving the unique_ptr
        // does not move the body, so the pointer stays good.
        model.addRigidBody(body.get());
        bodies.push_back(std::move(body));
    }
    if (world.addModel(&model) != PE_NOERR) {
        state.SkipWithError("the boxes could not be added");
        return;
    }
    // This waits until addModel has succeeded, since it needs the Bullet bodies. The ground is not
    // dynamic and is passed over.
    for (auto& body : bodies)
        if (body->m_rigidBodyType == PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC)
            body->getBulletBody()->setActivationState(DISABLE_DEACTIVATION);
    // One engine frame. The step runs on the simulation thread, so the results may be applied only
    // after the wait.
    auto step = [&world] {
        world.beginStep(kStep, kStep);
        world.waitForSimulation();
        world.applySimulationResults();
    };
    for (int i = 0; i < kSettlingSteps; ++i) step();
    for (auto _ : state) step();
    // The bodies go first, while the shapes, material and target matrices they point at still
    // exist, and then the Bullet world.
    bodies.clear();
    world.releaseBulletWorld();
}
// Process CPU time counts the simulation thread's work too, which the calling thread's own time
// would miss.
BENCHMARK(BM_EngineStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Bullet directly; with compounds, each shape inside a compound of its own as
// the engine builds its bodies.
void BulletDirectStep(benchmark::State& state, bool compounds) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    // The bounds and the 16,384 handles leave ample room for 1,001 bodies spread over x from 0 to
    // 78 and z from 0 to 48.
    btAxisSweep3 broadphase(btVector3(-5000, -5000, -5000), btVector3(5000, 5000, 5000), 16384, nullptr, false);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8f, 0));

    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btCompoundShape planeCompound(false), boxCompound(false);
    planeCompound.addChildShape(btTransform::getIdentity(), &plane);
    boxCompound.addChildShape(btTransform::getIdentity(), &box);
    // The cast gives both arms of the conditional a common type. The box below is chosen the same
    // way.
    btCollisionShape* groundShape = compounds ? static_cast<btCollisionShape*>(&planeCompound) : &plane;
    btCollisionShape* boxShape = compounds ? static_cast<btCollisionShape*>(&boxCompound) : &box;
    // Bullet treats a body of mass 0 as static, so the ground never falls.
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0, nullptr, groundShape);
    groundInfo.m_friction = 0.5f;
    btRigidBody ground(groundInfo);
    world.addRigidBody(&ground);

    btVector3 inertia;
    // Worked out once, as all the boxes share shape and mass: 1/6 about each axis for a unit cube
    // of mass 1. Without it Bullet would give the boxes no rotation.
    boxShape->calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    for (int i = 0; i < kColumns * kRows; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, boxShape, inertia);
        info.m_friction = 0.5f;
        info.m_linearDamping = info.m_angularDamping = 0.5f;
        info.m_startWorldTransform.setOrigin(Place(i));
        boxes.push_back(std::make_unique<btRigidBody>(info));
        boxes.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(boxes.back().get());
    }
    // The time passed equals the fixed step, so a call advances the world by a single substep;
    // INT_MAX keeps the substep limit from cutting anything off.
    for (int i = 0; i < kSettlingSteps; ++i) world.stepSimulation(kStep, INT_MAX, kStep);
    for (auto _ : state) world.stepSimulation(kStep, INT_MAX, kStep);
    // The world does not own its bodies, and they are destroyed before it when the function
    // returns, so they have to be taken out first.
    for (auto& b : boxes) world.removeRigidBody(b.get());
    world.removeRigidBody(&ground);
}

void BM_BulletDirectStep(benchmark::State& state) {
    BulletDirectStep(state, false);
}
BENCHMARK(BM_BulletDirectStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_BulletDirectCompoundStep(benchmark::State& state) {
    BulletDirectStep(state, true);
}
BENCHMARK(BM_BulletDirectCompoundStep)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The engine (and so Bullet's allocation through the engine heap, for both
// worlds alike) and the back end with its simulation thread.
int main(int argc, char** argv) {
    // The engine has to be up before the back end, and both before any benchmark builds a world,
    // which is why main is written out here. A failure of either ends the program with code 1.
    if (InitializeEngine() != PE_NOERR) return 1;
    PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
    if (backEnd->start(PPhysicsInterfaceParameters()) != PE_NOERR) return 1;
    backEnd->m_initialized = 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stopped only after the last benchmark has released its world.
    backEnd->stop();
    return 0;
}
