// The score bookkeeping: a fight's counts, the timers under "$hud", the
// result records it hands to the progress data, and the block reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ProgressTestSupport.h"
#include "ScoreManager.h"

namespace scoretest {

using progresstest::ProgressTest;

// Stands in for the fight's result script and remembers what was asked.
struct ScriptAsked {
    std::string m_folder;
    std::string m_name;
    // Handed to the score manager, which makes it its child; this pointer only lets a test look at
    // it.
    vor::Task* m_task;
};
// A global, because the script maker is a plain function with no access to the fixture.
std::vector<ScriptAsked> g_scriptsAsked;

// Makes a real task, so that a test can check its parent and post events through it.
vor::Task* RecordScript(const char* folder, const char* name) {
    vor::Task* task = new vor::Task;
    g_scriptsAsked.push_back({folder, name, task});
    return task;
}

class ScoreKeeping : public ProgressTest {
protected:
    // With "$hud" at 1 the timers run, and 30 is the threshold above which special hits count.
    // Tests that need other values set them themselves.
    void SetUp() override {
        ProgressTest::SetUp();
        *GetRecordData() = RecordData{};
        g_scriptsAsked.clear();
        SetScoreScriptMaker(&RecordScript);
        VariableHandle("$hud").Set(1);
        VariableHandle("$ascore_hit_special_over").Set(30);
    }
    // The script maker is global, so it is removed before the base class tears down.
    void TearDown() override {
        SetScoreScriptMaker(nullptr);
        ProgressTest::TearDown();
    }
    // Frames of a tree whose root holds the score manager.
    static void RunFrames(vor::Task& root, int32_t frames, float dt = 1.0f / 60.0f) {
        // Only a new root is started; later calls go on with the same tree, so times add up over
        // several calls.
        if (root.GetState() == vor::TASK_CREATED) root.SetState(vor::TASK_RUNNING);
        for (int32_t i = 0; i < frames; ++i) root.RunRoot(dt);
    }
    static int32_t Variable(const char* name) { return VariableHandle(name).Get(); }
};

// The static calls find their object through GetLive. With none alive they must do nothing,
// leaving variables, progress records and the script maker untouched, and the queries return null.
TEST_F(ScoreKeeping, WithoutAManagerEveryCallIsIgnored) {
    ASSERT_EQ(TScoreManager::GetLive(), nullptr);
    const int32_t kills = GetEnemiesKilled();
    // Set to 0 first, so that the check below would notice StartBarrier raising it.
    VariableHandle("$barrier_active").Set(0);
    TScoreManager::StartBarrier(4);
    TScoreManager::AddEnemyKill();
    TScoreManager::AddBossKill();
    TScoreManager::AddScorePoints(50);
    TScoreManager::AddActionCount();
    TScoreManager::NotifyDamage();
    TScoreManager::NotifyDeath();
    TScoreManager::RecordMaxHit(40);
    TScoreManager::RecordMaxChain(9);
    TScoreManager::AddSpecialHits(90);
    TScoreManager::StartActionTimer();
    TScoreManager::StopActionTimer();
    TScoreManager::EndBarrier(3.0f);
    NotifyScoreHitTaken();
    NotifyScoreDeath();
    NotifyScoreItemUse();
    NotifyScoreTwinStart();
    StartScoreStage();
    RecordBarrierResult(2, 100);
    RecordChapterResult(1, 100);
    EXPECT_EQ(GetScoreBlock(), nullptr);
    EXPECT_EQ(GetStageScoreRecord(0), nullptr);
    EXPECT_EQ(GetLastBarrierRecord(), nullptr);
    EXPECT_EQ(GetChapterScoreSummary(), nullptr);
    EXPECT_EQ(GetEnemiesKilled(), kills);
    EXPECT_EQ(GetMaxKillChain(), 0);
    EXPECT_EQ(Variable("$barrier_active"), 0);
    EXPECT_TRUE(g_scriptsAsked.empty());
    EXPECT_EQ(GetChapterRecord(1, 0)->m_time, 0);
}

// Follows one fight from StartBarrier to EndBarrier. Counts gather in m_current, move to m_last at
// the end, and m_current is then empty for the next fight.
TEST_F(ScoreKeeping, AFightCountsItsKillsHitsAndDeathsIntoTheLastResult) {
    vor::Task root;
    TScoreManager* score = new TScoreManager(SCORE_KIND_STORY);
    root.AddChild(score);
    ASSERT_EQ(TScoreManager::GetLive(), score);
    EXPECT_EQ(Variable("$barrier_active"), 0);
    score->GetBlock().m_last.m_score = 777;
    // A marker for the one field that neither the start nor the end of a fight clears.
    score->GetBlock().m_current.m_score = 55;

    TScoreManager::StartBarrier(7);
    EXPECT_EQ(Variable("$barrier_id"), 7);
    EXPECT_EQ(Variable("$barrier_active"), 1);
    ASSERT_EQ(g_scriptsAsked.size(), 1u);
    EXPECT_EQ(g_scriptsAsked[0].m_folder, "make_data/AvsScript/Q5/game/story");
    EXPECT_EQ(g_scriptsAsked[0].m_name, "barrier_result_ID");
    EXPECT_EQ(g_scriptsAsked[0].m_task->GetParent(), score) << "the result script runs under the score manager";

    for (int i = 0; i < 3; ++i) TScoreManager::AddEnemyKill();
    TScoreManager::AddBossKill();
    TScoreManager::AddScorePoints(150);
    TScoreManager::AddScorePoints(50);
    NotifyScoreTwinStart();
    // The twin start above counts as an action too, which makes two in all.
    TScoreManager::AddActionCount();
    NotifyScoreHitTaken();
    NotifyScoreHitTaken();
    NotifyScoreDeath();
    NotifyScoreItemUse();
    TScoreManager::RecordMaxHit(12);
    TScoreManager::RecordMaxHit(8);
    TScoreManager::RecordMaxChain(4);
    const int32_t specialHits[] = {25, 45, 31};  // over 30: 0, 15, 1
    for (int32_t n : specialHits) TScoreManager::AddSpecialHits(n);

    // A reference into the block, not a copy: after EndBarrier it shows the cleared record.
    const ScoreBarrierRecord& current = score->GetBlock().m_current;
    EXPECT_EQ(current.m_kills, 3);
    EXPECT_EQ(GetEnemiesKilled(), 3) << "the progress records count every kill";
    EXPECT_EQ(current.m_bossKills, 1);
    EXPECT_EQ(current.m_itemPoints, 200);
    EXPECT_EQ(current.m_actionCount, 2);
    EXPECT_EQ(current.m_hitsTaken, 2);
    EXPECT_EQ(current.m_died, 1);
    EXPECT_EQ(score->GetBlock().m_chapter.m_deaths, 1);
    EXPECT_EQ(current.m_itemUsed, 1);
    EXPECT_EQ(current.m_maxHit, 12);
    EXPECT_EQ(current.m_maxChain, 4);
    EXPECT_EQ(current.m_specialHits, 16);
    EXPECT_EQ(current.m_score, 55) << "a fight's start keeps the score field";

    TScoreManager::EndBarrier(42.5f);
    const ScoreBarrierRecord& last = *GetLastBarrierRecord();
    EXPECT_EQ(last.m_kills, 3);
    EXPECT_EQ(last.m_hitsTaken, 2);
    EXPECT_EQ(last.m_maxHit, 12);
    EXPECT_FLOAT_EQ(last.m_seconds, 42.5f);
    EXPECT_EQ(current.m_kills, 0);
    EXPECT_EQ(current.m_died, 0);
    EXPECT_EQ(current.m_seconds, 0.0f);
    EXPECT_EQ(current.m_score, 55);
    EXPECT_EQ(Variable("$barrier_active"), 0);
    EXPECT_EQ(score->GetBlock().m_chapter.m_deaths, 1) << "the chapter's deaths outlive the fight";

    // Raised again by hand, so that the 0 at the end can only come from the manager's removal.
    VariableHandle("$barrier_active").Set(1);
    // Taken out of the tree before it is deleted, so that the root keeps no pointer to it.
    score->Unlink();
    delete score;
    EXPECT_EQ(TScoreManager::GetLive(), nullptr);
    EXPECT_EQ(Variable("$barrier_active"), 0);
}

TEST_F(ScoreKeeping, TheLongestChainReachesTheRecordsOnlyWhenItGrows) {
    // A manager outside any tree is already the live one from its construction on, which is all
    // the static calls need. Several tests below rely on this.
    TScoreManager score(SCORE_KIND_STORY);
    struct Step {
        int32_t chain, record, progress;
    };
    const Step steps[] = {{3, 3, 3}, {6, 6, 6}, {6, 6, 6}, {2, 6, 6}};
    for (const Step& s : steps) {
        TScoreManager::RecordMaxChain(s.chain);
        EXPECT_EQ(score.GetBlock().m_current.m_maxChain, s.record) << s.chain;
        EXPECT_EQ(GetMaxKillChain(), s.progress) << s.chain;
    }
    // A chain not above the fight's maximum leaves the records alone even
    // when the records hold less.
    GetRecordData()->m_maxKillChain = 1;
    TScoreManager::RecordMaxChain(5);
    EXPECT_EQ(GetMaxKillChain(), 1);
}

// Adds run minus threshold, and nothing when that is not positive: 25 over 20 gives 5, 30 over 30
// gives 0.
TEST_F(ScoreKeeping, SpecialHitsAreTheRunsPartAboveTheThreshold) {
    struct Case {
        int32_t over, run, added;
    };
    // In the last case 5 minus INT32_MIN does not fit in 32 bits, so the sum must stop at
    // INT32_MAX instead of wrapping to a negative count.
    const Case cases[] = {{30, 25, 0}, {20, 25, 5}, {30, 30, 0}, {0, 7, 7}, {INT32_MIN, 5, INT32_MAX}};
    for (const Case& c : cases) {
        // A new manager for each case starts from 0 hits, and the old one is gone before the next
        // becomes live.
        TScoreManager score(SCORE_KIND_STORY);
        VariableHandle("$ascore_hit_special_over").Set(c.over);
        TScoreManager::AddSpecialHits(c.run);
        EXPECT_EQ(score.GetBlock().m_current.m_specialHits, c.added) << c.over << " " << c.run;
    }
}

// Play time, no-damage time and action time all advance with the frame time, but only while "$hud"
// is set.
TEST_F(ScoreKeeping, TimersRunOnlyWhileTheDisplayIsUp) {
    vor::Task root;
    TScoreManager* score = new TScoreManager(SCORE_KIND_STORY);
    root.AddChild(score);
    ScoreBlock& block = score->GetBlock();
    TScoreManager::StartActionTimer();
    VariableHandle("$hud").Set(0);
    RunFrames(root, 30);
    EXPECT_EQ(block.m_chapter.m_playTime, 0.0f);
    EXPECT_EQ(block.m_noDamageTime, 0.0f);
    EXPECT_EQ(score->GetActionTime(), 0.0f);

    VariableHandle("$hud").Set(1);
    RunFrames(root, 60);
    EXPECT_NEAR(block.m_chapter.m_playTime, 1.0f, 1e-4f);
    EXPECT_NEAR(block.m_noDamageTime, 1.0f, 1e-4f);
    EXPECT_NEAR(score->GetActionTime(), 1.0f, 1e-4f);
    NotifyScoreHitTaken();
    EXPECT_EQ(block.m_noDamageTime, 0.0f) << "a hit taken restarts the no-damage time";
    // Six frames are 0.1 s. The no-damage time starts over from the hit, while the play time goes
    // on from 1.0 to 1.1.
    RunFrames(root, 6);
    EXPECT_NEAR(block.m_noDamageTime, 0.1f, 1e-5f);
    EXPECT_NEAR(block.m_chapter.m_playTime, 1.1f, 1e-4f);

    // Long stretches flag the fight.
    EXPECT_EQ(block.m_current.m_noDamage, 0);
    // Placed just below 60000, so that one frame of 1/60 s carries it across and raises the flag.
    block.m_noDamageTime = 59999.99f;
    RunFrames(root, 1);
    EXPECT_EQ(block.m_current.m_noDamage, 1);
    TScoreManager::StopActionTimer();
    EXPECT_FALSE(score->IsActionTimerRunning());
    EXPECT_EQ(block.m_current.m_longAction, 0) << "1.1 s is no long action";
    TScoreManager::StartActionTimer();
    // One huge frame stands for a long action, without thousands of ordinary ones.
    RunFrames(root, 1, 30000.0f);
    EXPECT_TRUE(score->IsActionTimerRunning());
    TScoreManager::StopActionTimer();
    EXPECT_EQ(block.m_current.m_longAction, 1);
    // Stopping also sets the time back to 0, so the length must be judged before that.
    EXPECT_EQ(score->GetActionTime(), 0.0f);
    RunFrames(root, 3);
    EXPECT_EQ(score->GetActionTime(), 0.0f) << "a stopped timer stays at 0";
}

// The barrier number reaches the block in two steps: the script sets "$barrier_no", then sends its
// parent an event, and only the event makes the manager read the variable.
TEST_F(ScoreKeeping, TheResultScriptsEventsBringTheBarrierNumber) {
    vor::Task root;
    TScoreManager* score = new TScoreManager(SCORE_KIND_STORY);
    root.AddChild(score);
    // One frame first, so that the manager is already running when the event arrives.
    RunFrames(root, 1);
    TScoreManager::StartBarrier(1);
    ASSERT_EQ(g_scriptsAsked.size(), 1u);
    VariableHandle("$barrier_no").Set(6);
    EXPECT_EQ(score->GetBlock().m_barrierNo, 0);
    g_scriptsAsked[0].m_task->GetParent()->PostEvent(0);
    // A posted event is handled in the next frame, not at once.
    RunFrames(root, 1);
    EXPECT_EQ(score->GetBlock().m_barrierNo, 6);
    EXPECT_EQ(score->GetState(), vor::TASK_RUNNING) << "the score manager keeps running";
}

// There are eleven stage records, for barrier numbers 0 to 10. A result with another number must
// leave all of them unchanged.
TEST_F(ScoreKeeping, StoryResultsGoToTheStageRecordOfTheBarrierNumber) {
    TScoreManager score(SCORE_KIND_STORY);
    ScoreBlock& block = score.GetBlock();
    struct Case {
        int32_t barrierNo;
        bool kept;
    };
    const Case cases[] = {{0, true}, {10, true}, {11, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barrierNo);
        // A full copy, since a wrong index could hit any stage record and not just a neighbour.
        const ScoreBlock before = block;
        TScoreManager::StartBarrier(c.barrierNo);
        TScoreManager::AddEnemyKill();
        // The hit count depends on the barrier number, so a result filed under the wrong stage is
        // noticed: 20 for barrier 0, 30 for barrier 10.
        TScoreManager::RecordMaxHit(20 + c.barrierNo);
        TScoreManager::EndBarrier(9.0f);
        // Set directly here in place of the script's event.
        block.m_barrierNo = c.barrierNo;
        RecordBarrierResult(3, 500);
        if (!c.kept) {
            EXPECT_EQ(std::memcmp(block.m_stages, before.m_stages, sizeof(block.m_stages)), 0) << "no stage record";
            continue;
        }
        const ScoreBarrierRecord* record = GetStageScoreRecord(c.barrierNo);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_recorded, 1);
        EXPECT_EQ(record->m_rankIndex, 3);
        EXPECT_EQ(record->m_maxHit, 20 + c.barrierNo);
        EXPECT_FLOAT_EQ(record->m_seconds, 9.0f);
    }
    EXPECT_EQ(GetStageScoreRecord(11), nullptr);
    EXPECT_EQ(GetStageScoreRecord(-1), nullptr);
}

