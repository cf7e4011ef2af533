// The mission select: which missions and difficulties are open from the
// records, the entry it falls back to, its texts; then the screen on the
// sample data driven by pad and mouse, its carousel, ranks, digits and tab
// checked in screenshot pixels (a layout unit is an eighth of a pixel, layout
// (0, 0) is pixel (80, 45)), and its ends: a mission started after the save
// wait, a no, a cancel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "ScriptListeners.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TMenuHelp.h"
#include "TMissionSelect.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace {

using MS = TMissionSelect;

struct Clear {
    int32_t m_difficulty;  // 1 to 3
    int32_t m_mission;     // 0 to 19
    int32_t m_time;
    int32_t m_rank;
    int32_t m_score;
};

// The records of a fresh save, then these clears.
void SetRecords(const std::vector<Clear>& clears, int32_t kills = 0, int32_t chain = 0) {
    menutest::ResetProgress();
    for (const Clear& c : clears) StoreMissionRecord(c.m_difficulty, c.m_mission, {c.m_time, c.m_rank, c.m_score});
    AddEnemiesKilled(kills);
    UpdateMaxKillChain(chain);
}

// Missions first .. last of a difficulty cleared.
std::vector<Clear> Cleared(int32_t difficulty, int32_t first, int32_t last, std::vector<Clear> more = {}) {
    for (int32_t m = first; m <= last; ++m) more.push_back({difficulty, m, 6000 + m, 1 + m % 6, 1000 * (m + 1)});
    return more;
}

class MissionRules : public ::testing::Test {
protected:
    void TearDown() override { SetRecords({}); }
};

TEST_F(MissionRules, MissionsOpenOneAfterTheOtherAndTheEntryFallsBackToAnOpenOne) {
    struct Case {
        const char* m_what;
        std::vector<Clear> m_clears;
        int32_t m_mission, m_difficulty;  // as the controller passes them
        int32_t m_counts[3];
        int32_t m_expectedDifficulty, m_expectedCurrent;
    } cases[] = {
        {"a new save", {}, 1, 1, {1, 0, 0}, 0, 0},
        {"a closed difficulty and a mission past the end", {}, 30, 2, {1, 0, 0}, 0, 0},
        {"nothing asked", {}, 0, 0, {1, 0, 0}, 0, 0},
        {"missions 1 to 5 cleared", Cleared(1, 0, 4), 6, 1, {6, 1, 0}, 0, 5},
        {"a mission past the open ones", Cleared(1, 0, 4), 15, 1, {6, 1, 0}, 0, 5},
        {"the last mission opens nothing", Cleared(1, 19, 19), 20, 1, {1, 0, 0}, 0, 0},
        {"the third difficulty", Cleared(1, 0, 15, Cleared(2, 0, 2)), 2, 3, {17, 4, 1}, 2, 0},
        {"the second difficulty", Cleared(1, 0, 15, Cleared(2, 0, 2)), 15, 2, {17, 4, 1}, 1, 3},
        {"a difficulty past the last", Cleared(1, 0, 15, Cleared(2, 0, 2)), 4, 4, {17, 4, 1}, 0, 3},
        {"script values at the low end of int32", {}, INT32_MIN, INT32_MIN, {1, 0, 0}, 0, 0},
        {"script values at the high end of int32", Cleared(1, 0, 4), INT32_MAX, INT32_MAX, {6, 1, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        SetRecords(c.m_clears);
        MS screen(0, c.m_mission, c.m_difficulty);
        for (int32_t d = 0; d < 3; ++d) EXPECT_EQ(screen.GetMissionCount(d), c.m_counts[d]) << d;
        EXPECT_EQ(screen.GetDifficulty(), c.m_expectedDifficulty);
        EXPECT_EQ(screen.GetCurrent(), c.m_expectedCurrent);
    }
}

TEST_F(MissionRules, TimesAndScoresAreWrittenAsTheRowsShowThem) {
    const std::pair<int32_t, const char*> times[] = {
        {0, "--:--:--"}, {-5, "--:--:--"}, {6150, "01:01:50"}, {359999, "59:59:99"}, {400000, "59:59:99"}, {7, "00:00:07"}};
    const std::pair<int32_t, const char*> scores[] = {{1234567, "1,234,567"}, {5000, "5,000"}, {1000000, "1,000,000"},
                                                      {999, "999"},           {0, "0"},         {-1, ""}};
    char text[MS::TEXT_SIZE];
    for (const auto& [time, expected] : times) {
        MS::FormatTime(time, text, sizeof(text));
        EXPECT_STREQ(text, expected) << time;
    }
    for (const auto& [score, expected] : scores) {
        MS::FormatScore(score, text, sizeof(text));
        EXPECT_STREQ(text, expected) << score;
    }
}

TEST_F(MissionRules, TheRowTextsAreBoundForTheScreensLifeOnly) {
    {
        MS screen(0, 1, 1);
        EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("time1")), screen.GetTimeText(1));
        EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("score5")), screen.GetScoreText(5));
    }
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("time1")), nullptr);
    EXPECT_EQ(TextSlotTable::GetText(vor::CalcNameHash("score5")), nullptr);
}

