// The main menu on the sample data, drawn: the cursor moved by pad and
// keyboard (its frame in the screenshot, the help line of the focused
// frame), choices by mouse, the locked gallery, going back to the title and
// quitting the game, each after its question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TPracticeSetting.h"
#include "../ctrl/MenuTestSupport.h"
#include "TMenuHelp.h"
#include "TMenuInit.h"
#include "TStartup.h"

namespace {

using menutest::Find;
using menutest::Near;

// Layout point used to sample a frame's colour or to aim the mouse at it. The frames share one
// column, so only y differs between them.
constexpr float kFrameX = 0.0f;
// Frames lie 50 units apart: frame 0 is at -225, frame 2 at -125 and frame 9 at 225. An offset of
// 25 is therefore the midpoint between two neighbours.
float FrameY(int32_t frame) {
    return -225.0f + 50.0f * float(frame);
}

// The cursor as the layout script holds it. Tests check it beside CursorInPicture(), so that
// script state and drawing cannot drift apart unnoticed.
int32_t Cursor() {
    return VariableHandle("$main_menu_cursor").Get();
}
int32_t Status() {
    return VariableHandle("$main_menu_status").Get();
}

class MainMenu : public menutest::MenuScreen {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void OpenMainMenu() {
        OpenMenus(0);
        ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    }
    // Searched anew on each call and null when there is no help line, so check it before the first
    // use in a test.
    TMenuHelp* Help() { return Find<TMenuHelp>(m_root->GetFirstChild()); }
    // The frame the screenshot shows the cursor on; -1 for none or several.
    int32_t CursorInPicture() {
        // One screenshot serves all the frames, so that a cursor moving between two pictures
        // cannot be counted twice or missed.
        const std::vector<uint32_t> pixels = Screenshot();
        int32_t found = -1;
        for (int32_t i = 0; i < TMainMenu::FRAME_COUNT; ++i) {
            if (!Near(At(pixels, kFrameX, FrameY(i)), 0xF0, 0xD0, 0x20)) continue;
            if (found >= 0) return -1;
            found = i;
        }
        return found;
    }
    // Frames until the menus have visited the controller.
    bool Visits(int32_t controller) {
        // The condition holds as soon as the controller is current once; it does not show that the
        // menus stay there.
        return FramesUntil([&] { return m_menu->GetCurrent() == controller; });
    }
};

TEST_F(MainMenu, PadAndKeyboardMoveTheCursorAndItsHelpLine) {
    OpenMainMenu();
    EXPECT_EQ(CursorInPicture(), 0);
    EXPECT_TRUE(Near(At(Screenshot(), kFrameX, FrameY(1)), 0x70, 0x70, 0x70)) << "a frame without the cursor";
    // Each row starts where the one before it left the cursor, so rows cannot be reordered or
    // dropped alone. Up from 0 wraps to 9, and down from 9 wraps to 0. The help entry does not
    // follow from the cursor by a formula: frames 2, 3 and 4 have 3, 33 and 130.
    struct Step {
        bool m_keyboard;
        uint32_t m_input;  // pad bits or a key id
        int32_t m_cursor;
        int32_t m_help;  // entry of text group 2
    } steps[] = {
        {false, vor::PAD_DOWN, 1, 2},       {false, vor::PAD_DOWN, 2, 3},     {false, vor::PAD_UP, 1, 2},
        {false, vor::PAD_UP, 0, 1},         {false, vor::PAD_UP, 9, 7},       {true, menutest::KEY_DOWN, 0, 1},
        {true, menutest::KEY_DOWN, 1, 2},   {true, menutest::KEY_DOWN, 2, 3}, {true, menutest::KEY_DOWN, 3, 33},
        {true, menutest::KEY_DOWN, 4, 130}, {true, menutest::KEY_UP, 3, 33},
    };
    bool keyboard = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.m_keyboard ? "key " : "pad ") << s.m_input << " to " << s.m_cursor);
        if (s.m_keyboard) {
            // Switched once, at the first keyboard row. Nothing switches back to the pad, so pad
            // rows belong before the keyboard rows.
            if (!keyboard) UseKeyboard();
            keyboard = true;
            PressKey(int32_t(s.m_input));
        } else {
            Press(s.m_input);
        }
        Frames(2);
        EXPECT_EQ(Cursor(), s.m_cursor);
        EXPECT_EQ(CursorInPicture(), s.m_cursor);
        ASSERT_NE(Help(), nullptr);
        EXPECT_EQ(Help()->GetHelpId(), s.m_help);
        // Compared as std::string, so the characters count and not the addresses.
        EXPECT_EQ(std::string(Help()->GetText()), GetBankText(2, s.m_help));
    }
    EXPECT_EQ(Status(), TMainMenu::STATUS_ACTIVE) << "moving chooses nothing";
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_MAIN);
}

