// The chapter result: its arithmetic over the score manager's records (rank
// lines, points and crown grades, the death-penalty floor, a total that
// would be negative), the play-time clock, and the screen on the sample data
// (a layout unit is an eighth of a pixel, layout (0, 0) is pixel (80, 45)):
// letters revealed, figures and the penalty's sign, the crown, decide held
// back while the game saves, the placement state marked unless replaying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "GameControl.h"
#include "ItemData.h"
#include "PlacementState.h"
#include "ScoreManager.h"
#include "TAvsImage.h"
#include "TChapterResult.h"
#include "TestSupport.h"

namespace {

using CR = TChapterResult;

struct ResultCase {
    const char* m_what;
    int32_t m_chapter;
    std::vector<int32_t> m_ranks;  // recorded stages from 0; -1 leaves a stage unrecorded
    int32_t m_deaths;
    bool m_itemUsed;
    int32_t m_stageScore;  // each recorded stage's score
    int32_t m_stageCount, m_grade, m_orbs, m_penalty, m_bonus, m_total;
};

class ChapterResultRules : public ::testing::Test {
protected:
    void SetUp() override {
        menutest::ResetProgress();
        ResetItemData(GetItemData());
        for (const char* name : {"$chapter", "$difficulty", "$chapter_result_ranknum"}) VariableHandle(name).Set(0);
        VariableHandle("$bscore_dead_penalty").Set(-1000);
        VariableHandle("$bscore_dead_penalty_min").Set(-2000);
        VariableHandle("$bscore_no_item").Set(5000);
        CGameControl::SetEnablePause(true);
    }
    void TearDown() override {
        menutest::ResetProgress();
        ResetItemData(GetItemData());
        for (const char* name : {"$bscore_dead_penalty", "$bscore_dead_penalty_min", "$bscore_no_item", "$chapter",
                                 "$difficulty", "$chapter_result_ranknum"}) {
            VariableHandle(name).Set(0);
        }
    }

    CGameControl m_control;  // where the pause is allowed or not
};

TEST_F(ChapterResultRules, RanksPenaltiesAndTheCrownFollowTheRecords) {
    const ResultCase cases[] = {
        {"chapter 1, one stage at s", 1, {5}, 0, false, 1000, 1, 2, 5000, 0, 5000, 6000},
        {"four stages at a", 6, {4, 4, 4, 4}, 0, true, 100, 4, 1, 3000, 0, 0, 400},
        {"every stage at v", 3, {6, 6, 6}, 0, true, 10, 3, 3, 10000, 0, 0, 30},
        {"c and below", 4, {2, 1, 0}, 1, true, 0, 3, 0, 100, -1000, 0, 0},
        {"three deaths stop at the floor", 6, {4, 4, 4, 4}, 3, true, 1000, 4, 1, 3000, -2000, 0, 2000},
        {"a total below 0 is 0", 2, {3, -1, 3, -1, 3}, 5, true, 100, 5, 0, 100, -2000, 0, 0},
        {"unranked stages (8) add nothing", 2, {8, 8, 6, 6, 6}, 0, false, 0, 5, 1, 3000, 0, 5000, 5000},
        {"chapter 11 has nine", 11, {6, 6, 6, 6, 6, 6, 6, 6, 6}, 0, true, 1, 9, 3, 10000, 0, 0, 9},
        // A damaged save's deaths below 0 count as none, never as a bonus.
        {"deaths of -2,000,000", 6, {4, 4, 4, 4}, -2000000, true, 1000, 4, 1, 3000, 0, 0, 4000},
        {"deaths of -2,200,000", 6, {4, 4, 4, 4}, -2200000, true, 1000, 4, 1, 3000, 0, 0, 4000},
        {"deaths past the int32 product", 6, {4, 4, 4, 4}, 2200000, true, 1000, 4, 1, 3000, -2000, 0, 2000},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.m_what);
        menutest::ResetProgress();
        ResetItemData(GetItemData());
        VariableHandle("$chapter").Set(c.m_chapter);
        VariableHandle("$difficulty").Set(2);
        TScoreManager score(SCORE_KIND_STORY);
        StartScoreStage();
        for (size_t i = 0; i < c.m_ranks.size(); ++i) {
            if (c.m_ranks[i] < 0) continue;
            ScoreBarrierRecord* record = GetStageScoreRecord(int32_t(i));
            record->m_recorded = 1;
            record->m_rankIndex = c.m_ranks[i];
            record->m_score = c.m_stageScore;
        }
        ScoreChapterSummary* summary = GetChapterScoreSummary();
        summary->m_deaths = c.m_deaths;
        summary->m_itemUsed = c.m_itemUsed ? 1 : 0;
        summary->m_playTime = 75.5f;
        const int32_t orbsBefore = GetOrbs();
        CR result(c.m_chapter, false);
        EXPECT_FALSE(CGameControl::IsEnablePause());
        result.ComputeResult();
        EXPECT_EQ(result.GetStageCount(), c.m_stageCount);
        EXPECT_EQ(VariableHandle("$chapter_result_ranknum").Get(), c.m_stageCount);
        EXPECT_EQ(result.GetGrade(), c.m_grade);
        EXPECT_EQ(result.GetOrbs(), c.m_orbs);
        EXPECT_EQ(GetOrbs() - orbsBefore, c.m_orbs);
        EXPECT_EQ(result.GetPenalty(), c.m_penalty);
        EXPECT_EQ(result.GetNoItemBonus(), c.m_bonus);
        EXPECT_EQ(result.GetTotal(), c.m_total);
        // The chapter's record: the grade + 1 and the total as shown.
        const StoryRecord* record = GetChapterRecord(2, c.m_chapter - 1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_rank, c.m_grade + 1);
        EXPECT_EQ(GetRunScoreTotal(), c.m_total);
        EXPECT_EQ(record->m_time, 7550);
        for (size_t i = 0; i < c.m_ranks.size(); ++i) EXPECT_EQ(result.GetRank(int32_t(i)), c.m_ranks[i] < 0 ? 0 : c.m_ranks[i]);
    }
}

