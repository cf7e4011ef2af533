/*
 * Counts what happens in an arena fight and files the finished counts for the result screens and
 * the progress records. StartBarrier clears m_current, the static reports fill it, EndBarrier
 * copies it to m_last, and RecordBarrierResult stores the rated result as a mission record or in
 * m_stages, from which RecordChapterResult takes the chapter's ranks. StartScoreStage has to come
 * before the fights, since it empties the block and notes the stage number that both Record
 * functions turn into an index.
 */
#include "ScoreManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "GameMath.h"
#include "RecordData.h"

namespace {

TScoreManager* s_liveScore = nullptr;
ScoreScriptMaker s_scriptMaker = nullptr;

// An action run this long flags the fight; so does a stretch without damage.
constexpr float kLongActionSeconds = 30000.0f;
constexpr float kNoDamageSeconds = 60000.0f;

const char* const kBarrierResultFolder = "make_data/AvsScript/Q5/game/story";
const char* const kBarrierResultScript = "barrier_result_ID";

// A fight's flags and counts go; its score stays for the result screen, and
// the three unused bytes keep whatever they hold.
void ClearRecordCounts(ScoreBarrierRecord& record) {
    const int32_t score = record.m_score;
    uint8_t unused[3];
    std::memcpy(unused, record.m_unused, sizeof(unused));
    std::memset(&record, 0, sizeof(record));
    record.m_score = score;
    std::memcpy(record.m_unused, unused, sizeof(unused));
}

int32_t ReadVariable(const char* name) {
    return VariableHandle(name).Get();
}

// The counts may come from a damaged save: they stop at int32's top.
void CountUp(int32_t& count) { count = SaturatingAdd(count, 1); }

}  // namespace

TScoreManager::TScoreManager(int32_t kind)
    : m_kind(kind), m_barrierId("$barrier_id"), m_barrierNo("$barrier_no"), m_barrierActive("$barrier_active") {
    // The whole block is zeroed once here because ResetBlock preserves some bytes, which would
    // otherwise start out undefined.
    std::memset(&m_block, 0, sizeof(m_block));
    ResetActionTimer();
    m_barrierActive.Set(0);
    s_liveScore = this;
}

TScoreManager::~TScoreManager() {
    m_barrierActive.Set(0);
    // A newer manager may already have registered itself; the test keeps the old one's end from
    // unregistering it.
    if (s_liveScore == this) s_liveScore = nullptr;
}

TScoreManager* TScoreManager::GetLive() {
    return s_liveScore;
}

int32_t TScoreManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TScoreManager::Update() {
    static const VariableHandle s_hud("$hud");
    if (s_hud.Get() == 0) return vor::TASK_RUNNING;
    const float dt = vor::GetFrameTime();
    if (m_actionRunning) m_actionTime += dt;
    m_block.m_noDamageTime += dt;
    // The flag stays on the fight's record even if damage later restarts the timer.
    if (m_block.m_noDamageTime >= kNoDamageSeconds) m_block.m_current.m_noDamage = 1;
    m_block.m_chapter.m_playTime += dt;
    return vor::TASK_RUNNING;
}

int32_t TScoreManager::OnEvent(vor::TaskEventCode) {
    // RecordBarrierResult files by this copy, not by the variable, so a changed "$barrier_no"
    // counts only after the next event.
    m_block.m_barrierNo = m_barrierNo.Get();
    return GetState();
}

void TScoreManager::ResetBlock() {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&m_block);
    uint8_t kept[SCORE_BLOCK_SIZE];
    std::memcpy(kept, bytes, sizeof(kept));
    std::memset(bytes, 0, SCORE_BLOCK_SIZE);
    // Bytes 5-7 and 28-31 of the 13 records (current, last, 11 stages) stay.
    for (int32_t i = 0; i < 2 + SCORE_STAGE_RECORDS; ++i) {
        // Records lie back to back from byte 28: i = 0 is m_current at 28, i = 1 m_last at 80, i =
        // 2 the first stage record at 132. Within each, bytes 5-7 are m_unused and 28-31 m_score.
        const size_t record = offsetof(ScoreBlock, m_current) + static_cast<size_t>(i) * SCORE_BARRIER_RECORD_SIZE;
        std::memcpy(bytes + record + 5, kept + record + 5, 3);
        std::memcpy(bytes + record + 28, kept + record + 28, 4);
    }
    // Stage record 10 starts at 132 + 10 x 52 = 652, so these 16 bytes are its last four fields,
    // from m_itemPoints to m_seconds.
    std::memcpy(bytes + 688, kept + 688, 16);
}

void TScoreManager::ResetActionTimer() {
    m_actionRunning = 0;
    m_actionTime = 0.0f;
}

void TScoreManager::NoteStage() {
    m_stage = ReadVariable(m_kind == SCORE_KIND_MISSION ? "$mission" : "$chapter");
}

