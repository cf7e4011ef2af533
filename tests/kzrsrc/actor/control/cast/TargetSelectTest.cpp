// The player's lock-on candidates: enemies in her front cone and line of
// sight, or near and in the camera's view, scored by distance, angle,
// nearness and being a boss, the five best kept best first; and the
// camera's view of an actor's box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CastTestSupport.h"
#include "EnemySpawn.h"
#include "PersonTargetSelect.h"

namespace casttest {
namespace {

constexpr float kSearch = 3500.0f;  // a heroine's search range

class TargetSelect : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        // The floor, and a camera-blocking wall across +x at x = 1000.
        LoadStage({{kzrtools::StageFloor(-5000, -5000, 5000, 5000, 0), COLL_ATTR_GROUND},
                   {Box(Vector3(1000, 500, 0), Vector3(0.25f, 500, 3000)), COLL_ATTR_CAM | COLL_ATTR_WALL}});
        // Everything within 3000 of the origin is in view.
        m_gameWorld->m_camera.m_viewProjectionMatrix =
            Vectormath::Aos::Matrix4::scale(Vector3(1.0f / 3000.0f, 1.0f / 3000.0f, 1.0f / 3000.0f));
        m_heroine = m_set->Place(m_set->AddKind(CastParam(1)), 1, 0, 0, 0, 0.0f);
    }

    // An enemy of the kind with a spawn record (a boss when marked).
    TAcrCoreChara* Enemy(int32_t kind, float x, float z, bool spawned = true, bool boss = false) {
        TAcrCoreChara* enemy = m_set->Place(m_set->AddKind(CastParam(kind)), 2, x, 0, z);
        if (spawned) {
            m_records.push_back(std::make_unique<EnemySpawnRecord>());
            m_records.back()->m_bossMark = boss ? 1 : 0;
            m_records.back()->m_maxHp = m_records.back()->m_hp = 100.0f;
            enemy->SetSpawnRecord(m_records.back().get());
        }
        return enemy;
    }

    TAcrCoreChara* m_heroine = nullptr;
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_records;
};

TEST_F(TargetSelect, TheFiveBestOfSixStayBestFirst) {
    std::vector<TAcrCoreChara*> enemies;
    for (float z : {2000.0f, 500.0f, 3000.0f, 1500.0f, 1000.0f, 2500.0f}) enemies.push_back(Enemy(40, 0, z));
    CPersonTargetSelect select(m_heroine);
    for (TAcrCoreChara* enemy : enemies) EXPECT_FALSE(select.Visit(enemy->GetActor())) << "the walk never stops";
    ASSERT_EQ(select.GetCount(), 5);
    const float expected[] = {500.0f, 1000.0f, 1500.0f, 2000.0f, 2500.0f};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(select.GetCandidate(i)->GetPhysics()->GetPosition()[2], expected[i]) << i;
        EXPECT_NEAR(select.GetScore(i), 1.0f - expected[i] / kSearch, 1e-5f) << i;
    }
    EXPECT_EQ(select.GetCandidate(5), select.GetCandidate(0)) << "taken modulo the count";
    EXPECT_EQ(CPersonTargetSelect(m_heroine).GetCandidate(0), nullptr);
}

TEST_F(TargetSelect, AnEqualScoreGoesAfterTheOneAlreadyThere) {
    TAcrCoreChara* left = Enemy(40, -300, 1000);
    TAcrCoreChara* right = Enemy(40, 300, 1000);
    CPersonTargetSelect select(m_heroine);
    select.Visit(left->GetActor());
    select.Visit(right->GetActor());
    ASSERT_EQ(select.GetCount(), 2);
    EXPECT_FLOAT_EQ(select.GetScore(0), select.GetScore(1));
    EXPECT_EQ(select.GetCandidate(0), left);
    EXPECT_EQ(select.GetCandidate(1), right);
}

// The best scores behind the camera wall are passed over: the five that
// remain come best first, whatever the visiting order.
TEST_F(TargetSelect, TheBestBehindTheWallLeaveTheirSlotsToTheRest) {
    std::vector<TAcrCoreChara*> order;
    for (float z : {3000.0f, 2200.0f, 3200.0f, 2600.0f}) order.push_back(Enemy(40, 0, z));
    order.push_back(Enemy(40, 1100, 1100));  // behind the wall, scored above every other
    for (float z : {2800.0f, 2400.0f}) order.push_back(Enemy(40, 0, z));
    order.push_back(Enemy(40, 1200, 1200));  // behind the wall too
    CPersonTargetSelect select(m_heroine);
    for (TAcrCoreChara* enemy : order) select.Visit(enemy->GetActor());
    ASSERT_EQ(select.GetCount(), 5);
    const float expected[] = {2200.0f, 2400.0f, 2600.0f, 2800.0f, 3000.0f};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(select.GetCandidate(i)->GetPhysics()->GetPosition()[2], expected[i]) << i;
        EXPECT_NEAR(select.GetScore(i), 1.0f - expected[i] / kSearch, 1e-5f) << i;
    }
}