TEST_F(ChapterResultRules, WithoutAScoreManagerNothingIsRankedOrAdded) {
    const int32_t orbs = GetOrbs();
    CR result(5, false);
    result.ComputeResult();
    EXPECT_EQ(result.GetStageCount(), 1);
    EXPECT_EQ(result.GetRank(0), 0) << "an unranked \"n\"";
    EXPECT_EQ(result.GetTotal(), 0);
    EXPECT_EQ(result.GetOrbs(), 0);
    EXPECT_EQ(GetOrbs(), orbs);
    EXPECT_EQ(result.GetPlayTime(), 0.0f);
}

TEST_F(ChapterResultRules, PointsCrownsAndTheClock) {
    const std::pair<int32_t, int32_t> points[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 0}, {8, 0}, {-1, 0}};
    for (const auto& [rank, expected] : points) EXPECT_EQ(CR::GetRankPoints(rank), expected) << rank;
    const int32_t orbs[] = {100, 3000, 5000, 10000};
    for (int32_t grade = 0; grade < 4; ++grade) EXPECT_EQ(CR::GetCrownOrbs(grade), orbs[grade]);
    struct Clock {
        float m_seconds;
        int32_t m_minutes, m_secs, m_hundredths;
    } clocks[] = {{0.0f, 0, 0, 0}, {75.5f, 1, 15, 50}, {5999.99f, 99, 59, 99}, {6000.0f, 99, 59, 99}, {86400.0f, 99, 59, 99},
                  {-3.0f, 0, 0, 0}};
    for (const Clock& c : clocks) {
        int32_t m = -1, s = -1, h = -1;
        CR::SplitPlayTime(c.m_seconds, &m, &s, &h);
        EXPECT_EQ(m, c.m_minutes) << c.m_seconds;
        EXPECT_EQ(s, c.m_secs) << c.m_seconds;
        EXPECT_EQ(h, c.m_hundredths) << c.m_seconds;
    }
}

// ---- the screen ----

bool CrNear(uint32_t pixel, uint32_t colour) {
    return menutest::Near(pixel, menutest::Red(colour), menutest::Green(colour), menutest::Blue(colour), 6);
}