void TScoreManager::StartBarrier(int32_t id) {
    TScoreManager* score = s_liveScore;
    if (!score) return;
    ClearRecordCounts(score->m_block.m_current);
    score->ResetActionTimer();
    score->m_block.m_noDamageTime = 0.0f;
    score->m_barrierId.Set(id);
    score->m_barrierActive.Set(1);
    // The script is made after the id and active variables are set, so it finds this fight's
    // values in them.
    if (s_scriptMaker) score->AddChild(s_scriptMaker(kBarrierResultFolder, kBarrierResultScript));
    ResetHitCounterA();
}

void TScoreManager::EndBarrier(float seconds) {
    TScoreManager* score = s_liveScore;
    if (!score) return;
    ScoreBlock& block = score->m_block;
    // The time has to be written before the copy below, and the copy made before the clear, or
    // m_last would lose them.
    block.m_current.m_seconds = seconds;
    block.m_last = block.m_current;
    ClearRecordCounts(block.m_current);
    score->m_barrierActive.Set(0);
}

void TScoreManager::AddEnemyKill() {
    if (!s_liveScore) return;
    CountUp(s_liveScore->m_block.m_current.m_kills);
    AddEnemiesKilled(1);
}

// Raises the boss count alone; unlike AddEnemyKill it adds nothing to the lifetime kill total.
void TScoreManager::AddBossKill() {
    if (s_liveScore) CountUp(s_liveScore->m_block.m_current.m_bossKills);
}

void TScoreManager::AddScorePoints(int32_t points) {
    if (!s_liveScore) return;
    int32_t& total = s_liveScore->m_block.m_current.m_itemPoints;
    total = SaturatingAdd(total, points);
}

void TScoreManager::AddActionCount() {
    if (s_liveScore) CountUp(s_liveScore->m_block.m_current.m_actionCount);
}

void TScoreManager::NotifyDamage() {
    if (!s_liveScore) return;
    CountUp(s_liveScore->m_block.m_current.m_hitsTaken);
    s_liveScore->m_block.m_noDamageTime = 0.0f;
}

void TScoreManager::NotifyDeath() {
    if (!s_liveScore) return;
    s_liveScore->m_block.m_current.m_died = 1;
    // The died flag is per fight, while this count outlives StartBarrier: three deaths in one
    // fight leave the flag at 1 and add 3 here.
    CountUp(s_liveScore->m_block.m_chapter.m_deaths);
}

void TScoreManager::RecordMaxHit(int32_t count) {
    if (!s_liveScore) return;
    ScoreBarrierRecord& record = s_liveScore->m_block.m_current;
    if (count > record.m_maxHit) record.m_maxHit = count;
}

void TScoreManager::RecordMaxChain(int32_t count) {
    if (!s_liveScore) return;
    ScoreBarrierRecord& record = s_liveScore->m_block.m_current;
    // An equal chain stops here too, so the progress records hear only of chains that beat this
    // fight's best.
    if (count <= record.m_maxChain) return;
    record.m_maxChain = count;
    UpdateMaxKillChain(count);
}

void TScoreManager::AddSpecialHits(int32_t count) {
    if (!s_liveScore) return;
    const int32_t over = ReadVariable("$ascore_hit_special_over");
    if (count <= over) return;
    // The threshold is a script's and the sum may come from a save: both summed wide.
    int32_t& hits = s_liveScore->m_block.m_current.m_specialHits;
    // With a threshold of 50, a run of 80 adds 30. The test above makes the added part positive,
    // so only the top needs a limit.
    hits = int32_t(std::min<int64_t>(int64_t(hits) + (int64_t(count) - over), INT32_MAX));
}

// Starting again during a run drops the time so far without testing it: 20000 s, a restart and
// 15000 s more set no flag.
void TScoreManager::StartActionTimer() {
    if (!s_liveScore) return;
    s_liveScore->m_actionRunning = 1;
    s_liveScore->m_actionTime = 0.0f;
}

void TScoreManager::StopActionTimer() {
    if (!s_liveScore) return;
    // The flag goes to whichever record is current when the run stops, so a run still going at
    // EndBarrier leaves no mark in m_last.
    if (s_liveScore->m_actionTime >= kLongActionSeconds) s_liveScore->m_block.m_current.m_longAction = 1;
    s_liveScore->ResetActionTimer();
}

void StartScoreStage() {
    TScoreManager* score = TScoreManager::GetLive();
    if (!score) return;
    score->ResetActionTimer();
    // This also sets m_barrierNo to 0, so story results go to stage record 0 until an event brings
    // another number.
    score->ResetBlock();
    VariableHandle("$barrier_active").Set(0);
    score->NoteStage();
}

ScoreBlock* GetScoreBlock() {
    TScoreManager* score = TScoreManager::GetLive();
    return score ? &score->GetBlock() : nullptr;
}