// Enemies visited after the candidates were read join them as if all had
// been visited at once; an equal score still goes after the earlier one.
TEST_F(TargetSelect, VisitsAfterAReadRankWithTheEarlierOnes) {
    TAcrCoreChara* far = Enemy(40, 0, 3000);
    TAcrCoreChara* left = Enemy(40, -300, 1000);
    CPersonTargetSelect select(m_heroine);
    select.Visit(far->GetActor());
    select.Visit(left->GetActor());
    ASSERT_EQ(select.GetCount(), 2);
    TAcrCoreChara* right = Enemy(40, 300, 1000);
    TAcrCoreChara* nearest = Enemy(40, 0, 500);
    select.Visit(right->GetActor());
    select.Visit(nearest->GetActor());
    ASSERT_EQ(select.GetCount(), 4);
    EXPECT_EQ(select.GetCandidate(0), nearest);
    EXPECT_EQ(select.GetCandidate(1), left);
    EXPECT_EQ(select.GetCandidate(2), right);
    EXPECT_EQ(select.GetCandidate(3), far);
}

// Outside the cone or behind a camera wall only a near enemy in view is a
// candidate, scored its nearness bonus (and 0.3 for a boss); some are never.
TEST_F(TargetSelect, WhoIsACandidateAndForHowMuch) {
    struct Case {
        const char* m_name;
        int32_t m_kind;
        float m_x, m_z;
        bool m_spawned, m_boss;
        float m_near;
        bool m_candidate;
        float m_score;
    };
    const float ahead = 1.0f - 1500.0f / kSearch;
    // In the cone but behind the wall: its own distance and angle count.
    const float walled = (1.0f - std::sqrt(2.0f) * 1500.0f / kSearch) * std::sqrt(0.5f) + 0.1f;
    const Case cases[] = {
        {"ahead", 40, 0, 1500, true, false, 0, true, ahead},
        {"ahead and near", 40, 0, 1500, true, false, 2000, true, ahead + 0.1f},
        {"a boss ahead", 40, 0, 1500, true, true, 0, true, ahead + 0.3f},
        {"beside, near", 40, -300, 0, true, false, 1000, true, 0.1f},
        {"a boss beside, near", 40, -300, 0, true, true, 1000, true, 0.4f},
        {"beside, not near", 40, -300, 0, true, false, 200, false, 0},
        {"behind the wall", 40, 1500, 1500, true, false, 0, false, 0},
        {"behind the wall, near", 40, 1500, 1500, true, false, 2500, true, walled},
        {"out of view, near", 40, 0, -3300, true, false, 5000, false, 0},
        {"no spawn record", 40, 0, 1500, false, false, 0, false, 0},
        {"kind 93", 93, 0, 1500, true, false, 0, false, 0},
        {"kind 94", 94, 0, 1500, true, false, 0, false, 0},
        {"kind 95", 95, 0, 1500, true, false, 0, false, 0},
        {"kind 96", 96, 0, 1500, true, false, 0, false, 0},
        {"kind 97", 97, 0, 1500, true, false, 0, true, ahead},
        {"beyond the search range", 40, 0, 3600, true, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* enemy = Enemy(c.m_kind, c.m_x, c.m_z, c.m_spawned, c.m_boss);
        CPersonTargetSelect select(m_heroine);
        select.SetNearRange(c.m_near);
        select.Visit(enemy->GetActor());
        ASSERT_EQ(select.GetCount(), c.m_candidate ? 1 : 0);
        if (c.m_candidate) {
            EXPECT_EQ(select.GetCandidate(0), enemy);
            EXPECT_NEAR(select.GetScore(0), c.m_score, 1e-5f);
        }
        enemy->RequestHide();
    }
}

TEST_F(TargetSelect, AnActorIsInViewWhileAnyCornerOfItsBoxIs) {
    EXPECT_TRUE(m_heroine->GetActor()->IsInView());
    CastSet::Move(m_heroine, 2999, 0, 0);
    EXPECT_TRUE(m_heroine->GetActor()->IsInView());
    CastSet::Move(m_heroine, 3001, 0, 0);
    EXPECT_FALSE(m_heroine->GetActor()->IsInView());
    CastSet::Move(m_heroine, 0, 0, -3001);
    EXPECT_FALSE(m_heroine->GetActor()->IsInView());
    m_gameWorld.reset();
    CastSet::Move(m_heroine, 0, 0, 0);
    EXPECT_FALSE(m_heroine->GetActor()->IsInView()) << "no camera without a game world";
}

}  // namespace
}  // namespace casttest