// ---- the screen ----

constexpr uint32_t BLACK = 0xFF000000u;

bool Near(uint32_t pixel, uint32_t colour) {
    return menutest::Near(pixel, menutest::Red(colour), menutest::Green(colour), menutest::Blue(colour), 4);
}

// Where the layout puts what the tests look at: the centre row's number
// (its cell's corner, clear of the digits written on it) and rank letter,
// the tab, the digit places of the two totals.
constexpr float kNumberX = -147.0f - 24.0f, kNumberY = -31.0f - 24.0f;
constexpr float kRankX = 73.0f, kRankY = -51.0f;
constexpr float kTabX = 444.0f, kTabY = -250.0f;
constexpr float kDigitX = 588.0f, kDigitY[2] = {100.0f, 200.0f};

class MissionScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("mission_select");
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        ASSERT_TRUE(CSound::Exists());
        for (const char* name : {"$mission", "$difficulty", "$menu_chr"}) VariableHandle(name).Set(0);
    }

    // The screen made under the root, run until it takes input.
    MS* Open(int32_t code, int32_t mission, int32_t difficulty) {
        m_select = static_cast<MS*>(m_root->AddChild(new MS(code, mission, difficulty)));
        m_root->m_events.clear();
        EXPECT_TRUE(FramesUntil([&] { return m_select->GetScreenState() == MS::STATE_INPUT; }));
        return m_select;
    }
    bool Settled() {
        return FramesUntil([&] { return m_select->GetScreenState() == MS::STATE_INPUT_AFTER_MOVE; });
    }
    // A press for one frame; whether the cue sounded in it.
    bool Pressed(uint32_t buttons, const char* cue = "008_sys_cursor") {
        CSound::StopAll();
        CSound::Update();
        Frame(buttons);
        return Sounding(cue);
    }
    static bool Sounding(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot) {
            if (CSound::SlotPlays(slot, id)) return true;
        }
        return false;
    }
    // Moves one mission down or up and waits for the carousel to settle.
    void Move(uint32_t button) {
        Frame(button);
        ASSERT_TRUE(Settled());
    }
    // A click on a layout point, button 1 (left) or 2 (right).
    void ClickAt(float x, float y, uint32_t button = 1) {
        PointAt(x, y);
        m_mouse.m_game.m_current.m_pressed = button;
        Frame(0);
        m_mouse.m_game.m_current.m_pressed = 0;
    }
    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        m_select->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    TMenuWindow* Window() const { return menutest::Find<TMenuWindow>(m_select->GetFirstChild()); }
    // Opens the question and waits until it takes input.
    void Ask() {
        Frame(vor::PAD_CROSS);
        ASSERT_EQ(m_select->GetScreenState(), MS::STATE_QUESTION);
        ASSERT_NE(Window(), nullptr);
        ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    }
    // The screen has posted (and ends with the frame).
    bool Ended() const { return !m_root->m_events.empty(); }

    MS* m_select = nullptr;
};

