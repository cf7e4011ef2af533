/*
 * Runs jobs on worker threads or at once on the calling thread, depending on the configured worker
 * count. The threaded pool gathers jobs into numbered generations that alternate between two job
 * arrays, so one fills while the other runs. kick splits a generation into one slot range per
 * worker and releases the start semaphore of its parity; workers drain the ranges and release the
 * done semaphore. Those done units are collected before the same array is filled again. initialize
 * comes before the first job, and adding, kicking and waiting belong to one thread at a time,
 * since no lock guards the counters.
 */
#include "ZodivThreadPool.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ZodivMemory.h"
#include "win32/Win32Thread.h"

namespace Zodiv {
namespace win32 = platform::win32;

namespace {

// Worker count and job capacity are read when the pool is first asked for, scratch and stack size
// when its initialize runs. A setter called after that point leaves the pool as it is.
struct PoolConfiguration {
    uint32_t workerCount = 1;
    uint32_t scratchSize = 0x40000;
    uint32_t stackSize = 0x2800;
    uint32_t jobCapacity = 1024;
};

PoolConfiguration g_configuration;

uint32_t WorkerEntry(void* argument) {
    auto* worker = static_cast<PThreadPoolWorker*>(argument);
    return worker->m_pool->workerLoop(*worker);
}

// The acquire load pairs with the release store in terminate.
bool StopRequested(const PThreadPoolWorker& worker) {
    return __atomic_load_n(&worker.m_stop, __ATOMIC_ACQUIRE) != 0;
}

PThreadPoolJob** AllocateJobArray(uint32_t capacity) {
    auto** jobs = static_cast<PThreadPoolJob**>(AllocateAlignedMemory(sizeof(PThreadPoolJob*) * capacity, 8));
    if (jobs != nullptr) std::memset(jobs, 0, sizeof(PThreadPoolJob*) * capacity);
    return jobs;
}

// A count of 0 or 1 gives the immediate pool, which starts no threads; from 2 upwards jobs go to
// workers. Only the chosen pool is ever constructed.
PThreadPool* ChoosePool() {
    if (g_configuration.workerCount > 1) {
        static PThreadPoolWorkStealing workStealing(g_configuration.workerCount, g_configuration.jobCapacity);
        return &workStealing;
    }
    static PThreadPoolImmediate immediate;
    return &immediate;
}

}  // namespace

PThreadPoolJob::~PThreadPoolJob() = default;

void SetWorkerThreadCount(uint32_t count) {
    g_configuration.workerCount = count;
}
void SetWorkerThreadScratchSize(uint32_t bytes) {
    g_configuration.scratchSize = bytes;
}
void SetWorkerThreadStackSize(uint32_t bytes) {
    g_configuration.stackSize = bytes;
}
void SetThreadPoolJobCapacity(uint32_t jobs) {
    g_configuration.jobCapacity = jobs;
}

// ---------------------------------------------------------------------------
// Base

PThreadPool* PThreadPool::GetInstance() {
    static PThreadPool* chosen = ChoosePool();
    return chosen;
}

PThreadPool::PThreadPool(uint32_t workerCount, uint32_t jobCapacity)
    : m_workerCount(workerCount), m_jobCapacity(jobCapacity) {}

PThreadPool::~PThreadPool() = default;

// Returns at the first failure and keeps what was already made; tearDownWorkers releases it.
PResult PThreadPool::setUpWorkers(uint32_t scratchSize, uint32_t stackSize) {
    if (m_workerCount != 0) {
        m_workers = static_cast<PThreadPoolWorker*>(AllocateMemory(sizeof(PThreadPoolWorker) * m_workerCount));
        if (m_workers == nullptr) return PE_OUT_OF_MEMORY;
        // The block is raw memory, and tearDownWorkers reads m_started of every worker even if a
        // later thread failed to start.
        for (uint32_t i = 0; i < m_workerCount; ++i) new (&m_workers[i]) PThreadPoolWorker{};
    }
    if (m_jobCapacity != 0) {
        m_evenJobs = AllocateJobArray(m_jobCapacity);
        if (m_evenJobs == nullptr) return PE_OUT_OF_MEMORY;
    }
    if (scratchSize != 0) {
        m_scratch = static_cast<uint8_t*>(AllocateAlignedMemory(size_t(m_workerCount) * scratchSize, 128));
        if (m_scratch == nullptr) return PE_OUT_OF_MEMORY;
        m_scratchSize = scratchSize;
    }
    for (uint32_t i = 0; i < m_workerCount; ++i) {
        PThreadPoolWorker& worker = m_workers[i];
        // The thread may run before create returns, so everything it reads from its worker record
        // is filled in first.
        worker.m_pool = this;
        // Each worker owns one slice: with 0x40000 bytes each, worker 2 starts at offset 0x80000.
        worker.m_scratch = m_scratch != nullptr ? m_scratch + size_t(i) * m_scratchSize : nullptr;
        worker.m_index = uint16_t(i);
        worker.m_workerCount = uint16_t(m_workerCount);

        // A buffer on the stack is enough, because create uses the name only until it returns.
        char name[40];
        std::snprintf(name, sizeof(name), "ZodivEngineWorkerThread%u", i);
        PThreadParameters parameters(WorkerEntry);
        parameters.m_stackSize = stackSize;
        parameters.m_argument = &worker;
        parameters.m_priority = PTHREAD_PRIORITY_BELOW_NORMAL;
        parameters.m_name = name;
        PResult result = worker.m_thread.create(parameters);
        if (result != PE_NOERR) return result;
        worker.m_started = 1;
    }
    return PE_NOERR;
}

// The join has no timeout, so the workers must already have been told to stop and woken.
void PThreadPool::tearDownWorkers() {
    if (m_workers != nullptr) {
        for (uint32_t i = 0; i < m_workerCount; ++i) {
            PThreadPoolWorker& worker = m_workers[i];
            if (!worker.m_started) continue;
            uint32_t exitCode = 0;
            worker.m_thread.join(exitCode);
            worker.m_started = 0;
        }
        FreeMemory(m_workers);
        m_workers = nullptr;
    }
    FreeMemory(m_evenJobs);
    m_evenJobs = nullptr;
    FreeMemory(m_scratch);
    m_scratch = nullptr;
}

// ---------------------------------------------------------------------------
// Work-stealing pool

PThreadPoolWorkStealing::PThreadPoolWorkStealing(uint32_t workerCount, uint32_t jobCapacity)
    : PThreadPool(workerCount, jobCapacity) {}

// Stops the threads while the derived object still exists, because they are running its workerLoop
// and using its semaphores and ranges.
PThreadPoolWorkStealing::~PThreadPoolWorkStealing() {
    terminate();
}

PResult PThreadPoolWorkStealing::initialize() {
    // A second start would orphan the running workers and the first allocations.
    if (m_initialized) return PE_SET_ONCE;
    if (m_workerCount == 0 || m_jobCapacity == 0) return PE_INSUFFICIENT_INFO;

    // One block holds the range tables of both parities, so only m_ranges[0] is ever freed.
    m_ranges[0] = static_cast<Range*>(AllocateAlignedMemory(sizeof(Range) * 2 * m_workerCount, alignof(Range)));
    if (m_ranges[0] == nullptr) return PE_OUT_OF_MEMORY;
    std::memset(m_ranges[0], 0, sizeof(Range) * 2 * m_workerCount);
    m_ranges[1] = m_ranges[0] + m_workerCount;

    for (int p = 0; p < 2; ++p) {
        // Room for one generation's units and the stop wake-up at once: a
        // worker slow to take its units must not make terminate's release fail.
        m_start[p].create(0, 2 * m_workerCount);
        // One generation's units are enough here: a parity is not kicked again until its previous
        // done units were collected.
        m_done[p].create(0, m_workerCount);
    }

    m_oddJobs = AllocateJobArray(m_jobCapacity);
    if (m_oddJobs == nullptr) return PE_OUT_OF_MEMORY;
    // Nothing has run yet, so the first use of each array must not wait for done units. For
    // generation 0, prepareToAdd asks about 0 - 2, which wraps to an even number and finds parity
    // 0 complete.
    m_complete[0] = m_complete[1] = 1;
    m_initialized = true;

    // Comes last because the workers use the semaphores, ranges and job arrays as soon as they
    // start.
    return setUpWorkers(g_configuration.scratchSize, g_configuration.stackSize);
}

// Kicked jobs that no worker has taken up are dropped, as a worker tests its stop flag right after
// waking. Wait for needed jobs first.
void PThreadPoolWorkStealing::terminate() {
    if (m_initialized && m_workers != nullptr) {
        for (uint32_t i = 0; i < m_workerCount; ++i) __atomic_store_n(&m_workers[i].m_stop, 1, __ATOMIC_RELEASE);
        // A worker that is done with the kicked generations sleeps on the parity of the next one,
        // which is m_generation. The flags are set before this wake-up so that it sees them.
        m_start[m_generation & 1].release(m_workerCount);
    }
    tearDownWorkers();
    for (int p = 0; p < 2; ++p) {
        m_start[p].close();
        m_done[p].close();
    }
    FreeMemory(m_oddJobs);
    m_oddJobs = nullptr;
    FreeMemory(m_ranges[0]);
    m_ranges[0] = m_ranges[1] = nullptr;
    m_initialized = false;
}

uint32_t PThreadPoolWorkStealing::workerLoop(PThreadPoolWorker& worker) {
    const uint32_t count = worker.m_workerCount;
    for (;;) {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            m_start[parity].wait();
            if (StopRequested(worker)) return 0;
            // Own range first, then the following workers' ranges. Every range
            // was written by the producer and is visited by every worker: their
            // lines are fetched together rather than one after another.
            Range* ranges = m_ranges[parity];
            PThreadPoolJob** jobs = jobArray(parity);
            for (uint32_t j = 0; j < count; ++j) __builtin_prefetch(&ranges[j], 1);
            // With 4 workers, worker 2 visits ranges 2, 3, 0, 1, so workers start apart and meet
            // only when stealing.
            for (uint32_t j = 0; j < count; ++j) runRange(worker, ranges[(worker.m_index + j) % count], jobs);
            // Released after the whole pass, when each job claimed in it has returned; this is
            // what lets waitForGeneration treat the units as completion.
            m_done[parity].release(1);
        }
        if (StopRequested(worker)) return 0;
    }
}

