// The mission's clear check, frame by frame, from its variables (no display
// lives here: the chain and hit counters read 0), and the practice enemies'
// places without a position table.
#include <gtest/gtest.h>

#include <vector>

#include "GameControl.h"
#include "HudRecorder.h"
#include "MissionMode.h"
#include "MissionTarget.h"
#include "Practice.h"
#include "PlacementState.h"
#include "ProgressTables.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "StageCodes.h"
#include "TaskTestSupport.h"

namespace {

// Calls Evaluate directly on a check that is not in a task tree, so a test sets the variables and
// reads the verdict at once: 0 undecided, 1 cleared, -1 failed. The script variables and the
// mission target are reached through global calls, so set-up resets them and one test's mission
// can't leak into the next.
class MissionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        m_control = new CGameControl;
        SetMissionTarget(nullptr);
        for (const char* name : {"$mission_clear_type", "$mission_clear_value", "$mission_condition", "$mission_param",
                                 "$mission_counts"})
            VariableHandle(name).Set(0);
    }
    void TearDown() override {
        // A test's PlacementState is a local that is gone by now, so the target must not keep
        // pointing at it.
        SetMissionTarget(nullptr);
        delete m_control;
    }
    static void Set(const char* name, int32_t value) { VariableHandle(name).Set(value); }
    static void Mission(int32_t type, int32_t value, int32_t condition, int32_t param) {
        Set("$mission_clear_type", type);
        Set("$mission_clear_value", value);
        Set("$mission_condition", condition);
        Set("$mission_param", param);
    }

    CGameControl* m_control = nullptr;
    TMissionClearCheck m_check;
};

TEST_F(MissionCheck, AHoldOutClearsWhenTheCountdownIsExactlyZero) {
    // The clear value 60 plays no part in the verdict here: 0.5 left gives 0, and 0.0 gives 1.
    Mission(9, 60, 0, 0);
    CGameControl::GetData()->m_missionCountdown = 0.5f;
    EXPECT_EQ(m_check.Evaluate(), 0);
    CGameControl::GetData()->m_missionCountdown = 0.0f;
    EXPECT_EQ(m_check.Evaluate(), 1);
}

TEST_F(MissionCheck, ConditionFourCountsAClearOnlyWithTheChainUp) {
    // Five defeated, the chain below ten (no display: 0): not yet.
    Mission(3, 5, 4, 10);
    Set("$mission_counts", 5);
    PlacementState state;
    state.m_groups.push_back({});
    // One group of kind 1 is enough for AnyEnemyGroupRunning; the assert below secures that
    // premise, since with no group running the unmet chain would give -1 instead of 0.
    state.m_groups.back().m_kind = 1;
    ASSERT_TRUE(state.AnyEnemyGroupRunning());
    SetMissionTarget(&state);
    EXPECT_EQ(m_check.Evaluate(), 0);
    EXPECT_EQ(m_check.Evaluate(), 0);  // and again the next frame
    // With the chain at or above the parameter (0 here) the clear counts.
    Set("$mission_param", 0);
    EXPECT_EQ(m_check.Evaluate(), 1);
    // No group left fights: failed, unless cleared in the same frame.
    state.m_groups.clear();
    // The groups are gone, but the count is 5 of 5 and the chain 0 meets the parameter 0, so the
    // clear wins over the failure.
    EXPECT_EQ(m_check.Evaluate(), 1);
    Set("$mission_param", 10);
    // The count still stands at 5 of 5, yet the chain 0 is below 10 and no group is left to raise
    // it.
    EXPECT_EQ(m_check.Evaluate(), -1);
}

struct CheckCase {
    int32_t type, value, condition, param, counts;
    bool target, groupRunning;
    int32_t verdict;
};

