// One frame of the senses and choices of 100 AI enemies on the sample field:
// each looks for a target among 8 characters out of its reach (distance and
// view cone to each), casts its front and near probes, measures the move
// point and draws its next AI action from 4 weighted records with
// conditions. Beside it the same distance, cone and ray tests, condition
// tests and rolls in a flat loop over arrays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "Engine/ZodivEngine.h"
#include "EntityKinds.h"
#include "FieldStageWriter.h"
#include "GameWorld.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "SampleFieldStage.h"
#include "Serialization/ZodivCluster.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Vector3;
using namespace Zodiv;
using namespace Zodiv::PPhysics;

constexpr int32_t kEnemies = 100;
constexpr int32_t kTargets = 8;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kNear = 200.0f;
constexpr float kFar = 250.0f;
constexpr float kHalfView = 60.0f * 3.1415927f / 180.0f;
constexpr int32_t kWeights[4] = {20, 40, 60, 80};

struct BenchClock : vor::Task {
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
};

std::string Cells(const std::string& row) {
    std::string out = row;
    for (int32_t i = 0; i < 20; ++i) out += " 0";
    return out + "\n";
}

// Hit group 2, looking in group 1; four AI actions whose one step always
// holds, so that every frame draws again.
std::string EnemyText() {
    std::string text = "chunk Param\nrecord Param\nrow 0 40 170 2 40\nrow 87 40|- 85|- 0|- 0|- 2\n"
                       "record Groups\n" + Cells("row 85 0 2") + "record Targets\n" + Cells("row 85 1") +
                       "chunk Action\nrecord stance 1\nrow anime stance - 1.0|1.0 1 0\n"
                       "chunk AIParam\nrecord AIParam\n" +
                       Cells("row 0 " + std::to_string(int(kNear)) + " 120 0 " + std::to_string(int(kFar))) +
                       "chunk AIAction\n";
    for (int32_t i = 0; i < 4; ++i) {
        // Conditions: any distance, HP 0-100 %, turn within a half circle.
        text += "record choice" + std::to_string(i) + " " + std::to_string(10 + i) + "\n" +
                Cells("row 23 0 0 " + std::to_string(kWeights[i]) + " 1 0 100000 2 0 100 3 -180 180") +
                Cells("row 30 0 0 0 0");
    }
    return text;
}

const char* const kTargetText = "chunk Param\nrecord Param\nrow 0 40 170 1 3\nrow 87 40|- 85|- 0|- 0|- 2\n";

class AIBenchWorld {
public:
    AIBenchWorld() {
        static const bool started = InitializeEngine() == PE_NOERR;
        (void)started;
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        PPhysicsInterfaceParameters parameters;
        backEnd->m_scriptScheduler = nullptr;
        backEnd->start(parameters);
        backEnd->m_initialized = 1;
        m_world = std::make_unique<CGameWorld>();
        m_stage = std::make_unique<SampleFieldStage>();
        m_enemyAsset = MakeAsset(EnemyText(), &m_enemyBytes);
        m_targetAsset = MakeAsset(kTargetText, &m_targetBytes);
        for (int32_t i = 0; i < kEnemies; ++i) {
            // A grid 150 by 120 on the plateau, turned every way.
            const float x = float(i % 10) * 150.0f - 700.0f, z = float(i / 10) * 120.0f - 550.0f;
            TAcrCoreChara* chara = Make(m_enemyAsset.get(), x, z, float(i) * 0.7f);
            const CHash stance("stance");
            TAcrEntity::SendRequest(chara, &stance, false, false, 1.0f, true);
            chara->GetCtrl()->GetAICtrl(&m_ai.emplace_back());
            m_ai.back()->Init();
            m_enemies.push_back(chara);
        }
        // Targets in the lowland, far out of every enemy's reach.
        for (int32_t i = 0; i < kTargets; ++i) m_targets.push_back(Make(m_targetAsset.get(), float(i) * 200.0f - 700.0f, -1600.0f, 0.0f));
    }
    ~AIBenchWorld() {
        for (TActor* actor : m_actors) delete actor;
        m_enemyAsset.reset();
        m_targetAsset.reset();
        m_stage.reset();
        m_world.reset();
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        backEnd->stop();
        backEnd->m_initialized = 0;
    }

