#pragma once
// Attack tables and the once-per-frame hit pass. Every actor that can be hit
// owns one table, listed in its hit group; an attacker registers each active
// attack in the tables of the groups it targets, and the pass tests each
// registered attack shape against the body shapes of the table's owner only.
// All storage is static and reserved for the whole run: nothing allocates
// during play.
#include <cstdint>

#include "AcrMark.h"

class CBullet;
class TAcrCoreChara;
class TAcrEntity;
struct CBulletHitBlock;

enum : int32_t {
    HIT_GROUPS = 14,
    HIT_TABLES = 254,
    ATTACK_ENTRIES = 100,
    ATTACK_HIT_SLOTS = 20,
    // Collision rows (records of the "Collision" chunk).
    HIT_ROW_SHAPE = 34,
    HIT_ROW_TARGET_GROUP = 85,
    HIT_ROW_CATCH = 88,
    // Param row of the default body: radius and height.
    HIT_ROW_DEFAULT_BODY = 87,
};

// Where an attack row keeps what only the hit pass reads: the key of the
// attacker's Collision record and the re-hit interval in frames.
enum : int32_t {
    ATTACK_CELL_COLLISION_KEY = 2,
    ATTACK_CELL_REHIT_LINE = 3,
    ATTACK_CELL_REHIT_LINE35 = 11,
};

struct CAttackHitSlot {
    const uint8_t* m_source;  // the attack line's row, or the bullet's attack data; null: free
    uint8_t m_done;           // 1 once a single-hit source has hit
    int32_t m_interval;       // frames between hits; 0: hit once
    float m_cooldown;         // frames left before the next hit may land
    const uint8_t* m_collision;  // the attacker's Collision record for the source's key
};

struct CAttackEntry {
    TAcrCoreChara* m_attacker;  // as registered; the pass resolves it through the handle
    CCharaHandle m_handle;      // reads null once the attacker has left the registry
    const void* m_attackData;
    CBulletHitBlock* m_bullet;
    float m_reach;  // the attacker's reach factor when the entry was made
    CAttackHitSlot m_slots[ATTACK_HIT_SLOTS];

    bool IsFree() const { return m_attackData == nullptr && m_bullet == nullptr; }
};

class CAttackTable {
public:
    void Clear(TAcrEntity* owner);
    void HitPass(float dt);

    TAcrEntity* GetOwner() const { return m_owner; }
    const CAttackEntry& GetEntry(int32_t i) const { return m_entries[i]; }
    CAttackEntry& GetEntry(int32_t i) { return m_entries[i]; }
    int32_t CountEntries() const;
    // Entries in use carry a bit, so that passes never touch the free ones.
    bool IsLive(int32_t i) const { return ((m_live[i >> 6] >> (i & 63)) & 1u) != 0; }
    // A cleared entry i marked in use.
    CAttackEntry* Take(int32_t i);
    // Entry i cleared and free again.
    void Release(int32_t i);
    // The next entry in use from i on, ATTACK_ENTRIES when none.
    int32_t NextLive(int32_t i) const;

private:
    TAcrEntity* m_owner;
    uint64_t m_live[2];
    CAttackEntry m_entries[ATTACK_ENTRIES];
};

// An attack or body shape: a sphere (its start) or a capsule (start to end),
// with a radius.
struct CHitShape {
    int32_t m_kind;  // 0 sphere, 1 capsule
    float m_start[3];
    float m_end[3];
    float m_radius;
};

void ResetHitTables();
// Lists the entity in its hit group with a table of its own; false when the
// group is out of range or all tables are taken.
bool RegisterHitTarget(TAcrEntity* entity);
void UnregisterHitTarget(TAcrEntity* entity);
TAcrEntity* GetFirstEntityInGroup(int32_t group);
// The entities of the group in registration order, at most max; the count.
int32_t ListEntitiesInGroup(int32_t group, TAcrEntity** out, int32_t max);
// The entity's table, null when it has none.
CAttackTable* FindAttackTable(const TAcrEntity* entity);
// Entries whose attacker or bullet is the object (a character or a bullet's
// hit block that goes away).
void ClearAttackEntries(const void* object);
// The same, only for entries of that attack data (an action's end).
void ClearAttackEntriesOf(const void* object, const void* attackData);
// In those entries, the slots whose source is the line (an attack line's end).
void RemoveAttackLine(const void* object, const void* attackData, const uint8_t* line);
// Every table of groups 0 to 13, in registration order within a group.
void UpdateAttackHits(float dt);

// Enemy group slots: the enemies of one spawn group, so that their AI can
// share a state and a chosen character. Ten slots, keyed by the spawn
// record's group key; -2 marks a free slot.
enum : int32_t {
    ENEMY_GROUP_SLOTS = 10,
    ENEMY_GROUP_FREE = -2,
};
// With a spawn record: into the slot of its key, or the first free slot.
void JoinEnemyGroup(TAcrEntity* entity);
bool IsInEnemyGroup(const TAcrEntity* entity);
// Out of its slot; the chosen character is forgotten when it was this one,
// and a slot left empty is free again.
void LeaveEnemyGroup(TAcrEntity* entity);
TAcrEntity* GetEnemyGroupFirst(int32_t key);
// The members of the group in the group's order, at most max; the count.
int32_t ListEnemyGroup(int32_t key, TAcrEntity** out, int32_t max);
int32_t GetEnemyGroupState(int32_t key);
void SetEnemyGroupState(int32_t key, int32_t value);
TAcrCoreChara* GetEnemyGroupTarget(int32_t key);
void SetEnemyGroupTarget(int32_t key, TAcrCoreChara* chara);

// The attack-target mask of a Collision record: bit (cell 1 & 31) of each of
// its type-85 rows.
int32_t GetTargetGroupMask(const uint8_t* record);
// The first record of the chunk whose key is the given one; null without.
const uint8_t* FindCollisionRecord(const TAcrEntity* entity, int32_t key);
// An actor's shape from its type-34 row: the ends placed by its world matrix
// or the named bones, the radius times the scale.
void BuildHitShape(CHitShape* shape, const TAcrEntity* entity, const uint8_t* row, float radiusScale);
// A hit between attack shape a and body shape b, with the contact's normal
// and point.
bool TestShapes(const CHitShape& a, const CHitShape& b, float normal[3], float contact[3]);
