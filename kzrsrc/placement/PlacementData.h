#pragma once
// A placement's data: the records of its "enm" blob (the enemy groups and
// fences, and the fence points that path fences run through) and of its "ev"
// blob (event zones, points and markers), with the rules their fields carry.
// Both blobs are little-endian and come from the last package the
// placement's "Q5CastEdit" rows list.
#include <cstddef>
#include <cstdint>
#include <vector>

class CCatAsset;
class PlacementState;

// One enemy group or one fence (group types 100 to 103).
struct EnemyPlaceRecord {
    float m_position[3];
    float m_rotation;  // about the vertical axis, radians
    float m_size[3];
    int16_t m_groupType;
    int16_t m_castId;
    uint8_t m_filterAndRespawn;
    uint8_t m_difficultyRange;
    uint8_t m_endKind;
    uint8_t m_endParameter;
    uint8_t m_demoRequest;
    uint8_t m_demoOrResultMode;  // fences: 2 = the clear is shown as a result
    uint8_t m_aiOrSoundFlags;    // fences: bit 0 no closing sound, bit 1 no opening sound
    uint8_t m_unused39;
    struct Member {
        uint16_t m_enemyId;
        uint8_t m_count;
        uint8_t m_unused;
    } m_members[12];
    // Path fences (102, 103): their fence point records.
    uint32_t m_firstFencePoint;
    uint32_t m_fencePointCount;
    uint8_t m_unused96[8];
};
static_assert(sizeof(EnemyPlaceRecord) == 104);
static_assert(offsetof(EnemyPlaceRecord, m_groupType) == 28 && offsetof(EnemyPlaceRecord, m_endKind) == 34);
static_assert(offsetof(EnemyPlaceRecord, m_members) == 40 && offsetof(EnemyPlaceRecord, m_firstFencePoint) == 88);

// An offset from the group centre in the group's turned frame, and the
// fence's height window there in tenths of a unit.
struct FencePointRecord {
    float m_x, m_y, m_z;
    int16_t m_top;
    int16_t m_bottom;
};
static_assert(sizeof(FencePointRecord) == 16 && offsetof(FencePointRecord, m_top) == 12);

// One event zone, point or marker; its index in the blob is its event index.
struct EventPlaceRecord {
    float m_position[3];
    float m_rotation;
    float m_size[3];  // width (local x), height, depth (local z)
    int32_t m_unused28;
    int16_t m_type;
    int16_t m_id;  // 0 = none; matched against done entries and "$warp_id"
    int16_t m_param1;
    int16_t m_conditionKind;
    int16_t m_conditionParam;
    int16_t m_param4;
    int16_t m_param5;
    int16_t m_param6;
};
static_assert(sizeof(EventPlaceRecord) == 48 && offsetof(EventPlaceRecord, m_type) == 32);
static_assert(offsetof(EventPlaceRecord, m_conditionKind) == 38 && offsetof(EventPlaceRecord, m_param6) == 46);

enum : int16_t {
    GROUP_TYPE_BOX = 1,
    GROUP_TYPE_DISC = 2,
    GROUP_TYPE_POINT = 3,
    GROUP_TYPE_FENCE_FIRST = 100,
    GROUP_TYPE_FENCE_LAST = 103,
};

// Done-list kinds.
enum : int32_t {
    DONE_ENEMY_APPEAR = 0,
    DONE_ENEMY_DEAD = 1,
    DONE_DEMO = 2,
    DONE_TALK_WINDOW = 3,
    DONE_LOAD = 4,
    DONE_SKILL_ZONE = 5,
    DONE_GUIDE_POINT = 6,
    DONE_POSITION_RESET = 7,
    DONE_FENCE_END = 8,
};

enum class ZoneShape { None, Box, Cylinder };

// The placement's two blobs, copied and checked: counts and fence point
// ranges must lie inside the bytes, and every position, turn, size and fence
// point offset must be finite. A refused blob leaves nothing loaded.
class CPlacementData {
public:
    enum : uint32_t { HEADER_SIZE = 32 };