    std::vector<TAcrCoreChara*> m_enemies;
    std::vector<TActorCtrlAI*> m_ai;
    std::vector<TAcrCoreChara*> m_targets;

private:
    std::unique_ptr<CAcrAsset> MakeAsset(const std::string& text, std::vector<uint8_t>* bytes) {
        std::string error;
        CompileActionData(text, bytes, &error);
        CAssetEntryParam param;
        param.m_name = &m_name;
        param.m_cluster = &m_modelCluster;
        auto asset = std::make_unique<CAcrAsset>(param);
        asset->SetActionData(bytes->data(), static_cast<int32_t>(bytes->size()));
        return asset;
    }
    TAcrCoreChara* Make(CAcrAsset* asset, float x, float z, float yaw) {
        CActorEntryParam entry;
        entry.m_asset = asset;
        entry.m_typeCode = 2;
        TActor* actor = new TActor;
        actor->Build(m_name, entry);
        m_actors.push_back(actor);
        auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
        chara->RequestShow();
        chara->SetControlPhase(CONTROL_AI);
        chara->GetPhysics()->SetPosition(x, 0.0f, z);
        chara->GetPhysics()->SetRotation(0.0f, yaw, 0.0f);
        chara->GetPhysics()->UpdateWorldMatrix();
        return chara;
    }

    std::unique_ptr<CGameWorld> m_world;
    std::unique_ptr<SampleFieldStage> m_stage;
    CHash m_name{"ai_bench"};
    PCluster m_modelCluster;
    std::vector<uint8_t> m_enemyBytes;
    std::vector<uint8_t> m_targetBytes;
    std::unique_ptr<CAcrAsset> m_enemyAsset;
    std::unique_ptr<CAcrAsset> m_targetAsset;
    std::vector<TActor*> m_actors;
};

AIBenchWorld& World() {
    static AIBenchWorld world;
    return world;
}

// FNV-1a over what the AI decided and sensed, frame by frame.
struct AIChecksum {
    uint64_t m_value = 1469598103934665603ull;
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) m_value = (m_value ^ bytes[i]) * 1099511628211ull;
    }
    template <typename T>
    void Add(const T& value) {
        Add(&value, sizeof(value));
    }
};

// The first 300 frames of the fresh world, once: the AI actions, steps and
// senses of every enemy, so that a change that should leave the results
// alone can show it did (runs first: benchmarks run in registration order).
void BM_AIChecksum(benchmark::State& state) {
    static uint64_t checksum = 0;
    static bool done = false;
    AIBenchWorld& world = World();
    if (!done) {
        BenchClock clock;
        platform::win32::srand(1);
        AIChecksum sum;
        for (int32_t frame = 0; frame < 300; ++frame) {
            clock.RunRoot(kFrame);
            for (TActorCtrlAI* ai : world.m_ai) {
                ai->UpdateNormal();
                const AISenses& s = ai->GetSenses();
                sum.Add(ai->GetAIActionKind());
                sum.Add(ai->GetStepIndex());
                sum.Add(ai->GetThinkResult());
                sum.Add(ai->IsResting());
                sum.Add(ai->GetRestInterval());
                sum.Add(ai->GetAITarget() != nullptr);
                sum.Add(s.m_moveDistance);
                sum.Add(s.m_moveDistanceFlat);
                sum.Add(s.m_directionAngle);
                sum.Add(s.m_turnAngle);
                sum.Add(s.m_targetFacingAngle);
                sum.Add(s.m_side);
                sum.Add(s.m_frontHit);
                sum.Add(s.m_nearHit);
                sum.Add(s.m_groundClear);
            }
        }
        checksum = sum.m_value;
        done = true;
    }
    for (auto _ : state) benchmark::DoNotOptimize(checksum);
    char label[32];
    std::snprintf(label, sizeof(label), "checksum %016llx", static_cast<unsigned long long>(checksum));
    state.SetLabel(label);
}
BENCHMARK(BM_AIChecksum)->Iterations(1);

void BM_AISensesAndChoices(benchmark::State& state) {
    AIBenchWorld& world = World();
    BenchClock clock;
    platform::win32::srand(1);
    int64_t chosen = 0;
    for (auto _ : state) {
        clock.RunRoot(kFrame);
        for (TActorCtrlAI* ai : world.m_ai) {
            ai->UpdateNormal();
            chosen += ai->GetAIActionKind();
        }
    }
    benchmark::DoNotOptimize(chosen);
    state.counters["enemies"] = kEnemies;
}
BENCHMARK(BM_AISensesAndChoices)->Unit(benchmark::kMicrosecond);