// Layout points: stage s's letter, digit slot k of figure line d.
float LetterX(int32_t s) {
    return -180.0f + 56.0f * float(s);
}
constexpr float kLetterY = -220.0f;
float DigitX(int32_t k) {
    return 300.0f - 16.0f * float(k);
}
float LineY(int32_t d) {
    return -150.0f + 60.0f * float(d);
}
// The figures' cells carry their glyphs, which the small test screen blends
// into the cell's colour: a digit is read from the texels its part shows
// (cell d of the strip), a sign near its cell's top left corner.
constexpr float kCornerX = -5.0f;
constexpr float kCornerY = -8.0f;

class ChapterResultScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.push_back("chapter_result");
        for (const char* name : {"$chapter", "$difficulty", "$is_chapter_select_start", "$mission"}) VariableHandle(name).Set(0);
        VariableHandle("$bscore_dead_penalty").Set(-1000);
        VariableHandle("$bscore_dead_penalty_min").Set(-2000);
        VariableHandle("$bscore_no_item").Set(5000);
        ResetItemData(GetItemData());
        CGameControl::SetEnablePause(true);
    }
    void TearDown() override {
        delete m_score;
        m_score = nullptr;
        MenuScreen::TearDown();
        for (const char* name : {"$bscore_dead_penalty", "$bscore_dead_penalty_min", "$bscore_no_item", "$chapter",
                                 "$difficulty", "$chapter_result_status"}) {
            VariableHandle(name).Set(0);
        }
        if (PlacementStateBlock* block = GetPlacementState(0)) block->m_zeroWord = 0;
    }
    // A story score manager with these stage ranks (-1 unrecorded).
    void Records(int32_t chapter, const std::vector<int32_t>& ranks, int32_t deaths, int32_t stageScore, float playTime) {
        VariableHandle("$chapter").Set(chapter);
        VariableHandle("$difficulty").Set(1);
        m_score = new TScoreManager(SCORE_KIND_STORY);
        StartScoreStage();
        for (size_t i = 0; i < ranks.size(); ++i) {
            if (ranks[i] < 0) continue;
            ScoreBarrierRecord* record = GetStageScoreRecord(int32_t(i));
            record->m_recorded = 1;
            record->m_rankIndex = ranks[i];
            record->m_score = stageScore;
        }
        GetChapterScoreSummary()->m_deaths = deaths;
        GetChapterScoreSummary()->m_itemUsed = 1;
        GetChapterScoreSummary()->m_playTime = playTime;
    }
    CR* Open(int32_t chapter, bool replay) {
        m_result = static_cast<CR*>(m_root->AddChild(new CR(chapter, replay)));
        m_root->m_events.clear();
        return m_result;
    }
    CgParams* Part(const char* name) const {
        CgParams* params = nullptr;
        m_result->GetImage()->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        return params;
    }
    // The digit part is shown with cell d of the digit strip.
    bool ShowsDigit(const std::string& name, int32_t d) const {
        const CgParams* part = Part(name.c_str());
        return part != nullptr && part->m_alpha > 0.0f && part->m_sourceX == d * 16 && part->m_sourceWidth == 16;
    }
    // Frames until the step, holding "$nowsaveing" at saving while asked.
    bool UntilStep(int32_t step, bool holdSaving = false) {
        return FramesUntil([&] {
            if (holdSaving) VariableHandle("$nowsaveing").Set(1);
            return m_result->GetStep() >= step;
        });
    }

    CGameControl m_control;  // where the pause is allowed or not
    TScoreManager* m_score = nullptr;
    CR* m_result = nullptr;
};

