#pragma once
// The record the enemy spawner attaches to each enemy it makes (and keeps as
// that enemy's slot), and the tuning record of an enemy kind it points to.
// The enemy's health lives here, read and written by the enemy's state.
#include <cstdint>

struct EnemyParamRecord {
    int32_t m_partDurability[7];
    float m_difficultyRates[5];  // by "$difficulty" 0..4
    // Threshold HP rate and restore HP rate per AI phase; a negative
    // threshold ends the table. The thresholds are the phases' HP floors.
    float m_phases[4][2];
    float m_armorThresholds[2];
    float m_rate;  // the spawn rate the state answers
    uint32_t m_flags;  // 0x100 may guard, 0x200 tested by the AI
    int32_t m_guardStart, m_guardLimit, m_guardGain, m_guardChance;
    int32_t m_counterStart, m_counterLimit, m_counterGain, m_counterChance, m_counterUses;
};

enum : uint32_t {
    SPAWN_FREE = 0,
    SPAWN_DIED = 2,
    SPAWN_RELEASED = 3,
};

struct EnemySpawnRecord {
    uint8_t m_bossMark;  // also the fixed-enemy flag of the enemy state
    uint8_t m_engaged;
    uint8_t m_targeted;
    uint32_t m_state;
    int32_t m_spawnNumber;  // the spawn group
    int32_t m_groupKey;
    float m_maxHp;
    float m_hp;
    float m_pieceScale;
    EnemyParamRecord* m_param;
    // A value the spawner gives the enemy's AI to compare.
    int32_t m_value;

    // Its enemy died: a slot in use becomes died; a free one stays free.
    void OnDeath();
    // The boss bar's fill: health / max health in 0..1 for a boss in use, else 0.
    float GetBossHealthRatio() const;
};