// Claims one slot at a time by moving the cursor from slot to slot + 1. The exchange succeeds for
// a single worker per slot, so no job runs twice, and the cursor never passes m_end.
void PThreadPoolWorkStealing::runRange(PThreadPoolWorker& worker, Range& range, PThreadPoolJob** jobs) {
    auto* cursor = reinterpret_cast<volatile win32::LONG*>(&range.m_cursor);
    const uint32_t end = range.m_end;
    uint32_t slot = uint32_t(__atomic_load_n(cursor, __ATOMIC_ACQUIRE));
    while (slot < end) {
        uint32_t found = uint32_t(win32::InterlockedCompareExchange(cursor, win32::LONG(slot + 1), win32::LONG(slot)));
        if (found != slot) {
            slot = found;  // another worker claimed it
            continue;
        }
        PThreadPoolJob* job = jobs[slot];
        if (job == nullptr) return;
        job->run(worker.m_scratch, m_scratchSize, worker.m_index);
        slot = uint32_t(__atomic_load_n(cursor, __ATOMIC_ACQUIRE));
    }
}

void PThreadPoolWorkStealing::kick() {
    if (m_addedCount == 0) return;
    m_kickedGeneration = m_generation;
    m_kickedCount = m_addedCount;
    const uint32_t parity = m_kickedGeneration & 1;
    // Cleared before the release below, so that a later wait for this parity collects the new
    // units.
    m_complete[parity] = 0;
    ++m_generation;
    m_addedCount = 0;

    // Range r covers slots n*r/W up to n*(r+1)/W.
    Range* ranges = m_ranges[parity];
    // 64 bits keep n * r from overflowing. For 10 jobs and 4 workers the ranges are 0-2, 2-5, 5-7
    // and 7-10, ends excluded; with fewer jobs than workers some are empty.
    const uint64_t n = m_kickedCount;
    for (uint32_t r = 0; r < m_workerCount; ++r) {
        ranges[r].m_cursor = uint32_t(n * r / m_workerCount);
        ranges[r].m_end = uint32_t(n * (r + 1) / m_workerCount);
    }
    m_start[parity].release(m_workerCount);
}

