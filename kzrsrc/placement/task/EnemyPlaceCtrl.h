#pragma once
// The enemy placement: turns a placement's enemy groups and fences into
// enemies and fences when an enemy zone asks for them, and decides when each
// is finished. It owns the stage's enemy control, through which every enemy
// is spawned, counted and removed; its progress (group states, done list,
// kill count, the zones' event states) lives in the placement state.
#include <cstdint>

#include "PlacementData.h"
#include "PlacementState.h"
#include "TBarrierCtrl.h"
#include "ZodivTask.h"

class TEnemyCtrl;

// An enemy waiting to be placed: the spawn point is drawn again on every try.
struct EnemySpawnOrder {
    int32_t m_recordIndex;  // -1: a free queue entry
    int32_t m_enemyId;
    int32_t m_groupId;
    int32_t m_number;
    int32_t m_aiValue;
    float m_scale[3];
    int32_t m_zero0[2];
    float m_yaw;
    int32_t m_zero1[2];
    float m_position[3];
    int32_t m_zero2;
};
static_assert(sizeof(EnemySpawnOrder) == 68);

class TEnemyPlaceCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        QUEUE_SIZE = 30,
        // The enemy control's code when its packages are in.
        ENEMIES_LOADED = 1,
        ZONE_BOX = 1300,
        ZONE_CYLINDER = 1301,
        // A cleared group's demo request.
        DEMO_REQUEST_TYPE = 906,
        // Respawned members are numbered from here plus the count left.
        RESPAWN_NUMBER_BASE = 1000,
    };

    // The data and state stay the placement's. The enemy control is made as
    // a child (not the current one) and its slots are linked into the state.
    TEnemyPlaceCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode);
    ~TEnemyPlaceCtrl() override;
    TEnemyPlaceCtrl(const TEnemyPlaceCtrl&) = delete;
    TEnemyPlaceCtrl& operator=(const TEnemyPlaceCtrl&) = delete;

    // Waits until Start or Resume.
    int32_t Init() override { return vor::TASK_WAITING; }
    // While the placement runs: group clocks, requested groups, kills and
    // respawns, group and fence ends, fence upkeep, the queue's retries.
    int32_t Update() override;
    // The enemy control's packages are in: the done code to the parent.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Every enemy id of the groups that pass the filter, then the catalogue
    // starts loading.
    void RegisterEnemyIds();
    void Start();
    // The alive enemies of a restored state appear again in their slots,
    // the started fences come back, then the update runs.
    void Resume();
    // The enemy-zone requests: groups spawn, fences rise.
    void StartRequestedGroups();
    // The first record of the cast id that is a fence (or another kind) or
    // a group passing the filter; -1 when none.
    int32_t GetEnemyGroupData(int32_t castId) const;
    // An enemy performed a summoning line: groups of respawn mode 6 bring
    // back a member for each slot.
    void RespawnOnSummon();
    void Summon() { RespawnOnSummon(); }
    void CountKillsAndRespawn();

    TEnemyCtrl* GetEnemyCtrl() const { return m_enemyCtrl; }
    const CFenceList& GetFences() const { return m_fences; }
    // A fence is in its end sequence (states 4 to 8): the placement plays no
    // demo, talk window, skill zone, guide point or exit meanwhile.
    bool IsFenceEnding() const { return m_fenceEnding != 0; }
    const EnemySpawnOrder& GetQueued(int32_t i) const { return m_queue[i]; }
    int32_t CountQueued() const;

    // Whether the group record exists at the placement's difficulty and for
    // the first party member's character.
    bool PassesGroupFilter(const EnemyPlaceRecord& record) const;

private:
    void SpawnGroup(int32_t recordIndex, const EnemyPlaceRecord& record);
    // The event record of the zone that started it names its music.
    void CreateFence(const EnemyPlaceRecord& record, int32_t eventIndex);
    // The spawn point and facing by the group type, then the request to the
    // enemy control; false when the ground ray finds nothing.
    bool PlaceAndSpawn(EnemySpawnOrder& order);
    void PlaceOrQueue(EnemySpawnOrder& order);
    void RespawnMember(const EnemySpawnRecord& slot, int32_t respawnsLeft);
    int32_t FindLastGroupState(int32_t groupId) const;
    // An order of the group (and id, unless -1) in the spawn queue.
    bool HasQueuedMember(int32_t groupId, int32_t enemyId) const;
    // A request of the group and id in the enemy control's waiting table.
    bool IsWaiting(int32_t groupId, int32_t enemyId) const;
    void CheckGroupEnds();
    void CheckFenceEnds();
    void KeepFences();
    void RetryQueue();

    uint8_t m_fenceEnding = 0;
    vor::TaskEventCode m_doneCode;
    const CPlacementData* m_data;
    PlacementState* m_state;
    TEnemyCtrl* m_enemyCtrl;
    EnemySpawnOrder m_queue[QUEUE_SIZE];
    CFenceList m_fences;
};
