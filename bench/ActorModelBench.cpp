// One frame of 100 actors' motions through the model component, as the
// actor tree runs it: each model's list update, track 0 of every model
// evaluated through one 16-cell queue, then track 1, then the motion update
// (the cross-fade and the offset animation). Every 20 frames each actor
// changes between "walk" and "run" with a 10-frame cross-fade, so half of
// the frames blend. Beside it, the same clips played by 100 animatable
// components directly, cross-faded by the weights of two slots, bound to
// instances of the same strip and evaluated through the same queue. The
// third run times both frame by frame in turns and reports their ratio (the median of 20-frame cycles).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "AssetAnim.h"
#include "AtAnimList.h"
#include "AtMesh.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterObject.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ShaderCtrl.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "Task.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using Zodiv::PAnimation::PAnimatableComponent;
using Zodiv::PAnimation::PAnimationClip;
using Zodiv::PAnimation::PAnimationEvaluationQueue;
using Zodiv::PAnimation::PAnimationNetworkInstance;
using Zodiv::PRendering::PMeshInstance;

constexpr int kActors = 100;
constexpr int kChangeEvery = 20;
constexpr float kFrame = 1.0f / 60.0f;

// The sample heroine's strip and motions loaded into package slots, with a
// cluster of instances of the strip for the asset to draw.
struct ModelBenchData {
    CCatAssetManager m_packages;
    std::vector<std::vector<uint8_t>> m_images;
    Zodiv::PCluster m_model;
    Zodiv::PGeometry::PMesh* m_mesh = nullptr;
    std::unique_ptr<CAcrAsset> m_asset;
    CHash m_assetName{"bench_kaz"};
    int32_t m_motions = -1;

    bool Load(const char* name, const ActorPackageSource& source) {
        m_images.push_back(WriteActorPackage(source, false));
        std::vector<uint8_t>& image = m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        return CatContainer::Open(image.data(), image.size(), name) == Zodiv::PE_NOERR &&
               CCatAssetManager::RegisterCat(slot, image.data(), name) == Zodiv::PE_NOERR &&
               CCatAssetManager::FinishAsset(slot) == Zodiv::PE_NOERR;
    }

    bool Build() {
        m_images.reserve(2);
        if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR || m_packages.Resize(4) != Zodiv::PE_NOERR) return false;
        Zodiv::PPreprocessRingBuffer* ring = Zodiv::PPreprocessRingBuffer::GetInstance();
        if (!ring->hasMemory()) {
            alignas(16) static uint8_t s_ring[1 << 20];
            if (ring->setMemory(s_ring, sizeof(s_ring)) != Zodiv::PE_NOERR) return false;
        }
        if (!Load("heroine", MakeSampleHeroine()) || !Load("motions", MakeSampleMotions())) return false;
        const int32_t heroine = m_packages.FindAsset("heroine");
        m_motions = m_packages.FindAsset("motions");
        m_mesh = static_cast<Zodiv::PGeometry::PMesh*>(
            vor::zodiv::FindFirstInstance(CCatAssetManager::GetCluster(m_packages.GetAsset(heroine), 0, 1),
                                          Zodiv::GetTypeDescriptor<Zodiv::PGeometry::PMesh>()));
        if (m_mesh == nullptr) return false;
        Zodiv::PInstanceList* list = m_model.allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
        if (list == nullptr) return false;
        ::new (list->slot(0)) PMeshInstance(m_mesh);
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        param.m_cluster = &m_model;
        param.m_package = &m_packages;
        param.m_packageIndex = heroine;
        param.m_copyFlags = 1;  // every actor its own instance
        m_asset = std::make_unique<CAcrAsset>(param);
        return m_asset->AddChildAsset(&m_packages, m_motions) != nullptr;
    }
};

ModelBenchData* BenchData() {
    static ModelBenchData* s_data = [] {
        auto* data = new ModelBenchData;
        if (!data->Build()) {
            std::fprintf(stderr, "model bench: the sample data did not load\n");
            return static_cast<ModelBenchData*>(nullptr);
        }
        return data;
    }();
    return s_data;
}

void SetBenchFrameTime() {
    vor::Task root;
    root.RunRoot(kFrame);
}

const CHash& MotionOf(int k) {
    static const CHash walk("walk"), run("run");
    return k % 2 == 0 ? walk : run;
}

