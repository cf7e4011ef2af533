/*
 * Tests threads, sleeping, events, semaphores and the mutex on top of the win32 layer, whose
 * testing hooks inject failures and expose handles, names and priorities. Tests of blocking follow
 * one pattern: start a thread, wait until it is known to be waiting or done, then release it and
 * join. Results written by a thread are read after its join or through atomics. Objects created
 * here are closed or destroyed by hand once the threads using them have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ZodivThread.h"
#include "win32/Win32Thread.h"
#include "win32/Win32Time.h"

namespace {

using namespace Zodiv;
namespace win32 = platform::win32;

// Adds one, so an exit code of 42 for an argument of 41 shows that the argument arrived and that
// the result came back.
uint32_t ReturnArgument(void* argument) {
    auto* value = static_cast<uint32_t*>(argument);
    return *value + 1;
}

uint32_t ReportOwnId(void* argument) {
    *static_cast<uint32_t*>(argument) = win32::GetCurrentThreadId();
    return 0;
}

// Waits until the condition holds; the threads it waits for make progress by themselves.
template <typename Condition>
void WaitUntil(Condition condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(PThreadParameters, EntryAloneGivesTheDefaults) {
    PThreadParameters parameters(ReturnArgument);
    EXPECT_EQ(parameters.m_entry, &ReturnArgument);
    EXPECT_EQ(parameters.m_stackSize, 0x10000u);
    EXPECT_EQ(parameters.m_argument, nullptr);
    EXPECT_EQ(parameters.m_priority, 1u);
    EXPECT_STREQ(parameters.m_name, "ZodivEngineThread");
}

TEST(PThread, CreateRunsTheEntryAndJoinReadsItsExitCode) {
    uint32_t value = 41;
    PThreadParameters parameters(ReturnArgument);
    // The thread reads this local through the pointer, so it has to be joined before the function
    // returns.
    parameters.m_argument = &value;
    parameters.m_stackSize = 0x20000;
    PThread thread;
    EXPECT_EQ(thread.getHandle(), nullptr);
    ASSERT_EQ(thread.create(parameters), PE_NOERR);
    ASSERT_NE(thread.getHandle(), nullptr);
    // Uses a size other than the default 0x10000, so a create that ignored the parameter would be
    // noticed.
    EXPECT_EQ(win32::testing::ThreadStackSize(thread.getHandle()), 0x20000u);

    uint32_t exitCode = 0;
    EXPECT_EQ(thread.join(exitCode), PE_NOERR);
    EXPECT_EQ(exitCode, 42u);
    EXPECT_EQ(thread.join(exitCode), PE_NOERR);  // the handle stays open after a join
    EXPECT_EQ(exitCode, 42u);
    // Join leaves the handle open, so closing it is up to the caller.
    win32::CloseHandle(thread.getHandle());
}

TEST(PThread, ThreadsCarryTheirNamesAndANullNameGivesTheDefault) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"ZodivEngineBulletThread", "ZodivEngineBulletThread"},
        {nullptr, "ZodivEngineThread"},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        PThreadParameters parameters(ReportOwnId);
        parameters.m_argument = &id;
        parameters.m_name = c.name;
        PThread thread;
        ASSERT_EQ(thread.create(parameters), PE_NOERR);
        uint32_t exitCode = 0;
        // The thread writes id itself, so the join has to come before id is read for the name
        // lookup.
        thread.join(exitCode);
        EXPECT_EQ(win32::testing::ThreadName(id), c.expected);
        win32::CloseHandle(thread.getHandle());
    }
}

TEST(PThread, PrioritiesMapOntoThePlatformLevels) {
    struct Case {
        uint32_t priority;
        int expected;
    };
    // The last row has a priority outside the named ones and must fall back to normal.
    const Case cases[] = {
        {PTHREAD_PRIORITY_ABOVE_NORMAL, win32::THREAD_PRIORITY_ABOVE_NORMAL},
        {PTHREAD_PRIORITY_NORMAL, win32::THREAD_PRIORITY_NORMAL},
        {PTHREAD_PRIORITY_BELOW_NORMAL, win32::THREAD_PRIORITY_BELOW_NORMAL},
        {7, win32::THREAD_PRIORITY_NORMAL},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        PThreadParameters parameters(ReturnArgument);
        parameters.m_argument = &value;
        parameters.m_priority = c.priority;
        PThread thread;
        ASSERT_EQ(thread.create(parameters), PE_NOERR);
        EXPECT_EQ(win32::testing::ThreadPriority(thread.getHandle()), c.expected) << c.priority;
        uint32_t exitCode = 0;
        thread.join(exitCode);
        win32::CloseHandle(thread.getHandle());
    }
}

TEST(PThread, CreationFailureGivesNineAndLeavesTheHandleNull) {
    PThreadParameters parameters(ReturnArgument);
    PThread thread;
    // Makes the next creation fail, so it has to stand directly before the create under test.
    win32::testing::FailNextCreateThread();
    EXPECT_EQ(thread.create(parameters), PE_UNKNOWN_ERROR);
    EXPECT_EQ(thread.getHandle(), nullptr);
}

TEST(SleepMilliseconds, SleepsOnTheEngineClock) {
    win32::testing::UseVirtualClock(true);
    // A step of 0 keeps the virtual clock from moving by itself, so the reading afterwards is
    // exactly the 250 that were slept.
    win32::testing::SetVirtualClockStep(0);
    SleepMilliseconds(250);
    EXPECT_EQ(win32::timeGetTime(), 250u);
    // The clock setting is shared by the process, so it is put back for the tests that follow.
    win32::testing::UseVirtualClock(false);
}

TEST(PEvent, AutoResetPassesOneWaitManualResetStaysSignalled) {
    struct Case {
        uint32_t flags;
        bool signalledAfterWait;
    };
    const Case cases[] = {
        {PEVENT_AUTO_RESET | PEVENT_SIGNALLED, false},
        {PEVENT_SIGNALLED, true},
    };
    for (const Case& c : cases) {
        PEvent event;
        ASSERT_EQ(event.create(c.flags), PE_NOERR);
        EXPECT_TRUE(event.isCreated());
        EXPECT_EQ(event.wait(), PE_NOERR);
        // A timeout of 0 asks for the state without blocking. The wait above already used up the
        // signal of the auto-reset event, but not that of the manual-reset one.
        bool signalled = win32::WaitForSingleObject(event.getHandle(), 0) == win32::WAIT_OBJECT_0;
        EXPECT_EQ(signalled, c.signalledAfterWait) << c.flags;
        EXPECT_EQ(event.close(), PE_NOERR);
        EXPECT_FALSE(event.isCreated());
    }
}

TEST(PEvent, ManualResetReleasesEveryWaiterUntilReset) {
    PEvent event;
    ASSERT_EQ(event.create(0), PE_NOERR);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.wait();
            ++passed;
        });
    }
    // It does not matter whether the waiters have reached wait yet. A manual-reset event stays
    // signalled, so late ones pass too.
    EXPECT_EQ(event.set(), PE_NOERR);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 3);
    // Reset comes after the joins. Done earlier, it could leave a late waiter blocked for good.
    EXPECT_EQ(event.reset(), PE_NOERR);
    EXPECT_EQ(win32::WaitForSingleObject(event.getHandle(), 0), win32::WAIT_TIMEOUT);
    event.close();
}

TEST(PEvent, AutoResetWakesOneWaiterPerSignal) {
    PEvent event;
    ASSERT_EQ(event.create(PEVENT_AUTO_RESET), PE_NOERR);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            event.wait();
            ++passed;
        });
    }
    event.set();
    // An auto-reset event holds at most one signal. Without this pause the second set could merge
    // with the first, and one waiter would never wake.
    WaitUntil([&] { return passed == 1; });
    event.set();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(passed.load(), 2);
    EXPECT_EQ(win32::WaitForSingleObject(event.getHandle(), 0), win32::WAIT_TIMEOUT);  // both signals taken
    event.close();
}

TEST(PEvent, FailuresGiveNineAndFailedWaitsGiveZero) {
    PEvent event;
    win32::testing::FailNextCreateEvent();
    EXPECT_EQ(event.create(PEVENT_AUTO_RESET), PE_UNKNOWN_ERROR);
    EXPECT_FALSE(event.isCreated());
    // There is no handle after the failed create, so set and reset report an error, while close
    // below accepts the empty event.
    EXPECT_EQ(event.set(), PE_UNKNOWN_ERROR);
    EXPECT_EQ(event.reset(), PE_UNKNOWN_ERROR);
    EXPECT_EQ(event.wait(), PE_NOERR);  // an invalid handle is not an abandoned object
    EXPECT_EQ(event.close(), PE_NOERR);
}

TEST(PSemaphore, MaximumIsClampedTo0x7FFFFFFF) {
    PSemaphore semaphore;
    ASSERT_EQ(semaphore.create(0, 0xFFFFFFFF), PE_NOERR);
    // Fills the semaphore to the clamped maximum in one step, so one more unit must be refused.
    EXPECT_EQ(semaphore.release(0x7FFFFFFF), PE_NOERR);
    uint32_t previous = 0;
    EXPECT_EQ(semaphore.release(1, &previous), PE_UNKNOWN_ERROR);
    EXPECT_EQ(semaphore.wait(), PE_NOERR);
    EXPECT_EQ(semaphore.release(1, &previous), PE_NOERR);
    // The wait took one unit, 0x7FFFFFFF - 1 = 0x7FFFFFFE, and the refused release added none.
    EXPECT_EQ(previous, 0x7FFFFFFEu);
    semaphore.close();
}

TEST(PSemaphore, ReleaseReportsThePreviousCountAndWaitsTakeUnits) {
    PSemaphore semaphore;
    // The count runs 2, then 3 after one unit. Three more would make 6, above the maximum of 5, so
    // they are refused as a whole; two more give exactly 5.
    ASSERT_EQ(semaphore.create(2, 5), PE_NOERR);
    uint32_t previous = 0;
    EXPECT_EQ(semaphore.release(1, &previous), PE_NOERR);
    EXPECT_EQ(previous, 2u);
    EXPECT_EQ(semaphore.release(3), PE_UNKNOWN_ERROR);  // past the maximum
    EXPECT_EQ(semaphore.release(2, &previous), PE_NOERR);
    EXPECT_EQ(previous, 3u);
    // Five units are available, so none of these waits blocks. The poll afterwards shows that
    // nothing is left.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(semaphore.wait(), PE_NOERR);
    EXPECT_EQ(win32::WaitForSingleObject(semaphore.getHandle(), 0), win32::WAIT_TIMEOUT);

    std::thread waiter([&] {
        semaphore.wait();
        semaphore.wait();
    });
    // Both units are released in one call, and the thread needs two waits to take them.
    EXPECT_EQ(semaphore.release(2), PE_NOERR);
    waiter.join();
    EXPECT_EQ(semaphore.close(), PE_NOERR);
    EXPECT_FALSE(semaphore.isCreated());

    // The closed object is used again, to show that a failed create leaves it without a handle.
    win32::testing::FailNextCreateSemaphore();
    EXPECT_EQ(semaphore.create(0, 1), PE_UNKNOWN_ERROR);
    EXPECT_FALSE(semaphore.isCreated());
}

TEST(PMutex, ConstructedZeroedInitialisedOnceAndDestroyedOnce) {
    // A baseline, so handles left open elsewhere in the process do not disturb the comparisons.
    size_t open = win32::testing::OpenHandleCount();
    PMutex mutex;
    EXPECT_FALSE(mutex.isInitialised());
    EXPECT_EQ(mutex.getLockCount(), 0);
    EXPECT_EQ(mutex.getWaiters(), 0);

    win32::testing::FailNextCreateEvent();
    // A failed initialise leaves the mutex as it was, so the call can simply be repeated.
    EXPECT_EQ(mutex.initialise(), PE_UNKNOWN_ERROR);
    EXPECT_FALSE(mutex.isInitialised());

    EXPECT_EQ(mutex.initialise(), PE_NOERR);
    // The second call succeeds without opening another handle, so the count below rises by one,
    // not two.
    EXPECT_EQ(mutex.initialise(), PE_NOERR);
    EXPECT_EQ(win32::testing::OpenHandleCount(), open + 1);
    mutex.destroy();
    EXPECT_FALSE(mutex.isInitialised());
    EXPECT_EQ(win32::testing::OpenHandleCount(), open);
    // Destroying twice is harmless: the second call finds nothing to close and the handle count
    // stays the same.
    mutex.destroy();
    EXPECT_EQ(win32::testing::OpenHandleCount(), open);
}

TEST(PMutex, OwnerLocksThreeTimesAndAnotherThreadWaitsForTheThirdUnlock) {
    PMutex mutex;
    ASSERT_EQ(mutex.initialise(), PE_NOERR);
    mutex.lock();
    mutex.lock();
    mutex.lock();
    EXPECT_EQ(mutex.getLockCount(), 3);

    std::atomic<bool> acquired{false};
    std::atomic<int32_t> countSeen{0};
    std::thread other([&] {
        mutex.lock();
        acquired = true;
        // Read while this thread holds the lock. The value is 1 because the new owner starts its
        // own count and does not inherit the three levels.
        countSeen = mutex.getLockCount();
        mutex.unlock();
    });
    // Makes sure the other thread is really waiting. Otherwise acquired could be false merely
    // because the thread had not started.
    WaitUntil([&] { return mutex.getWaiters() == 1; });
    mutex.unlock();
    mutex.unlock();
    EXPECT_EQ(mutex.getLockCount(), 1);
    // Gives the waiter ample chance to run, so that a lock released too early would show.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(acquired);  // the owner still holds one level
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(countSeen.load(), 1);
    EXPECT_EQ(mutex.getLockCount(), 0);
    EXPECT_EQ(mutex.getWaiters(), 0);

    mutex.lock();  // free again for the first thread
    EXPECT_EQ(mutex.getLockCount(), 1);
    mutex.unlock();
    mutex.destroy();
}

TEST(PMutex, UnlockByAThreadThatDoesNotOwnItChangesNothing) {
    PMutex mutex;
    ASSERT_EQ(mutex.initialise(), PE_NOERR);
    mutex.lock();
    // The call returns PE_NOERR although it releases nothing, so the result does not tell a caller
    // whether it owned the lock.
    std::thread([&] { EXPECT_EQ(mutex.unlock(), PE_NOERR); }).join();
    EXPECT_EQ(mutex.getLockCount(), 1);

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        mutex.lock();
        acquired = true;
        mutex.unlock();
    });
    WaitUntil([&] { return mutex.getWaiters() == 1; });
    std::thread([&] { mutex.unlock(); }).join();  // wakes the waiter, which finds the lock still held
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(acquired);
    // The waiter went back to waiting after the false wake-up, so this real unlock has to wake it
    // again or the join would hang.
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(mutex.getLockCount(), 0);
    mutex.destroy();
}

TEST(PMutex, KeepsCountersConsistentUnderContention) {
    PMutex mutex;
    ASSERT_EQ(mutex.initialise(), PE_NOERR);
    // Deliberately not atomic: if two threads were ever inside together, updates could be lost and
    // the sum would miss 4 * 2000 = 8000.
    int64_t total = 0;  // guarded by the mutex alone
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                mutex.lock();
                // Nested on purpose, so the inner unlock must leave the lock held while other
                // threads compete for it.
                mutex.lock();
                ++total;
                mutex.unlock();
                mutex.unlock();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, 8000);
    EXPECT_EQ(mutex.getLockCount(), 0);
    EXPECT_EQ(mutex.getWaiters(), 0);
    mutex.destroy();
}

TEST(PMutex, NonRecursiveSecondLockOnTheSameThreadWaits) {
    PMutex mutex;
    ASSERT_EQ(mutex.initialise(), PE_NOERR);
    std::atomic<bool> secondTaken{false};
    std::thread twice([&] {
        mutex.lockNonRecursive();
        mutex.lockNonRecursive();  // waits: the form knows no owner thread
        secondTaken = true;
        mutex.unlockNonRecursive();
    });
    // Both conditions are needed: a count of 1 shows that the first lock was taken, and one waiter
    // shows that the second is blocked.
    WaitUntil([&] { return mutex.getWaiters() == 1 && mutex.getLockCount() == 1; });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(secondTaken);
    // Lets the second lock of the other thread through. That thread then makes the one remaining
    // unlock itself, so two locks are matched by two unlocks.
    mutex.unlockNonRecursive();  // any thread may release this form
    twice.join();
    EXPECT_TRUE(secondTaken);
    EXPECT_EQ(mutex.getLockCount(), 0);
    EXPECT_EQ(mutex.getWaiters(), 0);
    mutex.destroy();
}

TEST(PMutex, NonRecursiveFormExcludesOtherThreads) {
    PMutex mutex;
    ASSERT_EQ(mutex.initialise(), PE_NOERR);
    int64_t total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Taken once per round, since a nested lock of this form would block its own
                // thread.
                mutex.lockNonRecursive();
                ++total;
                mutex.unlockNonRecursive();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, 8000);
    EXPECT_EQ(mutex.getLockCount(), 0);
    mutex.destroy();
}

}  // namespace
