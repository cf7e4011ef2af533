// The drop rolls of a defeated enemy's record: item pairs tried in order with
// a draw only for the kinds that can drop, the orb chance by difficulty and
// the points tiers, and the current member's rings that double chances or
// raise amounts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "EnemySpawn.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "win32/Win32Crt.h"

namespace {

// Rolls item and orb drops on a spawn record whose parameters each test fills in. The rolls also
// read shared game state: the difficulty, the rings and the points. SetUp therefore saves the
// difficulty and rings, and TearDown puts them back for later tests. Chances are made repeatable
// by seeding the same random generator the rolls draw from, so two rolls with one seed differ only
// by the ring worn. The closing test checks the starting values and removal of spawn records
// without the fixture.
class EnemyDrops : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(m_rings, CGameControl::GetPlayerStatus()->m_rings, sizeof m_rings);
        m_difficulty = VariableHandle("$difficulty").Get();
        // Difficulty 2 selects entry 2 of m_orbChances, the one the orb tests set.
        VariableHandle("$difficulty").Set(2);
        m_record.Clear();
        m_record.m_state = SPAWN_ALIVE;
        m_record.m_param = &m_param;
    }
    void TearDown() override {
        std::memcpy(CGameControl::GetPlayerStatus()->m_rings, m_rings, sizeof m_rings);
        VariableHandle("$difficulty").Set(m_difficulty);
    }
    static void Ring(int32_t ring) { CGameControl::GetPlayerStatus()->m_rings[1] = ring; }
    // The first seed whose first draw of 0-99 lies in [low, high].
    static uint32_t SeedDrawing(int32_t low, int32_t high) {
        // The search uses up the draw it was looking for, so callers seed again with the result
        // before rolling. The range must overlap 0-99, or the loop never ends.
        for (uint32_t seed = 1;; ++seed) {
            platform::win32::srand(seed);
            const int32_t r = platform::win32::rand() % 100;
            if (r >= low && r <= high) return seed;
        }
    }

    CGameControl m_control;
    EnemyParamRecord m_param{};
    EnemySpawnRecord m_record;
    int32_t m_rings[3] = {};
    int32_t m_difficulty = 0;
};

TEST_F(EnemyDrops, TheFirstWinningPairOfADroppableKindIsTheItem) {
    // Kinds 0 and 25 cannot drop and draw nothing; 2 at 0 % loses, 5 at 100 % wins.
    m_param.m_itemDrops[0] = {0, 100};
    m_param.m_itemDrops[1] = {25, 100};
    m_param.m_itemDrops[2] = {2, 0};
    m_param.m_itemDrops[3] = {5, 100};
    platform::win32::srand(3);
    EXPECT_EQ(m_record.RollItemDrop(), 5);
    // If the roll drew twice, this is the third number of seed 3. Seeding again and discarding two
    // numbers must lead to the same value; a draw spent on kind 0 or 25 would shift it.
    const int32_t next = platform::win32::rand();
    platform::win32::srand(3);
    platform::win32::rand();
    platform::win32::rand();
    EXPECT_EQ(next, platform::win32::rand()) << "two draws, for the two droppable kinds";

    m_param.m_itemDrops[3] = {5, 0};
    EXPECT_EQ(m_record.RollItemDrop(), 0) << "nothing won";
    m_record.m_param = nullptr;
    EXPECT_EQ(m_record.RollItemDrop(), 0) << "no parameter record";
}

TEST_F(EnemyDrops, Ring7DoublesTheItemChances) {
    m_param.m_itemDrops[0] = {4, 40};
    // The other pairs are zeroed and kind 0 draws nothing, so this one draw decides. A draw of 55,
    // say, is not below 40 but is below the doubled 80.
    const uint32_t seed = SeedDrawing(40, 79);
    platform::win32::srand(seed);
    EXPECT_EQ(m_record.RollItemDrop(), 0) << "a draw of 40-79 loses at 40 %";
    Ring(7);
    platform::win32::srand(seed);
    EXPECT_EQ(m_record.RollItemDrop(), 4) << "and wins at 80 %";
}

TEST_F(EnemyDrops, TheOrbComesByTheDifficultysChanceElseByThePointsTier) {
    // At 100 % the chance always wins, giving kind 15 with amount 0, and the tiers are not used
    // even though they are filled in.
    m_param.m_orbChances[2] = 100;
    m_param.m_orbTiers[0] = {30, 1000, 16};
    m_param.m_orbTiers[1] = {20, 500, 17};
    m_param.m_orbTiers[2] = {10, 100, 18};
    int32_t kind = -1, amount = -1;
    EXPECT_TRUE(m_record.RollOrbDrop(&kind, &amount));
    EXPECT_EQ(kind, 15);
    EXPECT_EQ(amount, 0);

    m_param.m_orbChances[2] = 0;
    struct Case {
        float m_points;
        int32_t m_ring;
        bool m_drops;
        int32_t m_kind;
        int32_t m_amount;
    };
    // A tier holds amount, points needed and kind, and the first one reached wins: 1500 also meets
    // 500 and 100 but takes 16. Exactly 100 points still reach the last tier. Ring 9 adds a tenth,
    // 20 to 22 and 10 to 11. At 99 points the outputs are reset to 0 rather than keeping the
    // previous case's 18 and 11.
    const Case cases[] = {
        {1500.0f, 0, true, 16, 30}, {600.0f, 0, true, 17, 20}, {600.0f, 9, true, 17, 22},
        {100.0f, 9, true, 18, 11},  {99.0f, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_points);
        CGameControl::GetData()->m_points = c.m_points;
        Ring(c.m_ring);
        EXPECT_EQ(m_record.RollOrbDrop(&kind, &amount), c.m_drops);
        EXPECT_EQ(kind, c.m_kind);
        EXPECT_EQ(amount, c.m_amount);
    }
}

