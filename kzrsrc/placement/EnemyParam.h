#pragma once
// The parameter record of one enemy id: the enemy parameter table of the
// catalogue's "COMMON" package is an array of these, indexed by enemy id,
// little-endian, without a header. Read in place.
#include <cstddef>
#include <cstdint>
#include <vector>

struct EnemyParamRecord {
    // Strength values: health sums the first six; the state scales all seven
    // by the difficulty rate.
    int32_t m_partDurability[7];
    float m_difficultyRates[5];  // by "$difficulty" 0..4
    // Threshold HP rate and a second value per stage (quick-time stages and
    // AI phases alike); a negative threshold ends the table. A second value
    // above 0 also gives the enemy quick-time point k.
    float m_phases[4][2];
    uint8_t m_unused80[4];
    float m_rateMultiplier;
    float m_difficultyScales[5];  // x the multiplier: the actor's difficulty rate i
    float m_damageRates[5];
    float m_armorThresholds[2];  // the two hit-reaction counters' thresholds
    uint8_t m_unused136[16];
    float m_minScale;
    float m_maxScale;
    uint8_t m_unused160[4];
    float m_rate;  // the spawn rate the state answers
    uint8_t m_unused168[4];
    // Tried in order: the first whose threshold the points reach gives kind and amount.
    struct OrbTier {
        int32_t m_amount;
        int32_t m_threshold;
        int32_t m_itemKind;
    } m_orbTiers[3];
    int32_t m_orbChances[5];  // percent by "$difficulty", drop of item kind 15
    uint32_t m_flags;         // 0x100 may guard, 0x200 tested by the AI, 0x1000 the model's alternative state
    struct ItemDrop {
        int32_t m_itemKind;  // 1..19, else the pair does not count
        int32_t m_percent;
    } m_itemDrops[4];
    int32_t m_qtkRadius;  // distance from the player
    int32_t m_guardStart, m_guardLimit, m_guardGain, m_guardChance;
    int32_t m_counterStart, m_counterLimit, m_counterGain, m_counterChance;
    int32_t m_counterUses;  // start value and maximum of the third gauge
};
using EnemyParam = EnemyParamRecord;

static_assert(sizeof(EnemyParamRecord) == 304);
static_assert(offsetof(EnemyParamRecord, m_difficultyRates) == 28 && offsetof(EnemyParamRecord, m_phases) == 48);
static_assert(offsetof(EnemyParamRecord, m_rateMultiplier) == 84 && offsetof(EnemyParamRecord, m_difficultyScales) == 88);
static_assert(offsetof(EnemyParamRecord, m_damageRates) == 108 && offsetof(EnemyParamRecord, m_armorThresholds) == 128);
static_assert(offsetof(EnemyParamRecord, m_minScale) == 152 && offsetof(EnemyParamRecord, m_rate) == 164);
static_assert(offsetof(EnemyParamRecord, m_orbTiers) == 172 && offsetof(EnemyParamRecord, m_orbChances) == 208);
static_assert(offsetof(EnemyParamRecord, m_flags) == 228 && offsetof(EnemyParamRecord, m_itemDrops) == 232);
static_assert(offsetof(EnemyParamRecord, m_qtkRadius) == 264 && offsetof(EnemyParamRecord, m_guardStart) == 268);
static_assert(offsetof(EnemyParamRecord, m_counterStart) == 284 && offsetof(EnemyParamRecord, m_counterUses) == 300);

// The parameter table, copied out of its blob: whole records only. A blob
// whose size is not a whole number of records, or with a record whose rates,
// scales, thresholds or phase values are not finite (the rates, scales and
// thresholds 0 or more), is refused with the reason printed, and the table
// stays empty; an empty blob is an empty table.
class CEnemyParamTable {
public:
    bool Load(const uint8_t* bytes, uint32_t size, const char* source);
    void Clear() { m_records.clear(); }
    // The record of an enemy id; null outside the table.
    EnemyParamRecord* Find(int32_t enemyId);
    EnemyParamRecord* GetRecords() { return m_records.empty() ? nullptr : m_records.data(); }
    int32_t GetCount() const { return static_cast<int32_t>(m_records.size()); }

private:
    std::vector<EnemyParamRecord> m_records;
};
