/*
 * Tests two job pools: one runs a job on the calling thread as it is added, the other spreads jobs
 * over worker threads. In the threaded pool, added jobs gather in a generation; a kick closes it
 * and splits it into one range per worker, and a worker that runs out takes jobs from other
 * ranges. Waiting for a job waits for its whole generation and kicks it first if that has not
 * happened. Jobs that record their run, events that hold workers back and a subclass exposing the
 * bookkeeping make the interleavings repeatable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "ZodivThreadPool.h"
#include "win32/Win32Thread.h"

namespace {

using namespace Zodiv;
namespace win32 = platform::win32;

// Marks a job that has not run. It lies above any real index, so a bound check such as worker < 4
// fails on it.
constexpr uint32_t kNoWorker = 0xFFFFFFFF;

// Records where and how it ran; optionally holds its worker until a gate opens.
class RecordingJob : public PThreadPoolJob {
public:
    void run(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override {
        // The wait comes before anything is recorded, so a held job still shows zero runs.
        if (m_holdUntil != nullptr) m_holdUntil->wait();
        m_scratch = scratch;
        m_scratchSize = scratchSize;
        m_worker = workerIndex;
        // The event is set before the count goes up. A thread woken by it must not rely on m_runs
        // yet; wait for the job through the pool first.
        if (m_signalWhenRun != nullptr) m_signalWhenRun->set();
        ++m_runs;
    }

    PEvent* m_holdUntil = nullptr;
    PEvent* m_signalWhenRun = nullptr;
    // The scratch fields are not atomic, so read them after the pool's wait has returned, not
    // while the job may be running.
    void* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
    std::atomic<uint32_t> m_worker{kNoWorker};
    std::atomic<int> m_runs{0};
};

// Jobs hold atomics and cannot be copied or moved. Owning them by pointer also keeps the addresses
// given to the pool stable while the vector grows.
std::vector<std::unique_ptr<RecordingJob>> MakeJobs(size_t count) {
    std::vector<std::unique_ptr<RecordingJob>> jobs;
    for (size_t i = 0; i < count; ++i) jobs.push_back(std::make_unique<RecordingJob>());
    return jobs;
}

// A work-stealing pool whose workers can be held at the door of their loop and whose
// bookkeeping the tests can read.
class InspectablePool : public PThreadPoolWorkStealing {
public:
    InspectablePool(uint32_t workers, uint32_t capacity) : PThreadPoolWorkStealing(workers, capacity) {
        m_door.create(PEVENT_SIGNALLED);  // manual reset, open
    }
    // The door must open before terminate, which joins the workers: one still waiting at the door
    // would never finish. Terminating here rather than in the base also ends the threads while
    // m_door and the workerLoop override still exist.
    ~InspectablePool() override {
        openDoor();
        terminate();
        m_door.close();
    }

    // A thread passes the door once, before entering the base loop. Closing the door later does
    // not stop a worker already inside, so close it before initialize.
    uint32_t workerLoop(PThreadPoolWorker& worker) override {
        m_door.wait();
        return PThreadPoolWorkStealing::workerLoop(worker);
    }

    void closeDoor() { m_door.reset(); }
    void openDoor() { m_door.set(); }
    // Returns a copy. It is a steady picture only while no worker can advance the cursor, for
    // example behind a closed door. Generation 0 uses parity 0.
    Range range(uint32_t parity, uint32_t r) const { return m_ranges[parity][r]; }
    // Gives the slot array itself, so a test can overwrite an entry.
    PThreadPoolJob** jobs(uint32_t parity) { return jobArray(parity); }
    uint32_t generation() const { return m_generation; }
    PThreadPoolWorker& worker(uint32_t i) { return m_workers[i]; }

private:
    PEvent m_door;
};

class JobPool : public ::testing::Test {
protected:
    // Pools built in the tests receive just a worker count and a capacity. Scratch and stack size
    // come from these process-wide settings, so they must be set before a pool is initialized.
    void SetUp() override {
        SetWorkerThreadScratchSize(0x1000);
        SetWorkerThreadStackSize(0x8000);
    }
};

// The pool is chosen once per process, by the first call: each choice is
// checked in a fresh process, whatever ran before in this one. Failures there
// go to the error stream and end the process with 1.
bool Check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "failed: %s\n", what);
    return ok;
}

bool ImmediatePoolChecks() {
    SetWorkerThreadScratchSize(0x40000);
    PThreadPool* pool = PThreadPool::GetInstance();
    // The results are joined with &= rather than &&, so a failed check does not keep later ones
    // from running and printing their own message.
    bool ok = Check(dynamic_cast<PThreadPoolImmediate*>(pool) != nullptr, "an immediate pool");
    // Raising the count after the first GetInstance changes nothing: the same immediate pool comes
    // back.
    SetWorkerThreadCount(4);
    ok &= Check(PThreadPool::GetInstance() == pool, "chosen once");

    ok &= Check(pool->initialize() == PE_NOERR, "initialize");
    ok &= Check(pool->initialize() == PE_SET_ONCE, "a second initialize refused");
    RecordingJob job;
    ok &= Check(pool->addJob(&job) == PE_NOERR, "addJob");
    ok &= Check(job.m_runs.load() == 1, "ran before addJob returned");
    ok &= Check(job.m_worker.load() == 0u, "as worker 0");
    ok &= Check(job.m_scratchSize == 0x40000u, "with the configured scratch");
    ok &= Check(reinterpret_cast<uintptr_t>(job.m_scratch) % 128 == 0u, "128-aligned scratch");
    // The same job can be added again at once because its earlier run ended before addJob
    // returned.
    pool->addJobAndKick(&job);
    ok &= Check(job.m_runs.load() == 2, "addJobAndKick runs it");
    pool->kick();
    pool->wait(&job);
    ok &= Check(job.m_runs.load() == 2, "kick and wait run nothing more");
    pool->terminate();
    return ok;
}

bool WorkStealingPoolChecks() {
    // Both settings must precede the first GetInstance. A count above one selects the threaded
    // pool.
    SetWorkerThreadCount(3);
    SetThreadPoolJobCapacity(64);
    PThreadPool* pool = PThreadPool::GetInstance();
    if (!Check(dynamic_cast<PThreadPoolWorkStealing*>(pool) != nullptr, "a work-stealing pool")) return false;
    bool ok = Check(pool->getWorkerCount() == 3u, "three workers");
    if (!Check(pool->initialize() == PE_NOERR, "initialize")) return false;

    auto jobs = MakeJobs(64);
    for (auto& job : jobs) ok &= Check(pool->addJob(job.get()) == PE_NOERR, "addJob");
    // The 64 jobs fill the generation, so a 65th is refused. The refused pointer is not queued,
    // which keeps the count of jobs[0] at one below.
    ok &= Check(pool->addJob(jobs[0].get()) == PE_RESOURCE, "the configured capacity");
    // Nothing has been kicked yet: this wait kicks the generation and returns when all 64 jobs are
    // done, not just the first.
    pool->wait(jobs[0].get());
    for (auto& job : jobs) ok &= Check(job->m_runs.load() == 1, "every job ran once");

    // Each worker's thread, reached through a job that ran on it, carries its name.
    struct NameJob : PThreadPoolJob {
        // A job fills just the slot of the worker that ran it; its other two names stay empty and
        // are skipped by the check. Separate jobs therefore never write to the same string.
        void run(void*, uint32_t, uint32_t index) override {
            uint32_t id = win32::GetCurrentThreadId();
            m_names[index] = win32::testing::ThreadName(id);
        }
        std::string m_names[3];
    };
    // Scheduling decides which workers get a share of the 30 jobs, so the test checks the names it
    // sees and does not demand all three.
    NameJob nameJobs[30];
    for (NameJob& job : nameJobs) pool->addJob(&job);
    pool->wait(&nameJobs[0]);
    for (NameJob& job : nameJobs) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (!job.m_names[i].empty())
                ok &= Check(job.m_names[i] == "ZodivEngineWorkerThread" + std::to_string(i), "the worker's name");
        }
    }
    pool->terminate();
    return ok;
}

TEST_F(JobPool, OneWorkerGivesTheImmediatePoolThatRunsJobsOnTheCaller) {
    EXPECT_ZERO_EXIT_IN_FRESH_PROCESS(std::exit(ImmediatePoolChecks() ? 0 : 1));
}

TEST_F(JobPool, SeveralWorkersGiveNamedBelowNormalWorkerThreads) {
    EXPECT_ZERO_EXIT_IN_FRESH_PROCESS(std::exit(WorkStealingPoolChecks() ? 0 : 1));
}

TEST_F(JobPool, WorkersAreCreatedAsConfigured) {
    InspectablePool pool(3, 8);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    for (uint32_t i = 0; i < 3; ++i) {
        void* handle = pool.worker(i).m_thread.getHandle();
        ASSERT_NE(handle, nullptr);
        uint32_t id = win32::GetThreadId(handle);
        EXPECT_EQ(win32::testing::ThreadName(id), "ZodivEngineWorkerThread" + std::to_string(i));
        EXPECT_EQ(win32::testing::ThreadPriority(handle), win32::THREAD_PRIORITY_BELOW_NORMAL);
        EXPECT_EQ(win32::testing::ThreadStackSize(handle), 0x8000u);
        EXPECT_EQ(pool.worker(i).m_index, i);
        EXPECT_EQ(pool.worker(i).m_workerCount, 3u);
        // The workers share one scratch area cut into strides of 0x1000, so worker 2 starts at
        // 0x2000. As the stride is a multiple of 128, checking the alignment of worker 0 below
        // covers the others.
        EXPECT_EQ(pool.worker(i).m_scratch, pool.worker(0).m_scratch + i * 0x1000);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.worker(0).m_scratch) % 128, 0u);
}

TEST_F(JobPool, InitializeRefusesAPoolWithoutWorkersOrCapacity) {
    // Neither pool here ever starts, yet the destructor still calls terminate, which must
    // therefore cope with a pool that has no threads.
    InspectablePool noWorkers(0, 8);
    EXPECT_EQ(noWorkers.initialize(), PE_INSUFFICIENT_INFO);
    InspectablePool noCapacity(2, 0);
    EXPECT_EQ(noCapacity.initialize(), PE_INSUFFICIENT_INFO);
}

TEST_F(JobPool, ASecondInitializeIsRefusedAndKeepsTheWorkers) {
    InspectablePool pool(2, 8);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    void* first = pool.worker(0).m_thread.getHandle();
    // The refusal must leave the running threads alone; replacing the handles would lose the means
    // to join them.
    EXPECT_EQ(pool.initialize(), PE_SET_ONCE);
    EXPECT_EQ(pool.worker(0).m_thread.getHandle(), first);
    pool.terminate();
    // Terminated, it starts again.
    ASSERT_EQ(pool.initialize(), PE_NOERR);
}

TEST_F(JobPool, WorkerThatCannotBeCreatedGivesNineAndTheOthersAreJoined) {
    InspectablePool pool(3, 8);
    // With 1, one creation succeeds and the next fails: worker 0 is running and worker 1 never
    // started when initialize returns its error.
    win32::testing::FailNextCreateThread(1);
    EXPECT_EQ(pool.initialize(), PE_UNKNOWN_ERROR);
    EXPECT_EQ(pool.worker(0).m_started, 1);
    EXPECT_EQ(pool.worker(1).m_started, 0);
    pool.terminate();  // wakes and joins worker 0
}

TEST_F(JobPool, KickSplitsTheGenerationEvenlyIntoRanges) {
    InspectablePool pool(4, 16);
    pool.closeDoor();  // workers wait before their loop
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    auto jobs = MakeJobs(10);
    for (auto& job : jobs) ASSERT_EQ(pool.addJob(job.get()), PE_NOERR);
    pool.kick();
    // Range r starts at r * 10 / 4, rounded down: 0, 2, 5, 7, and the last one ends at 10. Each
    // range ends where the next begins, so no job is lost or run twice.
    const uint32_t expected[4][2] = {{0, 2}, {2, 5}, {5, 7}, {7, 10}};
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(pool.range(0, r).m_cursor, expected[r][0]) << r;
        EXPECT_EQ(pool.range(0, r).m_end, expected[r][1]) << r;
    }
    pool.openDoor();
    pool.wait(jobs[0].get());
    for (auto& job : jobs) {
        EXPECT_EQ(job->m_runs.load(), 1);
        uint32_t worker = job->m_worker;
        // Guards the indexing below and also catches a job that still holds kNoWorker.
        ASSERT_LT(worker, 4u);
        EXPECT_EQ(job->m_scratch, pool.worker(worker).m_scratch);
        EXPECT_EQ(job->m_scratchSize, 0x1000u);
    }
}

TEST_F(JobPool, KickWithoutJobsKeepsTheGenerationAndWaitKicksAPendingOne) {
    InspectablePool pool(2, 8);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    // An empty kick must not use up a generation, so the job added below still lands in generation
    // 0.
    pool.kick();
    EXPECT_EQ(pool.generation(), 0u);

    RecordingJob job;
    ASSERT_EQ(pool.addJob(&job), PE_NOERR);
    EXPECT_EQ(job.m_generation, 0u);
    pool.wait(&job);  // not kicked yet: kicks it
    // The counter names the generation being filled, so kicking generation 0 moves it to 1.
    EXPECT_EQ(pool.generation(), 1u);
    EXPECT_EQ(job.m_runs.load(), 1);
    pool.wait(&job);  // already waited for
    EXPECT_EQ(job.m_runs.load(), 1);
}

TEST_F(JobPool, FullGenerationRefusesAddAndAddAndKickMovesOn) {
    InspectablePool pool(2, 4);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    auto jobs = MakeJobs(10);

    for (int i = 0; i < 4; ++i) EXPECT_EQ(pool.addJob(jobs[i].get()), PE_NOERR);
    EXPECT_EQ(pool.addJob(jobs[4].get()), PE_RESOURCE);
    // Kicks the full generation 0, which makes room for the jobs below in generation 1.
    pool.wait(jobs[0].get());
    EXPECT_EQ(jobs[4]->m_runs.load(), 0);  // left out

    // Jobs 5 to 8 fill generation 1. The first three stay pending, and the fourth reaches the
    // capacity of 4 and triggers the kick.
    for (int i = 5; i < 9; ++i) pool.addJobAndKick(jobs[i].get());
    EXPECT_EQ(pool.generation(), 2u);  // the fourth kicked by itself
    pool.addJobAndKick(jobs[9].get());
    EXPECT_EQ(jobs[9]->m_generation, 2u);
    // Job 9 is alone in generation 2, which is not full, so this wait has to kick it.
    pool.wait(jobs[9].get());
    pool.wait(jobs[8].get());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(jobs[i]->m_runs.load(), i == 4 ? 0 : 1) << i;
}

TEST_F(JobPool, AddAndKickOnAGenerationThatAddFilledKicksItFirst) {
    InspectablePool pool(2, 4);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    auto jobs = MakeJobs(6);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pool.addJob(jobs[i].get()), PE_NOERR);
    // Plain addJob filled generation 0 without kicking it. This call finds no room, kicks that
    // generation and puts its job into generation 1.
    pool.addJobAndKick(jobs[4].get());
    EXPECT_EQ(jobs[4]->m_generation, 1u);
    pool.addJobAndKick(jobs[5].get());
    // Generation 1 holds two of four jobs and was not kicked by the adds, so the wait does it.
    pool.wait(jobs[5].get());
    pool.wait(jobs[0].get());
    for (auto& job : jobs) EXPECT_EQ(job->m_runs.load(), 1);
}

TEST_F(JobPool, IdleWorkersStealFromOtherRanges) {
    InspectablePool pool(2, 8);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    auto jobs = MakeJobs(4);  // ranges 0-2 and 2-4
    PEvent jobOneRan;
    ASSERT_EQ(jobOneRan.create(0), PE_NOERR);
    // Jobs 0 and 1 share the first range. The worker holding job 0 cannot reach job 1, so the
    // other worker must take it; without stealing, the wait below would never return.
    jobs[0]->m_holdUntil = &jobOneRan;  // whoever runs job 0 waits for job 1
    jobs[1]->m_signalWhenRun = &jobOneRan;
    for (auto& job : jobs) pool.addJob(job.get());
    pool.wait(jobs[0].get());
    for (auto& job : jobs) EXPECT_EQ(job->m_runs.load(), 1);
    EXPECT_NE(jobs[0]->m_worker.load(), jobs[1]->m_worker.load());
    jobOneRan.close();
}

TEST_F(JobPool, NullSlotEndsOneVisitOfARangeAndALaterVisitorGoesOn) {
    struct Case {
        uint32_t workers;
        int expectedRuns[6];
    };
    // With two workers, the first visitor of range 0-3 runs job 0, takes the null at 1 and leaves.
    // The cursor has already moved past the null, so the next visitor continues at job 2. With a
    // single worker nobody comes back, and jobs 2 to 5 stay unrun.
    const Case cases[] = {
        {1, {1, 0, 0, 0, 0, 0}},  // one range, one visit: it ends at the null
        {2, {1, 0, 1, 1, 1, 1}},  // ranges 0-3 and 3-6: the second visitor of 0-3 goes on
    };
    for (const Case& c : cases) {
        InspectablePool pool(c.workers, 8);
        ASSERT_EQ(pool.initialize(), PE_NOERR);
        auto jobs = MakeJobs(6);
        for (auto& job : jobs) pool.addJob(job.get());
        // Cleared before the kick that wait performs, while no worker is reading the array yet.
        pool.jobs(0)[1] = nullptr;
        pool.wait(jobs[0].get());
        for (int i = 0; i < 6; ++i) EXPECT_EQ(jobs[i]->m_runs.load(), c.expectedRuns[i]) << c.workers << " " << i;
    }
}

TEST_F(JobPool, AddingTwoGenerationsAheadWaitsForTheOldOne) {
    InspectablePool pool(2, 8);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    PEvent release;
    ASSERT_EQ(release.create(0), PE_NOERR);
    RecordingJob held, next, ahead;
    held.m_holdUntil = &release;
    pool.addJobAndKick(&held);
    // One job of eight does not fill the generation, so addJobAndKick left it pending and the kick
    // has to be explicit.
    pool.kick();  // generation 0
    pool.addJob(&next);
    pool.kick();  // generation 1

    std::atomic<bool> added{false};
    // The add for generation 2 blocks until generation 0 has finished. It needs a thread of its
    // own, because this one must stay free to open the gate.
    std::thread producer([&] {  // hands the producer's role over for the blocking add
        pool.addJob(&ahead);
        added = true;
    });
    // Gives the producer time to reach the blocking add. A slow producer cannot make the check
    // fail, since added stays false until the held job is released.
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(added);  // generation 0 still runs
    EXPECT_EQ(held.m_runs.load(), 0);
    release.set();
    producer.join();
    EXPECT_TRUE(added);
    EXPECT_EQ(held.m_runs.load(), 1);
    EXPECT_EQ(ahead.m_generation, 2u);
    pool.wait(&ahead);
    EXPECT_EQ(ahead.m_runs.load(), 1);
    release.close();
}

TEST_F(JobPool, TerminateDropsUnkickedJobsAndDoesNotWaitForKickedOnes) {
    InspectablePool pool(3, 8);
    pool.closeDoor();  // workers have not even started on a generation
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    auto kicked = MakeJobs(3);
    for (auto& job : kicked) pool.addJob(job.get());
    pool.kick();
    auto dropped = MakeJobs(3);
    for (auto& job : dropped) pool.addJob(job.get());
    pool.openDoor();
    pool.terminate();
    // Whether a worker picks up a kicked job before it sees the shutdown is a race, so zero runs
    // and one run are both right. Unkicked jobs must show none.
    for (auto& job : kicked) EXPECT_LE(job->m_runs.load(), 1);
    for (auto& job : dropped) EXPECT_EQ(job->m_runs.load(), 0);
    pool.terminate();  // nothing left to do
}

TEST_F(JobPool, ManyGenerationsRunEveryJobExactlyOnce) {
    InspectablePool pool(4, 16);
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    // With a capacity of 16, the 48 jobs fill exactly three generations, and the 16th add of each
    // one kicks it.
    auto jobs = MakeJobs(16 * 3);
    for (int round = 0; round < 100; ++round) {
        for (auto& job : jobs) pool.addJobAndKick(job.get());
        // The next round adds the same job objects again, so all three generations must be
        // finished first. Jobs 47, 16 and 0 stand for the third, second and first.
        pool.wait(jobs.back().get());
        pool.wait(jobs[16].get());  // the three generations of the round, in any order
        pool.wait(jobs[0].get());
    }
    for (auto& job : jobs) EXPECT_EQ(job->m_runs.load(), 100);
}

}  // namespace
