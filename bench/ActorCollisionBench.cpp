// One frame's character-to-character collision pass over 150 shown enemies
// of an actor tree, run on the tree's collision worker while the main thread
// evaluates animations (animatable components through a 16-cell evaluation
// queue, jobs on the calling thread), against the pass and the evaluation
// one after the other on the main thread. Each alone is measured too, and
// the tree's whole frame. Overlapping two pieces of work saves at most the
// shorter one: the gain over the sequence is bounded by 1 + shorter/longer.
// The gain depends on a second core being free when the worker is woken.
// The rows in turns run a frame of each kind one after the other, so that a
// slower spell of the machine falls on both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorThread.h"
#include "ActorTypes.h"
#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Engine/ZodivEngine.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TAcrTreeManager.h"
#include "TActor.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

constexpr int32_t kActors = 150;
constexpr uint32_t kBones = 16;
constexpr uint32_t kKeys = 31;

// The crowd of actors: 150 shown enemies on a grid, each touching its
// neighbours, so that the pass pushes every one of them.
struct ActorCrowd {
    ActorCrowd() : assetName("bench_asset"), actorName("bench_actor") {
        CAssetEntryParam param;
        param.m_name = &assetName;
        asset = new CAcrAsset(param);
        const std::vector<uint8_t> bytes = WriteActBin({MakeActBinParam(40, 170, 1, 7, 2)});
        asset->SetActionData(bytes.data(), int32_t(bytes.size()));
        tree = new TAcrTreeManager;
        CHash show("ATN_SHOW");
        for (int32_t i = 0; i < kActors; ++i) {
            CActorEntryParam entry;
            entry.m_asset = asset;
            TActor* actor = tree->EntryActors(actorName, entry);
            actor->SendAction(&show, false, false, 1.0f, true);
            actor->SetPosition(70.0f * float(i % 15), 0.0f, 70.0f * float(i / 15));
            actor->PushTransform();
            actors.push_back(actor);
        }
        // The same participants every frame: gathered once, as a frame's
        // main thread does before it starts the worker.
        tree->GatherCharaCollision();
    }
    // The pushes of a pass are spent, so every frame starts alike.
    void Settle() {
        for (TActor* actor : actors) actor->GetEntity()->GetModel()->FinalStep(), actor->PushTransform();
    }
    // Back on the grid after a whole frame moved them.
    void Replace() {
        for (int32_t i = 0; i < kActors; ++i) {
            actors[size_t(i)]->SetPosition(70.0f * float(i % 15), 0.0f, 70.0f * float(i / 15));
            actors[size_t(i)]->PushTransform();
        }
    }
    CHash assetName, actorName;
    CAcrAsset* asset;
    TAcrTreeManager* tree;
    std::vector<TActor*> actors;
};

