#pragma once
// Threads, events, semaphores, waits, interlocked operations and critical
// sections. Handles name objects in one process-wide table; an object lives
// until its last handle is closed and, for a thread, until it has ended.
//
// Thread names reach this layer the way a debugger learns them: through the
// name exception (RaiseException with MS_VC_EXCEPTION). Names stay readable by
// tests and are handed to the OS, cut to 15 characters.
#include <pthread.h>

#include <cstddef>
#include <string>

#include "win32/Win32Handle.h"
#include "win32/Win32Types.h"

namespace platform::win32 {

using ULONG_PTR = uintptr_t;
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The exception through which a program names a thread for a debugger.
constexpr DWORD MS_VC_EXCEPTION = 0x406D1388;

// Threads. The stack size is the initial stack: a smaller request still gets
// the system's default reserve, as the stack grows on demand.
HANDLE CreateThread(void* threadAttributes, size_t stackSize, LPTHREAD_START_ROUTINE startAddress, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD GetCurrentThreadId();
DWORD GetThreadId(HANDLE thread);  // 0 for a handle that is not a thread
void RaiseException(DWORD exceptionCode, DWORD exceptionFlags, DWORD numberOfArguments, const ULONG_PTR* arguments);

// Waits on threads, events and semaphores; CloseHandle is in Win32Handle.h.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// Events and semaphores. Names are not supported: objects are never shared
// between processes here.
HANDLE CreateEventA(void* eventAttributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateSemaphoreA(void* semaphoreAttributes, LONG initialCount, LONG maximumCount, const char* name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Full-barrier interlocked operations on 32-bit values.
inline LONG InterlockedIncrement(volatile LONG* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(volatile LONG* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;  // the value found, as the platform reports it
}

// Critical sections: recursive locks within the process.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

namespace testing {

// The next call of the function (from any thread) fails and returns null;
// for threads, the call after `skip` more successful ones.
void FailNextCreateThread(unsigned skip = 0);
void FailNextCreateEvent();
void FailNextCreateSemaphore();

// The name last given to a thread id through the name exception; empty when none.
std::string ThreadName(DWORD threadId);
// The name the OS shows for a thread that is still running; empty when it has ended.
std::string OsThreadName(DWORD threadId);
// Priority and requested stack size of a thread handle; 0 for an unknown handle.
int ThreadPriority(HANDLE thread);
size_t ThreadStackSize(HANDLE thread);

}  // namespace testing
}  // namespace platform::win32
