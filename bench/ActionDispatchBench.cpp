// One frame of 200 heroines each running an action of 20 lines: the action
// component's per-frame dispatch (started list, the running chain walked
// tail first, the frame hooks of every line, an empty settling) beside a flat
// loop that advances the same run contexts and calls the same line functions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TActor.h"

namespace {

constexpr int32_t kActors = 200;
constexpr float kStep = 1.0f / 60.0f;

// Twenty lines with frame hooks: push and invincibility windows, turn
// corrections and state changes.
std::string BenchActionSource() {
    std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 0 0 0 0 1\nchunk Action\nrecord run20\n";
    // Five rounds of four rows make the 20 lines that the item counts of both benchmarks assume.
    // The windows are 30 long and start 10 apart, so they overlap: round 0 covers 0 to 30, round 4
    // covers 40 to 70.
    for (int32_t i = 0; i < 5; ++i) {
        const std::string a = std::to_string(10 * i), b = std::to_string(10 * i + 30);
        text += "row push " + a + " " + b + "\n";
        text += "row invincible " + a + " " + b + "\n";
        text += "row correction " + a + " " + b + " 0.5\n";
        text += "row statechange " + a + " 3\n";
    }
    return text;
}

struct ActionCrowd {
    ActionCrowd() : assetName("action_bench_asset"), actorName("action_bench_actor") {
        std::vector<uint8_t> bytes;
        std::string error;
        CompileActionData(BenchActionSource(), &bytes, &error);
        CAssetEntryParam param;
        param.m_name = &assetName;
        asset = new CAcrAsset(param);
        asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size()));
        asset->GetActionData(&catalogue);
        // Looked up by the hash of the name written in the source text. The flat loop reads its
        // lines straight from this record, so both benchmarks work on the same compiled rows.
        catalogue->FindAction(vor::CalcNameHash("run20"), &record);
        for (int32_t i = 0; i < kActors; ++i) {
            CActorEntryParam entry;
            entry.m_asset = asset;
            entry.m_typeCode = ENTITY_PLAYER;
            TActor* actor = new TActor;
            actor->Build(actorName, entry);
            actors.push_back(actor);
            TAcrAction* action = actor->GetEntity()->GetAction();
            action->RequestByName(vor::CalcNameHash("run20"), false);
            // One step straight after the request, so that the cost of the first step is paid here
            // and not in a timed loop.
            action->Step(kStep);
            // A second run context beside the component's own, with the same record and entity,
            // for the flat loop to advance by hand.
            AcnRunContext context;
            context.Clear();
            context.m_action = record;
            context.m_entity = actor->GetEntity();
            contexts.push_back(context);
        }
    }
    // The actors go first, since they were built on the asset.
    ~ActionCrowd() {
        for (TActor* actor : actors) delete actor;
        delete asset;
    }

    CHash assetName;
    CHash actorName;
    CAcrAsset* asset = nullptr;
    CAcnManager* catalogue = nullptr;
    AcnActionRecord* record = nullptr;
    std::vector<TActor*> actors;
    std::vector<AcnRunContext> contexts;
};

// Built on the first call, which both benchmarks make before their timed loop. The one crowd then
// serves every later run, so actors and contexts carry on from where the previous run left them.
ActionCrowd& Crowd() {
    static ActionCrowd crowd;
    return crowd;
}

void BM_ActionComponentFrame(benchmark::State& state) {
    ActionCrowd& crowd = Crowd();
    for (auto _ : state) {
        for (TActor* actor : crowd.actors) actor->GetEntity()->GetAction()->Step(kStep);
        benchmark::ClobberMemory();
    }
    // 200 actors times 20 lines is 4000 items an iteration, the same in both benchmarks, so their
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kActors * 20);
}
BENCHMARK(BM_ActionComponentFrame);

void BM_FlatLineLoop(benchmark::State& state) {
    ActionCrowd& crowd = Crowd();
    const std::vector<CAcnLine*>& lines = crowd.record->m_lists[ACN_LIST_FRAME];
    for (auto _ : state) {
        for (AcnRunContext& c : crowd.contexts) {
            // The old values are kept before the advance, so a line sees the step just made: from
            // frame 5, previous becomes 5 and current 6.
            c.m_prevFrame = c.m_frame;
            c.m_prevTotal = c.m_total;
            c.m_frame += 1.0f;
            c.m_total += 1.0f;
            bool done = false;
            // The |= does not short-circuit: every line is called even after one has returned
            // true.
            for (CAcnLine* line : lines) done |= line->OnFrame(crowd.record, &c);
            benchmark::DoNotOptimize(done);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kActors * 20);
}
BENCHMARK(BM_FlatLineLoop);

}  // namespace

BENCHMARK_MAIN();