TEST_F(MissionCheck, ClearTypesAndConditions) {
    // Columns are type, value, condition, param, counts, target, groupRunning, verdict. In the
    // condition 5 rows the hit counter reads 0 against a parameter of 1: a count of 1 of 1 is held
    // back while a group runs, and without one the mission fails.
    const CheckCase cases[] = {
        // Type 1: every group gone; no target never clears.
        {1, 0, 0, 0, 0, true, true, 0},
        {1, 0, 0, 0, 0, true, false, 1},
        {1, 0, 0, 0, 0, false, false, 0},
        // Counted types.
        {3, 5, 0, 0, 4, false, false, 0},
        {5, 5, 0, 0, 5, false, false, 1},
        {8, 5, 0, 0, 6, false, false, 1},
        // 6, 7, 10 fail once the groups are gone, never without a target.
        {6, 5, 0, 0, 4, true, false, -1},
        {7, 5, 0, 0, 4, true, true, 0},
        {10, 5, 0, 0, 4, false, false, 0},
        {10, 5, 0, 0, 5, true, false, 1},
        // 0, 11 and others never clear.
        {0, 0, 0, 0, 9, true, false, 0},
        {11, 0, 0, 0, 9, true, false, 0},
        // Condition 5 as condition 4, on the hit counter.
        {3, 1, 5, 1, 1, true, true, 0},
        {3, 1, 5, 1, 0, true, false, -1},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " condition " << c.condition << " counts " << c.counts);
        Mission(c.type, c.value, c.condition, c.param);
        Set("$mission_counts", c.counts);
        PlacementState state;
        if (c.groupRunning) {
            state.m_groups.push_back({});
            state.m_groups.back().m_kind = 1;
        }
        SetMissionTarget(c.target ? &state : nullptr);
        EXPECT_EQ(m_check.Evaluate(), c.verdict);
        // The state ends with this pass, so the target is dropped first.
        SetMissionTarget(nullptr);
    }
}

// For type 2 Evaluate copies the placement's kill count into "$mission_counts" and compares that
// with the clear value: 2 of 3 gives 0, 3 of 3 gives 1.
TEST_F(MissionCheck, TypeTwoCountsThePlacementsKills) {
    Mission(2, 3, 0, 0);
    PlacementState state;
    state.m_killCount = 2;
    SetMissionTarget(&state);
    EXPECT_EQ(m_check.Evaluate(), 0);
    EXPECT_EQ(VariableHandle("$mission_counts").Get(), 2);
    state.m_killCount = 3;
    EXPECT_EQ(m_check.Evaluate(), 1);
    // Without a target the count keeps its last value.
    SetMissionTarget(nullptr);
    // 1 differs from the 3 kills just counted, so a stale copy from the placement would show.
    Set("$mission_counts", 1);
    EXPECT_EQ(m_check.Evaluate(), 0);
    EXPECT_EQ(VariableHandle("$mission_counts").Get(), 1);
}

TEST_F(MissionCheck, ConditionsOneThreeAndSevenFail) {
    // GetScoreBlock needs a living score manager, so this one is kept until the end of the test.
    auto* score = new TScoreManager(SCORE_KIND_MISSION);
    // 99 is out of reach with the count at 0, so the type can't clear and a verdict other than 0
    // comes from the condition.
    Mission(3, 99, 1, 0);
    ASSERT_NE(GetScoreBlock(), nullptr);
    GetScoreBlock()->m_current.m_hitsTaken = 0;
    EXPECT_EQ(m_check.Evaluate(), 0);
    GetScoreBlock()->m_current.m_hitsTaken = 1;
    EXPECT_EQ(m_check.Evaluate(), -1);
    GetScoreBlock()->m_current.m_hitsTaken = 0;

    Mission(3, 99, 3, 30);
    CGameControl::GetData()->m_missionCountdown = 1.0f;
    EXPECT_EQ(m_check.Evaluate(), 0);
    // The zero that clears a type 9 mission fails one under condition 3.
    CGameControl::GetData()->m_missionCountdown = 0.0f;
    EXPECT_EQ(m_check.Evaluate(), -1);

    Mission(3, 99, 7, 0);
    CGameControl::GetData()->m_missionCountdown = 1.0f;
    // One full gauge in the party is enough to fail condition 7; 0.99 is still allowed.
    PlayerStatus* member = CGameControl::GetPartyStatus(2);
    ASSERT_NE(member, nullptr);
    const float kept = member->m_berserkGauge;
    member->m_berserkGauge = 0.99f;
    EXPECT_EQ(m_check.Evaluate(), 0);
    member->m_berserkGauge = 1.0f;
    EXPECT_EQ(m_check.Evaluate(), -1);
    member->m_berserkGauge = kept;
    delete score;
}

