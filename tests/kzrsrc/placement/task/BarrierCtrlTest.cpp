// Arena fences: the path of each shape with its piece count and default
// heights, the bounds test of path fences, and the fence task over the actor
// manager on a stage of its own — pieces dropped onto the ground one a frame,
// standing as static copies, and the end sequence through to its last state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "../../actor/collision/CollisionTestSupport.h"
#include "GameControl.h"
#include "PlacementState.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TBarrierCtrl.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Vector3;

EnemyPlaceRecord FenceRecord(int16_t type, const Vector3& position, float rotation, uint32_t points,
                             const Vector3& size = Vector3(1, 1, 1)) {
    EnemyPlaceRecord record{};
    record.m_position[0] = position.getX();
    record.m_position[1] = position.getY();
    record.m_position[2] = position.getZ();
    record.m_rotation = rotation;
    record.m_size[0] = size.getX();
    record.m_size[1] = size.getY();
    record.m_size[2] = size.getZ();
    record.m_groupType = type;
    record.m_castId = 12;
    record.m_fencePointCount = points;
    return record;
}

Vector3 NodePoint(const FencePathNode& node) {
    return Vector3(node.m_point[0], node.m_point[1], node.m_point[2]);
}

TEST(BarrierCtrl, APathFenceKnowsTheBoxOfItsTurnedPointsAndHeights) {
    // Turned a quarter: the offset (x, z) lies at (z, -x) from the position.
    const FencePointRecord points[] = {{0, 0, 100, 2000, -100}, {100, 10, 100, 500, -300}};
    const EnemyPlaceRecord record = FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(1000, 5, 0), 1.5707964f, 2);
    TBarrierCtrl fence(nullptr, &record, nullptr, points);
    EXPECT_EQ(fence.m_closed, 0);
    EXPECT_EQ(fence.m_castId, 12);
    EXPECT_EQ(fence.GetPathCount(), 2u);
    ASSERT_EQ(fence.m_boxValid, 1);
    const Vector3 second = fence.GetPathPoint(points[1]);
    EXPECT_NEAR(second.getX(), 1100, 1e-3f);
    EXPECT_NEAR(second.getY(), 15, 1e-3f);
    EXPECT_NEAR(second.getZ(), -100, 1e-3f);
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
    const Row rows[] = {{Vector3(1050, 50, -50), Vector3(1060, 50, -40), 0, true},
                        {Vector3(900, 50, -50), Vector3(990, 50, -50), 0, false},
                        {Vector3(900, 50, -50), Vector3(990, 50, -50), 10, true},
                        {Vector3(1050, 300, -50), Vector3(1050, 250, -50), 30, false},
                        {Vector3(1050, 300, -50), Vector3(1050, 250, -50), 50, true}};
    for (const Row& row : rows) EXPECT_EQ(fence.IsNearBox(row.start, row.end, row.margin), row.near);
}

// The pieces stop at the 28th path record; the box goes no further.
TEST(BarrierCtrl, PathRecordsPastTheLastPieceLeaveTheBoxAlone) {
    std::vector<FencePointRecord> points;
    for (int32_t i = 0; i < TBarrierCtrl::MAX_PATH_RECORDS; ++i) points.push_back({float((i + 1) * 100), 0, 0, 2000, -100});
    points.push_back({30000, 0, 30000, 2000, -100});
    points.push_back({-30000, 0, -30000, 2000, -100});
    const EnemyPlaceRecord record =
        FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(0, 0, 0), 0, uint32_t(points.size()));
    TBarrierCtrl fence(nullptr, &record, nullptr, points.data());
    EXPECT_EQ(fence.GetPathCount(), uint32_t(TBarrierCtrl::MAX_PATH_RECORDS));
    EXPECT_EQ(fence.GetPath().size(), size_t(TBarrierCtrl::MAX_PATH_RECORDS) + 1);
    ASSERT_EQ(fence.m_boxValid, 1);
    EXPECT_NEAR(fence.m_boxMin[0], 0, 1e-3f);
    EXPECT_NEAR(fence.m_boxMax[0], 2800, 1e-3f);
    EXPECT_NEAR(fence.m_boxMin[2], 0, 1e-3f);
    EXPECT_NEAR(fence.m_boxMax[2], 0, 1e-3f);
    EXPECT_FALSE(fence.IsNearBox(Vector3(29990, 50, 29990), Vector3(30010, 50, 30010), 30));
}