    // False, with the reason printed, for a truncated or corrupt blob.
    bool LoadEnm(const uint8_t* bytes, uint32_t size, const char* source);
    bool LoadEv(const uint8_t* bytes, uint32_t size, const char* source);
    // The first raw entries named "enm" and "ev" of the package; false when
    // either is missing or refused.
    bool LoadFromPackage(CCatAsset* package, const char* source);
    void Clear();

    int32_t GetGroupCount() const { return static_cast<int32_t>(m_groups.size()); }
    int32_t GetFencePointCount() const { return static_cast<int32_t>(m_points.size()); }
    int32_t GetEventCount() const { return static_cast<int32_t>(m_events.size()); }
    const EnemyPlaceRecord* GetGroup(int32_t index) const;
    // The first record with the cast id; null for none.
    const EnemyPlaceRecord* FindGroupByCastId(int32_t castId) const;
    // A path fence's first fence point (the rest follow it); null when the
    // record has none.
    const FencePointRecord* GetFencePoints(const EnemyPlaceRecord& fence) const;
    // The record of an event index; null outside 0..K-1.
    const EventPlaceRecord* GetEvent(int32_t index) const;

private:
    std::vector<EnemyPlaceRecord> m_groups;
    std::vector<FencePointRecord> m_points;
    std::vector<EventPlaceRecord> m_events;
};

bool IsEnemyGroupType(int32_t type);
bool IsFenceType(int32_t type);
// The group exists at this placement difficulty ("$difficulty" + 1): tens
// digit <= difficulty <= units digit, or a range of 0.
bool IsGroupInDifficulty(const EnemyPlaceRecord& record, int32_t difficulty);
// Character filter flags against the first party member's character row:
// 2 excludes rows 0 and 2, 1 rows 4 and 6, 4 row 8.
bool IsExcludedByFilter(int32_t flags, int32_t characterRow);
int32_t GetRespawnMode(const EnemyPlaceRecord& record);  // 5, 6 or another digit (none)
// Ids 101 to 105 become id + 20 (30 %) or id + 25 (70 %): one rand() draw.
int32_t ResolveEnemyId(int32_t id);

ZoneShape GetEventShape(int32_t eventType);
// Records without a shape are requested at start whatever their condition.
bool IsStartPointEvent(int32_t eventType);
// Whether the point lies in the zone: its height in the zone's height band,
// its floor position strictly inside the turned rectangle (box; a side edge
// is outside, the band's faces are inside) or inside both half sizes
// (cylinder). Never for shapeless records.
bool IsInsideZone(const EventPlaceRecord& zone, const float point[3]);
bool IsInsideBox(const float centre[3], float rotation, const float size[3], const float point[3]);
// A box zone's height band and turned corners, made once for many tests:
// IsInsideZoneBox(MakeZoneBox(c, r, s), p) is IsInsideBox(c, r, s, p).
struct ZoneBox {
    float m_x[4], m_z[4];
    float m_low, m_high;
};
ZoneBox MakeZoneBox(const float centre[3], float rotation, const float size[3]);
bool IsInsideZoneBox(const ZoneBox& box, const float point[3]);
bool IsInsideCylinder(const float centre[3], const float size[3], const float point[3]);

// What an event condition needs to know of the running placement.
struct EventConditionContext {
    bool m_inside = false;        // the player is inside the zone this frame
    bool m_noEnemyAlive = false;  // the enemy control runs and none of its slots is active
};
// The condition kinds of event records: whether the zone is requested now.
bool IsEventConditionMet(const EventPlaceRecord& record, const PlacementState& state,
                         const EventConditionContext& context);
// Kind 2: requested as soon as the placement starts.
bool IsRequestedAtStart(const EventPlaceRecord& record);
// Whether a fence (types 100 to 103) has ended by its end condition.
bool IsFenceEndMet(const EnemyPlaceRecord& fence, const PlacementState& state, float elapsedSeconds);

// The placement's rows of the file-name group "Q5CastEdit".
int32_t CountPlacementPackages(const char* placement);
// The placement number: the name read as an integer, 0 when it is not one.
int32_t GetPlacementNumber(const char* placement);
// The chapter tag (the type of the first row of the name), null for none.
const char* GetPlacementChapterTag(const char* placement);
// The integer after the tag's first "CH", 0 without one.
int32_t GetPlacementChapter(const char* placement);
bool IsSameChapter(const char* placement, int32_t otherNumber);