// The same work over plain arrays: per enemy the distance and cone to every
// target, the front ray (walls, 150 ahead) and the near ray (70 ahead), the
// distance, direction and turn to the move point, and one roll and three
// condition tests per weighted record.
class FlatFrame {
public:
    explicit FlatFrame(AIBenchWorld& world) : m_own(kEnemies * 4), m_targets(kTargets * 3), m_hp(kEnemies) {
        for (int32_t i = 0; i < kEnemies; ++i) {
            world.m_enemies[i]->GetWorldPosition(&m_own[i * 4]);
            m_own[i * 4 + 3] = world.m_enemies[i]->GetPhysics()->GetRotY();
            m_hp[i] = world.m_enemies[i]->GetState()->GetHpRate();
        }
        for (int32_t i = 0; i < kTargets; ++i) world.m_targets[i]->GetWorldPosition(&m_targets[i * 3]);
    }
    int64_t Run() {
        PPhysicsWorld* physics = GetPhysicsWorld();
        int64_t chosen = 0;
        for (int32_t e = 0; e < kEnemies; ++e) {
            const float* p = &m_own[e * 4];
            const float yaw = p[3];
            int32_t found = -1;
            for (int32_t t = 0; t < kTargets && found < 0; ++t) {
                const float dx = m_targets[t * 3] - p[0], dy = m_targets[t * 3 + 1] - p[1], dz = m_targets[t * 3 + 2] - p[2];
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float flat = std::sqrt(dx * dx + dz * dz);
                const float angle = flat > 0.0f ? std::acos(dz / flat) : 0.0f;
                if ((d <= kNear && std::fabs(yaw) + kHalfView >= angle) || d <= kFar) found = t;
            }
            const float fx = std::sin(yaw), fz = std::cos(yaw);
            Vector3 from(p[0], p[1], p[2]), out(0.0f);
            const bool front = RayTestAttributes(out, from, Vector3(p[0] + fx * 150.0f, p[1], p[2] + fz * 150.0f),
                                                 physics, COLL_ATTR_WALL);
            PRaycastResult result;
            const bool nearHit =
                GameRayTest(Vector3(p[0], p[1], p[2]), Vector3(p[0] + fx * 70.0f, p[1], p[2] + fz * 70.0f), &result, 0);
            // The move point is the own position without a target.
            const float turn = std::acos(std::fmin(1.0f, std::fmax(-1.0f, fz)));
            const float values[3] = {0.0f, m_hp[e] * 100.0f, turn * 57.29578f};
            int32_t best = 0, bestWeight = 0;
            for (int32_t r = 0; r < 4; ++r) {
                bool holds = true;
                for (int32_t k = 0; k < 3; ++k)
                    holds = holds && values[k] >= m_bounds[r].m_low[k] && values[k] <= m_bounds[r].m_high[k];
                const int32_t roll = (platform::win32::rand() >> 8) % 100;
                if (holds && roll <= kWeights[r] && kWeights[r] > bestWeight) {
                    best = 10 + r;
                    bestWeight = kWeights[r];
                }
            }
            chosen += best + found + (front ? 1 : 0) + (nearHit ? 1 : 0);
        }
        return chosen;
    }

private:
    // The records' conditions as data: (distance, HP %, turn) each within
    // its bounds.
    struct Bounds {
        float m_low[3];
        float m_high[3];
    };
    std::vector<float> m_own, m_targets, m_hp;
    std::vector<Bounds> m_bounds{4, Bounds{{0.0f, 0.0f, -180.0f}, {100000.0f, 100.0f, 180.0f}}};
};

void BM_FlatLoop(benchmark::State& state) {
    FlatFrame flat(World());
    platform::win32::srand(1);
    int64_t chosen = 0;
    for (auto _ : state) chosen += flat.Run();
    benchmark::DoNotOptimize(chosen);
    state.counters["enemies"] = kEnemies;
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMicrosecond);

// Both in turns, each frame timed on its own, so that the load of a shared
// machine falls on both alike: the counter "ratio" is the AI's time over
// the flat loop's.
void BM_AIBesideFlat(benchmark::State& state) {
    AIBenchWorld& world = World();
    FlatFrame flat(world);
    BenchClock clock;
    platform::win32::srand(1);
    int64_t chosen = 0;
    double ai = 0.0, plain = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        clock.RunRoot(kFrame);
        for (TActorCtrlAI* controller : world.m_ai) {
            controller->UpdateNormal();
            chosen += controller->GetAIActionKind();
        }
        const auto t1 = std::chrono::steady_clock::now();
        chosen += flat.Run();
        const auto t2 = std::chrono::steady_clock::now();
        ai += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(chosen);
    state.counters["ai_us"] = ai / static_cast<double>(state.iterations()) * 1e6;
    state.counters["flat_us"] = plain / static_cast<double>(state.iterations()) * 1e6;
    state.counters["ratio"] = plain > 0.0 ? ai / plain : 0.0;
}
BENCHMARK(BM_AIBesideFlat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
