#pragma once
// The saved form of a running placement: a fixed block of 83,912 bytes that a
// checkpoint fills and a "continue" restores from. Two blocks live for the
// whole run: block 0 is the story progress and save section 6 of the save
// image, block 1 holds play started from chapter select. The blocks start
// zeroed, which is their initial state (empty names, zero enemy slots and
// gimmick entries).
//
// The block is raw save data: its counts come from a file and must be
// bounded by the capacities below before anyone walks a list.
#include <cstddef>
#include <cstdint>
#include <vector>

struct EnemySpawnRecord;
class TUIArrow;

// A requested event: its type, the event record's index (-1 for requests
// made by the game) and seven record fields, sign-extended from 16 bits.
struct EventRequest {
    int32_t m_type;
    int32_t m_eventIndex;
    int32_t m_id;
    int32_t m_param1;
    int32_t m_conditionKind;
    int32_t m_conditionParam;
    int32_t m_param4;
    int32_t m_param5;
    int32_t m_param6;
    uint8_t m_zero[28];
};
static_assert(sizeof(EventRequest) == 64);

// A started enemy group or fence.
struct EnemyGroupState {
    int32_t m_recordIndex;
    int32_t m_kind;  // 1 enemy group, 2 fence, 0 other
    int32_t m_eventIndex;
    int32_t m_castId;
    int32_t m_respawnsLeft;
    int32_t m_zoneParam5;
    int32_t m_kills;
    float m_seconds;
    int32_t m_endRecorded;  // stored as 0
    int32_t m_respawnMode;
    uint8_t m_zero[24];
};
static_assert(sizeof(EnemyGroupState) == 64 && offsetof(EnemyGroupState, m_endRecorded) == 32);

// A finished thing: kind (0 Enemy Apper, 1 Enemy Dead, 2 Demo, 3 Talk
// Window, 4 Load, 5 skill zone, 6 guide point, 7 position reset, 8 fence
// ended), a parameter and the seven fields of the request behind it.
struct DoneInfo {
    int32_t m_kind;
    int32_t m_param;
    int32_t m_request[7];
    uint8_t m_zero[28];  // the rest of the 64-byte entry
};
static_assert(sizeof(DoneInfo) == 64);

// The saved form of one enemy slot of the enemy control.
struct EnemySavedRecord {
    int32_t m_isBoss;
    char m_name[64];
    int32_t m_state;
    int32_t m_enemyId;
    int32_t m_groupId;
    int32_t m_aiValue;
    int32_t m_number;
    int32_t m_actorIndex;
    int32_t m_reserved;
    float m_maxHealth;
    float m_health;
    float m_position[3];
    float m_yaw;
    int32_t m_secondFlag;
};
static_assert(sizeof(EnemySavedRecord) == 124 && offsetof(EnemySavedRecord, m_state) == 68);
static_assert(offsetof(EnemySavedRecord, m_maxHealth) == 96 && offsetof(EnemySavedRecord, m_secondFlag) == 120);

struct SavedEnemySlot {
    EnemySavedRecord m_record;
    uint8_t m_unwritten[4];
};
static_assert(sizeof(SavedEnemySlot) == 128);

struct SavedGimmickSlot {
    char m_name[32];
    int32_t m_state;
    int32_t m_switchReported;
    uint8_t m_zero[24];
};
static_assert(sizeof(SavedGimmickSlot) == 64);

struct PlacementStateBlock {
    enum : int32_t {
        EVENT_STATE_CAPACITY = 128,
        REQUEST_CAPACITY = 64,
        GROUP_CAPACITY = 64,
        DONE_CAPACITY = 256,
        ENEMY_SLOT_COUNT = 200,
        BROKEN_OBJECT_COUNT = 64,
        GIMMICK_SLOT_COUNT = 12,
    };

    char m_name[256];
    int32_t m_running;
    // "$difficulty" and the six variables after it.
    int32_t m_variables[7];
    int32_t m_partyCharaIds[4];
    int32_t m_killCount;
    int32_t m_brokenObjects[BROKEN_OBJECT_COUNT];
    int32_t m_eventStateCount;
    int32_t m_eventStates[EVENT_STATE_CAPACITY];
    int32_t m_requestCount;
    EventRequest m_requests[REQUEST_CAPACITY];
    int32_t m_groupCount;
    EnemyGroupState m_groups[GROUP_CAPACITY];
    int32_t m_doneCount;
    DoneInfo m_done[DONE_CAPACITY];
    SavedEnemySlot m_activeEnemies[ENEMY_SLOT_COUNT];
    SavedEnemySlot m_waitingEnemies[ENEMY_SLOT_COUNT];
    int32_t m_guidePoint[16];  // set flag, x, y, z, 12 reserved words
    int32_t m_player[15];      // x, y, z, rotation, 11 reserved words
    int32_t m_zeroWord;
    int32_t m_resumable;
    uint8_t m_rewardMarks[5][1024];
    uint8_t m_scoreRecord[1024];
    SavedGimmickSlot m_gimmicks[GIMMICK_SLOT_COUNT];
};
static_assert(sizeof(PlacementStateBlock) == 83912);
static_assert(offsetof(PlacementStateBlock, m_variables) == 260 && offsetof(PlacementStateBlock, m_partyCharaIds) == 288);
static_assert(offsetof(PlacementStateBlock, m_eventStateCount) == 564);
static_assert(offsetof(PlacementStateBlock, m_requestCount) == 1080);
static_assert(offsetof(PlacementStateBlock, m_groupCount) == 5180);
static_assert(offsetof(PlacementStateBlock, m_doneCount) == 9280);
static_assert(offsetof(PlacementStateBlock, m_activeEnemies) == 25668);
static_assert(offsetof(PlacementStateBlock, m_waitingEnemies) == 51268);
static_assert(offsetof(PlacementStateBlock, m_guidePoint) == 76868 && offsetof(PlacementStateBlock, m_player) == 76932);
static_assert(offsetof(PlacementStateBlock, m_resumable) == 76996);
static_assert(offsetof(PlacementStateBlock, m_rewardMarks) == 77000);
static_assert(offsetof(PlacementStateBlock, m_scoreRecord) == 82120);
static_assert(offsetof(PlacementStateBlock, m_gimmicks) == 83144);

