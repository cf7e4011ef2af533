// A mission played from the mission select to each of its ends and back to
// the menus, on the sample data: the test stands for the start-up flow (the
// menu scene at the missions, the game's mode maker for the chosen code, the
// scene again once the mode has ended), and the pad plays the rest.
#include <memory>
#include <string>
#include <vector>

#include "../menu/ctrl/MenuTestSupport.h"
#include "BarrierResult.h"
#include "GameModes.h"
#include "GamePause.h"
#include "MissionMode.h"
#include "ModeFixture.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "StageCodes.h"
#include "TMenuInit.h"
#include "TMenuWindow.h"
#include "TMissionResult.h"
#include "TMissionSelect.h"
#include "TPauseMenu.h"
#include "TTextBankCtrl.h"

namespace {

using modetest::ModeStage;
using menutest::Find;

constexpr int32_t kMenuCodeMission = 4;
constexpr int32_t kReturnToMissions = 3;
// The fourth mission: twenty defeated without being hit.
constexpr int32_t kMission = 4;

class MissionFlow : public ModeStage {
protected:
    void SetUp() override {
        ModeStage::SetUp();
        if (HasFatalFailure()) return;
        Run(new TTextBankCtrl(1), m_root->m_events.size() + 1);
        menutest::ResetProgress();
        menutest::ResetMenuState();
        NeedBattleSetting();
        for (const char* package : {"menu_ctrl", "mainmenu_frame", "mainmenu", "prise_window", "mission_select",
                                    "mission_clear", "barrier_result", "fadeout", "chapter_mission"})
            m_packages.push_back(package);
        // Missions 1 to 3 of the first difficulty cleared; the select comes
        // up on the fourth, the last one chosen.
        for (int32_t m = 0; m < kMission - 1; ++m) GetMissionRecord(1, m)->m_time = 6000;
        VariableHandle("$last_mission_select").Set(kMission);
        VariableHandle("$last_difficulty").Set(1);
        for (const char* name : {"$mission", "$difficulty", "$mission_counts", "$mission_setting", "$mission_clear_type",
                                 "$story_chr_select", "$menu_chr", "$menu_mode", "$playerload_all"})
            VariableHandle(name).Set(0);
        m_root->m_events.clear();
    }
    void TearDown() override {
        ModeStage::TearDown();
        menutest::ResetProgress();
        menutest::ResetMenuState();
    }

    // As the start-up flow brings the menus back after a mission: the menu
    // scene at the missions, its menus started once it has loaded. True
    // once the mission select takes input (windows before it are answered).
    bool OpenMissionSelect() {
        m_root->m_events.clear();
        m_scene = static_cast<TMenuInit*>(m_root->AddChild(new TMenuInit(kReturnToMissions)));
        if (!StepUntil([&] { return !m_root->m_events.empty(); })) return false;
        m_root->m_events.clear();
        m_scene->StartMenu();
        return StepUntil([&] {
            TMenuWindow* window = Find<TMenuWindow>(m_scene->GetFirstChild());
            if (window != nullptr && window->GetWindowState() == TMenuWindow::STATE_INPUT) Step(vor::PAD_CROSS);
            m_select = Find<TMissionSelect>(m_scene->GetFirstChild());
            return m_select != nullptr && m_select->GetScreenState() == TMissionSelect::STATE_INPUT;
        });
    }

