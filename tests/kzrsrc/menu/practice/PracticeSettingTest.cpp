// The practice settings on the sample data: the nine rows and their wraps
// (the music row never focused), named values that wrap on a fresh press
// only, "INFINITY" for a vitality of 0, the enemy row skipping enemies not
// yet met and the appearances held to the chosen enemy's maximum, the side
// cursors around the widest value and the arrow on the row (in pixels: a
// layout unit is an eighth of a pixel), the texts, and the two ends. Then
// the game's own practice menu over the same rows, and the text list it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "GameTables.h"
#include "TAvsImage.h"
#include "TMenuHelp.h"
#include "TPracticeMenu.h"
#include "TPracticeSetting.h"
#include "Text.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace {

using PS = TPracticeSetting;

class PracticeScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        ResetPracticeRows();
        VariableHandle("$menu_chr").Set(0);
    }
    void TearDown() override {
        MenuScreen::TearDown();
        ResetPracticeRows();
        VariableHandle("$menu_chr").Set(0);
    }
    PS* Open() {
        m_screen = static_cast<PS*>(m_root->AddChild(new PS));
        m_root->m_events.clear();
        EXPECT_TRUE(FramesUntil([&] { return m_screen->GetState() == PS::STATE_INPUT; }))
            << m_screen->GetState() << " " << (m_screen->GetImage() != nullptr) << " "
            << (m_screen->GetImage() != nullptr && Part("window_base") != nullptr) << Missing();
        return m_screen;
    }
    std::string Missing() const {
        std::string missing;
        for (const char* name : {"window_base", "cursor_dummy", "arrow", "l_cursor_base", "r_cursor_base", "item_ctrl", "black_fade"})
            if (m_screen->GetImage() != nullptr && Part(name) == nullptr) missing += std::string(" ") + name;
        return missing;
    }
    // Held and auto-repeating, not newly pressed, for one frame.
    void Hold(uint32_t buttons) {
        m_pad.m_pressed = 0;
        m_pad.m_repeat = m_pad.m_held = buttons;
        m_root->RunRoot(1.0f / 60.0f);
        m_pad = vor::PadState{};
    }
    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        m_screen->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    int32_t Row() const { return m_screen->GetRow(); }
    static int32_t Value(int32_t row) { return GetPracticeRows()[row].m_value; }
    // Pressed once and released, until the list stands on the row.
    void GoTo(int32_t row) {
        for (int32_t i = 0; i < 9 && Row() != row; ++i) Press(vor::PAD_DOWN);
        ASSERT_EQ(Row(), row);
    }

    PS* m_screen = nullptr;
};

TEST_F(PracticeScreen, RowsWrapPastTheMusicRowAndTheSideCursorsFollow) {
    Open();
    EXPECT_EQ(Row(), 0);
    EXPECT_EQ(m_screen->GetHelp()->GetHelpId(), 96);
    Press(vor::PAD_UP);
    EXPECT_EQ(Row(), 8) << "up on the first row lands on the last offered one";
    EXPECT_EQ(m_screen->GetHelp()->GetHelpId(), 106);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(Row(), 0) << "down on row 8 skips the music row";
    for (int32_t row = 1; row <= 8; ++row) {
        Press(vor::PAD_DOWN);
        EXPECT_EQ(Row(), row);
        EXPECT_EQ(m_screen->GetHelp()->GetHelpId(), PS::GetHelpEntry(row));
    }
    GoTo(4);
    // "ZOMBIE SOLDIER 3" is 282 wide: the cursors at 152 and 498, 32 below the row.
    EXPECT_FLOAT_EQ(Part("l_cursor_base")->m_x, 152.0f);
    EXPECT_FLOAT_EQ(Part("r_cursor_base")->m_x, 498.0f);
    EXPECT_FLOAT_EQ(Part("r_cursor_base")->m_y, -12.0f + 32.0f);
    GoTo(0);
    EXPECT_FLOAT_EQ(Part("l_cursor_base")->m_x, 232.0f);
    EXPECT_FLOAT_EQ(Part("r_cursor_base")->m_x, 418.0f);
    // The arrow glides to its row's point within 0.1 s of the animation clock.
    GoTo(6);
    EXPECT_EQ(m_screen->GetArrow().GetIndex(), 6);
    ASSERT_EQ(Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(0.2f), Zodiv::PE_NOERR);
    Frame(0);
    EXPECT_EQ(m_screen->GetArrow().GetY(), 64);
    EXPECT_FLOAT_EQ(Part("arrow")->m_y, 64.0f);
    Frames(20);
    const std::vector<uint32_t> shot = Screenshot();
    const uint32_t arrow = sampledata::PracticeArrowColour();
    EXPECT_TRUE(menutest::Near(At(shot, -165.0f, 64.0f), menutest::Red(arrow), menutest::Green(arrow), menutest::Blue(arrow), 6))
        << std::hex << At(shot, -165.0f, 64.0f);
}