TEST_F(MainMenu, TheMouseChoosesAFrameAndItsRightButtonAsksToGoBack) {
    OpenMainMenu();
    // Off the middle of frame 2 on purpose, at (150, -120), to show that the frame takes clicks
    // away from its sampling point.
    PointAt(kFrameX + 150.0f, FrameY(2) + 5.0f);
    Click(1);
    EXPECT_EQ(VariableHandle("$mainmenu_mouse_pos").Get(), 0) << "the script took the click";
    EXPECT_TRUE(Visits(MENU_CTRL_PRACTICE_SETTING));
    // The practice settings are left by their cancel.
    ASSERT_TRUE(FramesUntil([&] {
        // Looked up on every pass, since the screen may not exist yet. The cancel is sent only
        // once it takes input.
        auto* practice = menutest::Find<TPracticeSetting>(m_menu->GetFirstChild());
        return practice != nullptr && practice->GetState() == TPracticeSetting::STATE_INPUT;
    }));
    Frame(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr && m_menu->GetCurrent() == MENU_CTRL_MAIN; }));
    // Frame 2 was chosen before, so 0 shows that the earlier position is not kept.
    EXPECT_EQ(Cursor(), 0) << "a new main menu";
    // Between the frames nothing is chosen; the right button asks.
    PointAt(kFrameX, FrameY(2) + 25.0f);
    // The pointer is at y -100, halfway between frame 2 at -125 and frame 3 at -75.
    Click(1);
    Frames(3);
    EXPECT_EQ(Status(), TMainMenu::STATUS_ACTIVE);
    Click(2);
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    EXPECT_EQ(VariableHandle("$mainmenu_return_flg").Get(), 1);
    EXPECT_EQ(std::string(AskingWindow()->GetText()), GetBankText(0, 6));
}

TEST_F(MainMenu, TheGalleryIsRefusedUntilTheStoryHasBeenFinished) {
    OpenMainMenu();
    Press(vor::PAD_UP);
    Press(vor::PAD_UP);
    // From 0 the first up wraps to 9 and the second reaches 8, the gallery.
    ASSERT_EQ(Cursor(), 8);
    Press(vor::PAD_DOWN);  // the cursor off the gallery, to see its frame
    Frames(2);
    const uint32_t locked = At(Screenshot(), kFrameX, FrameY(8));
    EXPECT_TRUE(Near(locked, 0x32, 0x35, 0x3D, 12)) << std::hex << locked << " (dimmed over the backdrop)";
    Press(vor::PAD_UP);
    Press(vor::PAD_CROSS);
    // Nothing is expected to happen, so the frames give a wrongly accepted choice time to show
    // itself.
    Frames(20);
    EXPECT_EQ(Status(), TMainMenu::STATUS_ACTIVE);
    EXPECT_EQ(VariableHandle("$main_menu_result").Get(), 0);
    EXPECT_EQ(m_menu->GetCurrent(), MENU_CTRL_MAIN);
    // The last chapter cleared on one difficulty opens it.
    GetChapterRecord(2, 15)->m_time = 1;
    // The record changed while this menu was open, so the menus are ended and opened anew before
    // the gallery is checked again.
    m_menu->SetState(vor::TASK_FINISHED);
    Frame(0);
    OpenMainMenu();
    EXPECT_EQ(VariableHandle("$main_menu_is_gallery").Get(), 1);
    // The same grey as any frame without the cursor, which stands on frame 0 in the new menu.
    EXPECT_TRUE(Near(At(Screenshot(), kFrameX, FrameY(8)), 0x70, 0x70, 0x70));
    Press(vor::PAD_UP);
    Press(vor::PAD_UP);
    Press(vor::PAD_CROSS);
    EXPECT_TRUE(Visits(MENU_CTRL_GALLERY));
}