TEST_F(EnemyDrops, Ring10DoublesTheOrbChance) {
    m_param.m_orbChances[2] = 30;
    // Ring 10 turns 30 % into 60 %, so a draw of 30-59 loses without it and wins with it.
    const uint32_t seed = SeedDrawing(30, 59);
    int32_t kind = 0, amount = 0;
    platform::win32::srand(seed);
    EXPECT_FALSE(m_record.RollOrbDrop(&kind, &amount)) << "no tier and a losing draw";
    Ring(10);
    platform::win32::srand(seed);
    EXPECT_TRUE(m_record.RollOrbDrop(&kind, &amount));
    EXPECT_EQ(kind, 15);
}

// Chances and amounts near the int32 limit: the rings that double a chance or
// add a tenth to an amount do not run past it.
TEST_F(EnemyDrops, ARingDoesNotRunAChanceOrAmountPastTheInt32Limit) {
    // No seed is needed, since a chance this high beats every draw of 0-99. Doubled with
    // wraparound it would become -2 and lose them all.
    m_param.m_itemDrops[0] = {4, INT32_MAX};
    Ring(7);
    EXPECT_EQ(m_record.RollItemDrop(), 4);
    m_param.m_orbChances[2] = INT32_MAX;
    Ring(10);
    int32_t kind = 0, amount = 0;
    EXPECT_TRUE(m_record.RollOrbDrop(&kind, &amount));
    EXPECT_EQ(kind, 15);
    m_param.m_orbChances[2] = 0;
    // With 0 points needed, the tier does not depend on the points an earlier test left behind.
    m_param.m_orbTiers[0] = {INT32_MAX, 0, 16};
    Ring(9);
    EXPECT_TRUE(m_record.RollOrbDrop(&kind, &amount));
    EXPECT_EQ(kind, 16);
    // A tenth more would be about 2.36 billion, which wraps to a negative number. The bound
    // catches that without fixing the exact value at the limit.
    EXPECT_GT(amount, 2000000000);
}

TEST(EnemyRequests, PlacementAndGroupRequestsStartAliveAndUnbound) {
    const float at[3] = {1.0f, 2.0f, 3.0f};
    const EnemySpawnRecord placed = EnemySpawnRecord::FromPlacement("Enemy:4:Group:2:No:1", 4, 2, 9, 1, 0.5f, at);
    EXPECT_STREQ(placed.m_name, "Enemy:4:Group:2:No:1");
    EXPECT_EQ(placed.m_state, SPAWN_ALIVE);
    EXPECT_EQ(placed.m_spawnNumber, 4);
    EXPECT_EQ(placed.m_groupKey, 2);
    EXPECT_EQ(placed.m_value, 9);
    EXPECT_EQ(placed.m_number, 1);
    // The actor index starts at 0 and does not follow the number, which is 1 here.
    EXPECT_EQ(placed.m_actorIndex, 0);
    EXPECT_EQ(placed.m_yaw, 0.5f);
    EXPECT_EQ(placed.m_position[2], 3.0f);
    EXPECT_EQ(placed.m_maxHp, 1.0f);
    EXPECT_EQ(placed.m_param, nullptr);
    EXPECT_EQ(placed.m_qtkPoints[0], -1);

    // For a group member the last argument sets both the number and the actor index, while the
    // group key and value stay at -1.
    const EnemySpawnRecord member = EnemySpawnRecord::ForGroupMember("enemy7", 7, 2);
    EXPECT_EQ(member.m_state, SPAWN_ALIVE);
    EXPECT_EQ(member.m_groupKey, -1);
    EXPECT_EQ(member.m_value, -1);
    EXPECT_EQ(member.m_number, 2);
    EXPECT_EQ(member.m_actorIndex, 2);
    EXPECT_EQ(member.m_position[0], 0.0f);

    // Removal leaves a free record free.
    EnemySpawnRecord free;
    free.Clear();
    free.OnRemoved();
    EXPECT_EQ(free.m_state, SPAWN_FREE);
    // A copy is removed, so member itself stays alive. A record in use becomes released, not free.
    EnemySpawnRecord used = member;
    used.OnRemoved();
    EXPECT_EQ(used.m_state, SPAWN_RELEASED);
}

}  // namespace
