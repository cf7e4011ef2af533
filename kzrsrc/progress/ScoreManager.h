#pragma once
// The stage's score bookkeeping: per arena fight ("barrier") the kills, boss
// kills, hits, chains, damage taken, deaths, item use and time, per chapter
// the deaths and play time. It rates nothing: the result screens and the
// mission mode read its records, rate them and write the rating back. Every
// mode makes one as the stage's extra task; it registers itself while it
// lives, and every operation does nothing (or answers null) without one.
// Its 1024-byte block travels inside the placement state (checkpoints and
// save files).
#include <cstddef>
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

enum : int32_t {
    SCORE_BLOCK_SIZE = 1024,
    SCORE_BARRIER_RECORD_SIZE = 52,
    SCORE_STAGE_RECORDS = 11,
    // Kinds: story play (0 normal, 1 story kind 0 and chapter select) and missions.
    SCORE_KIND_STORY = 0,
    SCORE_KIND_STORY_SELECT = 1,
    SCORE_KIND_MISSION = 2,
};

// One arena fight's counts (52 bytes, little-endian, as stored in the block).
struct ScoreBarrierRecord {
    uint8_t m_recorded;     // a stage record that holds a result
    uint8_t m_died;         // the player died during the fight
    uint8_t m_itemUsed;     // an item was used during the fight
    uint8_t m_longAction;   // the action timer reached 30000 s
    uint8_t m_noDamage;     // the no-damage timer reached 60000 s
    uint8_t m_unused[3];
    int32_t m_rankIndex;    // written when the result is recorded
    int32_t m_maxHit;
    int32_t m_specialHits;  // hits above "$ascore_hit_special_over" per hit run, summed
    int32_t m_kills;
    int32_t m_maxChain;
    int32_t m_score;        // written by the result screen into the last-result copy
    int32_t m_actionCount;  // special actions counted by the heroine's state
    int32_t m_itemPoints;   // points added by field items
    int32_t m_hitsTaken;
    int32_t m_bossKills;
    float m_seconds;        // the fight's time, given when it ends
};
static_assert(sizeof(ScoreBarrierRecord) == SCORE_BARRIER_RECORD_SIZE);
static_assert(offsetof(ScoreBarrierRecord, m_rankIndex) == 8 && offsetof(ScoreBarrierRecord, m_score) == 28);
static_assert(offsetof(ScoreBarrierRecord, m_hitsTaken) == 40 && offsetof(ScoreBarrierRecord, m_seconds) == 48);

// The chapter part of the block, from its byte 8 on.
struct ScoreChapterSummary {
    uint8_t m_itemUsed;
    uint8_t m_pad[3];
    int32_t m_deaths;
    int32_t m_unused[2];
    float m_playTime;  // seconds, advanced while "$hud" is set
};

// The score block (1024 bytes; stored at byte 82120 of the placement state).
struct ScoreBlock {
    int32_t m_barrierNo;      // "$barrier_no" as of the last event
    float m_noDamageTime;     // seconds since the last hit taken, while "$hud" is set
    ScoreChapterSummary m_chapter;
    ScoreBarrierRecord m_current;
    ScoreBarrierRecord m_last;
    ScoreBarrierRecord m_stages[SCORE_STAGE_RECORDS];
    uint8_t m_cleared[320];
};
static_assert(sizeof(ScoreBlock) == SCORE_BLOCK_SIZE);
static_assert(offsetof(ScoreBlock, m_chapter) == 8 && offsetof(ScoreBlock, m_chapter.m_deaths) == 12);
static_assert(offsetof(ScoreBlock, m_chapter.m_playTime) == 24 && offsetof(ScoreBlock, m_current) == 28);
static_assert(offsetof(ScoreBlock, m_last) == 80 && offsetof(ScoreBlock, m_stages) == 132);
static_assert(offsetof(ScoreBlock, m_cleared) == 704);

class TScoreManager : public vor::zodiv::ZodivTask {
public:
    // kind: SCORE_KIND_*. Clears the block and the action timer,
    // "$barrier_active" = 0, and registers itself.
    explicit TScoreManager(int32_t kind);
    // "$barrier_active" = 0; unregisters.
    ~TScoreManager() override;
    TScoreManager(const TScoreManager&) = delete;
    TScoreManager& operator=(const TScoreManager&) = delete;

