// The pause screen on the sample data: the entries a run forbids refused
// by mouse, the question by how the run started, a "no" that returns to
// the menu with its help line, a right click ignored while asking, and the
// choice left in "$pause_result" when the layout ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "GameControl.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TMenuHelp.h"
#include "TFade.h"
#include "TPauseMenu.h"

namespace {

using menutest::Find;

class PauseScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        m_root->m_events.clear();
        m_packages.push_back("pause_menu");
        for (const char* name : {"$pause_cursor", "$pause_result", "$window_wait", "$mission", "$mission_condition"})
            VariableHandle(name).Set(0);
    }
    void TearDown() override {
        StopBgm();
        CGameControl::SetPracticeMode(false);
        for (const char* name : {"$pause_cursor", "$pause_result", "$window_wait", "$mission", "$mission_condition",
                                 "$pausemenu_mouse_l_on", "$pausemenu_mouse_r_on"})
            VariableHandle(name).Set(0);
        MenuScreen::TearDown();
    }
    void Open() {
        m_pause = static_cast<TPauseMenu*>(m_root->AddChild(new TPauseMenu(1)));
        ASSERT_TRUE(FramesUntil([&] { return m_pause->GetState() == TPauseMenu::STATE_ACTIVE; }));
        Frames(1);
    }
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
    // A click on mouse position n (1..7): its frame's centre is 90 left of
    // the hit rectangle's.
    void ClickPosition(int32_t n) {
        static const float kY[8] = {0, -180, -120, -60, 0, 60, 120, 180};
        PointAt(-90.0f + 90.0f, kY[n] + 4.0f);
        m_mouse.m_game.m_current.m_pressed = 1;
        m_root->RunRoot(1.0f / 60.0f);
        m_mouse.m_game.m_current.m_pressed = 0;
    }

    TPauseMenu* m_pause = nullptr;
};

TEST_F(PauseScreen, ClicksOnEntriesTheRunForbidsAreRefused) {
    struct Case {
        bool practice;
        bool noItems;
        int32_t position;
        bool refused;
    };
    const Case cases[] = {
        {true, false, 1, true},  {true, false, 3, true},  {true, false, 2, false}, {false, true, 1, true},
        {false, true, 3, false}, {true, true, 3, false},  {false, false, 1, false},
    };
    CGameControl control;  // the running game's state, which knows practice mode
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.practice << c.noItems << " position " << c.position);
        CGameControl::SetPracticeMode(c.practice);
        VariableHandle("$mission").Set(c.noItems ? 3 : 0);
        VariableHandle("$mission_condition").Set(c.noItems ? 2 : 0);
        VariableHandle("$pausemenu_mouse_l_on").Set(0);
        VariableHandle("$pause_cursor").Set(0);  // as the pause task leaves it for a fresh pause
        m_pause = static_cast<TPauseMenu*>(m_root->AddChild(new TPauseMenu(0)));
        ASSERT_TRUE(FramesUntil([&] { return m_pause->GetState() == TPauseMenu::STATE_ACTIVE; }));
        EXPECT_EQ(VariableHandle("$is_enable_quest_on_practice").Get(), c.noItems ? 2 : c.practice ? 1 : 0);
        CSound::StopAll();
        CSound::Update();
        ClickPosition(c.position);
        // The script takes an accepted click as its choice in the same frame.
        EXPECT_EQ(VariableHandle("$pause_cursor").Get(), c.refused ? 0 : c.position - 1);
        if (c.refused) {
            EXPECT_TRUE(Plays("007_sys_ng"));
        }
        m_pause->SetState(vor::TASK_FINISHED);
        Frames(1);
    }
    CGameControl::SetPracticeMode(false);
}