    // Decide on the centre mission and answer yes: the scene ends with the
    // mission's code, and the game's mode maker makes the mode of it.
    TMissionMode* StartMission() {
        EXPECT_EQ(m_select->GetCurrent(), kMission - 1) << "the select is on the mission last chosen";
        Step(vor::PAD_CROSS);
        EXPECT_EQ(m_select->GetScreenState(), TMissionSelect::STATE_QUESTION);
        if (!StepUntil([&] {
                TMenuWindow* window = Find<TMenuWindow>(m_select->GetFirstChild());
                return window != nullptr && window->GetWindowState() == TMenuWindow::STATE_INPUT;
            }))
            return nullptr;
        Step(vor::PAD_CROSS);
        Step();
        if (!StepUntil([&] { return !m_root->m_events.empty(); })) return nullptr;
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kMenuCodeMission});
        Step();
        EXPECT_EQ(Find<TMenuInit>(m_root->GetFirstChild()), nullptr) << "the scene ends with the choice";
        EXPECT_EQ(VariableHandle("$mission").Get(), kMission);
        EXPECT_EQ(VariableHandle("$difficulty").Get(), 1);
        m_root->m_events.clear();
        auto* mode = dynamic_cast<TMissionMode*>(MakeGameMode(kMenuCodeMission));
        EXPECT_NE(mode, nullptr);
        if (mode != nullptr) m_root->AddChild(mode);
        return mode;
    }

    // The party is chosen and the stage plays with the pause and the check.
    bool UntilPlaying(TMissionMode* mode) {
        return StepUntil([&] { return mode->GetStep() == TMissionMode::Step::Playing; }) &&
               Child<TGamePause>(mode) != nullptr && Child<TMissionClearCheck>(mode) != nullptr;
    }

    // Frames with the decide button pressed every other one (the result's
    // screens move on with it) until done holds.
    template <class Done>
    bool PressUntil(Done done) {
        for (int32_t frame = 0; !done(); ++frame) {
            if (frame == kWaitFrames) return false;
            Step(frame % 2 == 0 ? vor::PAD_CROSS : 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The mode has ended with one 0 to the flow, taking its stage along.
    void ExpectTheModeLeft() {
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
        Step();
        EXPECT_EQ(Find<TMissionMode>(m_root->GetFirstChild()), nullptr);
        EXPECT_EQ(Find<TGameInit>(m_root->GetFirstChild()), nullptr);
    }

    // The pause menu's choice, as its layout leaves it when it closes.
    void ChooseFromThePauseMenu(TGamePause* pause, int32_t result) {
        TPauseMenu* menu = Child<TPauseMenu>(pause);
        ASSERT_NE(menu, nullptr);
        menu->Unlink();
        delete menu;
        VariableHandle("$pause_result").Set(result);
        pause->PostEvent(0);
        Step();
    }

    template <class T>
    static T* Child(vor::Task* parent) {
        for (vor::Task* t = parent->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* found = dynamic_cast<T*>(t)) return found;
        return nullptr;
    }

    TMenuInit* m_scene = nullptr;
    TMissionSelect* m_select = nullptr;
};

// Cleared: the result's screens, the fight's result among them, then the
// menus. A clear never retries, whatever the game-over choice last was; the
// player tries it again from the select, where it comes up again.
TEST_F(MissionFlow, AClearedMissionLeavesThroughItsResultAndIsChosenAgain) {
    for (int32_t play = 0; play < 2; ++play) {
        SCOPED_TRACE(play);
        ASSERT_TRUE(OpenMissionSelect());
        TMissionMode* mode = StartMission();
        ASSERT_NE(mode, nullptr);
        ASSERT_TRUE(ChooseParty(mode));
        ASSERT_TRUE(UntilPlaying(mode));
        EXPECT_EQ(VariableHandle("$mission_clear_type").Get(), 3);
        EXPECT_EQ(VariableHandle("$mission_clear_value").Get(), 20);
        VariableHandle("$restart_or_giveup").Set(1);
        VariableHandle("$mission_counts").Set(20);
        ASSERT_TRUE(StepUntil([&] { return Child<TMissionResult>(mode) != nullptr; })) << "not cleared";
        EXPECT_EQ(int(mode->GetStep()), int(TMissionMode::Step::Result));
        bool fightResult = false, suspended = false;
        TGameInit* stage = mode->GetStage();
        ASSERT_TRUE(PressUntil([&] {
            // The mode and its stage are gone once it has posted.
            if (!m_root->m_events.empty()) return true;
            fightResult = fightResult || Find<TBarrierResult>(mode->GetFirstChild()) != nullptr;
            suspended = suspended || (stage->GetState() & vor::TASK_SUSPENDED) != 0;
            return false;
        })) << "the cleared mission never left, at step " << int(mode->GetStep());
        EXPECT_TRUE(fightResult);
        EXPECT_TRUE(suspended) << "the stage stands still under the fight's result, and the upload starts";
        ExpectTheModeLeft();
    }
    ASSERT_TRUE(OpenMissionSelect());
}

// Failed: the player is hit, the game over's decide tries the mission
// again, and giving up from the pause menu leads back to the select.
TEST_F(MissionFlow, AFailedMissionIsTriedAgainThenGivenUpFromThePauseMenu) {
    ASSERT_TRUE(OpenMissionSelect());
    TMissionMode* mode = StartMission();
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(ChooseParty(mode));
    ASSERT_TRUE(UntilPlaying(mode));
    ASSERT_NE(GetScoreBlock(), nullptr);
    GetScoreBlock()->m_current.m_hitsTaken = 1;
    ASSERT_TRUE(StepUntil([&] { return Child<TMissionResult>(mode) != nullptr; })) << "not failed";
    TGameInit* failed = mode->GetStage();
    EXPECT_NE(failed->GetState() & vor::TASK_SUSPENDED, 0) << "the stage stands still under the game over";
    ASSERT_TRUE(PressUntil([&] { return mode->GetStage() != failed; })) << "the game over never retried";
    EXPECT_EQ(mode->GetStage()->GetScriptName(), "mission/mission04");
    ASSERT_TRUE(UntilPlaying(mode));
    for (int32_t frame = 0; frame < 30; ++frame) Step();
    EXPECT_EQ(int(mode->GetStep()), int(TMissionMode::Step::Playing)) << "the try again starts unhit";
    EXPECT_TRUE(m_root->m_events.empty());

    TGamePause* pause = Child<TGamePause>(mode);
    ASSERT_NE(pause, nullptr);
    Step(vor::PAD_START);
    ASSERT_EQ(int(pause->GetStep()), int(TGamePause::Step::PauseMenu));
    ChooseFromThePauseMenu(pause, 6);
    ASSERT_TRUE(StepUntil([&] { return !m_root->m_events.empty(); }))
        << "the mission never left after the give-up, at step " << int(mode->GetStep());
    ExpectTheModeLeft();
    ASSERT_TRUE(OpenMissionSelect());
}

// A failed mission's game over gives up with cancel: the menus.
TEST_F(MissionFlow, GivingUpOnTheGameOverLeadsBackToTheMissionSelect) {
    ASSERT_TRUE(OpenMissionSelect());
    TMissionMode* mode = StartMission();
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(ChooseParty(mode));
    ASSERT_TRUE(UntilPlaying(mode));
    ASSERT_NE(GetScoreBlock(), nullptr);
    GetScoreBlock()->m_current.m_hitsTaken = 1;
    ASSERT_TRUE(StepUntil([&] { return Child<TMissionResult>(mode) != nullptr; })) << "not failed";
    for (int32_t frame = 0; m_root->m_events.empty(); ++frame) {
        ASSERT_LT(frame, kWaitFrames) << "the game over never left, at step " << int(mode->GetStep());
        Step(frame % 2 == 0 ? vor::PAD_CIRCLE : 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ExpectTheModeLeft();
    ASSERT_TRUE(OpenMissionSelect());
}

// One code waits per task: a script's or the upload's end in the same frame
// as a verdict or the result's choice does not overwrite it.
TEST_F(MissionFlow, APlainCodeDoesNotOverwriteAPendingStageCode) {
    struct Case {
        vor::TaskEventCode first, second, kept;
    } cases[] = {
        {STAGE_GIVE_UP, 0, STAGE_GIVE_UP},
        {STAGE_RESTART, 1, STAGE_RESTART},
        {STAGE_MISSION_CLEARED, 0, STAGE_MISSION_CLEARED},
        {STAGE_MISSION_FAILED, -1, STAGE_MISSION_FAILED},
        {0, STAGE_GIVE_UP, STAGE_GIVE_UP},
        {1, 0, 0},
        {STAGE_MISSION_FAILED, STAGE_GIVE_UP, STAGE_GIVE_UP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        const std::unique_ptr<TMissionMode> mode(new TMissionMode);
        mode->PostEvent(c.first);
        mode->PostEvent(c.second);
        EXPECT_TRUE(mode->IsEventPending());
        EXPECT_EQ(mode->GetEventCode(), c.kept);
    }
}

}  // namespace
