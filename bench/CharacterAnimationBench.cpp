// One frame of 1,000 characters' locomotion networks evaluated on the job
// pool through a 16-cell evaluation queue, as the animate phase drains it:
// each character animation component blends three gait clips and an idle
// clip on a skeleton of its own. Beside it, the same clips played by 1,000
// animatable components (four slots at the same weights). The job pool is
// chosen once per process, so the program runs itself once per worker count
// (one worker, which runs the jobs on the calling thread, and one per
// processor it may use) and each run prints its own table. Each is also
// measured through a queue of 64 cells, whose groups are four times larger
// (far wider queues hold more preprocess blocks than the ring has).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Character/ZodivCharacterAnimationComponent.h"
#include "Engine/ZodivEngine.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

extern char** environ;

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PCharacter;

constexpr uint32_t kCharacters = 1000;
constexpr uint32_t kBones = 16;
constexpr uint32_t kKeys = 31;
// The animate phase's queue; a wide one shows what larger groups would give.
constexpr uint32_t kQueueCells = 16;
constexpr uint32_t kWideQueueCells = 64;
uint32_t g_workers = 1;

// The clips of one set: each moves and turns every bone over its length.
class Clips {
public:
    PAnimationClip* add(const char* name, float length, float phase) {
        PAnimationClip& clip = m_clips.emplace_back();
        clip.setName(name);
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            char node[16];
            std::snprintf(node, sizeof(node), "Bone%02u", bone);
            clip.m_channels.append(channel(PANIMATION_KEY_TRANSLATION, PANIMATION_INTERP_LINEAR, node, length, phase));
            clip.m_channels.append(channel(PANIMATION_KEY_ROTATION, PANIMATION_INTERP_QUATERNION, node, length, phase));
        }
        m_set.appendAnimation(&clip);
        return &clip;
    }
    PResult compile() { return m_set.compile(&m_cluster); }
    PAnimationSet* set() { return &m_set; }

private:
    PAnimationChannel* channel(uint32_t keyType, int32_t interp, const char* node, float length, float phase) {
        PAnimationChannelTimes& times = m_times.emplace_back();
        times.m_timeKeys.resize(kKeys);
        times.m_keyCount = kKeys;
        for (uint32_t k = 0; k < kKeys; ++k) times.m_timeKeys[k] = length * float(k) / float(kKeys - 1);
        PAnimationChannel& c = m_channels.emplace_back();
        c.m_type = PANIMATION_TARGET_SCENE_NODE;
        c.m_name.assign(node);
        c.m_instanceObjectType = GetTypeDescriptor<PScene::PNode>();
        c.m_keyType = PAnimationKeyDataType::GetByIndex(keyType);
        c.m_interp = interp;
        c.m_times = &times;
        const uint32_t width = c.m_keyType->m_componentCount;
        c.m_valueKeys.resize(kKeys * width);
        c.m_keyCount = kKeys;
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float a = phase + 6.2831853f * float(k) / float(kKeys - 1);
            float* v = &c.m_valueKeys[k * width];
            if (width == 4) {  // a turn about y
                v[0] = 0.0f, v[1] = std::sin(a * 0.25f), v[2] = 0.0f, v[3] = std::cos(a * 0.25f);
            } else {
                for (uint32_t i = 0; i < width; ++i) v[i] = std::sin(a + float(i));
            }
        }
        return &c;
    }

    PCluster m_cluster;
    std::deque<PAnimationChannelTimes> m_times;
    std::deque<PAnimationChannel> m_channels;
    std::deque<PAnimationClip> m_clips;
    PAnimationSet m_set;
};

// One skeleton's objects in an entity's instances component.
struct Skeleton {
    Skeleton() {
        for (uint32_t bone = 0; bone < kBones; ++bone) {
            char name[16];
            std::snprintf(name, sizeof(name), "Bone%02u", bone);
            nodes[bone].setName(name);
            instances.addInstance(PTypedObject{{}, &nodes[bone], GetTypeDescriptor<PScene::PNode>()});
        }
        entity.m_worldMatrix = &placement;
        entity.addComponent(&instances);
    }
    PScene::PNode nodes[kBones];
    PInstancesComponent instances;
    PWorldMatrix placement;
    PEntity entity;
};

