// The score block through the placement state: a save section written and
// read back brings a chapter's records to the next stage's score manager.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "PlacementState.h"
#include "ScoreBlockLoad.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"

namespace {

// Plays a fight into a score manager, stores its block in a placement save section, wipes the
// state in memory and loads it back into a fresh manager. The data runs from the live block to the
// state's m_scoreRecord, to the section bytes and back, with LoadScoreBlock as the last step into
// the new manager. Further cases cover play that keeps no placement state, a call with no manager,
// and stored values out of range. Placement states and script variables are global, so the fixture
// copies them before each test and puts them back afterwards.
class ScoreBlockThroughSave : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) std::memcpy(&m_saved[i], GetPlacementState(i), sizeof(PlacementStateBlock));
        // The table ends at the entry whose name is null. Values are kept by position, so TearDown
        // has to walk the same table in the same order.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        // Chapter 2 with mission 0 is ordinary story play, for which LoadScoreBlock reads the
        // placement state.
        VariableHandle("$chapter").Set(2);
        VariableHandle("$mission").Set(0);
        VariableHandle("$is_chapter_select_start").Set(0);
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) std::memcpy(GetPlacementState(i), &m_saved[i], sizeof(PlacementStateBlock));
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }

    PlacementStateBlock m_saved[2];
    std::vector<int32_t> m_variables;
};

TEST_F(ScoreBlockThroughSave, AChaptersRecordsComeBackAfterASaveAndLoad) {
    std::vector<uint8_t> section(GetPlacementStateSize());
    {
        TScoreManager score(SCORE_KIND_STORY);
        StartScoreStage();
        TScoreManager::StartBarrier(3);
        TScoreManager::AddEnemyKill();
        TScoreManager::AddEnemyKill();
        TScoreManager::AddBossKill();
        TScoreManager::RecordMaxHit(42);
        NotifyScoreDeath();
        TScoreManager::EndBarrier(30.0f);
        // The result is filed under this number, not under the 3 given to StartBarrier; the record
        // is fetched below with GetStageScoreRecord(4).
        score.GetBlock().m_barrierNo = 4;
        RecordBarrierResult(2, 0);
        score.GetBlock().m_chapter.m_playTime = 300.0f;
        // The placement state's save takes the block back.
        std::memcpy(GetPlacementState(-1)->m_scoreRecord, GetScoreBlock(), SCORE_BLOCK_SIZE);
        SavePlacementSection(section.data());
    }
    // With the state in memory zeroed, whatever comes back below must have come from the section's
    // bytes.
    std::memset(GetPlacementState(0), 0, sizeof(PlacementStateBlock));
    LoadPlacementSection(section.data());

    // The first manager ended with the scope above, so this one starts with none of its records.
    TScoreManager score(SCORE_KIND_STORY);
    StartScoreStage();
    EXPECT_EQ(GetStageScoreRecord(4)->m_recorded, 0) << "the stage start clears the block";
    LoadScoreBlock();
    const ScoreBarrierRecord* record = GetStageScoreRecord(4);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_recorded, 1);
    EXPECT_EQ(record->m_rankIndex, 2);
    EXPECT_EQ(record->m_kills, 2);
    EXPECT_EQ(record->m_bossKills, 1);
    EXPECT_EQ(record->m_maxHit, 42);
    EXPECT_EQ(GetChapterScoreSummary()->m_deaths, 1);
    EXPECT_FLOAT_EQ(GetChapterScoreSummary()->m_playTime, 300.0f);
    // The block matches byte for byte, so loading changes nothing in a block whose values are
    // sound.
    EXPECT_EQ(std::memcmp(GetScoreBlock(), GetPlacementState(0)->m_scoreRecord, SCORE_BLOCK_SIZE), 0);
}

// The placement state's own writer takes the block: it lies at byte 82120 of
// the saved section, and the last stage record comes back from it.
TEST_F(ScoreBlockThroughSave, ThePlacementWriterStoresTheBlockAtByte82120) {
    constexpr size_t kScoreOffset = 82120;
    std::vector<uint8_t> section(GetPlacementStateSize());
    // Stops the test before the comparison below could read past the end of the section.
    ASSERT_GE(section.size(), kScoreOffset + SCORE_BLOCK_SIZE);
    {
        TScoreManager score(SCORE_KIND_STORY);
        StartScoreStage();
        TScoreManager::StartBarrier(7);
        for (int32_t i = 0; i < 3; ++i) TScoreManager::AddEnemyKill();
        TScoreManager::RecordMaxHit(77);
        TScoreManager::EndBarrier(12.5f);
        score.GetBlock().m_barrierNo = 10;
        RecordBarrierResult(4, 0);
        PlacementState state;
        // Unlike the test above, nothing copies the block by hand: the writer fetches it from the
        // live manager, so this must run inside the manager's scope.
        WritePlacementBlock(state, *GetPlacementState(-1));
        SavePlacementSection(section.data());
        EXPECT_EQ(std::memcmp(section.data() + kScoreOffset, GetScoreBlock(), SCORE_BLOCK_SIZE), 0);
    }
    std::memset(GetPlacementState(0), 0, sizeof(PlacementStateBlock));
    LoadPlacementSection(section.data());
    TScoreManager score(SCORE_KIND_STORY);
    StartScoreStage();
    LoadScoreBlock();
    const ScoreBarrierRecord* record = GetStageScoreRecord(10);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_recorded, 1);
    EXPECT_EQ(record->m_rankIndex, 4);
    EXPECT_EQ(record->m_kills, 3);
    EXPECT_EQ(record->m_maxHit, 77);
    EXPECT_FLOAT_EQ(record->m_seconds, 12.5f);
}

