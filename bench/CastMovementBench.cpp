// One frame of the movement step of 150 characters walking in circles on the
// sample field (plateau, slope, step, wall, cliff, lowland, camera screen), beside the same ray casts issued straight to the physics world
// along the same paths: per character the ceiling cast, the wall casts at
// the three probe heights, the ground ray and the 13 side probes queued for
// the step and read after it. The simulation step itself is left out of
// both timings; the walkers start over every 600 frames. A third run times
// both frame by frame in turns in one world.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "Engine/ZodivEngine.h"
#include "EntityKinds.h"
#include "GameWorld.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "SampleFieldStage.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "FieldStageWriter.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "Task.h"

namespace {

using Vectormath::Aos::Vector3;
using namespace Zodiv;
using namespace Zodiv::PPhysics;

constexpr int32_t kCharas = 150;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRadius = 40.0f;
constexpr float kCentre = 85.0f;
constexpr float kSpeed = 300.0f;
constexpr float kTurn = 0.02f;  // radians a frame: circles of 250

struct BenchClock : vor::Task {
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
};

void SetFrameTime(float dt) {
    BenchClock clock;
    clock.RunRoot(dt);
}

// The engine, a running back end, the game world with the sample field in
// it and the characters on a grid 120 apart on the plateau.
class BenchWorld {
public:
    BenchWorld() {
        static const bool started = InitializeEngine() == PE_NOERR;
        (void)started;
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 2500;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        backEnd->start(parameters);
        backEnd->m_initialized = 1;
        m_world = std::make_unique<CGameWorld>();
        m_stage = std::make_unique<SampleFieldStage>();
        MakeCharas();
    }
    ~BenchWorld() {
        for (TActor* actor : m_actors) delete actor;
        m_asset.reset();
        if (m_world->m_physicsWorld.m_stepInFlight) {
            m_world->m_physicsWorld.m_stepInFlight = 0;
            m_world->m_physicsWorld.waitForSimulation();
        }
        m_stage.reset();
        m_world.reset();
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        backEnd->stop();
        backEnd->m_initialized = 0;
    }

    PPhysicsWorld& Physics() { return m_world->m_physicsWorld; }

    // The step the update phase runs between two frames.
    void Step() {
        Physics().m_stepInFlight = 1;
        Physics().beginStep(kFrame, kFrame);
        Physics().m_stepInFlight = 0;
        Physics().waitForSimulation();
        Physics().applySimulationResults();
    }

    // The walkers back at their starting places, on the ground.
    void Restart() {
        for (int32_t i = 0; i < kCharas; ++i) {
            TAcrCoreChara* chara = m_charas[i];
            const float x = float(i % 15) * 120.0f - 840.0f, z = float(i / 15) * 120.0f - 540.0f;
            const float yaw = float(i) * 0.7f;
            chara->GetPhysics()->SetPosition(x, 0.0f, z);
            chara->GetPhysics()->SetRotation(0.0f, yaw, 0.0f);
            chara->GetPhysics()->Land();
            chara->GetPhysics()->UpdateWorldMatrix();
            chara->GetState()->SetFlag(0, false);
            chara->GetCtrl()->SetFacingAngle(yaw);
            chara->GetModel()->ResetMotionState();
        }
    }

    std::vector<TAcrCoreChara*> m_charas;

private:

