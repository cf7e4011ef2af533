// The mission result: the steps of a cleared and of a failed mission, the
// code each outcome posts, the pause forbidden from construction to
// destruction (also across the fight's result screen, which allows it as it
// ends), and a cleared mission run through on the sample data.
#include <gtest/gtest.h>

#include <algorithm>

#include "../ctrl/MenuTestSupport.h"
#include "BarrierResult.h"
#include "GameControl.h"
#include "TAvsRun.h"
#include "TMissionResult.h"

namespace {

class MissionResultScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        for (const char* name : {"mission_clear", "barrier_result", "fadeout", "gameover"}) m_packages.push_back(name);
        VariableHandle("$restart_or_giveup").Set(0);
        VariableHandle("$result_mouse").Set(0);
        CGameControl::SetEnablePause(true);
    }
    void TearDown() override {
        MenuScreen::TearDown();
        VariableHandle("$restart_or_giveup").Set(0);
        VariableHandle("$result_mouse").Set(0);
    }

    CGameControl m_control;  // where the pause is allowed or not
};

TEST_F(MissionResultScreen, AFailedMissionRestartsOnlyWhenTheGameOverLayoutSaysSo) {
    {
        TMissionResult result(1);
        EXPECT_FALSE(CGameControl::IsEnablePause());
        VariableHandle("$restart_or_giveup").Set(0);
        EXPECT_EQ(result.GetResultCode(), TMissionResult::RESULT_LEAVE);
        VariableHandle("$restart_or_giveup").Set(1);
        EXPECT_EQ(result.GetResultCode(), TMissionResult::RESULT_RESTART);
        VariableHandle("$restart_or_giveup").Set(2);
        EXPECT_EQ(result.GetResultCode(), TMissionResult::RESULT_LEAVE);
    }
    EXPECT_TRUE(CGameControl::IsEnablePause()) << "allowed again by the destructor";
    TMissionResult cleared(0);
    VariableHandle("$restart_or_giveup").Set(1);
    EXPECT_EQ(cleared.GetResultCode(), TMissionResult::RESULT_LEAVE) << "a cleared mission always leaves";
}

TEST_F(MissionResultScreen, OnlyTheFirstStepStartsAndTheOthersWait) {
    {
        TMissionResult failed(1);
        failed.Init();
        ASSERT_EQ(failed.GetStepCount(), 1);
        EXPECT_STREQ(static_cast<TAvsRun*>(failed.GetStep(0))->GetName(), "gameover");
        EXPECT_EQ(failed.GetStep(0)->GetParent(), &failed);
    }
    {
        TMissionResult cleared(0);
        cleared.Init();
        ASSERT_EQ(cleared.GetStepCount(), 3);
        EXPECT_STREQ(static_cast<TAvsRun*>(cleared.GetStep(0))->GetName(), "mission_clear");
        auto* fight = dynamic_cast<TBarrierResult*>(cleared.GetStep(1));
        ASSERT_NE(fight, nullptr);
        EXPECT_EQ(fight->GetMode(), BARRIER_RESULT_MISSION);
        EXPECT_STREQ(static_cast<TAvsRun*>(cleared.GetStep(2))->GetName(), "fadeout");
        EXPECT_EQ(cleared.GetRunningStep(), 0);
        EXPECT_EQ(fight->GetParent(), nullptr) << "not in the tree before its turn";
        // Going early, the sequence deletes the steps that never started.
    }
    EXPECT_TRUE(CGameControl::IsEnablePause());
}

TEST_F(MissionResultScreen, AClearedMissionRunsItsStepsWithThePauseForbiddenAndLeaves) {
    VariableHandle("$restart_or_giveup").Set(1);
    auto* result = static_cast<TMissionResult*>(m_root->AddChild(new TMissionResult(0)));
    m_root->m_events.clear();
    int32_t frame = 0;
    int32_t stepsSeen = 0;
    int32_t allowedOutsideTheFight = 0;
    int32_t framesAfterTheFight = 0;
    ASSERT_TRUE(FramesUntil([&] {
        if (!m_root->m_events.empty()) return true;
        const int32_t step = result->GetRunningStep();
        stepsSeen = std::max(stepsSeen, step + 1);
        if (step == 2) ++framesAfterTheFight;
        // The fight's screen allows the pause at its rating and as it ends
        // (its own rule); the sequence takes it back by its next update.
        const bool fightAllows = step == 1 || framesAfterTheFight == 1;
        if (CGameControl::IsEnablePause() && !fightAllows) ++allowedOutsideTheFight;
        // Decide now and then moves the layouts on.
        Frame(++frame % 20 == 0 ? uint32_t(vor::PAD_CROSS) : 0u);
        return false;
    }));
    // (The last layout may end in the frame it starts.)
    EXPECT_GE(stepsSeen, 2);
    EXPECT_EQ(allowedOutsideTheFight, 0);
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{TMissionResult::RESULT_LEAVE});
    Frame(0);
    EXPECT_TRUE(CGameControl::IsEnablePause());
}

TEST_F(MissionResultScreen, ANewLeftClickIsPassedToTheLayouts) {
    // The clear layout lasts a moment and reads the click.
    auto* result = static_cast<TMissionResult*>(m_root->AddChild(new TMissionResult(0)));
    Frame(0);
    EXPECT_EQ(VariableHandle("$result_mouse").Get(), 0);
    m_mouse.m_game.m_current.m_pressed = 1;
    Frame(0);
    m_mouse.m_game.m_current.m_pressed = 0;
    EXPECT_EQ(VariableHandle("$result_mouse").Get(), 1);
    result->SetState(vor::TASK_FINISHED);
    Frame(0);
}

}  // namespace
