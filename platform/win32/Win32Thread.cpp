#include "win32/Win32Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "win32/Win32Handle.h"
#include "win32/Win32Time.h"

namespace platform::win32 {
namespace {

// One waitable kernel object, kept in the shared handle table (Win32Handle.h).
// Its fields are guarded by its own lock; waiters sleep on `changed`. An
// event's state and a semaphore's count change without the lock, by atomic
// operations: a wait that finds them ready, and a release or signal nobody
// sleeps on, never take the lock. A waiter counts itself and checks again
// under the lock before it sleeps; a release that sees it counted passes
// through the lock before waking, so the wake cannot come before the sleep.
struct WaitableObject final : KernelObject {
    enum class Kind { Thread, Event, Semaphore };

    explicit WaitableObject(Kind k) : kind(k) {}

    const Kind kind;
    std::mutex lock;
    std::condition_variable changed;

    // Event.
    bool manualReset = false;
    std::atomic<bool> signalled{false};
    // Semaphore. The count and its waiters change on every wait and release:
    // they keep a cache line to themselves, away from what those calls only read.
    LONG maximum = 0;
    char hotBefore[64] = {};
    std::atomic<LONG> count{0};
    std::atomic<int> waiters{0};  // blocked in a wait, so a release wakes no more than it satisfies
    char hotAfter[64] = {};
    // Thread.
    DWORD threadId = 0;
    bool running = true;  // cleared by the thread itself just before it ends
    bool osThreadKnown = false;
    pthread_t osThread{};
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    size_t stackSize = 0;

    // Whether a wait would be satisfied now (lock held).
    bool ready() const {
        switch (kind) {
            case Kind::Thread:
                return !running;
            case Kind::Event:
                return signalled.load();
            case Kind::Semaphore:
                return count.load() > 0;
        }
        return false;
    }
    // Satisfies a wait when the object is ready: takes the auto-reset
    // event's signal or a semaphore unit. The lock is needed for a thread only.
    bool tryTake() {
        switch (kind) {
            case Kind::Thread:
                return !running;
            case Kind::Event: {
                if (manualReset) return signalled.load();
                bool expected = true;
                return signalled.compare_exchange_strong(expected, false);
            }
            case Kind::Semaphore: {
                LONG value = count.load();
                while (value > 0)
                    if (count.compare_exchange_weak(value, value - 1)) return true;
                return false;
            }
        }
        return false;
    }
};

using ObjectRef = std::shared_ptr<WaitableObject>;

struct ThreadState {
    std::mutex lock;
    std::unordered_map<DWORD, std::weak_ptr<WaitableObject>> threadsById;
    std::unordered_map<DWORD, std::string> names;
    std::atomic<DWORD> nextThreadId{0x1000};
    std::atomic<int> createThreadsBeforeFailure{-1};  // -1: none planned
    std::atomic<bool> failCreateEvent{false};
    std::atomic<bool> failCreateSemaphore{false};
};

// Never destroyed: a thread whose handle is closed may still be leaving it
// while the process ends, as it may on the platform.
ThreadState& State() {
    static ThreadState* state = new ThreadState;
    return *state;
}

// Thread ids are multiples of 4 as on the platform: never 0, never 1.
DWORD NewThreadId() {
    return State().nextThreadId.fetch_add(4);
}

thread_local DWORD t_threadId = 0;

HANDLE AddHandle(ObjectRef object) { return RegisterObject(std::move(object)); }

// The object behind a handle held by `use`, when it is of that kind.
WaitableObject* Waitable(const HandleUse& use, WaitableObject::Kind kind) {
    WaitableObject* object = use.as<WaitableObject>();
    return object != nullptr && object->kind == kind ? object : nullptr;
}

// Wakes `count` waiters, or all when that is every one of them; nothing
// when none was counted when the object became ready.
void Wake(WaitableObject& object, int count, int waiters) {
    if (waiters <= 0) return;
    { std::lock_guard<std::mutex> passing(object.lock); }  // a counted waiter is asleep once this is taken
    if (count >= waiters) {
        object.changed.notify_all();
        return;
    }
    for (int i = 0; i < count; ++i) object.changed.notify_one();
}

bool TakeFailure(std::atomic<bool>& flag) {
    return flag.exchange(false);
}

bool TakeThreadFailure() {
    std::atomic<int>& left = State().createThreadsBeforeFailure;
    int value = left.load();
    while (value >= 0 && !left.compare_exchange_weak(value, value - 1)) {
    }
    return value == 0;
}

struct ThreadStart {
    ObjectRef object;
    LPTHREAD_START_ROUTINE routine;
    void* parameter;
};

void* ThreadMain(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    WaitableObject& object = *start->object;
    t_threadId = object.threadId;
    DWORD code = start->routine(start->parameter);
    {
        // Process-wide state is left before the end is signalled: a waiter may
        // go on to end the process, taking that state with it.
        ThreadState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.threadsById.erase(object.threadId);
    }
    {
        std::lock_guard<std::mutex> guard(object.lock);
        object.exitCode = code;
        object.running = false;
        object.changed.notify_all();
    }
    return nullptr;
}

// The name record of the name exception, as laid out on 64-bit Windows.
struct ThreadNameInfo {
    DWORD type;  // 0x1000
    const char* name;
    DWORD threadId;  // 0xFFFFFFFF: the calling thread
    DWORD flags;
};

void NameThread(DWORD threadId, const char* name) {
    ThreadState& s = State();
    ObjectRef object;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.names[threadId] = name;
        auto found = s.threadsById.find(threadId);
        if (found != s.threadsById.end()) object = found->second.lock();
    }
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof(shortName) - 1);  // the OS keeps 15 characters
    if (threadId == GetCurrentThreadId()) {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    if (!object) return;
    // While the thread has not passed its end it still exists for the OS.
    std::lock_guard<std::mutex> guard(object->lock);
    if (object->running && object->osThreadKnown) pthread_setname_np(object->osThread, shortName);
}

}  // namespace

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE startAddress, void* parameter, DWORD creationFlags,
                    DWORD* threadId) {
    ThreadState& s = State();
    if (startAddress == nullptr || creationFlags != 0 || TakeThreadFailure()) return nullptr;

    auto object = std::make_shared<WaitableObject>(WaitableObject::Kind::Thread);
    object->threadId = NewThreadId();
    object->stackSize = stackSize;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return nullptr;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    size_t defaultStack = 0;
    pthread_attr_getstacksize(&attributes, &defaultStack);
    if (stackSize > defaultStack) pthread_attr_setstacksize(&attributes, stackSize);

    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.threadsById[object->threadId] = object;
    }
    auto* start = new ThreadStart{object, startAddress, parameter};
    pthread_t osThread{};
    int failed;
    {
        // Held until the thread is known, so that naming never sees a half-made record.
        std::lock_guard<std::mutex> guard(object->lock);
        failed = pthread_create(&osThread, &attributes, ThreadMain, start);
        if (!failed) {
            object->osThread = osThread;
            object->osThreadKnown = true;
        }
    }
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete start;
        std::lock_guard<std::mutex> guard(s.lock);
        s.threadsById.erase(object->threadId);
        return nullptr;
    }
    if (threadId != nullptr) *threadId = object->threadId;
    return AddHandle(std::move(object));
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    HandleUse use(thread);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Thread);
    if (!object || exitCode == nullptr) return FALSE;
    std::lock_guard<std::mutex> guard(object->lock);
    *exitCode = object->exitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    HandleUse use(thread);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Thread);
    if (!object || priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST) return FALSE;
    std::lock_guard<std::mutex> guard(object->lock);
    object->priority = priority;  // recorded; Linux gives no unprivileged equivalent
    return TRUE;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = NewThreadId();
    return t_threadId;
}

