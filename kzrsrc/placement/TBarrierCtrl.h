#pragma once
// An arena fence: a ring, a box or a drawn line that closes off part of a
// stage while an enemy group is fought. The wall that stops characters and
// rays is tested against its record and fence points (the fence test of the
// actor probes), after the bounds test of this object.
#include <cstdint>
#include <vector>

#include "PlacementData.h"
#include "ZodivTask.h"
#include "ZodivVectormath.h"

class TBarrierCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int16_t { TYPE_CIRCLE = 100, TYPE_BOX = 101, TYPE_PATH_CLOSED = 102, TYPE_PATH_OPEN = 103 };
    // 1 creating, 2 rising, 3 standing, 4 end requested, 5, 6 result
    // screen, 7 and 8 sinking, 9 finished.
    enum : uint8_t { STATE_STANDING = 3, STATE_END_REQUESTED = 4, STATE_FINISHED = 9 };

    // The fence of the record; path fences run through the fence points
    // (null: none). Both stay the placement data's.
    TBarrierCtrl(const EnemyPlaceRecord* fence, const FencePointRecord* pathRecords);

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
    // The record's path records, or none.
    uint32_t GetPathCount() const { return m_pathRecords ? m_fenceRecord->m_fencePointCount : 0; }

    uint8_t m_closed = 1;
    uint8_t m_state = 1;
    uint8_t m_boxValid = 0;
    int32_t m_castId = 0;
    const EnemyPlaceRecord* m_fenceRecord;
    const FencePointRecord* m_pathRecords;
    Vectormath::Aos::Vector3 m_boxMin;
    Vectormath::Aos::Vector3 m_boxMax;
};

// The enemy placement's fences in creation order: published while a
// placement runs, null otherwise.
using CFenceList = std::vector<TBarrierCtrl*>;
void SetFenceList(const CFenceList* fences);
const CFenceList* GetFenceList();
