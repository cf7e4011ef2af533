// The menu controller on the sample data: the controller each entry mode
// opens, the unlock messages, quest rewards and save that come before the
// first screen, the way from a main-menu choice to its controller and back,
// and the exit flag that ends the menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TChapterSelect.h"
#include "TCoordinate.h"
#include "TPracticeSetting.h"
#include "MenuTestSupport.h"
#include "SampleData.h"
#include "TBattleSetting.h"
#include "TGallery.h"
#include "TDlcCatalog.h"
#include "TEquip.h"
#include "TGameSave.h"
#include "TOption.h"
#include "TQuestMode.h"
#include "TRankingMenu.h"
#include "TMissionSelect.h"
#include "TStory.h"

namespace {

using menutest::Find;
using menutest::FindAll;

// Drives the whole menu tree without knowing which screens will come. Both helpers look each
// screen up by type in the tree, and cancel it once it is ready for input, until a main menu is
// active again.
class MenuCtrl : public menutest::MenuScreen {
protected:
    // Frames until the main menu takes input, noting each new current
    // controller, each message window's text and whether a save had started
    // before the first controller was left or its screen opened.
    struct Walk {
        std::vector<int32_t> m_controllers;
        std::vector<std::string> m_windows;
        bool m_savedBeforeLeaving = false;
        bool m_saved = false;
    };
    // The condition handed to FramesUntil does the work: on every pass it notes what is new,
    // answers a message, leaves an open screen and then asks whether the main menu is active. It
    // runs frames of its own as well, so the current controller is read after them.
    Walk WalkToMainMenu() {
        Walk walk;
        walk.m_controllers.push_back(m_menu->GetCurrent());
        TMenuWindow* shown = nullptr;
        bool left = false;
        EXPECT_TRUE(FramesUntil([&] {
            std::vector<TGameSave*> saves;
            FindAll<TGameSave>(m_menu->GetFirstChild(), saves);
            // A save task lives for a limited number of frames, so once seen it stays noted.
            walk.m_saved = walk.m_saved || !saves.empty();
            TMenuWindow* window = Find<TMenuWindow>(m_menu->GetFirstChild());
            // A window stays up for many frames and is noted when it first appears; shown goes
            // back to null between windows.
            if (window != nullptr && window != shown) walk.m_windows.push_back(window->GetText());
            shown = window;
            // Messages are answered as they come.
            if (window != nullptr && window->GetWindowState() == TMenuWindow::STATE_INPUT) Frame(vor::PAD_CROSS);
            LeaveScreen();
            if (m_menu->GetCurrent() != walk.m_controllers.back()) walk.m_controllers.push_back(m_menu->GetCurrent());
            // This snapshot is taken once, when the first controller has been left or a main menu
            // exists, active or not. A save that starts later still sets m_saved but not
            // m_savedBeforeLeaving, which is how the tests tell the opening save from any other.
            if (!left && (walk.m_controllers.size() > 1 || Find<TMainMenu>(m_menu->GetFirstChild()) != nullptr)) {
                left = true;
                walk.m_savedBeforeLeaving = walk.m_saved;
            }
            return ActiveMainMenu() != nullptr;
        }));
        return walk;
    }
    // A screen the controllers open is left by its cancel once it takes input.
    void LeaveScreen() {
        // Each screen is looked up right before its own check and not all at the start, since the
        // frames run for one may end another and leave a stale pointer. The state checks hold the
        // cancel back until the screen can take it. A controller that opens a new kind of screen
        // needs a case here, or the walk will not get back to the main menu.
        auto* mission = Find<TMissionSelect>(m_menu->GetFirstChild());
        if (mission != nullptr && mission->GetScreenState() == TMissionSelect::STATE_INPUT) Frame(vor::PAD_CIRCLE);
        auto* story = Find<TStory>(m_menu->GetFirstChild());
        if (story != nullptr && story->GetStep() == 4) Frame(vor::PAD_CIRCLE);
        auto* option = Find<TOption>(m_menu->GetFirstChild());
        if (option != nullptr && option->GetState() == TOption::STATE_LIST) Press(vor::PAD_CIRCLE);
        auto* quests = Find<TQuestMode>(m_menu->GetFirstChild());
        if (quests != nullptr && quests->GetState() == TQuestMode::STATE_INPUT) Frame(vor::PAD_CIRCLE);
        auto* ranking = Find<TRankingMenu>(m_menu->GetFirstChild());
        if (ranking != nullptr && ranking->GetView()->GetUpdateStep() == RankingView::Step::BoardChoice) Press(vor::PAD_CIRCLE);
        if (Find<TDlcCatalog>(m_menu->GetFirstChild()) != nullptr) Press(vor::PAD_CIRCLE);
        auto* dressUp = Find<TCoordinate>(m_menu->GetFirstChild());
        if (dressUp != nullptr && dressUp->GetImage() != nullptr) Press(vor::PAD_CIRCLE);
        auto* gallery = Find<TGallery>(m_menu->GetFirstChild());
        if (gallery != nullptr && gallery->GetMode() == TGallery::MODE_TOP && gallery->GetStep() == 1) Press(vor::PAD_CIRCLE);
        auto* chapters = Find<TChapterSelect>(m_menu->GetFirstChild());
        if (chapters != nullptr && chapters->GetScreenState() == TChapterSelect::STATE_BROWSE) Frame(vor::PAD_CIRCLE);
        auto* practice = Find<TPracticeSetting>(m_menu->GetFirstChild());
        if (practice != nullptr && practice->GetState() == TPracticeSetting::STATE_INPUT) Frame(vor::PAD_CIRCLE);
        auto* battle = Find<TBattleSetting>(m_menu->GetFirstChild());
        // The equipment part of the battle setting takes the cancel, so it must exist and be
        // browsing, and the setting itself must be in its equipment state.
        if (battle != nullptr && battle->GetEquip() != nullptr && battle->GetEquip()->IsBrowsing() &&
            battle->GetState() == TBattleSetting::STATE_EQUIP)
            Press(vor::PAD_CIRCLE);
    }
};

// Modes outside the known ones, here 5 and -1, are treated as 0, and the stored mode reads 0
// afterwards. Leaving the first screen leads back one controller at a time: chapter select (3)
// goes through the story's (2) before the main menu (0).
TEST_F(MenuCtrl, TheEntryModeChoosesTheFirstController) {
    struct Case {
        int32_t m_mode;
        std::vector<int32_t> m_controllers;  // until the main menu
        int32_t m_kind;                      // menu kind once the controllers exist
        int32_t m_modeAfter;
        bool m_messages;  // messages and a save before the first screen
    } cases[] = {
        {0, {0}, MENU_ENTRY_MAIN, 0, true},
        {5, {0}, MENU_ENTRY_MAIN, 0, true},
        {-1, {0}, MENU_ENTRY_MAIN, 0, true},
        {1, {2, 0}, MENU_ENTRY_STORY, 1, false},
        {2, {3, 2, 0}, MENU_ENTRY_CHAPTER_SELECT, 2, true},
        {3, {5, 0}, MENU_ENTRY_MISSION_SELECT, 3, true},
        {4, {7, 0}, MENU_ENTRY_PRACTICE, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entry mode " << c.m_mode);
        // No case expects -7, so a kind that OpenMenus failed to set would show up and not pass as
        // left over from the case before.
        SetMenuEntryKind(-7);
        OpenMenus(c.m_mode);
        EXPECT_EQ(GetMenuEntryKind(), c.m_kind);
        EXPECT_EQ(TMenuCtrl::GetEntryMode(), c.m_modeAfter);
        EXPECT_EQ(VariableHandle("$is_main_menu").Get(), 1);
        const Walk walk = WalkToMainMenu();
        EXPECT_EQ(walk.m_controllers, c.m_controllers);
        EXPECT_EQ(walk.m_savedBeforeLeaving, c.m_messages);
        EXPECT_EQ(walk.m_saved, c.m_messages) << "ordinary navigation neither shows messages nor saves";
        EXPECT_EQ(GetMenuEntryKind(), MENU_ENTRY_MAIN);
        // The menus are ended by hand, so that the next case opens a new tree, and their end must
        // also take back $is_main_menu.
        m_menu->SetState(vor::TASK_FINISHED);
        Frame(0);
        EXPECT_EQ(VariableHandle("$is_main_menu").Get(), 0);
    }
}

TEST_F(MenuCtrl, APendingUnlockMessageIsShownOnceBeforeTheSave) {
    SetPendingUnlockMessage(7);
    OpenMenus(0);
    // Stops while the window is still asking, to show that neither the save nor the main menu has
    // begun behind it. The walk then answers it.
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    EXPECT_EQ(std::string(AskingWindow()->GetText()), GetBankText(6, 7));
    EXPECT_EQ(AskingWindow()->GetKind(), TMenuWindow::KIND_OK);
    EXPECT_EQ(Find<TGameSave>(m_menu->GetFirstChild()), nullptr);
    EXPECT_EQ(Find<TMainMenu>(m_menu->GetFirstChild()), nullptr);
    const Walk walk = WalkToMainMenu();
    EXPECT_EQ(walk.m_windows, std::vector<std::string>{GetBankText(6, 7)});
    EXPECT_TRUE(walk.m_savedBeforeLeaving);
    // Showing the message uses it up; -1 means that none is pending, so the next entry will not
    // show it again.
    EXPECT_EQ(GetPendingUnlockMessage(), -1);
}

TEST_F(MenuCtrl, NewlyReachedQuestRewardsShowOneWindowEachInOrder) {
    // Every quest at its last level and the clears the all-quests reward
    // needs; every reward owned except 4 (quest 1, level 1) and 90.
    QuestProgress& quests = *GetQuestData();
    // Every counter sits exactly on the threshold of the third and last level, which already
    // counts as reached.
    for (int32_t q = 0; q < QUEST_COUNT; ++q) quests.m_counters[q] = GetQuestPrizeRow(q)->m_levels[2].m_threshold;
    GetChapterRecord(4, 15)->m_time = 1;
    GetMissionRecord(2, 19)->m_time = 1;
    // Rewards are numbered three to a quest: number 4 is 4 / 3 = 1 and 4 % 3 = 1, so quest 1,
    // level 1. The loop stops short of LAST_REWARD, the reward for all quests, so that one stays
    // unclaimed too.
    for (int32_t i = 0; i < TCheckQuestWindow::LAST_REWARD; ++i)
        if (i != 4) ClaimQuestPrize(i / 3, i % 3);
    OpenMenus(0);
    const Walk walk = WalkToMainMenu();
    // A reward's message is text 45 plus its number: 45 + 4 = 49 and 45 + 90 = 135. The check
    // after this one makes sure that the two texts differ, without which their order could not be
    // seen.
    EXPECT_EQ(walk.m_windows, (std::vector<std::string>{GetBankText(6, 49), GetBankText(6, 135)}));
    EXPECT_NE(GetBankText(6, 49), GetBankText(6, 135));
    EXPECT_TRUE(walk.m_savedBeforeLeaving);
    // A claim returns false when the reward is already owned, so claiming again tells whether the
    // menus have handed it out.
    EXPECT_FALSE(ClaimQuestPrize(1, 1)) << "the reward is owned now";
    EXPECT_FALSE(ClaimQuestPrize(QUEST_ALL, 0));
}

// The cases share one menu tree, so each one must leave the main menu active for the next. Result
// 10 opens no other controller: a new main menu takes over while the current controller stays the
// same.
TEST_F(MenuCtrl, AMainMenuChoiceOpensItsControllerAndComesBack) {
    struct Case {
        int32_t m_result;
        int32_t m_controller;
        bool m_saves;  // the controller saves when its screen ends
    } cases[] = {
        {1, MENU_CTRL_STORY_START, false}, {2, MENU_CTRL_MISSION_SELECT, false}, {3, MENU_CTRL_PRACTICE_SETTING, false},
        {4, MENU_CTRL_COORDINATE, true},   {5, MENU_CTRL_BATTLE_SETTING, true},  {6, MENU_CTRL_OPTION, true},
        {7, MENU_CTRL_QUEST, false},       {8, MENU_CTRL_RANKING, false},        {9, MENU_CTRL_GALLERY, false},
        {11, MENU_CTRL_DLC, false},        {10, MENU_CTRL_MAIN, false},
    };
    OpenMenus(0);
    WalkToMainMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.m_result);
        ASSERT_NE(ActiveMainMenu(), nullptr);
        // Whether a controller saves shows in its type, so the cast both checks the table and
        // gives access to the save task.
        auto* saving = dynamic_cast<CSavingMenuCtrl*>(m_menu->GetController(c.m_controller));
        EXPECT_EQ(saving != nullptr, c.m_saves);
        // What the layout script writes when an entry is chosen.
        VariableHandle("$main_menu_result").Set(c.m_result);
        std::vector<int32_t> controllers{m_menu->GetCurrent()};
        bool left = false, saved = false;
        // Run before and after LeaveScreen, whose frames may pass through a controller that a
        // single look per pass would miss.
        auto note = [&] {
            if (m_menu->GetCurrent() != controllers.back()) controllers.push_back(m_menu->GetCurrent());
        };
        ASSERT_TRUE(FramesUntil([&] {
            note();  // a screen may be left within LeaveScreen's frames
            LeaveScreen();
            note();
            saved = saved || (saving != nullptr && saving->GetSaveTask()->GetFirstChild() != nullptr);
            // The main menu is still active when the wait begins, so it must first be seen to go;
            // otherwise the wait would end at once on the menu that made the choice.
            left = left || ActiveMainMenu() == nullptr;
            return left && ActiveMainMenu() != nullptr;
        }));
        const std::vector<int32_t> expected =
            c.m_controller == MENU_CTRL_MAIN ? std::vector<int32_t>{0} : std::vector<int32_t>{0, c.m_controller, 0};
        EXPECT_EQ(controllers, expected);
        std::vector<TMainMenu*> menus;
        FindAll<TMainMenu>(m_menu->GetFirstChild(), menus);
        EXPECT_EQ(menus.size(), 1u) << "the main menu that chose has ended";
        EXPECT_EQ(saved, c.m_saves);
        if (saving != nullptr) {
            // The save's end is swallowed: the main menu stays current.
            ASSERT_TRUE(FramesUntil([&] { return saving->GetSaveTask()->GetFirstChild() == nullptr; }));
            // Two more frames give the event from the save's end time to arrive, so a controller
            // that wrongly took it for its screen's end would have moved on by now.
            Frames(2);
            EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_MAIN);
            EXPECT_FALSE(m_menu->GetController(MENU_CTRL_MAIN)->IsFinished());
        }
    }
}

