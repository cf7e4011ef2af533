#pragma once
// One enemy request or one enemy on the stage: the record the enemy control
// keeps in its slots and attaches to each enemy it makes. The enemy's health
// lives here, read and written by the enemy's state.
#include <cstdint>

#include "EnemyParam.h"

struct EnemySavedRecord;

enum : uint32_t {
    SPAWN_FREE = 0,
    SPAWN_ALIVE = 1,
    SPAWN_DIED = 2,
    SPAWN_RELEASED = 3,
};

struct EnemySpawnRecord {
    enum : int32_t { NAME_SIZE = 64, QTK_POINTS = 4 };

    char m_name[NAME_SIZE];  // the actor name its actors are made and found under
    uint8_t m_bossMark;      // also the fixed-enemy flag of the enemy state
    // The controllers' flag bytes: engaged (set by the AI when it first
    // thinks), held (carried through a save), targeted by the player's
    // controller; a fourth stays clear.
    uint8_t m_engaged;
    uint8_t m_held;
    uint8_t m_targeted;
    uint8_t m_spare;
    uint32_t m_state;
    int32_t m_spawnNumber;  // the enemy id: catalogue key and parameter-table index
    int32_t m_groupKey;     // the placement group
    int32_t m_value;        // a placement value the spawner gives the enemy's AI
    int32_t m_number;       // member number inside its group
    int32_t m_actorIndex;   // which of the actors sharing the name this record drives
    int32_t m_reserved;
    float m_maxHp;
    float m_hp;
    float m_yaw;
    float m_pieceScale;  // the scale chosen from the parameter record
    int32_t m_qtkPoints[QTK_POINTS];  // -1: none
    float m_position[3];
    EnemyParamRecord* m_param;

    // A free record; the scale keeps its old value.
    void Clear();
    // The saved form (zeroed first, then the saved fields).
    void ToSaved(EnemySavedRecord& out) const;
    // Back from the saved form: the saved fields, the boss mark and the held
    // byte; the targeted byte is cleared and the rest left as it was.
    void FromSaved(const EnemySavedRecord& in);
    // Its enemy died: a slot in use becomes died; a free one stays free.
    void OnDeath();
};