// Block 0 or 1; a negative index picks the block of the current play
// (GetPlacementSaveType), none in mission and practice play. Null otherwise.
PlacementStateBlock* GetPlacementState(int32_t index);
uint32_t GetPlacementStateSize();

// Save section 6 of the save image is block 0 byte for byte.
void LoadPlacementSection(const void* section);
void SavePlacementSection(void* section);

// The block's checkpoint can be resumed (index as for GetPlacementState).
bool IsPlacementStateResumable(int32_t index);

// With the block of the current play (nothing without one): writes the seven
// saved values to "$difficulty" and the six variables after it, and the four
// party ids to "$player1" to "$player4".
void RestorePlacementVariables();

// The progress of the running placement: which events were requested or
// finished, which groups appeared or fell, which objects broke, where the
// guide point and the player are. Owned by the placement task, shared by
// pointer with the enemy and event placements and the gimmick controls.
class PlacementState {
public:
    enum : int32_t { NAME_SIZE = 256, ENEMY_SLOTS = PlacementStateBlock::ENEMY_SLOT_COUNT };
    enum : int32_t { EVENT_IDLE = 0, EVENT_REQUESTED = 1, EVENT_TAKEN = 2, EVENT_DONE = 3 };

    PlacementState() { Reset(); }

    // Empty name and lists, not running, difficulty 1, no kills, no guide
    // point, player at 0, no links, every broken-object slot free.
    void Reset();

    // With all 256 entries the save holds used, "DoneInfo is FULL!" is
    // printed and nothing stored.
    void AddDone(int32_t kind, int32_t param);
    // With the seven parameters of the request behind it.
    void AddDone(int32_t kind, int32_t param, const EventRequest& request);
    const DoneInfo* FindDone(int32_t kind, int32_t param) const;
    bool IsDone(int32_t kind, int32_t param) const { return FindDone(kind, param) != nullptr; }
    void RemoveRequest(int32_t i);
    void RemoveGroupState(int32_t i);
    // The group's event becomes done, then the group state goes.
    void FinishGroupState(int32_t i);
    bool AnyEnemyGroupRunning() const;
    // The running flag, except while play is paused by pause bits 2 or 8.
    bool IsRunning() const;
    // Into the first free slot; with all 64 used "BrokenObj is FULL!" is
    // printed and nothing stored.
    bool AddBrokenObject(int32_t id);
    bool IsBroken(int32_t id) const;
    void SetGuidePoint(float x, float y, float z);
    void StorePlayerPosition(const float position[3], float rotationY);

    // Into the block: the lists bounded by its capacities (an overlong list
    // is reported and cut), the enemy slots through the links. The block's
    // variables, party, score and gimmick parts are not touched.
    void WriteBlock(PlacementStateBlock& block) const;
    // Back from the block: counts beyond a capacity (a corrupt block) are
    // held to it. The running flag comes back cleared, the difficulty as the
    // saved "$difficulty" + 1.
    void ReadBlock(const PlacementStateBlock& block);
    // The placement difficulty for a "$difficulty" value: one more, held at
    // int32's top since a script may store any value there.
    static int32_t DifficultyOf(int32_t variable) { return variable < INT32_MAX ? variable + 1 : INT32_MAX; }

    char m_name[NAME_SIZE];
    int32_t m_difficulty;
    uint8_t m_running;
    int32_t m_killCount;
    int32_t m_brokenObjects[PlacementStateBlock::BROKEN_OBJECT_COUNT];
    std::vector<int32_t> m_eventStates;
    std::vector<EventRequest> m_requests;
    std::vector<EnemyGroupState> m_groups;
    std::vector<DoneInfo> m_done;
    int32_t m_guideSet;
    float m_guidePoint[3];
    int32_t m_guideReserved[12];
    float m_playerPosition[3];
    float m_playerRotation;
    int32_t m_playerReserved[11];
    TUIArrow* m_guideArrow;  // not saved
    // The enemy control's active and waiting slots (not saved; their records are).
    EnemySpawnRecord* m_activeLinks[ENEMY_SLOTS];
    EnemySpawnRecord* m_waitingLinks[ENEMY_SLOTS];
};

// The whole save of a checkpoint but the chapter's gimmick slots: the state,
// the score record when a score manager runs, "$difficulty" and the six
// variables after it, and the party's character ids (slots 2 and 3 written
// as 0 and 4 while "$hide_elder" is set).
void WritePlacementBlock(const PlacementState& state, PlacementStateBlock& block);
