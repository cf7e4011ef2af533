// Cost of the job pool per job: batches of empty jobs through the
// work-stealing pool (one worker per processor) and through the immediate
// pool, against calling the same jobs inline.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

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

void BM_WorkStealingPool(benchmark::State& state) {
    uint32_t workers = std::thread::hardware_concurrency();
    if (workers < 2) workers = 2;
    Zodiv::PThreadPoolWorkStealing pool(workers, kCapacity);
    if (pool.initialize() != Zodiv::PE_NOERR) {
        state.SkipWithError("pool refused to start");
        return;
    }
    RunBatches(state, pool);
    pool.terminate();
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

BENCHMARK(BM_WorkStealingPool)->Arg(16)->Arg(256)->Arg(2048)->UseRealTime();
BENCHMARK(BM_ImmediatePool)->Arg(16)->Arg(256)->Arg(2048);
BENCHMARK(BM_Inline)->Arg(16)->Arg(256)->Arg(2048);

}  // namespace
