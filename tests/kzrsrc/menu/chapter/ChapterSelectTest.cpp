// The chapter select: which chapters and difficulties are open from the
// records and where the screen starts, the rank icons' places and the clear
// times; then the screen on the sample data driven by pad, stick, wheel and
// mouse, checked in its parts and pixels, and its ends: a chapter started
// after the fade and the save, a cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "TAvsImage.h"
#include "TChapterSelect.h"
#include "TMenuHelp.h"
#include "TestSupport.h"
#include "TextSlotTable.h"
#include "WindowTime.h"

namespace {

using CS = TChapterSelect;

// Chapters 0 .. last of a difficulty cleared, each with its stage ranks.
void ClearChapters(int32_t difficulty, int32_t last, int8_t rank = 4, int8_t crown = 2) {
    for (int32_t c = 0; c <= last; ++c) {
        ChapterResult result{};
        result.m_time = 6000 + c;
        for (int8_t& r : result.m_ranks) r = rank;
        result.m_rank = crown;
        StoreChapterRecord(difficulty, c, result, false);
    }
}

class ChapterSelectRules : public ::testing::Test {
protected:
    void SetUp() override { menutest::ResetProgress(); }
    void TearDown() override { menutest::ResetProgress(); }
};

TEST_F(ChapterSelectRules, OpenChaptersAndTheStartFallBackToWhatIsOpen) {
    struct Case {
        const char* m_what;
        int32_t m_last[5];  // last cleared chapter per difficulty, -1 none
        int32_t m_chapter, m_difficulty;
        int32_t m_expectedDifficulty, m_expectedCursor;
    } cases[] = {
        {"only chapter 1 at medium", {-1, 0, -1, -1, -1}, 1, 1, 1, 0},
        {"a closed difficulty steps down", {4, 7, -1, -1, -1}, 3, 3, 1, 2},
        {"down to casual", {4, -1, -1, -1, -1}, 2, 4, 0, 1},
        {"a difficulty outside becomes medium", {4, 7, 2, -1, -1}, 5, 9, 1, 4},
        {"a chapter outside becomes the first", {4, 7, 2, -1, -1}, 17, 2, 2, 0},
        {"a chapter past the open ones", {4, 7, 2, -1, -1}, 9, 2, 2, 2},
        {"berserk", {15, 15, 15, 15, 15}, 16, 4, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        menutest::ResetProgress();
        for (int32_t d = 0; d < 5; ++d) {
            if (c.m_last[d] >= 0) ClearChapters(d, c.m_last[d]);
        }
        CS screen(0, c.m_chapter, c.m_difficulty);
        for (int32_t d = 0; d < 5; ++d) EXPECT_EQ(screen.GetOpenCount(d), c.m_last[d] + 1) << d;
        EXPECT_EQ(screen.GetDifficulty(), c.m_expectedDifficulty);
        EXPECT_EQ(screen.GetCursor(), c.m_expectedCursor);
    }
}

TEST_F(ChapterSelectRules, RankIconsShrinkPastFiveStagesAndTimesAreCapped) {
    EXPECT_FLOAT_EQ(CS::GetIconX(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(CS::GetIconX(2, 0), -23.5f);
    EXPECT_FLOAT_EQ(CS::GetIconX(3, 2), 47.0f);
    EXPECT_FLOAT_EQ(CS::GetIconX(4, 0), -67.5f);
    EXPECT_FLOAT_EQ(CS::GetIconX(5, 4), 94.0f);
    EXPECT_FLOAT_EQ(CS::GetIconScale(5), 1.0f);
    // Nine icons at 2/3, 31.33 apart from -124.
    EXPECT_FLOAT_EQ(CS::GetIconScale(9), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(CS::GetIconX(9, 0), -124.0f);
    EXPECT_NEAR(CS::GetIconX(9, 1) - CS::GetIconX(9, 0), 31.333f, 0.001f);
    EXPECT_NEAR(CS::GetIconX(9, 8), -124.0f + 8.0f * 31.3333f, 0.01f);
    const std::pair<int32_t, const char*> times[] = {
        {0, "--:--:--"}, {-1, "--:--:--"}, {6150, "01:01:50"}, {359999, "59:59:99"}, {360000, "59:59:99"}, {999999, "59:59:99"}};
    char text[16];
    for (const auto& [time, expected] : times) {
        FormatWindowTime(time, text, sizeof(text));
        EXPECT_STREQ(text, expected) << time;
    }
    ShowWindowTime(3, 6150);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("time3")), "01:01:50");
    EXPECT_EQ(GetWindowTimeText(6), nullptr);
}

// ---- the screen ----

bool CsNear(uint32_t pixel, uint32_t colour) {
    return menutest::Near(pixel, menutest::Red(colour), menutest::Green(colour), menutest::Blue(colour), 6);
}

// Where the layout puts what the tests look at: the centre window's number
// cell (its corner, clear of the digits written on it), its crown, the
// difficulty tab.
constexpr float kNumberX = -27.0f - 135.0f - 24.0f, kNumberY = -31.0f - 30.0f - 24.0f;
constexpr float kCrownX = -27.0f - 135.0f, kCrownY = -31.0f + 40.0f;
constexpr float kTabX = 444.0f - 80.0f, kTabY = -250.0f - 12.0f;

class ChapterSelectScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("chapter_select");
        for (const char* name : {"$chapter", "$difficulty", "$menu_chr", "$is_chapter_select_start"}) VariableHandle(name).Set(0);
    }
    void TearDown() override {
        MenuScreen::TearDown();
        for (const char* name : {"$chapter", "$difficulty", "$menu_chr", "$is_chapter_select_start"}) VariableHandle(name).Set(0);
    }
    CS* Open(int32_t chapter, int32_t difficulty) {
        m_select = static_cast<CS*>(m_root->AddChild(new CS(7, chapter, difficulty)));
        m_root->m_events.clear();
        EXPECT_TRUE(FramesUntil([&] { return m_select->GetScreenState() == CS::STATE_BROWSE; }));
        return m_select;
    }
    bool Settled() {
        return FramesUntil([&] {
            const int32_t state = m_select->GetScreenState();
            return state == CS::STATE_BROWSE || state == CS::STATE_BROWSE_AFTER_MOVE;
        });
    }
    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        m_select->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    // The left stick held at x for one frame.
    void Stick(float x) {
        m_pad.m_leftStickX = x;
        Frame(0);
        m_pad.m_leftStickX = 0.0f;
    }

    CS* m_select = nullptr;
};

TEST_F(ChapterSelectScreen, WithOnlyChapterOneOpenNothingMovesButDecideAsks) {
    ClearChapters(1, 0, 5, 3);
    Open(1, 1);
    EXPECT_EQ(m_select->GetOpenCount(1), 1);
    for (uint32_t button : {uint32_t(vor::PAD_UP), uint32_t(vor::PAD_DOWN), uint32_t(vor::PAD_LEFT), uint32_t(vor::PAD_RIGHT)}) {
        Frame(button);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(m_select->GetCursor(), 0);
        EXPECT_EQ(m_select->GetDifficulty(), 1);
    }
    // The wheel up from the first chapter does nothing either.
    m_mouse.m_game.m_current.m_wheel = 1;
    Frame(0);
    m_mouse.m_game.m_current.m_wheel = 0;
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCursor(), 0);
    Frames(20);
    for (const char* arrow : {"common_cursor_up_b", "common_cursor_down_b", "common_cursor_left_b", "common_cursor_right_b"})
        EXPECT_LT(Part(arrow)->m_alpha, 0.01f) << arrow;
    EXPECT_EQ(m_select->GetSlotChapter(2), 0);
    EXPECT_EQ(m_select->GetSlotChapter(3), -1);
    EXPECT_EQ(m_select->GetHelp()->GetHelpId(), 17);
    // The centre window: chapter 1's number, crown "g", the tab of medium.
    const std::vector<uint32_t> shot = Screenshot();
    EXPECT_TRUE(CsNear(At(shot, kNumberX, kNumberY), sampledata::ChapterNumberColour(0)))
        << std::hex << At(shot, kNumberX, kNumberY);
    EXPECT_TRUE(CsNear(At(shot, kCrownX, kCrownY), sampledata::ChapterSelectCrownColour(3)));
    EXPECT_TRUE(CsNear(At(shot, kTabX, kTabY), sampledata::ChapterDifficultyColour(1))) << std::hex << At(shot, kTabX, kTabY);
    EXPECT_STREQ(GetWindowTimeText(1), "01:00:00");
    EXPECT_EQ(Part("chapter_ev1_0_n")->m_alpha, 1.0f);
    EXPECT_EQ(Part("chapter_ev1_1_n")->m_alpha, 0.0f);

