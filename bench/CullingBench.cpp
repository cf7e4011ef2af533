// Visibility culling of 10,000 mesh-instance bounds records, each placed by
// its own world matrix, about half of them in view: the whole cull (jobs,
// wait, merge) on the calling thread alone, on a pool of one worker and on
// one worker per processor.
#include <benchmark/benchmark.h>

#include <new>
#include <random>
#include <thread>
#include <vector>

#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

// The size of every array in Scene and the item count of each pass, so the three pool set-ups cull
// the same load.
constexpr uint32_t kInstances = 10000;

// Each record keeps raw pointers into worlds and instances, so neither a resize of worlds nor a
// copy of Scene may follow the constructor.
struct Scene {
    Scene() : worlds(kInstances), records(kInstances), output(kInstances) {
        ring = new (std::align_val_t(16)) uint8_t[PPreprocessRingBuffer::DEFAULT_SIZE];
        PPreprocessRingBuffer::GetInstance()->setMemory(ring, PPreprocessRingBuffer::DEFAULT_SIZE);
        camera.m_FOV = 1.0f;
        camera.m_aspect = 16.0f / 9.0f;
        camera.m_nearPlane = 0.5f;
        camera.setFarPlane(400.0f);
        camera.updateViewMatrices();
        // A fixed seed repeats the same placements on each run, which keeps timings and the
        // visible count comparable.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> across(-250.0f, 250.0f);
        std::uniform_real_distribution<float> depth(-450.0f, 50.0f);
        std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
        for (uint32_t i = 0; i < kInstances; ++i) {
            Vectormath::Aos::Matrix4 placement = Vectormath::Aos::Matrix4::rotationZYX({0.0f, angle(random), 0.0f});
            placement.setTranslation({across(random), 0.5f * across(random), depth(random)});
            worlds[i].setMatrix(placement);
            // No mesh instance stands behind these pointers: each is the address of its own zeroed
            // 8-byte slot, which makes all 10,000 distinct.
            records[i].m_meshInstance = reinterpret_cast<PMeshInstance*>(&instances[i]);
            records[i].m_worldMatrix = &worlds[i];
            const float min[3] = {-1.0f, 0.0f, -1.0f};
            const float max[3] = {1.0f, 3.0f, 1.0f};
            records[i].setMinMax(min, max);
        }
    }

    uint8_t* ring;
    PCameraPerspective camera;
    std::vector<PWorldMatrix> worlds;
    std::vector<PMeshInstanceBounds> records;
    std::vector<PMeshInstance*> output;
    uint64_t instances[kInstances] = {};
};

// Built on first use, ahead of the timed loop, and never deleted, so the ring memory handed to the
// singleton stays valid until the process ends.
Scene& TheScene() {
    static Scene* scene = new Scene;
    return *scene;
}

void Run(benchmark::State& state, PThreadPool& pool) {
    Scene& scene = TheScene();
    if (pool.initialize() != PE_NOERR) {
        state.SkipWithError("pool refused to start");
        return;
    }
    uint32_t visible = 0;
    for (auto _ : state) {
        // A new culler each pass, so its set-up is timed too. waitForJobs must come before
        // collectSorted, and output has room for all 10,000 instances being visible.
        PVisibilityCuller culler(&scene.camera, 1, &pool);
        culler.addBounds(scene.records.data(), kInstances, sizeof(PMeshInstanceBounds));
        visible = culler.waitForJobs();
        benchmark::DoNotOptimize(culler.collectSorted(scene.output.data()));
    }
    pool.terminate();
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_CullOneThread(benchmark::State& state) {
    PThreadPoolImmediate pool;
    Run(state, pool);
}

void BM_CullOneWorker(benchmark::State& state) {
    PThreadPoolWorkStealing pool(1, 1024);
    Run(state, pool);
}

void BM_CullAllWorkers(benchmark::State& state) {
    uint32_t workers = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; the floor of 2 also keeps this
    // run distinct from the one-worker run.
    if (workers < 2) workers = 2;
    PThreadPoolWorkStealing pool(workers, 1024);
    Run(state, pool);
}

// Wall time, since the CPU time of the calling thread would leave out work done on the pool's
// workers.
BENCHMARK(BM_CullOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CullOneWorker)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CullAllWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
