// A fence's bounds: the box of its path, through which segments near it are
// told from those that cannot reach it.
#include <gtest/gtest.h>

#include <cmath>

#include "TBarrierCtrl.h"

namespace {

using Vectormath::Aos::Vector3;

// Builds fences from hand-made placement records and checks what they derive from them: the open
// or closed flag, the path count and the box around the path. IsNearBox widens that box by a
// margin to tell near segments from far ones, and answers near when there is no box. The last test
// covers the shared pointer to the fence list, which has to be null again afterwards.
EnemyPlaceRecord FenceRecord(int16_t type, const Vector3& position, float rotation, uint32_t points) {
    EnemyPlaceRecord record{};
    record.m_position[0] = position.getX();
    record.m_position[1] = position.getY();
    record.m_position[2] = position.getZ();
    record.m_rotation = rotation;
    record.m_groupType = type;
    record.m_castId = 12;
    record.m_fencePointCount = points;
    return record;
}

TEST(BarrierCtrl, APathFenceKnowsTheBoxOfItsTurnedPointsAndHeights) {
    // Turned a quarter: the offset (x, z) lies at (z, -x) from the position.
    const FencePointRecord points[] = {{0, 0, 100, 2000, -100}, {100, 10, 100, 500, -300}};
    const EnemyPlaceRecord record = FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(1000, 5, 0), 1.5707964f, 2);
    TBarrierCtrl fence(&record, points);
    EXPECT_EQ(fence.m_closed, 0);
    EXPECT_EQ(fence.m_castId, 12);
    EXPECT_EQ(fence.GetPathCount(), 2u);
    ASSERT_EQ(fence.m_boxValid, 1);
    // The offset (100, 10, 100) turns to (100, 10, -100); adding the position (1000, 5, 0) gives
    // (1100, 15, -100).
    const Vector3 second = fence.GetPathPoint(points[1]);
    EXPECT_NEAR(second.getX(), 1100, 1e-3f);
    EXPECT_NEAR(second.getY(), 15, 1e-3f);
    EXPECT_NEAR(second.getZ(), -100, 1e-3f);
    // Both points land at x 1100, so the minimum of 1000 comes from the fence's own position.
    // Heights count in tenths from each point: the top is 5 + 2000/10 = 205, the bottom 15 -
    // 300/10 = -15.
    const float expectedMin[] = {1000, -15, -100}, expectedMax[] = {1100, 205, 0};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(fence.m_boxMin[axis], expectedMin[axis], 1e-3f) << axis;
        EXPECT_NEAR(fence.m_boxMax[axis], expectedMax[axis], 1e-3f) << axis;
    }

    struct Row {
        Vector3 start, end;
        float margin;
        bool near;
    };
    // The second segment stops at x 990, 10 short of the box: margin 0 misses, while margin 10
    // just touches and counts as near. The last two stop 45 above the top, so 30 misses and 50
    // reaches.
    const Row rows[] = {{Vector3(1050, 50, -50), Vector3(1060, 50, -40), 0, true},
                        {Vector3(900, 50, -50), Vector3(990, 50, -50), 0, false},
                        {Vector3(900, 50, -50), Vector3(990, 50, -50), 10, true},
                        {Vector3(1050, 300, -50), Vector3(1050, 250, -50), 30, false},
                        {Vector3(1050, 300, -50), Vector3(1050, 250, -50), 50, true}};
    for (const Row& row : rows) EXPECT_EQ(fence.IsNearBox(row.start, row.end, row.margin), row.near);
}

TEST(BarrierCtrl, RingsBoxesAndPathFencesWithoutPointsAreAlwaysNear) {
    const FencePointRecord points[] = {{0, 0, 100, 2000, -100}};
    for (int16_t type : {TBarrierCtrl::TYPE_CIRCLE, TBarrierCtrl::TYPE_BOX}) {
        // The record offers one point, yet these types take no path from it. Without a box nothing
        // can be ruled out, so even a far segment counts as near.
        const EnemyPlaceRecord record = FenceRecord(type, Vector3(0, 0, 0), 0, 1);
        TBarrierCtrl fence(&record, points);
        EXPECT_EQ(fence.m_closed, 1);
        EXPECT_EQ(fence.GetPathCount(), 0u);
        EXPECT_TRUE(fence.IsNearBox(Vector3(1e6f, 0, 0), Vector3(1e6f, 1, 0), 0));
    }
    const EnemyPlaceRecord bare = FenceRecord(TBarrierCtrl::TYPE_PATH_CLOSED, Vector3(0, 0, 0), 0, 0);
    TBarrierCtrl fence(&bare, nullptr);
    EXPECT_EQ(fence.m_boxValid, 0);
    EXPECT_TRUE(fence.IsNearBox(Vector3(1e6f, 0, 0), Vector3(1e6f, 1, 0), 0));
}

TEST(BarrierCtrl, TheFenceListIsPublishedWhileAPlacementRuns) {
    EXPECT_EQ(GetFenceList(), nullptr);
    CFenceList fences;
    SetFenceList(&fences);
    EXPECT_EQ(GetFenceList(), &fences);
    // The list is a local and only its address was published, so it is withdrawn before the scope
    // ends.
    SetFenceList(nullptr);
    EXPECT_EQ(GetFenceList(), nullptr);
}

}  // namespace