TEST_F(PracticeScreen, NamedValuesWrapOnAFreshPressAndTheTextsFollow) {
    Open();
    GoTo(6);
    for (int32_t i = 0; i < 3; ++i) Press(vor::PAD_RIGHT);
    EXPECT_EQ(Value(6), 4);
    EXPECT_STREQ(m_screen->GetText(17), "BERSERK");
    for (int32_t i = 0; i < 10; ++i) Hold(vor::PAD_RIGHT);
    EXPECT_EQ(Value(6), 4) << "held, it stays at the end";
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(Value(6), 0) << "a new press wraps";
    Frame(0);
    EXPECT_STREQ(m_screen->GetText(17), "CASUAL");
    // The row names and the words come from the text bank.
    for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(std::string(m_screen->GetText(i)), GetBankText(9, 46 + i)) << i;
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("item_17")), m_screen->GetText(17));
    EXPECT_STREQ(m_screen->GetText(11), "100");
    EXPECT_STREQ(m_screen->GetText(13), "ON");
    EXPECT_STREQ(m_screen->GetText(15), GetPracticeEntryName());
}

TEST_F(PracticeScreen, AClickOnTheLeftCursorAtZeroVitalityWrapsToOneHundred) {
    GetPracticeRows()[0].m_value = 1;
    Open();
    PointAt(Part("l_cursor_base")->m_x, Part("l_cursor_base")->m_y);
    Click(1);
    EXPECT_EQ(Value(0), 0);
    EXPECT_STREQ(m_screen->GetText(11), "INFINITY");
    Click(1);
    EXPECT_EQ(Value(0), 100) << "below the minimum wraps to the maximum";
    PointAt(Part("r_cursor_base")->m_x, Part("r_cursor_base")->m_y);
    Click(1);
    EXPECT_EQ(Value(0), 0);
}

TEST_F(PracticeScreen, TheEnemyRowSkipsUnmetEnemiesAndHoldsTheAppearancesToItsMaximum) {
    // Met: entry 3 (kind 16) and entry 24 (kind 151, at most 3).
    SetEventFlag(16);
    SetEventFlag(151);
    GetPracticeRows()[5].m_value = 10;
    Open();
    GoTo(4);
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(Value(4), 3) << "entries 1 and 2 were never met";
    Press(vor::PAD_RIGHT);
    EXPECT_EQ(Value(4), 24);
    EXPECT_EQ(GetPracticeRows()[5].m_max, 3);
    EXPECT_EQ(Value(5), 3) << "10 appearances lowered to the enemy's maximum";
    Press(vor::PAD_LEFT);
    EXPECT_EQ(Value(4), 3);
    Press(vor::PAD_LEFT);
    EXPECT_EQ(Value(4), 0);
    Press(vor::PAD_LEFT);
    EXPECT_EQ(Value(4), 24) << "a wrap back steps forward to a met enemy";
}