    Frame(vor::PAD_CROSS);
    EXPECT_EQ(m_select->GetScreenState(), CS::STATE_QUESTION);
    ASSERT_NE(menutest::Find<TMenuWindow>(m_select->GetFirstChild()), nullptr);
    Answer(false);
    ASSERT_TRUE(Settled());
    // Cancel: the screen slides out and posts its code.
    Frame(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{7});
}

TEST_F(ChapterSelectScreen, NineStagesShowNineSmallerIconsInTheirRanksColours) {
    ClearChapters(2, 10, 6, 4);
    // Chapter 11's stages at v, but the fourth at d.
    GetChapterRecord(2, 10)->m_ranks[3] = 1;
    Open(11, 2);
    EXPECT_EQ(m_select->GetCursor(), 10);
    char name[32];
    for (int32_t i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof(name), "chapter_ev1_%d_n", i);  // chapter 11 is in window 1
        const CgParams* icon = Part(name);
        if (i >= 9) {
            EXPECT_EQ(icon->m_alpha, 0.0f);
            continue;
        }
        EXPECT_EQ(icon->m_alpha, 1.0f) << i;
        EXPECT_FLOAT_EQ(icon->m_scaleX, 2.0f / 3.0f);
        EXPECT_FLOAT_EQ(icon->m_x, CS::GetIconX(9, i));
    }
    // Icons sit at x 40 + their place in the window, 5 below its centre.
    const std::vector<uint32_t> shot = Screenshot();
    const auto iconAt = [&](int32_t i) { return At(shot, -27.0f + 40.0f + CS::GetIconX(9, i) - 8.0f, -31.0f + 5.0f - 14.0f); };
    EXPECT_TRUE(CsNear(iconAt(0), sampledata::ChapterRankColour(6))) << std::hex << iconAt(0);
    EXPECT_TRUE(CsNear(iconAt(3), sampledata::ChapterRankColour(1))) << std::hex << iconAt(3);
    EXPECT_TRUE(CsNear(iconAt(8), sampledata::ChapterRankColour(6)));
    EXPECT_TRUE(CsNear(At(shot, kCrownX, kCrownY), sampledata::ChapterSelectCrownColour(4)));
    // Up scrolls back a chapter and lights its banner.
    Frame(vor::PAD_UP);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCursor(), 9);
    EXPECT_EQ(Part("chapter_mission_10")->m_alpha, 1.0f);
    EXPECT_EQ(Part("chapter_mission_11")->m_alpha, 0.0f);
    Frame(0);
    EXPECT_EQ(m_select->GetHelp()->GetHelpId(), 17 + 9);
}

