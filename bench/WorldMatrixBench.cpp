// The per-frame world-matrix update of 100,000 nodes (1,000 trees of 100
// nodes, three levels deep, each node with its own world-matrix object): on
// the calling thread alone, on a work-stealing pool of one worker and on one
// worker per processor.
#include <benchmark/benchmark.h>

#include <thread>

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivNamespace.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace {

using namespace Zodiv;
using PScene::PNode;

constexpr uint32_t kNodes = 100000;
constexpr uint32_t kTreeSize = 100;

// Registers the classes the scene is made of, with the class ids assigned last, after the
// registrations. It runs from the Scene constructor and so once per process.
void StartClasses() {
    RegisterBasicTypes();
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PWorld>(), GetTypeDescriptor<PEntity>(), GetTypeDescriptor<PComponent>(),
          GetTypeDescriptor<PWorldMatrix>(), GetTypeDescriptor<PCamera>(), GetTypeDescriptor<PCameraProjection>(),
          GetTypeDescriptor<PCameraPerspective>(), GetTypeDescriptor<PCameraOrthographic>(),
          GetTypeDescriptor<PString>(), GetTypeDescriptor<PTypedObject>(), GetTypeDescriptor<PInstancesComponent>(),
          GetTypeDescriptor<PNameComponent>()})
        if (!c->membersRegistered()) c->registerMembers();
    RegisterSceneClasses();
    PNamespace::GetGlobalNamespace()->initialise();
    PClassDescriptor::AssignClassIds();
}

// One world of 100,000 nodes, built once for every run.
struct Scene {
    Scene() {
        StartClasses();
        // The buffer is 1 MiB, aligned to 16 bytes, and is handed over before the world is
        // initialized.
        ring = new (std::align_val_t(16)) uint8_t[kRingSize];
        PPreprocessRingBuffer::GetInstance()->setMemory(ring, kRingSize);
        world.initialize();
        nodes = static_cast<PNode*>(cluster.createInstances(kNodes, GetTypeDescriptor<PNode>(), 0));
        worlds = static_cast<PWorldMatrix*>(cluster.createInstances(kNodes, GetTypeDescriptor<PWorldMatrix>(), 0));
        for (uint32_t i = 0; i < kNodes; ++i) {
            // In each tree: a root, 9 children of it, 10 grandchildren under each child.
            const uint32_t k = i % kTreeSize;
            // Node 237 has k = 37 and root 200, so it hangs under node 203, itself a child of 200.
            // Parents always have the lower index. The k / 10 rule counts on trees of at most 100
            // nodes: from k = 100 on, it would pick grandchildren as parents and make the trees
            // deeper.
            const uint32_t root = i - k;
            Vectormath::Aos::Matrix4 local = Vectormath::Aos::Matrix4::rotationZYX({0.01f * float(k), 0.2f, 0.1f});
            local.setTranslation({float(k), 1.0f, -float(i % 7)});
            nodes[i].setLocalMatrix(local);
            // Node i and world matrix i belong together, so no two nodes write to the same matrix.
            nodes[i].setLocalToWorldMatrix(&worlds[i]);
            if (k >= 1 && k < 10) nodes[root].addChild(&nodes[i]);
            if (k >= 10) nodes[root + k / 10].addChild(&nodes[i]);
        }
        world.addCluster(&cluster);
    }

    static constexpr uint32_t kRingSize = 1u << 20;
    uint8_t* ring;
    PWorld world;
    PCluster cluster;
    PNode* nodes = nullptr;
    PWorldMatrix* worlds = nullptr;
};

// Built on the first call and then shared, so the runs differ only in their pool.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The scene is fetched and the pool started before the loop, and the pool is stopped after it, so
// the time covers the updates alone.
void Run(benchmark::State& state, PThreadPool& pool) {
    Scene& scene = TheScene();
    if (pool.initialize() != PE_NOERR) {
        state.SkipWithError("pool refused to start");
        return;
    }
    for (auto _ : state) UpdateWorldMatrices(scene.world, &pool);
    pool.terminate();
    benchmark::DoNotOptimize(scene.worlds[kNodes - 1].m_matrix);
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_WorldMatricesOneThread(benchmark::State& state) {
    PThreadPoolImmediate pool;
    Run(state, pool);
}

void BM_WorldMatricesOneWorker(benchmark::State& state) {
    PThreadPoolWorkStealing pool(1, 2048);
    Run(state, pool);
}

void BM_WorldMatricesAllWorkers(benchmark::State& state) {
    uint32_t workers = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. The floor of 2 covers that and
    // keeps this case apart from the single worker.
    if (workers < 2) workers = 2;
    PThreadPoolWorkStealing pool(workers, 2048);
    Run(state, pool);
}

// Wall time is used because the work may run on pool threads, which the calling thread's processor
// time would not include.
BENCHMARK(BM_WorldMatricesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldMatricesOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldMatricesAllWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
