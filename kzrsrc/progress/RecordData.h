#pragma once
// The player's records (save section 4) and quests (save section 5): best
// results per story chapter and difficulty and per mission, the current run,
// totals, event flags, the save-slot summary; quest counters that grow from
// reports all over the game towards the prizes of "System/QuestPrize.bin",
// mission prizes from "System/MissionPrize.bin", and the gallery bits.
// Nothing is counted in practice mode.
#include <cstddef>
#include <cstdint>
#include <string>

enum : int32_t {
    STORY_DIFFICULTIES = 5,
    STORY_CHAPTERS = 16,
    MISSION_DIFFICULTIES = 3,  // 1 to 3
    MISSION_COUNT = 20,
    EVENT_FLAG_COUNT = 320,
    QUEST_COUNT = 30,
    QUEST_LEVELS = 3,
    QUEST_ALL = 30,         // the prize for every quest
    GALLERY_ALL_BIT = 59,
};

struct StoryRecord {
    int32_t m_time;  // hundredths of a second; 0 = never cleared
    int8_t m_ranks[10];
    int8_t m_unused;
    int8_t m_rank;
    int32_t m_score;
};
static_assert(sizeof(StoryRecord) == 20);

struct MissionRecord {
    int32_t m_time;
    int32_t m_rank;  // 0 to 6
    int32_t m_score;
    int32_t m_scoreTime;  // clear time of the run that set the best score
};
static_assert(sizeof(MissionRecord) == 16);

struct RecordData {
    StoryRecord m_story[STORY_DIFFICULTIES * STORY_CHAPTERS];
    MissionRecord m_missions[MISSION_DIFFICULTIES * MISSION_COUNT];
    int32_t m_runScore[STORY_CHAPTERS];
    int32_t m_runTime[STORY_CHAPTERS];
    int32_t m_enemiesKilled;
    int32_t m_maxKillChain;
    int32_t m_playerEvents;
    uint8_t m_eventFlags[EVENT_FLAG_COUNT / 8];
    float m_playTime;
    uint32_t m_questCompleted;
    int32_t m_notedDifficulty;
    int32_t m_saveDate;  // year << 16 | month << 8 | day
    int32_t m_notedChapter;
    uint8_t m_reserved[128];
};
static_assert(sizeof(RecordData) == 2888);
static_assert(offsetof(RecordData, m_missions) == 1600);
static_assert(offsetof(RecordData, m_runScore) == 2560);
static_assert(offsetof(RecordData, m_enemiesKilled) == 2688);
static_assert(offsetof(RecordData, m_eventFlags) == 2700);
static_assert(offsetof(RecordData, m_playTime) == 2740);
static_assert(offsetof(RecordData, m_saveDate) == 2752);
static_assert(offsetof(RecordData, m_reserved) == 2760);

struct QuestProgress {
    int32_t m_counters[QUEST_COUNT];
    uint64_t m_eventBits;    // events 900 and on (quest 11)
    uint64_t m_galleryBits;  // bit n = illustration n; bit 59 the all-quests prize
};
static_assert(sizeof(QuestProgress) == 136);

// "System/QuestPrize.bin": one row per quest, three levels each.
struct QuestPrizeLevel {
    int32_t m_threshold;
    char m_prize[32];  // an accessory name, or "illust" + separator + number
};
struct QuestPrizeRow {
    QuestPrizeLevel m_levels[QUEST_LEVELS];
};
static_assert(sizeof(QuestPrizeRow) == 108);
static_assert(sizeof(QuestPrizeRow) * QUEST_COUNT == 3240);

// "System/MissionPrize.bin": the prize accessory per mission for
// difficulties 1 and 2.
struct MissionPrizeRow {
    char m_names[2][32];
};
static_assert(sizeof(MissionPrizeRow) * MISSION_COUNT == 1280);

// What a chapter's result screen hands over.
struct ChapterResult {
    int32_t m_time;
    int8_t m_ranks[11];  // the eleventh is not kept
    int8_t m_rank;
    int32_t m_score;
};

struct MissionResult {
    int32_t m_time;
    int32_t m_rank;
    int32_t m_score;
};

