// The ground-probe set of a moving character: the ceiling it may not rise
// through, the walls it stops a radius before with the slide along them, the
// side probes that push it off what they meet a step later, and which
// surfaces count for which actor.
#include <cmath>

#include "../collision/CollisionTestSupport.h"
#include "GroundProbe.h"

namespace collisiontest {
namespace {

constexpr float kRadius = 30.0f;
constexpr float kCentre = 60.0f;

// A floor; a thin wall whose face is at x = 189.75; a thin cliff whose face
// is at z = 299.75 for x in -400..-200; a roof whose underside is at y = 80
// over x in -700..-600; the same over x in -900..-800 flagged as ground.
class GroundProbes : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone},
                   {Box(Vector3(190, 100, 0), Vector3(0.25f, 100, 500)), COLL_ATTR_WALL | kEveryone},
                   {Box(Vector3(-300, 100, 300), Vector3(100, 100, 0.25f)), COLL_ATTR_CLIFF | kEveryone},
                   {Box(Vector3(-650, 90, 0), Vector3(50, 10, 50)), COLL_ATTR_ROOF | kEveryone},
                   {Box(Vector3(-850, 90, 0), Vector3(50, 10, 50)), COLL_ATTR_GROUND | kEveryone}});
        m_probe.Setup(kRadius, kCentre);
        m_probe.m_attributeMask = CGroundProbe::OTHER_MASK;
    }

    // A step from start by the horizontal movement, facing along it.
    void Move(const Vector3& start, const Vector3& movement, const Vector3& facing = Vector3(1, 0, 0)) {
        const bool moving = lengthSqr(movement) > 0.0f;
        m_reach = (moving ? normalize(movement) : facing) * kRadius;
        m_target = start + movement + Vector3(0, kRadius, 0);
        m_probe.ResolveMove(start, m_target, m_reach);
    }

    CGroundProbe m_probe;
    Vector3 m_reach{0.0f, 0.0f, 0.0f};
    Vector3 m_target{0.0f, 0.0f, 0.0f};
};

TEST_F(GroundProbes, InTheOpenTheBodyReachesItsTarget) {
    Vector3 reach(30, 5, 0);
    m_probe.ResolveMove(Vector3(0, 0, 0), Vector3(50, 30, 0), reach);
    EXPECT_EQ(reach.getY(), 0.0f) << "the caller's reach loses its height";
    ExpectNear(m_probe.m_stopPosition, Vector3(50, 30, 0));
    ExpectNear(m_probe.m_slideVector, Vector3(0, 0, 0));
    EXPECT_EQ(m_probe.m_wallBits, 0u);
    ExpectNear(m_probe.m_ceilingPoint, Vector3(0, 2 * kCentre - kRadius + 1, 0));
    EXPECT_NE(m_probe.m_options & CGroundProbe::OPTION_SIDE_PROBES_QUEUED, 0);
    EXPECT_EQ(m_probe.m_groundRayLift, 1.1f);
}

TEST_F(GroundProbes, TheCeilingStopsBelowARoofButIgnoresGroundAbove) {
    Move(Vector3(-650, 0, 0), Vector3(0, 0, 0));
    ExpectNear(m_probe.m_ceilingPoint, Vector3(-650, 0.95f * 80, 0));
    // The side probes of the centre height start no higher than the ceiling.
    EXPECT_NEAR(m_probe.m_probeStarts[8].getY(), 0.95f * 80, 1e-3f);
    EXPECT_NEAR(m_probe.m_probeStarts[4].getY(), kRadius + kRadius, 1e-3f);
    EXPECT_NEAR(m_probe.m_probeStarts[0].getY(), kRadius + 1, 1e-3f);

    Move(Vector3(-850, 0, 0), Vector3(0, 0, 0));
    ExpectNear(m_probe.m_ceilingPoint, Vector3(-850, 2 * kCentre - kRadius + 1, 0));
}

TEST_F(GroundProbes, AWallStopsTheBodyARadiusAwayAndTheRestSlidesAlongIt) {
    Move(Vector3(150, 0, 0), Vector3(100, 0, 50));
    // Hit at x = 189.75, z = 19.875 on the way to the reach's end; the body
    // ends a radius from the wall along its normal.
    ExpectNear(m_probe.m_stopPosition, Vector3(159.75f, kRadius, 4.875f));
    ExpectNear(m_probe.m_slideVector, Vector3(0, 0, 45.125f));
    EXPECT_EQ(m_probe.m_wallBits, COLL_ATTR_WALL | kEveryone);
    // The slide probe runs from the stop position along the slide.
    ExpectNear(m_probe.m_probeStarts[CGroundProbe::SLIDE_PROBE], m_probe.m_stopPosition);
    ExpectNear(m_probe.m_probeEnds[CGroundProbe::SLIDE_PROBE], m_probe.m_stopPosition + Vector3(0, 0, 45.125f));

    // A surface the actor's mask does not meet is no wall.
    m_probe.m_attributeMask = COLL_ATTR_BARRIER;
    Move(Vector3(150, 0, 0), Vector3(100, 0, 50));
    ExpectNear(m_probe.m_stopPosition, Vector3(250, kRadius, 50));
    EXPECT_EQ(m_probe.m_wallBits, 0u);
}