// 100 actors of the sample heroine playing "walk"; false when one did not start.
bool MakeBenchModels(ModelBenchData* data, std::vector<std::unique_ptr<TActor>>& actors,
                     std::vector<TAcrModel*>& models) {
    SetBenchFrameTime();
    CHash actorName("bench_actor");
    for (int i = 0; i < kActors; ++i) {
        CActorEntryParam param;
        param.m_asset = data->m_asset.get();
        param.m_typeCode = ENTITY_MODEL;
        param.m_typeFromData = 0;
        actors.emplace_back(new TActor);
        actors.back()->Build(actorName, param);
        TAcrModel* model = actors.back()->GetEntity()->GetModel();
        CMotionRequest request;
        request.m_motion0 = &MotionOf(0);
        request.m_flags = CMotionRequest::FLAG_LOOP;
        if (!model->PlayMotion(request)) return false;
        models.push_back(model);
    }
    return true;
}

// One frame (the frame-th) of every model, as the actor tree runs it.
void ModelFrame(std::vector<TAcrModel*>& models, int frame) {
    PAnimationNetworkInstance* slots[16];
    if (frame % kChangeEvery == 0) {
        for (TAcrModel* model : models) {
            CMotionRequest request;
            request.m_motion0 = &MotionOf(frame / kChangeEvery);
            request.m_blendA = 10.0f;
            request.m_flags = CMotionRequest::FLAG_LOOP;
            model->PlayMotion(request);
        }
    }
    for (TAcrModel* model : models) model->TryUpdateAnimList();
    {
        PAnimationEvaluationQueue queue(slots, 16);
        for (TAcrModel* model : models) model->TryQueueMainPose(queue);
        queue.drain();
    }
    {
        PAnimationEvaluationQueue queue(slots, 16);
        for (TAcrModel* model : models) model->TryQueueSubPose(queue);
        queue.drain();
    }
    for (TAcrModel* model : models) model->UpdateMotion(kFrame);
}

void BM_ModelComponent(benchmark::State& state) {
    ModelBenchData* data = BenchData();
    if (data == nullptr) {
        state.SkipWithError("no sample data");
        return;
    }
    std::vector<std::unique_ptr<TActor>> actors;
    std::vector<TAcrModel*> models;
    if (!MakeBenchModels(data, actors, models)) {
        state.SkipWithError("walk did not start");
        return;
    }
    int frame = 0;
    for (auto _ : state) ModelFrame(models, ++frame);
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_ModelComponent)->Unit(benchmark::kMicrosecond);

// 120 frames of fresh models, FNV-1a hashed by step(frame, actors, models,
// mix) after each frame; the label shows the checksum.
template <class Step>
void RunChecksum(benchmark::State& state, Step step) {
    ModelBenchData* data = BenchData();
    if (data == nullptr) {
        state.SkipWithError("no sample data");
        return;
    }
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* bytes, size_t size) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    };
    for (auto _ : state) {
        std::vector<std::unique_ptr<TActor>> actors;
        std::vector<TAcrModel*> models;
        if (!MakeBenchModels(data, actors, models)) {
            state.SkipWithError("walk did not start");
            return;
        }
        hash = 1469598103934665603ull;
        for (int frame = 1; frame <= 120; ++frame) {
            ModelFrame(models, frame);
            step(frame, actors, models, mix);
        }
    }
    char label[32];
    std::snprintf(label, sizeof(label), "checksum %016llx", static_cast<unsigned long long>(hash));
    state.SetLabel(label);
}