// The time comes from the ended fight, the rank and score from the call. "$mission" counts from 1
// and the table from 0, so mission 4 is found at index 3.
TEST_F(ScoreKeeping, AMissionsResultGoesToItsMissionRecord) {
    VariableHandle("$mission").Set(4);
    VariableHandle("$chapter").Set(0);
    VariableHandle("$difficulty").Set(2);
    TScoreManager score(SCORE_KIND_MISSION);
    StartScoreStage();
    EXPECT_EQ(score.GetStageNumber(), 4);
    TScoreManager::StartBarrier(1);
    TScoreManager::EndBarrier(61.239f);
    RecordBarrierResult(5, 1234);
    const MissionRecord* record = GetMissionRecord(2, 3);
    ASSERT_NE(record, nullptr);
    // 61.239 s is 6123.9 hundredths, and the fraction is dropped.
    EXPECT_EQ(record->m_time, 6123) << "hundredths, truncated";
    EXPECT_EQ(record->m_rank, 5);
    EXPECT_EQ(record->m_score, 1234);
    EXPECT_EQ(score.GetBlock().m_stages[0].m_recorded, 0) << "missions keep no stage records";
    // Missions record no chapter.
    RecordChapterResult(2, 900);
    for (int32_t chapter = 0; chapter < 16; ++chapter) EXPECT_EQ(GetChapterRecord(2, chapter)->m_time, 0);
}