// The records' calls into the layers above them (achievements, the menus'
// prize notice), installed by the boot; without them nothing is told.
struct RecordHooks {
    void (*m_awardAchievement)(int32_t number) = nullptr;  // 1-based
    // -1 none, 1 to 4 the story's last-chapter prizes, 5 + mission +
    // 20 x (difficulty - 1) a mission prize.
    void (*m_prizeNotice)(int32_t code) = nullptr;
};
void SetRecordHooks(const RecordHooks& hooks);
// Tells the menus to forget a prize notice not yet shown: the progress that
// gave the prize was replaced (a save image applied).
void WithdrawPrizeNotice();

// Record block.
uint32_t GetRecordSaveSize();
void SaveRecordData(void* destination);
void LoadRecordData(const void* source);
RecordData* GetRecordData();
StoryRecord* GetChapterRecord(int32_t difficulty, int32_t chapter);  // null outside the table
bool IsChapterCleared(int32_t difficulty, int32_t chapter);          // chapter -1 means 15
bool IsStoryFinished();
MissionRecord* GetMissionRecord(int32_t difficulty, int32_t mission);  // difficulty 1 to 3
bool IsMissionCleared(int32_t difficulty, int32_t mission);           // mission -1 means 19
int32_t CountClearedMissions();
void StoreChapterRecord(int32_t difficulty, int32_t chapter, const ChapterResult& result,
                        bool inRun);
void StoreMissionRecord(int32_t difficulty, int32_t mission, const MissionResult& result);
// The current run's totals; the story leaderboard ranks the score total
// alone.
int32_t GetRunScoreTotal();
int32_t GetRunTimeTotal();
// a + b held within int32 (counts that may come from a damaged save).
int32_t SaturatingAdd(int32_t a, int32_t b);
void AddEnemiesKilled(int32_t count);
int32_t GetEnemiesKilled();
void UpdateMaxKillChain(int32_t chain);
int32_t GetMaxKillChain();
void AddPlayerEventCount(int32_t count);
void AddPlayTime(float seconds);
float GetPlayTime();
void SetEventFlag(int32_t n);  // 0 to 319; others are ignored
bool IsEventFlag(int32_t n);
void SetSaveDate(int32_t year, int32_t month, int32_t day);
void GetSaveDate(int32_t* year, int32_t* month, int32_t* day);
void SetNotedDifficulty(int32_t difficulty);
int32_t GetNotedDifficulty();
void SetNotedChapter(int32_t chapter);
int32_t GetNotedChapter();
void SetQuestCompletedBit(int32_t quest);

// Prize tables. A file of the wrong size, with a prize text that is not
// terminated, thresholds that fall, or an illustration number outside 0..31
// is refused (false, the reason in *error) and the table is kept.
bool LoadQuestPrizeTable(const void* data, size_t size, std::string* error = nullptr);
bool LoadMissionPrizeTable(const void* data, size_t size, std::string* error = nullptr);
const QuestPrizeRow* GetQuestPrizeRow(int32_t quest);
const MissionPrizeRow* GetMissionPrizeRow(int32_t mission);

// Quests.
void AddQuestProgress(int32_t quest, int32_t value);
int32_t GetQuestCounter(int32_t quest);
float GetQuestLevel(int32_t quest);
bool IsQuestLevelReached(int32_t quest, int32_t level);
bool ClaimQuestPrize(int32_t quest, int32_t level);
// The gallery's question: illustrations 0 to 31 only.
bool IsIllustUnlocked(int32_t n);
// The whole 64-bit set, 0 to 63: the awards also read bit 59 (the
// all-quests prize), which the gallery's question never answers.
bool IsIllustrationUnlocked(int32_t n);
void ResetHitCounterA();
void ResetHitCounterB();
void CountHitTaken();
void AddNoHitBarrierClear();
void SetAccessoryQuestNotices(bool on);
int32_t GetPendingQuestNotices(int32_t quest);
// Every frame from the application's update: at most one pending quest
// notice a second unlocks its achievement (quest + 1); returns that number,
// 0 for none.
int32_t UpdateQuestNotices(float dt);
uint32_t GetQuestSaveSize();
void SaveQuestData(void* destination);
void LoadQuestData(const void* source);
QuestProgress* GetQuestData();
