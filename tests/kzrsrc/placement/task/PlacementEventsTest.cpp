// The placement's run-time events: a demo plays once through its script and
// its end saves a checkpoint; a playing script holds every other request
// back; talk windows by difficulty and character; skill zones; the guide
// point; exits with and without the prompt.
#include <cstdint>

#include "BarrierResult.h"
#include "ItemCtrl.h"
#include "PlacementFixture.h"
#include "UIArrow.h"

namespace {

using placementtest::PlacementStage;

// Chapter 5's "51" and "52".
constexpr const char* kPlacement51 =
    "event type=700 pos=0,0,0\n"                                                       // 0
    "event type=906 pos=0,0,1000 size=200,200,200 id=11 p1=21 cond=1,0\n"              // 1 demo 21
    "event type=907 pos=0,0,1400 size=200,200,200 id=12 p1=21 cond=1,0\n"              // 2 demo 21 again
    "event type=1900 pos=1000,0,0 size=200,200,200 id=13 p1=5 cond=1,0\n"              // 3 talk window 5
    "event type=1901 pos=2000,0,0 size=200,200,200 id=14 p1=6 cond=1,0 p5=1\n"         // 4 talk 6, HARD and up
    "event type=1900 pos=2400,0,0 size=200,200,200 id=15 p1=7 cond=1,0 p6=2\n"         // 5 talk 7, not rows 0, 2
    "event type=904 pos=3000,0,0 size=200,200,200 id=16 p1=3 cond=1,0 p4=2\n"          // 6 skill 2, tip 3
    "event type=905 pos=3400,0,0 size=200,200,200 id=17 p1=4 cond=1,0 p4=99\n"         // 7 a tip only
    "event type=1500 pos=4000,0,0 size=200,200,200 id=18 p1=1 cond=1,0\n"              // 8 guide point
    "event type=1000 pos=0,0,-1000 size=200,200,200 id=19 p1=4 cond=1,0 p4=52\n"       // 9 exit to 52
    "event type=1001 pos=0,0,-2000 size=200,200,200 id=20 p1=0 cond=9,0 p4=52\n";      // 10 exit at once
constexpr const char* kPlacement52 = "event type=700 pos=0,0,0\n";

// Both placements are written as packages by SetUp before a test body runs. Event indexes in the
// tests are the zero-based lines of kPlacement51, the numbers in its trailing comments, so
// inserting a line there shifts every index used below it.
class PlacementEvents : public PlacementStage {
protected:
    std::vector<PlacementRow> Placements() const override {
        return {{"51", "CH5", kPlacement51}, {"52", "CH5", kPlacement52}};
    }
    // The request of that event index, null when it is not requested.
    static const EventRequest* Requested(TPlacementCtrl* placement, int32_t eventIndex) {
        // The result points into the live request list, which the tests push to and the placement
        // empties. Compare it at once and do not keep it across a frame.
        for (const EventRequest& request : placement->GetPlacementState().m_requests)
            if (request.m_eventIndex == eventIndex) return &request;
        return nullptr;
    }
    static const DoneInfo* Done(TPlacementCtrl* placement, int32_t kind, int32_t param) {
        // The parameter is the event's p1, not its zone id: 21 for the demo, 5 to 7 for the talk
        // windows, 3 for the skill zone, 1 for the guide point.
        return placement->GetPlacementState().FindDone(kind, param);
    }
};

TEST_F(PlacementEvents, ADemoPlaysOnceThroughItsScriptAndItsEndSavesACheckpoint) {
    TPlacementCtrl* placement = Run("51");
    // The item control reports its loading to a parent of its own.
    vor::Task* itemParent = m_root->AddChild(new testsupport::EventRecorder);
    auto* items = static_cast<TItemCtrl*>(itemParent->AddChild(new TItemCtrl));
    const float at[3] = {5.0f, 0.0f, 5.0f};
    // Dropped before the demo starts, so there is an item in slot 0 to be held during the demo and
    // looked for again after it.
    items->DropItem(3, at, 0);
    Frame();
    // Cleared here so that the 1 expected after the demo can only come from a save made since.
    GetPlacementState(0)->m_resumable = 0;

    // This is the centre of event 1. A new position is seen in the next frame, so the checks come
    // after two frames.
    Stand(0.0f, 0.0f, 1000.0f);
    Frames(2);
    EXPECT_EQ(placement->GetPendingKind(), TPlacementCtrl::TRIGGER_DEMO_END);
    EXPECT_EQ(placement->GetPendingParameter(), 21);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_STOPPED);
    EXPECT_EQ(placement->GetPlacementState().m_running, 0);
    EXPECT_EQ(Var("$demo"), 21);
    EXPECT_EQ(Var("$is_demo"), 1);
    // SetUp switches pausing on, so false here is the demo's doing. The same holds in reverse
    // after the end, when it must be on again.
    EXPECT_FALSE(CGameControl::IsEnablePause());
    EXPECT_TRUE(items->IsHeld());
    const TAvsRun* script = FindScript(placement);
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->GetName(), "demo");
    EXPECT_STREQ(script->GetFolder(), "make_data/AvsScript/Q5/demo");
    // TipRecorder stores "(hidden)" for a null text, so a single entry means ShowTips was called
    // once, with null.
    ASSERT_EQ(m_hud.m_tips.size(), 1u);
    EXPECT_EQ(m_hud.m_tips[0], "(hidden)") << "the tip line is hidden";

    // Runs frames until no trigger is pending, with a limit of 120, so a script that never reports
    // its end fails the test instead of hanging it.
    FinishScript(placement);
    const DoneInfo* done = Done(placement, DONE_DEMO, 21);
    // Asserted rather than expected because the next check reads through the pointer.
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->m_request[0], 11) << "with the zone's id";
    EXPECT_EQ(Requested(placement, 1), nullptr);
    EXPECT_EQ(placement->GetPlacementState().m_eventStates[1], PlacementState::EVENT_DONE);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
    EXPECT_EQ(Var("$is_demo"), 0);
    // The demo script itself sets $hud to 0 as its first step, so the 1 is written when the demo
    // ends, not left over from before.
    EXPECT_EQ(Var("$hud"), 1);
    EXPECT_TRUE(CGameControl::IsEnablePause());
    EXPECT_FALSE(items->IsHeld());
    Frames(2);
    EXPECT_EQ(GetPlacementState(0)->m_resumable, 1) << "the demo's end saved";
    ASSERT_NE(items->GetItem(0), nullptr) << "the held item came back";

    // The second zone of the same demo is used up without playing it.
    Stand(0.0f, 0.0f, 1400.0f);
    // Event 2 has the same p1=21 as event 1, and the done entry is looked up by that number. The
    // zone is therefore marked done with no script started, although its own id is 12 and not 11.
    Frames(3);
    EXPECT_EQ(placement->GetPendingKind(), -1);
    EXPECT_EQ(FindScript(placement), nullptr);
    EXPECT_EQ(Requested(placement, 2), nullptr);
    EXPECT_EQ(placement->GetPlacementState().m_eventStates[2], PlacementState::EVENT_DONE);
}