TEST_F(ChapterResultScreen, RevealsTheRanksCountsTheTotalAndWaitsForTheSaveBeforeDecide) {
    // Chapter 2: five stages; the second has no rank; three deaths.
    Records(2, {5, 8, 4, 6, 3}, 3, 1000, 3661.25f);
    Open(2, false);
    EXPECT_FALSE(CGameControl::IsEnablePause());
    ASSERT_TRUE(UntilStep(CR::STEP_COUNT_UP));
    EXPECT_EQ(VariableHandle("$chapter_result_ranknum").Get(), 5);
    const char* const letters = "ndcbasv";
    const int32_t ranks[5] = {5, 8, 4, 6, 3};
    char name[48];
    for (int32_t s = 0; s < 5; ++s) {
        for (int32_t l = 0; l < 7; ++l) {
            std::snprintf(name, sizeof(name), "chap_result_rank_%d_%c", s, letters[l]);
            EXPECT_EQ(Part(name)->m_alpha, l == ranks[s] ? 1.0f : 0.0f) << name;
        }
        if (ranks[s] != 8) {
            std::snprintf(name, sizeof(name), "chap_result_rank_%d_%c", s, letters[ranks[s]]);
            EXPECT_EQ(Part(name)->m_x, LetterX(s)) << "slid home: " << name;
        }
    }
    // Separator i stands before stage i + 1 when that one has a rank.
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof(name), "chap_result_deco3_%d", i);
        EXPECT_EQ(Part(name)->m_alpha, i == 0 ? 0.0f : 1.0f) << name;
    }
    // Points 4 + 3 + 5 + 2 = 14 of 25: grade 42 / 25 = 1; five stage scores
    // of 1000 less the penalty's floor.
    EXPECT_EQ(m_result->GetGrade(), 1);
    EXPECT_EQ(m_result->GetPenalty(), -2000);
    EXPECT_EQ(m_result->GetTotal(), 3000);

    ASSERT_TRUE(UntilStep(CR::STEP_WAIT_SAVE, true));
    EXPECT_EQ(m_result->GetDisplay(CR::DISPLAY_TOTAL).GetValue(), 3000) << "counted up";
    // The game saves: decide does nothing and the prompt stays hidden.
    for (int32_t frame = 0; frame < 120; ++frame) {
        VariableHandle("$nowsaveing").Set(1);
        Frame(vor::PAD_CROSS);
    }
    EXPECT_EQ(m_result->GetStep(), CR::STEP_WAIT_SAVE);
    EXPECT_EQ(Part("common_button_root")->m_alpha, 0.0f);
    EXPECT_TRUE(m_root->m_events.empty());
    // The save (long over) let go.
    VariableHandle("$nowsaveing").Set(0);
    ASSERT_TRUE(SavesDone());
    ASSERT_TRUE(UntilStep(CR::STEP_DECIDE));
    EXPECT_EQ(Part("common_button_root")->m_alpha, 1.0f);

    // The screen as it waits: letters, the penalty's minus, the crown of grade
    // 1, the play time 61:01:25 and the total.
    const std::vector<uint32_t> shot = Screenshot();
    const uint32_t letter = At(shot, LetterX(0) - 16.0f, kLetterY - 16.0f);
    EXPECT_TRUE(CrNear(letter, sampledata::ChapterRankColour(5))) << std::hex << letter;
    EXPECT_TRUE(CrNear(At(shot, LetterX(3) - 16.0f, kLetterY - 16.0f), sampledata::ChapterRankColour(6)));
    EXPECT_EQ(At(shot, LetterX(1) - 16.0f, kLetterY - 16.0f), At(shot, LetterX(1) - 16.0f, kLetterY + 40.0f))
        << "stage 2 shows no letter";
    // 2000 on line 0 with its minus one cell left of the "2" (slot 4).
    // (A negative figure tints its units slot red: slot 0 is not compared.)
    const int32_t penalty[5] = {0, 0, 0, -1, 2};
    for (int32_t k = 1; k < 5; ++k) {
        if (penalty[k] < 0) continue;
        EXPECT_TRUE(ShowsDigit("digit_0_" + std::to_string(k), penalty[k])) << "slot " << k;
    }
    EXPECT_TRUE(CrNear(At(shot, DigitX(5) + kCornerX, LineY(0) + kCornerY), sampledata::ChapterSignColour(false)));
    // The crown of grade 1 alone, brightened by its pulse (never darker).
    for (int32_t g = 0; g < 4; ++g) {
        std::snprintf(name, sizeof(name), "chap_result_crown_icon%d", g);
        EXPECT_EQ(Part(name)->m_alpha, g == 1 ? 1.0f : 0.0f) << name;
    }
    const uint32_t crown = At(shot, 440.0f - 40.0f, -40.0f - 40.0f), silver = sampledata::ChapterCrownColour(1);
    EXPECT_GE(menutest::Red(crown), menutest::Red(silver) - 6) << std::hex << crown;
    EXPECT_GE(menutest::Green(crown), menutest::Green(silver) - 6);
    EXPECT_GE(menutest::Blue(crown), menutest::Blue(silver) - 6);
    const int32_t clock[6][2] = {{5, 6}, {4, 1}, {3, 0}, {2, 1}, {1, 2}, {0, 5}};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(ShowsDigit("digit_2_" + std::to_string(clock[i][0]), clock[i][1])) << "clock part " << clock[i][0];
    }

    Frame(vor::PAD_CROSS);
    EXPECT_EQ(m_result->GetStep(), CR::STEP_CLOSE);
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
    EXPECT_EQ(GetPlacementState(0)->m_zeroWord, 1) << "the story continues from its restore script";
}

