// The practice mode on the sample data's first practice entry (its enemy is
// the sample enemy), after the party choice on the battle setting: the
// enemies on their circle, HP kept full, and a game over that ends the wave
// after five seconds without the game-over screen.
#include <cmath>
#include <string>

#include "GamePause.h"
#include "GameTables.h"
#include "ModeFixture.h"
#include "NameHash.h"
#include "Practice.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TEnemyCtrl.h"

namespace {

using modetest::ModeStage;

class PracticeMode : public ModeStage {
protected:
    void SetUp() override {
        ModeStage::SetUp();
        if (HasFatalFailure()) return;
        ResetPracticeRows();
        ParamNode* rows = GetPracticeRows();
        rows[4].m_value = 0;  // entry 0
        FitPracticeAppearances();
        rows[5].m_value = 3;  // three enemies
        rows[0].m_value = 0;  // HP kept full
        rows[9].m_value = 0;  // no music
        VariableHandle("$story_chr_select").Set(0);
        NeedBattleSetting();
    }
    void TearDown() override {
        ResetPracticeRows();
        ModeStage::TearDown();
    }
    TPractice* Start() {
        m_mode = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        auto* practice = static_cast<TPractice*>(m_mode->AddChild(new TPractice(false)));
        // The party is chosen first.
        EXPECT_TRUE(ChooseParty(practice));
        EXPECT_TRUE(StepUntil([&] { return practice->GetStep() == TPractice::Step::Running; }));
        return practice;
    }
    static TGamePause* Pause(TPractice* practice) {
        for (vor::Task* t = practice->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* pause = dynamic_cast<TGamePause*>(t)) return pause;
        return nullptr;
    }

    testsupport::EventRecorder* m_mode = nullptr;
};

TEST_F(PracticeMode, EnemiesStandOnTheCircleAndHpComesBackAfterASecond) {
    TPractice* practice = Start();
    ASSERT_EQ(practice->GetStep(), TPractice::Step::Running);
    // Placed when the actors next move.
    Step();
    EXPECT_TRUE(CGameControl::IsPracticeMode());
    ASSERT_TRUE(IsActorManagerAlive());
    const float angles[3] = {0.0f, 2.0096f, 4.1448f};
    for (int32_t j = 0; j < 3; ++j) {
        TActor* enemy = GetActorManager()->FindActor(CHash("enemy0"), j);
        ASSERT_NE(enemy, nullptr) << j;
        const float* at = enemy->GetWorldPosition();
        EXPECT_NEAR(at[0], std::sin(angles[j]) * 500.0f, 2.0f) << j;
        EXPECT_NEAR(at[2], std::cos(angles[j]) * 500.0f, 2.0f) << j;
    }
    EXPECT_EQ(GetActorManager()->FindActor(CHash("enemy0"), 3), nullptr);

    CPlayerStatusRef player(CGameControl::GetPlayerStatus());
    ASSERT_NE(player.Get(), nullptr);
    player.Get()->m_hp = player.GetMaxHp() * 0.5f;
    for (int32_t frame = 0; frame < 50; ++frame) Step();
    EXPECT_LT(player.GetHp(), player.GetMaxHp());
    for (int32_t frame = 0; frame < 20; ++frame) Step();
    EXPECT_EQ(player.GetHp(), player.GetMaxHp());
}

TEST_F(PracticeMode, AGameOverEndsTheWaveAfterFiveSecondsWithoutItsScreen) {
    TPractice* practice = Start();
    ASSERT_EQ(practice->GetStep(), TPractice::Step::Running);
    TGamePause* pause = Pause(practice);
    ASSERT_NE(pause, nullptr);
    CGameControl::SetGameOver();
    Step();
    EXPECT_EQ(practice->GetStep(), TPractice::Step::GameOverWait);
    EXPECT_FALSE(CGameControl::IsEnablePause());
    for (int32_t frame = 0; frame < 290; ++frame) Step();
    EXPECT_EQ(practice->GetStep(), TPractice::Step::GameOverWait);
    EXPECT_EQ(pause->GetStep(), TGamePause::Step::Watch);  // never "gameover"
    for (int32_t frame = 0; frame < 20; ++frame) Step();
    EXPECT_NE(practice->GetStep(), TPractice::Step::GameOverWait);
    // "practice/clear" ends the wave; the enemies come again.
    ASSERT_TRUE(StepUntil([&] { return practice->GetStep() == TPractice::Step::Running; }));
    EXPECT_FALSE(CGameControl::IsGameOver());
    EXPECT_NE(GetActorManager()->FindActor(CHash("enemy0"), 2), nullptr);
    EXPECT_TRUE(m_mode->m_events.empty());
}

// The menus left a pair in "$player1"/"$player2"; the choice brings all four
// heroines, each loaded once.
TEST_F(PracticeMode, TheChosenHeroinesHaveTheirActorsAndPlay) {
    TPractice* practice = Start();
    ASSERT_EQ(practice->GetStep(), TPractice::Step::Running);
    ExpectTheChosenPartyPlays();
    EXPECT_TRUE(m_mode->m_events.empty());
}

TEST_F(PracticeMode, GiveUpFromThePauseLeaves) {
    TPractice* practice = Start();
    ASSERT_EQ(practice->GetStep(), TPractice::Step::Running);
    practice->GetStage()->GetAgent()->PostEvent(171);
    Step();
    Step();
    ASSERT_EQ(m_mode->m_events.size(), 1u);
    EXPECT_EQ(m_mode->m_events[0], 0);
}

// Each wave's arena is the sample field with the gameplay camera: the first
// wave loads it, the next one finds it still in the stage slot.
TEST_F(PracticeMode, TheWavesPlayOnTheSampleFieldUnderTheGameplayCamera) {
    TPractice* practice = Start();
    ASSERT_EQ(practice->GetStep(), TPractice::Step::Running);
    ExpectTheSampleFieldUnderTheGameplayCamera();
    TField* field = TFieldManager::GetInstance()->GetField(int32_t(vor::CalcNameHash("stage")));
    ASSERT_NE(field, nullptr);
    // The wave ends (a game over, five seconds later); the next one comes on
    // the same field.
    CGameControl::SetGameOver();
    ASSERT_TRUE(StepUntil([&] { return practice->GetStep() == TPractice::Step::WaveEnd; }));
    ASSERT_TRUE(StepUntil([&] { return practice->GetStep() == TPractice::Step::Running; }));
    for (int32_t frame = 0; frame < 10; ++frame) Step();  // the wave's script runs again
    ExpectTheSampleFieldUnderTheGameplayCamera();
    EXPECT_EQ(TFieldManager::GetInstance()->GetField(int32_t(vor::CalcNameHash("stage"))), field) << "loaded once";
    EXPECT_TRUE(m_mode->m_events.empty());
}

}  // namespace
