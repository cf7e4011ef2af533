#pragma once
// The engine's operating-system layer: named threads, events, semaphores, the
// engine lock and sleeping. Every failing system call gives 9 and prints
// nothing.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {

using PThreadEntry = uint32_t (*)(void* argument);

enum : uint32_t {
    PTHREAD_PRIORITY_ABOVE_NORMAL = 0,
    PTHREAD_PRIORITY_NORMAL = 1,
    PTHREAD_PRIORITY_BELOW_NORMAL = 2,
};

struct PThreadParameters {
    // A 64 KB stack, no argument, normal priority, named "ZodivEngineThread".
    explicit PThreadParameters(PThreadEntry entry);

    PThreadEntry m_entry;
    uint32_t m_stackSize;  // initial stack in bytes; the system may grow it
    void* m_argument;
    uint32_t m_priority;  // PTHREAD_PRIORITY_*
    const char* m_name;   // null names the thread "ZodivEngineThread"
};

class PThread {
public:
    // Starts the thread, names it for the debugger and sets its priority.
    // 9 when the system cannot create it; the handle then stays null.
    PResult create(const PThreadParameters& parameters);
    // Waits without time-out and reads the exit code. The handle stays open.
    PResult join(uint32_t& exitCode);

    void* getHandle() const { return m_handle; }

private:
    void* m_handle = nullptr;
};

void SleepMilliseconds(uint32_t milliseconds);

// What events and semaphores share: a system handle that can be waited on.
class PWaitable {
public:
    // Waits without time-out. 9 only when the wait reports an abandoned
    // object; any other failed wait gives 0.
    PResult wait();
    // Closes the handle when it was created; 0.
    PResult close();

    void* getHandle() const { return m_handle; }
    bool isCreated() const { return m_created != 0; }

protected:
    void* m_handle = nullptr;
    uint8_t m_created = 0;
};

enum : uint32_t {
    PEVENT_AUTO_RESET = 0x1,  // clear: manual reset
    PEVENT_SIGNALLED = 0x2,   // signalled at creation
};

class PEvent : public PWaitable {
public:
    PResult create(uint32_t flags);
    PResult set();
    PResult reset();
};

class PSemaphore : public PWaitable {
public:
    // The maximum is clamped to 0x7FFFFFFF.
    PResult create(uint32_t initialCount, uint32_t maximumCount);
    // Releases `count` units at once; `previousCount` receives the count before.
    PResult release(uint32_t count, uint32_t* previousCount = nullptr);
};

// The engine lock: recursive through lock/unlock, or, through the NonRecursive
// pair, held by whichever thread took it (a second take waits, even on the
// same thread). Waiters sleep on an auto-reset event that every unlock with
// waiters signals once.
class PMutex {
public:
    PMutex() = default;
    PMutex(const PMutex&) = delete;
    PMutex& operator=(const PMutex&) = delete;

    // Creates the wake-up event once; 0, or 9 when it cannot be created.
    PResult initialise();
    void destroy();

    void lock();
    // Releases one level when the caller owns the lock; wakes a waiter when
    // there is one. Gives the result of that signal, 0 otherwise.
    PResult unlock();
    void lockNonRecursive();
    PResult unlockNonRecursive();

    int32_t getLockCount() const;
    // Threads currently inside a lock operation.
    int32_t getWaiters() const;
    bool isInitialised() const { return m_initialised != 0; }

private:
    uint8_t m_initialised = 0;
    PEvent m_wakeUp;
    int32_t m_waiters = 0;
    uint32_t m_owner = 0;  // thread id; 0 free; 1 held through the non-recursive form
    int32_t m_lockCount = 0;
};

}  // namespace Zodiv