TEST_F(GroundProbes, SideProbesPushOnlyOnceAfterTheirStep) {
    Move(Vector3(0, 0, 0), Vector3(0, 0, 0));
    Vector3 movement(0.0f);
    m_probe.ApplySideProbes(movement);
    ExpectNear(movement, Vector3(0, 0, 0), 1e-6f);
    EXPECT_NE(m_probe.m_options & CGroundProbe::OPTION_SIDE_PROBES_QUEUED, 0) << "still waiting for the step";

    Step();
    m_probe.ApplySideProbes(movement);
    // Probes that meet nothing push nothing, though their four directions
    // are not exact quarter turns.
    EXPECT_NE(std::sin(1.57f) + std::sin(3.0f * 1.57f), 0.0f);
    EXPECT_EQ(movement.getX(), 0.0f);
    EXPECT_EQ(movement.getY(), 0.0f);
    EXPECT_EQ(movement.getZ(), 0.0f);
    for (int i = 0; i < 4; ++i) {
        ExpectNear(m_probe.m_probeEnds[i] - m_probe.m_probeStarts[i],
                   Vector3(std::sin(float(i) * 1.57f) * kRadius, 0, std::cos(float(i) * 1.57f) * kRadius), 1e-4f);
    }
    EXPECT_EQ(m_probe.m_options & CGroundProbe::OPTION_SIDE_PROBES_QUEUED, 0);
    const Vector3 once = movement;
    m_probe.ApplySideProbes(movement);
    ExpectNear(movement, once, 1e-6f);

    // A player's probes reach half as far again; a cancelled batch pushes nothing.
    m_probe.m_options = CGroundProbe::OPTION_PLAYER;
    m_probe.m_attributeMask = CGroundProbe::PLAYER_MASK;
    Move(Vector3(0, 0, 0), Vector3(0, 0, 0));
    EXPECT_NEAR(length(m_probe.m_probeEnds[0] - m_probe.m_probeStarts[0]), kRadius * 1.5f, 1e-3f);
    m_probe.CancelSideProbes();
    Step();
    movement = Vector3(0.0f);
    m_probe.ApplySideProbes(movement);
    ExpectNear(movement, Vector3(0, 0, 0), 1e-6f);
}

TEST_F(GroundProbes, ACliffPushesAGroundedActorWithGravityButNotOneInMidAir) {
    auto push = [&](uint8_t options) {
        m_probe.m_options = options;
        Move(Vector3(-300, 0, 280), Vector3(0, 0, 0));
        Step();
        Vector3 movement(0.0f);
        m_probe.ApplySideProbes(movement);
        return movement;
    };
    const Vector3 inAir = push(CGroundProbe::OPTION_GRAVITY);
    const Vector3 grounded = push(CGroundProbe::OPTION_GRAVITY | CGroundProbe::OPTION_ON_GROUND);
    ExpectNear(inAir, Vector3(0, 0, 0), 1e-6f);
    // The +z probe of each height stops at the cliff: 10.25 short, a tenth of it each.
    ExpectNear(grounded, Vector3(0, 0, -3 * 0.1f * 10.25f), 1e-2f);
}

TEST(GroundProbeRule, WhichSurfacesCountForWhichActor) {
    using P = CGroundProbe;
    struct Row {
        uint8_t options;
        uint32_t mask;
        uint32_t bits;
        bool counts;
    };
    const uint32_t other = P::OTHER_MASK, player = P::PLAYER_MASK;
    const uint32_t cliff = COLL_ATTR_CLIFF | kEveryone;
    const Row rows[] = {
        {0, other, COLL_ATTR_WALL | kEveryone, true},
        {0, other, COLL_ATTR_WALL | COLL_ATTR_PLAYER, false},  // shares no bit with the mask
        {0, player, COLL_ATTR_WALL | COLL_ATTR_PLAYER, true},
        {0, other, COLL_ATTR_CAM | kEveryone, false},
        {0, other, COLL_ATTR_BARRIER, true},
        {0, other, COLL_ATTR_LOSTPARTS, false},
        {0, other, COLL_ATTR_ROOF | COLL_ATTR_NONE_PLAYER, true},
        {P::OPTION_GRAVITY, other, cliff, false},
        {P::OPTION_ON_GROUND, other, cliff, false},
        {P::OPTION_ON_GROUND | P::OPTION_GRAVITY, other, cliff, true},
        {P::OPTION_PLAYER, player, cliff, false},
        {P::OPTION_PLAYER | P::OPTION_ON_GROUND, player, cliff, true},
        {P::OPTION_PLAYER, player, cliff | COLL_ATTR_WALL, true},
        {P::OPTION_GRAVITY, other, cliff | COLL_ATTR_WALL, false},
    };
    for (const Row& row : rows) {
        CGroundProbe probe;
        probe.m_options = row.options;
        probe.m_attributeMask = row.mask;
        EXPECT_EQ(probe.Counts(row.bits), row.counts)
            << std::hex << "options " << int(row.options) << " mask " << row.mask << " bits " << row.bits;
    }
}

TEST(GroundProbeRule, SetupGivesTheProbeHeights) {
    CGroundProbe probe;
    EXPECT_EQ(probe.m_radius, 1.0f);
    EXPECT_EQ(probe.m_pushFactor, 0.1f);
    probe.Setup(25.0f, 70.0f);
    const float heights[] = {1.0f, 25.0f, 70.0f};
    for (int k = 0; k < CGroundProbe::HEIGHT_COUNT; ++k) {
        EXPECT_EQ(probe.m_heightList[k], heights[k]);
        ExpectNear(probe.m_probeHeights[k], Vector3(0, heights[k], 0), 0.0f);
    }
}

}  // namespace
}  // namespace collisiontest
