// The equipment page on the sample data: the grid's rows per heroine with
// the cursor clamped after a heroine change, decides through the pad and
// the mouse (the pad ignored while the page closes), triangle only in the
// ring column, picks from the candidate list equipping weapons and rings,
// the view-only page still taking input after a move, and an equipped
// weapon's icon drawn on its cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "CustomData.h"
#include "ItemData.h"
#include "NameHash.h"
#include "ProgressTables.h"
#include "SampleData.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TEquip.h"
#include "TItemList.h"
#include "TMenuHelp.h"
#include "TestSupport.h"

namespace {

using menutest::Near;

constexpr int32_t kEquipDone = 2332741;

class EquipPage : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        m_root->m_events.clear();
        for (const char* package : {"status", "item_list", "menu_help"}) m_packages.push_back(package);
        std::vector<uint8_t> bytes = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
        ASSERT_TRUE(LoadWeaponTable(bytes.data(), bytes.size()));
        bytes = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
        ASSERT_TRUE(LoadRingTable(bytes.data(), bytes.size()));
        ResetItemData(GetItemData());
        ResetCustomData();
        menutest::ResetWeaponVariables();
    }
    void TearDown() override {
        menutest::ResetWeaponVariables();
        ResetItemData(GetItemData());
        MenuScreen::TearDown();
    }
    // The page of a heroine, browsing.
    void Open(int32_t heroine, int32_t mode = 0) {
        m_equip = static_cast<TEquip*>(m_root->AddChild(new TEquip(mode, heroine, kEquipDone)));
        ASSERT_TRUE(FramesUntil([&] { return m_equip->IsBrowsing(); }));
        Settle();
    }
    // Frames until the cursor's glide has stopped.
    void Settle() {
        for (int32_t i = 0; i < 8 && m_equip->IsGliding(); ++i) Frame(0);
        EXPECT_FALSE(m_equip->IsGliding());
    }
    void PressSettled(uint32_t button) {
        Press(button);
        Settle();
    }
    TItemList* List() { return menutest::Find<TItemList>(m_root->GetFirstChild()); }
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // A click on the window cell of (row, column).
    void ClickCell(int32_t row, int32_t column) {
        const float x = column == 0 ? -109.0f + 115.0f : 105.0f + 115.0f;
        PointAt(x, -8.0f + 140.0f * float(row - 1));
        Click(1);
    }
    // The list opened by a decide: moves down n rows and picks.
    void Pick(int32_t down) {
        ASSERT_TRUE(FramesUntil([&] { return List() != nullptr && List()->IsRunning(); }));
        for (int32_t i = 0; i < down; ++i) Press(vor::PAD_DOWN);
        Press(vor::PAD_CROSS);
        ASSERT_TRUE(FramesUntil([&] { return m_equip->IsBrowsing(); }));
        Settle();
    }

    TEquip* m_equip = nullptr;
};

TEST_F(EquipPage, EachHeroineHasHerWeaponRowsAndThreeRingRows) {
    struct Case {
        int32_t heroine;
        int32_t weaponRows;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 1}, Case{3, 2}}) {
        SCOPED_TRACE(c.heroine);
        EXPECT_EQ(TEquip::WeaponRows(c.heroine), c.weaponRows);
        Open(c.heroine);
        for (int32_t i = 0; i < 4; ++i) PressSettled(vor::PAD_DOWN);
        EXPECT_EQ(m_equip->GetColumn(), 0);
        EXPECT_EQ(m_equip->GetRow(), c.weaponRows - 1) << "down stops at her last weapon row";
        PressSettled(vor::PAD_RIGHT);
        for (int32_t i = 0; i < 4; ++i) PressSettled(vor::PAD_DOWN);
        EXPECT_EQ(m_equip->GetColumn(), 1);
        EXPECT_EQ(m_equip->GetRow(), 2);
        PressSettled(vor::PAD_RIGHT);
        EXPECT_EQ(m_equip->GetColumn(), 1) << "the vampire skills take no cursor";
        RequestEquipClose();
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events.back(), kEquipDone);
        m_root->m_events.clear();
    }
}

