// The score block through the placement state: a save section written and
// read back brings a chapter's records to the next stage's score manager.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlacementState.h"
#include "ScoreBlockLoad.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"

namespace {

class ScoreBlockThroughSave : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) std::memcpy(&m_saved[i], GetPlacementState(i), sizeof(PlacementStateBlock));
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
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
        score.GetBlock().m_barrierNo = 4;
        RecordBarrierResult(2, 0);
        score.GetBlock().m_chapter.m_playTime = 300.0f;
        // The placement state's save takes the block back.
        std::memcpy(GetPlacementState(-1)->m_scoreRecord, GetScoreBlock(), SCORE_BLOCK_SIZE);
        SavePlacementSection(section.data());
    }
    std::memset(GetPlacementState(0), 0, sizeof(PlacementStateBlock));
    LoadPlacementSection(section.data());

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
    EXPECT_EQ(std::memcmp(GetScoreBlock(), GetPlacementState(0)->m_scoreRecord, SCORE_BLOCK_SIZE), 0);
}

// The placement state's own writer takes the block: it lies at byte 82120 of
// the saved section, and the last stage record comes back from it.
TEST_F(ScoreBlockThroughSave, ThePlacementWriterStoresTheBlockAtByte82120) {
    constexpr size_t kScoreOffset = 82120;
    std::vector<uint8_t> section(GetPlacementStateSize());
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
    GetPlacementState(0)->m_scoreRecord[12] = 9;  // nine deaths in the story block
    VariableHandle("$chapter").Set(0);
    VariableHandle("$mission").Set(3);
    TScoreManager score(SCORE_KIND_MISSION);
    StartScoreStage();
    LoadScoreBlock();
    EXPECT_EQ(score.GetBlock().m_chapter.m_deaths, 0) << "a mission keeps no placement state";
    VariableHandle("$chapter").Set(2);
    VariableHandle("$mission").Set(0);
    LoadScoreBlock();
    EXPECT_EQ(score.GetBlock().m_chapter.m_deaths, 9);
}

TEST_F(ScoreBlockThroughSave, WithoutAScoreManagerNothingIsLoaded) {
    ASSERT_EQ(GetScoreBlock(), nullptr);
    LoadScoreBlock();
    EXPECT_EQ(GetScoreBlock(), nullptr);
}

}  // namespace
