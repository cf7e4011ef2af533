/*
 * Checks the practice rows and their entry table, the touch prompt rows, and the state
 * InitProgressState leaves behind. The practice tests write m_value straight into the process-wide
 * rows and read the effect through the getters, so their fixture resets the rows before and after.
 * The touch prompt test only reads its table and needs no fixture. The last test overwrites saved
 * progress and therefore builds on ProgressTest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GameTables.h"
#include "ProgressTestSupport.h"
#include "RecordData.h"

namespace {

class PracticeRows : public testing::Test {
protected:
    void SetUp() override { ResetPracticeRows(); }
    void TearDown() override { ResetPracticeRows(); }
};

TEST_F(PracticeRows, RowsStartWithTheirInitialValues) {
    const ParamNode* rows = GetPracticeRows();
    const std::pair<const char*, int32_t> cases[] = {
        {"VITALITY", 100}, {"SPLATTER", 0},  {"BAR", 1},       {"ECSTASY_GAUGE", 0},
        {"ENEMY SELECT", 0}, {"APPEARNCE", 1}, {"DIFFICULTY", 1}, {"BEHAVIOR", 0},
        {"NON DEATH", 0},  {"BGM", 16}};
    for (int32_t row = 0; row < PRACTICE_ROWS; ++row) {
        EXPECT_STREQ(rows[row].m_name, cases[row].first);
        EXPECT_EQ(GetPracticeOption(row), cases[row].second) << row;
        EXPECT_EQ(rows[row].m_children, nullptr);
    }
    EXPECT_STREQ(rows[6].m_labels[4], "BERSERK");
    EXPECT_EQ(rows[6].m_labels[5], nullptr);
    EXPECT_STREQ(GetPracticeBgm(), "bgm014");
    // Label lists end with a null pointer. Row 9 has labels 0 to 30, and a label's index is not
    // the number in its name.
    int32_t names = 0;
    while (rows[9].m_labels[names]) ++names;
    EXPECT_EQ(names, 31);
    EXPECT_STREQ(rows[9].m_labels[9], "bgm007_2");
    // Row 10 is just past the last row and reads as 0.
    EXPECT_EQ(GetPracticeOption(10), 0);
}

TEST_F(PracticeRows, TheSelectedEntryDecidesEnemiesAndAppearances) {
    ParamNode* rows = GetPracticeRows();
    // Both values go in before the fit: entry 24 allows 3 appearances, so 10 is pulled down to 3.
    rows[5].m_value = 10;
    rows[4].m_value = 24;
    FitPracticeAppearances();
    EXPECT_EQ(rows[5].m_max, 3);
    EXPECT_EQ(rows[5].m_value, 3);
    EXPECT_STREQ(GetPracticePlacement(), "practice/em01");
    EXPECT_EQ(GetPracticeEnemyCount(), 1);
    EXPECT_EQ(GetPracticeEnemyKind(0), 151);
    EXPECT_EQ(GetPracticeExtra(), nullptr);
    // No further fit is needed, as these getters look up the entry row 4 holds at the time of the
    // call.
    rows[4].m_value = 29;
    EXPECT_EQ(GetPracticeEnemyCount(), 2);
    EXPECT_EQ(GetPracticeEnemyKind(1), 196);
    EXPECT_EQ(GetPracticeMaxCount(), 1);
    EXPECT_NE(GetPracticeEntryName(), nullptr);
    rows[4].m_value = 16;
    EXPECT_EQ(GetPracticeMaxCount(), 50);
    EXPECT_EQ(GetPracticeEnemyKind(1), 116);
    rows[9].m_value = 0;
    EXPECT_EQ(GetPracticeBgm(), nullptr);
    rows[9].m_value = 30;
    EXPECT_STREQ(GetPracticeBgm(), "bgm028");
    EXPECT_STREQ(GetPracticeEntry(36)->m_placement, "practice/eb15_evol");
    EXPECT_EQ(GetPracticeEntry(37), nullptr);
}

TEST_F(PracticeRows, TheEnemyRowSkipsEnemiesNotYetMet) {
    *GetRecordData() = RecordData{};
    // Entries 3 (kind 16), 24 (kind 151) and 36 (kind 231) have been met.
    for (int32_t kind : {16, 151, 231}) SetEventFlag(kind);
    // m_value is the entry just landed on and m_change the step that led there. A step of 1 or -1
    // gives the search direction; the larger ones here reverse it, so 35 reached by +35 searches
    // down to 24.
    struct Case {
        int32_t m_value, m_change, m_expected;
    } cases[] = {
        {1, 1, 3},     // forward to the next met entry
        {23, -1, 3},   // back past the unmet ones
        {24, 1, 24},   // a met entry stays
        {25, 1, 36},   // forward to the last one
        {35, 35, 24},  // a wrap forward counts as a step back
        {2, -2, 3},    // a wrap back counts as a step forward
        {5, -1, 3},
        {2, -1, 0},    // entry 0 always stops
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkipToSeenEnemy(c.m_value, c.m_change), c.m_expected) << c.m_value << " " << c.m_change;
        // The result is also stored in row 4, not just returned.
        EXPECT_EQ(GetPracticeOption(4), c.m_expected);
    }
    *GetRecordData() = RecordData{};
    // Past the last entry without a met one: entry 0.
    EXPECT_EQ(SkipToSeenEnemy(30, 1), 0);
}

TEST(TouchPrompts, RowsAreFoundByTheirGestureHash) {
    const TouchPromptRow* touch = FindTouchPrompt(vor::CalcNameHash("touch"));
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(touch->m_inputMode, 1024);
    EXPECT_STREQ(touch->m_completedSprite, "2d_ui_touch_ok");
    const TouchPromptRow* right = FindTouchPrompt(vor::CalcNameHash("right"));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->m_bits, 4);
    // Turned by -90 degrees: the first row is (cos, sin, 0, 0).
    EXPECT_NEAR(right->m_matrix[0][0], 0.0f, 1e-6f);
    // The sine of -90 degrees is -1, and the second row starts with its negative, 1.
    EXPECT_NEAR(right->m_matrix[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(right->m_matrix[1][0], 1.0f, 1e-6f);
    EXPECT_EQ(right->m_matrix[2][2], 1.0f);
    EXPECT_EQ(right->m_matrix[3][3], 1.0f);
    const TouchPromptRow* leftup = FindTouchPrompt(vor::CalcNameHash("leftup"));
    ASSERT_NE(leftup, nullptr);
    EXPECT_EQ(leftup - GetTouchPromptTable(), 10);
    EXPECT_EQ(leftup->m_bits, 9);
    EXPECT_EQ(FindTouchPrompt(vor::CalcNameHash("swirl")), nullptr);
}

class StartUp : public progresstest::ProgressTest {};

TEST_F(StartUp, TheProgressBlocksStartInTheirNewGameState) {
    // The blocks are changed first, so the values below can only come from the reset.
    GetRecordData()->m_enemiesKilled = 9;
    UnlockAccessory(5);
    BuyRing(2);
    InitProgressState();
    EXPECT_EQ(GetEnemiesKilled(), 0);
    EXPECT_EQ(GetCustomData()->m_ownedCount, 0);
    EXPECT_STREQ(CCharaRef(8).GetSet(9)->m_name, "CUSTOM10");
    EXPECT_EQ(GetRingOwner(2), 0);
    // 290 is 256 + 2 * 16 + 2: character 2, slot 2.
    EXPECT_EQ(GetVampSkillOwner(1), 290);
}

}  // namespace
