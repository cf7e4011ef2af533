// The mission mode from its start: the party is chosen on the battle setting,
// then the chosen mission's script sets it up and the stage plays with the
// pause and the clear check beside it.
#include "GamePause.h"
#include "MissionMode.h"
#include "ModeFixture.h"

namespace {

using modetest::ModeStage;

class MissionModeStage : public ModeStage {
protected:
    void SetUp() override {
        ModeStage::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"$story_chr_select", "$mission", "$mission_setting", "$mission_clear_type"})
            VariableHandle(name).Set(0);
        NeedBattleSetting();
    }
    template <class T>
    static T* Child(vor::Task* parent) {
        for (vor::Task* t = parent->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* found = dynamic_cast<T*>(t)) return found;
        return nullptr;
    }
};

TEST_F(MissionModeStage, ThePartyIsChosenBeforeTheMissionIsSetUp) {
    auto* mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    auto* mission = static_cast<TMissionMode*>(mode->AddChild(new TMissionMode));
    EXPECT_EQ(VariableHandle("$player1").Get(), -1);
    ASSERT_TRUE(ChooseParty(mission));
    EXPECT_EQ(VariableHandle("$mission_clear_type").Get(), 0) << "not set up before the choice";
    ASSERT_TRUE(StepUntil([&] { return mission->GetStep() == TMissionMode::Step::Playing; }));
    // Mission 0: every group of the stage defeated.
    EXPECT_EQ(VariableHandle("$mission_clear_type").Get(), 1);
    EXPECT_NE(Child<TGamePause>(mission), nullptr);
    EXPECT_NE(Child<TMissionClearCheck>(mission), nullptr);
    EXPECT_TRUE(mode->m_events.empty());
}

// A mission has no party before its choice: the chosen heroines are loaded
// for it (once each, though the menus left a partner in "$player2").
TEST_F(MissionModeStage, TheMissionStartsWithTheChosenHeroines) {
    VariableHandle("$player2").Set(2);
    auto* mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    auto* mission = static_cast<TMissionMode*>(mode->AddChild(new TMissionMode));
    ASSERT_TRUE(ChooseParty(mission));
    ASSERT_TRUE(StepUntil([&] { return mission->GetStep() == TMissionMode::Step::Playing; }));
    ExpectTheChosenPartyPlays();
    EXPECT_TRUE(mode->m_events.empty());
}

// The mission's stage is played on the sample field: the mission script
// loads it into the stage slot and hands the view to the gameplay camera.
TEST_F(MissionModeStage, TheMissionPlaysOnTheSampleFieldUnderTheGameplayCamera) {
    auto* mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    auto* mission = static_cast<TMissionMode*>(mode->AddChild(new TMissionMode));
    ASSERT_TRUE(ChooseParty(mission));
    ASSERT_TRUE(StepUntil([&] { return mission->GetStep() == TMissionMode::Step::Playing; }));
    ExpectTheSampleFieldUnderTheGameplayCamera();
    EXPECT_TRUE(mode->m_events.empty());
}

}  // namespace
