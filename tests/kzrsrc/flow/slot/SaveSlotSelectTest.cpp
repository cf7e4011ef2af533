// The save-slot list: rows filled from the slot summaries (empty slots as
// "****"), the cursor placed at the slot in use with the list scrolled to
// it, moved by wheel and pad within the twenty rows, the delete window only
// on a slot that holds a save, deletion on the script's word, and the
// script's choice made the slot in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Framework/ZodivFrameworkSystemData.h"
#include "Mouse.h"
#include "NameHash.h"
#include "Pad.h"
#include "TAvsImage.h"
#include "SaveSlotSelect.h"
#include "SaveState.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace {

namespace fw = Zodiv::PFramework;

std::string SlotText(const char* name) {
    const char* text = TextSlotTable::GetText(vor::CalcNameHash(name));
    return text != nullptr ? text : "";
}

class SaveSlotList : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories("savedata");
        fw::ClearSystemData();
        for (const char* name : {"$save_select_winflg", "$save_select_blinkflg", "$save_select_yesnoflg",
                                 "$save_select_del_flag", "$save_select_chois", "$save_select_to_option_flg",
                                 "$save_select_y", "$save_select_top", "$save_select_cslflg", "$savewin_mouse_r_on"})
            VariableHandle(name).Set(0);
        vor::RegisterPadSlot(0, &m_pad, &m_unmapped, &m_system);
        vor::RegisterMouse(&m_mouse);
        SetSlotDeletedFlag(0);
    }
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        vor::RegisterMouse(nullptr);
        SetSaveSlot(0);
        fw::ClearSystemData();
        std::filesystem::current_path(m_previous);
    }
    // One frame of input: the pressed words, then the list's update.
    void Frame(uint32_t pad = 0, int32_t wheel = 0) {
        m_pad.m_pressed = m_pad.m_repeat = pad;
        m_mouse.m_game.m_current.m_wheel = wheel;
        m_list.Update();
        m_pad.m_pressed = m_pad.m_repeat = 0;
        m_mouse.m_game.m_current.m_wheel = 0;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    vor::PadState m_pad{}, m_unmapped{}, m_system{};
    vor::MouseState m_mouse{};
    CSaveSlotSelect m_list;
};

TEST_F(SaveSlotList, RowsShowTheSummariesAndTheCursorStartsAtTheSlotInUse) {
    fw::SetSaveSlotSummary(12, 2026, 12, 14, 3, 7, 5, 3723);
    SetSaveSlot(12);
    m_list.Init(nullptr);
    EXPECT_TRUE(m_list.IsEmpty(0));
    EXPECT_NE(std::string(m_list.GetLabel(0)).find("01   **** / ** / **"), std::string::npos) << m_list.GetLabel(0);
    EXPECT_FALSE(m_list.IsEmpty(12));
    EXPECT_NE(std::string(m_list.GetLabel(12)).find("13   2026/12/14"), std::string::npos) << m_list.GetLabel(12);
    EXPECT_NE(std::string(m_list.GetTimeLine(12)).find(" : 001:02:03"), std::string::npos);
    EXPECT_NE(std::string(m_list.GetChapterLine(12)).find(" : 03"), std::string::npos);
    // A difficulty outside the five reads as the default one.
    EXPECT_NE(std::string(m_list.GetDifficultyLine(12)).find(" : MEDIUM"), std::string::npos);
    EXPECT_NE(std::string(m_list.GetMissionsLine(12)).find(" : 05"), std::string::npos);

    EXPECT_EQ(m_list.GetCursor(), 12);
    EXPECT_EQ(m_list.GetFirstRow(), 5);  // eight rows shown, the cursor's the last
    EXPECT_EQ(VariableHandle("$save_select_y").Get(), 12);
    EXPECT_EQ(VariableHandle("$save_select_top").Get(), 5);
    EXPECT_EQ(VariableHandle("$save_select_cslflg").Get(), 1);
    EXPECT_EQ(SlotText("save_0"), m_list.GetLabel(5));
    EXPECT_EQ(SlotText("save_7"), m_list.GetLabel(12));
    EXPECT_EQ(SlotText("save_time"), m_list.GetTimeLine(12));
    EXPECT_EQ(SlotText("save_lv"), m_list.GetDifficultyLine(12));
}