TEST_F(EquipPage, TheGridShowsWhatTheHeroineHasEquipped) {
    Open(0);
    EXPECT_EQ(m_equip->GetCellItem(0, 0), 0);
    EXPECT_EQ(m_equip->GetCellIcon(0, 0), TEquip::WEAPON_ICON_FIRST + 0);
    EXPECT_EQ(m_equip->GetCellIcon(1, 0), TEquip::WEAPON_ICON_FIRST + 3);
    EXPECT_EQ(m_equip->GetCellIcon(2, 0), TEquip::WEAPON_ICON_FIRST + 6);
    EXPECT_EQ(m_equip->GetCellIcon(0, 1), -1) << "no ring";
    EXPECT_EQ(m_equip->GetCellIcon(0, 2), 2 + 12) << "vampire skill 2";
    Open(2);
    EXPECT_EQ(m_equip->GetCellIcon(0, 0), TEquip::WEAPON_ICON_FIRST + 18);
    EXPECT_EQ(m_equip->GetCellIcon(2, 0), -1) << "her third slot is not read";
}

TEST_F(EquipPage, AHeroineWithFewerRowsClampsTheCursorOnItsNextStep) {
    Open(0);
    PressSettled(vor::PAD_DOWN);
    PressSettled(vor::PAD_DOWN);
    ASSERT_EQ(m_equip->GetRow(), 2);
    m_equip->SetHeroine(2);
    m_equip->SetHeroine(3);
    EXPECT_EQ(m_equip->GetHeroine(), 2) << "a second change waits for the first";
    PressSettled(vor::PAD_DOWN);
    EXPECT_EQ(m_equip->GetRow(), 0);
    EXPECT_EQ(m_equip->GetCellIcon(0, 0), TEquip::WEAPON_ICON_FIRST + 18) << "her equipment was read";
    PressSettled(vor::PAD_UP);
    EXPECT_EQ(m_equip->GetRow(), 0);
}

TEST_F(EquipPage, ThePadDecideRestsWhileThePageClosesButAClickStillDecides) {
    Open(0);
    RequestEquipClose();
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_equip->GetState(), TEquip::STATE_BROWSE);
    EXPECT_EQ(List(), nullptr);
    // The layout ends once it sees the close; the click comes first.
    VariableHandle("$equipinout").Set(2);
    m_equip->SetState(vor::TASK_RUNNING);
    ClickCell(0, 0);
    // The list opens once the cursor has arrived, before the page ends with
    // its layout.
    EXPECT_TRUE(FramesUntil([&] { return m_equip->GetState() != TEquip::STATE_BROWSE; }));
    EXPECT_EQ(m_equip->GetState(), TEquip::STATE_LIST);
}

TEST_F(EquipPage, TriangleTakesOffARingAndLeavesAWeapon) {
    GetItemData()->m_ringOwner[3] = CCharaRef(0).GetOwnerKey(1);
    Open(0);
    ASSERT_EQ(m_equip->GetCellItem(1, 1), 3);
    PressSettled(vor::PAD_TRIANGLE);
    EXPECT_EQ(CCharaRef(0).GetEquippedWeapon(0), 0) << "nothing in the weapon column";
    EXPECT_EQ(m_equip->GetCellItem(0, 0), 0);
    PressSettled(vor::PAD_RIGHT);
    PressSettled(vor::PAD_DOWN);
    CSound::StopAll();
    PressSettled(vor::PAD_TRIANGLE);
    EXPECT_TRUE(Plays("002_sys_decision1"));
    EXPECT_EQ(CCharaRef(0).GetEquippedRing(1), 0);
    EXPECT_EQ(m_equip->GetCellIcon(1, 1), -1);
    EXPECT_EQ(GetRingOwner(3), -1) << "owned and free again";
}

