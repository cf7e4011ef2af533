/*
 * Holds the player's story and mission records, quest counters and prize tables as file-local
 * blocks that are saved and loaded by plain copy. Storing a chapter or mission result merges it
 * into the best record, then unlocks prizes and calls the achievement hook. Quest progress moves a
 * counter and, once the last threshold is met, queues a notice; UpdateQuestNotices, called with
 * the elapsed time, hands the notices out one by one. Claiming a quest prize is a separate step
 * that checks the counter against the prize table. The tables have to be loaded first, since their
 * thresholds drive the counters and loading the quest table is what switches the notices on.
 */
#include "RecordData.h"

#include <algorithm>
#include <cstring>

#include "CustomData.h"
#include "GameControl.h"
#include "ItemData.h"
#include "NameHash.h"

namespace {

RecordData s_records{};
QuestProgress s_quests{};
QuestPrizeRow s_questPrizes[QUEST_COUNT]{};
MissionPrizeRow s_missionPrizes[MISSION_COUNT]{};

// Kept beside the quest block, never saved.
struct QuestNotices {
    // Seconds since the last scan of m_pending.
    float m_timer = 0.0f;
    // Quest at which the next scan starts, so that low quest numbers do not crowd out the others.
    int32_t m_next = 0;
    // Counts per quest, but any nonzero count yields a single notice and is then cleared.
    int32_t m_pending[QUEST_COUNT] = {};
    int32_t m_hitsA = 0;  // since the barrier fight started
    int32_t m_hitsB = 0;  // since enemies last appeared
    // While false, quest 9 queues no notices, though its counter still follows the values it is
    // given.
    bool m_accessoryNotices = false;
    // Stays false until a quest prize table has been accepted; UpdateQuestNotices does nothing
    // before that.
    bool m_enabled = false;
};
QuestNotices s_notices;
RecordHooks s_hooks;

void Award(int32_t number) {
    if (s_hooks.m_awardAchievement != nullptr) s_hooks.m_awardAchievement(number);
}

void PrizeNotice(int32_t code) {
    if (s_hooks.m_prizeNotice != nullptr) s_hooks.m_prizeNotice(code);
}

// Achievements of the last chapter, by difficulty.
constexpr int32_t STORY_END_AWARDS[STORY_DIFFICULTIES] = {38, 38, 39, 40, 41};
constexpr int32_t MISSION_19_AWARD = 42;
constexpr int32_t MISSIONS_TOP_RANK_AWARD = 43;
constexpr int32_t TOP_MISSION_RANK = 6;
constexpr int32_t FIRST_MISSION_NOTICE = 5;

// One difficulty at the top rank is enough for a mission, so the ranks may be spread: mission 0 on
// difficulty 1 and mission 1 on difficulty 2 both count. The loops stay within the range
// GetMissionRecord accepts, so its result needs no null check.
bool EveryMissionAtTopRank() {
    for (int32_t mission = 0; mission < MISSION_COUNT; ++mission) {
        bool top = false;
        for (int32_t difficulty = 1; difficulty <= MISSION_DIFFICULTIES; ++difficulty)
            top = top || GetMissionRecord(difficulty, mission)->m_rank >= TOP_MISSION_RANK;
        if (!top) return false;
    }
    return true;
}

bool ValidQuest(int32_t quest) {
    return quest >= 0 && quest < QUEST_COUNT;
}

// Does not check the quest number, so callers pass a valid one. Before a table is loaded the
// threshold is 0, which a counter of 0 already meets.
int32_t LastThreshold(int32_t quest) {
    return s_questPrizes[quest].m_levels[QUEST_LEVELS - 1].m_threshold;
}

// Rounds down, so 2 of 3 gives 66 and 100 appears only when everything priced is owned. The
// product is formed in 64 bits; priced must not be 0, which the callers check.
int32_t Percent(int32_t owned, int32_t priced) {
    return int32_t(int64_t(owned) * 100 / priced);
}

bool Unlock(const char* name) {
    return UnlockAccessory(vor::CalcNameHash(name));
}

// Unlocks the name and its siblings (prefix + each suffix); the result is
// that of the first name.
bool UnlockFamily(const char* first, const char* prefix, const char* const* suffixes,
                  size_t count) {
    // The siblings are unlocked even when the first name was held already, which completes a
    // family that is only partly unlocked.
    const bool added = Unlock(first);
    for (size_t i = 0; i < count; ++i) Unlock((std::string(prefix) + suffixes[i]).c_str());
    return added;
}

const char* const kCostumeSuffixes[] = {"pl00", "pl01", "pl02", "pl03",
                                        "pl00_C2", "pl01_C2", "pl02_C2", "pl03_C2"};

// The eight costumes of a story clear; whether the last one was new.
bool UnlockCostumeSet(const char* prefix) {
    bool added = false;
    for (const char* suffix : kCostumeSuffixes) added = Unlock((std::string(prefix) + suffix).c_str());
    return added;
}

// "illust" + one separator + a decimal number: the gallery bit, else -1.
int32_t IllustNumber(const char* prize) {
    // Three outcomes: "illust_07" gives 7, a name of another kind (or bare "illust") gives -1, and
    // a malformed or too large number gives -2. The table loader refuses -2, so ClaimQuestPrize
    // meets only -1 or a bit from 0 to 31.
    if (std::strncmp(prize, "illust", 6) != 0 || prize[6] == 0) return -1;
    const char* digits = prize + 7;
    if (*digits == 0) return -2;
    int32_t n = 0;
    for (; *digits; ++digits) {
        // Testing n before the multiplication keeps a long digit string from overflowing: n is at
        // most 31 here, so it grows to 319 at most.
        if (*digits < '0' || *digits > '9' || n > 31) return -2;
        n = n * 10 + (*digits - '0');
    }
    return n <= 31 ? n : -2;
}

// Returns false in every case, so a loader can report the reason and leave in one statement.
bool Refuse(std::string* error, const char* file, const std::string& why) {
    if (error) *error = std::string(file) + ": " + why;
    return false;
}

}  // namespace