TEST_F(PlacementEvents, APlayingScriptHoldsEveryOtherRequestBack) {
    TPlacementCtrl* placement = Run("51");
    VariableHandle("$difficulty").Set(3);
    Stand(1000.0f, 0.0f, 0.0f);
    Frames(2);
    ASSERT_EQ(placement->GetPendingKind(), TPlacementCtrl::TRIGGER_TALK_WINDOW_END);
    EXPECT_EQ(Var("$talkwindow"), 5);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING) << "play goes on";
    // A skill zone and a guide point met meanwhile wait.
    EventRequest skill{}, guide{};
    skill.m_type = 904;
    skill.m_eventIndex = 6;
    skill.m_param1 = 3;
    skill.m_param4 = 2;
    guide.m_type = 1500;
    guide.m_eventIndex = 8;
    guide.m_param1 = 1;
    placement->GetPlacementState().m_requests.push_back(skill);
    placement->GetPlacementState().m_requests.push_back(guide);
    Frame();
    EXPECT_NE(Requested(placement, 6), nullptr);
    EXPECT_NE(Requested(placement, 8), nullptr);
    EXPECT_EQ(Done(placement, DONE_SKILL_ZONE, 3), nullptr);
    // Element 3 of the guide point is its "set" flag: 0 until a guide point is handled, 1
    // afterwards.
    EXPECT_EQ(placement->GetGuidePoint()[3], 0.0f);

    FinishScript(placement);
    EXPECT_NE(Done(placement, DONE_TALK_WINDOW, 5), nullptr);
    // The player never walks into zone 6 or 8, so these done entries can come only from the pushed
    // requests, which stayed in the list while the window was open.
    Frames(2);
    EXPECT_NE(Done(placement, DONE_SKILL_ZONE, 3), nullptr) << "handled once the window closed";
    EXPECT_NE(Done(placement, DONE_GUIDE_POINT, 1), nullptr);
}

