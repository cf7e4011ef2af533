// Deferred ray probes: queued on the game world, read only once the next
// simulation step has run its queued casts.
#include "../../actor/collision/CollisionTestSupport.h"
#include "RayProbe.h"

namespace collisiontest {
namespace {

class RayProbes : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone}});
    }
};

TEST_F(RayProbes, AProbeIsReadAfterTheStepThatRanIt) {
    CRayProbe down, up;
    ASSERT_TRUE(down.Queue(Vector3(10, 50, 10), Vector3(10, -50, 10), 0));
    ASSERT_TRUE(up.Queue(Vector3(10, 50, 10), Vector3(10, 500, 10), 0));
    EXPECT_NE(down.m_rayIndex, up.m_rayIndex);
    down.Poll();
    EXPECT_TRUE(down.IsQueued()) << "no step has run since queuing";

    Step();
    down.Poll();
    up.Poll();
    ASSERT_FALSE(down.IsQueued());
    EXPECT_EQ(down.m_state, int32_t(CRayProbe::STATE_POLLED));
    ASSERT_TRUE(down.HasHit());
    ExpectNear(down.GetHitPoint(), Vector3(10, 0, 10));
    ExpectNear(down.GetHitNormal(), Vector3(0, 1, 0), 1e-4f);
    EXPECT_EQ(down.GetHitAttributes(), COLL_ATTR_GROUND | kEveryone);
    EXPECT_FALSE(up.IsQueued());
    EXPECT_FALSE(up.HasHit());
    EXPECT_EQ(up.GetHitAttributes(), 0u) << "a miss names no surface";

    // Queued again after a step: the step after it answers, and a second poll changes nothing.
    ASSERT_TRUE(down.Queue(Vector3(-40, 50, 0), Vector3(-40, 20, 0), 0));
    EXPECT_FALSE(down.HasHit()) << "queuing clears the last hit";
    Step();
    down.Poll();
    EXPECT_FALSE(down.HasHit());
    EXPECT_EQ(down.m_state, int32_t(CRayProbe::STATE_POLLED));
    Step();
    down.Poll();
    EXPECT_FALSE(down.HasHit());

    down.Reset();
    EXPECT_EQ(down.m_state, int32_t(CRayProbe::STATE_IDLE));
    EXPECT_FALSE(down.HasHit());
}

// The second form takes the end point first and casts in group 0: between a
// floor and a block under it, the ray from above meets the floor.
class RayProbeOrder : public CollisionTest {};

TEST_F(RayProbeOrder, TheEndPointFirstStillCastsFromTheStartInGroupZero) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone},
               {Box(Vector3(0, -30, 0), Vector3(100, 10, 100)), COLL_ATTR_WALL | kEveryone}});
    const Vector3 above(10, 50, 10);
    const Vector3 below(10, -50, 10);
    CRayProbe down, up, grouped;
    ASSERT_TRUE(down.Queue(below, above));
    ASSERT_TRUE(up.Queue(above, below));
    ASSERT_TRUE(grouped.Queue(below, above, 0));
    Step();
    for (CRayProbe* probe : {&down, &up, &grouped}) probe->Poll();
    ASSERT_TRUE(down.HasHit());
    ExpectNear(down.GetHitPoint(), Vector3(10, 0, 10));
    EXPECT_EQ(down.GetHitAttributes(), COLL_ATTR_GROUND | kEveryone);
    ASSERT_TRUE(up.HasHit());
    ExpectNear(up.GetHitPoint(), Vector3(10, -40, 10));  // from below, the block comes first
    EXPECT_EQ(up.GetHitAttributes(), COLL_ATTR_WALL | kEveryone);
    ASSERT_TRUE(grouped.HasHit());
    ExpectNear(grouped.GetHitPoint(), up.GetHitPoint());  // the first form's ray from below in group 0
}

TEST_F(RayProbes, WithoutAGameWorldAProbeStaysIdle) {
    m_gameWorld.reset();
    CRayProbe probe;
    EXPECT_FALSE(probe.Queue(Vector3(10, 50, 10), Vector3(10, -50, 10), 0));
    EXPECT_EQ(probe.m_state, int32_t(CRayProbe::STATE_IDLE));
    probe.Poll();
    EXPECT_FALSE(probe.IsQueued());
    EXPECT_FALSE(probe.HasHit());
}

}  // namespace
}  // namespace collisiontest