TEST_F(MenuCtrl, TheAdditionalContentCatalogueStaysUntilCancelLeadsBackToTheMainMenu) {
    OpenMenus(0);
    WalkToMainMenu();
    VariableHandle("$main_menu_result").Set(11);
    // The controller changes before the old main menu has gone, so the two are waited for one
    // after the other.
    ASSERT_TRUE(FramesUntil([&] { return m_menu->GetCurrent() == MENU_CTRL_DLC; }));
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() == nullptr; }));
    // The walking helpers are not used here because they would cancel the catalogue as soon as
    // they saw it. Sixty frames without input show that it does not close by itself.
    Frames(60);
    auto* catalog = Find<TDlcCatalog>(m_menu->GetFirstChild());
    ASSERT_NE(catalog, nullptr) << "the catalogue stays, inert";
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_DLC);
    EXPECT_FALSE(m_menu->GetController(MENU_CTRL_DLC)->IsFinished());
    Press(vor::PAD_CIRCLE);
    EXPECT_EQ(Find<TDlcCatalog>(m_menu->GetFirstChild()), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_MAIN);
    // The right mouse button cancels as well.
    VariableHandle("$main_menu_result").Set(11);
    ASSERT_TRUE(FramesUntil([&] { return Find<TDlcCatalog>(m_menu->GetFirstChild()) != nullptr; }));
    Click(2);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    EXPECT_EQ(Find<TDlcCatalog>(m_menu->GetFirstChild()), nullptr);
}