TEST_F(PracticeScreen, YesStartsPracticeAfterTheFadeAndCancelGoesBack) {
    Open();
    Press(vor::PAD_CROSS);
    EXPECT_EQ(m_screen->GetState(), PS::STATE_QUESTION);
    Answer(false);
    ASSERT_TRUE(FramesUntil([&] { return m_screen->GetState() == PS::STATE_INPUT; }));
    Press(vor::PAD_CROSS);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return GetMenuExitFlag() == 1; }));
    EXPECT_EQ(GetMenuExitCode(), MENU_EXIT_PRACTICE);
    EXPECT_EQ(VariableHandle("$menu_chr").Get(), 1);
    EXPECT_EQ(Part("black_fade")->m_alpha, 1.0f);
    EXPECT_TRUE(m_root->m_events.empty());
}

// A layout that ends takes its parts along: the screen closes as a cancel
// does, touching none of them, whether it was open, fading out toward the
// practice (whose fade is a part) or still waiting for its parts (then the
// layout is named).
TEST_F(PracticeScreen, ALayoutThatEndsEarlyClosesTheScreen) {
    for (const int32_t state : {PS::STATE_WAIT_LAYOUT, PS::STATE_INPUT, PS::STATE_WAIT_FADE}) {
        SCOPED_TRACE(state);
        testsupport::CapturedOutput output;
        if (state == PS::STATE_WAIT_LAYOUT) {
            m_screen = static_cast<PS*>(m_root->AddChild(new PS));
            m_root->m_events.clear();
            Frame(0);
        } else {
            Open();
            if (state == PS::STATE_WAIT_FADE) {
                Press(vor::PAD_CROSS);
                Answer(true);
                ASSERT_TRUE(FramesUntil([&] { return m_screen->GetState() == PS::STATE_WAIT_FADE; }));
            }
        }
        ASSERT_EQ(m_screen->GetState(), state);
        menutest::EndLayout(m_screen);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
        Frame(0);
        EXPECT_EQ(menutest::Find<PS>(m_root->GetFirstChild()), nullptr);
        EXPECT_EQ(GetMenuExitFlag(), 0);
        const bool named =
            output.take().find("menu layout \"practice\" ended before its parts were found") != std::string::npos;
        EXPECT_EQ(named, state == PS::STATE_WAIT_LAYOUT);
    }
}

TEST_F(PracticeScreen, CancelSlidesOutAndPostsZero) {
    Open();
    Frame(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
    EXPECT_EQ(GetMenuExitFlag(), 0);
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("item_0")), nullptr) << "the slots are given back";
}

// ---- the game's practice menu ----

class PracticeMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPracticeRows();
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_pad);
        m_root.AddChild(m_menu = new TPracticeMenu);
    }
    void TearDown() override {
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        ResetPracticeRows();
    }
    void Frame(uint32_t pressed) {
        m_pad.m_pressed = m_pad.m_repeat = m_pad.m_held = pressed;
        m_root.RunRoot(1.0f / 60.0f);
        m_pad = vor::PadState{};
    }

    vor::PadState m_pad{};
    testsupport::EventRecorder m_root;
    TPracticeMenu* m_menu = nullptr;
};

TEST_F(PracticeMenu, ADecisionConfirmsACancelDoesNotAndTheAppearancesFollowTheEnemy) {
    GetPracticeRows()[4].m_value = 27;  // at most 1
    GetPracticeRows()[5].m_value = 40;
    Frame(0);
    Frame(0);
    EXPECT_EQ(GetPracticeRows()[5].m_max, 1);
    EXPECT_EQ(GetPracticeRows()[5].m_value, 1);
    EXPECT_EQ(GetPracticeRows()[0].m_labels, nullptr) << "the first row is a number again after drawing";
    Frame(vor::PAD_DOWN);
    Frame(vor::PAD_CROSS);
    EXPECT_EQ(m_root.m_events, std::vector<int32_t>{TPracticeMenu::RESULT_CONFIRMED});
    m_root.m_events.clear();
    m_root.AddChild(m_menu = new TPracticeMenu);
    Frame(0);
    Frame(0);
    Frame(vor::PAD_CIRCLE);
    EXPECT_EQ(m_root.m_events, std::vector<int32_t>{TPracticeMenu::RESULT_CANCELLED});
}