// Chapter 3 is stored at index 2, and 125.678 s becomes 12567 hundredths. Each stage's rank index
// goes into the same place of the chapter's ranks.
TEST_F(ScoreKeeping, TheChapterResultCarriesPlayTimeAndTheStageRanks) {
    VariableHandle("$chapter").Set(3);
    VariableHandle("$mission").Set(0);
    VariableHandle("$difficulty").Set(1);
    struct Case {
        int32_t kind;
        bool inRun;
    };
    for (const Case c : {Case{SCORE_KIND_STORY, true}, Case{SCORE_KIND_STORY_SELECT, false}}) {
        SCOPED_TRACE(c.kind);
        *GetRecordData() = RecordData{};
        TScoreManager score(c.kind);
        StartScoreStage();
        ScoreBlock& block = score.GetBlock();
        block.m_chapter.m_playTime = 125.678f;
        block.m_stages[0].m_rankIndex = 2;
        // 0x104 cut to its low byte is 4.
        block.m_stages[4].m_rankIndex = 0x104;  // only the low byte counts
        RecordChapterResult(3, 4500);
        const StoryRecord* record = GetChapterRecord(1, 2);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_time, 12567);
        EXPECT_EQ(record->m_ranks[0], 2);
        EXPECT_EQ(record->m_ranks[4], 4);
        EXPECT_EQ(record->m_rank, 3);
        EXPECT_EQ(record->m_score, 4500);
        EXPECT_EQ(GetRunScoreTotal(), c.inRun ? 4500 : 0) << "only normal story play counts toward the run";
    }
}

