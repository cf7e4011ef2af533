// One frame of the gameplay camera following a heroine round a lap of the
// sample field with its camera screen (plateau, slope, step, wall, cliff,
// screen): she walks a circle over the plateau and up and down the foot of
// the slope, and the right stick is held half over, so that the view turns as
// she goes and drifts lap by lap: the eye passes through the slope from the
// first lap, through the wall from about the 17th and meets the screen from
// about the 20th (over 400 laps the screen stops about 1% of the casts).
// Timed: the free view's update, the eye's cast against the stage (through
// plain surfaces, stopped by the screen), smoothing and the view matrix.
// Beside it, the bare ray test of the same segment (look-at point to wanted
// eye) issued straight to the physics world for each frame of the same lap;
// and the camera's frames over an empty physics world, what it costs beside
// its ray tests; and the camera's own cast of the same segments without the
// camera. The rows that replay one lap's segments (bare rays, casts alone)
// take the first lap's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "CameraEffects.h"
#include "Engine/ZodivEngine.h"
#include "FieldStageWriter.h"
#include "GameCamera.h"
#include "GameWorld.h"
#include "Pad.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "SampleFieldStage.h"

namespace {

using Vectormath::Aos::Vector3;
using namespace Zodiv;
using namespace Zodiv::PPhysics;

constexpr int32_t kLap = 600;  // frames of one lap
constexpr float kFrame = 1.0f / 60.0f;

// The top of the field under (x, z): the plateau, the step's top or the
// slope's ramp (her circle keeps off its crest and top).
float GroundAt(float x, float z) {
    const float* step = kzrtools::SAMPLE_FIELD_STEP;
    if (x >= step[0] && x <= step[1] && z >= step[2] && z <= step[3]) return step[4];
    const float* slope = kzrtools::SAMPLE_FIELD_SLOPE;
    constexpr float kSlopeHalfWidth = 300.0f;  // along z, as the field is written
    if (x >= slope[0] && x <= slope[1] && std::fabs(z) <= kSlopeHalfWidth)
        return (x - slope[0]) / (slope[1] - slope[0]) * slope[3];
    return 0.0f;
}

// Her body centre (85 above her feet: she is 170 high) walking a circle of 500
// round (-200, 0), once a lap, on the ground she crosses.
Vector3 FocusAt(int32_t frame) {
    const float a = float(frame) / float(kLap) * 6.2831855f;
    const float x = -200.0f + 500.0f * std::sin(a), z = 500.0f * std::cos(a);
    return Vector3(x, GroundAt(x, z) + 85.0f, z);
}

struct LapPoint {
    float m_point[3];
};

const std::vector<LapPoint>& LapPoints() {
    static const std::vector<LapPoint> points = [] {
        std::vector<LapPoint> lap(kLap);
        for (int32_t f = 0; f < kLap; ++f) {
            const Vector3 focus = FocusAt(f);
            lap[size_t(f)] = {{focus.getX(), focus.getY(), focus.getZ()}};
        }
        return lap;
    }();
    return points;
}

struct Segment {
    Vector3 m_from, m_to;
};

// The engine, a running back end, the game world with the sample field in
// it, and a camera started behind her with the right stick held half over;
// she walks, so her controller tells the camera each frame that she stands
// on the ground.
class CameraBenchWorld {
public:
    explicit CameraBenchWorld(bool stage = true) {
        static const bool started = InitializeEngine() == PE_NOERR;
        (void)started;
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 64;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        backEnd->start(parameters);
        backEnd->m_initialized = 1;
        m_world = std::make_unique<CGameWorld>();
        if (stage) m_stage = std::make_unique<SampleFieldStage>();
        m_pad.m_rightStickX = 0.5f;
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_system);
        Restart();
    }
    ~CameraBenchWorld() {
        m_camera.reset();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        m_stage.reset();
        m_world.reset();
        PPhysicsInterface* backEnd = PPhysicsInterface::GetInstance();
        backEnd->stop();
        backEnd->m_initialized = 0;
    }

    // A fresh camera started behind her at the lap's start.
    void Restart() {
        m_camera.reset();
        m_camera = std::make_unique<CGameCamera>(&m_world->m_camera);
        Place(0);
        m_camera->Start();
        // Past the second in which it takes no stick.
        for (int32_t i = 0; i < 61; ++i) m_camera->Update(kFrame);
    }
    // Her body centre at that frame of the lap, from a table made once: her
    // path's sines and cosines are the bench's, not the camera's work.
    void Place(int32_t frame) {
        m_camera->SetPlayerFocus(LapPoints()[size_t(frame)].m_point);
        m_camera->SetPlayerFlag(1);
    }
    // What the free view's cast this frame is made from: its look-at point
    // (her body centre), its turn, distance and height.
    struct CastState {
        Vector3 m_focus;
        float m_yaw, m_distance, m_height;
    };
    CastState LastCast() const {
        const CameraFrame& f = m_camera->GetState().m_current;
        return {f.m_focus, f.m_yaw, f.m_distance, f.m_height};
    }
    // The segment that cast tested: look-at point to the eye it wanted.
    static Segment SegmentOf(const CastState& c) {
        const Vector3 eye = c.m_focus + Vector3(std::sin(c.m_yaw) * c.m_distance, c.m_height, std::cos(c.m_yaw) * c.m_distance);
        return {c.m_focus, eye};
    }
    Segment LastSegment() const { return SegmentOf(LastCast()); }