TEST_F(MainMenu, GoingBackToTheTitleAsksThenEndsTheMenusWithCodeSix) {
    OpenMainMenu();
    // Leaves frame 0 first, so that help entry 2 after the no proves the cursor's place survived
    // the question.
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    EXPECT_EQ(AskingWindow()->GetKind(), TMenuWindow::KIND_YES_NO);
    EXPECT_EQ(std::string(AskingWindow()->GetText()), GetBankText(0, 6));
    EXPECT_EQ(Help()->GetHelpState(), TMenuHelp::STATE_IDLE) << "the help line is cleared while asking";
    Answer(false);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    Frames(2);
    EXPECT_EQ(Help()->GetHelpId(), 2) << "the help line is back";
    EXPECT_TRUE(m_root->m_events.empty());
    // Yes, while a save still runs: the screen stays black until it ends.
    ASSERT_TRUE(SavesDone()) << "the save made before the menu has ended";
    // The save is imitated through its script variable, which is why the real one had to end
    // first.
    VariableHandle("$nowsaveing").Set(1);
    Press(vor::PAD_CIRCLE);
    Answer(true);
    // Long enough to show that the closing menu holds its exit event back while the variable is
    // set.
    Frames(90);
    EXPECT_EQ(Status(), TMainMenu::STATUS_CLOSING);
    EXPECT_TRUE(m_root->m_events.empty());
    VariableHandle("$nowsaveing").Set(0);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    // Compares the whole list, so a second event would fail as well.
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{MENU_EXIT_TITLE});
    EXPECT_EQ(Find<TMenuCtrl>(m_root->GetFirstChild()), nullptr);
    EXPECT_FALSE(CloseRequestPosted());
}

TEST_F(MainMenu, QuittingAsksThenClosesWithoutTheExitQuestion) {
    OpenMainMenu();
    // A click on the quit frame asks; no keeps the menu.
    PointAt(kFrameX, FrameY(9));
    Click(1);
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    EXPECT_EQ(VariableHandle("$mainmenu_mouse_on_exit_flg").Get(), 1);
    EXPECT_EQ(std::string(AskingWindow()->GetText()), GetBankText(0, 12));
    Answer(false);
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    Frames(5);
    EXPECT_FALSE(CloseRequestPosted());
    // The decide button on the quit frame asks again; yes closes.
    Press(vor::PAD_UP);
    // One up reaches 9 only from 0, so the click on the quit frame did not leave the cursor there.
    ASSERT_EQ(Cursor(), 9);
    Press(vor::PAD_CROSS);
    Answer(true);
    // Still false straight after the yes; it is expected to be set by the time the close request
    // is posted.
    EXPECT_FALSE(Zodiv::PFramework::QuitConfirmed);
    ASSERT_TRUE(FramesUntil([&] { return CloseRequestPosted(); }));
    EXPECT_TRUE(Zodiv::PFramework::QuitConfirmed) << "the player has answered already";
    EXPECT_TRUE(m_root->m_events.empty()) << "the menus do not end: the program closes";
}

// The whole flow: the title's main menu, back to the title with code 6.
TEST_F(MainMenu, CodeSixTakesTheStartUpFlowBackToTheTitle) {
    auto* startup = static_cast<TStartup*>(m_root->AddChild(new TStartup));
    for (int32_t frame = 0; startup->GetStep() != TStartup::Step::MainMenu; ++frame) {
        ASSERT_LT(frame, testsupport::kWaitFrameLimit) << "stuck at step " << int(startup->GetStep());
        // Input on even frames and none on odd ones, so that each is a new press and not one long
        // hold.
        Frame(frame % 2 == 0 ? 0x202u : 0u);
        testsupport::PaceWaitingFrame(frame);
    }
    ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() != nullptr; }));
    // OpenMenus() is not used here, so the fixture's pointer is set by hand to the controller that
    // the start-up flow made.
    m_menu = Find<TMenuCtrl>(startup->GetMenuInit()->GetFirstChild());
    ASSERT_NE(m_menu, nullptr) << "the menus run under the menu scene";
    // A value other than 0, so that the 0 expected at the end proves a reset.
    VariableHandle("$menu").Set(3);
    Press(vor::PAD_CIRCLE);
    Answer(true);
    // Begins with the current step and grows only when the step changes, so a step lasting many
    // frames is listed once.
    std::vector<TStartup::Step> seen{startup->GetStep()};
    ASSERT_TRUE(FramesUntil([&] {
        if (seen.back() != startup->GetStep()) seen.push_back(startup->GetStep());
        return startup->GetStep() == TStartup::Step::Title;
    }));
    using S = TStartup::Step;
    EXPECT_EQ(seen, (std::vector<S>{S::MainMenu, S::TitleInit, S::Title}));
    EXPECT_EQ(VariableHandle("$menu").Get(), 0);
    EXPECT_EQ(Find<TMenuCtrl>(m_root->GetFirstChild()), nullptr);
    EXPECT_EQ(startup->GetMenuReturnMode(), 0);
}

}  // namespace
