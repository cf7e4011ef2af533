// The main thread's frame of a stage with 53 enemies: the actor manager (its
// tree of a heroine and 53 AI enemies, their collision worker, animations and
// the gameplay camera following her) and the game's late update (bullets, the
// hit pass, sound requests), over the sample field. Beside it the arena's
// frame of the same actors: the same manager and late update over a bare
// floor (the lowland alone) with the camera stopped. One world lives at a time (the
// manager, the game world and the physics back end are each the one of the
// process), so the two run one after the other; interleaved repetitions keep
// their ratio readable on a loaded machine. Frames are timed by the main
// thread's processor time. The display is in neither frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EnemySpawn.h"
#include "Engine/ZodivEngine.h"
#include "EntityKinds.h"
#include "FieldStageWriter.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "NameHash.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "SampleFieldStage.h"
#include "ScriptVariables.h"
#include "TAcrLogic.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TUpdate.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PPhysics;

constexpr int32_t kEnemies = 53;
constexpr float kFrame = 1.0f / 60.0f;
// Frames run before timing: actors shown, AI started, the camera behind her.
constexpr int32_t kSettleFrames = 90;

std::string Cells(const std::string& row) {
    std::string out = row;
    for (int32_t i = 0; i < 20; ++i) out += " 0";
    return out + "\n";
}

// Hit group 2, looking for group 1 within 600; four AI actions whose one step
// always holds, so that every frame may draw again.
std::string EnemyText() {
    std::string text = "chunk Param\nrecord Param\nrow 0 40 170 2 40\nrow 87 40|- 85|- 0|- 0|- 2\n"
                       "record Groups\n" + Cells("row 85 0 2") + "record Targets\n" + Cells("row 85 1") +
                       "chunk Action\nrecord stance 1\nrow anime stance - 1.0|1.0 1 0\n"
                       "chunk AIParam\nrecord AIParam\n" + Cells("row 0 600 120 0 700") + "chunk AIAction\n";
    for (int32_t i = 0; i < 4; ++i)
        text += "record choice" + std::to_string(i) + " " + std::to_string(10 + i) + "\n" +
                Cells("row 23 0 0 " + std::to_string(20 * (i + 1)) + " 1 0 100000 2 0 100 3 -180 180") +
                Cells("row 30 0 0 0 0");
    return text;
}

const char* const kHeroineText = "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 40|- 85|- 0|- 0|- 1\n"
                                 "chunk Action\nrecord idle 1\nrow anime idle - 1.0|1.0 1 0\n";

kzrtools::FieldSource ArenaFloor() {
    kzrtools::FieldSource field = kzrtools::MakeSampleField();
    kzrtools::FieldSource floor;
    floor.m_idPrefix = "arena_floor/";
    for (const kzrtools::FieldSurface& surface : field.m_surfaces)
        if (surface.m_name == "lowland") floor.m_surfaces.push_back(surface);
    return floor;
}

// One world: the engine, a running physics back end, the game world (with or
// without the sample field in its physics world), the actor manager with
// its heroine and enemies, and the late update.
class StageBenchWorld {
public:
    explicit StageBenchWorld(bool stage) {
        static const bool started = InitializeEngine() == PE_NOERR;
        (void)started;
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        PPhysicsInterfaceParameters parameters;
        backEnd->m_scriptScheduler = nullptr;
        backEnd->start(parameters);
        backEnd->m_initialized = 1;
        platform::win32::srand(1);
        CGameControl::InitParty();
        VariableHandle("$hud").Set(1);
        m_world = std::make_unique<CGameWorld>();
        // The arena stands its actors on one flat floor: the sample field's
        // lowland alone. (A physics world without any body never steps, and
        // the casts the actors queue for the step would pile up.)
        m_stage = std::make_unique<SampleFieldStage>(true, false, stage ? kzrtools::MakeSampleField() : ArenaFloor());
        m_root = std::make_unique<Root>();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_root->AddChild(new TUpdate);

        m_heroine = Enter("stage_bench_heroine", kHeroineText, &m_heroineBytes, ENTITY_PLAYER, 0, 0.0f, 700.0f, 3.1415927f);
        const std::string enemy = EnemyText();
        m_records.resize(kEnemies);
        m_enemyBytes.resize(kEnemies);
        for (int32_t i = 0; i < kEnemies; ++i) {
            // A grid 150 by 120 on the plateau, turned every way.
            const float x = float(i % 10) * 150.0f - 700.0f, z = float(i / 10) * 120.0f - 550.0f;
            char name[32];
            std::snprintf(name, sizeof name, "stage_bench_enemy_%02d", i);
            TActor* actor = Enter(name, enemy.c_str(), &m_enemyBytes[size_t(i)], ENTITY_ENEMY, i + 1, x, z, float(i) * 0.7f);
            if (actor == nullptr) continue;
            m_records[size_t(i)].m_maxHp = m_records[size_t(i)].m_hp = 1.0e9f;
            actor->GetEntity()->SetSpawnRecord(&m_records[size_t(i)]);
            Send(actor, "ATN_AI");
        }
        if (m_heroine != nullptr) {
            auto* chara = static_cast<TAcrCoreChara*>(m_heroine->GetEntity());
            chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
            chara->GetState()->SetSwitchedOut(false);
            Send(m_heroine, "ATN_PAD");
        }
        if (stage) m_manager->GetCamera()->Start();
        for (int32_t i = 0; i < kSettleFrames; ++i) Frame();
    }
    ~StageBenchWorld() {
        PPhysicsWorld& physics = m_world->m_physicsWorld;
        if (physics.m_stepInFlight == 1) {
            physics.m_stepInFlight = 0;
            physics.waitForSimulation();
        }
        m_root.reset();
        m_stage.reset();
        m_world.reset();
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        backEnd->stop();
        backEnd->m_initialized = 0;
    }