TEST_F(ChapterResultScreen, AReplayLeavesThePlacementStateAloneAndALongTimeShowsTheCap) {
    Records(1, {6}, 0, 100, 7200.0f);
    GetPlacementState(0)->m_zeroWord = 0;
    Open(1, true);
    ASSERT_TRUE(UntilStep(CR::STEP_WAIT_SAVE));
    EXPECT_EQ(VariableHandle("$chapter_result_ranknum").Get(), 1);
    EXPECT_EQ(GetPlacementState(0)->m_zeroWord, 0);
    // 99:59:99.
    const int32_t capped[6] = {9, 9, 5, 9, 9, 9};  // minutes tens .. hundredths units
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(ShowsDigit("digit_2_" + std::to_string(5 - i), capped[i])) << i;
    }
    ASSERT_TRUE(SavesDone());
}

// The stage records come back from the save file: damaged scores as large
// as an int32 goes add up to the largest total, which is counted up to and
// shown as it is (not wrapped, not tinted as a negative figure).
TEST_F(ChapterResultScreen, DamagedStageScoresAddUpToTheLargestTotal) {
    Records(2, {6, 6, 6, 6, 6}, 0, INT32_MAX, 10.0f);
    Open(2, false);
    ASSERT_TRUE(UntilStep(CR::STEP_CROWN));
    EXPECT_EQ(m_result->GetStageScoreSum(), INT32_MAX);
    EXPECT_EQ(m_result->GetTotal(), INT32_MAX);
    EXPECT_EQ(m_result->GetDisplay(CR::DISPLAY_TOTAL).GetValue(), INT32_MAX) << "counted up";
    ASSERT_TRUE(SavesDone());
}

// A layout that ends takes its parts along: the screen ends as its close
// does, touching none of them, once the save it started is through; one that
// ends before the screen found its parts is named.
TEST_F(ChapterResultScreen, ALayoutThatEndsEndsTheScreenAfterItsSave) {
    for (const int32_t step : {int32_t(CR::STEP_BIND), int32_t(CR::STEP_REVEAL)}) {
        SCOPED_TRACE(step);
        Records(1, {6}, 0, 100, 60.0f);
        testsupport::CapturedOutput output;
        Open(1, true);
        Frame(0);
        if (step == CR::STEP_REVEAL) {
            ASSERT_TRUE(UntilStep(CR::STEP_REVEAL));
        }
        ASSERT_EQ(m_result->GetStep(), step);
        menutest::EndLayout(m_result);
        ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
        EXPECT_EQ(m_root->m_events, std::vector<int32_t>{0});
        EXPECT_EQ(VariableHandle("$nowsaveing").Get(), 0) << "its save went through first";
        Frame(0);
        EXPECT_EQ(menutest::Find<CR>(m_root->GetFirstChild()), nullptr);
        const bool named = output.take().find("menu layout \"chapter_result\" ended before its parts were found") !=
                           std::string::npos;
        EXPECT_EQ(named, step == CR::STEP_BIND);
        delete m_score;
        m_score = nullptr;
    }
}

}  // namespace