TEST_F(ChapterSelectScreen, AHeldStickChangesTheDifficultyAtOnceThenAfterARepeatDelay) {
    for (int32_t d = 0; d < 5; ++d) ClearChapters(d, 3);
    Open(2, 4);
    std::vector<int32_t> changes;
    int32_t difficulty = m_select->GetDifficulty();
    for (int32_t frame = 0; frame < 40; ++frame) {
        m_pad.m_leftStickX = -1.0f;
        Frame(0);
        if (m_select->GetDifficulty() != difficulty) {
            changes.push_back(frame);
            difficulty = m_select->GetDifficulty();
        }
    }
    m_pad.m_leftStickX = 0.0f;
    // At once, after 0.35 s, then every 0.05 s.
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0], 0);
    EXPECT_NEAR(changes[1], 21, 1);
    EXPECT_NEAR(changes[2] - changes[1], 3, 1);
    EXPECT_NEAR(changes[3] - changes[2], 3, 1);
    EXPECT_EQ(difficulty, 0);
    EXPECT_EQ(m_select->GetCursor(), 1) << "the chapter stays";
    Frames(2);
    EXPECT_TRUE(CsNear(At(Screenshot(), kTabX, kTabY), sampledata::ChapterDifficultyColour(0)));
}

TEST_F(ChapterSelectScreen, AConfirmedChapterEndsTheMenusWithTheChapterSelectsExitCode) {
    ClearChapters(3, 5);
    ClearChapters(1, 2);
    Open(4, 3);
    Frame(vor::PAD_DOWN);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCursor(), 4);
    Frame(vor::PAD_CROSS);
    Answer(true);
    ASSERT_TRUE(FramesUntil([&] { return GetMenuExitFlag() == 1; }));
    EXPECT_EQ(GetMenuExitCode(), MENU_EXIT_CHAPTER_SELECT);
    EXPECT_EQ(VariableHandle("$chapter").Get(), 5);
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 3);
    EXPECT_EQ(VariableHandle("$last_chapter_select").Get(), 5);
    EXPECT_EQ(VariableHandle("$last_difficulty").Get(), 3);
    EXPECT_EQ(VariableHandle("$is_chapter_select_start").Get(), 1);
    EXPECT_EQ(VariableHandle("$menu_chr").Get(), 1);
    EXPECT_TRUE(m_root->m_events.empty()) << "the menus end it, not a post";
}

// A layout that ends takes its parts along, whenever it ends: the screen
// leaves as a cancel does and touches none of the parts it kept; one that
// ends before its parts were found is named.
TEST_F(ChapterSelectScreen, ALayoutThatEndsEndsTheScreenTouchingNoneOfItsParts) {
    ClearChapters(1, 0, 5, 3);
    struct Case {
        const char* m_when;
        uint32_t m_buttons;  // pressed in the frame after the end
        bool m_atOnce;
    };
    const Case cases[] = {
        {"before its parts were found", 0, true},
        {"while it takes input", vor::PAD_DOWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_when);
        testsupport::CapturedOutput output;
        if (c.m_atOnce) {
            m_select = static_cast<CS*>(m_root->AddChild(new CS(7, 2, 1)));
            m_root->m_events.clear();
            Frame(0);
            ASSERT_EQ(m_select->GetScreenState(), CS::STATE_BIND);
        } else {
            Open(2, 1);
        }
        menutest::EndLayout(m_select);
        Frame(c.m_buttons);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{7});
        Frame(0);
        EXPECT_EQ(menutest::Find<CS>(m_root->GetFirstChild()), nullptr);
        const bool named = output.take().find("menu layout \"chapter_select\" ended before its parts were found") !=
                           std::string::npos;
        EXPECT_EQ(named, c.m_atOnce);
    }
}

}  // namespace
