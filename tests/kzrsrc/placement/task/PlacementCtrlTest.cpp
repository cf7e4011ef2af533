// The stage placement task: its loading steps in order (a trace goes to the
// build's tests/placement folder), the "only_break_obj" and "continue"
// modes, the placements it refuses, its triggers and its end codes.
#include <cstdio>
#include <fstream>

#include "BreakObjCtrl.h"
#include "EnemyPlaceCtrl.h"
#include "EventPlaceCtrl.h"
#include "MissionTarget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "ZodivParticleSamples.h"
#include "TBarrierCtrl.h"
#include "PlacementFixture.h"
#include "TEnemyCtrl.h"
#include "UIArrow.h"

#ifndef KZR_PLACEMENT_OUT_DIR
// Used when the build names no folder; being relative, it depends on the working directory at the
// time of writing.
#define KZR_PLACEMENT_OUT_DIR "placement"
#endif

namespace {

using placementtest::PlacementStage;

// Chapter 3's "31" and "32", chapter 4's "41".
constexpr const char* kPlacement31 =
    "event type=700 pos=0,0,0 rot=1.0\n"                                          // 0 start
    "event type=1002 pos=500,0,0 rot=2.0 id=4\n"                                  // 1 warp destination 4
    "event type=1800 pos=100,0,100 rot=0.5\n"                                     // 2 quick-time point
    "event type=906 pos=0,0,1000 size=200,200,200 id=11 p1=21 cond=1,0\n"         // 3 demo 21
    "event type=1300 pos=0,0,3000 size=400,200,400 id=18 p1=10 cond=1,0\n"        // 4 group 10's zone
    "event type=1000 pos=0,0,-1000 size=200,200,200 id=16 p1=4 cond=1,0 p4=32\n"  // 5 exit to 32
    "group type=3 cast=10 pos=0,0,3200 rot=0 size=0,0,0 end=0,0 members=3:1\n";
constexpr const char* kPlacement32 =
    "event type=700 pos=10,0,10\n"
    "event type=1002 pos=700,0,0 rot=1.5 id=4\n";
// "41" belongs to another chapter than "31", so leaving for it ends the chapter, while leaving for
// "32" is a change of stage within it.
constexpr const char* kPlacement41 = "event type=700 pos=0,0,0\n";

class PlacementTask : public PlacementStage {
protected:
    std::vector<PlacementRow> Placements() const override {
        return {{"31", "CH3", kPlacement31}, {"32", "CH3", kPlacement32}, {"41", "CH4", kPlacement41}};
    }
};

// Counts direct children only, not their own children. The cast also accepts types derived from T.
template <class T>
int32_t CountChildren(const vor::Task* task) {
    int32_t n = 0;
    for (vor::Task* child = task->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        n += dynamic_cast<T*>(child) != nullptr;
    return n;
}

TEST_F(PlacementTask, LoadsStepByStepInOrderAndReportsItsDoneCodeOnce) {
    // Added by hand so that the loading can be watched from its first frame. The empty mode string
    // means normal mode, and the controls checked below exist before a frame has run.
    auto* placement = static_cast<TPlacementCtrl*>(m_root->AddChild(new TPlacementCtrl(nullptr, "31", "", placementtest::kLoaded)));
    EXPECT_EQ(placement->GetMode(), TPlacementCtrl::MODE_NORMAL);
    EXPECT_EQ(placement->GetNumber(), 31);
    ASSERT_NE(placement->GetEnemyPlace(), nullptr);
    ASSERT_NE(placement->GetEventPlace(), nullptr);
    ASSERT_NE(placement->GetGuideArrow(), nullptr);
    ASSERT_NE(placement->GetAppearIcon(), nullptr);
    EXPECT_EQ(&placement->GetPlacementState(), &placement->GetPlacementState());
    EXPECT_EQ(placement->GetPlacementState().m_guideArrow, placement->GetGuideArrow());

    // Frame by frame: the step, the task's state, what was reported.
    std::filesystem::create_directories(KZR_PLACEMENT_OUT_DIR);
    std::ofstream trace(std::string(KZR_PLACEMENT_OUT_DIR) + "/placement_steps.txt");
    trace << "frame step state events\n";
    // Starts with the step the task has before its first frame, 3, which would otherwise be missed
    // if the first frame already leaves it.
    std::vector<int32_t> steps{placement->GetInitStep()};
    int32_t frame = 0;
    const int32_t frames = testsupport::RunFramesUntil(m_root, [&] {
        ++frame;
        const int32_t step = placement->GetInitStep();
        trace << frame << ' ' << step << ' ' << placement->GetState() << ' ' << m_root->m_events.size() << '\n';
        // Only changes are noted, so a step that takes many frames appears once. The step is read
        // once a frame, so one that is entered and left within a frame does not appear.
        if (step != steps.back()) steps.push_back(step);
        // The first event ends the run; it has to be the done code, as checked below.
        return !m_root->m_events.empty();
    });
    ASSERT_GE(frames, 0);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{placementtest::kLoaded});
    // The placement's package (3, 4), its data (5), the enemies' loading
    // (6, 7), the three fence packages (8, 10; no rows here, so nothing to
    // load), traps (11), breakables (13), statues (15), position reset (17),
    // the start (18).
    EXPECT_EQ(steps, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 10, 8, 10, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(placement->GetInitStep(), TPlacementCtrl::LAST_INIT_STEP);
    EXPECT_STREQ(placement->GetChapterTag(), "CH3");
    EXPECT_EQ(placement->GetData().GetEventCount(), 6);
    EXPECT_EQ(placement->GetData().GetGroupCount(), 1);
    // A few frames more, in which a repeated done code would show.
    Frames(3);
    EXPECT_EQ(m_root->m_events.size(), 1u) << "reported once";
    EXPECT_EQ(placement->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(CountChildren<TBreakObjCtrl>(placement), 1);
    // The field asks its placement for enemies by their other names: the
    // catalogue name of the one its enemy control knows, none for others.
    EXPECT_STREQ(placement->FindEnemyByOtherName("stage_foe"), "3");
    EXPECT_EQ(placement->FindEnemyByOtherName("nobody"), nullptr);
    // Step 18: the player's start point is taken, and the quick-time point.
    EXPECT_EQ(placement->GetWarpIndex(), 0);
    // The first quick-time point comes from event 2 of the text, at x 100.
    const QtkStagePoint& qtk = placement->GetEnemyPlace()->GetEnemyCtrl()->GetActorCtrl()->GetQtkStagePoint(0);
    EXPECT_EQ(qtk.m_set, 1);
    EXPECT_EQ(qtk.m_x, 100.0f);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_CREATED) << "nothing runs before the script starts it";
    EXPECT_EQ(placement->GetPlacementState().m_running, 0);
    trace << "steps";
    for (int32_t step : steps) trace << ' ' << step;
    trace << '\n';
}

// A fence package refused when it is finished is left out: no actor asset is
// made from its files, while a sound one beside it gets its asset.
TEST_F(PlacementTask, ARefusedFencePackageMakesNoActorAsset) {
    ASSERT_EQ(Zodiv::PParticle::RegisterParticleSimulationTypes(), Zodiv::PE_NOERR);
    std::vector<uint8_t> spoilt;
    ASSERT_EQ(zodivtools::WriteParticleCluster(spoilt, false, zodivtools::PParticleSpoilt::StateObjectsOffset),
              Zodiv::PE_NOERR);
    // The same sample as the sound package below plus one motion whose particle cluster is spoilt,
    // so this motion is the only reason for a refusal.
    ActorPackageSource refused = MakeSampleEnemy();
    refused.m_motions.emplace_back("spoilt", spoilt);
    ASSERT_TRUE(zodivtools::WriteBytes("stage/fence.cat", WriteActorPackage(refused, false)));
    ASSERT_TRUE(zodivtools::WriteBytes("stage/fence_nobone.cat", WriteActorPackage(MakeSampleEnemy(), false)));
    zodivtools::FnameWriter names;
    // The name table leads from the names of the fences to their package files, so both must be in
    // it before the placement loads.
    names.add("Object", "fence", "", "stage/fence.cat");
    names.add("Object", "fence_nobone", "", "stage/fence_nobone.cat");
    const std::vector<uint8_t> table = names.write();
    ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "fences.fnm"), Zodiv::PE_NOERR);
    // The capture has to be in place before Start, as the refusal is printed during the loading.
    placementtest::PrintCapture output;
    Start("31");
    EXPECT_NE(output.m_text.find("stage/fence.cat: cluster"), std::string::npos) << output.m_text;
    // The file was read and refused, as the message shows, yet no asset bears its name. The sound
    // package finds its asset, so one refusal does not stop the others.
    EXPECT_EQ(m_manager->FindAsset(CHash("fence")), nullptr);
    EXPECT_NE(m_manager->FindAsset(CHash("fence_nobone")), nullptr);
}

