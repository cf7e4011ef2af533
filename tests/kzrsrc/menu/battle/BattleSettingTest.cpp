// The battle setting screen on the sample data: the carousel of four faces
// turning a quarter per step in a quarter second (drawn), two members that
// move without turning, an empty party slot skipped, the compact layout of
// the pause menu without the shop tab, the noted shop items, and leaving
// with and without a changed weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "CustomData.h"
#include "ItemData.h"
#include "ItemSeenNotes.h"
#include "NameHash.h"
#include "ProgressTables.h"
#include "SampleData.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TBattleSetting.h"
#include "TEquip.h"
#include "TSkillList.h"
#include "TSkillUpMenu.h"
#include "TestSupport.h"

namespace {

using menutest::Near;

class BattleScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        for (const char* package : {"battlesetting", "status", "menu_help", "skill_list", "shop_menu", "mission_select"})
            m_packages.push_back(package);
        std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
        ASSERT_TRUE(LoadWeaponTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
        ASSERT_TRUE(LoadRingTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleSkillRows());
        ASSERT_TRUE(LoadSkillTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleGemRows());
        ASSERT_TRUE(LoadGemTable(bytes.data(), bytes.size()));
        ResetItemData(GetItemData());
        ResetCustomData();
        menutest::ResetWeaponVariables();
        VariableHandle("$battlesetting").Set(0);
    }
    void TearDown() override {
        menutest::ResetWeaponVariables();
        ResetItemData(GetItemData());
        ResetCustomData();
        MenuScreen::TearDown();
    }
    // The screen of a mode, on its equipment tab and ready for input.
    void Open(int32_t mode) {
        m_screen = static_cast<TBattleSetting*>(m_root->AddChild(new TBattleSetting(mode)));
        ASSERT_TRUE(FramesUntil([&] {
            return m_screen->GetState() == TBattleSetting::STATE_EQUIP && m_screen->GetEquip() != nullptr &&
                   m_screen->GetEquip()->IsBrowsing() && !m_screen->GetEquip()->IsGliding();
        }));
    }
    // The pause menu's party: character ids, -1 for an empty slot.
    static void Party(int32_t a, int32_t b, int32_t c, int32_t d) {
        VariableHandle player("$player1");
        for (int32_t id : {a, b, c, d}) {
            player.Set(id);
            player.Advance(1);
        }
    }
    // Frames until the carousel stands still; how many.
    int32_t TurnFrames() {
        int32_t frames = 0;
        while (m_screen->GetTurning() != TBattleSetting::TURN_STILL && frames < 120) {
            Frame(0);
            ++frames;
        }
        return frames;
    }
    // Frames until the equipment page takes input again (after a face change).
    bool EquipReady() {
        return FramesUntil([&] {
            return m_screen->GetEquip() != nullptr && m_screen->GetEquip()->IsBrowsing() &&
                   !m_screen->GetEquip()->IsGliding();
        });
    }
    CgParams* Part(const char* name) {
        CgParams* params = nullptr;
        m_screen->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    // The portrait of a face, lit when selected, else at half colour.
    bool PortraitAt(const std::vector<uint32_t>& pixels, float x, float y, int32_t face, bool lit) {
        const uint32_t colour = sampledata::PortraitColour(face);
        const uint32_t pixel = At(pixels, x, y);
        const int d = lit ? 1 : 2;
        const bool near = Near(pixel, int(colour & 0xFF) / d, int((colour >> 8) & 0xFF) / d,
                               int((colour >> 16) & 0xFF) / d, 12);
        if (!near) ADD_FAILURE() << "face " << face << " at " << x << "," << y << ": " << std::hex << pixel;
        return near;
    }

    TBattleSetting* m_screen = nullptr;
};

TEST_F(BattleScreen, FourFacesStandOnTheCarouselAndTurnAQuarterInAQuarterSecond) {
    Open(0);
    ASSERT_EQ(m_screen->GetMemberCount(), 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(m_screen->GetFace(k), k);
    EXPECT_EQ(VariableHandle("$player3").Get(), 4);
    // Face k stands a quarter turn further round: angles 0, 4.71, 3.14, 1.57.
    const float angles[4] = {0.0f, 4.71f, 3.14f, 1.57f};
    for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(m_screen->GetFaceAngle(k), angles[k], 0.001f);
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_BATTLE_OUT_DIR) + "/carousel.bmp", pixels, WIDTH, HEIGHT));
    PortraitAt(pixels, -371.0f, -60.0f, 0, true);    // in front, selected, over the face behind
    PortraitAt(pixels, -245.0f, -66.0f, 1, false);   // right
    PortraitAt(pixels, -371.0f, -118.0f, 2, false);  // behind, showing above the front face
    PortraitAt(pixels, -497.0f, -66.0f, 3, false);   // left
    EXPECT_EQ(Part("cha_face_00_base")->m_order, 3) << "the front face draws last";
    EXPECT_EQ(Part("cha_face_02_base")->m_order, 0);

    Press(vor::PAD_R1);
    EXPECT_EQ(m_screen->GetSelected(), 1);
    EXPECT_EQ(m_screen->GetTurning(), TBattleSetting::TURN_FORWARD);
    Press(vor::PAD_R1);
    EXPECT_EQ(m_screen->GetSelected(), 1) << "a press while it turns is ignored";
    const int32_t frames = 4 + TurnFrames();  // two presses of two frames each
    EXPECT_NEAR(frames, 15, 1) << "a quarter turn in 0.25 s";
    EXPECT_FLOAT_EQ(m_screen->GetWheelAngle(), m_screen->GetFaceAngle(1));
    EXPECT_NEAR(Part("cha_face_01")->m_x, -371.0f, 0.01f) << "the second heroine in front";
    EXPECT_FLOAT_EQ(Part("cha_face_cursor_01")->m_alpha, 1.0f);
    EXPECT_FLOAT_EQ(Part("cha_face_r1_02")->m_alpha, 1.0f) << "the arrows on her neighbours";
    EXPECT_FLOAT_EQ(Part("cha_face_l1_00")->m_alpha, 1.0f);
    ASSERT_TRUE(EquipReady());
    EXPECT_EQ(m_screen->GetEquip()->GetHeroine(), 1) << "the page shows her";
    Press(vor::PAD_L1);
    EXPECT_EQ(m_screen->GetTurning(), TBattleSetting::TURN_BACK);
    EXPECT_NEAR(2 + TurnFrames(), 15, 1);
    EXPECT_EQ(m_screen->GetSelected(), 0);
    EXPECT_NEAR(Part("cha_face_00")->m_x, -371.0f, 0.01f);
}