TEST_F(MenuCtrl, TheExitFlagEndsTheMenusInTheSameFrame) {
    OpenMenus(0);
    WalkToMainMenu();
    // The code is set before the flag, since the flag makes the menus end in the next frame and
    // post whatever code is there.
    SetMenuExitCode(MENU_EXIT_MISSION);
    SetMenuExitFlag(1);
    Frame(0);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{MENU_EXIT_MISSION});
    EXPECT_EQ(Find<TMenuCtrl>(m_root->GetFirstChild()), nullptr) << "the menus ended with their screens";
    EXPECT_EQ(Find<TMainMenu>(m_root->GetFirstChild()), nullptr);
    EXPECT_EQ(TMainMenuFrame::GetRecorded(), nullptr);
    EXPECT_EQ(VariableHandle("$is_main_menu").Get(), 0);
    // A new menu tree starts with the flag and code cleared.
    OpenMenus(0);
    EXPECT_EQ(GetMenuExitFlag(), 0);
    EXPECT_EQ(GetMenuExitCode(), 0);
}

TEST_F(MenuCtrl, TheFrameFadesInAndHidesWhileAScreenAsksForIt) {
    OpenMenus(0);
    TMainMenuFrame* frame = m_menu->GetFrame();
    ASSERT_EQ(TMainMenuFrame::GetRecorded(), frame);
    // Colours are compared once the fade is over; during it the frame would be mixed with what
    // lies behind.
    ASSERT_TRUE(FramesUntil([&] { return frame->GetFrameState() == TMainMenuFrame::STATE_READY; }));
    // The band across the top over the menus' backdrop, both the frame's.
    const float bandY = -320.0f, backY = 200.0f;
    // The colour is taken apart from its lowest byte upwards, in the order in which Near takes its
    // three parts.
    const int back[3] = {int(sampledata::MENU_BACK_COLOUR & 0xFF), int((sampledata::MENU_BACK_COLOUR >> 8) & 0xFF),
                         int((sampledata::MENU_BACK_COLOUR >> 16) & 0xFF)};
    EXPECT_TRUE(menutest::Near(At(Screenshot(), 0, bandY), 0xA0, 0x50, 0x30)) << std::hex << At(Screenshot(), 0, bandY);
    EXPECT_TRUE(menutest::Near(At(Screenshot(), -600.0f, backY), back[0], back[1], back[2]))
        << std::hex << At(Screenshot(), -600.0f, backY);
    frame->SetVisible(false);
    // Some frames more than the fade needs: at 60 a second, 15 frames are 250 ms.
    Frames(15);  // 200 ms
    // Both give way to what lies behind the menus (here the clear colour):
    // the screens that hide the frame show a heroine in 3D there.
    EXPECT_TRUE(menutest::Near(At(Screenshot(), 0, bandY), 0, 0, 0)) << std::hex << At(Screenshot(), 0, bandY);
    EXPECT_TRUE(menutest::Near(At(Screenshot(), -600.0f, backY), 0, 0, 0)) << std::hex << At(Screenshot(), -600.0f, backY);
    frame->SetVisible(true);
    Frames(15);
    EXPECT_TRUE(menutest::Near(At(Screenshot(), 0, bandY), 0xA0, 0x50, 0x30));
    EXPECT_TRUE(menutest::Near(At(Screenshot(), -600.0f, backY), back[0], back[1], back[2]));
}