// The block comes back from a save file: a damaged time (NaN, endless,
// negative) reaches the records as 0 or the largest time, never as a wrapped
// value that would stand as the best time for good.
TEST_F(ScoreKeeping, ADamagedTimeFromTheSaveReachesTheRecordsClamped) {
    // Chapter and mission are both set, because each case is run once as a story and once as a
    // mission; the manager's kind decides which of them is used.
    VariableHandle("$chapter").Set(3);
    VariableHandle("$mission").Set(4);
    VariableHandle("$difficulty").Set(1);
    struct Case {
        float seconds;
        int32_t hundredths;
    };
    // 21474836 s would be 2147483600 hundredths, just under INT32_MAX, but the nearest float is
    // 2147483648, one too many. The limit must therefore be checked on the product, before it is
    // turned into an integer.
    const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), INT32_MAX},
                          {1.0e30f, INT32_MAX},
                          {-5.0f, 0},
                          {21474836.0f, INT32_MAX},
                          {2.5f, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        *GetRecordData() = RecordData{};
        {
            // The inner block ends the story manager before the mission manager is made, so that
            // there is one live manager at a time.
            TScoreManager score(SCORE_KIND_STORY);
            StartScoreStage();
            score.GetBlock().m_chapter.m_playTime = c.seconds;
            RecordChapterResult(3, 100);
            EXPECT_EQ(GetChapterRecord(1, 2)->m_time, c.hundredths) << "chapter";
        }
        TScoreManager score(SCORE_KIND_MISSION);
        StartScoreStage();
        TScoreManager::StartBarrier(1);
        TScoreManager::EndBarrier(0.0f);
        // A mission's time is taken from m_last, so the damaged value goes in after EndBarrier,
        // which would overwrite it.
        score.GetBlock().m_last.m_seconds = c.seconds;
        RecordBarrierResult(5, 100);
        EXPECT_EQ(GetMissionRecord(1, 3)->m_time, c.hundredths) << "mission";
    }
}

