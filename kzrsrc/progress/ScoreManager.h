#pragma once
// The stage's score bookkeeping: per arena fight and per chapter it counts
// what the result screens rate (hits taken, deaths, item use ...). It
// registers itself while it lives; every operation does nothing (or reads
// 0) while no score manager runs.
#include <cstdint>

#include "ZodivTask.h"

enum : int32_t {
    SCORE_BLOCK_SIZE = 1024,
    SCORE_BARRIER_RECORD_SIZE = 52,
    // Offsets in the score block.
    SCORE_NO_DAMAGE_TIMER = 4,
    SCORE_CHAPTER_DEATHS = 12,
    SCORE_CURRENT_RECORD = 28,
    // Offsets in a barrier record.
    SCORE_RECORD_DIED = 1,
    SCORE_RECORD_ITEM_USED = 2,
    SCORE_RECORD_ACTION_COUNT = 32,
    SCORE_RECORD_HITS_TAKEN = 40,
};

class TScoreManager : public vor::zodiv::ZodivTask {
public:
    // kind: 0 or 1 story play, 2 missions. Registers itself.
    explicit TScoreManager(int32_t kind);
    ~TScoreManager() override;
    TScoreManager(const TScoreManager&) = delete;
    TScoreManager& operator=(const TScoreManager&) = delete;

    static TScoreManager* GetLive();
    // Hits taken + 1 and the no-damage timer restarts.
    static void NotifyDamage();
    // The current record's died flag; the chapter's deaths + 1.
    static void NotifyDeath();
    // The current record's special action count + 1.
    static void AddActionCount();

    int32_t GetKind() const { return m_kind; }
    const uint8_t* GetBlock() const { return m_block; }
    uint8_t* GetBlock() { return m_block; }

private:
    int32_t m_kind;
    uint8_t m_block[SCORE_BLOCK_SIZE] = {};
};

// The score block of the running score manager; null without one.
uint8_t* GetScoreBlock();
// The gameplay side's reports.
void NotifyScoreHitTaken();
void NotifyScoreDeath();
void NotifyScoreItemUse();
// A twin combination started: it counts as a special action.
void NotifyScoreTwinStart();