TEST_F(PlacementTask, OnlyBreakObjLoadsItsPackagesAndBreakablesAndNothingElse) {
    TPlacementCtrl* placement = Start("31", "only_break_obj");
    EXPECT_EQ(placement->GetMode(), TPlacementCtrl::MODE_ONLY_BREAK_OBJ);
    // The loading ends right after the breakables (13): statues, position reset and the start,
    // steps 15 to 18, are left out.
    EXPECT_EQ(placement->GetInitStep(), 14);
    EXPECT_EQ(placement->GetEnemyPlace(), nullptr);
    EXPECT_EQ(placement->GetEventPlace(), nullptr);
    EXPECT_EQ(placement->GetGuideArrow(), nullptr);
    EXPECT_NE(placement->GetAppearIcon(), nullptr);
    EXPECT_NE(placement->GetBreakObjCtrl(), nullptr);
    // Counts cannot be negative, so a sum of 0 means that there is none of the three kinds.
    EXPECT_EQ(CountChildren<TEnemyPlaceCtrl>(placement) + CountChildren<TEventPlaceCtrl>(placement) +
                  CountChildren<TUIArrow>(placement),
              0);
    EXPECT_EQ(placement->GetData().GetEventCount(), 6) << "its data is loaded all the same";
    // What would use the missing parts passes them over.
    for (int32_t kind : {0, 6, 8, 1}) placement->Trigger(kind, -1);
    placement->ShowStageObjects(false);
    EXPECT_EQ(placement->FindEnemyByOtherName("stage_foe"), nullptr) << "no enemy control";
    // The point is the centre of event 3, the demo zone, so the -1 is not due to a position
    // outside the zones.
    EXPECT_EQ(placement->FindZoneParam(906, placement->GetData().GetEvent(3)->m_position), -1);
    placement->Trigger(TPlacementCtrl::TRIGGER_START, -1);
    Frames(2);
    // The placement runs even without enemies and events, but publishes no enemy control.
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
    EXPECT_EQ(TEnemyCtrl::GetCurrent(), nullptr);
}