TEST_F(SaveSlotList, TheWheelAndThePadMoveTheCursorWithinTheRows) {
    m_list.Init(nullptr);
    Frame(0, 1);  // up at the top: nothing
    EXPECT_EQ(m_list.GetCursor(), 0);
    VariableHandle("$save_select_cslflg").Set(0);
    Frame(0, -2);
    EXPECT_EQ(m_list.GetCursor(), 1);
    EXPECT_EQ(VariableHandle("$save_select_cslflg").Get(), 1);
    for (int i = 0; i < 9; ++i) Frame(0x4000);  // pad down
    EXPECT_EQ(m_list.GetCursor(), 10);
    EXPECT_EQ(m_list.GetFirstRow(), 3);
    EXPECT_EQ(VariableHandle("$save_select_top").Get(), 3);
    for (int i = 0; i < 12; ++i) Frame(0, -1);
    EXPECT_EQ(m_list.GetCursor(), 19);
    Frame(0, -1);  // down at the bottom: nothing
    EXPECT_EQ(m_list.GetCursor(), 19);
    EXPECT_EQ(SlotText("save_7"), m_list.GetLabel(19));
}

TEST_F(SaveSlotList, OnlyASlotWithASaveOpensTheDeleteWindowAndItsDeletionEmptiesTheRow) {
    fw::SetSaveSlotSummary(1, 2026, 1, 2, 1, 0, 0, 60);
    { std::ofstream("savedata/SAVEDATA01") << "save"; }
    m_list.Init(nullptr);
    Frame(0x8);  // triangle on the empty slot 0
    EXPECT_EQ(VariableHandle("$save_select_winflg").Get(), 0);
    Frame(0, -1);
    Frame(0x8);
    EXPECT_EQ(VariableHandle("$save_select_winflg").Get(), 1);

    VariableHandle("$save_select_winflg").Set(2);  // the script opens the window
    Frame();
    EXPECT_EQ(VariableHandle("$save_select_winflg").Get(), 3);
    EXPECT_EQ(SlotText("save_delwin_2"), m_list.GetLabel(1));
    Frame(0x2000);  // right: the answer toggles
    EXPECT_EQ(VariableHandle("$save_select_yesnoflg").Get(), 1);
    VariableHandle("$save_select_del_flag").Set(1);
    Frame();
    EXPECT_EQ(VariableHandle("$save_select_del_flag").Get(), 0);
    EXPECT_TRUE(m_list.IsEmpty(1));
    EXPECT_FALSE(std::filesystem::exists("savedata/SAVEDATA01"));
    EXPECT_EQ(fw::GetSaveSlotSummary(1)->m_year, 0);
    EXPECT_EQ(GetSlotDeletedFlag(), 1);
    EXPECT_EQ(SlotText("save_1"), m_list.GetLabel(1));
}

// The list's scroll bar follows the first row shown: twenty rows, eight
// shown, on a track of 246 units.
TEST_F(SaveSlotList, TheScrollBarFollowsTheRowsShown) {
    TAvsImage image(nullptr);
    for (const char* name : {"scroll_bar_redc", "scroll_bar_redu", "scroll_bar_redd"})
        image.ShowPicture(int32_t(vor::CalcNameHash(name)), "", CgParams{}, 0);
    CgParams* thumb = nullptr;
    image.FindPart(int32_t(vor::CalcNameHash("scroll_bar_redc")), &thumb);
    ASSERT_NE(thumb, nullptr);
    m_list.Init(&image);
    const float length = 8.0f / 20.0f * 246.0f;
    const float travel = 246.0f - length;
    Frame();
    EXPECT_EQ(thumb->m_alpha, 1.0f);
    EXPECT_NEAR(thumb->m_scaleY, length, 1e-3f);
    EXPECT_NEAR(thumb->m_y, -travel / 2, 1e-3f);
    for (int i = 0; i < 8; ++i) Frame(0x4000);  // the cursor on row 8: row 1 first
    EXPECT_EQ(m_list.GetFirstRow(), 1);
    EXPECT_NEAR(thumb->m_y, travel * (1.0f / 12.0f - 0.5f), 1e-3f);
    for (int i = 0; i < 9; ++i) Frame(0x1000);  // up from row 8 past the top wraps to row 19
    EXPECT_EQ(m_list.GetCursor(), 19);
    EXPECT_EQ(m_list.GetFirstRow(), 12);
    EXPECT_NEAR(thumb->m_y, travel / 2, 1e-3f);
}

TEST_F(SaveSlotList, TheScriptsChoiceBecomesTheSlotInUse) {
    m_list.Init(nullptr);
    VariableHandle("$save_select_winflg").Set(3);
    VariableHandle("$save_select_y").Set(7);
    VariableHandle("$save_select_chois").Set(3);
    Frame();
    EXPECT_EQ(m_list.GetChosenSlot(), 7);
    EXPECT_EQ(GetSaveSlot(), 7);
}

}  // namespace