TEST(BarrierCtrl, RingsBoxesAndPathFencesWithoutPointsAreAlwaysNear) {
    const FencePointRecord points[] = {{0, 0, 100, 2000, -100}};
    for (int16_t type : {TBarrierCtrl::TYPE_CIRCLE, TBarrierCtrl::TYPE_BOX}) {
        const EnemyPlaceRecord record = FenceRecord(type, Vector3(0, 0, 0), 0, 1);
        TBarrierCtrl fence(nullptr, &record, nullptr, points);
        EXPECT_EQ(fence.m_closed, 1);
        EXPECT_EQ(fence.GetPathCount(), 0u);
        EXPECT_TRUE(fence.IsNearBox(Vector3(1e6f, 0, 0), Vector3(1e6f, 1, 0), 0));
    }
    const EnemyPlaceRecord bare = FenceRecord(TBarrierCtrl::TYPE_PATH_CLOSED, Vector3(0, 0, 0), 0, 0);
    TBarrierCtrl fence(nullptr, &bare, nullptr, nullptr);
    EXPECT_EQ(fence.m_boxValid, 0);
    EXPECT_TRUE(fence.IsNearBox(Vector3(1e6f, 0, 0), Vector3(1e6f, 1, 0), 0));
    EXPECT_TRUE(fence.GetPath().empty()) << "no path records, no path";
    EXPECT_EQ(fence.m_pieceCount, 0);
}

TEST(BarrierCtrl, TheFenceListIsPublishedWhileAPlacementRuns) {
    EXPECT_EQ(GetFenceList(), nullptr);
    CFenceList fences;
    SetFenceList(&fences);
    EXPECT_EQ(GetFenceList(), &fences);
    SetFenceList(nullptr);
    EXPECT_EQ(GetFenceList(), nullptr);
}

// One fence model per 281.574 units of path, at least one: a ring of 20
// segments, a box's perimeter, an open line and a closed triangle.
TEST(BarrierCtrl, PieceCountsFollowThePathLength) {
    struct Row {
        int16_t type;
        Vector3 size;
        std::vector<FencePointRecord> points;
        size_t nodes;
        int32_t pieces;
    };
    // A ring of diameter d has 20 sides of d sin(pi / 20): 3128.7 for 1000,
    // 312.9 for 100.
    const Row rows[] = {
        {TBarrierCtrl::TYPE_CIRCLE, Vector3(1000, 200, 1000), {}, 21, 12},
        {TBarrierCtrl::TYPE_CIRCLE, Vector3(100, 200, 100), {}, 21, 2},
        {TBarrierCtrl::TYPE_CIRCLE, Vector3(0, 0, 0), {}, 21, 1},
        {TBarrierCtrl::TYPE_BOX, Vector3(400, 100, 300), {}, 5, 5},
        {TBarrierCtrl::TYPE_BOX, Vector3(1000, 100, 1000), {}, 5, 15},
        {TBarrierCtrl::TYPE_PATH_OPEN, Vector3(1, 1, 1), {{1000, 0, 0, 300, 0}}, 2, 4},
        // A drawn path stands where the wall test has it, whatever the size.
        {TBarrierCtrl::TYPE_PATH_OPEN, Vector3(0, 0, 0), {{1000, 0, 0, 300, 0}}, 2, 4},
        {TBarrierCtrl::TYPE_PATH_CLOSED, Vector3(1, 1, 1), {{300, 0, 0, 300, 0}, {0, 0, 400, 300, 0}}, 4, 5},
    };
    for (const Row& row : rows) {
        const EnemyPlaceRecord record =
            FenceRecord(row.type, Vector3(50, 0, -20), 0, static_cast<uint32_t>(row.points.size()), row.size);
        TBarrierCtrl fence(nullptr, &record, nullptr, row.points.empty() ? nullptr : row.points.data());
        EXPECT_EQ(fence.GetPath().size(), row.nodes) << row.type;
        EXPECT_EQ(fence.m_pieceCount, row.pieces) << row.type << " " << row.size.getX();
        EXPECT_FLOAT_EQ(fence.GetPath().back().m_fraction, 1.0f);
        if (fence.m_closed) {
            // A closed path ends where it starts.
            const Vector3 d = NodePoint(fence.GetPath().back()) - NodePoint(fence.GetPath().front());
            EXPECT_LT(length(d), 1e-3f);
        }
    }
}