DWORD GetThreadId(HANDLE thread) {
    HandleUse use(thread);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Thread);
    return object ? object->threadId : 0;
}

void RaiseException(DWORD exceptionCode, DWORD, DWORD numberOfArguments, const ULONG_PTR* arguments) {
    // The name exception is the only one raised, and it is caught where it is raised.
    if (exceptionCode != MS_VC_EXCEPTION || arguments == nullptr) return;
    if (numberOfArguments * sizeof(ULONG_PTR) < sizeof(ThreadNameInfo)) return;
    ThreadNameInfo info;
    std::memcpy(&info, arguments, sizeof(info));
    if (info.type != 0x1000 || info.name == nullptr) return;
    NameThread(info.threadId == 0xFFFFFFFF ? GetCurrentThreadId() : info.threadId, info.name);
}

namespace {

// A semaphore's waiters sleep on its count itself: the kernel puts a waiter
// to sleep only while the count is still 0, and a release wakes as many
// sleepers as it gave units, each without taking any lock on its way out.
static_assert(sizeof(std::atomic<LONG>) == sizeof(int), "the count is the futex word");

int* FutexWord(WaitableObject& object) { return reinterpret_cast<int*>(&object.count); }

void WakeSemaphoreWaiters(WaitableObject& object, LONG released) {
    const int waiters = object.waiters.load();
    if (waiters > 0)
        syscall(SYS_futex, FutexWord(object), FUTEX_WAKE_PRIVATE, released < waiters ? released : waiters, nullptr,
                nullptr, 0);
}

// A wait that a release is about to satisfy (the job pool's workers between
// generations, its producer waiting for a generation) would otherwise pay a
// sleep and a wake-up of the processor. Yielding while it spins lets a
// thread that shares this processor run meanwhile; but a yield is a system
// call, and a thread inside one sees no release until it returns. So each
// thread times its yields: one that comes back as fast as its fastest ever
// found nobody else to run, and the thread then checks for 8
// microseconds before it yields again. The spin outlasts the gap a producer
// leaves while it prepares the next generation (adding a thousand jobs,
// evaluating what the last one made), so that its workers are not asleep
// when it kicks: waking them takes a system call each.
thread_local bool t_processorToItself = false;
thread_local int64_t t_fastestYield = INT64_MAX;  // nanoseconds

bool SpinForSemaphore(WaitableObject& object) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kSpin = std::chrono::microseconds(200);
    constexpr auto kAloneChecking = std::chrono::microseconds(8);
    auto now = Clock::now();
    const auto until = now + kSpin;
    do {
        const auto checkUntil = now + kAloneChecking;
        do {
            for (int i = 0; i < 4; ++i) {
                if (object.count.load(std::memory_order_relaxed) > 0 && object.tryTake()) return true;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        } while (t_processorToItself && Clock::now() < checkUntil);
        const auto before = Clock::now();
        sched_yield();
        now = Clock::now();
        const int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(now - before).count();
        if (took < t_fastestYield) t_fastestYield = took;
        t_processorToItself = 2 * took < 3 * t_fastestYield;
    } while (now < until);
    return object.tryTake();
}

DWORD WaitForSemaphore(WaitableObject& object, DWORD milliseconds) {
    if (object.tryTake()) return WAIT_OBJECT_0;
    if (milliseconds == INFINITE && SpinForSemaphore(object)) return WAIT_OBJECT_0;
    if (milliseconds != INFINITE && testing::IsVirtualClock()) {
        testing::AdvanceVirtualClock(uint64_t(milliseconds) * 1000);  // the time-out passes at once
        return WAIT_TIMEOUT;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        timespec left{};
        if (milliseconds != INFINITE) {
            const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now());
            if (rest.count() <= 0) return object.tryTake() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
            left.tv_sec = time_t(rest.count() / 1000000000);
            left.tv_nsec = long(rest.count() % 1000000000);
        }
        ++object.waiters;
        syscall(SYS_futex, FutexWord(object), FUTEX_WAIT_PRIVATE, 0, milliseconds == INFINITE ? nullptr : &left,
                nullptr, 0);
        --object.waiters;
        if (object.tryTake()) return WAIT_OBJECT_0;
    }
}