struct Crowd {
    Crowd() {
        ring = new (std::align_val_t(16)) uint8_t[PPreprocessRingBuffer::DEFAULT_SIZE];
        PPreprocessRingBuffer::GetInstance()->setMemory(ring, PPreprocessRingBuffer::DEFAULT_SIZE);
        walk = clips.add("walk", 1.0f, 0.0f);
        run = clips.add("run", 0.6f, 1.0f);
        sprint = clips.add("sprint", 0.4f, 2.0f);
        idle = clips.add("idle", 3.0f, 3.0f);
        clips.compile();
        for (uint32_t i = 0; i < kCharacters; ++i) {
            Skeleton& body = characterBodies.emplace_back();
            auto character = std::make_unique<PCharacterAnimationComponent>();
            PCharacterAnimationConfig& config = character->m_config;
            config.m_animationSet = clips.set();
            config.m_transports.resize(1);
            PCharacterAnimationTransportConfig& transport = config.m_transports[0];
            transport.m_gaits.resize(3);
            PAnimationClip* gaits[3] = {walk, run, sprint};
            const float limits[3] = {1.0f, 4.0f, 10.0f};
            for (uint32_t g = 0; g < 3; ++g) {
                transport.m_gaits[g].m_animClip = gaits[g];
                transport.m_gaits[g].m_animSpeedLimit = limits[g];
                transport.m_gaits[g].m_speedAdjust = true;
            }
            transport.m_idleAnimClips.append(idle);
            body.entity.addComponent(character.get());
            character->initialiseScript(nullptr, nullptr, nullptr);
            // Between walk and run, an idle clip fading in: every source has weight.
            character->measureMotion(Vectormath::Aos::Matrix4::identity(), 1.0f);
            character->measureMotion(Vectormath::Aos::Matrix4::translation({0.0f, 0.0f, 2.0f}), 1.0f);
            character->playOneShotAnimWithoutCallBack("idle", 1.0f, 1.0f, 1.0f);
            character->update(0.25f);
            characters.push_back(std::move(character));

            Skeleton& other = animatableBodies.emplace_back();
            auto animatable = std::make_unique<PAnimatableComponent>();
            other.entity.addComponent(animatable.get());
            animatable->setAnimationSet(clips.set());
            animatable->setMaximumClipCount(4);
            PAnimationClip* played[4] = {walk, run, sprint, idle};
            const float weights[4] = {0.375f, 0.375f, 0.0f, 0.25f};
            for (uint32_t s = 0; s < 4; ++s) {
                animatable->playLoopingInSlot(s, played[s]);
                animatable->setWeightForSlot(s, weights[s]);
            }
            animatables.push_back(std::move(animatable));
        }
        uint32_t most = 0;
        for (auto& c : characters) most = std::max(most, c->getNetworkInstance()->getSlotArrayElementsRequired());
        for (auto& a : animatables) most = std::max(most, a->getNetworkInstance()->getSlotArrayElementsRequired());
        PAnimationNetworkInstance::ReserveSlotArrayElements(most);
    }

    uint8_t* ring;
    Clips clips;
    PAnimationClip *walk, *run, *sprint, *idle;
    std::deque<Skeleton> characterBodies, animatableBodies;
    std::vector<std::unique_ptr<PCharacterAnimationComponent>> characters;
    std::vector<std::unique_ptr<PAnimatableComponent>> animatables;
};

Crowd& TheCrowd() {
    static Crowd* crowd = new Crowd;
    return *crowd;
}

template <class Component>
void EvaluateFrame(benchmark::State& state, std::vector<std::unique_ptr<Component>>& components) {
    const uint32_t capacity = uint32_t(state.range(0));
    std::vector<PAnimationNetworkInstance*> cells(capacity);
    for (auto _ : state) {
        PTimeController::AdvanceGlobalTime(1.0f / 60.0f);
        PAnimationEvaluationQueue queue(cells.data(), capacity);
        for (auto& component : components) queue.enqueue(component->getNetworkInstance());
        queue.drain();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(components.size()));
    state.counters["workers"] = double(g_workers);
}

void BM_CharacterNetworks(benchmark::State& state) { EvaluateFrame(state, TheCrowd().characters); }
void BM_AnimatableNetworks(benchmark::State& state) { EvaluateFrame(state, TheCrowd().animatables); }

BENCHMARK(BM_CharacterNetworks)->Arg(kQueueCells)->Arg(kWideQueueCells)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AnimatableNetworks)->Arg(kQueueCells)->Arg(kWideQueueCells)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The processors this process may run on.
uint32_t AvailableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return uint32_t(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Runs this program again with --workers=n and the remaining arguments.
int RunWithWorkers(const char* self, uint32_t workers, int argc, char** argv) {
    std::vector<std::string> words = {self, "--workers=" + std::to_string(workers)};
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    std::printf("---- %u worker%s ----\n", workers, workers == 1 ? "" : "s");
    std::fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, args.data(), environ) != 0) return 1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strncmp(argv[1], "--workers=", 10) != 0) {
        uint32_t all = AvailableProcessors();
        if (all < 2) all = 2;
        int failed = RunWithWorkers("/proc/self/exe", 1, argc, argv);
        failed |= RunWithWorkers("/proc/self/exe", all, argc, argv);
        return failed;
    }
    const long workers = std::strtol(argv[1] + 10, nullptr, 10);
    g_workers = workers > 0 ? uint32_t(workers) : 1u;
    SetWorkerThreadCount(g_workers);
    if (InitializeEngine() != PE_NOERR) return 1;
    argv[1] = argv[0];
    ++argv;
    --argc;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
