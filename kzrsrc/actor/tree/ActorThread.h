#pragma once
// A worker beside the main thread that runs one job per request: started
// early in a frame, awaited later in the same frame. The thread is made on
// the first start and reused every frame until the worker stops.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZodivMemory.h"

class TAcrTreeManager;

class CActorThread : public Zodiv::PMemoryBase {
public:
    // name: the thread's name, a literal.
    explicit CActorThread(const char* name);
    // Stops the thread first; an owner whose job reaches into a subclass
    // stops it before deleting.
    virtual ~CActorThread();
    CActorThread(const CActorThread&) = delete;
    CActorThread& operator=(const CActorThread&) = delete;

    // Requests the job, making the thread the first time. When no thread can
    // be made the job runs here instead, so a frame never loses it.
    void Start();
    // Returns once the job requested last has finished.
    void Wait();
    // Ends the thread; at once when it was never made.
    void Stop();

    bool HasThread() const { return m_thread != nullptr; }

protected:
    // Runs on the worker with the work lock held.
    virtual void Job() = 0;

private:
    enum : uint8_t { RUNNING = 1, WORK = 2 };

    static uint32_t ThreadMain(void* self);
    void Run();

    const char* m_name;
    void* m_thread = nullptr;
    std::recursive_mutex m_lock;
    std::condition_variable_any m_signal;
    // Changed only under m_lock; read without it by the short spins that
    // come before a sleep on the condition.
    std::atomic<uint8_t> m_flags{RUNNING};
};

class CActorTreeThread : public CActorThread {
public:
    CActorTreeThread(const char* name, TAcrTreeManager* tree) : CActorThread(name), m_tree(tree) {}

protected:
    TAcrTreeManager* m_tree;
};

// The character-to-character collision pass, run while the main thread
// evaluates animations.
class CCharaCollisionThread : public CActorTreeThread {
public:
    explicit CCharaCollisionThread(TAcrTreeManager* tree) : CActorTreeThread("CharaCollisionThread", tree) {}

protected:
    void Job() override;
};