TEST_F(EquipPage, TheListEquipsThePickedWeaponOrRing) {
    GetItemData()->m_weaponOwner[1] = -1;  // owned, free
    GetItemData()->m_ringOwner[5] = -1;
    GetItemData()->m_ringOwner[7] = -1;
    Open(0);
    const int32_t before = VariableHandle("$hinata_weapon0").Get();
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_equip->GetCandidates().size(), 2u) << "her equipped weapon and the free one of the group";
    Pick(1);
    EXPECT_EQ(CCharaRef(0).GetEquippedWeapon(0), 1);
    EXPECT_EQ(m_equip->GetCellIcon(0, 0), TEquip::WEAPON_ICON_FIRST + 1);
    EXPECT_NE(VariableHandle("$hinata_weapon0").Get(), before) << "the weapon variable follows";
    // Rings: the list reports its catalogue row, the page equips the id.
    PressSettled(vor::PAD_RIGHT);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_equip->GetCandidates().size(), 2u);
    Pick(1);
    EXPECT_EQ(CCharaRef(0).GetEquippedRing(0), 7);
    EXPECT_EQ(m_equip->GetCellIcon(0, 1), TEquip::RING_ICON_FIRST + 7 - 1);
    // A cell without candidates refuses.
    PressSettled(vor::PAD_DOWN);
    GetItemData()->m_ringOwner[5] = 0;  // sold away
    CSound::StopAll();
    Press(vor::PAD_CROSS);
    EXPECT_TRUE(Plays("007_sys_ng"));
    EXPECT_EQ(m_equip->GetState(), TEquip::STATE_BROWSE);
}

TEST_F(EquipPage, TheHelpNamesTheCellAndTheCandidateUnderTheListsCursor) {
    GetItemData()->m_weaponOwner[1] = -1;  // owned, free
    Open(0);
    struct Case {
        uint32_t button;
        int32_t help;
    };
    for (const Case& c : {Case{0, 194}, Case{vor::PAD_DOWN, 195}, Case{vor::PAD_DOWN, 196}, Case{vor::PAD_RIGHT, 197}}) {
        PressSettled(c.button);
        EXPECT_EQ(m_equip->GetShownHelp(), c.help);
    }
    PressSettled(vor::PAD_LEFT);
    PressSettled(vor::PAD_UP);
    PressSettled(vor::PAD_UP);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return List() != nullptr && List()->IsRunning(); }));
    Frames(2);
    EXPECT_EQ(m_equip->GetShownHelp(), 389 + 0);
    Press(vor::PAD_DOWN);
    Frame(0);
    EXPECT_EQ(m_equip->GetShownHelp(), 389 + 1);
}

TEST_F(EquipPage, AViewOnlyPageKeepsTakingInputAfterAMove) {
    Open(0, 1);
    EXPECT_FALSE(m_equip->IsEditable());
    for (uint32_t button : {vor::PAD_RIGHT, vor::PAD_DOWN, vor::PAD_DOWN, vor::PAD_LEFT}) PressSettled(button);
    EXPECT_EQ(m_equip->GetColumn(), 0);
    EXPECT_EQ(m_equip->GetRow(), 2) << "every move was taken";
    CSound::StopAll();
    Press(vor::PAD_CROSS);
    EXPECT_TRUE(Plays("007_sys_ng"));
    EXPECT_EQ(m_equip->GetState(), TEquip::STATE_BROWSE);
    EXPECT_EQ(m_equip->GetShownHelp(), -1) << "no help line";
    // Nor does triangle take a ring off there.
    GetItemData()->m_ringOwner[3] = CCharaRef(0).GetOwnerKey(0);
    PressSettled(vor::PAD_RIGHT);
    PressSettled(vor::PAD_UP);
    PressSettled(vor::PAD_UP);
    ASSERT_EQ(m_equip->GetColumn(), 1);
    ASSERT_EQ(m_equip->GetRow(), 0);
    PressSettled(vor::PAD_TRIANGLE);
    EXPECT_EQ(CCharaRef(0).GetEquippedRing(0), 3);
}