// The semaphores this thread used last, each with a reference of its own: a
// wait or release on one of them reads whether the handle is still open and
// counts no use in the handle's slot. The job pool's workers and its producer
// wait on and release the same few semaphores many times a frame, and every
// use counted in a shared slot moves that slot's line between processors.
// Handle values are never reused, so an entry never names another object; a
// closed handle is refused as before, and its object lives on here until the
// entry is replaced or the thread ends.
struct SemaphoreCache {
    static constexpr size_t kEntries = 8;
    HANDLE handles[kEntries] = {};
    ObjectRef objects[kEntries];
    size_t next = 0;

    // The object of a remembered handle that is still open; null otherwise
    // (the caller then takes the handle table's way, which refuses a closed one).
    WaitableObject* find(HANDLE handle) const {
        for (size_t i = 0; i < kEntries; ++i)
            if (handles[i] == handle) return IsHandleOpen(handle) ? objects[i].get() : nullptr;
        return nullptr;
    }
    void remember(HANDLE handle) {
        ObjectRef object = std::dynamic_pointer_cast<WaitableObject>(ObjectFromHandle(handle));
        if (!object || object->kind != WaitableObject::Kind::Semaphore) return;
        for (size_t i = 0; i < kEntries; ++i)
            if (handles[i] == handle) return;
        handles[next] = handle;
        objects[next] = std::move(object);
        next = (next + 1) % kEntries;
    }
};

// The cache lives on the heap: a semaphore may still be used while the
// thread's objects are being destroyed (a static pool released at exit), and
// then takes the handle table's way.
thread_local SemaphoreCache* t_semaphores = nullptr;
thread_local bool t_semaphoresGone = false;
struct SemaphoreCacheOwner {
    ~SemaphoreCacheOwner() {
        delete t_semaphores;
        t_semaphores = nullptr;
        t_semaphoresGone = true;
    }
};
thread_local SemaphoreCacheOwner t_semaphoreCacheOwner;

SemaphoreCache* Semaphores() {
    if (t_semaphores == nullptr && !t_semaphoresGone) {
        (void)&t_semaphoreCacheOwner;  // its destructor frees the cache when the thread ends
        t_semaphores = new SemaphoreCache;
    }
    return t_semaphores;
}

WaitableObject* FindRememberedSemaphore(HANDLE handle) {
    const SemaphoreCache* cache = t_semaphores;
    return cache != nullptr ? cache->find(handle) : nullptr;
}

