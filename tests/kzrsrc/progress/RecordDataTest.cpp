/*
 * Checks the saved progress data: chapter and mission records, quest counters with their notices
 * and prizes, and the loading of prize tables. The tests work on global data reached through
 * GetRecordData, GetQuestData and GetCustomData, so the fixture resets it before each test.
 * Results go in through the Store and Add functions and are read back through queries or straight
 * from the fields. A second fixture adds hooks that write down achievement awards and prize
 * notices. Quest progress is followed from counter to pending notice to UpdateQuestNotices, while
 * prizes are claimed separately through ClaimQuestPrize.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GameControl.h"
#include "ProgressTestSupport.h"

namespace {

using progresstest::ProgressTest;

// Gives each test empty records, quests, items and accessories. Without this, the prizes and
// counters left by one test would change the counts expected by the next.
class Records : public ProgressTest {
protected:
    void SetUp() override {
        ProgressTest::SetUp();
        *GetRecordData() = RecordData{};
        // The quests are emptied by loading an all-zero save image, the same way a real save comes
        // in.
        QuestProgress none{};
        LoadQuestData(&none);
        ResetItemData(GetItemData());
        ResetCustomData();
    }
};

// Sample thresholds: 10, 25, 50 for most quests; 20, 50, 100 for 1, 2, 9.
constexpr int32_t kLast = 50;

// Loads a patterned image into each save section and saves it again. Any field that is dropped,
// moved or altered on the way shows up as a differing byte.
TEST_F(Records, SaveSectionsRoundTripByteForByte) {
    struct Section {
        uint32_t m_size;
        uint32_t (*m_getSize)();
        void (*m_save)(void*);
        void (*m_load)(const void*);
    };
    const Section sections[] = {
        {2888, GetRecordSaveSize, SaveRecordData, LoadRecordData},
        {136, GetQuestSaveSize, SaveQuestData, LoadQuestData},
    };
    for (const Section& section : sections) {
        // The size must match before anything else runs, because both buffers below are allocated
        // from m_size and the load and save functions get no length.
        ASSERT_EQ(section.m_getSize(), section.m_size);
        std::vector<uint8_t> image(section.m_size);
        // 13 is odd, so the pattern takes all 256 byte values before it repeats. Neighbouring
        // bytes differ, and a field that lands a few bytes off is noticed.
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 5);
        section.m_load(image.data());
        std::vector<uint8_t> copy(section.m_size, 0);
        section.m_save(copy.data());
        EXPECT_EQ(copy, image) << section.m_size;
    }
}

// Each field keeps its own best, so the stored record can mix two runs: the time of the first
// (6000) with the score of the second (2500).
TEST_F(Records, AChapterRecordKeepsTheBestOfEveryRun) {
    ChapterResult first{6000, {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 9}, 4, 1000};
    ChapterResult second{7000, {1, 5, 1, 0, 0, 0, 0, 0, 0, -1, 9}, 2, 2500};
    StoreChapterRecord(1, 4, first, true);
    StoreChapterRecord(1, 4, second, true);
    const StoryRecord* record = GetChapterRecord(1, 4);
    EXPECT_EQ(record->m_time, 6000);
    EXPECT_EQ(record->m_score, 2500);
    EXPECT_EQ(record->m_rank, 4);
    // The single ranks are compared one by one: 3 against 1 keeps 3, 2 against 5 takes 5, and the
    // -1 in the tenth place does not replace 0.
    EXPECT_EQ(record->m_ranks[0], 3);
    EXPECT_EQ(record->m_ranks[1], 5);
    EXPECT_EQ(record->m_ranks[9], 0);
    EXPECT_EQ(record->m_unused, 0);  // the eleventh rank is not kept
    EXPECT_EQ(GetRecordData()->m_runScore[4], 2500);
    // The run's time is that of the latest result, 7000, and not the best time, 6000, nor the sum
    // of both.
    EXPECT_EQ(GetRecordData()->m_runTime[4], 7000);
    // With the last argument false the result still clears the chapter, but the run totals below
    // stay as they were.
    StoreChapterRecord(1, 5, {300, {}, 0, 40}, false);
    EXPECT_EQ(GetRunScoreTotal(), 2500);
    EXPECT_EQ(GetRunTimeTotal(), 7000);
    EXPECT_TRUE(IsChapterCleared(1, 5));
    // Clears are kept per difficulty: chapter 5 is cleared on 1 and still open on 0.
    EXPECT_FALSE(IsChapterCleared(0, 5));
    EXPECT_FALSE(IsStoryFinished());
    // The table has difficulties 0 to 4 and chapters 0 to 15. One step past either end gives null,
    // so a caller must check the pointer.
    EXPECT_EQ(GetChapterRecord(5, 0), nullptr);
    EXPECT_EQ(GetChapterRecord(0, 16), nullptr);
    StoreChapterRecord(7, 0, first, true);  // outside the table: nothing
}

// A time of 0 (what a damaged result's time becomes) is no time: it neither
// overwrites a cleared chapter's time nor clears one; the rest is taken.
TEST_F(Records, AChapterTimeOfZeroIsNotStored) {
    StoreChapterRecord(1, 4, {6000, {}, 2, 100}, false);
    // Only the time is refused here. The rank, the score and the single ranks of the same result
    // are still taken, as the checks below show.
    StoreChapterRecord(1, 4, {0, {4}, 3, 200}, false);
    const StoryRecord* record = GetChapterRecord(1, 4);
    EXPECT_EQ(record->m_time, 6000);
    EXPECT_TRUE(IsChapterCleared(1, 4));
    EXPECT_EQ(record->m_ranks[0], 4);
    EXPECT_EQ(record->m_rank, 3);
    EXPECT_EQ(record->m_score, 200);
    StoreChapterRecord(1, 4, {5000, {}, 0, 0}, false);
    EXPECT_EQ(record->m_time, 5000) << "a real time still improves it";
    StoreChapterRecord(2, 6, {0, {}, 1, 1}, false);
    EXPECT_EQ(GetChapterRecord(2, 6)->m_time, 0);
    EXPECT_FALSE(IsChapterCleared(2, 6));
}

// Chapter 15 is the last one. Clearing it gives accessories on difficulties 1 and 2, and rings on
// 3 and 4.
TEST_F(Records, TheLastChapterGivesItsPrizeByDifficulty) {
    StoreChapterRecord(1, 15, {100, {}, 0, 1}, false);
    EXPECT_TRUE(IsStoryFinished());
    EXPECT_TRUE(IsChapterCleared(1, -1));
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("pl00_01_pl00")));
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("pl00_01_pl03_C2")));
    // One clear brings eight accessories, not just the two named above. The second difficulty adds
    // another eight, which makes 16.
    EXPECT_EQ(GetCustomData()->m_ownedCount, 8);
    StoreChapterRecord(2, 15, {100, {}, 0, 1}, false);
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("pl01_01_pl02_C2")));
    EXPECT_EQ(GetCustomData()->m_ownedCount, 16);
    StoreChapterRecord(3, 15, {100, {}, 0, 1}, false);
    // A ring that has been given has owner -1. Ring 13 still reads 0 here and changes only after
    // the clear on difficulty 4.
    EXPECT_EQ(GetRingOwner(12), -1);
    EXPECT_EQ(GetRingOwner(13), 0);
    StoreChapterRecord(4, 15, {100, {}, 0, 1}, false);
    EXPECT_EQ(GetRingOwner(13), -1);
}

// Time, rank and score are improved independently. The third result has time 0, so it leaves 4000
// in place but still raises the rank to 6 and the score to 900.
TEST_F(Records, MissionRecordsKeepTheBestAndGiveTheirPrizes) {
    StoreMissionRecord(1, 3, {5000, 4, 800});
    StoreMissionRecord(1, 3, {4000, 2, 700});
    StoreMissionRecord(1, 3, {0, 6, 900});
    const MissionRecord* record = GetMissionRecord(1, 3);
    EXPECT_EQ(record->m_time, 4000);
    EXPECT_EQ(record->m_rank, 6);
    EXPECT_EQ(record->m_score, 900);
    // This is 0, the time of the result that scored 900, and not the best time of 4000.
    EXPECT_EQ(record->m_scoreTime, 0);
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("acce_mission_a03")));
    StoreMissionRecord(3, 19, {100, 1, 1});  // difficulty 3 has no prize
    EXPECT_FALSE(IsAccessoryOwned(vor::CalcNameHash("acce_mission_b19")));
    EXPECT_TRUE(IsMissionCleared(3, -1));
    StoreMissionRecord(1, 19, {100, 1, 1});
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("acce_head_19")));
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("acce_head_19_pl02")));
    // Each pair of difficulty and mission counts: (1, 3), (3, 19) and (1, 19) make three, although
    // only two different missions were played.
    EXPECT_EQ(CountClearedMissions(), 3);
    // Mission difficulties run from 1 to 3, unlike the chapters' 0 to 4, and missions from 0 to
    // 19.
    EXPECT_EQ(GetMissionRecord(0, 0), nullptr);
    EXPECT_EQ(GetMissionRecord(4, 0), nullptr);
    EXPECT_EQ(GetMissionRecord(1, 20), nullptr);
}

// What the records tell the layers above them through the boot's hooks.
class RecordAwards : public Records {
protected:
    // The lists are static, so they outlive a test and must be emptied here. They are static
    // because the hook lambdas capture nothing and so have no fixture object to write to.
    void SetUp() override {
        Records::SetUp();
        s_awards.clear();
        s_notices.clear();
        RecordHooks hooks;
        hooks.m_awardAchievement = [](int32_t n) { s_awards.push_back(n); };
        hooks.m_prizeNotice = [](int32_t code) { s_notices.push_back(code); };
        SetRecordHooks(hooks);
    }
    // The hooks are global. They are taken out before the base class tears down, so later tests do
    // not write into these lists.
    void TearDown() override {
        SetRecordHooks({});
        Records::TearDown();
    }
    // Returns what was collected and leaves the list empty, so each check sees only the calls made
    // since the previous one.
    static std::vector<int32_t> Take(std::vector<int32_t>& list) {
        std::vector<int32_t> taken;
        taken.swap(list);
        return taken;
    }
    static inline std::vector<int32_t> s_awards;
    static inline std::vector<int32_t> s_notices;
};

// The award and the notice follow different rules: the award comes with every clear of chapter 15,
// the notice only when the prize is new.
TEST_F(RecordAwards, TheLastChapterAwardsByDifficultyAndNoticesANewPrize) {
    struct Case {
        int32_t difficulty;
        int32_t award;
        std::vector<int32_t> notices;
    };
    // Difficulties 0 and 1 share award 38, and from there it rises by one each. The notice code
    // equals the difficulty, and difficulty 0 has no prize to notice.
    const Case cases[] = {{0, 38, {}}, {1, 38, {1}}, {2, 39, {2}}, {3, 40, {3}}, {4, 41, {4}}};
    for (const Case& c : cases) {
        StoreChapterRecord(c.difficulty, 15, {100, {}, 0, 1}, false);
        EXPECT_EQ(Take(s_awards), std::vector<int32_t>{c.award}) << c.difficulty;
        EXPECT_EQ(Take(s_notices), c.notices) << c.difficulty;
        // Cleared again: the award again, the prize no longer new.
        StoreChapterRecord(c.difficulty, 15, {90, {}, 0, 1}, false);
        EXPECT_EQ(Take(s_awards), std::vector<int32_t>{c.award}) << c.difficulty;
        EXPECT_TRUE(Take(s_notices).empty()) << c.difficulty;
    }
    StoreChapterRecord(2, 14, {100, {}, 0, 1}, false);
    EXPECT_TRUE(s_awards.empty() && s_notices.empty()) << "only the last chapter";
}

// The notice code is 5 plus the mission, plus 20 on difficulty 2. Mission 3 therefore gives 8 on
// difficulty 1 and 28 on difficulty 2, and the codes stay clear of the chapter prizes' 1 to 4.
TEST_F(RecordAwards, MissionPrizesAreNoticedAndTheLastMissionAndTopRanksAwarded) {
    StoreMissionRecord(1, 3, {5000, 4, 800});
    EXPECT_EQ(Take(s_notices), std::vector<int32_t>{5 + 3});
    StoreMissionRecord(2, 3, {5000, 4, 800});
    EXPECT_EQ(Take(s_notices), std::vector<int32_t>{5 + 3 + 20});
    StoreMissionRecord(1, 3, {4000, 6, 900});
    StoreMissionRecord(3, 3, {4000, 6, 900});
    EXPECT_TRUE(Take(s_notices).empty()) << "owned already, and difficulty 3 has no prize";
    // Rank 6 on a single mission is not enough for an award.
    EXPECT_TRUE(Take(s_awards).empty());

    StoreMissionRecord(3, 19, {100, 1, 1});
    EXPECT_EQ(Take(s_awards), std::vector<int32_t>{42});
    // Another mission on another difficulty brings 42 again, because the time stored for mission
    // 19 on difficulty 3 still counts.
    StoreMissionRecord(2, 18, {100, 1, 1});
    EXPECT_EQ(Take(s_awards), std::vector<int32_t>{42}) << "mission 19 keeps its time";

    // Rank 6 on some difficulty for every mission: the last one brings 43.
    *GetRecordData() = RecordData{};
    // The missions are spread over difficulties 1, 2 and 3 in turn, so the top rank may come from
    // a different one each time. The time of 0 leaves them uncleared, which keeps award 42 out of
    // the lists.
    for (int32_t mission = 0; mission < 19; ++mission) StoreMissionRecord(1 + mission % 3, mission, {0, 6, 1});
    EXPECT_TRUE(Take(s_awards).empty());
    StoreMissionRecord(2, 19, {0, 5, 1});
    EXPECT_TRUE(Take(s_awards).empty()) << "rank 5 is not the top";
    StoreMissionRecord(3, 19, {0, 6, 1});
    EXPECT_EQ(Take(s_awards), std::vector<int32_t>{43});
}

// Loading a good table sends notice -1, and a refused one sends nothing. The second half checks
// that UpdateQuestNotices both returns the achievement and passes it to the hook.
TEST_F(RecordAwards, LoadingTheMissionPrizesClearsTheNoticeAndQuestNoticesAward) {
    const auto missions = progresstools::WriteMissionPrizeTable(progresstools::SampleMissionPrizes());
    ASSERT_TRUE(LoadMissionPrizeTable(missions.data(), missions.size()));
    EXPECT_EQ(Take(s_notices), std::vector<int32_t>{-1});
    EXPECT_FALSE(LoadMissionPrizeTable(missions.data(), missions.size() - 1));
    EXPECT_TRUE(s_notices.empty()) << "a refused table changes nothing";

    AddQuestProgress(5, kLast);
    int32_t returned = 0;
    // 70 frames are a little more than a second, enough for the one notice a second that
    // UpdateQuestNotices gives out.
    for (int32_t frame = 0; frame < 70 && returned == 0; ++frame) returned = UpdateQuestNotices(1.0f / 60.0f);
    // The achievement is the quest number plus one.
    EXPECT_EQ(returned, 6);
    EXPECT_EQ(Take(s_awards), std::vector<int32_t>{6});
}

// Kills, player events and play time are summed, while the kill chain keeps its maximum: 9
// followed by 4 stays 9.
TEST_F(Records, TotalsFlagsAndTheSaveDate) {
    AddEnemiesKilled(5);
    AddEnemiesKilled(7);
    UpdateMaxKillChain(9);
    UpdateMaxKillChain(4);
    AddPlayerEventCount(3);
    AddPlayTime(1.5f);
    AddPlayTime(2.0f);
    EXPECT_EQ(GetEnemiesKilled(), 12);
    EXPECT_EQ(GetMaxKillChain(), 9);
    EXPECT_EQ(GetRecordData()->m_playerEvents, 3);
    EXPECT_FLOAT_EQ(GetPlayTime(), 3.5f);
    for (int32_t n : {0, 9, 319}) SetEventFlag(n);
    // Flags run from 0 to 319. Numbers outside are ignored when set and read as false.
    for (int32_t n : {-1, 320, 1000}) SetEventFlag(n);
    EXPECT_TRUE(IsEventFlag(0));
    EXPECT_TRUE(IsEventFlag(9));
    EXPECT_TRUE(IsEventFlag(319));
    EXPECT_FALSE(IsEventFlag(8));
    EXPECT_FALSE(IsEventFlag(320));
    EXPECT_FALSE(IsEventFlag(-1));
    // Flags are packed eight to a byte, lowest bit first: flag 9 is byte 1, bit 1, hence 0x02.
    EXPECT_EQ(GetRecordData()->m_eventFlags[1], 0x02);
    SetSaveDate(2026, 12, 13);
    // The year sits above bit 16, the month in bits 8 to 15 and the day in the low byte, so later
    // dates compare as larger numbers.
    EXPECT_EQ(GetRecordData()->m_saveDate, (2026 << 16) | (12 << 8) | 13);
    int32_t year = 0, month = 0, day = 0;
    GetSaveDate(&year, &month, &day);
    EXPECT_EQ(year, 2026);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 13);
    // Each output may be null when the caller does not want that part.
    GetSaveDate(nullptr, &month, nullptr);
    SetNotedDifficulty(3);
    SetNotedChapter(7);
    EXPECT_EQ(GetNotedDifficulty(), 3);
    EXPECT_EQ(GetNotedChapter(), 7);
}

// Passing 10 and 25 on the way to 49 brings no notice; only the last threshold does. The step that
// crosses it is added whole, 49 + 5 = 54, and after that the counter no longer moves.
TEST_F(Records, QuestCountersStopAtTheLastThresholdAfterPassingIt) {
    for (int32_t i = 0; i < kLast - 1; ++i) AddQuestProgress(0, 1);
    EXPECT_EQ(GetPendingQuestNotices(0), 0);
    AddQuestProgress(0, 5);
    EXPECT_EQ(GetQuestCounter(0), kLast + 4);
    EXPECT_EQ(GetPendingQuestNotices(0), 1);
    AddQuestProgress(0, 5);
    EXPECT_EQ(GetQuestCounter(0), kLast + 4);
    EXPECT_FLOAT_EQ(GetQuestLevel(0), 3.0f);
    // Numbers just outside the quests. The calls only have to return without harm.
    AddQuestProgress(-1, 1);
    AddQuestProgress(30, 1);
}

// Between two thresholds the level grows in a straight line: 16 is 6 of the 15 steps from 10 to
// 25, so 1.4, and 40 is 15 of the 25 steps from 25 to 50, so 2.6. Past the last threshold it stays
// at 3.
TEST_F(Records, QuestLevelsInterpolateBetweenThresholds) {
    const std::pair<int32_t, float> cases[] = {{0, 0.0f},  {5, 0.5f},  {10, 1.0f}, {16, 1.4f},
                                               {25, 2.0f}, {40, 2.6f}, {50, 3.0f}, {99, 3.0f}};
    for (auto [counter, level] : cases) {
        // Written straight into the data, since AddQuestProgress would add to the value left by
        // the previous case.
        GetQuestData()->m_counters[3] = counter;
        EXPECT_NEAR(GetQuestLevel(3), level, 1e-5f) << counter;
    }
    GetQuestData()->m_counters[3] = 25;
    // The level index counts from 0, so index 1 is the threshold 25. Index 3 is past the three
    // levels and is never reached.
    EXPECT_TRUE(IsQuestLevelReached(3, 1));
    EXPECT_FALSE(IsQuestLevelReached(3, 2));
    EXPECT_FALSE(IsQuestLevelReached(3, 3));
}

// For quest 11 the amount is an event number, not a count. Event 900 + n sets bit n: 905 sets bit
// 5 and 931 sets bit 31. The repeated 905 and the 899 below the range add nothing.
TEST_F(Records, ScriptEventsCountOnceEach) {
    AddQuestProgress(11, 905);
    AddQuestProgress(11, 905);
    AddQuestProgress(11, 899);
    AddQuestProgress(11, 931);
    AddQuestProgress(11, 99999);  // past the event bits: ignored
    EXPECT_EQ(GetQuestCounter(11), 2);
    EXPECT_EQ(GetQuestData()->m_eventBits, (uint64_t(1) << 5) | (uint64_t(1) << 31));
    // A counter at the top of its range (a damaged save) stays there.
    QuestProgress damaged{};
    damaged.m_counters[11] = INT32_MAX;
    LoadQuestData(&damaged);
    // Event 907 has not been seen yet, so it would count, and adding one to INT32_MAX would
    // overflow.
    AddQuestProgress(11, 907);
    EXPECT_EQ(GetQuestCounter(11), INT32_MAX);
}

// Practice mode holds back ordinary progress. Quests 1, 9 and 11 still move, but no quest gets a
// notice.
TEST_F(Records, PracticeCountsNothingButRecomputedQuests) {
    CGameControl control;
    CGameControl::SetPracticeMode(true);
    // 60 is past quest 0's last threshold, so outside practice this one call would give both a
    // counter and a notice.
    AddQuestProgress(0, 60);
    EXPECT_EQ(GetQuestCounter(0), 0);
    AddQuestProgress(9, 70);
    EXPECT_EQ(GetQuestCounter(9), 70);
    BuyRing(1);
    // One ring bought gives 2, so this counter does not simply add up purchases.
    EXPECT_EQ(GetQuestCounter(1), 2);
    AddQuestProgress(11, 901);
    EXPECT_EQ(GetQuestCounter(11), 1);
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), 0);
    for (int32_t q = 0; q < QUEST_COUNT; ++q) EXPECT_EQ(GetPendingQuestNotices(q), 0) << q;
}

// 100 is quest 9's last threshold, so either call could bring a notice. With the first one held
// back, a single notice is pending at the end.
TEST_F(Records, AccessoryQuestNoticesCanBeHeldBack) {
    SetAccessoryQuestNotices(false);
    AddQuestProgress(9, 100);
    EXPECT_EQ(GetPendingQuestNotices(9), 0);
    SetAccessoryQuestNotices(true);
    AddQuestProgress(9, 100);
    EXPECT_EQ(GetPendingQuestNotices(9), 1);
}

// AddNoHitBarrierClear counts for quest 26, and progress on quest 24 also counts for quest 28, but
// both only while no hit has been taken since the reset.
TEST_F(Records, HitsDecideTheNoHitQuests) {
    ResetHitCounterA();
    ResetHitCounterB();
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), 1);
    AddQuestProgress(24, 1);
    EXPECT_EQ(GetQuestCounter(24), 1);
    EXPECT_EQ(GetQuestCounter(28), 1);
    CGameControl control;
    // One small hit is enough to block quests 26 and 28. Quest 24 itself goes on counting.
    CPlayerStatusRef(CGameControl::GetPartyStatus(0)).Damage(0.1f);
    AddNoHitBarrierClear();
    AddQuestProgress(24, 1);
    EXPECT_EQ(GetQuestCounter(26), 1);
    EXPECT_EQ(GetQuestCounter(24), 2);
    EXPECT_EQ(GetQuestCounter(28), 1);
    // Only counter B is reset, and quest 28 counts again below, so B is the one it depends on.
    ResetHitCounterB();
    GetQuestData()->m_counters[28] = kLast - 1;
    AddQuestProgress(24, 1);
    EXPECT_EQ(GetQuestCounter(28), kLast);
    EXPECT_EQ(GetPendingQuestNotices(28), 1);
    // The counter of quest 28 stays at its last threshold, yet this clear adds a second pending
    // notice.
    AddQuestProgress(24, 1);
    EXPECT_EQ(GetQuestCounter(28), kLast);
    EXPECT_EQ(GetPendingQuestNotices(28), 2);
}

// Quest 5 is completed first, but quest 3 is reported first: the order comes from the scan over
// quest numbers, not from the time of completion.
TEST_F(Records, CompletedQuestsTurnIntoAchievementsOneASecond) {
    AddQuestProgress(5, kLast);
    AddQuestProgress(3, kLast);
    std::vector<std::pair<int32_t, float>> awarded;
    float time = 0.0f;
    // 200 frames are over three seconds, long enough for a third, wrong achievement to show.
    for (int32_t frame = 0; frame < 200; ++frame, time += 1.0f / 60.0f)
        if (int32_t achievement = UpdateQuestNotices(1.0f / 60.0f)) awarded.push_back({achievement, time});
    ASSERT_EQ(awarded.size(), 2u);
    EXPECT_EQ(awarded[0].first, 4);
    EXPECT_EQ(awarded[1].first, 6);
    EXPECT_NEAR(awarded[1].second - awarded[0].second, 1.0f, 0.05f);
    EXPECT_EQ(GetPendingQuestNotices(3), 0);
    // The scan goes on after the last quest it reported.
    AddQuestProgress(4, kLast);
    // Quest 5 was reported last, so the scan meets 7 before it comes round to 4, and the answer is
    // 8 rather than 5.
    AddQuestProgress(7, kLast);
    int32_t next = 0;
    for (int32_t frame = 0; frame < 70 && !next; ++frame) next = UpdateQuestNotices(1.0f / 60.0f);
    EXPECT_EQ(next, 8);
}

// Each level of a quest has its own prize, which can be claimed once its threshold is reached and
// only once. The quest's bit in m_questCompleted is set by the claim of the last level, not by the
// counter.
TEST_F(Records, QuestPrizesUnlockOnce) {
    GetQuestData()->m_counters[6] = 10;
    EXPECT_TRUE(ClaimQuestPrize(6, 0));  // "illust_6"
    EXPECT_TRUE(IsIllustUnlocked(6));
    EXPECT_FALSE(ClaimQuestPrize(6, 0));
    EXPECT_FALSE(ClaimQuestPrize(6, 1));  // threshold not reached
    GetQuestData()->m_counters[6] = kLast;
    EXPECT_TRUE(ClaimQuestPrize(6, 1));
    EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash("acce_quest_06")));
    EXPECT_EQ(GetRecordData()->m_questCompleted, 0u);
    EXPECT_TRUE(ClaimQuestPrize(6, 2));
    EXPECT_FALSE(ClaimQuestPrize(6, 2));
    EXPECT_EQ(GetRecordData()->m_questCompleted, 1u << 6);
    EXPECT_FALSE(ClaimQuestPrize(-1, 0));
    EXPECT_FALSE(ClaimQuestPrize(31, 0));
    // Illustrations are numbered 0 to 31 for this query.
    EXPECT_FALSE(IsIllustUnlocked(32));
}

TEST_F(Records, TheAllQuestsBitIsSeenOnlyByTheWholeQuery) {
    GetQuestData()->m_galleryBits = (1ull << GALLERY_ALL_BIT) | (1ull << 3);
    EXPECT_TRUE(IsIllustrationUnlocked(GALLERY_ALL_BIT));
    EXPECT_FALSE(IsIllustUnlocked(GALLERY_ALL_BIT));
    EXPECT_TRUE(IsIllustrationUnlocked(3));
    EXPECT_TRUE(IsIllustUnlocked(3));
    EXPECT_FALSE(IsIllustrationUnlocked(58));
    // 64 and -1 are no valid shift for a 64-bit value, so the query has to check the range before
    // it tests the bit.
    EXPECT_FALSE(IsIllustrationUnlocked(64));
    EXPECT_FALSE(IsIllustrationUnlocked(-1));
}

// One claim brings eight accessories, of which the cases name a part. The last level is claimed
// without the two before it, so levels need no order.
TEST_F(Records, CostumePrizesBringTheirSiblings) {
    struct Case {
        int32_t m_quest;
        std::vector<const char*> m_names;
    };
    const Case cases[] = {
        {3, {"pl00_02_pl00", "pl00_02_pl01", "pl00_02_pl03", "pl00_02_pl00_C2", "pl00_02_pl03_C2"}},
        {4, {"acce_hair_04_pl00", "acce_hair_04_pl03", "acce_hair_09_pl00", "acce_hair_09_pl03"}},
    };
    for (const Case& c : cases) {
        const int32_t before = GetCustomData()->m_ownedCount;
        GetQuestData()->m_counters[c.m_quest] = kLast;
        EXPECT_TRUE(ClaimQuestPrize(c.m_quest, 2));
        EXPECT_EQ(GetCustomData()->m_ownedCount, before + 8) << c.m_quest;
        for (const char* name : c.m_names)
            EXPECT_TRUE(IsAccessoryOwned(vor::CalcNameHash(name))) << name;
    }
}

// Meets the conditions one at a time and claims after each step, so every refusal has a known
// cause.
TEST_F(Records, TheAllQuestsPrizeNeedsEveryQuestAndBothFinales) {
    for (int32_t q = 0; q < QUEST_COUNT; ++q)
        GetQuestData()->m_counters[q] = GetQuestPrizeRow(q)->m_levels[2].m_threshold;
    EXPECT_FALSE(ClaimQuestPrize(QUEST_ALL, 0));
    // A time other than 0 is what marks a chapter or mission as cleared. Any of the finales'
    // difficulties may carry it; 4 and 2 are used here.
    GetChapterRecord(4, 15)->m_time = 1;
    EXPECT_FALSE(ClaimQuestPrize(QUEST_ALL, 0));
    GetMissionRecord(2, 19)->m_time = 1;
    // A single quest one short of its last threshold is enough to refuse the prize.
    GetQuestData()->m_counters[17] -= 1;
    EXPECT_FALSE(ClaimQuestPrize(QUEST_ALL, 0));
    GetQuestData()->m_counters[17] += 1;
    EXPECT_TRUE(ClaimQuestPrize(QUEST_ALL, 0));
    EXPECT_FALSE(ClaimQuestPrize(QUEST_ALL, 0));
    EXPECT_EQ(GetQuestData()->m_galleryBits >> GALLERY_ALL_BIT, 1u);
}

// Each case spoils one thing in a table that otherwise loads. The loader must return false, name
// the file in its error and leave the loaded rows alone.
TEST_F(Records, CorruptPrizeTablesAreRefusedAndTheOldOnesKept) {
    using progresstools::SampleMissionPrizes;
    using progresstools::SampleQuestPrizes;
    using progresstools::WriteMissionPrizeTable;
    using progresstools::WriteQuestPrizeTable;
    struct Case {
        const char* m_what;
        std::vector<uint8_t> m_bytes;
        bool m_quest;
    };
    auto quests = [](auto change) {
        auto rows = SampleQuestPrizes();
        change(rows);
        return WriteQuestPrizeTable(rows);
    };
    auto cut = [](std::vector<uint8_t> bytes, size_t n) {
        bytes.resize(bytes.size() - n);
        return bytes;
    };
    // Overwrites a whole 32-byte name so that no terminating zero is left. 108 * 3 + 4 is the
    // first prize name of quest row 3, behind its 4-byte threshold; 64 * 5 + 32 is the second name
    // of mission row 5.
    auto poke = [](std::vector<uint8_t> bytes, size_t at, size_t n) {
        std::memset(bytes.data() + at, 'x', n);
        return bytes;
    };
    const Case cases[] = {
        {"quest table short", cut(WriteQuestPrizeTable(SampleQuestPrizes()), 1), true},
        {"quest table empty", {}, true},
        {"falling thresholds", quests([](auto& r) { r[7].m_levels[2].m_threshold = 3; }), true},
        {"negative threshold", quests([](auto& r) { r[0].m_levels[0].m_threshold = -1; }), true},
        {"illustration 32", quests([](auto& r) { r[2].m_levels[0].m_prize = "illust_32"; }), true},
        {"illustration without number", quests([](auto& r) { r[2].m_levels[0].m_prize = "illust_"; }), true},
        {"illustration 1e9", quests([](auto& r) { r[2].m_levels[0].m_prize = "illust_1000000000"; }), true},
        {"prize without end", poke(WriteQuestPrizeTable(SampleQuestPrizes()), 108 * 3 + 4, 32), true},
        {"mission table long", WriteMissionPrizeTable(std::vector(21, SampleMissionPrizes()[0])), false},
        {"mission name without end", poke(WriteMissionPrizeTable(SampleMissionPrizes()), 64 * 5 + 32, 32), false},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool loaded = c.m_quest ? LoadQuestPrizeTable(c.m_bytes.data(), c.m_bytes.size(), &error)
                                      : LoadMissionPrizeTable(c.m_bytes.data(), c.m_bytes.size(), &error);
        EXPECT_FALSE(loaded) << c.m_what;
        EXPECT_NE(error.find(c.m_quest ? "System/QuestPrize.bin" : "System/MissionPrize.bin"),
                  std::string::npos)
            << c.m_what << ": " << error;
    }
    // These rows were among those changed by the cases, so they would show a table that was copied
    // before it was checked.
    EXPECT_EQ(GetQuestPrizeRow(7)->m_levels[2].m_threshold, kLast);
    EXPECT_STREQ(GetQuestPrizeRow(2)->m_levels[0].m_prize, "illust_2");
    EXPECT_STREQ(GetMissionPrizeRow(5)->m_names[1], "acce_mission_b05");
}

}  // namespace