    // As the game's update phase: wait for the physics step in flight, apply
    // it and start the next one (the queued casts run after it on the
    // simulation thread), then the task tree on this thread.
    void Frame() {
        Step();
        m_root->RunRoot(kFrame);
    }
    void Step() {
        PPhysicsWorld& physics = m_world->m_physicsWorld;
        if (physics.m_stepInFlight == 1) {
            physics.m_stepInFlight = 0;
            physics.waitForSimulation();
        }
        physics.applySimulationResults();
        physics.m_stepInFlight = 1;
        if (physics.beginStep(kFrame, kFrame) != PE_NOERR) physics.m_stepInFlight = 0;
    }
    void RunTasks() { m_root->RunRoot(kFrame); }
    int32_t CountShown() const {
        int32_t n = 0;
        for (TActor* actor : m_actors) n += actor->IsShown() ? 1 : 0;
        return n;
    }

private:
    struct Root : vor::Task {
        int32_t Init() override { return vor::TASK_RUNNING; }
        int32_t Update() override { return vor::TASK_RUNNING; }
    };

    static void Send(TActor* actor, const char* action) {
        const CHash hash(action);
        actor->SendAction(&hash, false, false, 1.0f, true);
    }
    TActor* Enter(const char* name, const char* text, std::vector<uint8_t>* bytes, int32_t type, int32_t index, float x,
                  float z, float yaw) {
        std::string error;
        if (!CompileActionData(text, bytes, &error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return nullptr;
        }
        CAcrAsset* asset = m_manager->EntryAsset(CHash(name), 0);
        if (asset == nullptr || !asset->SetActionData(bytes->data(), int32_t(bytes->size()))) return nullptr;
        const CHash actorName(name);
        CActorEntryParam entry;
        entry.m_actorName = &actorName;
        entry.m_asset = asset;
        entry.m_typeCode = type;
        entry.m_typeFromData = 0;
        TActor* actor = m_manager->EntryActorParam(entry);
        if (actor == nullptr) return nullptr;
        (void)index;
        actor->SetPosition(x, 0.0f, z);
        actor->GetEntity()->GetPhysics()->SetRotY(yaw);
        Send(actor, "ATN_SHOW");
        m_actors.push_back(actor);
        return actor;
    }

    std::unique_ptr<CGameWorld> m_world;
    std::unique_ptr<SampleFieldStage> m_stage;
    std::unique_ptr<Root> m_root;
    TAcrManager* m_manager = nullptr;
    TActor* m_heroine = nullptr;
    std::vector<TActor*> m_actors;
    std::vector<EnemySpawnRecord> m_records;
    std::vector<std::vector<uint8_t>> m_enemyBytes;
    std::vector<uint8_t> m_heroineBytes;
};

// The main thread's processor time, in seconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Only the task tree is timed, by this thread's processor time: the wait
// for the simulation thread (which spins while a loaded machine keeps that
// thread waiting) and the wait for the collision worker (asleep) are not
// this thread's work, and time it spends switched out does not count.
void RunFrames(benchmark::State& state, bool stage) {
    StageBenchWorld world(stage);
    double wall = 0.0;
    for (auto _ : state) {
        world.Step();
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadSeconds();
        world.RunTasks();
        state.SetIterationTime(ThreadSeconds() - cpu);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["actors shown"] = world.CountShown();
    state.counters["wall us"] = benchmark::Counter(wall * 1e6 / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

void BM_StageFrame(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

void BM_ArenaFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_ArenaFrame)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);

// The ratio itself, from the two in turns: per iteration a stage world runs
// kRatioFrames frames, then an arena world as many, each timed by this
// thread's processor time as above. Turns keep a changing load out of the
// ratio; the counters give the medians of the turns' averages a frame.
constexpr int32_t kRatioFrames = 600;

double AverageFrameSeconds(bool stage) {
    StageBenchWorld world(stage);
    double total = 0.0;
    for (int32_t i = 0; i < kRatioFrames; ++i) {
        world.Step();
        const double cpu = ThreadSeconds();
        world.RunTasks();
        total += ThreadSeconds() - cpu;
    }
    return total / kRatioFrames;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

void BM_StageOverArena(benchmark::State& state) {
    std::vector<double> stage, arena, ratio;
    for (auto _ : state) {
        stage.push_back(AverageFrameSeconds(true));
        arena.push_back(AverageFrameSeconds(false));
        ratio.push_back(stage.back() / arena.back());
    }
    state.counters["stage us"] = Median(stage) * 1e6;
    state.counters["arena us"] = Median(arena) * 1e6;
    state.counters["stage/arena"] = Median(ratio);
}
BENCHMARK(BM_StageOverArena)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