// Animatable components, each playing four looping clips on a skeleton of
// its own.
struct AnimationCrowd {
    AnimationCrowd() {
        ring = new (std::align_val_t(16)) uint8_t[PPreprocessRingBuffer::DEFAULT_SIZE];
        PPreprocessRingBuffer::GetInstance()->setMemory(ring, PPreprocessRingBuffer::DEFAULT_SIZE);
        PAnimationClip* played[4] = {add("walk", 1.0f, 0.0f), add("run", 0.6f, 1.0f), add("sprint", 0.4f, 2.0f),
                                     add("idle", 3.0f, 3.0f)};
        set.compile(&cluster);
        const float weights[4] = {0.375f, 0.375f, 0.0f, 0.25f};
        for (int32_t i = 0; i < kActors; ++i) {
            Body& body = bodies.emplace_back();
            for (uint32_t bone = 0; bone < kBones; ++bone) {
                char name[16];
                std::snprintf(name, sizeof(name), "Bone%02u", bone);
                body.nodes[bone].setName(name);
                body.instances.addInstance(PTypedObject{{}, &body.nodes[bone], GetTypeDescriptor<PScene::PNode>()});
            }
            body.entity.m_worldMatrix = &body.placement;
            body.entity.addComponent(&body.instances);
            auto animatable = std::make_unique<PAnimatableComponent>();
            body.entity.addComponent(animatable.get());
            animatable->setAnimationSet(&set);
            animatable->setMaximumClipCount(4);
            for (uint32_t s = 0; s < 4; ++s) {
                animatable->playLoopingInSlot(s, played[s]);
                animatable->setWeightForSlot(s, weights[s]);
            }
            components.push_back(std::move(animatable));
        }
        uint32_t most = 0;
        for (auto& a : components) most = std::max(most, a->getNetworkInstance()->getSlotArrayElementsRequired());
        PAnimationNetworkInstance::ReserveSlotArrayElements(most);
    }
    PAnimationClip* add(const char* name, float length, float phase) {
        PAnimationClip& clip = clips.emplace_back();
        clip.setName(name);
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            char node[16];
            std::snprintf(node, sizeof(node), "Bone%02u", bone);
            clip.m_channels.append(channel(PANIMATION_KEY_TRANSLATION, PANIMATION_INTERP_LINEAR, node, length, phase));
            clip.m_channels.append(channel(PANIMATION_KEY_ROTATION, PANIMATION_INTERP_QUATERNION, node, length, phase));
        }
        set.appendAnimation(&clip);
        return &clip;
    }
    PAnimationChannel* channel(uint32_t keyType, int32_t interp, const char* node, float length, float phase) {
        PAnimationChannelTimes& t = times.emplace_back();
        t.m_timeKeys.resize(kKeys);
        t.m_keyCount = kKeys;
        for (uint32_t k = 0; k < kKeys; ++k) t.m_timeKeys[k] = length * float(k) / float(kKeys - 1);
        PAnimationChannel& c = channels.emplace_back();
        c.m_type = PANIMATION_TARGET_SCENE_NODE;
        c.m_name.assign(node);
        c.m_instanceObjectType = GetTypeDescriptor<PScene::PNode>();
        c.m_keyType = PAnimationKeyDataType::GetByIndex(keyType);
        c.m_interp = interp;
        c.m_times = &t;
        const uint32_t width = c.m_keyType->m_componentCount;
        c.m_valueKeys.resize(kKeys * width);
        c.m_keyCount = kKeys;
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float a = phase + 6.2831853f * float(k) / float(kKeys - 1);
            float* v = &c.m_valueKeys[k * width];
            if (width == 4) {
                v[0] = 0.0f, v[1] = std::sin(a * 0.25f), v[2] = 0.0f, v[3] = std::cos(a * 0.25f);
            } else {
                for (uint32_t i = 0; i < width; ++i) v[i] = std::sin(a + float(i));
            }
        }
        return &c;
    }
    // The first count components.
    void Evaluate(int64_t count) {
        PAnimationNetworkInstance* cells[ACTOR_EVALUATION_SLOTS];
        PTimeController::AdvanceGlobalTime(1.0f / 60.0f);
        PAnimationEvaluationQueue queue(cells, ACTOR_EVALUATION_SLOTS);
        for (int64_t i = 0; i < count && i < int64_t(components.size()); ++i)
            queue.enqueue(components[size_t(i)]->getNetworkInstance());
        queue.drain();
    }

    struct Body {
        PScene::PNode nodes[kBones];
        PInstancesComponent instances;
        PWorldMatrix placement;
        PEntity entity;
    };
    uint8_t* ring;
    PCluster cluster;
    std::deque<PAnimationChannelTimes> times;
    std::deque<PAnimationChannel> channels;
    std::deque<PAnimationClip> clips;
    PAnimationSet set;
    std::deque<Body> bodies;
    std::vector<std::unique_ptr<PAnimatableComponent>> components;
};

ActorCrowd& TheActors() {
    static ActorCrowd* crowd = new ActorCrowd;
    return *crowd;
}