TEST_F(PlacementTask, RefusesWhatCannotLoadWithAMessageAndLetsNobodyWait) {
    const struct {
        const char* m_name;
        const char* m_mode;
        const char* m_message;  // null: no refusal
    } cases[] = {
        {"31", "continue", "must be named \"continue\""},
        {"99", nullptr, "no \"Q5CastEdit\" row"},
        {"", nullptr, nullptr},
    };
    // Three cases: the continue mode with an ordinary name, a name without a row, and an empty
    // name, which is no refusal. They share one root, so each placement has to be gone before the
    // next starts.
    for (const auto& c : cases) {
        placementtest::PrintCapture output;
        TPlacementCtrl* placement = Start(c.m_name, c.m_mode);
        Frames(2);
        EXPECT_TRUE(m_root->m_events.empty()) << "the done code comes once";
        EXPECT_EQ(placement->IsRefused(), c.m_message != nullptr) << c.m_name;
        if (c.m_message != nullptr) {
            EXPECT_NE(output.m_text.find(c.m_message), std::string::npos) << output.m_text;
        }
        // Nothing is checked after this; a placement that has loaded nothing only has to get
        // through being started.
        placement->Trigger(TPlacementCtrl::TRIGGER_START, -1);
        Frames(2);
        // A finished task is taken out of the tree in the next frame.
        placement->SetState(vor::TASK_FINISHED);
        Frame();
    }
}