// Two members stand side by side whichever party slots they fill: nothing
// comes before the first and nothing after the second.
TEST_F(BattleScreen, TwoMembersMoveWithoutTurningAndStopAtTheirEnds) {
    struct Pair {
        int32_t first, second;  // party slots of characters 0 and 6
    };
    for (const Pair& pair : {Pair{0, 1}, Pair{0, 2}}) {
        SCOPED_TRACE(::testing::Message() << "members in slots " << pair.first << " and " << pair.second);
        int32_t ids[4] = {-1, -1, -1, -1};
        ids[pair.first] = 0;
        ids[pair.second] = 6;
        Party(ids[0], ids[1], ids[2], ids[3]);
        Open(1);
        ASSERT_EQ(m_screen->GetMemberCount(), 2);
        EXPECT_EQ(m_screen->GetFace(pair.second), 3);
        char second[32];
        std::snprintf(second, sizeof(second), "cha_face_%02d", pair.second);
        EXPECT_FLOAT_EQ(Part("cha_face_00")->m_x, -447.0f);
        EXPECT_FLOAT_EQ(Part(second)->m_x, -255.0f);
        struct Case {
            uint32_t button;
            int32_t selected;
        };
        for (const Case& c : {Case{vor::PAD_L1, pair.first}, Case{vor::PAD_R1, pair.second},
                              Case{vor::PAD_R1, pair.second}, Case{vor::PAD_L1, pair.first}}) {
            ASSERT_TRUE(EquipReady());
            Press(c.button);
            EXPECT_EQ(m_screen->GetSelected(), c.selected);
            EXPECT_EQ(m_screen->GetTurning(), TBattleSetting::TURN_STILL);
            EXPECT_FLOAT_EQ(Part(second)->m_x, -255.0f) << "nothing moves";
        }
        // The second member's portrait shows her face (character 6).
        const std::vector<uint32_t> pixels = Screenshot();
        PortraitAt(pixels, -255.0f, -56.0f, 3, false);
        PortraitAt(pixels, -447.0f, -56.0f, 0, true);
        static_cast<vor::Task*>(m_screen)->SetState(vor::TASK_FINISHED);
        Frame(0);
    }
}

