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
    // Flag bytes: engaged (set by the AI when it first thinks); the enemy
    // placement's kill-counted mark (carried through a save, so a restored
    // defeat is not counted twice); targeted by the player's controller; the
    // enemy placement's respawned mark (a defeat brings back one member).
    uint8_t m_engaged;
    uint8_t m_killCounted;
    uint8_t m_targeted;
    uint8_t m_respawned;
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
    // The requests the enemy control takes: a member of a placement group
    // (alive, health 1 of 1, no parameter record yet), and member index of
    // a group made at once (no group, no AI value, unplaced).
    static EnemySpawnRecord FromPlacement(const char* name, int32_t enemyId, int32_t groupId, int32_t aiValue,
                                          int32_t number, float yaw, const float position[3]);
    static EnemySpawnRecord ForGroupMember(const char* name, int32_t enemyId, int32_t index);

    // The drop rolls on the parameter record, with the current party
    // member's rings: the item kind (1-19) of the first of the four pairs
    // whose draw wins, 0 for none (ring 7 doubles the chances); the orb drop
    // (kind 15, amount 0) by the difficulty's chance (ring 10 doubles it),
    // else the first points tier reached (ring 9: amount x 1.1). False and
    // both 0 when nothing drops.
    int32_t RollItemDrop() const;
    bool RollOrbDrop(int32_t* kind, int32_t* amount) const;
    // Its enemy is defeated: a slot in use becomes defeated, out of the
    // practice mode its drop falls where its actor stands, and the kill is
    // counted. (With the actors, which find the enemy's actor.)
    void OnDefeated();
    // Its actor is gone: a slot in use becomes removed.
    void OnRemoved();
    // The boss bar's fill: health / max health in 0..1 for a boss in use, else 0.
    float GetBossHealthRatio() const;
};