TEST(BarrierCtrl, PiecesSitInTheMiddleAtBothEndsOrAtTheMiddlesOfEqualSpans) {
    struct Row {
        int32_t n;
        std::vector<float> fractions;
    };
    const Row rows[] = {{1, {0.5f}}, {2, {0.25f, 0.75f}}, {3, {0.0f, 0.5f, 1.0f}},
                        {4, {0.125f, 0.375f, 0.625f, 0.875f}}, {5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}}};
    for (const Row& row : rows)
        for (int32_t i = 0; i < row.n; ++i)
            EXPECT_FLOAT_EQ(TBarrierCtrl::GetPieceFraction(i, row.n), row.fractions[size_t(i)]) << row.n << " " << i;
}

TEST(BarrierCtrl, DefaultHeightsAndRaisedNodes) {
    // Ring and box: half the size's height up and down, nodes 30 above the
    // fence's height, scaled by the size around the position.
    const EnemyPlaceRecord ring = FenceRecord(TBarrierCtrl::TYPE_CIRCLE, Vector3(100, 7, 200), 0, 0, Vector3(400, 300, 200));
    TBarrierCtrl circle(nullptr, &ring, nullptr, nullptr);
    for (const FencePathNode& node : circle.GetPath()) {
        EXPECT_FLOAT_EQ(node.m_top, 150.0f);
        EXPECT_FLOAT_EQ(node.m_bottom, -150.0f);
        EXPECT_FLOAT_EQ(node.m_point[1], 37.0f);
    }
    // Angle 0 is straight ahead on z, a quarter turn later at -x.
    EXPECT_NEAR(circle.GetPath()[0].m_point[0], 100.0f, 1e-3f);
    EXPECT_NEAR(circle.GetPath()[0].m_point[2], 300.0f, 1e-3f);
    EXPECT_NEAR(circle.GetPath()[5].m_point[0], -100.0f, 1e-2f);
    EXPECT_NEAR(circle.GetPath()[5].m_point[2], 200.0f, 1e-2f);

    // Path records in tenths; a window under one unit wide becomes a full
    // wall; the position itself takes the first record's heights.
    const FencePointRecord points[] = {{100, 0, 0, 2000, -100}, {200, 0, 0, 50, 0}, {300, 0, 0, 100, 0}};
    const EnemyPlaceRecord line = FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(0, 0, 0), 0, 3);
    TBarrierCtrl open(nullptr, &line, nullptr, points);
    ASSERT_EQ(open.GetPath().size(), 4u);
    const float tops[] = {200, 200, 1500, 1500}, bottoms[] = {-10, -10, -500, -500};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(open.GetPath()[i].m_top, tops[i]) << i;
        EXPECT_FLOAT_EQ(open.GetPath()[i].m_bottom, bottoms[i]) << i;
    }
}

TEST(BarrierCtrl, PointsAlongThePathCarryTheirSegmentsDirectionAndHeights) {
    // Two legs of 100: along x, then along z (the yaw turns offsets: a
    // record at (x, z) lies at (x cos r + z sin r, -x sin r + z cos r)).
    const FencePointRecord points[] = {{0, 0, 100, 400, 0}, {100, 0, 100, 900, -200}};
    const EnemyPlaceRecord line = FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(10, 5, 0), 1.5707964f, 2);
    TBarrierCtrl open(nullptr, &line, nullptr, points);
    struct Row {
        float fraction;
        Vector3 point, direction;
        float top;
    };
    // The position takes the first record's heights; each leg has its start's.
    const Row rows[] = {{0.0f, Vector3(10, 35, 0), Vector3(1, 0, 0), 40},
                        {0.25f, Vector3(60, 35, 0), Vector3(1, 0, 0), 40},
                        {0.75f, Vector3(110, 35, -50), Vector3(0, 0, -1), 40},
                        {1.0f, Vector3(110, 35, -100), Vector3(0, 0, -1), 40}};
    for (const Row& row : rows) {
        Vector3 p(0.0f), d(0.0f);
        float top = 0.0f, bottom = 0.0f;
        ASSERT_TRUE(open.GetPointAt(row.fraction, &p, &d, &top, &bottom));
        collisiontest::ExpectNear(p, row.point, 1e-2f);
        collisiontest::ExpectNear(d, row.direction, 1e-3f);
        EXPECT_FLOAT_EQ(top, row.top) << row.fraction;
    }
    TBarrierCtrl none(nullptr, &line, nullptr, nullptr);
    EXPECT_FALSE(none.GetPointAt(0.5f, nullptr, nullptr, nullptr, nullptr));
}