TEST_F(PlacementEvents, TalkWindowsFollowTheDifficultyAndTheLeader) {
    const struct {
        int32_t m_difficulty;  // "$difficulty"
        int32_t m_leader;      // "$player1"
        float m_x;             // where the player stands
        int32_t m_window;
        // Window 6 has p5=1 and plays at placement difficulty 3 but not at 2. That value is
        // $difficulty plus one, so INT32_MAX would overflow if one were added before limiting it;
        // the last two rows cover both extremes.
        bool m_plays;
    } cases[] = {
        {1, 0, 2000.0f, 6, false},  // MEDIUM: placement difficulty 2
        {2, 0, 2000.0f, 6, true},   // HARD: 3
        {2, 0, 2400.0f, 7, false},  // filter 2 leaves row 0 out
        {2, 1, 2400.0f, 7, true},
        {INT32_MAX, 0, 2000.0f, 6, true},   // a script's largest value: the top
        {INT32_MIN, 0, 2000.0f, 6, false},  // and its smallest: the bottom
    };
    for (const auto& c : cases) {
        VariableHandle("$difficulty").Set(c.m_difficulty);
        VariableHandle("$player1").Set(c.m_leader);
        // Each case gets its own placement. Windows 6 and 7 come up repeatedly, and a done entry
        // kept from an earlier case would use up the zone before it is tested.
        TPlacementCtrl* placement = Run("51");
        Stand(c.m_x, 0.0f, 0.0f);
        Frames(2);
        EXPECT_EQ(placement->GetPendingKind() == TPlacementCtrl::TRIGGER_TALK_WINDOW_END, c.m_plays) << c.m_window;
        // FinishScript asserts that a trigger is pending, so it may be called only for a window
        // that really plays.
        if (c.m_plays) FinishScript(placement);
        EXPECT_NE(Done(placement, DONE_TALK_WINDOW, c.m_window), nullptr) << "counted as shown either way";
        // Finishing the task and running a frame retires this placement before the next case adds
        // its own. The player is moved outside all the zones first, so the next placement does not
        // load with her still standing in one.
        placement->SetState(vor::TASK_FINISHED);
        Stand(9000.0f, 0.0f, 9000.0f);
        Frame();
    }
}

TEST_F(PlacementEvents, SkillZonesGrantNewSkillsShowTheirTipsAndAreUsedUp) {
    const struct {
        bool m_owned;
        int32_t m_leader;
        bool m_hudShows;
        // Means granted by this run. A skill owned beforehand counts as not granted, which is why
        // the check below combines the owner with !m_owned.
        bool m_granted;
        int32_t m_tips;
        bool m_usedUp;
    } cases[] = {
        {false, 0, true, true, 1, true},
        {true, 0, true, false, 0, true},   // owned already: no tip
        {false, 4, true, false, 0, true},  // a leader beyond row 3 gets nothing
        {false, 0, false, true, 0, false}, // the display cannot show it: tried again
    };
    for (const auto& c : cases) {
        VariableHandle("$player1").Set(c.m_leader);
        // Zero means nobody owns the skill and any other value means it is owned. Skill 2 is the
        // p4 of event 6, while 3, its p1, is the tip and the done parameter.
        SetVampSkillOwner(2, c.m_owned ? -1 : 0);
        m_hud.m_tips.clear();
        m_hud.m_accept = c.m_hudShows;
        TPlacementCtrl* placement = Run("51");
        Stand(3000.0f, 0.0f, 0.0f);
        Frames(2);
        EXPECT_EQ(GetVampSkillOwner(2) != 0 && !c.m_owned, c.m_granted);
        EXPECT_EQ(static_cast<int32_t>(m_hud.m_tips.size()), c.m_tips);
        EXPECT_EQ(Done(placement, DONE_SKILL_ZONE, 3) != nullptr, c.m_usedUp);
        // The request leaves the list only together with the done entry. In the last row both are
        // withheld, and that is what makes another try possible.
        EXPECT_EQ(Requested(placement, 6) == nullptr, c.m_usedUp);
        if (!c.m_hudShows) {
            // The skill granted on the first try still shows its tip.
            m_hud.m_accept = true;
            // By now the skill is owned, just as in the second row, which shows no tip. The retry
            // must still remember its own grant, or this tip would be lost.
            Frame();
            EXPECT_EQ(m_hud.m_tips.size(), 1u);
            EXPECT_NE(Done(placement, DONE_SKILL_ZONE, 3), nullptr);
        }
        placement->SetState(vor::TASK_FINISHED);
        Stand(9000.0f, 0.0f, 9000.0f);
        Frame();
    }
    m_hud.m_accept = true;
}

