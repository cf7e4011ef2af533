/*
 * Exercises the Win32 thread, event, semaphore, wait, interlocked and critical section calls, from
 * creation through waiting to the closing of handles. Many thread tests start WaitAtGate on a
 * Gate, look at the thread while it is held, then set the gate's event and wait for the end.
 * Multi-threaded tests order their steps with events and joins instead of delays. The hooks in the
 * testing namespace act on state shared by the process, such as the open handle count, the clock
 * and pending creation failures, so tests measure against a baseline or undo what they switch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "win32/Win32Handle.h"
#include "win32/Win32Thread.h"
#include "win32/Win32Time.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

// Holds a started thread at a known point. The event is manual-reset, so one SetEvent leaves it
// open, also for a thread that arrives later. seenId is atomic because the worker writes it while
// a test may be reading it.
struct Gate {
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> seenId{0};
    ~Gate() { CloseHandle(release); }
};

// Stores its id before it waits, so a nonzero seenId proves the thread has started even while it
// is held. The return value becomes the exit code that tests look for.
DWORD WaitAtGate(void* parameter) {
    auto* gate = static_cast<Gate*>(parameter);
    gate->seenId = GetCurrentThreadId();
    WaitForSingleObject(gate->release, INFINITE);
    return 42;
}

// Names a thread the way Visual C++ programs do, by raising an exception whose arguments are the
// bytes of a small record. With 8-byte pointers the record takes 4 bytes, 4 of padding, 8 for the
// name, then 4 and 4: 24 bytes, exactly three words. The static_assert stops the build where that
// layout does not hold. Callers carry on afterwards, so RaiseException has to return for this
// code.
void NameByException(DWORD threadId, const char* name) {
    struct {
        DWORD type;
        const char* name;
        DWORD threadId;
        DWORD flags;
    } info = {0x1000, name, threadId, 0};
    ULONG_PTR words[3];
    static_assert(sizeof(words) == sizeof(info));
    std::memcpy(words, &info, sizeof(info));
    RaiseException(MS_VC_EXCEPTION, 0, 3, words);
}

// The id must be the same from three sides: CreateThread's output, GetThreadId on the handle, and
// GetCurrentThreadId inside the thread.
TEST(Win32Thread, ThreadRunsWithItsParameterAndReportsItsExitCode) {
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0x8000, WaitAtGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 1u);
    EXPECT_EQ(GetThreadId(thread), id);
    EXPECT_EQ(testing::ThreadStackSize(thread), 0x8000u);

    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, STILL_ACTIVE);  // held at the gate
    // A timeout of 0 only polls, so this cannot hang on the held thread.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);  // an ended thread stays signalled
    EXPECT_EQ(GetExitCodeThread(thread, &code), TRUE);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(gate.seenId.load(), id);
    EXPECT_EQ(CloseHandle(thread), TRUE);
}

// Closing a handle gives up access to the thread, not the thread itself. The second close, the
// wait and the exit code query must all fail while the thread is still held, and only afterwards
// is the gate opened.
TEST(Win32Thread, ClosingARunningThreadsHandleLetsItFinish) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(CloseHandle(thread), TRUE);
    EXPECT_EQ(CloseHandle(thread), FALSE);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_FAILED);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(thread, &code), FALSE);
    SetEvent(gate.release);
    while (gate.seenId == 0) Sleep(0);  // it runs on without its handle
}

// The argument of FailNextCreateThread counts the creations that still succeed first: the default
// fails the next one, and 1 lets one through and fails the second. Each request is used up by a
// single failure, so the event and semaphore made later succeed.
TEST(Win32Thread, NextCreationFailsOnceWhenATestAsks) {
    Gate gate;
    SetEvent(gate.release);
    // Taken after the gate has made its own event, so that handle is part of the baseline.
    size_t open = testing::OpenHandleCount();

    testing::FailNextCreateThread();
    EXPECT_EQ(CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr), nullptr);
    testing::FailNextCreateEvent();
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr);
    testing::FailNextCreateSemaphore();
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, nullptr), nullptr);
    // A refused creation must leave no handle behind.
    EXPECT_EQ(testing::OpenHandleCount(), open);

    testing::FailNextCreateThread(1);  // the one after next
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    EXPECT_EQ(CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr), nullptr);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    EXPECT_NE(thread, nullptr);
    // An event is no thread, so it has no thread id, and the call answers 0.
    EXPECT_EQ(GetThreadId(event), 0u);
    EXPECT_NE(event, nullptr);
    EXPECT_NE(semaphore, nullptr);
    WaitForSingleObject(thread, INFINITE);
    for (HANDLE h : {thread, event, semaphore}) CloseHandle(h);
    EXPECT_EQ(testing::OpenHandleCount(), open);
}

// The full name has 24 characters. Linux keeps at most 15 and a terminator, hence the cut to
// ZodivEngineWork. The thread is held at the gate so that it is still running when the system's
// name for it is read.
TEST(Win32Thread, NameExceptionNamesTheThreadForTestsAndShortenedForTheOs) {
    Gate gate;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(testing::ThreadName(id), "");

    NameByException(id, "ZodivEngineWorkerThread3");
    EXPECT_EQ(testing::ThreadName(id), "ZodivEngineWorkerThread3");
    EXPECT_EQ(testing::OsThreadName(id), "ZodivEngineWork");

    SetEvent(gate.release);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(testing::ThreadName(id), "ZodivEngineWorkerThread3");  // kept after the end
    CloseHandle(thread);

    NameByException(0xFFFFFFFF, "Main");  // -1: the calling thread
    EXPECT_EQ(testing::ThreadName(GetCurrentThreadId()), "Main");
    EXPECT_EQ(testing::OsThreadName(GetCurrentThreadId()), "Main");
}

TEST(Win32Thread, OtherExceptionsAndShortRecordsAreIgnored) {
    // A thread of its own: no earlier test has named it.
    std::string name = "unset";
    std::thread([&] {
        ULONG_PTR words[3] = {0x1000, reinterpret_cast<ULONG_PTR>("x"), GetCurrentThreadId()};
        // A complete record under another exception code must not name the thread.
        RaiseException(0xE0000001, 0, 3, words);
        // The right code with two words lacks the one that holds the thread id.
        RaiseException(MS_VC_EXCEPTION, 0, 2, words);
        name = testing::ThreadName(GetCurrentThreadId());
    }).join();
    EXPECT_EQ(name, "");
}

TEST(Win32Thread, PriorityIsRecordedWithinThePlatformRange) {
    Gate gate;
    HANDLE thread = CreateThread(nullptr, 0, WaitAtGate, &gate, 0, nullptr);
    EXPECT_EQ(testing::ThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL), TRUE);
    EXPECT_EQ(testing::ThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    // A value outside the range is refused, and the earlier priority stays.
    EXPECT_EQ(SetThreadPriority(thread, 7), FALSE);
    EXPECT_EQ(testing::ThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    SetEvent(gate.release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(Win32Thread, ThreadIdsAreStableAndDistinct) {
    DWORD main = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), main);
    DWORD other = 0;
    // Joining before the comparison orders the write to other before the read, so it needs no
    // atomic.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, main);
    EXPECT_NE(other, 0u);
    EXPECT_NE(main, 1u);
}

// Both waits use a timeout of 0, so a row shows the state at creation and then what the first wait
// left of it.
TEST(Win32Event, ResetModesAndInitialState) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD firstWait;
        DWORD secondWait;
    };
    const Case cases[] = {
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto: one wait takes the signal
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays signalled
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        HANDLE event = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << c.manual << c.initial;
        // Set followed by reset must end unsignalled for either kind, whatever the waits above
        // did.
        EXPECT_EQ(SetEvent(event), TRUE);
        EXPECT_EQ(ResetEvent(event), TRUE);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        CloseHandle(event);
    }
    // Only unnamed events are supported; a name makes creation fail.
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
}

// The signal may come before or after the waiter starts to wait. An auto-reset event keeps it
// until one wait takes it, so no delay is needed and either order passes.
TEST(Win32Event, SetWakesAWaiterOnAnotherThread) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
        woke = true;
    });
    SetEvent(event);
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the waiter took the signal
    CloseHandle(event);
}

// The kind of object behind a handle is checked: each call on the wrong kind, and SetEvent on
// null, returns FALSE.
TEST(Win32Event, OperationsOnTheWrongKindOfHandleFail) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(SetEvent(semaphore), FALSE);
    EXPECT_EQ(ResetEvent(semaphore), FALSE);
    EXPECT_EQ(ReleaseSemaphore(event, 1, nullptr), FALSE);
    DWORD code = 0;
    EXPECT_EQ(GetExitCodeThread(event, &code), FALSE);
    EXPECT_EQ(SetEvent(nullptr), FALSE);
    CloseHandle(semaphore);
    CloseHandle(event);
}

// The count runs 2, then 3 after the first release. Adding 3 would make 6, so that call changes
// nothing and leaves previous at its old 2, not the current 3. Releasing 0 is refused too. Adding
// 2 reaches the maximum of 5, so five waits pass and the sixth times out.
TEST(Win32Semaphore, CountsPreviousCountsAndTheMaximum) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 2, 5, nullptr);
    ASSERT_NE(semaphore, nullptr);
    LONG previous = -1;
    EXPECT_EQ(ReleaseSemaphore(semaphore, 1, &previous), TRUE);
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(ReleaseSemaphore(semaphore, 3, &previous), FALSE);  // 6 > 5: nothing released
    EXPECT_EQ(previous, 2);
    EXPECT_EQ(ReleaseSemaphore(semaphore, 0, nullptr), FALSE);
    EXPECT_EQ(ReleaseSemaphore(semaphore, 2, &previous), TRUE);
    EXPECT_EQ(previous, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);

    // The maximum must be at least 1 and the starting count between 0 and the maximum.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
    EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 1, nullptr), nullptr);
}

// Units released before a thread waits are stored, so the start order of the threads does not
// matter. Four units for four waiters leave nothing over, which the last poll confirms.
TEST(Win32Semaphore, ReleaseWakesAsManyWaitersAsUnits) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 8, nullptr);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            WaitForSingleObject(semaphore, INFINITE);
            ++passed;
        });
    }
    ReleaseSemaphore(semaphore, 4, nullptr);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 4);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);
}

// Six threads taking 50 units each use up exactly the 300 released. A wake-up that got lost would
// leave a waiter blocked and the join below would hang.
TEST(Win32Semaphore, SingleReleasesWakeEveryWaiterInTurn) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 6 * 50, nullptr);  // no release ever refused
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 6; ++i) {
        waiters.emplace_back([&] {
            for (int round = 0; round < 50; ++round) WaitForSingleObject(semaphore, INFINITE);
            ++passed;
        });
    }
    for (int unit = 0; unit < 6 * 50; ++unit) EXPECT_EQ(ReleaseSemaphore(semaphore, 1, nullptr), TRUE);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 6);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    CloseHandle(semaphore);
}

// A thread that waited on and released a semaphore before is refused once
// another thread has closed its handle, and a new semaphore made afterwards
// is a handle of its own for that thread.
TEST(Win32Semaphore, UseOnAThreadThatKnowsItEndsWhenAnotherThreadClosesIt) {
    // The count of first goes 1, 0 after the user's wait, 2 after its release, 1 after its second
    // wait, and 0 once the main thread takes the rest.
    HANDLE first = CreateSemaphoreA(nullptr, 1, 4, nullptr);
    HANDLE used = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE checked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE second = nullptr;
    std::thread user([&] {
        EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
        EXPECT_EQ(ReleaseSemaphore(first, 2, nullptr), TRUE);
        EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
        SetEvent(used);
        WaitForSingleObject(closed, INFINITE);
        EXPECT_EQ(ReleaseSemaphore(first, 1, nullptr), FALSE);
        EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
        LONG previous = -1;
        EXPECT_EQ(ReleaseSemaphore(second, 1, &previous), TRUE);
        EXPECT_EQ(previous, 0);
        SetEvent(checked);
    });
    // A plain variable shared by two threads: it is assigned here before closed is set, and the
    // user reads it only after waiting for closed.
    second = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    WaitForSingleObject(used, INFINITE);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);  // the unit the user left
    EXPECT_EQ(CloseHandle(first), TRUE);
    SetEvent(closed);
    // Without this wait the poll below could run before the user has released its unit.
    WaitForSingleObject(checked, INFINITE);
    // The unit released on the other thread is seen here, so both threads use the same semaphore
    // through this handle.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    user.join();
    CloseHandle(second);
    CloseHandle(used);
    CloseHandle(closed);
    CloseHandle(checked);
}

// Each thread closes its semaphore and at once expects calls on the old handle to fail, while the
// others keep creating new objects. A closed handle value therefore must not be given to a new
// object straight away, or these calls would reach another thread's semaphore.
TEST(Win32Handle, HandlesMadeUsedAndClosedOnManyThreadsStayApart) {
    const size_t open = testing::OpenHandleCount();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            for (int n = 0; n < 500; ++n) {
                HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 2, nullptr);
                HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
                // A failed ASSERT returns from this lambda only; the other threads go on and are
                // still joined.
                ASSERT_NE(semaphore, nullptr);
                ASSERT_NE(event, nullptr);
                EXPECT_EQ(ReleaseSemaphore(semaphore, 2, nullptr), TRUE);
                EXPECT_EQ(SetEvent(event), TRUE);
                EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
                EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
                EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
                EXPECT_EQ(CloseHandle(semaphore), TRUE);
                EXPECT_EQ(CloseHandle(semaphore), FALSE);
                EXPECT_EQ(ReleaseSemaphore(semaphore, 1, nullptr), FALSE);
                EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_FAILED);
                EXPECT_EQ(CloseHandle(event), TRUE);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(testing::OpenHandleCount(), open);
}

// On the virtual clock a wait that times out moves the time forward by its timeout instead of
// blocking, so the minute passes at once. Step 0 keeps the clock readings from adding time of
// their own, which makes the difference exactly 60000.
TEST(Win32Wait, TimeOutsPassAtOnceOnTheVirtualClock) {
    testing::UseVirtualClock(true);
    testing::SetVirtualClockStep(0);
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD before = timeGetTime();
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_TIMEOUT);
    EXPECT_EQ(timeGetTime() - before, 60000u);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(timeGetTime() - before, 60000u);  // a satisfied wait takes no time
    CloseHandle(event);
    // The clock switch outlives the test, so the real clock is put back here.
    testing::UseVirtualClock(false);
}

// Each round adds 2 and takes 1, so four threads of 10000 rounds end at 40000; a lost update would
// show as another total.
TEST(Win32Interlocked, OperationsAreAtomicAcrossThreads) {
    volatile LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 40000);

    volatile LONG value = 5;
    // The old value comes back whether or not the exchange happens, so only reading value
    // afterwards tells the two apart. Increment and decrement return the new value instead.
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5);  // no match: unchanged
    EXPECT_EQ(value, 5);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(InterlockedIncrement(&value), 10);
    EXPECT_EQ(InterlockedDecrement(&value), 9);
}

// TryEnter by the owner counts as a second entry, so two Leave calls are needed before another
// thread can get in. The attempts by others must run on threads of their own, because the owner
// would simply enter again.
TEST(Win32CriticalSection, RecursiveForItsOwnerAndExclusiveForOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_EQ(TryEnterCriticalSection(&section), TRUE);
    BOOL other = TRUE;
    std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
    EXPECT_EQ(other, FALSE);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread([&] {
        other = TryEnterCriticalSection(&section);
        // Given back by the thread that entered, so the section is free when it is deleted.
        if (other) LeaveCriticalSection(&section);
    }).join();
    EXPECT_EQ(other, TRUE);
    DeleteCriticalSection(&section);
}

}  // namespace
