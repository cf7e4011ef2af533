#include "ZodivThread.h"

#include <cstring>

#include "win32/Win32Thread.h"
#include "win32/Win32Time.h"

namespace Zodiv {
namespace win32 = platform::win32;

namespace {

const char kDefaultThreadName[] = "ZodivEngineThread";

// The record a debugger reads from the name exception.
struct ThreadNameInfo {
    win32::DWORD m_type;  // always 0x1000
    const char* m_name;
    win32::DWORD m_threadId;
    win32::DWORD m_flags;
};

// Tells an attached debugger the thread's name. The exception is caught where
// it is raised, so without a debugger it has no effect.
void NameThreadForDebugger(const char* name, win32::DWORD threadId) {
    ThreadNameInfo info = {0x1000, name, threadId, 0};
    // Passed as whole argument words; the count covers the record and no more.
    win32::ULONG_PTR words[sizeof(info) / sizeof(win32::ULONG_PTR)];
    static_assert(sizeof(words) == sizeof(info));
    std::memcpy(words, &info, sizeof(info));
    win32::RaiseException(win32::MS_VC_EXCEPTION, 0, sizeof(words) / sizeof(words[0]), words);
}

volatile win32::LONG* AsLong(int32_t* value) {
    return reinterpret_cast<volatile win32::LONG*>(value);
}
volatile win32::LONG* AsLong(uint32_t* value) {
    return reinterpret_cast<volatile win32::LONG*>(value);
}

// Moves the owner from one value to another; true when it held `from`.
bool SwapOwner(uint32_t* owner, uint32_t from, uint32_t to) {
    return win32::InterlockedCompareExchange(AsLong(owner), win32::LONG(to), win32::LONG(from)) == win32::LONG(from);
}

// Only the owner changes the lock count; other threads may read it.
int32_t AddToLockCount(int32_t* count, int32_t delta) {
    int32_t value = __atomic_load_n(count, __ATOMIC_RELAXED) + delta;
    __atomic_store_n(count, value, __ATOMIC_RELAXED);
    return value;
}

}  // namespace

PThreadParameters::PThreadParameters(PThreadEntry entry)
    : m_entry(entry),
      m_stackSize(0x10000),
      m_argument(nullptr),
      m_priority(PTHREAD_PRIORITY_NORMAL),
      m_name(kDefaultThreadName) {}

PResult PThread::create(const PThreadParameters& parameters) {
    win32::DWORD threadId = 0;
    m_handle =
        win32::CreateThread(nullptr, parameters.m_stackSize, parameters.m_entry, parameters.m_argument, 0, &threadId);
    if (m_handle == nullptr) return PE_UNKNOWN_ERROR;

    const char* name = parameters.m_name != nullptr ? parameters.m_name : kDefaultThreadName;
    if (threadId != 0) NameThreadForDebugger(name, threadId);

    if (parameters.m_priority == PTHREAD_PRIORITY_ABOVE_NORMAL) {
        win32::SetThreadPriority(m_handle, win32::THREAD_PRIORITY_ABOVE_NORMAL);
    } else if (parameters.m_priority == PTHREAD_PRIORITY_BELOW_NORMAL) {
        win32::SetThreadPriority(m_handle, win32::THREAD_PRIORITY_BELOW_NORMAL);
    }
    return PE_NOERR;
}

PResult PThread::join(uint32_t& exitCode) {
    win32::WaitForSingleObject(m_handle, win32::INFINITE);
    win32::DWORD code = 0;
    win32::GetExitCodeThread(m_handle, &code);
    exitCode = code;
    return PE_NOERR;
}

void SleepMilliseconds(uint32_t milliseconds) {
    win32::Sleep(milliseconds);
}

PResult PWaitable::wait() {
    return win32::WaitForSingleObject(m_handle, win32::INFINITE) == win32::WAIT_ABANDONED ? PE_UNKNOWN_ERROR : PE_NOERR;
}

PResult PWaitable::close() {
    if (m_created) {
        win32::CloseHandle(m_handle);
        m_handle = nullptr;
        m_created = 0;
    }
    return PE_NOERR;
}

PResult PEvent::create(uint32_t flags) {
    m_handle = win32::CreateEventA(nullptr, (flags & PEVENT_AUTO_RESET) ? win32::FALSE : win32::TRUE,
                                   (flags & PEVENT_SIGNALLED) ? win32::TRUE : win32::FALSE, nullptr);
    m_created = m_handle != nullptr;
    return m_created ? PE_NOERR : PE_UNKNOWN_ERROR;
}

PResult PEvent::set() {
    return win32::SetEvent(m_handle) ? PE_NOERR : PE_UNKNOWN_ERROR;
}

PResult PEvent::reset() {
    return win32::ResetEvent(m_handle) ? PE_NOERR : PE_UNKNOWN_ERROR;
}

PResult PSemaphore::create(uint32_t initialCount, uint32_t maximumCount) {
    if (maximumCount > 0x7FFFFFFF) maximumCount = 0x7FFFFFFF;
    m_handle = win32::CreateSemaphoreA(nullptr, win32::LONG(initialCount), win32::LONG(maximumCount), nullptr);
    m_created = m_handle != nullptr;
    return m_created ? PE_NOERR : PE_UNKNOWN_ERROR;
}

PResult PSemaphore::release(uint32_t count, uint32_t* previousCount) {
    win32::LONG previous = 0;
    if (!win32::ReleaseSemaphore(m_handle, win32::LONG(count), &previous)) return PE_UNKNOWN_ERROR;
    if (previousCount != nullptr) *previousCount = uint32_t(previous);
    return PE_NOERR;
}

PResult PMutex::initialise() {
    if (m_initialised) return PE_NOERR;
    if (m_wakeUp.create(PEVENT_AUTO_RESET) != PE_NOERR) return PE_UNKNOWN_ERROR;
    m_initialised = 1;
    return PE_NOERR;
}

void PMutex::destroy() {
    if (!m_initialised) return;
    m_wakeUp.close();
    m_initialised = 0;
}

void PMutex::lock() {
    win32::InterlockedIncrement(AsLong(&m_waiters));
    const uint32_t self = win32::GetCurrentThreadId();
    for (;;) {
        // Only this thread can have set the owner to its own id, so a plain
        // read decides recursion.
        if (__atomic_load_n(&m_owner, __ATOMIC_RELAXED) == self || SwapOwner(&m_owner, 0, self)) {
            AddToLockCount(&m_lockCount, 1);
            break;
        }
        m_wakeUp.wait();
    }
    win32::InterlockedDecrement(AsLong(&m_waiters));
}

PResult PMutex::unlock() {
    const uint32_t self = win32::GetCurrentThreadId();
    if (__atomic_load_n(&m_owner, __ATOMIC_RELAXED) == self) {
        if (AddToLockCount(&m_lockCount, -1) == 0) SwapOwner(&m_owner, self, 0);
    }
    if (getWaiters() > 0) return m_wakeUp.set();
    return PE_NOERR;
}

void PMutex::lockNonRecursive() {
    // A free lock is taken by one exchange; only a taken one makes the
    // caller a waiter (and an unlock with waiters wakes one).
    if (SwapOwner(&m_owner, 0, 1)) {
        AddToLockCount(&m_lockCount, 1);
        return;
    }
    win32::InterlockedIncrement(AsLong(&m_waiters));
    while (!SwapOwner(&m_owner, 0, 1)) m_wakeUp.wait();
    AddToLockCount(&m_lockCount, 1);
    win32::InterlockedDecrement(AsLong(&m_waiters));
}

PResult PMutex::unlockNonRecursive() {
    AddToLockCount(&m_lockCount, -1);
    SwapOwner(&m_owner, 1, 0);
    if (getWaiters() > 0) return m_wakeUp.set();
    return PE_NOERR;
}

int32_t PMutex::getLockCount() const {
    return __atomic_load_n(&m_lockCount, __ATOMIC_RELAXED);
}

int32_t PMutex::getWaiters() const {
    return __atomic_load_n(&m_waiters, __ATOMIC_SEQ_CST);
}

}  // namespace Zodiv