// A generation more than 2 back needs no wait: filling the one 2 after it already waited for it in
// prepareToAdd.
void PThreadPoolWorkStealing::waitForGeneration(uint32_t generation) {
    if (m_generation - generation > 2) return;  // finished long ago
    const uint32_t parity = generation & 1;
    if (m_complete[parity]) return;
    // One unit arrives per finished pass over the ranges, so a full set means no worker is still
    // in this generation. Setting m_complete keeps a second wait from blocking on units already
    // consumed.
    for (uint32_t i = 0; i < m_workerCount; ++i) m_done[parity].wait();
    m_complete[parity] = 1;
}

void PThreadPoolWorkStealing::prepareToAdd(PThreadPoolJob* job) {
    waitForGeneration(m_generation - 2);  // its job array is about to be reused
    job->m_generation = m_generation;
}

// When the array is full the job is not stored, and the caller has to kick before adding it again.
// May block until the generation 2 back has finished.
PResult PThreadPoolWorkStealing::addJob(PThreadPoolJob* job) {
    prepareToAdd(job);
    if (m_addedCount >= m_jobCapacity) return PE_RESOURCE;
    jobArray(m_generation & 1)[m_addedCount++] = job;
    return PE_NOERR;
}

// Kicks only when the array is full; a partly filled generation stays put until kick or wait hands
// it on.
void PThreadPoolWorkStealing::addJobAndKick(PThreadPoolJob* job) {
    // A generation that addJob filled is handed on first, never written past.
    if (m_addedCount >= m_jobCapacity) kick();
    prepareToAdd(job);
    jobArray(m_generation & 1)[m_addedCount++] = job;
    if (m_addedCount == m_jobCapacity) kick();
}