TEST_F(PlacementTask, Trigger145PlacesThePartyStartsAndAlwaysSaves) {
    TPlacementCtrl* placement = Start("31");
    PlacementStateBlock* block = GetPlacementState(0);
    // The first round starts the placement, the second finds it running already; placing and
    // saving must happen in both.
    for (int32_t round = 0; round < 2; ++round) {
        // The mark and the name are wiped each time, so that the checks below see this round's
        // save and not the last one's.
        block->m_resumable = 0;
        block->m_name[0] = '\0';
        // Away from the start point at 0,0,0, so that being placed there shows in the position.
        Stand(50.0f, 0.0f, 50.0f);
        placement->Trigger(TPlacementCtrl::TRIGGER_PLACE_START_SAVE, -1);
        EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
        EXPECT_EQ(m_player->GetPosition()[2], 0.0f) << "at the start point";
        EXPECT_EQ(m_player->GetRotation()[1], 1.0f);
        EXPECT_EQ(m_second->GetPosition()[0], 0.0f) << "the second member beside her";
        Frames(2);
        EXPECT_EQ(block->m_resumable, 1) << "round " << round << ": saved even when running already";
        EXPECT_STREQ(block->m_name, "31");
    }
    // Trigger 9: a checkpoint that cannot be resumed.
    placement->Trigger(TPlacementCtrl::TRIGGER_SAVE_NOT_RESUMABLE, -1);
    Frames(2);
    EXPECT_FALSE(IsPlacementStateResumable(0));
}

// A script that ends talk windows again and again: the done list holds
// what the save holds, the entries it has stay, and the checkpoint keeps
// them all.
TEST_F(PlacementTask, RepeatedTriggersFillTheDoneListOnlyAsFarAsTheSaveHolds) {
    TPlacementCtrl* placement = Start("31");
    testsupport::CapturedOutput output;
    constexpr int32_t kCapacity = PlacementStateBlock::DONE_CAPACITY;
    // Ten windows more than the list can hold, each with its own number: 0 to kCapacity - 1 are
    // kept, the ten after them are dropped with a message.
    for (int32_t window = 0; window < kCapacity + 10; ++window)
        placement->Trigger(TPlacementCtrl::TRIGGER_TALK_WINDOW_END, window);
    const PlacementState& state = placement->GetPlacementState();
    EXPECT_EQ(state.m_done.size(), size_t(kCapacity));
    EXPECT_TRUE(state.IsDone(DONE_TALK_WINDOW, 0));
    EXPECT_TRUE(state.IsDone(DONE_TALK_WINDOW, kCapacity - 1));
    EXPECT_FALSE(state.IsDone(DONE_TALK_WINDOW, kCapacity));
    EXPECT_NE(output.take().find("DoneInfo is FULL!"), std::string::npos);
    placement->Trigger(TPlacementCtrl::TRIGGER_SAVE, -1);
    Frames(2);
    EXPECT_EQ(GetPlacementState(0)->m_doneCount, kCapacity);
    // The Japanese text says that the size is not enough. It would mean that the save had to
    // shorten the list, which cannot happen as long as the list stops at the save's capacity.
    EXPECT_EQ(output.take().find("サイズが足りません"), std::string::npos) << "nothing cut";
}