    void MakeCharas() {
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 40\nrow 87 40|- 85|- 0|- 0|- 2\n";
        std::string error;
        CompileActionData(text, &m_bytes, &error);
        CAssetEntryParam param;
        param.m_name = &m_name;
        param.m_cluster = &m_modelCluster;
        m_asset = std::make_unique<CAcrAsset>(param);
        m_asset->SetActionData(m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
        for (int32_t i = 0; i < kCharas; ++i) {
            CActorEntryParam entry;
            entry.m_asset = m_asset.get();
            entry.m_typeCode = 2;
            TActor* actor = new TActor;
            actor->Build(m_name, entry);
            m_actors.push_back(actor);
            auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
            chara->RequestShow();
            chara->SetControlPhase(CONTROL_PAD);
            m_charas.push_back(chara);
        }
        Restart();
    }

    std::unique_ptr<CGameWorld> m_world;
    std::unique_ptr<SampleFieldStage> m_stage;
    CHash m_name{"cast_bench"};
    PCluster m_modelCluster;
    std::vector<uint8_t> m_bytes;
    std::unique_ptr<CAcrAsset> m_asset;
    std::vector<TActor*> m_actors;
};

constexpr int32_t kLap = 600;  // frames before the walkers start over

// One frame of the movement step of every character (the world matrices
// that the actor tree builds afterwards are left to the caller).
void StepAll(BenchWorld& world) {
    SetFrameTime(kFrame);
    for (TAcrCoreChara* chara : world.m_charas) {
        TAcrCtrl* ctrl = chara->GetCtrl();
        ctrl->SetFacingAngle(ctrl->GetFacingAngle() + kTurn);
        TAcrModel* model = chara->GetModel();
        model->AddForwardMove(kSpeed);
        model->UpdateAnimList();
        model->UpdateMotion(kFrame);
    }
}

void UpdateMatrices(BenchWorld& world) {
    for (TAcrCoreChara* chara : world.m_charas) chara->GetPhysics()->UpdateWorldMatrix();
}

void BM_MovementStep(benchmark::State& state) {
    BenchWorld world;
    int32_t frame = 0;
    for (auto _ : state) {
        StepAll(world);
        state.PauseTiming();
        UpdateMatrices(world);
        world.Step();
        if (++frame == kLap) {
            world.Restart();
            frame = 0;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCharas);
}
BENCHMARK(BM_MovementStep)->Unit(benchmark::kMicrosecond);

// Where each walker stood at the start of each frame of a lap, and its yaw
// for the frame, recorded by walking the lap once.
struct LapPose {
    Vector3 p;
    float yaw;
};

std::vector<LapPose> RecordLap(BenchWorld& world) {
    std::vector<LapPose> lap;
    lap.reserve(size_t(kLap) * kCharas);
    for (int32_t f = 0; f < kLap; ++f) {
        for (TAcrCoreChara* chara : world.m_charas) {
            const float* p = chara->GetPhysics()->GetPosition();
            lap.push_back({Vector3(p[0], p[1], p[2]), chara->GetCtrl()->GetFacingAngle() + kTurn});
        }
        StepAll(world);
        UpdateMatrices(world);
        world.Step();
    }
    return lap;
}

// The casts of one frame of the lap, issued straight to the world: per
// character the ceiling, the walls at three heights, the ground, and the 13
// side probes queued (their indices into queued) for the next step.
inline void StraightFrame(PPhysicsWorld& physics, const std::vector<LapPose>& lap, int32_t frame,
                          std::vector<uint32_t>& queued, PRaycastResult& hit, int64_t& hits) {
    const float fall = 2572.5f * kFrame * kFrame;
    for (int32_t c = 0; c < kCharas; ++c) {
        const LapPose& w = lap[size_t(frame) * kCharas + c];
        const Vector3 d(std::sin(w.yaw) * kSpeed * kFrame, 0.0f, std::cos(w.yaw) * kSpeed * kFrame);
        const Vector3 reach = Vectormath::Aos::normalize(d) * kRadius;
        hits += physics.castRay(w.p, w.p + Vector3(0.0f, 2.0f * kCentre - kRadius + 1.0f, 0.0f), &hit, 0);
        for (float h : {1.0f, kRadius, kCentre}) {
            const Vector3 from = w.p + Vector3(0.0f, h, 0.0f);
            hits += physics.castRay(from, from + d + reach, &hit, 0);
        }
        const Vector3 next = w.p + d;
        hits += physics.castRay(next + Vector3(0.0f, kRadius + kCentre, 0.0f),
                                next - Vector3(0.0f, fall + 300.0f, 0.0f), &hit, 0);
        const Vector3 centre = next + Vector3(0.0f, kRadius, 0.0f);
        uint32_t* index = &queued[c * 13];
        physics.addAsyncRaycast(centre, centre, &index[12], 0);
        for (int32_t k = 0; k < 3; ++k) {
            const float height = k == 0 ? 1.0f : (k == 1 ? kRadius : kCentre);
            for (int32_t i = 0; i < 4; ++i) {
                const float angle = float(i) * 1.57f;
                const Vector3 from = centre + Vector3(0.0f, height, 0.0f);
                physics.addAsyncRaycast(from, from + Vector3(std::sin(angle), 0.0f, std::cos(angle)) * kRadius,
                                        &index[k * 4 + i], 0);
            }
        }
    }
}

// The same casts, issued straight to the world along the paths the
// movement step took (recorded in a lap before timing), and read back after
// the step.
void BM_StraightRayCasts(benchmark::State& state) {
    BenchWorld world;
    const std::vector<LapPose> lap = RecordLap(world);
    PPhysicsWorld& physics = world.Physics();
    std::vector<uint32_t> queued(kCharas * 13);
    PRaycastResult hit;
    int64_t hits = 0;
    int32_t frame = 0;
    for (auto _ : state) {
        StraightFrame(physics, lap, frame, queued, hit, hits);
        state.PauseTiming();
        world.Step();
        if (++frame == kLap) frame = 0;
        state.ResumeTiming();
        for (uint32_t index : queued) hits += physics.getAsyncRaycastResult(index, &hit);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kCharas);
}
BENCHMARK(BM_StraightRayCasts)->Unit(benchmark::kMicrosecond);

// Both in one world, frame by frame in turns, so that a machine whose load
// changes from second to second weighs on both alike: each iteration times
// one frame of the movement step and the straight casts of the same frame
// of the recorded lap with the read-back of the previous one (their order
// alternating), then steps the world once for both. Counters: the mean
// microseconds of each and their ratio.
void BM_StepBesideStraight(benchmark::State& state) {
    BenchWorld world;
    const std::vector<LapPose> lap = RecordLap(world);
    world.Restart();
    PPhysicsWorld& physics = world.Physics();
    std::vector<uint32_t> queued(kCharas * 13);
    PRaycastResult hit;
    int64_t hits = 0;
    using Clock = std::chrono::steady_clock;
    double stepTime = 0.0, straightTime = 0.0;
    int32_t frame = 0;
    bool readBack = false;
    for (auto _ : state) {
        const bool stepFirst = (state.iterations() & 1) == 0;
        for (int32_t part = 0; part < 2; ++part) {
            const auto start = Clock::now();
            if ((part == 0) == stepFirst) {
                StepAll(world);
                stepTime += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            } else {
                if (readBack)
                    for (uint32_t index : queued) hits += physics.getAsyncRaycastResult(index, &hit);
                StraightFrame(physics, lap, frame, queued, hit, hits);
                straightTime += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            }
        }
        readBack = true;
        UpdateMatrices(world);
        world.Step();
        if (++frame == kLap) {
            world.Restart();
            frame = 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    const double n = double(state.iterations());
    state.counters["step_us"] = stepTime / n;
    state.counters["straight_us"] = straightTime / n;
    state.counters["ratio"] = straightTime > 0.0 ? stepTime / straightTime : 0.0;
}
BENCHMARK(BM_StepBesideStraight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