// A job still in the generation being filled would never start, so that generation is kicked
// first. A job must not wait for its own generation, since its worker releases the done unit only
// after the job returns.
void PThreadPoolWorkStealing::wait(PThreadPoolJob* job) {
    if (job->m_generation == m_generation) kick();
    waitForGeneration(job->m_generation);
}

// ---------------------------------------------------------------------------
// Immediate pool

PThreadPoolImmediate::PThreadPoolImmediate() : PThreadPool(0, 0) {}

PThreadPoolImmediate::~PThreadPoolImmediate() {
    terminate();
}

uint32_t PThreadPoolImmediate::workerLoop(PThreadPoolWorker&) {
    return 0;
}

PResult PThreadPoolImmediate::initialize() {
    if (m_scratch != nullptr) return PE_SET_ONCE;  // the first block would be lost
    const uint32_t size = g_configuration.scratchSize;
    m_scratch = static_cast<uint8_t*>(AllocateAlignedMemory(size, 128));
    if (m_scratch == nullptr) return PE_OUT_OF_MEMORY;
    m_scratchSize = size;
    return PE_NOERR;
}

void PThreadPoolImmediate::terminate() {
    FreeMemory(m_scratch);
    m_scratch = nullptr;
}

// The job has finished when this returns, which is why kick and wait are empty in this pool.
PResult PThreadPoolImmediate::addJob(PThreadPoolJob* job) {
    job->run(m_scratch, m_scratchSize, 0);
    return PE_NOERR;
}

void PThreadPoolImmediate::addJobAndKick(PThreadPoolJob* job) {
    job->run(m_scratch, m_scratchSize, 0);
}

void PThreadPoolImmediate::kick() {}

void PThreadPoolImmediate::wait(PThreadPoolJob*) {}

}  // namespace Zodiv
