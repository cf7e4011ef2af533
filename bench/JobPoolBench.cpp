// Cost of the job pool per job: batches of empty jobs through the
// work-stealing pool (one worker per processor, and one fewer) and through
// the immediate pool, against calling the same jobs inline.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "ZodivThreadPool.h"

namespace {

class EmptyJob : public Zodiv::PThreadPoolJob {
public:
    void run(void*, uint32_t, uint32_t) override { benchmark::DoNotOptimize(this); }
};

constexpr uint32_t kCapacity = 2048;

void RunBatches(benchmark::State& state, Zodiv::PThreadPool& pool) {
    std::vector<EmptyJob> jobs(state.range(0));
    for (auto _ : state) {
        for (EmptyJob& job : jobs) pool.addJobAndKick(&job);
        pool.kick();
        pool.wait(&jobs.back());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RunWorkStealing(benchmark::State& state, uint32_t workers) {
    Zodiv::PThreadPoolWorkStealing pool(workers, kCapacity);
    if (pool.initialize() != Zodiv::PE_NOERR) {
        state.SkipWithError("pool refused to start");
        return;
    }
    RunBatches(state, pool);
    pool.terminate();
}

void BM_WorkStealingPool(benchmark::State& state) {
    const uint32_t processors = std::thread::hardware_concurrency();
    RunWorkStealing(state, processors < 2 ? 2 : processors);
}

// One worker fewer than processors: the thread that feeds and waits then has
// a processor to itself, as oneTBB's waiting thread has. It shows what
// sharing one processor between the feeding thread and a worker costs.
void BM_WorkStealingPoolOneProcessorFree(benchmark::State& state) {
    const uint32_t processors = std::thread::hardware_concurrency();
    RunWorkStealing(state, processors < 3 ? 2 : processors - 1);
}

void BM_ImmediatePool(benchmark::State& state) {
    Zodiv::PThreadPoolImmediate pool;
    if (pool.initialize() != Zodiv::PE_NOERR) {
        state.SkipWithError("pool refused to start");
        return;
    }
    RunBatches(state, pool);
    pool.terminate();
}

void BM_Inline(benchmark::State& state) {
    std::vector<EmptyJob> jobs(state.range(0));
    for (auto _ : state) {
        for (EmptyJob& job : jobs) job.run(nullptr, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peers: oneTBB runs the same empty jobs as one task each, and as one
// parallel_for over the batch.
void BM_TbbTaskGroup(benchmark::State& state) {
    std::vector<EmptyJob> jobs(state.range(0));
    tbb::task_group group;
    for (auto _ : state) {
        for (EmptyJob& job : jobs) group.run([&job] { job.run(nullptr, 0, 0); });
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TbbParallelFor(benchmark::State& state) {
    std::vector<EmptyJob> jobs(state.range(0));
    for (auto _ : state) {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, jobs.size()), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) jobs[i].run(nullptr, 0, 0);
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_WorkStealingPool)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_WorkStealingPoolOneProcessorFree)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_ImmediatePool)->Arg(16)->Arg(256)->Arg(2048);
BENCHMARK(BM_Inline)->Arg(16)->Arg(256)->Arg(2048);
BENCHMARK(BM_TbbTaskGroup)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_TbbParallelFor)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();

}  // namespace