    int32_t Init() override;
    // While "$hud" is set: the action timer (when running), the no-damage
    // timer and the chapter play time advance by the frame time.
    int32_t Update() override;
    // Any code from its child script: "$barrier_no" becomes the current
    // barrier number.
    int32_t OnEvent(vor::TaskEventCode code) override;

    static TScoreManager* GetLive();

    // An arena fight starts: the current record's counts, the action and
    // no-damage timers are cleared, "$barrier_id" = id, "$barrier_active" = 1,
    // the fight's result script runs as a child, hit counter A restarts.
    static void StartBarrier(int32_t id);
    // It ends after that many seconds: the current record becomes the last
    // result and is cleared, "$barrier_active" = 0.
    static void EndBarrier(float seconds);

    // Counters of the current fight.
    static void AddEnemyKill();
    static void AddBossKill();
    static void AddScorePoints(int32_t points);
    static void AddActionCount();
    // Hits taken + 1 and the no-damage timer restarts.
    static void NotifyDamage();
    // The current record's died flag; the chapter's deaths + 1.
    static void NotifyDeath();
    static void RecordMaxHit(int32_t count);
    // A new longest chain goes to the progress records too.
    static void RecordMaxChain(int32_t count);
    // The part of a hit run above "$ascore_hit_special_over".
    static void AddSpecialHits(int32_t count);
    static void StartActionTimer();
    // A run of 30000 s or more flags the current record; the timer stops.
    static void StopActionTimer();

    int32_t GetKind() const { return m_kind; }
    int32_t GetStageNumber() const { return m_stage; }
    bool IsActionTimerRunning() const { return m_actionRunning != 0; }
    float GetActionTime() const { return m_actionTime; }
    ScoreBlock& GetBlock() { return m_block; }
    const ScoreBlock& GetBlock() const { return m_block; }

    // Clears the block as a stage start does: everything but bytes 5-7 and
    // 28-31 of each barrier record and bytes 688-703.
    void ResetBlock();
    void ResetActionTimer();
    // Notes the stage number: "$mission" in missions, else "$chapter".
    void NoteStage();

private:
    int32_t m_kind;
    int32_t m_stage = 0;
    uint8_t m_actionRunning = 0;
    float m_actionTime = 0.0f;
    ScoreBlock m_block;
    VariableHandle m_barrierId;
    VariableHandle m_barrierNo;
    VariableHandle m_barrierActive;
};

// A placement starts: the action timer and the block are cleared,
// "$barrier_active" = 0, and the stage number is noted.
void StartScoreStage();
// The running score manager's block (null without one); the placement
// state's save copies it back.
ScoreBlock* GetScoreBlock();
// With the last result rated: missions write the mission record of mission
// (stage number - 1) of "$difficulty"; story play copies the last result into
// stage record [current barrier number] (0-10; others are not kept) with its
// rank index.
void RecordBarrierResult(int32_t rankIndex, int32_t value);
// Story play only: the chapter record (play time, the eleven stage ranks,
// grade, total) is stored for chapter (stage number - 1) of "$difficulty".
void RecordChapterResult(int32_t grade, int32_t total);
// A block that came back from a save: counts below 0 become none and times
// that are negative or not finite 0, so no result screen takes a damaged
// count as a bonus.
void ClampScoreBlock(ScoreBlock& block);
// Stage record 0-10 (null outside or without a manager).
ScoreBarrierRecord* GetStageScoreRecord(int32_t index);
ScoreBarrierRecord* GetLastBarrierRecord();
ScoreChapterSummary* GetChapterScoreSummary();

// The gameplay side's reports.
void NotifyScoreHitTaken();
void NotifyScoreDeath();
// The current fight's item flag.
void NotifyScoreItemUse();
// A twin combination started: it counts as a special action.
void NotifyScoreTwinStart();
// An action started at the final weapon level: the action timer runs from 0.
void NotifyScoreFinalAction();
// Any other action start: the action timer stops (flagging a run that reached
// 30000 s) and is cleared.
void NotifyScoreNormalAction();

// The fight's result script is a script-runner task, which lives above the
// progress data: the boot installs the maker (folder, name) -> task. Without
// one, a fight starts without its result script.
using ScoreScriptMaker = vor::Task* (*)(const char* folder, const char* name);
void SetScoreScriptMaker(ScoreScriptMaker maker);