TEST_F(MissionScreen, ShowsTheCentreMissionsRecordRankAndTotalsAndScrolls) {
    std::vector<Clear> clears = {{1, 0, 6150, 5, 1234567}, {1, 1, 400000, 2, 5000}};
    clears.push_back({1, 2, 90, 9, 10});  // a rank no letter has
    SetRecords(clears, 305, 42);
    Open(0, 1, 1);
    EXPECT_EQ(m_select->GetMissionCount(0), 4);
    EXPECT_EQ(m_select->GetKillTotal(), 305);
    EXPECT_EQ(m_select->GetKillChain(), 42);
    std::vector<uint32_t> shot = Screenshot();
    EXPECT_TRUE(Near(At(shot, kNumberX, kNumberY), sampledata::MissionNumberColour(0))) << std::hex << At(shot, kNumberX, kNumberY);
    EXPECT_TRUE(Near(At(shot, kRankX, kRankY), sampledata::MissionRankColour(5)));
    EXPECT_TRUE(Near(At(shot, kTabX, kTabY), sampledata::MissionDifficultyColour(0)));
    // 305 enemies and a chain of 42, units on the right; the places above blank.
    const std::vector<int32_t> digits[2] = {{5, 0, 3}, {2, 4}};
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t place = 0; place < 5; ++place) {
            SCOPED_TRACE(testing::Message() << "total " << row << " place " << place);
            const uint32_t pixel = At(shot, kDigitX - 32.0f * float(place), kDigitY[row]);
            if (size_t(place) < digits[row].size()) EXPECT_TRUE(Near(pixel, sampledata::MissionDigitColour(digits[row][size_t(place)])));
            else EXPECT_EQ(pixel, BLACK);
        }
    }
    EXPECT_STREQ(m_select->GetTimeText(1), "01:01:50");
    EXPECT_STREQ(m_select->GetScoreText(1), "1,234,567");
    EXPECT_STREQ(m_select->GetTimeText(2), "59:59:99");
    EXPECT_STREQ(m_select->GetScoreText(2), "5,000");
    EXPECT_EQ(Part("hud_rank3_-")->m_alpha, 1.0f) << "mission 3's rank is out of range: none";
    EXPECT_EQ(m_select->GetHelp()->GetHelpId(), 169);
    EXPECT_EQ(Part("chapter_cursor")->m_x, -220.0f);

    // Down: the next mission glides into the centre under the cursor.
    EXPECT_TRUE(Pressed(vor::PAD_DOWN));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCurrent(), 1);
    EXPECT_EQ(m_select->GetSlotMission(2), 1);
    EXPECT_EQ(m_select->GetSlotMission(0), -1);
    shot = Screenshot();
    EXPECT_TRUE(Near(At(shot, kNumberX, kNumberY), sampledata::MissionNumberColour(1)));
    EXPECT_TRUE(Near(At(shot, kRankX, kRankY), sampledata::MissionRankColour(2)));
    Frame(0);
    EXPECT_EQ(m_select->GetHelp()->GetHelpId(), 170);
    EXPECT_STREQ(m_select->GetTimeText(4), "--:--:--") << "mission 4 came in: open, not cleared";
    EXPECT_STREQ(m_select->GetScoreText(4), "");

    // Held down, the list keeps moving to the last open mission and stops there.
    for (int32_t frame = 0; frame < 80; ++frame) {
        m_pad.m_held = vor::PAD_DOWN;
        m_root->RunRoot(1.0f / 60.0f);
    }
    m_pad.m_held = 0;
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCurrent(), 3);
    EXPECT_TRUE(Near(At(Screenshot(), kNumberX, kNumberY), sampledata::MissionNumberColour(3)));
    EXPECT_FALSE(Pressed(vor::PAD_DOWN)) << "no further mission is open";
    // The wheel and the up arrow move back.
    Settled();
    m_mouse.m_game.m_current.m_wheel = 1;
    Frame(0);
    m_mouse.m_game.m_current.m_wheel = 0;
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCurrent(), 2);
    ClickAt(-27.0f, -119.0f);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_select->GetCurrent(), 1);
}