// A continued story brings the fight's counts and the deaths from the save:
// at int32's top they stay there.
TEST_F(ScoreKeeping, CountsFromADamagedSaveStopAtTheTop) {
    TScoreManager score(SCORE_KIND_STORY);
    ScoreBlock& block = score.GetBlock();
    block.m_current.m_kills = INT32_MAX;
    block.m_current.m_bossKills = INT32_MAX;
    block.m_current.m_actionCount = INT32_MAX;
    block.m_current.m_hitsTaken = INT32_MAX;
    block.m_current.m_itemPoints = INT32_MAX - 10;
    block.m_chapter.m_deaths = INT32_MAX;
    block.m_current.m_specialHits = INT32_MAX - 1;
    // With the threshold at 0 all five special hits count.
    VariableHandle("$ascore_hit_special_over").Set(0);
    TScoreManager::AddSpecialHits(5);
    TScoreManager::AddEnemyKill();
    TScoreManager::AddBossKill();
    TScoreManager::AddActionCount();
    TScoreManager::NotifyDamage();
    TScoreManager::AddScorePoints(150);
    TScoreManager::NotifyDeath();
    EXPECT_EQ(block.m_current.m_kills, INT32_MAX);
    EXPECT_EQ(block.m_current.m_bossKills, INT32_MAX);
    EXPECT_EQ(block.m_current.m_actionCount, INT32_MAX);
    EXPECT_EQ(block.m_current.m_hitsTaken, INT32_MAX);
    EXPECT_EQ(block.m_current.m_itemPoints, INT32_MAX);
    EXPECT_EQ(block.m_chapter.m_deaths, INT32_MAX);
    EXPECT_EQ(block.m_current.m_specialHits, INT32_MAX);
}