TEST_F(PlacementTask, AWarpIdPlacesThePartyAtItsDestination) {
    // Set before the loading, whose last step picks the place to start from: id 4 is event 1, at x
    // 500 with a rotation of 2.
    VariableHandle("$warp_id").Set(4);
    TPlacementCtrl* placement = Start("31");
    // The party is placed before the placement runs: running, the event
    // placement withdraws the shapeless points it requested at the start.
    placement->Trigger(TPlacementCtrl::TRIGGER_PLACE_PARTY, -1);
    EXPECT_EQ(m_player->GetPosition()[0], 500.0f);
    EXPECT_EQ(m_player->GetRotation()[1], 2.0f);
    EXPECT_EQ(m_player->GetStartPosition()[0], 500.0f) << "remembered there";
    // The destination counts as done once the party has been placed there.
    EXPECT_EQ(placement->GetPlacementState().m_eventStates[1], PlacementState::EVENT_DONE);
}

TEST_F(PlacementTask, TheConfirmedEndReportsAStageChangeOrAChapterClear) {
    const struct {
        // An exit to another chapter, 41, and no exit at all end with the same code, a chapter
        // clear.
        int32_t m_next;  // -1: no exit chosen
        // A stage change holds the next placement above the current one: for 32 from 31 the shift
        // pushes the top byte out and leaves 0x8000201F, with 0x20 in the second byte and 0x1F in
        // the lowest. A chapter clear is 0x7F000000 with the finished chapter, 3, in its low bits:
        // 0x7F000003.
        vor::TaskEventCode m_code;
    } cases[] = {
        {32, static_cast<vor::TaskEventCode>(((32u | 0xFF800000u) << 8) | 31u)},
        {41, static_cast<vor::TaskEventCode>(3u | 0x7F000000u)},
        {-1, static_cast<vor::TaskEventCode>(3u | 0x7F000000u)},
    };
    for (const auto& c : cases) {
        TPlacementCtrl* placement = Run("31");
        // Running, it publishes its enemy control, its fences and its state.
        TEnemyCtrl* enemies = placement->GetEnemyPlace()->GetEnemyCtrl();
        // While it runs, the placement's parts can be reached through these global pointers; they
        // must be null again once it is gone, as checked at the end of the round.
        EXPECT_EQ(TEnemyCtrl::GetCurrent(), enemies);
        EXPECT_EQ(GetFenceList(), &placement->GetEnemyPlace()->GetFences());
        EXPECT_EQ(GetMissionTarget(), &placement->GetPlacementState());
        if (c.m_next == 32) {
            // The centre of the exit zone, event 5. One frame lets the zone notice her before the
            // button is pressed; the exit is taken in the frame after.
            Stand(0.0f, 0.0f, -1000.0f);
            Frame();
            PressCross();
            Frame();
            ASSERT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_EXIT);
            EXPECT_EQ(Var("$placement_end"), 1);
        } else if (c.m_next == 41) {
            // A demo that leads on: its parameters 4 and 5 choose the exit.
            EventRequest demo{};
            // Parameter 4 is the placement to go to and parameter 5 the warp id there, which
            // arrives in $warp_id as 2.
            demo.m_param4 = 41;
            demo.m_param5 = 2;
            // The entry is put into the done list directly, so the demo need not be played; the
            // next frame finds it and takes the exit without a button.
            placement->GetPlacementState().AddDone(DONE_DEMO, 30, demo);
            Frame();
            ASSERT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_EXIT) << "another chapter: at once";
            EXPECT_EQ(Var("$warp_id"), 2);
        }
        // The value 2 confirms the end. The placement answers with its code, sets the variable
        // back to 0 and then waits, stopped, until it is finished from outside.
        VariableHandle("$placement_end").Set(2);
        Frame();
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{c.m_code}) << c.m_next;
        EXPECT_EQ(placement->GetState(), vor::TASK_WAITING);
        EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_STOPPED);
        EXPECT_EQ(Var("$placement_end"), 0);
        m_root->m_events.clear();
        placement->SetState(vor::TASK_FINISHED);
        // Out of the zones, so that the next round does not begin with her standing in the exit.
        Stand(9000.0f, 0.0f, 9000.0f);
        Frame();
        EXPECT_EQ(TEnemyCtrl::GetCurrent(), nullptr) << "gone with the placement";
        EXPECT_EQ(GetFenceList(), nullptr);
        EXPECT_EQ(GetMissionTarget(), nullptr);
    }
}

