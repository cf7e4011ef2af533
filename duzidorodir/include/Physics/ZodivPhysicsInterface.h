#pragma once
// The physics back end: what every world shares (Bullet's collision
// configuration, dispatcher and constraint solver) and the simulation thread
// "ZodivEngineBulletThread". The thread performs one step per start signal,
// then runs the stepped world's queued casts, then gives the done signal.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivThread.h"

class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btSequentialImpulseConstraintSolver;

namespace Zodiv::PScripting {
class PScheduler;
}

namespace Zodiv::PPhysics {

class PPhysicsWorld;
class PPhysicsWorldBullet;

// What the game fills before start: the capacity of each new world's ray
// queue and the scheduler of collision scripts (null: none run). The game
// copies both into the back end itself.
struct PPhysicsInterfaceParameters {
    uint32_t m_asyncQueryCapacity = 16;
    PScripting::PScheduler* m_scriptScheduler = nullptr;
};

class PPhysicsInterfaceBase : public PBase {
    ZODIV_CLASS(PPhysicsInterfaceBase);

public:
    // Set by the game once start has succeeded; loaded worlds build their
    // Bullet side only while it is set.
    uint8_t m_initialized = 0;
    uint32_t m_asyncQueryCapacity = 16;
    PScripting::PScheduler* m_scriptScheduler = nullptr;
};

class PPhysicsInterfaceBullet : public PPhysicsInterfaceBase {
    ZODIV_CLASS(PPhysicsInterfaceBullet);

public:
    PPhysicsInterfaceBullet() = default;
    PPhysicsInterfaceBullet(const PPhysicsInterfaceBullet&) = delete;
    PPhysicsInterfaceBullet& operator=(const PPhysicsInterfaceBullet&) = delete;
    // Stops a thread still running and frees the shared Bullet objects.
    ~PPhysicsInterfaceBullet();

    // Creates the shared Bullet objects, the two signals and the thread: 0,
    // 14 (nothing kept) when the heap refuses a Bullet object, or 9 when the
    // thread cannot be created. The record is not read.
    PResult start(const PPhysicsInterfaceParameters& parameters);
    // Ends the thread after its last step and frees the shared objects. 0.
    PResult stop();

    bool isRunning() const { return m_running != 0; }
    // The world the last beginStep handed to the thread: the scene's physics
    // world while the game steps one; null before the first step, after stop
    // and once that world is gone.
    PPhysicsWorld* getSteppedWorld() const;
    void* getThreadHandle() const { return m_thread.getHandle(); }

    btDefaultCollisionConfiguration* m_collisionConfiguration = nullptr;
    btCollisionDispatcher* m_dispatcher = nullptr;
    btSequentialImpulseConstraintSolver* m_solver = nullptr;
    PThread m_thread;
    uint8_t m_threadCreated = 0;
    PSemaphore m_startSignal;
    PSemaphore m_doneSignal;
    // Written by beginStep (and stop) before the start signal, read by the
    // thread after it: the signal orders them.
    PPhysicsWorldBullet* m_worldToStep = nullptr;
    float m_timeStep = 0.0f;
    float m_fixedTimeStep = 0.0f;
    uint8_t m_stop = 0;
    uint8_t m_running = 0;

private:
    static uint32_t Run(void* argument);
    void runSteps();

    friend class PPhysicsWorldBullet;
};

// The class of the one back-end object, built on first use.
class PPhysicsInterface : public PPhysicsInterfaceBullet {
    ZODIV_CLASS(PPhysicsInterface);

public:
    static PPhysicsInterface* GetInstance();
};

}  // namespace Zodiv::PPhysics
