// Lines against standing fences: the nearest crossing of an edge whose
// height window holds the line's end, an open fence's reach past its end
// posts, a closed fence's edge back to its origin, and the ground probe
// stopped by a fence as by a barrier wall.
#include "../collision/CollisionTestSupport.h"
#include "FenceHit.h"
#include "GroundProbe.h"
#include "TBarrierCtrl.h"

namespace collisiontest {
namespace {

EnemyPlaceRecord FenceRecord(int16_t type, const Vector3& position, float rotation, uint32_t points) {
    EnemyPlaceRecord record{};
    record.m_position[0] = position.getX();
    record.m_position[1] = position.getY();
    record.m_position[2] = position.getZ();
    record.m_rotation = rotation;
    record.m_groupType = type;
    record.m_fencePointCount = points;
    return record;
}

// Fences published as the enemy placement does, taken down after the test.
class Fences {
public:
    void add(int16_t type, const Vector3& position, float rotation, std::vector<FencePointRecord> points) {
        m_points.push_back(std::make_unique<std::vector<FencePointRecord>>(std::move(points)));
        m_records.push_back(
            std::make_unique<EnemyPlaceRecord>(FenceRecord(type, position, rotation, uint32_t(m_points.back()->size()))));
        m_fences.push_back(std::make_unique<TBarrierCtrl>(nullptr, m_records.back().get(), nullptr, m_points.back()->data()));
        m_list.push_back(m_fences.back().get());
        SetFenceList(&m_list);
    }
    ~Fences() { SetFenceList(nullptr); }

private:
    std::vector<std::unique_ptr<std::vector<FencePointRecord>>> m_points;
    std::vector<std::unique_ptr<EnemyPlaceRecord>> m_records;
    std::vector<std::unique_ptr<TBarrierCtrl>> m_fences;
    CFenceList m_list;
};

// A path past its 28th record stands no fence there: the wall ends where the
// pieces end.
TEST(FenceHit, PostsPastTheLastPieceBlockNothing) {
    Fences fences;
    std::vector<FencePointRecord> posts;
    for (int32_t i = 0; i < 28; ++i) posts.push_back({float((i + 1) * 10), 0, 0, 2000, -100});
    posts.push_back({280, 0, 1000, 2000, -100});
    posts.push_back({280, 0, 2000, 2000, -100});
    fences.add(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(0, 0, 0), 0, posts);
    CFenceHit hit;
    EXPECT_FALSE(hit.TestSegment(Vector3(270, 50, 500), Vector3(290, 50, 500), 30)) << "beyond the 28th post";
    EXPECT_TRUE(hit.TestSegment(Vector3(150, 50, -20), Vector3(150, 50, 20), 30)) << "along the pieces";
}

TEST(FenceHit, AnOpenFenceBlocksALittleBeyondItsEndPosts) {
    Fences fences;
    // Along z = 0 from x = 0 through 100 to 200 (its edges reach from -50 to
    // 250), standing from -10 to 200; lines farther than the window from its
    // box do not reach it.
    fences.add(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(0, 0, 0), 0, {{100, 0, 0, 2000, -100}, {200, 0, 0, 2000, -100}});
    struct Row {
        const char* what;
        Vector3 from, to;
        bool crosses;
        Vector3 crossing, normal;
    };
    const Row rows[] = {
        {"between the posts", Vector3(50, 50, -20), Vector3(50, 50, 20), true, Vector3(50, 50, 0), Vector3(0, 0, -1)},
        {"from the other side", Vector3(150, 20, 30), Vector3(150, 40, -10), true, Vector3(150, 35, 0),
         Vector3(0, 0, 1)},
        {"before the first post", Vector3(-20, 50, -20), Vector3(-20, 50, 20), true, Vector3(-20, 50, 0),
         Vector3(0, 0, -1)},
        {"after the last post", Vector3(220, 50, -20), Vector3(220, 50, 20), true, Vector3(220, 50, 0),
         Vector3(0, 0, -1)},
        {"farther out", Vector3(260, 50, -20), Vector3(260, 50, 20), false, Vector3(0, 0, 0), Vector3(0, 0, 0)},
        {"an end above the fence", Vector3(50, 50, -20), Vector3(50, 250, 20), false, Vector3(0, 0, 0),
         Vector3(0, 0, 0)},
        {"along it", Vector3(10, 50, 0), Vector3(90, 50, 0), false, Vector3(0, 0, 0), Vector3(0, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CFenceHit hit;
        ASSERT_EQ(hit.TestSegment(row.from, row.to, 30), row.crosses);
        EXPECT_EQ(hit.m_flags, row.crosses ? 1u : 0u);
        if (!row.crosses) {
            EXPECT_EQ(hit.m_distance, -1.0f);
            continue;
        }
        ExpectNear(hit.m_crossing, row.crossing);
        ExpectNear(hit.m_normal, row.normal, 1e-5f);
        EXPECT_NEAR(hit.m_distance, length(row.crossing - row.from), 1e-3f);
    }
}

TEST(FenceHit, AClosedFenceReturnsToItsOriginAndTheNearestCrossingWins) {
    Fences fences;
    // Turned a quarter: (1000, 0, 0) -> (1100, 0, 0) -> (1100, 0, -100) -> back.
    const std::vector<FencePointRecord> points = {{0, 0, 100, 2000, -100}, {100, 0, 100, 2000, -100}};
    fences.add(TBarrierCtrl::TYPE_PATH_CLOSED, Vector3(1000, 0, 0), 1.5707964f, points);
    CFenceHit hit;
    // From inside the triangle out through the closing edge.
    ASSERT_TRUE(hit.TestSegment(Vector3(1060, 50, -30), Vector3(1000, 50, -90), 30));
    ExpectNear(hit.m_crossing, Vector3(1045, 50, -45));
    ExpectNear(hit.m_edgeStart, Vector3(1100, 0, -100));
    ExpectNear(hit.m_edgeEnd, Vector3(1000, 0, 0));
    const float r = std::sqrt(0.5f);
    ExpectNear(hit.m_normal, Vector3(r, 0, r), 1e-5f);
    // Through two edges: the one nearer the start.
    ASSERT_TRUE(hit.TestSegment(Vector3(1050, 50, 20), Vector3(1050, 50, -200), 30));
    ExpectNear(hit.m_crossing, Vector3(1050, 50, 0));
    ExpectNear(hit.m_normal, Vector3(0, 0, 1), 1e-5f);

    // The same points as an open line have no closing edge.
    Fences open;
    open.add(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(1000, 0, 0), 1.5707964f, points);
    EXPECT_FALSE(hit.TestSegment(Vector3(1060, 50, -30), Vector3(1000, 50, -90), 30));
}

TEST(FenceHit, OnlyPublishedPathFencesNearTheLineCount) {
    CFenceHit hit;
    EXPECT_FALSE(hit.TestSegment(Vector3(50, 50, -20), Vector3(50, 50, 20), 30)) << "no placement runs";
    Fences fences;
    fences.add(TBarrierCtrl::TYPE_BOX, Vector3(0, 0, 0), 0, {{100, 0, 0, 2000, -100}});
    fences.add(TBarrierCtrl::TYPE_CIRCLE, Vector3(0, 0, 0), 0, {{100, 0, 0, 2000, -100}});
    EXPECT_FALSE(hit.TestSegment(Vector3(50, 50, -20), Vector3(50, 50, 20), 30));
}

// A floor and an open fence along z = 500 from x = -300 to 300.
class FencedGround : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone}});
        m_fences.add(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(-200, 0, 500), 0,
                     {{200, 0, 0, 2000, -100}, {400, 0, 0, 2000, -100}});
        m_probe.Setup(30, 60);
        m_probe.m_attributeMask = CGroundProbe::PLAYER_MASK;
        m_probe.m_options = CGroundProbe::OPTION_PLAYER | CGroundProbe::OPTION_ON_GROUND;
    }
    Fences m_fences;
    CGroundProbe m_probe;
};