// A mission prize's message is 5 plus the first argument plus 20 times the second: (19, 2) gives 5
// + 19 + 40 = 64 and (3, 1) gives 5 + 3 + 20 = 28. Clearing puts back -1, the same value as after
// a message has been shown.
TEST(MenuState, TheUnlockMessageSettersAndTheChapterSelectStart) {
    struct Case {
        void (*m_set)();
        int32_t m_id;
    } cases[] = {
        {SetUnlockMessage1, 1},
        {SetUnlockMessage2, 2},
        {SetUnlockMessage3, 3},
        {SetUnlockMessage4, 4},
        {[] { SetMissionPrizeMessage(0, 0); }, 5},
        {[] { SetMissionPrizeMessage(19, 2); }, 64},
        {[] { SetMissionPrizeMessage(3, 1); }, 28},
        {ClearUnlockMessage, -1},
    };
    for (const Case& c : cases) {
        c.m_set();
        EXPECT_EQ(GetPendingUnlockMessage(), c.m_id);
    }
    VariableHandle start("$is_chapter_select_start");
    start.Set(0);
    // The start value is taken over for the chapter select's exit code alone; with another code
    // the variable keeps what it had.
    SetChapterSelectStart(MENU_EXIT_MISSION, 1);
    EXPECT_EQ(start.Get(), 0);
    SetChapterSelectStart(MENU_EXIT_CHAPTER_SELECT, 1);
    EXPECT_EQ(start.Get(), 1);
    // The variable is global, so it is put back to 0 for the tests that follow.
    start.Set(0);
}

}  // namespace