// --- the task on a stage ----------------------------------------------------

constexpr float kFenceFrame = 1.0f / 60.0f;

// A floor at 0 from -1000 to 1000, a block whose top is at 40 over x 200 to
// 400, and nothing beyond x 1000. Empty fence assets stand for the models.
class FenceOnStage : public collisiontest::CollisionTest {
protected:
    void SetUp() override {
        collisiontest::CollisionTest::SetUp();
        const uint32_t ground = COLL_ATTR_GROUND | collisiontest::kEveryone;
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), ground},
                   {collisiontest::Box(Vector3(300, 20, 0), Vector3(100, 20, 1000)), ground}});
        platform::win32::srand(75);
        m_state.Reset();
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        m_manager->EntryAsset(CHash("fence"), 3);
        m_manager->EntryAsset(CHash("fence_nobone"), 3);
    }
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        collisiontest::CollisionTest::TearDown();
    }

    TBarrierCtrl* AddFence(const EnemyPlaceRecord& record, const FencePointRecord* points = nullptr) {
        m_record = record;
        return static_cast<TBarrierCtrl*>(m_root->AddChild(new TBarrierCtrl(&m_state, &m_record, nullptr, points)));
    }
    void Frame() { m_root->RunRoot(kFenceFrame); }
    int32_t FramesUntilState(TBarrierCtrl* fence, uint8_t state, int32_t limit = 100) {
        for (int32_t i = 0; i < limit; ++i) {
            if (fence->m_state == state) return i;
            Frame();
        }
        return -1;
    }
    TActor* Piece(const char* kind, int32_t i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s:12_%d", kind, i);
        return m_manager->FindActor(CHash(name), 0);
    }
    static bool MotionUpdates(const TActor* actor) {
        return (actor->GetEntity()->GetModel()->GetFlags() & TAcrModel::FLAG_MOTION_UPDATE) != 0;
    }
    static Vector3 Translation(const TActor* actor) {
        const float* m = actor->GetBaseMatrix();
        return Vector3(m[12], m[13], m[14]);
    }

    PlacementState m_state;
    EnemyPlaceRecord m_record{};
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
};

TEST_F(FenceOnStage, PiecesAreMadeOneAFrameAndDroppedOntoTheGroundBelowThePath) {
    // An open line along x at z 0 from -600 to 1400: eight pieces at the
    // middles of eight equal spans of 250; those at 1025 and 1275 are over
    // no ground, the one at 275 stands on the block.
    const FencePointRecord points[] = {{2000, 0, 0, 300, 0}};
    TBarrierCtrl* fence = AddFence(FenceRecord(TBarrierCtrl::TYPE_PATH_OPEN, Vector3(-600, 0, 0), 0, 1), points);
    ASSERT_EQ(fence->m_pieceCount, 8);
    EXPECT_STREQ(fence->m_fenceName, "fence:12");
    EXPECT_STREQ(fence->m_staticName, "fence_nobone:12");
    Frame();  // the task's start
    for (int32_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_CREATING);
        EXPECT_EQ(fence->m_createdCount, frame);
        Frame();
    }
    EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_RISING);
    Frame();
    Frame();
    std::set<float> scales;
    for (int32_t i = 0; i < 8; ++i) {
        const float x = -600.0f + 125.0f + 250.0f * static_cast<float>(i);
        TActor* animated = Piece("fence", i);
        TActor* still = Piece("fence_nobone", i);
        if (x > 1000.0f) {
            EXPECT_EQ(animated, nullptr) << "no ground under piece " << i;
            EXPECT_EQ(still, nullptr) << i;
            continue;
        }
        ASSERT_NE(animated, nullptr) << i;
        ASSERT_NE(still, nullptr) << i;
        const float ground = x >= 200.0f && x <= 400.0f ? 40.0f : 0.0f;
        collisiontest::ExpectNear(Translation(animated), Vector3(x, ground, 0), 0.5f);
        collisiontest::ExpectNear(Translation(still), Translation(animated), 1e-4f);
        // Twice the unit frame times a scale from 0.8 to 1.3, along the path.
        const float* m = animated->GetBaseMatrix();
        const float sx = length(Vector3(m[0], m[1], m[2]));
        EXPECT_GE(sx, 1.6f - 1e-3f);
        EXPECT_LE(sx, 2.6f + 1e-3f);
        EXPECT_GT(m[0], 0.0f) << "the piece faces along the path";
        scales.insert(sx);
    }
    EXPECT_GT(scales.size(), 3u) << "each piece draws its own scale";
}