TEST_F(FencedGround, AFenceStopsTheBodyAsABarrierWall) {
    Vector3 reach(0, 0, 30);
    m_probe.ResolveMove(Vector3(0, 0, 400), Vector3(0, 30, 500), reach);
    ExpectNear(m_probe.m_stopPosition, Vector3(0, 30, 470));
    EXPECT_EQ(m_probe.m_wallBits, uint32_t(COLL_ATTR_BARRIER));

    // An actor whose mask holds no barrier walks through.
    m_probe.m_attributeMask = COLL_ATTR_PLAYER;
    reach = Vector3(0, 0, 30);
    m_probe.ResolveMove(Vector3(0, 0, 400), Vector3(0, 30, 500), reach);
    ExpectNear(m_probe.m_stopPosition, Vector3(0, 30, 500));
    EXPECT_EQ(m_probe.m_wallBits, 0u);
}

TEST_F(FencedGround, ASideProbeEndsAtTheFenceAndPushesAwayFromIt) {
    m_probe.m_options = CGroundProbe::OPTION_ON_GROUND;  // reach: one radius
    m_probe.m_attributeMask = CGroundProbe::OTHER_MASK;
    Vector3 reach(30, 0, 0);
    m_probe.ResolveMove(Vector3(0, 0, 480), Vector3(0, 30, 480), reach);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m_probe.m_probeEnds[k * 4].getZ(), 500, 1e-3f) << k;
    Step();
    Vector3 movement(0.0f);
    m_probe.ApplySideProbes(movement);
    // Each +z probe reaches 20 instead of 30; the others meet nothing and push nothing.
    ExpectNear(movement, Vector3(0, 0, -3.0f), 1e-3f);
}

}  // namespace
}  // namespace collisiontest