// ---- the text list the game's practice menu draws ----

// The render phase's flush of the one-frame texts, after the draw walk.
class FlushTexts : public vor::Task {
public:
    int32_t Init() override { return vor::TASK_RUNNING; }
    void Draw(Zodiv::PRendering::PRenderer* renderer) override { FlushTextQueue(renderer); }
};

class PracticeMenuText : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        ResetPracticeRows();
        Run(new vor::zodiv::TText, m_root->m_events.size() + 1);
        m_root->m_events.clear();
        m_root->AddChild(new TPracticeMenu);
        m_root->AddChild(new FlushTexts);
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        delete m_root;
        m_root = nullptr;
        vor::zodiv::TText::Release();
        MenuScreen::TearDown();
        ResetPracticeRows();
    }
    // One frame of the menu with the buttons newly pressed, as drawn.
    std::vector<uint32_t> Shot(uint32_t pressed) {
        Frame(pressed);
        return Screenshot();
    }
    // What the list should draw at the menu's place: the cursor row's mark,
    // then each row's name and value text, a line (1/24) apart.
    std::vector<uint32_t> Expected(int32_t cursor, const std::vector<const char*>& values) {
        static const float kWhite[3] = {1, 1, 1}, kCyan[3] = {0, 1, 1};
        static const char* const kNames[] = {"VITALITY",   "SPLATTER",  "BAR",      "ECSTASY_GAUGE", "ENEMY SELECT",
                                             "APPEARNCE", "DIFFICULTY", "BEHAVIOR", "NON DEATH",     "BGM"};
        float y = 0.15f;
        for (size_t row = 0; row < values.size(); ++row) {
            if (int32_t(row) == cursor) PrintText(">", 0.075f, y, kCyan, 8, true);
            PrintText(kNames[row], 0.075f + 1.0f / 45.0f, y, kWhite, 8, true);
            PrintText(values[row], 0.31f, y, kWhite, 8, true);
            y += 1.0f / 24.0f;
        }
        return Screenshot();
    }
    static int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int32_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
        return n + int32_t(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    }
    static int32_t Inked(const std::vector<uint32_t>& pixels) {
        int32_t n = 0;
        for (uint32_t pixel : pixels) n += (pixel & 0xFFFFFF) != 0 ? 1 : 0;
        return n;
    }
};

TEST_F(PracticeMenuText, EveryRowIsDrawnWithItsValueAndTheCursorMarksItsRow) {
    Shot(0);
    const std::vector<uint32_t> drawn = Shot(0);
    EXPECT_GT(Inked(drawn), 100) << "the list is drawn";
    const char* const entry = GetPracticeEntryName();
    std::vector<const char*> values = {"100", "0", "ON", "NORMAL", entry, "1", "MEDIUM", "MOVE", "OFF", "bgm014"};
    EXPECT_EQ(Differing(drawn, Expected(0, values)), 0);
    // The comparison sees a single word: "OFF" for "ON" is not the list.
    std::vector<const char*> wrong = values;
    wrong[2] = "OFF";
    EXPECT_GT(Differing(drawn, Expected(0, wrong)), 0);

    // Down moves the mark; a vitality of 0 reads "INFINITY" and stays a number.
    GetPracticeRows()[0].m_value = 0;
    const std::vector<uint32_t> moved = Shot(vor::PAD_DOWN);
    values[0] = "INFINITY";
    EXPECT_EQ(Differing(moved, Expected(1, values)), 0);
    EXPECT_EQ(GetPracticeRows()[0].m_labels, nullptr);
    // Right on a named row changes the word drawn.
    Shot(vor::PAD_DOWN);
    const std::vector<uint32_t> changed = Shot(vor::PAD_RIGHT);
    values[2] = "OFF";
    EXPECT_EQ(Differing(changed, Expected(2, values)), 0) << "ON wraps to OFF";
}

}  // namespace
