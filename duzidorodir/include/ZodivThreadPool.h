#pragma once
// The engine's job pool. One producer thread adds jobs to a generation, kicks
// it to the workers and later waits for a job, which waits for its whole
// generation. With more than one worker the pool is a work-stealing pool of
// below-normal worker threads; otherwise every job runs on the caller.
//
// Two generations can be in flight: they alternate between two job arrays,
// and adding to generation g + 2 first waits until generation g is done.
#include <cstdint>

#include "ZodivResult.h"
#include "ZodivThread.h"

namespace Zodiv {

class PThreadPool;

class PThreadPoolJob {
public:
    explicit PThreadPoolJob(const char* name = "Job") : m_name(name) {}
    virtual ~PThreadPoolJob();
    // Runs on a worker with that worker's private scratch buffer. A job must
    // not add to or wait on the pool.
    virtual void run(void* scratch, uint32_t scratchSize, uint32_t workerIndex) = 0;

    const char* m_name;
    uint32_t m_generation = 0;  // stamped by the pool when the job is added
};
static_assert(sizeof(PThreadPoolJob) == 24, "table, name, generation");

// Base of jobs whose records come from a PFreelist: destroying such a job
// leaves its record to the caller, who gives it back to the pool.
class PFreelistAllocatedThreadPoolJob : public PThreadPoolJob {
public:
    using PThreadPoolJob::PThreadPoolJob;
};

// Process-wide configuration, set by engine start-up before the pool is first used.
void SetWorkerThreadCount(uint32_t count);        // initially 1
void SetWorkerThreadScratchSize(uint32_t bytes);  // initially 0x40000
void SetWorkerThreadStackSize(uint32_t bytes);    // initially 0x2800
void SetThreadPoolJobCapacity(uint32_t jobs);     // initially 1024, per generation

struct PThreadPoolWorker {
    PThreadPool* m_pool;
    uint8_t* m_scratch;  // this worker's part of the scratch block
    PThread m_thread;
    uint8_t m_started;
    uint16_t m_index;
    uint16_t m_workerCount;
    uint8_t m_stop;  // written by the producer while the worker runs: atomic access only
};

class PThreadPool {
public:
    // The pool chosen on the first call, from the worker count configured then.
    static PThreadPool* GetInstance();

    PThreadPool(const PThreadPool&) = delete;
    PThreadPool& operator=(const PThreadPool&) = delete;

    virtual uint32_t workerLoop(PThreadPoolWorker& worker) = 0;
    virtual ~PThreadPool();
    virtual PResult initialize() = 0;
    virtual void terminate() = 0;
    // 14 when the current generation is full; the job is then left out.
    virtual PResult addJob(PThreadPoolJob* job) = 0;
    // Kicks the generation as soon as it is full, so it never refuses a job.
    virtual void addJobAndKick(PThreadPoolJob* job) = 0;
    // Hands the jobs added since the last kick to the workers as one generation.
    virtual void kick() = 0;
    // Returns when every job of the job's generation has run.
    virtual void wait(PThreadPoolJob* job) = 0;

    uint32_t getWorkerCount() const { return m_workerCount; }
    uint32_t getScratchSize() const { return m_scratchSize; }

protected:
    PThreadPool(uint32_t workerCount, uint32_t jobCapacity);

    // Allocates the records, the even job array and the scratch block and
    // starts one thread per worker. 13 when out of memory, 9 when a thread
    // cannot be created (those already started keep running).
    PResult setUpWorkers(uint32_t scratchSize, uint32_t stackSize);
    // Joins the started workers and frees what setUpWorkers allocated.
    void tearDownWorkers();

    PThreadPoolWorker* m_workers = nullptr;
    uint32_t m_workerCount;
    uint8_t* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
    uint32_t m_jobCapacity;
    PThreadPoolJob** m_evenJobs = nullptr;
};

class PThreadPoolWorkStealing : public PThreadPool {
public:
    PThreadPoolWorkStealing(uint32_t workerCount, uint32_t jobCapacity);
    ~PThreadPoolWorkStealing() override;

    uint32_t workerLoop(PThreadPoolWorker& worker) override;
    // 7 without workers or capacity.
    PResult initialize() override;
    // Stops and joins the workers without waiting for a kicked generation:
    // they finish the jobs they have claimed. Jobs never kicked are dropped.
    void terminate() override;
    PResult addJob(PThreadPoolJob* job) override;
    void addJobAndKick(PThreadPoolJob* job) override;
    void kick() override;
    void wait(PThreadPoolJob* job) override;

protected:
    // Slots cursor to end of a kicked generation's job array; workers claim
    // them one at a time by compare-and-swap of the cursor. Each on its own
    // cache line: every worker's claims would otherwise stall the others'.
    struct alignas(64) Range {
        uint32_t m_cursor;
        uint32_t m_end;
    };

    void waitForGeneration(uint32_t generation);
    // Waits for the generation whose job array the next job reuses, then stamps the job.
    void prepareToAdd(PThreadPoolJob* job);
    PThreadPoolJob** jobArray(uint32_t parity) { return parity == 0 ? m_evenJobs : m_oddJobs; }
    void runRange(PThreadPoolWorker& worker, Range& range, PThreadPoolJob** jobs);

    PSemaphore m_start[2];  // one per generation parity
    PSemaphore m_done[2];
    uint32_t m_generation = 0;  // the generation jobs are added to
    uint32_t m_kickedGeneration = 0;
    PThreadPoolJob** m_oddJobs = nullptr;
    uint32_t m_addedCount = 0;
    uint32_t m_kickedCount = 0;
    uint8_t m_complete[2] = {1, 1};           // the parity's last kicked generation was waited for
    Range* m_ranges[2] = {nullptr, nullptr};  // one allocation, worker count ranges each
    bool m_initialized = false;
};

class PThreadPoolImmediate : public PThreadPool {
public:
    PThreadPoolImmediate();
    ~PThreadPoolImmediate() override;

    uint32_t workerLoop(PThreadPoolWorker& worker) override;
    PResult initialize() override;
    void terminate() override;
    // Runs the job at once with the scratch block and worker index 0.
    PResult addJob(PThreadPoolJob* job) override;
    void addJobAndKick(PThreadPoolJob* job) override;
    void kick() override;
    void wait(PThreadPoolJob* job) override;
};

}  // namespace Zodiv