    PPhysicsWorld& Physics() { return m_world->m_physicsWorld; }
    CGameCamera& Camera() { return *m_camera; }

private:
    std::unique_ptr<CGameWorld> m_world;
    std::unique_ptr<SampleFieldStage> m_stage;
    std::unique_ptr<CGameCamera> m_camera;
    vor::PadState m_pad{};
    vor::PadState m_system{};
};

void BM_GameCameraFrame(benchmark::State& state) {
    CameraBenchWorld world;
    int32_t frame = 0;
    for (auto _ : state) {
        world.Place(frame);
        world.Camera().Update(kFrame);
        if (++frame == kLap) frame = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameCameraFrame)->Unit(benchmark::kMicrosecond);

// The same frames over an empty physics world: what the camera costs beside its ray tests.
void BM_GameCameraFrameOverNoStage(benchmark::State& state) {
    CameraBenchWorld world(false);
    int32_t frame = 0;
    for (auto _ : state) {
        world.Place(frame);
        world.Camera().Update(kFrame);
        if (++frame == kLap) frame = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameCameraFrameOverNoStage)->Unit(benchmark::kMicrosecond);

// The segments of one lap, as the camera cast them.
std::vector<Segment> LapSegments(CameraBenchWorld& world) {
    std::vector<Segment> lap;
    for (int32_t f = 0; f < kLap; ++f) {
        world.Place(f);
        world.Camera().Update(kFrame);
        lap.push_back(world.LastSegment());
    }
    return lap;
}

void BM_BareCameraRays(benchmark::State& state) {
    CameraBenchWorld world;
    const std::vector<Segment> lap = LapSegments(world);
    int32_t frame = 0;
    int64_t hits = 0;
    PRaycastResult result;
    for (auto _ : state) {
        const Segment& s = lap[size_t(frame)];
        hits += RayTestGround(&world.Physics(), s.m_from, s.m_to, &result);
        if (++frame == kLap) frame = 0;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit share"] = double(hits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCameraRays)->Unit(benchmark::kMicrosecond);

// The camera's own cast (through plain surfaces, stopped by the screen) of
// the same segments, without the camera: beside the bare rays it gives what
// the cast's walk costs over one ray test, and beside the camera's frame what
// the camera costs around its cast. Stopped: the cast ended on a surface that
// blocks cameras.
void BM_CameraCastsAlone(benchmark::State& state) {
    CameraBenchWorld world;
    const std::vector<Segment> lap = LapSegments(world);
    int32_t frame = 0;
    int64_t stopped = 0;
    for (auto _ : state) {
        const Segment& s = lap[size_t(frame)];
        stopped += CastCamera(s.m_from, s.m_to).m_hit;
        if (++frame == kLap) frame = 0;
    }
    benchmark::DoNotOptimize(stopped);
    state.counters["stopped share"] = double(stopped) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CameraCastsAlone)->Unit(benchmark::kMicrosecond);

// Both in turns in one world, a lap each per iteration: the camera's lap
// first, then the bare rays of the segments it cast. The segments are worked
// out between the two timings (the eye's sine and cosine again): that is the
// bench's bookkeeping, neither the camera's work nor the rays'. Besides the
// ratio of the summed times, the ratio of the median laps: a lap is short
// enough that a time slice lost to another process lands in few laps, and
// the medians leave those out where the sums cannot.
void BM_CameraLapThenBareLap(benchmark::State& state) {
    CameraBenchWorld world;
    std::vector<CameraBenchWorld::CastState> casts(kLap);
    std::vector<Segment> lap(kLap);
    PRaycastResult result;
    int64_t hits = 0;
    double camera = 0.0, bare = 0.0;
    std::vector<double> cameraLaps, bareLaps;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kLap; ++f) {
            world.Place(f);
            world.Camera().Update(kFrame);
            casts[size_t(f)] = world.LastCast();  // a copy, counted with the camera
        }
        auto middle = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kLap; ++f) lap[size_t(f)] = CameraBenchWorld::SegmentOf(casts[size_t(f)]);
        auto raysStart = std::chrono::steady_clock::now();
        for (const Segment& s : lap) hits += RayTestGround(&world.Physics(), s.m_from, s.m_to, &result);
        auto end = std::chrono::steady_clock::now();
        cameraLaps.push_back(std::chrono::duration<double>(middle - start).count());
        bareLaps.push_back(std::chrono::duration<double>(end - raysStart).count());
        camera += cameraLaps.back();
        bare += bareLaps.back();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["camera/bare"] = bare > 0.0 ? camera / bare : 0.0;
    auto median = [](std::vector<double>& laps) {
        if (laps.empty()) return 0.0;
        std::nth_element(laps.begin(), laps.begin() + std::ptrdiff_t(laps.size() / 2), laps.end());
        return laps[laps.size() / 2];
    };
    const double cameraMedian = median(cameraLaps), bareMedian = median(bareLaps);
    state.counters["median laps"] = bareMedian > 0.0 ? cameraMedian / bareMedian : 0.0;
    state.counters["camera us"] = cameraMedian / kLap * 1e6;
    state.counters["bare us"] = bareMedian / kLap * 1e6;
}
BENCHMARK(BM_CameraLapThenBareLap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