TEST_F(PlacementTask, AContinueRestoresTheCheckpointWithItsDoneEventsAndBrokenObjects) {
    TPlacementCtrl* first = Run("31");
    PlacementState& state = first->GetPlacementState();
    // The demo zone is done, an object broken, the guide point set.
    ASSERT_EQ(state.m_eventStates.size(), 6u);
    // Both records are made by hand, as a played demo would leave them: the zone's state at its
    // event index, 3, and the done entry with the zone's id, 11.
    state.m_eventStates[3] = PlacementState::EVENT_DONE;
    EventRequest zone{};
    zone.m_id = 11;
    state.AddDone(DONE_DEMO, 21, zone);
    // The event carries the number of the broken object, 40, in its low bits; the frame below
    // passes it on to the state.
    first->GetBreakObjCtrl()->PostEvent(0xF000 | 40);
    state.SetGuidePoint(1.0f, 2.0f, 3.0f);
    Frame();
    ASSERT_TRUE(state.IsBroken(40));
    Stand(250.0f, 0.0f, 40.0f);
    first->Trigger(TPlacementCtrl::TRIGGER_SAVE, -1);
    // The save is a task of its own and needs frames to write the block; only then may the
    // placement go.
    Frames(2);
    ASSERT_TRUE(IsPlacementStateResumable(0));
    first->SetState(vor::TASK_FINISHED);
    Stand(9000.0f, 0.0f, 9000.0f);
    // Cleared after the save, so that the chapter 3 read below can only come from the checkpoint.
    VariableHandle("$chapter").Set(0);
    Frame();

    // Name and mode are both "continue"; the real name, "31", and its number come from the saved
    // block.
    TPlacementCtrl* resumed = Start("continue", "continue");
    EXPECT_EQ(resumed->GetMode(), TPlacementCtrl::MODE_CONTINUE);
    EXPECT_STREQ(resumed->GetName(), "31");
    EXPECT_EQ(resumed->GetNumber(), 31);
    EXPECT_EQ(Var("$chapter"), 3);
    PlacementState& restored = resumed->GetPlacementState();
    EXPECT_TRUE(restored.IsBroken(40));
    EXPECT_TRUE(restored.IsDone(DONE_DEMO, 21));
    // The order matters: the state is resumed first, then the party is placed from it, and only
    // then does the placement run.
    resumed->Trigger(TPlacementCtrl::TRIGGER_RESUME, -1);
    resumed->Trigger(TPlacementCtrl::TRIGGER_PLACE_PARTY, -1);
    resumed->Trigger(TPlacementCtrl::TRIGGER_START, -1);
    EXPECT_EQ(m_player->GetPosition()[0], 250.0f) << "where she stood at the checkpoint";
    // The fourth value is 1 when a guide point is set; the first three are its position, so the z
    // of 3 is at index 2.
    EXPECT_EQ(resumed->GetGuidePoint()[3], 1.0f);
    EXPECT_EQ(resumed->GetGuidePoint()[2], 3.0f);
    EXPECT_TRUE(resumed->GetGuideArrow()->IsVisible());
    Frames(3);
    EXPECT_EQ(restored.m_eventStates[3], PlacementState::EVENT_DONE) << "the done demo zone stays done";
    EXPECT_EQ(resumed->GetWarpIndex(), 0) << "the start point was asked for again";
    // Standing in the done demo zone plays nothing.
    Stand(0.0f, 0.0f, 1000.0f);
    Frames(3);
    // Nothing pending and no script: the zone at z 1000, which would play demo 21 in a fresh
    // placement, stays quiet after the resume.
    EXPECT_EQ(resumed->GetPendingKind(), -1);
    EXPECT_EQ(FindScript(resumed), nullptr);
}

}  // namespace