// The check as the mission runs it: a task under the stage, started by
// "$mission_setting" once the display can show its tips, judging each frame.
class MissionCheckRun : public MissionCheck {
protected:
    void SetUp() override {
        MissionCheck::SetUp();
        Set("$mission_setting", 1);
        Set("$player1", 0);
        CGameControl::InitParty();
    }
    void TearDown() override {
        // The task tree goes before the base tear-down deletes the game control, so no task
        // outlives it.
        delete m_root;
        MissionCheck::TearDown();
    }
    TMissionClearCheck* Start() {
        auto* check = static_cast<TMissionClearCheck*>(m_root->AddChild(new TMissionClearCheck));
        // The first frame starts the check, which is why "$mission_setting" has to be set
        // beforehand.
        Frames(1);
        EXPECT_TRUE(check->IsStarted());
        return check;
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    static float Hp() { return CGameControl::GetPlayerStatus()->m_hp; }

    testsupport::HudRecorder m_hud;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
};

TEST_F(MissionCheckRun, ConditionFiveJudgesTheDisplaysHitsWhenTheGroupsAreGone) {
    // Two and three hits lie on either side of the parameter 3: type 1 is met once the groups are
    // gone, and the hits alone decide between cleared and failed.
    for (int32_t hits : {2, 3}) {
        SCOPED_TRACE(hits);
        // Both passes share one recorder and one root, so hits and events of the first must not
        // count in the second.
        m_hud.m_hitFlags.clear();
        m_root->m_events.clear();
        Mission(1, 0, 5, 3);
        Set("$mission_setting", 1);
        PlacementState state;
        state.m_groups.push_back({});
        state.m_groups.back().m_kind = 1;
        SetMissionTarget(&state);
        Start();
        for (int32_t i = 0; i < hits; ++i) AddHudHit(0);
        Frames(2);
        EXPECT_TRUE(m_root->m_events.empty()) << "a group still fights";
        state.m_groups.clear();
        Frames(1);
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{hits >= 3 ? STAGE_MISSION_CLEARED : STAGE_MISSION_FAILED});
        EXPECT_EQ(m_root->GetFirstChild(), nullptr) << "the check ends with its verdict";
        SetMissionTarget(nullptr);
    }
}

TEST_F(MissionCheckRun, ConditionEightDrainsHealthOutsideThePausesWithoutAHit) {
    const std::vector<uint8_t> prizes = progresstools::WriteQuestPrizeTable(progresstools::SampleQuestPrizes());
    ASSERT_TRUE(LoadQuestPrizeTable(prizes.data(), prizes.size()));
    std::vector<uint8_t> quests(GetQuestSaveSize());
    // Keeps the quest progress so that the end of the test can put it back after raising a
    // counter.
    SaveQuestData(quests.data());
    ResetHitCounterA();
    const int32_t noHitClears = GetQuestCounter(26);

    Mission(9, 60, 8, 0);  // hold out a minute, draining
    Start();
    const float start = Hp();
    Frames(10);
    // Ten steps of 0.00025 take 0.0025. The tolerance is a twenty-fifth of one step, so a frame
    // too many or too few would show.
    EXPECT_NEAR(Hp(), start - 10 * 0.00025f, 1e-5f);
    for (int32_t pause : {PAUSE_QTK_CRACK, PAUSE_EFFECTS}) {
        CGameControl::SetPauseFlags(pause);
        const float held = Hp();
        Frames(5);
        EXPECT_EQ(Hp(), held) << "pause " << pause;
    }
    CGameControl::SetPauseFlags(0);
    // A further step of 0.00025 would take 0.0002 below zero; the drain leaves it untouched, so it
    // can't kill the player.
    CGameControl::GetPlayerStatus()->m_hp = 0.0002f;  // below one step
    Frames(3);
    EXPECT_EQ(Hp(), 0.0002f);
    EXPECT_TRUE(m_root->m_events.empty());

    // The no-hit counter 26 rises here because the hit counter, reset before the drain, is still
    // at zero.
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), noHitClears + 1) << "the drain took no hit";
    LoadQuestData(quests.data());
}

TEST(PracticeEnemies, StandOnTheCircleAtTheirAngles) {
    EXPECT_FLOAT_EQ(PracticeEnemyAngle(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(PracticeEnemyAngle(1, 3), 2.0096f);
    EXPECT_FLOAT_EQ(PracticeEnemyAngle(2, 3), 4.1448f);
    EXPECT_FLOAT_EQ(PracticeEnemyAngle(1, 2), 3.14f);
    EXPECT_FLOAT_EQ(PracticeEnemyAngle(0, 0), 0.0f);
}

}  // namespace