void RememberSemaphore(HANDLE handle) {
    if (SemaphoreCache* cache = Semaphores()) cache->remember(handle);
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (WaitableObject* semaphore = FindRememberedSemaphore(handle)) return WaitForSemaphore(*semaphore, milliseconds);
    HandleUse use(handle);
    WaitableObject* object = use.as<WaitableObject>();
    if (object == nullptr) return WAIT_FAILED;
    if (object->kind == WaitableObject::Kind::Semaphore) {
        RememberSemaphore(handle);
        return WaitForSemaphore(*object, milliseconds);
    }
    if (object->kind != WaitableObject::Kind::Thread && object->tryTake()) return WAIT_OBJECT_0;
    std::unique_lock<std::mutex> guard(object->lock);
    if (!object->tryTake()) {
        if (milliseconds != INFINITE && testing::IsVirtualClock()) {
            testing::AdvanceVirtualClock(uint64_t(milliseconds) * 1000);  // the time-out passes at once
            return WAIT_TIMEOUT;
        }
        ++object->waiters;
        bool ready = true;
        if (milliseconds == INFINITE) {
            object->changed.wait(guard, [&] { return object->tryTake(); });
        } else {
            ready = object->changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                             [&] { return object->tryTake(); });
        }
        --object->waiters;
        if (!ready) return WAIT_TIMEOUT;
    }
    // A wake this waiter did not need (it was already leaving) passes on.
    if (object->waiters > 0 && object->ready()) object->changed.notify_one();
    return WAIT_OBJECT_0;
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name) {
    if (name != nullptr || TakeFailure(State().failCreateEvent)) return nullptr;
    auto object = std::make_shared<WaitableObject>(WaitableObject::Kind::Event);
    object->manualReset = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    return AddHandle(std::move(object));
}

BOOL SetEvent(HANDLE event) {
    HandleUse use(event);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Event);
    if (object == nullptr) return FALSE;
    object->signalled.store(true);
    const int waiters = object->waiters.load();
    // An auto-reset event lets one waiter through.
    Wake(*object, object->manualReset ? waiters : 1, waiters);
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    HandleUse use(event);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Event);
    if (object == nullptr) return FALSE;
    object->signalled.store(false);
    return TRUE;
}

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, const char* name) {
    if (name != nullptr || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    if (TakeFailure(State().failCreateSemaphore)) return nullptr;
    auto object = std::make_shared<WaitableObject>(WaitableObject::Kind::Semaphore);
    object->count = initialCount;
    object->maximum = maximumCount;
    return AddHandle(std::move(object));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
    WaitableObject* object = FindRememberedSemaphore(semaphore);
    std::optional<HandleUse> use;
    if (object == nullptr) {
        use.emplace(semaphore);
        object = Waitable(*use, WaitableObject::Kind::Semaphore);
        if (object != nullptr) RememberSemaphore(semaphore);
    }
    if (object == nullptr || releaseCount <= 0) return FALSE;
    LONG previous = object->count.load();
    do {
        if (releaseCount > object->maximum - previous) return FALSE;  // past the maximum: nothing released
    } while (!object->count.compare_exchange_weak(previous, previous + releaseCount));
    if (previousCount != nullptr) *previousCount = previous;
    WakeSemaphoreWaiters(*object, releaseCount);
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_lock(&section->mutex);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_unlock(&section->mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_destroy(&section->mutex);
}

namespace testing {

void FailNextCreateThread(unsigned skip) {
    State().createThreadsBeforeFailure = int(skip);
}
void FailNextCreateEvent() {
    State().failCreateEvent = true;
}
void FailNextCreateSemaphore() {
    State().failCreateSemaphore = true;
}

std::string ThreadName(DWORD threadId) {
    ThreadState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto found = s.names.find(threadId);
    return found == s.names.end() ? std::string() : found->second;
}

std::string OsThreadName(DWORD threadId) {
    ThreadState& s = State();
    ObjectRef object;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto found = s.threadsById.find(threadId);
        if (found != s.threadsById.end()) object = found->second.lock();
    }
    char name[16] = {};
    if (threadId == GetCurrentThreadId()) {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }
    if (!object) return std::string();
    std::lock_guard<std::mutex> guard(object->lock);
    if (!object->running || !object->osThreadKnown) return std::string();
    pthread_getname_np(object->osThread, name, sizeof(name));
    return name;
}

int ThreadPriority(HANDLE thread) {
    HandleUse use(thread);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Thread);
    if (!object) return 0;
    std::lock_guard<std::mutex> guard(object->lock);
    return object->priority;
}

size_t ThreadStackSize(HANDLE thread) {
    HandleUse use(thread);
    WaitableObject* object = Waitable(use, WaitableObject::Kind::Thread);
    return object ? object->stackSize : 0;
}

}  // namespace testing
}  // namespace platform::win32