TEST_F(FenceOnStage, TheFenceStandsAsStaticCopiesAndSinksToItsLastState) {
    TBarrierCtrl* fence = AddFence(FenceRecord(TBarrierCtrl::TYPE_BOX, Vector3(0, 0, 0), 0, 0, Vector3(400, 200, 300)));
    ASSERT_EQ(fence->m_pieceCount, 5);
    ASSERT_EQ(FramesUntilState(fence, TBarrierCtrl::STATE_STANDING), 7) << "start, five pieces, then the rise";
    Frame();
    for (int32_t i = 0; i < 5; ++i) {
        TActor* animated = Piece("fence", i);
        TActor* still = Piece("fence_nobone", i);
        ASSERT_NE(animated, nullptr);
        ASSERT_NE(still, nullptr);
        EXPECT_FALSE(animated->IsShown()) << i;
        EXPECT_TRUE(still->IsShown()) << i;
        EXPECT_FALSE(MotionUpdates(animated));
        EXPECT_FALSE(MotionUpdates(still));
    }
    // It stands until asked to end.
    for (int32_t i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_STANDING);
    EXPECT_FALSE(m_state.IsDone(DONE_FENCE_END, 12));

    fence->RequestEnd();
    EXPECT_EQ(FramesUntilState(fence, TBarrierCtrl::STATE_SINK_START), 3) << "states 4 to 6 pass in three frames";
    Frame();
    EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_SINKING);
    Frame();
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(Piece("fence_nobone", i)->IsShown()) << i;
        EXPECT_TRUE(MotionUpdates(Piece("fence", i))) << i;
    }
    EXPECT_EQ(FramesUntilState(fence, TBarrierCtrl::STATE_FINISHED), 0);
    EXPECT_TRUE(m_state.IsDone(DONE_FENCE_END, 12));
    fence->RequestEnd();
    EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_FINISHED) << "a later end request changes nothing";

    // Deleted by its owner: every piece goes.
    fence->SetState(vor::TASK_FINISHED);
    for (int32_t i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(m_manager->CountActors(CHash("fence:12_0")), 0);
    EXPECT_EQ(m_manager->CountActors(CHash("fence_nobone:12_4")), 0);
}

TEST_F(FenceOnStage, AResultFenceScoresTheFightAndWaitsForItsResultScreen) {
    CGameControl control;
    auto* score = static_cast<TScoreManager*>(m_root->AddChild(new TScoreManager(SCORE_KIND_STORY)));
    ASSERT_NE(score, nullptr);
    EnemyPlaceRecord record = FenceRecord(TBarrierCtrl::TYPE_BOX, Vector3(0, 0, 0), 0, 0, Vector3(100, 100, 100));
    record.m_demoOrResultMode = 2;
    record.m_aiOrSoundFlags = 3;
    TBarrierCtrl* fence = AddFence(record);
    EXPECT_EQ(VariableHandle("$barrier_active").Get(), 1);
    EXPECT_EQ(VariableHandle("$barrier_id").Get(), 12);
    ASSERT_GE(FramesUntilState(fence, TBarrierCtrl::STATE_STANDING), 0);

    int32_t screen = 0;
    CGameControl::SetBarrierResult(&screen);
    fence->RequestEnd();
    Frame();
    EXPECT_EQ(VariableHandle("$barrier_active").Get(), 0) << "the fight's record is closed";
    for (int32_t i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_RESULT) << "held while the result screen is shown";
    CGameControl::SetBarrierResult(nullptr);
    EXPECT_EQ(FramesUntilState(fence, TBarrierCtrl::STATE_FINISHED), 3);
    EXPECT_TRUE(m_state.IsDone(DONE_FENCE_END, 12));
}

}  // namespace