void RecordBarrierResult(int32_t rankIndex, int32_t value) {
    TScoreManager* score = TScoreManager::GetLive();
    if (!score) return;
    ScoreBlock& block = score->GetBlock();
    if (score->GetKind() == SCORE_KIND_MISSION) {
        MissionResult result{};
        // Records keep hundredths of a second: 83.25 s becomes 8325.
        result.m_time = ClampTimeToInt(block.m_last.m_seconds * 100.0f);
        result.m_rank = rankIndex;
        result.m_score = value;
        StoreMissionRecord(ReadVariable("$difficulty"), score->GetStageNumber() - 1, result);
        return;
    }
    // The barrier number comes from the scripts; only the 11 stage records exist.
    const int32_t stage = block.m_barrierNo;
    if (stage < 0 || stage >= SCORE_STAGE_RECORDS) return;
    ScoreBarrierRecord& record = block.m_stages[stage];
    // The copy comes first because it overwrites the whole record, including the two fields set
    // below. A second result for the same number replaces the first. The value argument is not
    // used here; the score is the one already in m_last.
    record = block.m_last;
    record.m_recorded = 1;
    record.m_rankIndex = rankIndex;
}

void RecordChapterResult(int32_t grade, int32_t total) {
    TScoreManager* score = TScoreManager::GetLive();
    if (!score || score->GetKind() == SCORE_KIND_MISSION) return;
    const ScoreBlock& block = score->GetBlock();
    ChapterResult result{};
    // This is the chapter's play time, including time between fights, not the sum of the stage
    // records' seconds.
    result.m_time = ClampTimeToInt(block.m_chapter.m_playTime * 100.0f);
    // m_recorded is not consulted, so a stage without a result hands over whatever its rank field
    // holds, 0 after a reset, just like a real rank 0.
    for (int32_t i = 0; i < SCORE_STAGE_RECORDS; ++i)
        result.m_ranks[i] = static_cast<int8_t>(block.m_stages[i].m_rankIndex & 0xFF);
    result.m_rank = static_cast<int8_t>(grade);
    result.m_score = total;
    // Only SCORE_KIND_STORY passes true for inRun; chapter select stores its result with false.
    StoreChapterRecord(ReadVariable("$difficulty"), score->GetStageNumber() - 1, result,
                       score->GetKind() == SCORE_KIND_STORY);
}

namespace {

int32_t CountOrNone(int32_t count) { return count < 0 ? 0 : count; }
float TimeOrZero(float seconds) { return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f; }

// The flags, m_rankIndex and m_score pass through unchanged, so a negative score or rank survives.
void ClampBarrierRecord(ScoreBarrierRecord& record) {
    for (int32_t* count : {&record.m_maxHit, &record.m_specialHits, &record.m_kills, &record.m_maxChain,
                           &record.m_actionCount, &record.m_itemPoints, &record.m_hitsTaken, &record.m_bossKills})
        *count = CountOrNone(*count);
    record.m_seconds = TimeOrZero(record.m_seconds);
}

}  // namespace

// m_barrierNo is not corrected here; RecordBarrierResult tests its range before using it as an
// index.
void ClampScoreBlock(ScoreBlock& block) {
    block.m_noDamageTime = TimeOrZero(block.m_noDamageTime);
    block.m_chapter.m_deaths = CountOrNone(block.m_chapter.m_deaths);
    block.m_chapter.m_playTime = TimeOrZero(block.m_chapter.m_playTime);
    ClampBarrierRecord(block.m_current);
    ClampBarrierRecord(block.m_last);
    for (ScoreBarrierRecord& record : block.m_stages) ClampBarrierRecord(record);
}

ScoreBarrierRecord* GetStageScoreRecord(int32_t index) {
    ScoreBlock* block = GetScoreBlock();
    if (!block || index < 0 || index >= SCORE_STAGE_RECORDS) return nullptr;
    return &block->m_stages[index];
}

ScoreBarrierRecord* GetLastBarrierRecord() {
    ScoreBlock* block = GetScoreBlock();
    return block ? &block->m_last : nullptr;
}

ScoreChapterSummary* GetChapterScoreSummary() {
    ScoreBlock* block = GetScoreBlock();
    return block ? &block->m_chapter : nullptr;
}

void NotifyScoreHitTaken() {
    TScoreManager::NotifyDamage();
}

void NotifyScoreDeath() {
    TScoreManager::NotifyDeath();
}

void NotifyScoreItemUse() {
    // Marks the fight's record only; the chapter summary's own m_itemUsed is not touched.
    if (ScoreBlock* block = GetScoreBlock()) block->m_current.m_itemUsed = 1;
}

void NotifyScoreTwinStart() {
    TScoreManager::AddActionCount();
}

void NotifyScoreFinalAction() {
    TScoreManager::StartActionTimer();
}

void NotifyScoreNormalAction() {
    TScoreManager::StopActionTimer();
}

// Takes effect from the next StartBarrier; a fight already running gets no script afterwards.
void SetScoreScriptMaker(ScoreScriptMaker maker) {
    s_scriptMaker = maker;
}