TEST_F(MissionScreen, ADifficultyChangeRebuildsTheCarouselAroundTheNearestMission) {
    SetRecords(Cleared(1, 0, 15, Cleared(2, 0, 2)));
    Open(0, 15, 1);
    EXPECT_EQ(m_select->GetCurrent(), 14);
    EXPECT_TRUE(Pressed(vor::PAD_RIGHT));
    EXPECT_EQ(m_select->GetDifficulty(), 1);
    EXPECT_EQ(m_select->GetCurrent(), 3) << "the new difficulty has four missions";
    const int32_t expected[] = {1, 2, 3, -1, -1};
    for (int32_t slot = 0; slot < 5; ++slot) EXPECT_EQ(m_select->GetSlotMission(slot), expected[slot]) << slot;
    Frame(0);
    std::vector<uint32_t> shot = Screenshot();
    EXPECT_TRUE(Near(At(shot, kNumberX, kNumberY), sampledata::MissionNumberColour(3)));
    EXPECT_TRUE(Near(At(shot, kTabX, kTabY), sampledata::MissionDifficultyColour(1)));
    EXPECT_EQ(m_select->GetHelp()->GetHelpId(), 152);
    EXPECT_EQ(Part("chapter_clear_4_hard")->m_alpha, 1.0f);
    EXPECT_EQ(Part("chapter_clear_4_easy")->m_alpha, 0.0f);
    // The third difficulty opens with its first mission's predecessor.
    EXPECT_TRUE(Pressed(vor::PAD_RIGHT));
    EXPECT_EQ(m_select->GetDifficulty(), 2);
    EXPECT_EQ(m_select->GetCurrent(), 0);
    EXPECT_FALSE(Pressed(vor::PAD_RIGHT)) << "there is no fourth";
    // A click on the left arrow goes back.
    for (int32_t i = 0; i < 10; ++i) Frame(0);
    ClickAt(314.0f, -250.0f);
    EXPECT_EQ(m_select->GetDifficulty(), 1);
}

TEST_F(MissionScreen, OnANewSaveEverythingButTheFirstMissionIsRefusedSilently) {
    SetRecords({});
    Open(0, 1, 1);
    for (uint32_t button : {vor::PAD_DOWN, vor::PAD_UP, vor::PAD_LEFT, vor::PAD_RIGHT}) {
        SCOPED_TRACE(button);
        EXPECT_FALSE(Pressed(button));
        EXPECT_FALSE(Sounding("007_sys_ng"));
        ASSERT_TRUE(FramesUntil([&] { return m_select->GetScreenState() <= MS::STATE_INPUT_AFTER_MOVE; }));
        EXPECT_EQ(m_select->GetCurrent(), 0);
        EXPECT_EQ(m_select->GetDifficulty(), 0);
    }
    for (int32_t i = 0; i < 30; ++i) Frame(0);
    for (const char* arrow : {"common_cursor_up_b", "common_cursor_down_b", "common_cursor_left_b", "common_cursor_right_b"})
        EXPECT_LT(Part(arrow)->m_alpha, 0.01f) << arrow;
    EXPECT_TRUE(Near(At(Screenshot(), kNumberX, kNumberY), sampledata::MissionNumberColour(0)));
}