TEST_F(PlacementEvents, AGuidePointTurnsTheArrowToIt) {
    TPlacementCtrl* placement = Run("51");
    TUIArrow* arrow = placement->GetGuideArrow();
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->IsVisible());
    Stand(4000.0f, 0.0f, 0.0f);
    Frames(2);
    EXPECT_TRUE(arrow->IsVisible());
    EXPECT_EQ(placement->GetGuidePoint()[0], 4000.0f);
    EXPECT_EQ(placement->GetGuidePoint()[3], 1.0f);
    EXPECT_EQ(placement->GetPlacementState().m_guideSet, 1);
    EXPECT_NE(Done(placement, DONE_GUIDE_POINT, 1), nullptr);
    // The player is now 300 short of the point along z and outside its zone. The offset (0, 0,
    // 300) has unit direction (0, 0, 1), so the arrow goes on following the stored point after she
    // leaves.
    Stand(4000.0f, 0.0f, -300.0f);
    Frames(2);
    EXPECT_NEAR(arrow->GetDirection()[2], 1.0f, 1e-5f) << "toward the point, ahead of her";
}

TEST_F(PlacementEvents, AnExitWaitsForTheCrossUnlessItIsTakenAtOnce) {
    TPlacementCtrl* placement = Run("51");
    TAppearIcon* prompt = placement->GetAppearIcon();
    ASSERT_NE(prompt, nullptr);
    Stand(0.0f, 0.0f, -1000.0f);
    Frames(2);
    EXPECT_TRUE(prompt->IsShown()) << "same chapter: the prompt asks";
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
    // The press reaches the pad in the next Frame only, so exactly that frame must see the prompt
    // already up.
    PressCross();
    Frame();
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_EXIT);
    EXPECT_EQ(Var("$placement_end"), 1);
    // For event 9, $warp_id takes p1=4 and the next placement takes p4=52.
    EXPECT_EQ(Var("$warp_id"), 4);
    EXPECT_EQ(placement->GetNextPlacement(), 52);
    EXPECT_FALSE(CGameControl::IsEnablePause());

    // Leaving before the script confirms takes the choice back.
    Stand(0.0f, 0.0f, 0.0f);
    Frames(2);
    EXPECT_FALSE(prompt->IsShown());
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
    EXPECT_EQ(Var("$warp_id"), 0);
    EXPECT_EQ(placement->GetNextPlacement(), 0);
    EXPECT_TRUE(CGameControl::IsEnablePause());

    // Condition kind 9 leaves without asking.
    Stand(0.0f, 0.0f, -2000.0f);
    Frames(2);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_EXIT);
    EXPECT_FALSE(prompt->IsShown());
    EXPECT_EQ(placement->GetNextPlacement(), 52);
    // Event 10 has p1=0, so an exit to 52 with no warp id is the expected result here.
    EXPECT_EQ(Var("$warp_id"), 0);

    // A fence result on screen holds every exit back.
    Stand(0.0f, 0.0f, 0.0f);
    // Stepping out takes back the exit chosen above. Without it the status would already be
    // PLACE_EXIT and the check below could not tell whether the barrier result had any effect.
    Frames(2);
    int32_t screen = 0;
    CGameControl::SetBarrierResult(&screen);
    Stand(0.0f, 0.0f, -2000.0f);
    Frames(2);
    EXPECT_EQ(placement->GetPlaceStatus(), TPlacementCtrl::PLACE_RUNNING);
    // The pointer refers to a local variable, so it is cleared before that variable goes out of
    // scope.
    CGameControl::SetBarrierResult(nullptr);
}

}  // namespace