TEST_F(BattleScreen, AnEmptySlotInThePartyIsSkipped) {
    Party(0, 99, 4, 6);
    Open(1);
    ASSERT_EQ(m_screen->GetMemberCount(), 3);
    EXPECT_EQ(m_screen->GetFace(1), -1);
    // The three members share the wheel in thirds, the last one included.
    EXPECT_NEAR(m_screen->GetFaceAngle(0), 0.0f, 0.001f);
    EXPECT_NEAR(m_screen->GetFaceAngle(2), 6.28f - 6.28f / 3.0f, 0.001f);
    EXPECT_NEAR(m_screen->GetFaceAngle(3), 6.28f / 3.0f, 0.001f);
    Press(vor::PAD_R1);
    EXPECT_EQ(m_screen->GetSelected(), 2);
    TurnFrames();
    EXPECT_FLOAT_EQ(m_screen->GetWheelAngle(), m_screen->GetFaceAngle(2));
    ASSERT_TRUE(EquipReady());
    Press(vor::PAD_R1);
    EXPECT_EQ(m_screen->GetSelected(), 3);
    TurnFrames();
    ASSERT_TRUE(EquipReady());
    Press(vor::PAD_R1);
    EXPECT_EQ(m_screen->GetSelected(), 0) << "round to the first";
    TurnFrames();
    ASSERT_TRUE(EquipReady());
    Press(vor::PAD_L1);
    EXPECT_EQ(m_screen->GetSelected(), 3);
}

TEST_F(BattleScreen, ThePauseMenusScreenHasNoShopTab) {
    Party(0, 2, 4, 6);
    Open(1);
    EXPECT_TRUE(m_screen->IsCompact());
    EXPECT_EQ(VariableHandle("$menu").Get(), 0);
    EXPECT_EQ(VariableHandle("$battlesetting_mode").Get(), 1);
    EXPECT_FLOAT_EQ(Part("battle_set_skill_a")->m_alpha, 0.0f);
    EXPECT_FLOAT_EQ(Part("battle_set_com_a")->m_x, 222.0f);
    EXPECT_FALSE(m_screen->GetEquip()->IsEditable()) << "the page only shows";
    // A click on the hidden shop button does nothing.
    const CgParams* genre = Part("battle_set_genre");
    const CgParams* skill = Part("battle_set_skill_a");
    PointAt(genre->m_x + skill->m_x + 5.0f, genre->m_y + skill->m_y + 5.0f);
    Click(1);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_EQUIP);
    EXPECT_EQ(m_screen->GetSkillUp(), nullptr);
    Press(vor::PAD_R2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_SKILL_LIST) << "straight to the skill list";
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillList()->IsReady(); }));
    EXPECT_EQ(m_screen->GetState(), TBattleSetting::STATE_SKILL_LIST);
    EXPECT_EQ(m_screen->GetEquip(), nullptr) << "the page slid out";
    EXPECT_EQ(m_screen->GetSkillList()->GetList()->GetHeroine(), 0);
    Press(vor::PAD_R2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_SKILL_LIST);
    Press(vor::PAD_L2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_EQUIP) << "straight back";
}

TEST_F(BattleScreen, AtAStatueThePartyStaysAndTheShopAndEquipmentAreOpen) {
    Party(4, 0, -1, -1);
    Open(2);
    EXPECT_EQ(m_screen->GetMemberCount(), 2);
    EXPECT_EQ(m_screen->GetFace(0), 2);
    EXPECT_EQ(m_screen->GetFace(1), 0);
    EXPECT_EQ(m_screen->GetFace(2), -1);
    // The stage's party is not rewritten as before play.
    const int32_t expected[4] = {4, 0, -1, -1};
    VariableHandle player("$player1");
    for (int32_t i = 0; i < 4; ++i, player.Advance(1)) EXPECT_EQ(player.Get(), expected[i]) << "slot " << i;
    EXPECT_FALSE(m_screen->IsCompact());
    EXPECT_EQ(VariableHandle("$menu").Get(), 0);
    EXPECT_EQ(VariableHandle("$battlesetting_mode").Get(), 2);
    EXPECT_TRUE(m_screen->GetEquip()->IsEditable());
    Press(vor::PAD_R2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_SKILL_UP);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillUp() != nullptr && m_screen->GetSkillUp()->IsAtTabs(); }));
    EXPECT_TRUE(m_screen->GetSkillUp()->ArePurchasesEnabled());
}

TEST_F(BattleScreen, TheShopTabOpensBetweenTheOthersBeforePlay) {
    Open(0);
    Press(vor::PAD_R2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_SKILL_UP);
    EXPECT_EQ(VariableHandle("$battlesetting").Get(), 2);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillUp() != nullptr && m_screen->GetSkillUp()->IsAtTabs(); }));
    EXPECT_EQ(m_screen->GetState(), TBattleSetting::STATE_SKILL_UP);
    Press(vor::PAD_R2);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillList()->IsReady(); }));
    EXPECT_TRUE(FramesUntil([&] { return m_screen->GetSkillUp() == nullptr; })) << "the shop closed and reported";
}

