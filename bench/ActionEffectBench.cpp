// One frame of 1,000 pooled action effects that follow 200 moving, turning
// carriers: the carriers are children of a root hierarchy object, each with
// five effects in a pool list over one shared link storage, walked with
// UpdateChildren; every effect reads its place from its row and asks for its
// world matrix. Beside it, the same 1,000 world matrices from flat arrays of
// the same numbers with the same matrix helpers. No kit manager runs: each
// effect's update computes its matrix and asks the (absent) kit to start it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcnData.h"
#include "ActionDataCompiler.h"
#include "ActionEffect.h"
#include "HierarchyObject.h"

namespace {

constexpr int32_t kCarriers = 200;
constexpr int32_t kPerCarrier = 5;
constexpr int32_t kEffects = kCarriers * kPerCarrier;
constexpr float kBenchFrame = 1.0f / 60.0f;
constexpr float kBenchDegrees = 3.141592f / 180.0f;

// A hierarchy object carrying effects, as a bullet does: they follow its
// second matrix.
class Carrier : public CHierarchyObject {
public:
    void Update(float dt, const float*) override {
        float matrix[16];
        GetMatrix2(matrix, nullptr);
        for (CPoolLink* link = m_effects.m_head; link != nullptr; link = link->m_next)
            static_cast<CHierarchyObject*>(link->m_object)->Update(dt, matrix);
    }
    bool IsAlive() const override { return true; }
    CPoolList m_effects;
};

float EffectOffset(int32_t i, int32_t axis) { return float((i * 7 + axis * 13) % 40) - 20.0f; }
float EffectAngle(int32_t i, int32_t axis) { return float((i * 11 + axis * 29) % 360); }

// Rows of type 10: offset, angles, scale, a looping effect.
std::string EffectRows() {
    std::string text = "chunk Bullet\nrecord volley 0\n";
    for (int32_t i = 0; i < kEffects; ++i) {
        text += "row 10 0 0 0";
        for (int32_t axis = 0; axis < 3; ++axis) text += " " + std::to_string(EffectOffset(i, axis));
        for (int32_t axis = 0; axis < 3; ++axis) text += " " + std::to_string(EffectAngle(i, axis));
        text += " 1.0 1.0 1.0 fx_bench 0 1.0 1.0 1.0 1.0 0 0.0 1\n";
    }
    return text;
}

struct Scene {
    Scene() {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!CompileActionData(EffectRows(), &bytes, &error) ||
            !data.ReadChunks(bytes.data(), static_cast<int32_t>(bytes.size())))
            return;
        const uint8_t* record = AcnGetTableEntry(data.GetChunk(ACN_BULLET), 0);
        ShareListStorage(root.m_children, carrierLinks, kCarriers);
        root.m_scale[0] = root.m_scale[1] = root.m_scale[2] = 1.0f;
        for (int32_t c = 0; c < kCarriers; ++c) {
            Carrier& carrier = carriers[c];
            ShareListStorage(carrier.m_effects, effectLinks, kEffects);
            carrier.m_position[0] = float(c % 20) * 50.0f;
            carrier.m_position[2] = float(c / 20) * 50.0f;
            carrier.m_spin[2] = 0.1f * float(c);
            root.AddChild(&carrier);
            for (int32_t k = 0; k < kPerCarrier; ++k) {
                const int32_t i = c * kPerCarrier + k;
                const uint8_t* row = AcnFindRecordRow(record, 10, i);
                if (row == nullptr) return;
                effects[i].Start(row, nullptr, nullptr);  // no kit: bound, not playing
                carrier.m_effects.Add(&effects[i]);
            }
        }
        ready = true;
    }
    void Turn(int32_t frame) {
        for (int32_t c = 0; c < kCarriers; ++c) {
            carriers[c].m_position[1] = std::sin(float(frame + c) * 0.05f) * 10.0f;
            carriers[c].m_orientation[1] = float(frame) * 0.01f + float(c);
        }
    }

    CAcnLoadDataManager data;
    CHierarchyObject root;
    Carrier carriers[kCarriers];
    CActionEffect effects[kEffects];
    CPoolLink carrierLinks[kCarriers] = {};
    CPoolLink effectLinks[kEffects] = {};
    bool ready = false;
};

void BM_PooledActionEffects(benchmark::State& state) {
    auto scene = std::make_unique<Scene>();
    if (!scene->ready) {
        state.SkipWithError("the effect rows did not load");
        return;
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t frame = 0;
    for (auto _ : state) {
        scene->Turn(frame++);
        UpdateChildren(&scene->root, kBenchFrame, identity);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_PooledActionEffects);

// The same numbers in flat arrays: carrier poses, effect offsets, angles and
// scales; out come the same world matrices.
struct FlatCarrier {
    float position[3], orientation[3], spin[3], scale[3];
};
struct FlatEffect {
    float position[3], angles[3], scale[3];
    int32_t carrier;
};

void BM_FlatEffectMatrices(benchmark::State& state) {
    std::vector<FlatCarrier> carriers(kCarriers);
    std::vector<FlatEffect> effects(kEffects);
    std::vector<float> worlds(size_t(kEffects) * 16);
    for (int32_t c = 0; c < kCarriers; ++c)
        carriers[size_t(c)] = {{float(c % 20) * 50.0f, 0.0f, float(c / 20) * 50.0f}, {0, 0, 0}, {0, 0, 0.1f * float(c)},
                               {1, 1, 1}};
    for (int32_t i = 0; i < kEffects; ++i) {
        FlatEffect& e = effects[size_t(i)];
        for (int32_t axis = 0; axis < 3; ++axis) {
            e.position[axis] = EffectOffset(i, axis);
            e.angles[axis] = EffectAngle(i, axis);
            e.scale[axis] = 1.0f;
        }
        e.carrier = i / kPerCarrier;
    }
    std::vector<float> parents(size_t(kCarriers) * 16);
    int32_t frame = 0;
    for (auto _ : state) {
        for (int32_t c = 0; c < kCarriers; ++c) {
            FlatCarrier& p = carriers[size_t(c)];
            p.position[1] = std::sin(float(frame + c) * 0.05f) * 10.0f;
            p.orientation[1] = float(frame) * 0.01f + float(c);
            float spin[9], turn[9], axes[9];
            EulerToMatrix(p.spin[0], p.spin[1], p.spin[2], spin);
            EulerToMatrix(p.orientation[0], p.orientation[1], p.orientation[2], turn);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t r = 0; r < 3; ++r)
                    axes[3 * j + r] = turn[r] * spin[3 * j] + turn[3 + r] * spin[3 * j + 1] + turn[6 + r] * spin[3 * j + 2];
            ComposeAffine(axes, p.scale, p.position, nullptr, &parents[size_t(c) * 16]);
        }
        ++frame;
        for (int32_t i = 0; i < kEffects; ++i) {
            const FlatEffect& e = effects[size_t(i)];
            float axes[9];
            EulerToMatrix(-e.angles[0] * kBenchDegrees, e.angles[1] * kBenchDegrees, e.angles[2] * kBenchDegrees, axes);
            ComposeAffine(axes, e.scale, e.position, &parents[size_t(e.carrier) * 16], &worlds[size_t(i) * 16]);
        }
        benchmark::DoNotOptimize(worlds.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_FlatEffectMatrices);

}  // namespace

BENCHMARK_MAIN();
