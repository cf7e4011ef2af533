// The pause at a statue: the start button opens the statue menu (the battle
// setting in its statue mode) instead of the pause menu and counts quest 11
// for that statue; holding L1 and pressing R1 purifies the party there.
#include <gtest/gtest.h>

#include "../placement/task/StageActorsFixture.h"
#include "GamePause.h"
#include "GimmickWriter.h"
#include "MegamiCtrl.h"
#include "Pad.h"
#include "PadSlot.h"
#include "RecordData.h"
#include "TBattleSetting.h"
#include "THUD.h"
#include "TPauseMenu.h"

namespace {

class PauseAtStatue : public stagetest::StageActors {
protected:
    void SetUp() override {
        stagetest::StageActors::SetUp();
        // The statue visits are the quest's own record: none seen yet.
        m_savedQuests = *GetQuestData();
        *GetQuestData() = QuestProgress{};
        m_control = new CGameControl;
        zodivtools::FnameWriter table;
        gimmicktools::AddStatueRow(table, "obj/megami.cat");
        UseTable(table);
        WritePackage("obj/megami.cat", gimmicktools::MakeSampleStatue());
        m_events = Placement("event type=1400 pos=0,0,0 rot=0 id=901\n");
        m_statues = static_cast<TMegamiCtrl*>(m_root->AddChild(new TMegamiCtrl(m_events.get(), nullptr, 2)));
        ASSERT_GE(RunUntil([&] { return !m_root->m_events.empty(); }), 0);
        m_statues->SetStatuesVisible(true);
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, &m_system);
        m_player = Party({0, 2}, {true, false})[0];
        ASSERT_NE(m_player, nullptr);
        m_pause = static_cast<TGamePause*>(m_root->AddChild(new TGamePause(nullptr)));
        // No layout scripts here: the display goes before it would wait for one.
        for (vor::Task* t = m_pause->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            if (dynamic_cast<THUD*>(t) == nullptr) continue;
            t->Unlink();
            delete t;
            break;
        }
        Frames(1);
        ASSERT_TRUE(CGameControl::IsEnablePause());
    }
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        stagetest::StageActors::TearDown();
        delete m_control;
        *GetQuestData() = m_savedQuests;
    }
    // One frame with these buttons held, the second set newly pressed.
    void Press(uint32_t held, uint32_t pressed) {
        for (vor::PadState* pad : {&m_pad, &m_unmapped}) {
            pad->m_held = held | pressed;
            pad->m_pressed = pad->m_repeat = pressed;
        }
        Frames(1);
        for (vor::PadState* pad : {&m_pad, &m_unmapped}) pad->m_held = pad->m_pressed = pad->m_repeat = 0;
    }
    TBattleSetting* StatueMenu() const {
        for (vor::Task* t = m_pause->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (auto* screen = dynamic_cast<TBattleSetting*>(t)) return screen;
        return nullptr;
    }
    bool MenuOpen() const {
        for (vor::Task* t = m_pause->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
            if (dynamic_cast<TPauseMenu*>(t) != nullptr) return true;
        return false;
    }

    CGameControl* m_control = nullptr;
    QuestProgress m_savedQuests{};
    std::unique_ptr<CPlacementData> m_events;
    TMegamiCtrl* m_statues = nullptr;
    TActor* m_player = nullptr;
    TGamePause* m_pause = nullptr;
    vor::PadState m_pad{}, m_unmapped{}, m_system{};
};

TEST_F(PauseAtStatue, StartVisitsTheStatueOnceCountedInsteadOfThePauseMenu) {
    const int32_t before = GetQuestCounter(TGamePause::STATUE_QUEST);
    Frames(1);
    EXPECT_EQ(VariableHandle("$megami").Get(), 1);
    EXPECT_EQ(m_pause->GetStatueId(), 901);
    Press(0, 0x200);
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(GetQuestCounter(TGamePause::STATUE_QUEST), before + 1);
    // The statue menu is the battle setting in its statue mode, over the
    // held stage.
    TBattleSetting* screen = StatueMenu();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->IsCompact()) << "the shop is open at a statue";
    EXPECT_EQ(VariableHandle("$battlesetting_mode").Get(), TGamePause::STATUE_MENU_MODE);
    EXPECT_EQ(m_pause->GetStep(), TGamePause::Step::StatueMenu);
    EXPECT_EQ(CGameControl::GetPauseFlags(), PAUSE_FULL);
    // The screen ends (no layouts here: it is taken away and reports).
    screen->Unlink();
    delete screen;
    m_pause->PostEvent(0);
    Frames(1);
    // The visit is over; play goes on and a second visit of the same statue
    // counts no more.
    EXPECT_EQ(m_pause->GetStep(), TGamePause::Step::Watch);
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    Press(0, 0x200);
    EXPECT_EQ(GetQuestCounter(TGamePause::STATUE_QUEST), before + 1);
    if (TBattleSetting* again = StatueMenu()) {
        again->Unlink();
        delete again;
        m_pause->PostEvent(0);
        Frames(1);
    }

    // Away from the statue the start button is the pause menu's (its screen
    // is tested with the stage's pause); no visit counts.
    m_player->SetPosition(500.0f, 0.0f, 0.0f);
    m_player->ApplyTransform();
    Frames(1);
    EXPECT_EQ(VariableHandle("$megami").Get(), 0);
    EXPECT_EQ(m_pause->GetStatueId(), 0);
    Press(0, 0x200);
    EXPECT_EQ(GetQuestCounter(TGamePause::STATUE_QUEST), before + 1);
}

TEST_F(PauseAtStatue, PurifyNeedsL1HeldAndR1PressedAtTheStatue) {
    PlayerStatus* member = CGameControl::GetPartyStatus(0);
    PlayerStatus* partner = CGameControl::GetPartyStatus(1);
    ASSERT_NE(member, nullptr);
    for (PlayerStatus* status : {member, partner}) {
        status->m_hp = 0.4f;
        status->m_recoverableHp = 0.7f;
        status->m_weapons[0].m_gauge = 0.6f;
        status->m_weapons[1].m_gauge = 0.3f;
    }
    partner->m_hp = 0.0f;  // a fallen member is not purified
    // (A member's own regeneration may add a little each frame.)
    Press(0, 0x20);  // R1 alone
    EXPECT_LT(member->m_hp, 0.45f);
    Press(0x10, 0x20);
    EXPECT_NEAR(member->m_hp, 0.7f, 0.01f);
    EXPECT_FLOAT_EQ(member->m_weapons[0].m_gauge, 0.0f);
    EXPECT_FLOAT_EQ(member->m_weapons[1].m_gauge, 0.0f);
    EXPECT_FLOAT_EQ(partner->m_hp, 0.0f);
    EXPECT_FLOAT_EQ(partner->m_weapons[0].m_gauge, 0.6f);
    EXPECT_GT(m_player->GetQueuedCount(), 0);  // she kneels
    EXPECT_FALSE(MenuOpen());

    // Away from the statue nothing happens.
    member->m_hp = 0.4f;
    m_player->SetPosition(500.0f, 0.0f, 0.0f);
    m_player->ApplyTransform();
    Frames(1);
    Press(0x10, 0x20);
    EXPECT_LT(member->m_hp, 0.45f);
}

}  // namespace