AnimationCrowd& TheAnimations() {
    static AnimationCrowd* crowd = new AnimationCrowd;
    return *crowd;
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The hand-off alone: a worker whose job only notes when it ran, started and
// awaited. The counter is the time from the start until the job runs.
class EmptyJobThread : public CActorThread {
public:
    EmptyJobThread() : CActorThread("EmptyJobThread") {}
    ~EmptyJobThread() override { Stop(); }
    std::atomic<int64_t> m_ran{0};

protected:
    void Job() override { m_ran.store(NowNs(), std::memory_order_relaxed); }
};

void BM_WorkerHandOff(benchmark::State& state) {
    EmptyJobThread worker;
    worker.Start();
    worker.Wait();
    double wake = 0;
    for (auto _ : state) {
        const int64_t started = NowNs();
        worker.Start();
        worker.Wait();
        wake += double(worker.m_ran.load(std::memory_order_relaxed) - started);
    }
    state.counters["to_job_us"] = benchmark::Counter(wake / 1000.0 / double(state.iterations()));
}

// The rows that settle the actors between frames time each frame by hand:
// pausing the library's timer reads the process's processor time, a system
// call, twice a frame, which would count in every such row and narrow the
// gap between them. The frame's own time is all a row reports.
template <class Frame>
void TimeFrames(benchmark::State& state, ActorCrowd& actors, Frame frame) {
    for (auto _ : state) {
        const int64_t started = NowNs();
        frame();
        state.SetIterationTime(double(NowNs() - started) * 1e-9);
        actors.Settle();
    }
}

void BM_CollisionPassAlone(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    TimeFrames(state, actors, [&] { actors.tree->CollideCharaToChara(); });
}

void BM_AnimationAlone(benchmark::State& state) {
    AnimationCrowd& animations = TheAnimations();
    for (auto _ : state) animations.Evaluate(state.range(0));
}

void BM_PassThenAnimation(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    AnimationCrowd& animations = TheAnimations();
    TimeFrames(state, actors, [&] {
        actors.tree->CollideCharaToChara();
        animations.Evaluate(state.range(0));
    });
}

void BM_PassOnWorkerBesideAnimation(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    AnimationCrowd& animations = TheAnimations();
    CCharaCollisionThread* worker = actors.tree->GetCollisionThread();
    double waited = 0;
    TimeFrames(state, actors, [&] {
        worker->Start();
        animations.Evaluate(state.range(0));
        const int64_t before = NowNs();
        worker->Wait();
        waited += double(NowNs() - before);
    });
    // What the main thread spent waiting for the pass after its own work.
    state.counters["wait_us"] = benchmark::Counter(waited / 1000.0 / double(state.iterations()));
}

// The pass alone on a worker, after the main thread has written the actors
// as a frame does: what the worker pays to read data another processor has
// just written. The counter is the pass's own time on the worker.
class TimedPassThread : public CActorThread {
public:
    explicit TimedPassThread(TAcrTreeManager* tree) : CActorThread("TimedPassThread"), m_tree(tree) {}
    ~TimedPassThread() override { Stop(); }
    double m_spent = 0;
    int64_t m_began = 0;

protected:
    void Job() override {
        const int64_t started = NowNs();
        m_tree->CollideCharaToChara();
        m_spent += double(NowNs() - started);
        m_began = started;
    }

private:
    TAcrTreeManager* m_tree;
};

void BM_PassOnWorkerAlone(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    TimedPassThread worker(actors.tree);
    worker.Start();
    worker.Wait();
    actors.Settle();
    worker.m_spent = 0;
    TimeFrames(state, actors, [&] {
        worker.Start();
        worker.Wait();
    });
    state.counters["pass_us"] = benchmark::Counter(worker.m_spent / 1000.0 / double(state.iterations()));
}

// The rows beside 4 and 8 networks again, the pass timed on its worker: from the
// start until the pass begins (to_pass_us), the pass itself (pass_us), and
// the main thread's own evaluation (main_us).
void BM_TimedPassBesideAnimation(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    AnimationCrowd& animations = TheAnimations();
    TimedPassThread worker(actors.tree);
    worker.Start();
    worker.Wait();
    actors.Settle();
    worker.m_spent = 0;
    double late = 0, main = 0;
    TimeFrames(state, actors, [&] {
        const int64_t started = NowNs();
        worker.Start();
        animations.Evaluate(state.range(0));
        const int64_t evaluated = NowNs();
        worker.Wait();
        late += double(worker.m_began - started);
        main += double(evaluated - started);
    });
    const double n = double(state.iterations());
    state.counters["to_pass_us"] = benchmark::Counter(late / 1000.0 / n);
    state.counters["pass_us"] = benchmark::Counter(worker.m_spent / 1000.0 / n);
    state.counters["main_us"] = benchmark::Counter(main / 1000.0 / n);
}

// The sequence and the pass beside the evaluation in turns, frame by frame,
// so that a slower spell of the machine falls on both alike: the medians of
// each and their ratio (gain).
void BM_SequenceAndBesideInTurns(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    AnimationCrowd& animations = TheAnimations();
    CCharaCollisionThread* worker = actors.tree->GetCollisionThread();
    std::vector<double> sequence, beside;
    for (auto _ : state) {
        const int64_t started = NowNs();
        actors.tree->CollideCharaToChara();
        animations.Evaluate(state.range(0));
        const int64_t sequenced = NowNs();
        actors.Settle();
        const int64_t overlapStarted = NowNs();
        worker->Start();
        animations.Evaluate(state.range(0));
        worker->Wait();
        const int64_t overlapped = NowNs();
        actors.Settle();
        sequence.push_back(double(sequenced - started));
        beside.push_back(double(overlapped - overlapStarted));
        state.SetIterationTime(double(sequenced - started + overlapped - overlapStarted) * 1e-9);
    }
    auto median = [](std::vector<double>& times) {
        std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    const double sequenceMedian = median(sequence), besideMedian = median(beside);
    state.counters["sequence_us"] = benchmark::Counter(sequenceMedian / 1000.0);
    state.counters["beside_us"] = benchmark::Counter(besideMedian / 1000.0);
    state.counters["gain"] = benchmark::Counter(besideMedian > 0.0 ? sequenceMedian / besideMedian : 0.0);
}

// What the driver really overlaps: one whole frame of the actor tree over
// the 150 actors, the pass on the worker while the main thread runs the
// logic sequences and both evaluation batches (phases 4 to 6; these actors'
// models hold no animation, so the logic is all of it). The phase trace
// times the main thread's side and its wait for the pass.
class FrameClock : public CActorPhaseTrace {
public:
    void OnPhase(int32_t phase, TActor*) override {
        if (phase == PHASE_START_COLLISION) {
            m_started = NowNs();
        } else if (phase == PHASE_WAIT_COLLISION) {
            m_waiting = NowNs();
            m_main += double(m_waiting - m_started);
            m_open = true;
        } else if (phase == PHASE_LAST_PASS && m_open) {
            m_waited += double(NowNs() - m_waiting);
            m_open = false;
        }
    }
    int64_t m_started = 0, m_waiting = 0;
    double m_main = 0, m_waited = 0;
    bool m_open = false;
};

void BM_DriverFrame(benchmark::State& state) {
    ActorCrowd& actors = TheActors();
    FrameClock clock;
    actors.tree->SetPhaseTrace(&clock);
    for (auto _ : state) {
        const int64_t started = NowNs();
        actors.tree->RunRoot(1.0f / 60.0f);
        state.SetIterationTime(double(NowNs() - started) * 1e-9);
        actors.Replace();
    }
    actors.tree->SetPhaseTrace(nullptr);
    const double n = double(state.iterations());
    state.counters["main_us"] = benchmark::Counter(clock.m_main / 1000.0 / n);
    state.counters["wait_us"] = benchmark::Counter(clock.m_waited / 1000.0 / n);
}

BENCHMARK(BM_WorkerHandOff)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CollisionPassAlone)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PassOnWorkerAlone)->Unit(benchmark::kMicrosecond)->UseManualTime();
// The argument: how many characters' animations the main thread evaluates
// (4 take about as long as the pass, where overlapping gains the most; 8
// about twice as long, as long as the pass before its pairs were tested
// sixteen at a time; 24 about six times; 150, one per actor, some forty
// times).
BENCHMARK(BM_AnimationAlone)->Arg(4)->Arg(8)->Arg(24)->Arg(150)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PassThenAnimation)->Arg(4)->Arg(8)->Arg(24)->Arg(150)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PassOnWorkerBesideAnimation)->Arg(4)->Arg(8)->Arg(24)->Arg(150)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_TimedPassBesideAnimation)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_SequenceAndBesideInTurns)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_DriverFrame)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // The animation jobs run on the calling thread: the main thread's share.
    SetWorkerThreadCount(1);
    if (InitializeEngine() != PE_NOERR) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
