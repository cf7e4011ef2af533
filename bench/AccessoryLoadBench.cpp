// A heroine put together from a full dress-up set (clothes, hairstyle, ten
// items) with every package already in the shared cache: TAccessoryLoad run
// to its end (defaults checked, references taken, the actor and her eleven
// accessory actors made and hung on their joints, placed), beside making the
// same twelve actors with EntryActor, EntryParts and Connect directly. Each
// iteration then destroys the actors and gives the references back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AccessoryCatalogue.h"
#include "AccessoryWriter.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TAccessoryLoad.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "Task.h"

namespace {

constexpr int32_t kCharacter = 0;
TActor* volatile g_dressedSink = nullptr;
constexpr const char* kBones[] = {"head", "neck", "thorax", "hand_L", "hand_R", "elbow_L",
                                  "elbow_R", "knee_L", "knee_R", "toe_L", "toe_R"};

// The root of the bench's task tree: it swallows the loader's event.
class BenchRoot : public vor::Task {
public:
    int32_t Update() override { return vor::TASK_RUNNING; }
    int32_t OnEvent(vor::TaskEventCode) override { return vor::TASK_RUNNING; }
};

struct Wardrobe {
    Wardrobe() {
        Zodiv::InitializeEngine();
        root = new BenchRoot;
        manager = static_cast<TAcrManager*>(root->AddChild(TAcrManager::Create()));
        CreateSharedPackageCache(16);
        CreateAccessoryCatalogue();
        std::vector<accessorytools::Accessory> list;
        for (int32_t slot = 0; slot < ACCESSORY_SLOTS; ++slot) {
            names.push_back("bench_acc" + std::to_string(slot));
            const int32_t kind = slot == 0 ? 0 : slot == 1 ? 1 : 3;
            const char* bone = slot == 0 ? "long" : kBones[slot - 1];
            list.push_back({kind, names.back(), "Bench item", int32_t(vor::CalcNameHash(bone)), -1, {kCharacter},
                            {{18, {1.0f, 2.0f, 3.0f}}, {19, {0.0f, 30.0f, 0.0f}}}});
        }
        tree = accessorytools::WriteAccessoryList(list);
        defaults = accessorytools::WriteAccessoryDefaults({{"", "", ""}});
        SetAccessoryTrees({defaults.data(), uint32_t(defaults.size())}, {defaults.data(), uint32_t(defaults.size())},
                          {tree.data(), uint32_t(tree.size())});
        CCharaRef heroine(kCharacter);
        int32_t count = 0;
        for (int32_t slot = 0; slot < ACCESSORY_SLOTS; ++slot) {
            const char* name = names[size_t(slot)].c_str();
            heroine.SetAccessory(slot, name, -1, 0);
            ApplyAccessoryPlacement(heroine.GetAccessory(slot), vor::CalcNameHash(name), kCharacter);
            // Warm: every package held by the cache, every asset registered.
            GetSmartCatAsset()->Add(name, &count);
            manager->EntryAsset(CHash(name), 3);
        }
        manager->EntryAsset(CHash(heroine.GetActorName()), 3);
    }
    ~Wardrobe() {
        delete root;
        DestroyAccessoryCatalogue();
        DestroySharedPackageCache();
    }

    // The accessory actors standing.
    int32_t CountParts() const {
        int32_t parts = 0;
        for (int32_t slot = 1; slot < ACCESSORY_SLOTS; ++slot) {
            parts += manager->CountActors(CHash(GetAccessoryActorName(kCharacter * ACCESSORY_SLOTS + slot)));
        }
        return parts;
    }
    // Destroys the heroine and everything hung on her; gives back the
    // references the load took.
    void Undress(TActor* actor, bool dropReferences) {
        if (actor != nullptr) actor->Destroy();
        if (!dropReferences) return;
        int32_t count = 0;
        for (const std::string& name : names) GetSmartCatAsset()->Remove(name.c_str(), &count);
    }

    BenchRoot* root;
    TAcrManager* manager;
    std::vector<std::string> names;
    std::vector<uint8_t> tree, defaults;
};

void BM_AccessoryLoadWarm(benchmark::State& state) {
    Wardrobe w;  // each run from the same start
    const CHash actorName(CCharaRef(kCharacter).GetActorName());
    for (auto _ : state) {
        // Its one update: with every package cached nothing is waited for.
        TAccessoryLoad load(kCharacter, false, 0);
        load.Update();
        TActor* actor = w.manager->FindActor(actorName, 0);
        g_dressedSink = actor;
        state.PauseTiming();
        state.counters["parts"] = double(w.CountParts());
        w.Undress(actor, true);
        w.root->RunRoot(1.0f / 60.0f);
        w.root->RunRoot(1.0f / 60.0f);
        w.root->RunRoot(1.0f / 60.0f);
        state.ResumeTiming();
    }
    // Nothing may pile up between iterations.
    state.counters["actors_left"] = double(w.manager->CountActors(CHash(GetAccessoryActorName(kCharacter * ACCESSORY_SLOTS + 2))));
}
BENCHMARK(BM_AccessoryLoadWarm)->Unit(benchmark::kMicrosecond);

void BM_EntryPartsAndConnectDirectly(benchmark::State& state) {
    Wardrobe w;  // each run from the same start
    CCharaRef heroine(kCharacter);
    const CHash actorName(heroine.GetActorName());
    for (auto _ : state) {
        TActor* actor = w.manager->EntryActor(actorName, actorName, 1, -1);
        for (int32_t slot = 1; slot < ACCESSORY_SLOTS; ++slot) {
            const AccessoryEntry* entry = heroine.GetAccessory(slot);
            TActor* part = w.manager->EntryParts(CHash(GetAccessoryActorName(kCharacter * ACCESSORY_SLOTS + slot)),
                                                 CHash(entry->m_name), 1, -1);
            const CHash bone(kBones[slot - 1]);
            actor->Connect(part, &bone, 0);
            part->SetPosition(entry->m_position[0], entry->m_position[1], entry->m_position[2]);
            part->SetRotation(0.0f, 0.5235988f, 0.0f);
            part->SetScale(entry->m_scale[0], entry->m_scale[1], entry->m_scale[2]);
        }
        g_dressedSink = actor;
        state.PauseTiming();
        state.counters["parts"] = double(w.CountParts());
        w.Undress(actor, false);
        w.root->RunRoot(1.0f / 60.0f);
        w.root->RunRoot(1.0f / 60.0f);
        w.root->RunRoot(1.0f / 60.0f);
        state.ResumeTiming();
    }
    state.counters["actors_left"] = double(w.manager->CountActors(CHash(GetAccessoryActorName(kCharacter * ACCESSORY_SLOTS + 2))));
}
BENCHMARK(BM_EntryPartsAndConnectDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