TEST_F(MissionScreen, AYesStartsTheMissionOnceNoSaveIsRunning) {
    SetRecords(Cleared(1, 0, 1));
    Open(7, 1, 1);
    Move(vor::PAD_DOWN);
    Ask();
    EXPECT_TRUE(Pressed(vor::PAD_CROSS, "001_sys_decision0")) << "yes starts a game mode";
    VariableHandle("$nowsaveing").Set(1);
    ASSERT_TRUE(FramesUntil([&] { return m_select->GetScreenState() == MS::STATE_WAIT_FADE_OUT; }));
    EXPECT_EQ(VariableHandle("$mission").Get(), 2);
    EXPECT_EQ(VariableHandle("$difficulty").Get(), 1);
    for (int32_t i = 0; i < 150; ++i) Frame(0);  // the black fade is in, the save still runs
    EXPECT_EQ(m_select->GetScreenState(), MS::STATE_WAIT_FADE_OUT);
    EXPECT_EQ(Part("black_fade")->m_alpha, 1.0f);
    EXPECT_EQ(GetMenuExitFlag(), 0);
    VariableHandle("$nowsaveing").Set(0);
    ASSERT_TRUE(FramesUntil([&] { return Ended(); }));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{7});
    EXPECT_EQ(GetMenuExitCode(), MENU_EXIT_MISSION);
    EXPECT_EQ(GetMenuExitFlag(), 1);
    EXPECT_EQ(VariableHandle("$menu_chr").Get(), 1);
    EXPECT_EQ(VariableHandle("$last_mission_select").Get(), 2);
    EXPECT_EQ(VariableHandle("$last_difficulty").Get(), 1);
}

TEST_F(MissionScreen, ANoReturnsToTheListAndACancelPostsTheCode) {
    SetRecords(Cleared(1, 0, 1));
    Open(0, 1, 1);
    // The centre row by mouse asks too; the window's cancel is a no.
    const CgParams* centre = Part("chapter_window_sel1");
    ClickAt(centre->m_x + 100.0f, centre->m_y + 50.0f);
    ASSERT_EQ(m_select->GetScreenState(), MS::STATE_QUESTION);
    ASSERT_TRUE(FramesUntil([&] { return AskingWindow() != nullptr; }));
    Frame(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return m_select->GetScreenState() != MS::STATE_QUESTION; }));
    EXPECT_EQ(m_select->GetScreenState(), MS::STATE_INPUT);
    EXPECT_EQ(VariableHandle("$mission").Get(), 0);

    EXPECT_TRUE(Pressed(vor::PAD_CIRCLE, "006_sys_cancel"));
    ASSERT_TRUE(FramesUntil([&] { return Ended(); }));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
    EXPECT_EQ(GetMenuExitFlag(), 0);
    EXPECT_EQ(VariableHandle("$mission").Get(), 0);
}

TEST_F(MissionScreen, ARightClickCancels) {
    SetRecords({});
    Open(0, 1, 1);
    ClickAt(0.0f, 0.0f, 2);
    EXPECT_EQ(m_select->GetScreenState(), MS::STATE_SLIDE_OUT);
    ASSERT_TRUE(FramesUntil([&] { return Ended(); }));
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
}

// A layout that ends takes its parts along, whenever it ends: the screen
// leaves as a cancel does and touches none of the parts it kept; one that
// ends before its parts were found is named.
TEST_F(MissionScreen, ALayoutThatEndsEndsTheScreenTouchingNoneOfItsParts) {
    SetRecords(Cleared(1, 0, 4, Cleared(2, 0, 0)));
    struct Case {
        const char* m_when;
        uint32_t m_buttons;  // pressed in the frame after the end
        bool m_atOnce;
    };
    const Case cases[] = {
        {"before its parts were found", 0, true},
        {"while it takes input", vor::PAD_RIGHT, false},
        {"while the carousel moves", vor::PAD_DOWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_when);
        testsupport::CapturedOutput output;
        if (c.m_atOnce) {
            m_select = static_cast<MS*>(m_root->AddChild(new MS(0, 1, 1)));
            m_root->m_events.clear();
            Frame(0);
        } else {
            Open(0, 1, 1);
            if (c.m_buttons == vor::PAD_DOWN) Frame(vor::PAD_DOWN);
        }
        menutest::EndLayout(m_select);
        Frame(c.m_buttons);
        ASSERT_TRUE(FramesUntil([&] { return Ended(); }));
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{0});
        Frame(0);
        EXPECT_EQ(menutest::Find<MS>(m_root->GetFirstChild()), nullptr);
        const bool named = output.take().find("menu layout \"mission_select\" ended before its parts were found") !=
                           std::string::npos;
        EXPECT_EQ(named, c.m_atOnce);
    }
}

}  // namespace