TEST_F(EquipPage, TheCursorGlidesInFifthsAndAnEquippedWeaponIsDrawnOnItsCell) {
    Open(0);
    CgParams* glide = m_equip->GetPart(58);
    ASSERT_NE(glide, nullptr);
    EXPECT_FLOAT_EQ(glide->m_x, 6.0f + 5.0f);
    Press(vor::PAD_RIGHT);
    // The press frame starts it, its release frame takes the first fifth.
    std::vector<float> xs{glide->m_x};
    for (int32_t i = 0; i < 3; ++i) {
        Frame(0);
        xs.push_back(glide->m_x);
    }
    const float expected[4] = {11.0f + 214.0f / 5.0f, 11.0f + 214.0f * 2.0f / 5.0f, 11.0f + 214.0f * 3.0f / 5.0f,
                               225.0f};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], expected[i], 0.01f) << i;
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_EQUIP_OUT_DIR) + "/equipment_grid.bmp", pixels, WIDTH, HEIGHT));
    const uint32_t colour = sampledata::EquipWeaponIconColour(0);
    EXPECT_TRUE(Near(At(pixels, 6.0f, -148.0f), int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)))
        << std::hex << At(pixels, 6.0f, -148.0f);
    const uint32_t second = sampledata::EquipWeaponIconColour(3);
    EXPECT_TRUE(Near(At(pixels, 6.0f, -8.0f), int(second & 0xFF), int((second >> 8) & 0xFF), int((second >> 16) & 0xFF)))
        << std::hex << At(pixels, 6.0f, -8.0f);
}

// A layout that ends takes its parts along, the gliding cursor's among
// them: the page ends as its layout's end does and touches none of them; one
// that ends before the page found its parts is named.
TEST_F(EquipPage, ALayoutThatEndsEndsThePageTouchingNoneOfItsParts) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "before its parts were found" : "while the cursor glides");
        m_root->m_events.clear();
        testsupport::CapturedOutput output;
        if (atOnce) {
            m_equip = static_cast<TEquip*>(m_root->AddChild(new TEquip(0, 0, kEquipDone)));
            Frame(0);
            ASSERT_FALSE(m_equip->IsBrowsing());
        } else {
            Open(0);
            Frame(vor::PAD_RIGHT);
            ASSERT_TRUE(m_equip->IsGliding());
        }
        menutest::EndLayout(m_equip);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{kEquipDone});
        Frame(0);
        EXPECT_EQ(menutest::Find<TEquip>(m_root->GetFirstChild()), nullptr);
        const bool named =
            output.take().find("menu layout \"status\" ended before its parts were found") != std::string::npos;
        EXPECT_EQ(named, atOnce);
    }
}

// The list posts a picked row, 0 among them; the layout posts 0 as it ends.
// An end heard while the list is still closing after a pick is no pick.
TEST_F(EquipPage, ALayoutEndingWhileTheListClosesEquipsNothing) {
    GetItemData()->m_weaponOwner[1] = -1;  // owned, free
    Open(0);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return List() != nullptr && List()->IsRunning(); }));
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(CCharaRef(0).GetEquippedWeapon(0), 1);
    ASSERT_EQ(m_equip->GetState(), TEquip::STATE_LIST) << "the list is closing";
    menutest::EndLayout(m_equip);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{kEquipDone});
    EXPECT_EQ(CCharaRef(0).GetEquippedWeapon(0), 1) << "the picked weapon stays";
    Frame(0);
    EXPECT_EQ(menutest::Find<TEquip>(m_root->GetFirstChild()), nullptr);
}

}  // namespace