// Every tenth frame's joint matrices of each model, rebuilt from its pose,
// and each actor's place: a change to the model component's code must leave
// the label's checksum as it was.
void BM_ModelChecksum(benchmark::State& state) {
    std::vector<Vectormath::Aos::Matrix4> joints(256);
    RunChecksum(state, [&joints](int frame, std::vector<std::unique_ptr<TActor>>& actors,
                                 std::vector<TAcrModel*>& models, auto& mix) {
        if (frame % 10 != 0) return;
        for (size_t i = 0; i < models.size(); ++i) {
            CAtMesh* mesh = models[i]->GetMesh();
            if (mesh != nullptr) {
                mesh->RecomputeJoints();
                if (mesh->CopyJointMatrices(joints.data(), int32_t(joints.size())))
                    mix(joints.data(), sizeof(Vectormath::Aos::Matrix4) * joints.size());
            }
            mix(actors[i]->GetWorldPosition(), sizeof(float) * 3);
        }
    });
}
BENCHMARK(BM_ModelChecksum)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every frame's local pose of each model as the motion update leaves it, so
// every cross-fade weight is in the sum (the checksum above sees only the
// first frame of each change): code that reorders the cross-fade's
// arithmetic must leave this label as it was too.
void BM_ModelPoseChecksum(benchmark::State& state) {
    RunChecksum(state, [](int, std::vector<std::unique_ptr<TActor>>& actors, std::vector<TAcrModel*>& models,
                          auto& mix) {
        for (size_t i = 0; i < models.size(); ++i) {
            CAtMesh* mesh = models[i]->GetMesh();
            const PMeshInstance* instance = mesh != nullptr ? mesh->GetSkinnedInstance() : nullptr;
            if (instance != nullptr)
                mix(instance->m_currentPose.getData(), sizeof(Vectormath::Aos::Matrix4) * instance->getPoseCount());
            mix(actors[i]->GetWorldPosition(), sizeof(float) * 3);
        }
    });
}
BENCHMARK(BM_ModelPoseChecksum)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same clips in animatable components bound to instances of the strip:
// "walk" in slot 0 and "run" in slot 1, the change a 10-frame ramp of the
// slots' weights, their clocks set frame by frame, evaluated through the same
// queue.
struct DirectSide {
    // The components made; an error text when something is missing.
    const char* Make(ModelBenchData* data) {
        Zodiv::PAnimation::PAnimationSet* set = data->m_asset->GetChildAnimationSet(0);
        if (set == nullptr) return "no motion set";
        PAnimationClip* clips[2] = {nullptr, nullptr};
        for (uint32_t i = 0; i < set->getAnimationClipCount(); ++i) {
            PAnimationClip* clip = set->getAnimationClip(i);
            const uint32_t hash = vor::CalcNameHash(clip->getName().text());
            if (hash == MotionOf(0).m_hash) clips[0] = clip;
            if (hash == MotionOf(1).m_hash) clips[1] = clip;
        }
        if (clips[0] == nullptr || clips[1] == nullptr) return "walk or run missing";
        m_stopped.m_scale = 0.0f;
        Zodiv::PInstanceList* meshes =
            m_cluster.allocateInstanceList(kActors, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
        for (int i = 0; i < kActors; ++i) {
            auto* instance = ::new (meshes->slot(uint32_t(i))) PMeshInstance(data->m_mesh);
            auto* entity = vor::zodiv::MakeInCluster<Zodiv::PEntity>(m_cluster);
            auto* instances = vor::zodiv::MakeInCluster<Zodiv::PInstancesComponent>(m_cluster);
            auto* component = static_cast<PAnimatableComponent*>(static_cast<Zodiv::PBase*>(
                m_cluster.createInstances(1, Zodiv::GetTypeDescriptor<PAnimatableComponent>(), 0)));
            if (entity == nullptr || instances == nullptr || component == nullptr) return "out of memory";
            entity->addComponent(instances);
            entity->addComponent(component);
            Zodiv::PTypedObject object;
            object.m_object = instance;
            object.m_classDescriptor = Zodiv::GetTypeDescriptor<PMeshInstance>();
            instances->addInstance(object);
            component->setAnimationSet(set);
            component->setMaximumClipCount(2);
            component->playLoopingInSlot(0, clips[0]);
            component->playLoopingInSlot(1, clips[1]);
            component->setWeightForSlot(0, 1.0f);
            component->setWeightForSlot(1, 0.0f);
            // The evaluations' shared slot storage must hold this network's slots.
            if (Zodiv::PAnimation::PAnimationNetworkInstance::ReserveSlotArrayElements(
                    component->getNetworkInstance()->getSlotArrayElementsRequired()) != Zodiv::PE_NOERR)
                return "no slot storage";
            m_components.push_back(component);
        }
        return nullptr;
    }

    __attribute__((noinline)) void Frame() {
        if (++m_frame % kChangeEvery == 0) {
            m_target = (m_frame / kChangeEvery) % 2;
            m_ramp = 10;
        }
        m_time += kFrame;
        const float w = m_ramp > 0 ? 1.0f - float(--m_ramp) / 10.0f : 1.0f;
        for (PAnimatableComponent* component : m_components) {
            component->setWeightForSlot(uint32_t(m_target), w);
            component->setWeightForSlot(uint32_t(1 - m_target), 1.0f - w);
            for (uint32_t c = 0; c < component->m_animationClips.getCount(); ++c) {
                Zodiv::PAnimation::PTimeScaleOffsetController& clock =
                    component->m_animationClips[c].m_timeScaleOffsetController;
                clock.m_parent = &m_stopped;
                clock.m_scale = 1.0f;
                clock.m_offset = m_time;
            }
        }
        PAnimationNetworkInstance* slots[16];
        PAnimationEvaluationQueue queue(slots, 16);
        for (PAnimatableComponent* component : m_components) queue.enqueue(component->getNetworkInstance());
        queue.drain();
    }

    Zodiv::PCluster m_cluster;
    Zodiv::PAnimation::PTimeScaleOffsetController m_stopped;
    std::vector<PAnimatableComponent*> m_components;
    float m_time = 0.0f;
    int m_frame = 0, m_target = 0, m_ramp = 0;
};

void BM_AnimatableDirect(benchmark::State& state) {
    ModelBenchData* data = BenchData();
    if (data == nullptr) {
        state.SkipWithError("no sample data");
        return;
    }
    DirectSide direct;
    if (const char* error = direct.Make(data)) {
        state.SkipWithError(error);
        return;
    }
    for (auto _ : state) direct.Frame();
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(BM_AnimatableDirect)->Unit(benchmark::kMicrosecond);

// The middle value of values (reordered).
double Median(std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    return values[middle];
}

// Both, frame by frame in turns, summed over cycles of 20 frames (a change,
// its cross-fade and the plain frames after it). The counter "ratio" is the
// median of the cycles' ratios, the model side over the direct one; a pause
// (the kernel holds a real-time task back about 50 ms of every second, a
// loaded machine takes the processor away) lands in a cycle or two, where
// in the sums it lands on one side only: "ratio_of_sums" swung 1.1-1.6x from
// run to run. model_us and direct_us are a frame's share of the median cycle.
void BM_ModelBesideDirect(benchmark::State& state) {
    ModelBenchData* data = BenchData();
    if (data == nullptr) {
        state.SkipWithError("no sample data");
        return;
    }
    std::vector<std::unique_ptr<TActor>> actors;
    std::vector<TAcrModel*> models;
    if (!MakeBenchModels(data, actors, models)) {
        state.SkipWithError("walk did not start");
        return;
    }
    DirectSide direct;
    if (const char* error = direct.Make(data)) {
        state.SkipWithError(error);
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration model{}, plain{}, cycleModel{}, cyclePlain{};
    std::vector<double> modelCycles, plainCycles, ratios;
    int frame = 0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        ModelFrame(models, ++frame);
        const Clock::time_point b = Clock::now();
        direct.Frame();
        const Clock::time_point c = Clock::now();
        // A cycle starts at a change frame: the partial one before the first is left out.
        if (frame % kChangeEvery == 0) {
            if (frame > kChangeEvery && cyclePlain.count() > 0) {
                const double m = std::chrono::duration<double, std::micro>(cycleModel).count();
                const double p = std::chrono::duration<double, std::micro>(cyclePlain).count();
                modelCycles.push_back(m);
                plainCycles.push_back(p);
                ratios.push_back(m / p);
            }
            cycleModel = cyclePlain = Clock::duration{};
        }
        cycleModel += b - a;
        cyclePlain += c - b;
        model += b - a;
        plain += c - b;
    }
    const double modelUs = std::chrono::duration<double, std::micro>(model).count();
    const double plainUs = std::chrono::duration<double, std::micro>(plain).count();
    state.counters["ratio_of_sums"] = plainUs > 0.0 ? modelUs / plainUs : 0.0;
    state.counters["ratio"] = Median(ratios);
    state.counters["cycles"] = double(ratios.size());
    state.counters["model_us"] = Median(modelCycles) / kChangeEvery;
    state.counters["direct_us"] = Median(plainCycles) / kChangeEvery;
}
BENCHMARK(BM_ModelBesideDirect)->Unit(benchmark::kMicrosecond);


}  // namespace

BENCHMARK_MAIN();