TEST_F(PauseScreen, GivingUpAsksByHowTheRunStarted) {
    struct Case {
        int32_t cursor;
        int32_t entryKind;
        int32_t text;
        const char* question;  // what the sample's box reads
    };
    const Case cases[] = {
        {5, MENU_ENTRY_MISSION_SELECT, 7, "Give up and return to the mission select?"},
        {5, MENU_ENTRY_CHAPTER_SELECT, 2, "Give up and return to the chapter select?"},
        {5, MENU_ENTRY_STORY, 0, "Give up and return to the main menu?"},
        {5, MENU_ENTRY_MAIN, 0, "Give up and return to the main menu?"},
        {5, MENU_ENTRY_PRACTICE, 5, "Give up and return to the practice settings?"},
        {4, MENU_ENTRY_STORY, 1, "Restart from the last checkpoint?"},
        {6, MENU_ENTRY_MAIN, 12, "Do you want to quit the game?"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor * 10 + c.entryKind);
        SetMenuEntryKind(c.entryKind);
        EXPECT_EQ(TPauseMenu::QuestionFor(c.cursor), c.text);
        // What the script does when a question is needed.
        VariableHandle("$pause_cursor").Set(c.cursor);
        VariableHandle("$window_wait").Set(1);
        Frames(1);
        ASSERT_EQ(m_pause->GetState(), TPauseMenu::STATE_ASKING);
        TMenuWindow* window = Find<TMenuWindow>(m_pause->GetFirstChild());
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->GetText(), GetBankText(0, c.text));
        EXPECT_STREQ(window->GetText(), c.question);
        // A right click while asking changes nothing.
        m_mouse.m_game.m_current.m_pressed = 2;
        Frame(0);
        m_mouse.m_game.m_current.m_pressed = 0;
        EXPECT_EQ(VariableHandle("$pausemenu_mouse_r_on").Get(), 0);
        Answer(false);
        ASSERT_TRUE(FramesUntil([&] { return m_pause->GetState() == TPauseMenu::STATE_ACTIVE; }));
        EXPECT_EQ(VariableHandle("$window_wait").Get(), 0);
        EXPECT_EQ(Find<TMenuHelp>(m_pause->GetFirstChild())->GetHelpId(), 129 + c.cursor) << "the help line stays";
    }
    SetMenuEntryKind(MENU_ENTRY_MAIN);
}

TEST_F(PauseScreen, AYesConfirmsAndTheLayoutLeavesTheChoice) {
    Open();
    for (int32_t i = 0; i < 4; ++i) Press(vor::PAD_DOWN);
    EXPECT_EQ(VariableHandle("$pause_cursor").Get(), 4);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_pause->GetState(), TPauseMenu::STATE_ASKING);
    VariableHandle("$quilla_window").Set(5);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(VariableHandle("$quilla_window").Get(), 0);
    EXPECT_EQ(VariableHandle("$pause_result").Get(), 5) << "restart";
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
}

// Quitting fades the screen to black; the game closes only once the fade
// has run, before the layout ends.
TEST_F(PauseScreen, QuittingClosesTheGameOnceTheFadeHasRun) {
    namespace fw = Zodiv::PFramework;
    // The game's fade task, as the boot adds it.
    TFade* fade = static_cast<TFade*>(m_root->AddChild(new TFade));
    Open();
    fw::QuitConfirmed = false;
    for (int32_t i = 0; i < 6; ++i) Press(vor::PAD_DOWN);
    ASSERT_EQ(VariableHandle("$pause_cursor").Get(), 6);
    Press(vor::PAD_CROSS);
    ASSERT_EQ(m_pause->GetState(), TPauseMenu::STATE_ASKING);
    Answer(true);
    bool faded = false;
    ASSERT_TRUE(FramesUntil([&] {
        faded = faded || !TFade::IsIdle();
        return fw::QuitConfirmed;
    }));
    EXPECT_TRUE(faded);
    EXPECT_TRUE(TFade::IsIdle()) << "closed after the fade";
    EXPECT_EQ(menutest::Find<TPauseMenu>(m_root->GetFirstChild()), m_pause) << "before the layout ends";
    fw::QuitConfirmed = false;
    menutest::w32::testing::ClearMessageQueue();
    fade->SetState(vor::TASK_FINISHED);
    Frames(1);
}

// The chosen entry is outlined by the cursor and keeps its frame and words:
// on a fresh pause the first one, then the next after a down.
TEST_F(PauseScreen, TheChosenEntryShowsItsWordsOverTheCursor) {
    Open();
    for (int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        if (row == 1) Press(vor::PAD_DOWN);
        const std::vector<uint32_t> pixels = Screenshot();
        const float y = -180.0f + 60.0f * float(row);
        // The frame's own colour at its middle, not the cursor's.
        EXPECT_TRUE(menutest::Near(At(pixels, -90.0f, y), 0x40, 0x50, 0x60, 24)) << std::hex << At(pixels, -90.0f, y);
        // The words: light ink at the frame's left, where the line starts,
        // brighter in every channel than the frame (0x60 at most) and the
        // cursor (blue 0x20); small on this screen, so blended.
        uint32_t brightest = 0;
        for (float x = -310.0f; x < -200.0f; x += 4.0f) {
            for (float dy = -12.0f; dy <= 12.0f; dy += 4.0f) {
                const uint32_t p = At(pixels, x, y + dy);
                const uint32_t least = std::min({p & 0xFFu, (p >> 8) & 0xFFu, (p >> 16) & 0xFFu});
                brightest = std::max(brightest, least);
            }
        }
        EXPECT_GT(brightest, 0x70u) << "no words on the chosen entry";
    }
}

TEST_F(PauseScreen, CancelResumes) {
    VariableHandle("$pause_result").Set(4);
    Open();
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(VariableHandle("$pause_result").Get(), 0);
}

}  // namespace
