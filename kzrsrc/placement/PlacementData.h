#pragma once
// Records of a placement's "enm" blob (little-endian, read in place): the
// enemy groups and fences, and the fence points that path fences run through.
#include <cstddef>
#include <cstdint>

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