TEST_F(ScoreBlockThroughSave, PlayWithoutAPlacementStateKeepsItsBlock) {
    // Written after SetUp took its copy, so TearDown undoes it.
    GetPlacementState(0)->m_scoreRecord[12] = 9;  // nine deaths in the story block
    VariableHandle("$chapter").Set(0);
    VariableHandle("$mission").Set(3);
    TScoreManager score(SCORE_KIND_MISSION);
    StartScoreStage();
    LoadScoreBlock();
    EXPECT_EQ(score.GetBlock().m_chapter.m_deaths, 0) << "a mission keeps no placement state";
    // The same manager, still of the mission kind, now loads the block: the script variables at
    // the time of the call decide, not the manager's kind.
    VariableHandle("$chapter").Set(2);
    VariableHandle("$mission").Set(0);
    LoadScoreBlock();
    EXPECT_EQ(score.GetBlock().m_chapter.m_deaths, 9);
}

TEST_F(ScoreBlockThroughSave, WithoutAScoreManagerNothingIsLoaded) {
    // Makes sure no manager is left from an earlier test, or the call below would not meet the
    // null case.
    ASSERT_EQ(GetScoreBlock(), nullptr);
    LoadScoreBlock();
    EXPECT_EQ(GetScoreBlock(), nullptr);
}

// A damaged save's counts below 0 come back as none and its broken times as
// 0: a result screen would take a negative count of deaths or hits as a
// bonus. Everything else comes back as stored.
TEST_F(ScoreBlockThroughSave, ADamagedBlocksCountsAndTimesAreClamped) {
    // Zeroed first, so the fields set below are the only ones that differ from an empty block.
    ScoreBlock stored{};
    stored.m_barrierNo = 3;
    // NaN compares false with everything, so a plain test for below 0 would let it through; the
    // infinity further down is above 0 and would pass it too.
    stored.m_noDamageTime = std::numeric_limits<float>::quiet_NaN();
    stored.m_chapter.m_deaths = -2000000;
    stored.m_chapter.m_playTime = -5.0f;
    stored.m_last.m_hitsTaken = -10;
    // The lowest int32 has no positive counterpart, so negating it would overflow; the expected
    // result is 0.
    stored.m_last.m_kills = INT32_MIN;
    stored.m_last.m_itemPoints = -700;
    stored.m_last.m_seconds = std::numeric_limits<float>::infinity();
    stored.m_last.m_score = 1234;
    stored.m_stages[2].m_recorded = 1;
    stored.m_stages[2].m_rankIndex = 5;
    stored.m_stages[2].m_bossKills = -1;
    stored.m_stages[2].m_maxChain = 17;
    stored.m_current.m_actionCount = -3;
    std::memcpy(GetPlacementState(-1)->m_scoreRecord, &stored, SCORE_BLOCK_SIZE);

    TScoreManager score(SCORE_KIND_STORY);
    StartScoreStage();
    LoadScoreBlock();
    const ScoreBlock& block = score.GetBlock();
    EXPECT_EQ(block.m_barrierNo, 3);
    // This also catches a NaN left in place, since NaN is equal to nothing.
    EXPECT_EQ(block.m_noDamageTime, 0.0f);
    EXPECT_EQ(block.m_chapter.m_deaths, 0);
    EXPECT_EQ(block.m_chapter.m_playTime, 0.0f);
    EXPECT_EQ(block.m_last.m_hitsTaken, 0);
    EXPECT_EQ(block.m_last.m_kills, 0);
    EXPECT_EQ(block.m_last.m_itemPoints, 0);
    EXPECT_EQ(block.m_last.m_seconds, 0.0f);
    EXPECT_EQ(block.m_last.m_score, 1234);
    EXPECT_EQ(block.m_stages[2].m_recorded, 1);
    EXPECT_EQ(block.m_stages[2].m_rankIndex, 5);
    EXPECT_EQ(block.m_stages[2].m_bossKills, 0);
    EXPECT_EQ(block.m_stages[2].m_maxChain, 17);
    // The running record is cleaned as well as the last one and the stage records.
    EXPECT_EQ(block.m_current.m_actionCount, 0);
}

}  // namespace
