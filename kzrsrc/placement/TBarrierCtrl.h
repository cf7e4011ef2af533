#pragma once
// An arena fence: a ring, a box or a drawn line of fence models that rises
// while an enemy group is fought, stands until the enemy placement asks it to
// end, and sinks again. The wall that stops characters and rays is tested
// against its record and fence points (the fence test of the actor probes),
// after the bounds test of this object.
//
// The shape, the bounds test and the fence list live here, below the actors;
// the task's steps (construction, pieces, sounds, result screen) are built
// with the placement tasks (kzr_placement_task), which a program that makes
// fences links.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "PlacementData.h"
#include "ZodivTask.h"
#include "ZodivVectormath.h"

class PlacementState;

// One point of the fence's path, y raised by 30. Every node but the last
// carries the segment to the next node and the path fraction reached at the
// segment's end; the last one is the start point with fraction 1.
struct FencePathNode {
    float m_point[3];
    float m_segment[3];
    float m_length;
    float m_fraction;
    float m_top;
    float m_bottom;
};

class TBarrierCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int16_t { TYPE_CIRCLE = 100, TYPE_BOX = 101, TYPE_PATH_CLOSED = 102, TYPE_PATH_OPEN = 103 };
    // 1 creating pieces, 2 rising, 3 standing, 4 end requested, 5, 6 result
    // screen, 7 sinking started, 8 sinking, 9 finished.
    enum : uint8_t {
        STATE_CREATING = 1,
        STATE_RISING = 2,
        STATE_STANDING = 3,
        STATE_END_REQUESTED = 4,
        STATE_RESULT = 6,
        STATE_SINK_START = 7,
        STATE_SINKING = 8,
        STATE_FINISHED = 9,
    };
    enum : int32_t { MAX_PATH_RECORDS = 28, MAX_PIECES = 4096 };
    // Path length that one fence model covers.
    static constexpr float PIECE_SPACING = 281.574f;

    // The fence of the record, started at once (music, sound, result mode).
    // Path fences run through the fence points (null: none). The records stay
    // the placement data's; the event record (the zone that started the
    // fence, null: none) names its music; state may be null.
    TBarrierCtrl(PlacementState* state, const EnemyPlaceRecord* fence, const EventPlaceRecord* event,
                 const FencePointRecord* pathRecords);
    // Pieces still held by the actor manager disappear.
    ~TBarrierCtrl() override;
    TBarrierCtrl(const TBarrierCtrl&) = delete;
    TBarrierCtrl& operator=(const TBarrierCtrl&) = delete;

    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return vor::TASK_RUNNING; }

    // Whether a segment, widened by margin on every side, may reach the
    // fence: always for fences without a known box.
    bool IsNearBox(const Vectormath::Aos::Vector3& start, const Vectormath::Aos::Vector3& end, float margin) const;
    // The fence point's position in the world: turned by the fence's yaw and
    // moved to its position.
    Vectormath::Aos::Vector3 GetPathPoint(const FencePointRecord& point) const;
    Vectormath::Aos::Vector3 GetOrigin() const;
    // The enemy placement's end: state 4 unless it is further already.
    void RequestEnd() {
        if (m_state < STATE_END_REQUESTED) m_state = STATE_END_REQUESTED;
    }
    // The record's path records, or none. The pieces stop at
    // MAX_PATH_RECORDS, and the box and the wall test with them.
    uint32_t GetPathCount() const {
        return m_pathRecords ? std::min<uint32_t>(m_fenceRecord->m_fencePointCount, MAX_PATH_RECORDS) : 0;
    }

    // The point at a path fraction (0 to 1), the unit direction of its
    // segment and that segment's top and bottom. False without a path.
    bool GetPointAt(float fraction, Vectormath::Aos::Vector3* point, Vectormath::Aos::Vector3* direction,
                    float* top, float* bottom) const;
    // Where piece i of n stands along the path: the middle for one piece,
    // both ends and evenly between for an odd count, the middles of n equal
    // spans for an even count.
    static float GetPieceFraction(int32_t i, int32_t n);
    // The piece's matrix at the fraction: dropped onto the ground within
    // 1000 below its path point, with a random scale and tilt. False when the
    // ray meets nothing.
    bool GetFenceMatrix(float out[16], float fraction) const;
    const std::vector<FencePathNode>& GetPath() const { return m_path; }
    // The music number of the zone that started the fence (0 or less: none).
    int32_t GetMusicNumber() const;
    bool IsResultMode() const { return m_fenceRecord->m_demoOrResultMode == 2; }

    uint8_t m_closed = 1;
    uint8_t m_state = STATE_CREATING;
    uint8_t m_boxValid = 0;
    char m_fenceName[256] = {};
    char m_staticName[256] = {};
    int32_t m_castId = 0;
    int32_t m_pieceCount = 0;
    int32_t m_createdCount = 0;
    const EnemyPlaceRecord* m_fenceRecord;
    const EventPlaceRecord* m_eventRecord;
    const FencePointRecord* m_pathRecords;
    PlacementState* m_placementState;
    Vectormath::Aos::Vector3 m_boxMin;
    Vectormath::Aos::Vector3 m_boxMax;

private:
    // The shape's points in order, the path nodes over them and the piece
    // count; the bounding box of a path fence.
    void BuildPath();
    void BuildBox();
    void Start();
    void CreateModel();
    // Actor names of piece i: the animated and the static copy.
    void PieceName(char* out, size_t size, bool animated, int32_t i) const;
    bool AnyPieceIn(const char* action) const;

    std::vector<FencePathNode> m_path;
};

// The enemy placement's fences in creation order: published while a
// placement runs, null otherwise.
using CFenceList = std::vector<TBarrierCtrl*>;
void SetFenceList(const CFenceList* fences);
const CFenceList* GetFenceList();
