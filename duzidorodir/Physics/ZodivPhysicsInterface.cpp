// The physics back end and its simulation thread.
#include "Physics/ZodivPhysicsInterface.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <climits>
#include <new>
#include <utility>

#include "Physics/ZodivPhysicsWorld.h"
#include "ZodivPhysicsBullet.h"

namespace Zodiv::PPhysics {

ZODIV_CONCRETE_CLASS(PPhysicsInterfaceBase, PBase) {}
ZODIV_CONCRETE_CLASS(PPhysicsInterfaceBullet, PPhysicsInterfaceBase) {}
ZODIV_ABSTRACT_CLASS(PPhysicsInterface, PPhysicsInterfaceBullet) {}

namespace {

// The shared Bullet objects, null when the heap refuses: from Bullet's
// allocator for a class that has it (its delete frees it there), else plain.
template <class T, class... Arguments>
T* NewShared(Arguments&&... arguments) {
    if constexpr (requires { T::operator new(sizeof(T)); })
        return PInternal::NewBulletObject<T>(std::forward<Arguments>(arguments)...);
    else
        return new (std::nothrow) T(std::forward<Arguments>(arguments)...);
}

}  // namespace

PPhysicsInterface* PPhysicsInterface::GetInstance() {
    static PPhysicsInterface s_instance;
    return &s_instance;
}

PPhysicsInterfaceBullet::~PPhysicsInterfaceBullet() {
    if (m_running || m_collisionConfiguration) stop();
}

PResult PPhysicsInterfaceBullet::start(const PPhysicsInterfaceParameters&) {
    if (m_running) return PE_UNSUPPORTED;
    btDefaultCollisionConstructionInfo info;
    m_collisionConfiguration = NewShared<btDefaultCollisionConfiguration>(info);
    if (m_collisionConfiguration) m_dispatcher = NewShared<btCollisionDispatcher>(m_collisionConfiguration);
    if (m_dispatcher) m_solver = NewShared<btSequentialImpulseConstraintSolver>();
    if (!m_solver) {
        // Nothing half made is kept: worlds check these three before they are made.
        stop();
        return PE_RESOURCE;
    }
    m_startSignal.create(0, 1);
    m_doneSignal.create(0, 1);
    m_stop = 0;
    m_running = 1;
    // Until the first frame: set here rather than by the thread, which would
    // race with a beginStep made before it runs.
    m_timeStep = 1.0f / 60.0f;

    PThreadParameters parameters(Run);
    parameters.m_stackSize = 0x20000;
    parameters.m_argument = this;
    parameters.m_priority = PTHREAD_PRIORITY_NORMAL;
    parameters.m_name = "ZodivEngineBulletThread";
    const PResult result = m_thread.create(parameters);
    m_threadCreated = result == PE_NOERR;
    // Without a thread nothing would ever answer a wait.
    if (!m_threadCreated) m_running = 0;
    return result;
}

PPhysicsWorld* PPhysicsInterfaceBullet::getSteppedWorld() const {
    return static_cast<PPhysicsWorld*>(m_worldToStep);
}

PResult PPhysicsInterfaceBullet::stop() {
    if (m_threadCreated) {
        m_stop = 1;
        m_worldToStep = nullptr;
        m_startSignal.release(1);
        m_doneSignal.wait();
        uint32_t exitCode = 0;
        m_thread.join(exitCode);
        m_threadCreated = 0;
    }
    m_running = 0;
    m_startSignal.close();
    m_doneSignal.close();
    delete m_solver;
    delete m_dispatcher;
    delete m_collisionConfiguration;
    m_solver = nullptr;
    m_dispatcher = nullptr;
    m_collisionConfiguration = nullptr;
    return PE_NOERR;
}

uint32_t PPhysicsInterfaceBullet::Run(void* argument) {
    static_cast<PPhysicsInterfaceBullet*>(argument)->runSteps();
    return 0;
}

// One step per start signal; a world without its Bullet world only gets the done signal.
void PPhysicsInterfaceBullet::runSteps() {
    for (;;) {
        m_startSignal.wait();
        // Read before the done signal: after it the main thread may write again.
        const bool stopping = m_stop != 0;
        PPhysicsWorldBullet* world = m_worldToStep;
        if (world && world->m_bulletWorld) {
            // A time step of 0 asks Bullet for a variable step (a NaN is not 0).
            const int maxSubSteps = m_timeStep != 0.0f ? INT_MAX : 0;
            world->m_bulletWorld->stepSimulation(m_timeStep, maxSubSteps, m_fixedTimeStep);
            world->processAsyncQueries();
            world->clearAsyncQueries();
            ++world->m_stepCount;
        }
        m_doneSignal.release(1);
        if (stopping) break;
    }
}

}  // namespace Zodiv::PPhysics