TEST_F(BattleScreen, NotedShopItemsKeepOneEntryEachUpToTheirLimitAndAreSeenOnLeaving) {
    Open(0);
    TBattleSetting::NoteSeenItem(1, 4);
    TBattleSetting::NoteSeenItem(1, 4);
    EXPECT_EQ(GetItemSeenNoteCount(1), 1) << "the same weapon twice";
    for (int32_t id = 0; id < 40; ++id) TBattleSetting::NoteSeenItem(1, id);
    EXPECT_EQ(GetItemSeenNoteCount(1), 35) << "the 36th weapon is dropped";
    ASSERT_TRUE(IsWeaponNew(4));
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_FALSE(IsWeaponNew(4));
    EXPECT_EQ(GetItemSeenNoteCount(1), 0);
}

// A page that goes without its done code reaching the screen (the code lost,
// as while the weapon reload waits) is forgotten all the same: the screen
// goes on with its tabs and opens the page anew.
TEST_F(BattleScreen, APageThatGoesWithoutItsDoneCodeIsForgotten) {
    Open(0);
    m_screen->GetEquip()->SetState(vor::TASK_FINISHED);
    Frame(0);
    EXPECT_EQ(m_screen->GetEquip(), nullptr);
    Press(vor::PAD_R2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_SKILL_UP);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillUp() != nullptr && m_screen->GetSkillUp()->IsAtTabs(); }));
    m_screen->GetSkillUp()->SetState(vor::TASK_FINISHED);
    Frame(0);
    EXPECT_EQ(m_screen->GetSkillUp(), nullptr);
    Press(vor::PAD_L2);
    EXPECT_EQ(m_screen->GetTab(), TBattleSetting::TAB_EQUIP);
    EXPECT_TRUE(FramesUntil([&] { return m_screen->GetEquip() != nullptr && m_screen->GetEquip()->IsBrowsing(); }))
        << "the equipment page opens again";
}

TEST_F(BattleScreen, LeavingWithoutAChangedWeaponSkipsTheReload) {
    Open(0);
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(m_screen->GetState(), TBattleSetting::STATE_LEAVE);
    EXPECT_EQ(VariableHandle("$battlesetting").Get(), 3);
    bool reloadRan = false;
    ASSERT_TRUE(FramesUntil([&] {
        if (!m_root->m_events.empty()) return true;  // the screen has gone
        EXPECT_FALSE(m_screen->ReloadedWeapons());
        for (vor::Task* t = m_screen->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
            auto* run = dynamic_cast<TAvsRun*>(t);
            if (run != nullptr && std::string(run->GetName()) == "weapon_reload") reloadRan = true;
        }
        return false;
    }));
    EXPECT_EQ(m_root->m_events.back(), 0);
    EXPECT_FALSE(reloadRan);
}

// A layout that ends takes its faces and tabs along: the screen leaves
// touching none of them (not even the carousel turning when it ended), its
// open page closing first; one that ends before the screen found its parts
// is named.
TEST_F(BattleScreen, ALayoutThatEndsEndsTheScreenTouchingNoneOfItsParts) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "in its set-up" : "with the carousel turning");
        m_root->m_events.clear();
        testsupport::CapturedOutput output;
        if (atOnce) {
            m_screen = static_cast<TBattleSetting*>(m_root->AddChild(new TBattleSetting(0)));
            Frame(0);
            ASSERT_EQ(m_screen->GetState(), TBattleSetting::STATE_SETUP);
        } else {
            Open(0);
        }
        menutest::EndLayout(m_screen);
        Frame(vor::PAD_R1);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
        Frame(0);
        EXPECT_EQ(menutest::Find<TBattleSetting>(m_root->GetFirstChild()), nullptr);
        const bool named = output.take().find("menu layout \"battlesetting\" ended before its parts were found") !=
                           std::string::npos;
        EXPECT_EQ(named, atOnce);
    }
}

// The shop shows the purse on the battle setting's layout: once that layout
// has ended the shop writes no more into it while it slides out.
TEST_F(BattleScreen, TheShopLeavesThePurseAloneOnceTheBattleSettingsLayoutEnded) {
    Open(0);
    Press(vor::PAD_R2);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetSkillUp() != nullptr && m_screen->GetSkillUp()->IsAtTabs(); }));
    TSkillUpMenu* shop = m_screen->GetSkillUp();
    ASSERT_NE(shop->GetParentImage(), nullptr);
    menutest::EndLayout(m_screen);
    Frame(0);
    EXPECT_EQ(shop->GetParentImage(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
    Frame(0);
    EXPECT_EQ(menutest::Find<TSkillUpMenu>(m_root->GetFirstChild()), nullptr);
}

}  // namespace