int32_t SaturatingAdd(int32_t a, int32_t b) {
    // The sum of two 32-bit values fits in 64 bits, so it is clamped after adding: INT32_MAX + 1
    // stays INT32_MAX instead of wrapping to a negative count.
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

void SetRecordHooks(const RecordHooks& hooks) { s_hooks = hooks; }
void WithdrawPrizeNotice() { PrizeNotice(-1); }

uint32_t GetRecordSaveSize() { return sizeof(RecordData); }
// The destination must have room for GetRecordSaveSize() bytes; the load likewise reads that many.
void SaveRecordData(void* destination) { std::memcpy(destination, &s_records, sizeof(RecordData)); }
void LoadRecordData(const void* source) { std::memcpy(&s_records, source, sizeof(RecordData)); }
RecordData* GetRecordData() { return &s_records; }

// Story difficulties count from 0, while those of GetMissionRecord count from 1. Null outside the
// range.
StoryRecord* GetChapterRecord(int32_t difficulty, int32_t chapter) {
    if (difficulty < 0 || difficulty >= STORY_DIFFICULTIES || chapter < 0 ||
        chapter >= STORY_CHAPTERS)
        return nullptr;
    return &s_records.m_story[difficulty * STORY_CHAPTERS + chapter];
}

bool IsChapterCleared(int32_t difficulty, int32_t chapter) {
    // Chapter -1 stands for the last chapter, 15. A best time of 0 means never cleared.
    const StoryRecord* record = GetChapterRecord(difficulty, chapter == -1 ? 15 : chapter);
    return record && record->m_time != 0;
}

bool IsStoryFinished() {
    for (int32_t difficulty = 0; difficulty < STORY_DIFFICULTIES; ++difficulty)
        if (IsChapterCleared(difficulty, 15)) return true;
    return false;
}

MissionRecord* GetMissionRecord(int32_t difficulty, int32_t mission) {
    if (difficulty < 1 || difficulty > MISSION_DIFFICULTIES || mission < 0 ||
        mission >= MISSION_COUNT)
        return nullptr;
    return &s_records.m_missions[(difficulty - 1) * MISSION_COUNT + mission];
}

bool IsMissionCleared(int32_t difficulty, int32_t mission) {
    // Mission -1 stands for mission 19.
    const MissionRecord* record = GetMissionRecord(difficulty, mission == -1 ? 19 : mission);
    return record && record->m_time != 0;
}

int32_t CountClearedMissions() {
    int32_t count = 0;
    // Counts records, not missions: a mission cleared on two difficulties adds 2.
    for (const MissionRecord& record : s_records.m_missions) count += record.m_time != 0;
    return count;
}

// Each field keeps its own best, so the record may mix the time of one attempt with the score of
// another. An invalid difficulty or chapter stores nothing and gives no prize.
void StoreChapterRecord(int32_t difficulty, int32_t chapter, const ChapterResult& result,
                        bool inRun) {
    StoryRecord* record = GetChapterRecord(difficulty, chapter);
    if (!record) return;
    // A time of 0 is no time (a damaged result): it would read as never cleared.
    if (result.m_time != 0 && (record->m_time == 0 || result.m_time < record->m_time)) record->m_time = result.m_time;
    for (int32_t i = 0; i < 10; ++i)
        record->m_ranks[i] = std::max(record->m_ranks[i], result.m_ranks[i]);
    record->m_rank = std::max(record->m_rank, result.m_rank);
    record->m_score = std::max(record->m_score, result.m_score);
    // The run tables take the latest result even when it is worse than the last, because the run
    // totals are sums of what was played in the run.
    if (inRun) {
        s_records.m_runScore[chapter] = result.m_score;
        s_records.m_runTime[chapter] = result.m_time;
    }
    if (chapter != 15) return;
    // The last chapter's prizes by difficulty; a new one is noticed by the
    // menus (notice = difficulty).
    bool added = false;
    // Difficulty 0 has no prize here but still reaches the achievement call below.
    switch (difficulty) {
    case 1: added = UnlockCostumeSet("pl00_01_"); break;
    case 2: added = UnlockCostumeSet("pl01_01_"); break;
    case 3: added = BuyRing(12); break;
    case 4: added = BuyRing(13); break;
    default: break;
    }
    if (added) PrizeNotice(difficulty);
    Award(STORY_END_AWARDS[difficulty]);
}

void StoreMissionRecord(int32_t difficulty, int32_t mission, const MissionResult& result) {
    MissionRecord* record = GetMissionRecord(difficulty, mission);
    if (!record) return;
    if (result.m_time != 0 && (record->m_time == 0 || result.m_time < record->m_time))
        record->m_time = result.m_time;
    record->m_rank = std::max(record->m_rank, result.m_rank);
    if (result.m_score > record->m_score) {
        // m_scoreTime belongs to the attempt with the best score and can differ from m_time, the
        // best time of all attempts.
        record->m_score = result.m_score;
        record->m_scoreTime = result.m_time;
    }
    // The prize table is read for difficulties 1 and 2 only; an empty name means no prize.
    if (difficulty <= 2) {
        const char* prize = s_missionPrizes[mission].m_names[difficulty - 1];
        if (prize[0] != 0) {
            // Mission codes start at 5, after the story codes 1 to 4. Mission 3 gives 8 on
            // difficulty 1 and 8 + MISSION_COUNT on difficulty 2, so the two ranges do not
            // overlap.
            if (Unlock(prize)) PrizeNotice(FIRST_MISSION_NOTICE + mission + MISSION_COUNT * (difficulty - 1));
            // This prize has a companion piece, unlocked along with it without a notice of its
            // own, and also when the prize itself was already held.
            if (std::strcmp(prize, "acce_head_19") == 0) Unlock("acce_head_19_pl02");
        }
    }
    // Runs after the record is updated, so the result just stored counts. The check is repeated on
    // each stored result, so the hook can receive the same number more than once.
    for (int32_t d = 1; d <= MISSION_DIFFICULTIES; ++d) {
        if (!IsMissionCleared(d, 19)) continue;
        Award(MISSION_19_AWARD);
        break;
    }
    if (EveryMissionAtTopRank()) Award(MISSIONS_TOP_RANK_AWARD);
}

int32_t GetRunScoreTotal() {
    int32_t total = 0;
    for (int32_t score : s_records.m_runScore) total = SaturatingAdd(total, score);
    return total;
}

int32_t GetRunTimeTotal() {
    int32_t total = 0;
    for (int32_t time : s_records.m_runTime) total = SaturatingAdd(total, time);
    return total;
}

void AddEnemiesKilled(int32_t count) {
    s_records.m_enemiesKilled = SaturatingAdd(s_records.m_enemiesKilled, count);
}
int32_t GetEnemiesKilled() { return s_records.m_enemiesKilled; }
void UpdateMaxKillChain(int32_t chain) {
    s_records.m_maxKillChain = std::max(s_records.m_maxKillChain, chain);
}
int32_t GetMaxKillChain() { return s_records.m_maxKillChain; }
void AddPlayerEventCount(int32_t count) {
    s_records.m_playerEvents = SaturatingAdd(s_records.m_playerEvents, count);
}
void AddPlayTime(float seconds) { s_records.m_playTime += seconds; }
float GetPlayTime() { return s_records.m_playTime; }

void SetEventFlag(int32_t n) {
    // Flag n is bit n % 8 of byte n / 8: flag 13 is bit 5 of byte 1. Numbers out of range are
    // ignored.
    if (n >= 0 && n < EVENT_FLAG_COUNT) s_records.m_eventFlags[n / 8] |= uint8_t(1u << (n % 8));
}

bool IsEventFlag(int32_t n) {
    return n >= 0 && n < EVENT_FLAG_COUNT && (s_records.m_eventFlags[n / 8] >> (n % 8)) & 1;
}

// Packs the year into the upper 16 bits and month and day into one byte each: year 1, month 2, day
// 3 gives 0x00010203. Month and day must fit a byte, or they spill into the field above.
void SetSaveDate(int32_t year, int32_t month, int32_t day) {
    s_records.m_saveDate =
        int32_t((uint32_t(year) << 16) | (uint32_t(month) << 8) | uint32_t(day));
}

void GetSaveDate(int32_t* year, int32_t* month, int32_t* day) {
    const uint32_t date = uint32_t(s_records.m_saveDate);
    // The cast to int16_t restores the sign of a negative year. Null pointers are skipped, so a
    // caller can ask for just one part.
    if (year) *year = int16_t(date >> 16);
    if (month) *month = uint8_t(date >> 8);
    if (day) *day = uint8_t(date);
}

void SetNotedDifficulty(int32_t difficulty) { s_records.m_notedDifficulty = difficulty; }
int32_t GetNotedDifficulty() { return s_records.m_notedDifficulty; }
void SetNotedChapter(int32_t chapter) { s_records.m_notedChapter = chapter; }
int32_t GetNotedChapter() { return s_records.m_notedChapter; }

void SetQuestCompletedBit(int32_t quest) {
    if (quest >= 0 && quest < 32) s_records.m_questCompleted |= 1u << quest;
}

bool LoadQuestPrizeTable(const void* data, size_t size, std::string* error) {
    const char* file = "System/QuestPrize.bin";
    if (!data || size != sizeof(s_questPrizes))
        return Refuse(error, file, "size " + std::to_string(size) + ", expected " +
                                       std::to_string(sizeof(s_questPrizes)));
    // The rows are checked in a local copy, so a refused file leaves the current table and the
    // notices untouched.
    QuestPrizeRow rows[QUEST_COUNT];
    std::memcpy(rows, data, sizeof(rows));
    for (int32_t q = 0; q < QUEST_COUNT; ++q) {
        int32_t previous = 0;
        for (int32_t level = 0; level < QUEST_LEVELS; ++level) {
            const QuestPrizeLevel& entry = rows[q].m_levels[level];
            const std::string where =
                "quest " + std::to_string(q) + " level " + std::to_string(level) + ": ";
            // Thresholds may repeat but not fall, and starting from 0 also refuses negative ones.
            // GetQuestLevel and the use of the last threshold as "quest complete" rely on this
            // order.
            if (entry.m_threshold < previous)
                return Refuse(error, file, where + "threshold below the level before");
            previous = entry.m_threshold;
            // Has to come before IllustNumber, which reads the prize as a terminated string.
            if (!std::memchr(entry.m_prize, 0, sizeof(entry.m_prize)))
                return Refuse(error, file, where + "prize not terminated");
            if (IllustNumber(entry.m_prize) == -2)
                return Refuse(error, file, where + "illustration number outside 0..31");
        }
    }
    std::memcpy(s_questPrizes, rows, sizeof(rows));
    // Notices queued and hits counted under the previous table are dropped.
    s_notices = QuestNotices{};
    s_notices.m_accessoryNotices = true;
    s_notices.m_enabled = true;
    return true;
}

bool LoadMissionPrizeTable(const void* data, size_t size, std::string* error) {
    const char* file = "System/MissionPrize.bin";
    if (!data || size != sizeof(s_missionPrizes))
        return Refuse(error, file, "size " + std::to_string(size) + ", expected " +
                                       std::to_string(sizeof(s_missionPrizes)));
    MissionPrizeRow rows[MISSION_COUNT];
    std::memcpy(rows, data, sizeof(rows));
    for (int32_t m = 0; m < MISSION_COUNT; ++m)
        for (const char* name : rows[m].m_names)
            if (!std::memchr(name, 0, 32))
                return Refuse(error, file, "mission " + std::to_string(m) + ": name not terminated");
    std::memcpy(s_missionPrizes, rows, sizeof(rows));
    // Withdraws a notice that may refer to the replaced table.
    PrizeNotice(-1);
    return true;
}

const QuestPrizeRow* GetQuestPrizeRow(int32_t quest) {
    return ValidQuest(quest) ? &s_questPrizes[quest] : nullptr;
}

const MissionPrizeRow* GetMissionPrizeRow(int32_t mission) {
    return mission >= 0 && mission < MISSION_COUNT ? &s_missionPrizes[mission] : nullptr;
}

// Quests 1, 2, 9 and 11 have their own counting rules and keep counting in practice mode; the
// others add the value and stand still there. No notice is queued in practice mode.
void AddQuestProgress(int32_t quest, int32_t value) {
    if (!ValidQuest(quest)) return;
    const bool practice = CGameControl::IsPracticeMode();
    int32_t& counter = s_quests.m_counters[quest];
    int32_t priced = 0;
    int32_t owned = 0;
    switch (quest) {
    case 1:
        // The value is ignored. Both calls add to the same totals, so the counter is the
        // percentage of priced rings and weapons taken together: 5 of 10 rings and 15 of 30
        // weapons give 50.
        CountRingsOwned(&priced, &owned);
        CountWeaponsOwned(&priced, &owned);
        if (priced > 0) counter = Percent(owned, priced);
        break;
    case 2:
        CountSkillsLearned(&priced, &owned);
        if (priced > 0) counter = Percent(owned, priced);
        break;
    case 9:
        // Replaces the counter rather than adding to it, so it can also go down.
        counter = value;
        break;
    case 11:
        // Values 900 to 963 map to bits 0 to 63. The bit makes each value count once, however
        // often it is reported.
        if (value >= 900 && value - 900 < 64) {
            const uint64_t bit = uint64_t(1) << (value - 900);
            if (!(s_quests.m_eventBits & bit)) {
                s_quests.m_eventBits |= bit;
                counter = SaturatingAdd(counter, 1);  // the counter may come from a damaged save
            }
        }
        break;
    default:
        // Quest 24 also drives quest 28, which advances only when no hit was taken since
        // ResetHitCounterB.
        if (quest == 24 && !practice && s_notices.m_hitsB == 0) {
            int32_t& untouched = s_quests.m_counters[28];
            if (untouched < LastThreshold(28)) ++untouched;
            if (untouched >= LastThreshold(28)) ++s_notices.m_pending[28];
        }
        // Stops adding once the last threshold is met, but one large step may pass it: with
        // threshold 10, counter 9 and value 5 the counter ends at 14.
        if (!practice && counter < LastThreshold(quest)) counter = SaturatingAdd(counter, value);
        break;
    }
    // Tested on each call, not just when the threshold is crossed, so further progress on a
    // finished quest queues its notice again.
    if (!practice && (s_notices.m_accessoryNotices || quest != 9) &&
        counter >= LastThreshold(quest))
        ++s_notices.m_pending[quest];
}

int32_t GetQuestCounter(int32_t quest) {
    return ValidQuest(quest) ? s_quests.m_counters[quest] : 0;
}

// The whole part is the number of levels reached, the fraction the way to the next. With
// thresholds 10 and 30, a counter of 20 gives 1 + (20 - 10) / (30 - 10) = 1.5. Equal thresholds do
// no harm to the division, since a level whose top equals its bottom is passed over.
float GetQuestLevel(int32_t quest) {
    if (!ValidQuest(quest)) return 0.0f;
    const float c = float(s_quests.m_counters[quest]);
    const QuestPrizeLevel* levels = s_questPrizes[quest].m_levels;
    for (int32_t level = 0; level < QUEST_LEVELS; ++level) {
        const float top = float(levels[level].m_threshold);
        if (c < top) {
            const float bottom = level == 0 ? 0.0f : float(levels[level - 1].m_threshold);
            return float(level) + (c - bottom) / (top - bottom);
        }
    }
    return 3.0f;
}

bool IsQuestLevelReached(int32_t quest, int32_t level) {
    return ValidQuest(quest) && level >= 0 && level < QUEST_LEVELS &&
           s_quests.m_counters[quest] >= s_questPrizes[quest].m_levels[level].m_threshold;
}

// True only when something new was gained; false covers both a level not reached and a prize
// already held. For QUEST_ALL the level is ignored.
bool ClaimQuestPrize(int32_t quest, int32_t level) {
    const uint64_t allBit = uint64_t(1) << GALLERY_ALL_BIT;
    if (quest == QUEST_ALL) {
        if (s_quests.m_galleryBits & allBit) return false;
        for (int32_t q = 0; q < QUEST_COUNT; ++q)
            if (s_quests.m_counters[q] < LastThreshold(q)) return false;
        // Full counters are not enough: chapter 15 on difficulty 4 and mission 19 on difficulty 2
        // must be cleared as well.
        if (!IsChapterCleared(4, 15) || !IsMissionCleared(2, 19)) return false;
        s_quests.m_galleryBits |= allBit;
        return true;
    }
    if (!IsQuestLevelReached(quest, level)) return false;
    const char* prize = s_questPrizes[quest].m_levels[level].m_prize;
    bool added = false;
    const int32_t illust = IllustNumber(prize);
    if (illust >= 0) {
        const uint64_t bit = uint64_t(1) << illust;
        added = !(s_quests.m_galleryBits & bit);
        s_quests.m_galleryBits |= bit;
    } else if (prize[0] != 0) {
        static const char* const kHairs[] = {"04_pl01", "04_pl02", "04_pl03", "09_pl00",
                                             "09_pl01", "09_pl02", "09_pl03"};
        // These three names stand for whole families. The suffix list is entered at its second
        // element because the first, "pl00", is the prize itself.
        if (std::strcmp(prize, "pl00_02_pl00") == 0)
            added = UnlockFamily(prize, "pl00_02_", kCostumeSuffixes + 1, 7);
        else if (std::strcmp(prize, "pl01_02_pl00") == 0)
            added = UnlockFamily(prize, "pl01_02_", kCostumeSuffixes + 1, 7);
        else if (std::strcmp(prize, "acce_hair_04_pl00") == 0)
            added = UnlockFamily(prize, "acce_hair_", kHairs, 7);
        else
            added = Unlock(prize);
    }
    // Marks the quest even when the prize was already held or the level has none.
    if (level == QUEST_LEVELS - 1) SetQuestCompletedBit(quest);
    return added;
}

bool IsIllustUnlocked(int32_t n) {
    return n >= 0 && n < 32 && (s_quests.m_galleryBits >> n) & 1;
}

bool IsIllustrationUnlocked(int32_t n) {
    // Reads the whole 64-bit word, so it also reaches bits above the 32 that numbered prizes can
    // set.
    return n >= 0 && n < 64 && (s_quests.m_galleryBits >> n) & 1;
}

void ResetHitCounterA() { s_notices.m_hitsA = 0; }
void ResetHitCounterB() { s_notices.m_hitsB = 0; }

// One hit feeds both counters, which are reset separately because they cover different spans.
void CountHitTaken() {
    ++s_notices.m_hitsA;
    ++s_notices.m_hitsB;
}

void AddNoHitBarrierClear() {
    if (CGameControl::IsPracticeMode()) return;
    int32_t& counter = s_quests.m_counters[26];
    // A clear counts only if no hit was taken since ResetHitCounterA, so that reset must happen
    // when the fight starts.
    if (s_notices.m_hitsA == 0 && counter < LastThreshold(26)) ++counter;
    if (counter >= LastThreshold(26)) ++s_notices.m_pending[26];
}

void SetAccessoryQuestNotices(bool on) { s_notices.m_accessoryNotices = on; }

int32_t GetPendingQuestNotices(int32_t quest) {
    return ValidQuest(quest) ? s_notices.m_pending[quest] : 0;
}

// Returns the reported quest number plus 1, leaving 0 to mean no notice. At most one notice goes
// out per scan, and a scan comes on the call after the timer reaches one second.
int32_t UpdateQuestNotices(float dt) {
    if (!s_notices.m_enabled) return 0;
    if (s_notices.m_timer < 1.0f) {
        s_notices.m_timer += dt;
        return 0;
    }
    s_notices.m_timer = 0.0f;
    for (int32_t i = 0; i < QUEST_COUNT; ++i) {
        // Takes turns: with quests 3 and 7 pending and m_next at 0, the first scan returns 4 and
        // sets m_next to 4, and the next scan returns 8.
        const int32_t q = (s_notices.m_next + i) % QUEST_COUNT;
        if (s_notices.m_pending[q] == 0) continue;
        s_notices.m_pending[q] = 0;
        s_notices.m_next = (q + 1) % QUEST_COUNT;
        Award(q + 1);
        return q + 1;
    }
    return 0;
}

uint32_t GetQuestSaveSize() { return sizeof(QuestProgress); }
void SaveQuestData(void* destination) { std::memcpy(destination, &s_quests, sizeof(QuestProgress)); }
// Replaces the saved block only; pending notices and hit counters live in s_notices and stay as
// they are.
void LoadQuestData(const void* source) { std::memcpy(&s_quests, source, sizeof(QuestProgress)); }
QuestProgress* GetQuestData() { return &s_quests; }
