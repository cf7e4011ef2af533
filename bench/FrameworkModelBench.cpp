// The per-frame update of 1,000 framework models (each a cluster with one
// mesh instance and its bounds record), beside the same matrix products
// (Euler rotation, scale, translation, packed into a world matrix) in a plain
// loop over a flat array of placements. Counter "ratio" in the paired run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "GameWorld.h"
#include "Geometry/ZodivMesh.h"
#include "ModelBase.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "ClusterObject.h"
#include "ZodivMatrix.h"

namespace {

using namespace Zodiv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Sizes every array in Models and scales the items-processed counters. It must stay at least 1,
// because the benchmarks read element kModels - 1.
constexpr int32_t kModels = 1000;

// Plain copy of one model's inputs: rotation is three Euler angles, scale is one factor per axis.
struct Placement {
    float m_position[3];
    float m_rotation[3];
    float m_scale[3];
};

struct Models {
    Models() {
        world.initialize();
        // Set before the loop below, which hands gameWorld to each model's constructor.
        gameWorld.m_sceneWorld = &world;
        clusters.resize(kModels);
        for (int32_t i = 0; i < kModels; ++i) {
            // Each cluster has its own heap allocation, so the raw pointer given to the model
            // stays valid while the vectors grow.
            clusters[i] = std::make_unique<PCluster>();
            // All instances point at the one mesh member, which therefore has to outlive the
            // clusters.
            auto* instance = vor::zodiv::MakeInCluster<PRendering::PMeshInstance>(*clusters[i], &mesh);
            auto* bounds = vor::zodiv::MakeInCluster<PRendering::PMeshInstanceBounds>(*clusters[i], instance);
            const float min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
            bounds->setMinMax(min, max);
            models.emplace_back(new vor::zodiv::CModelBase(&gameWorld, clusters[i].get(), true));
            flat.push_back(Placement{});
            matrices.emplace_back();
        }
        Move(0);
    }
    // Undoes the setup in reverse: models go before the clusters they were built on, and the world
    // is detached from gameWorld before it is terminated.
    ~Models() {
        models.clear();
        clusters.clear();
        gameWorld.m_sceneWorld = nullptr;
        world.terminate();
    }
    // Every model and its flat copy a little further on.
    void Move(int32_t frame) {
        for (int32_t i = 0; i < kModels; ++i) {
            // Staggers the models by index. At frame 0, model 100 gets t = 1.0, so y is about
            // 0.84, the angles are 1.0, 0.5 and 0.25, and the scale is 1.1.
            const float t = float(frame + i) * 0.01f;
            vor::zodiv::CModelBase& model = *models[i];
            model.SetPosition(float(i), std::sin(t), 3.0f);
            model.m_rotation[0] = t;
            model.m_rotation[1] = 0.5f * t;
            model.m_rotation[2] = 0.25f;
            for (float& s : model.m_scale) s = 1.0f + 0.001f * float(i);
            // Copied from the model's own fields, so both loops start from identical inputs.
            Placement& p = flat[i];
            for (int k = 0; k < 3; ++k) {
                p.m_position[k] = model.m_position[k];
                p.m_rotation[k] = model.m_rotation[k];
                p.m_scale[k] = model.m_scale[k];
            }
        }
    }
    void UpdateModels() {
        for (auto& model : models) model->Update(&camera);
    }
    void UpdateFlat() {
        for (int32_t i = 0; i < kModels; ++i) {
            const Placement& p = flat[i];
            Matrix4 rotation;
            const Vector3 angles(p.m_rotation[0], p.m_rotation[1], p.m_rotation[2]);
            MatrixFromEuler(&rotation, &angles);
            // With Vectormath's column vectors the rightmost factor applies first: rotate, then
            // scale, then translate.
            matrices[i].setMatrix(Matrix4::translation(Vector3(p.m_position[0], p.m_position[1], p.m_position[2])) *
                                  Matrix4::scale(Vector3(p.m_scale[0], p.m_scale[1], p.m_scale[2])) * rotation);
        }
    }

    PWorld world;
    CGameWorld gameWorld;
    PCameraPerspective camera;
    PGeometry::PMesh mesh;
    std::vector<std::unique_ptr<PCluster>> clusters;
    std::vector<std::unique_ptr<vor::zodiv::CModelBase>> models;
    std::vector<Placement> flat;
    std::vector<PWorldMatrix> matrices;
};

Models& Shared() {
    // Built on first use, which falls after main has started the engine, then shared by all three
    // benchmarks. It is never deleted, so ~Models does not run for it.
    static Models* models = new Models;
    return *models;
}

void BM_ModelUpdate(benchmark::State& state) {
    Models& m = Shared();
    for (auto _ : state) {
        m.UpdateModels();
        // Makes the compiler treat the last model's matrix as used, so the work leading to it is
        // not dropped.
        benchmark::DoNotOptimize(m.models[kModels - 1]->m_worldMatrix.m_matrix);
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ModelUpdate);

void BM_PlainMatrixLoop(benchmark::State& state) {
    Models& m = Shared();
    for (auto _ : state) {
        m.UpdateFlat();
        benchmark::DoNotOptimize(m.matrices[kModels - 1].m_matrix);
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_PlainMatrixLoop);

// Both turn by turn in one loop, so a busy machine weighs on each alike.
void BM_ModelBesidePlain(benchmark::State& state) {
    Models& m = Shared();
    using Clock = std::chrono::steady_clock;
    Clock::duration models{}, plain{};
    for (auto _ : state) {
        const auto a = Clock::now();
        m.UpdateModels();
        // One reading both ends the model interval and starts the flat one.
        const auto b = Clock::now();
        m.UpdateFlat();
        const auto c = Clock::now();
        models += b - a;
        plain += c - b;
        benchmark::DoNotOptimize(m.matrices[0].m_matrix);
    }
    // Ratio of summed times, so 3 ms against 2 ms gives 1.5; above 1 the models are slower. A zero
    // plain total reports 0 instead of dividing.
    state.counters["ratio"] = plain.count() > 0 ? double(models.count()) / double(plain.count()) : 0.0;
}
BENCHMARK(BM_ModelBesidePlain);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the benchmarks, whose first call to Shared() creates engine objects.
    if (InitializeEngine() != PE_NOERR) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