// Fills the block with a value other than 0, so that cleared and kept bytes can be told apart. The
// action timer and "$barrier_active" lie outside the block and are reset as well.
TEST_F(ScoreKeeping, AStageStartClearsTheBlockButItsKeptBytes) {
    VariableHandle("$chapter").Set(5);
    VariableHandle("$mission").Set(0);
    TScoreManager score(SCORE_KIND_STORY);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&score.GetBlock());
    std::memset(bytes, 0xAB, SCORE_BLOCK_SIZE);
    TScoreManager::StartActionTimer();
    VariableHandle("$barrier_active").Set(1);
    StartScoreStage();
    EXPECT_EQ(score.GetStageNumber(), 5);
    EXPECT_FALSE(score.IsActionTimerRunning());
    EXPECT_EQ(Variable("$barrier_active"), 0);
    for (int32_t i = 0; i < SCORE_BLOCK_SIZE; ++i) {
        bool kept = i >= 688 && i < 704;
        // From byte 28 to 703 the block is a row of barrier records. In each of them bytes 5 to 7
        // and 28 to 31 are left alone, and so are the last 16 bytes of the whole stretch. A change
        // to the record layout moves these offsets.
        if (i >= 28 && i < 704) {
            const int32_t inRecord = (i - 28) % SCORE_BARRIER_RECORD_SIZE;
            kept = kept || (inRecord >= 5 && inRecord < 8) || (inRecord >= 28 && inRecord < 32);
        }
        // Stops at the first wrong byte, as one shifted field would otherwise report hundreds.
        ASSERT_EQ(bytes[i], kept ? 0xAB : 0) << "byte " << i;
    }
}

}  // namespace scoretest
