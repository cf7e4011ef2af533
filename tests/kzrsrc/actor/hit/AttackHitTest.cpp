// Attack tables and the hit pass in a test arena: an attack registered in
// the tables of its target groups hits the bodies of those groups once per
// frame, through every pair of shapes; the default capsule of a body without
// collision rows; single hits and re-hit intervals; a full table; refused
// hits tested again; the clearing of entries; and gimmicks and breakables,
// which take their hits themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "AttackHit.h"
#include "BreakTarget.h"
#include "Bullet.h"
#include "EnemySpawn.h"
#include "Gimmick.h"
#include "../HitArena.h"
#include "ScriptVariables.h"
#include "SkillBarrier.h"

namespace {

constexpr float kHitFrame = 1.0f / 60.0f;

// A shape row: kind (0 sphere, 1 capsule), radius, start and end offsets
// from the actor's world matrix, and the body switch (0 a body shape).
std::string HitShapeRow(int32_t kind, int32_t radius, const float start[3], const float end[3], int32_t notBody) {
    auto f = [](float v) { return std::to_string(v); };
    return HitArenaRow(34, {{0, std::to_string(kind)}, {2, std::to_string(radius)}, {3, f(start[0])}, {4, f(start[1])},
                            {5, f(start[2])}, {8, f(end[0])}, {9, f(end[1])}, {10, f(end[2])},
                            {11, std::to_string(notBody)}});
}

std::string HitSphereRow(int32_t radius, int32_t notBody, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
    const float p[3] = {x, y, z};
    return HitShapeRow(0, radius, p, p, notBody);
}

// An attacker kind: its own group, the attack's target groups and shapes,
// one action "swing" whose type-1 row names collision key 1 and the re-hit
// interval.
std::string HitAttackerText(int32_t group, int32_t kindId, const std::vector<int32_t>& targets,
                            const std::string& attackShapes, int32_t interval = 0,
                            const std::vector<int32_t>& defaultTargets = {}) {
    std::string text = HitArenaParam(40, 170, group, kindId, defaultTargets);
    text += "chunk Collision\nrecord attack 1\n";
    for (int32_t t : targets) text += "row 85 0 " + std::to_string(t) + "\n";
    text += attackShapes;
    text += "chunk Action\nrecord swing\n";
    text += HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {3, std::to_string(interval)}, {11, "10.0"}, {15, "2"}});
    return text;
}

// A defender kind: its group and body shapes (none: no Collision chunk and
// the default capsule of its Param row 87).
std::string HitDefenderText(int32_t group, const std::string& bodyShapes, int32_t radius = 40, int32_t height = 170) {
    std::string text = "chunk Param\nrecord Param\n";
    text += HitArenaRow(0, {{0, std::to_string(radius)}, {1, std::to_string(height)}, {2, std::to_string(group)}, {3, "9"}});
    text += HitArenaRow(87, {{0, std::to_string(radius)}, {1, std::to_string(height)}, {4, "2"}});
    text += "record Param2\n";
    if (!bodyShapes.empty()) text += "chunk Collision\nrecord body 0\n" + bodyShapes;
    return text;
}

struct HitPassFixture : testing::Test {
    void SetUp() override {
        ResetHitTables();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
    }
    void TearDown() override {
        m_arena.reset();
        m_hud.Set(m_savedHud);
        ResetHitTables();
    }
    // Registers the attacker's swing against its targets.
    static bool Swing(TAcrCoreChara* attacker, const HitArenaKind& kind) {
        const uint8_t* record = kind.GetData()->FindRecordByName("swing");
        return attacker->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0));
    }
    // Runs the pass n frames and counts the frames in which the defender was hit.
    static int32_t HitFrames(TAcrCoreChara* defender, int32_t frames) {
        int32_t hits = 0;
        for (int32_t i = 0; i < frames; ++i) {
            UpdateAttackHits(kHitFrame);
            hits += defender->WasHit() ? 1 : 0;
        }
        return hits;
    }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST(HitShapes, PairsTouchByTheirOwnRules) {
    struct Case {
        const char* m_name;
        CHitShape m_a, m_b;
        bool m_hit;
    };
    const Case cases[] = {
        // Spheres compare the squared distance with the sum of the squared radii.
        {"spheres 5.5 apart", {0, {0, 0, 0}, {0, 0, 0}, 3}, {0, {5.5f, 0, 0}, {5.5f, 0, 0}, 4}, false},
        {"spheres 5 apart", {0, {0, 0, 0}, {0, 0, 0}, 3}, {0, {0, 5.0f, 0}, {0, 5.0f, 0}, 4}, true},
        {"spheres 4.9 apart", {0, {0, 0, 0}, {0, 0, 0}, 3}, {0, {0, 0, 4.9f}, {0, 0, 4.9f}, 4}, true},
        {"same centre", {0, {1, 2, 3}, {1, 2, 3}, 3}, {0, {1, 2, 3}, {1, 2, 3}, 4}, true},
        // A sphere and a capsule compare with the sum of the radii.
        {"sphere beside a capsule", {0, {6.9f, 50, 0}, {6.9f, 50, 0}, 3}, {1, {0, 0, 0}, {0, 100, 0}, 4}, true},
        {"sphere past a capsule's end", {0, {0, 107.5f, 0}, {0, 107.5f, 0}, 3}, {1, {0, 0, 0}, {0, 100, 0}, 4}, false},
        {"capsule through a sphere", {1, {-50, 0, 0}, {50, 0, 0}, 1}, {0, {0, 0, 5.9f}, {0, 0, 5.9f}, 5}, true},
        {"capsule beside a sphere", {1, {-50, 0, 0}, {50, 0, 0}, 1}, {0, {0, 0, 6.1f}, {0, 0, 6.1f}, 5}, false},
        // Crossing, skew and parallel capsules.
        {"crossing capsules", {1, {-50, 0, 0}, {50, 0, 0}, 2}, {1, {0, -50, 3.9f}, {0, 50, 3.9f}, 2}, true},
        {"skew capsules apart", {1, {-50, 0, 0}, {50, 0, 0}, 2}, {1, {0, -50, 4.1f}, {0, 50, 4.1f}, 2}, false},
        {"parallel capsules", {1, {0, 0, 0}, {0, 100, 0}, 2}, {1, {3.5f, 50, 0}, {3.5f, 150, 0}, 2}, true},
        {"parallel capsules apart", {1, {0, 0, 0}, {0, 100, 0}, 2}, {1, {4.5f, 50, 0}, {4.5f, 150, 0}, 2}, false},
        {"end to end", {1, {0, 0, 0}, {0, 100, 0}, 2}, {1, {0, 103.5f, 0}, {0, 200, 0}, 2}, true},
        {"point capsule", {1, {0, 0, 0}, {0, 0, 0}, 2}, {1, {3.0f, -50, 0}, {3.0f, 50, 0}, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        float normal[3] = {}, contact[3] = {};
        ASSERT_EQ(TestShapes(c.m_a, c.m_b, normal, contact), c.m_hit);
        if (!c.m_hit) continue;
        EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), 1.0f, 1e-5f);
        for (float v : contact) EXPECT_FALSE(std::isnan(v));
    }
}

TEST(HitShapes, NormalsPointFromTheBodyAndContactsLieOnAShape) {
    float normal[3], contact[3];
    // Two spheres: from A's centre to B's; the contact beyond B's centre.
    ASSERT_TRUE(TestShapes({0, {0, 0, 0}, {0, 0, 0}, 3}, {0, {4, 0, 0}, {4, 0, 0}, 4}, normal, contact));
    EXPECT_FLOAT_EQ(normal[0], 1.0f);
    EXPECT_FLOAT_EQ(contact[0], 8.0f);
    // A sphere against a capsule: from the segment towards the sphere.
    ASSERT_TRUE(TestShapes({0, {5, 50, 0}, {5, 50, 0}, 3}, {1, {0, 0, 0}, {0, 100, 0}, 4}, normal, contact));
    EXPECT_FLOAT_EQ(normal[0], 1.0f);
    EXPECT_FLOAT_EQ(contact[0], 8.0f);
    EXPECT_FLOAT_EQ(contact[1], 50.0f);
    // A capsule against a sphere: from the sphere towards the segment.
    ASSERT_TRUE(TestShapes({1, {-50, 0, 0}, {50, 0, 0}, 1}, {0, {0, 0, 5}, {0, 0, 5}, 5}, normal, contact));
    EXPECT_FLOAT_EQ(normal[2], -1.0f);
    EXPECT_FLOAT_EQ(contact[2], 0.0f);
    // Two capsules: from B's nearest point to A's.
    ASSERT_TRUE(TestShapes({1, {-50, 0, 0}, {50, 0, 0}, 2}, {1, {0, -50, 3}, {0, 50, 3}, 2}, normal, contact));
    EXPECT_FLOAT_EQ(normal[2], -1.0f);
    EXPECT_FLOAT_EQ(contact[2], 1.0f);
}

TEST_F(HitPassFixture, SpheresOfTheArenaHitByTheSquaredRadii) {
    struct Case {
        float m_distance;
        bool m_hit;
    };
    const Case cases[] = {{5.5f, false}, {5.0f, true}, {4.9f, true}, {0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.m_distance);
        ResetHitTables();
        HitArenaKind attackerKind("arena_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(3, 1)));
        HitArenaKind defenderKind("arena_defender", HitDefenderText(3, HitSphereRow(4, 0)));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, c.m_distance, 0.0f, 0.0f);
        ASSERT_TRUE(Swing(attacker, attackerKind));
        EXPECT_EQ(HitFrames(defender, 1), c.m_hit ? 1 : 0);
        EXPECT_EQ(attacker->HasLandedHit(), c.m_hit);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, AttacksReachOnlyTheGroupsTheyTarget) {
    // Groups 0, 5 and 11 keep no tables: nothing there can be hit.
    for (int32_t group = 0; group < HIT_GROUPS; ++group) {
        SCOPED_TRACE(testing::Message() << "group " << group);
        ResetHitTables();
        HitArenaKind attackerKind("group_attacker", HitAttackerText(group == 2 ? 4 : 2, 9, {group}, HitSphereRow(30, 1)));
        HitArenaKind defenderKind("group_defender", HitDefenderText(group, HitSphereRow(30, 0)));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
        const bool listed = group != 0 && group != 5 && group != 11;
        EXPECT_EQ(GetFirstEntityInGroup(group), listed ? defender : nullptr);
        EXPECT_EQ(Swing(attacker, attackerKind), listed);
        EXPECT_EQ(HitFrames(defender, 1), listed ? 1 : 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, BodiesOfTheAttackersOwnGroupAreNotTargeted) {
    HitArenaKind attackerKind("same_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(30, 1)));
    HitArenaKind sameKind("same_defender", HitDefenderText(2, HitSphereRow(30, 0)));
    HitArenaKind otherKind("other_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* same = m_arena->Place(sameKind, 2, 10.0f, 0.0f, 0.0f);
    TAcrCoreChara* other = m_arena->Place(otherKind, 2, -10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Swing(attacker, attackerKind));
    EXPECT_EQ(FindAttackTable(same)->CountEntries(), 0);
    EXPECT_EQ(FindAttackTable(other)->CountEntries(), 1);
    UpdateAttackHits(kHitFrame);
    EXPECT_FALSE(same->WasHit());
    EXPECT_TRUE(other->WasHit());
}

TEST_F(HitPassFixture, SingleHitsLandOnceAndIntervalsAgainAfterTheirFrames) {
    struct Case {
        int32_t m_interval;
        int32_t m_frames;
        int32_t m_hits;
    };
    // Interval 10 at time scale 1.0: hits in frames 0, 10, 20.
    const Case cases[] = {{0, 2, 1}, {0, 30, 1}, {10, 10, 1}, {10, 11, 2}, {10, 21, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.m_interval << " over " << c.m_frames << " frames");
        ResetHitTables();
        HitArenaKind attackerKind("rehit_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(30, 1), c.m_interval));
        HitArenaKind defenderKind("rehit_defender", HitDefenderText(3, HitSphereRow(30, 0)));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
        ASSERT_TRUE(Swing(attacker, attackerKind));
        EXPECT_EQ(HitFrames(defender, c.m_frames), c.m_hits);
        const CAttackHitSlot& slot = FindAttackTable(defender)->GetEntry(ATTACK_ENTRIES - 1).m_slots[0];
        EXPECT_EQ(slot.m_done, c.m_interval == 0 ? 1 : 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, TheHundredAndFirstAttackOnOneDefenderIsDropped) {
    // 101 actions, each its own attack data.
    std::string text = HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord attack 1\nrow 85 0 3\n" + HitSphereRow(30, 1);
    text += "chunk Action\n";
    for (int32_t i = 0; i <= ATTACK_ENTRIES; ++i)
        text += "record swing" + std::to_string(i) + "\n" + HitArenaRow(1, {{1, "30"}, {2, "1"}, {15, "2"}});
    HitArenaKind attackerKind("full_attacker", text);
    HitArenaKind defenderKind("full_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    HitArenaKind spareKind("spare_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < ATTACK_ENTRIES; ++i) {
        const uint8_t* record = attackerKind.GetData()->FindRecordByName(("swing" + std::to_string(i)).c_str());
        ASSERT_TRUE(attacker->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0)));
    }
    EXPECT_EQ(FindAttackTable(defender)->CountEntries(), ATTACK_ENTRIES);
    const uint8_t* last = attackerKind.GetData()->FindRecordByName("swing100");
    EXPECT_FALSE(attacker->EntryAttack(last, nullptr, AcnFindRecordRow(last, 1, 0)));
    EXPECT_EQ(FindAttackTable(defender)->CountEntries(), ATTACK_ENTRIES);
    // Another defender of the group still takes it: only the full table drops it.
    TAcrCoreChara* spare = m_arena->Place(spareKind, 2, -10.0f, 0.0f, 0.0f);
    EXPECT_TRUE(attacker->EntryAttack(last, nullptr, AcnFindRecordRow(last, 1, 0)));
    EXPECT_EQ(FindAttackTable(spare)->CountEntries(), 1);
    EXPECT_EQ(FindAttackTable(defender)->CountEntries(), ATTACK_ENTRIES);
}

TEST_F(HitPassFixture, ABodyWithoutCollisionRowsIsHitThroughItsDefaultCapsule) {
    struct Case {
        float m_y;  // height of the attack sphere (radius 10) at the defender's place, 15 to the side
        bool m_hit;
    };
    // Capsule of radius 40 from the feet up 170: reached within 50 of its axis.
    const Case cases[] = {{0.0f, true}, {100.0f, true}, {215.0f, true}, {225.0f, false}, {-45.0f, true}, {-55.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.m_y);
        ResetHitTables();
        HitArenaKind attackerKind("capsule_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(10, 1, 15.0f, c.m_y, 0.0f)));
        HitArenaKind defenderKind("capsule_defender", HitDefenderText(3, ""));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(Swing(attacker, attackerKind));
        EXPECT_EQ(HitFrames(defender, 1), c.m_hit ? 1 : 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, ARefusedHitLeavesTheSlotToBeTestedAgain) {
    HitArenaKind attackerKind("refuse_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(30, 1)));
    HitArenaKind defenderKind("refuse_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Swing(attacker, attackerKind));
    m_hud.Set(0);  // out of game control: the hit entry refuses
    EXPECT_EQ(HitFrames(defender, 3), 0);
    EXPECT_FALSE(attacker->HasLandedHit());
    m_hud.Set(1);
    EXPECT_EQ(HitFrames(defender, 3), 1);
    EXPECT_TRUE(attacker->HasLandedHit());
}

// A refused contact still acts on the defender (here an up barrier counts
// it), so it must end the slot's tests for the frame: the next defender
// record and the slot's further attack shapes are not tried. Only a record
// whose last test missed lets the pass go on to the next record.
TEST_F(HitPassFixture, ARefusedContactEndsTheSlotsTestsForTheFrame) {
    struct Case {
        const char* m_name;
        std::string m_attackShapes;
        std::string m_bodyRecords;  // empty: no Collision chunk, the default capsule
        int32_t m_perFrame;         // contacts the barrier counts each frame
    };
    const std::string sphere = HitSphereRow(30, 0);
    const std::string far = HitSphereRow(5, 0, 0.0f, 900.0f, 0.0f);
    const Case cases[] = {
        {"two body records", HitSphereRow(30, 1), "record body 0\n" + sphere + "record chest 1\n" + sphere, 1},
        {"two attack shapes", HitSphereRow(30, 1) + HitSphereRow(30, 1, 0.0f, 5.0f, 0.0f), "record body 0\n" + sphere,
         1},
        {"two attack shapes on the default capsule",
         HitSphereRow(30, 1, 0.0f, 50.0f, 0.0f) + HitSphereRow(30, 1, 0.0f, 60.0f, 0.0f), "", 1},
        {"a record whose last shape misses", HitSphereRow(30, 1),
         "record body 0\n" + sphere + far + "record chest 1\n" + sphere, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        ResetHitTables();
        std::string defenderText = HitDefenderText(3, "");
        if (!c.m_bodyRecords.empty()) defenderText += "chunk Collision\n" + c.m_bodyRecords;
        HitArenaKind attackerKind("refused_attacker", HitAttackerText(2, 9, {3}, c.m_attackShapes));
        HitArenaKind defenderKind("refused_defender", defenderText);
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
        ASSERT_TRUE(Swing(attacker, attackerKind));
        defender->StartBarrierEffect(2, 1.0f);  // absorbs 9 hits, the 10th breaks it
        ASSERT_NE(defender->GetBarrier(), nullptr);
        for (int32_t frame = 1; frame <= 3; ++frame) {
            UpdateAttackHits(kHitFrame);
            EXPECT_FALSE(defender->WasHit());
            EXPECT_EQ(defender->GetBarrier()->GetHitsLeft(), 10 - frame * c.m_perFrame) << "frame " << frame;
        }
        EXPECT_EQ(FindAttackTable(defender)->GetEntry(ATTACK_ENTRIES - 1).m_slots[0].m_done, 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, WithoutTargetRowsTheDefaultRecordChoosesTheGroups) {
    // The attack record names no groups; Param record 1 names group 6.
    HitArenaKind attackerKind("default_attacker", HitAttackerText(2, 9, {}, HitSphereRow(30, 1), 0, {6}));
    HitArenaKind defenderKind("default_defender", HitDefenderText(6, HitSphereRow(30, 0)));
    HitArenaKind otherKind("default_other", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    TAcrCoreChara* other = m_arena->Place(otherKind, 2, -10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Swing(attacker, attackerKind));
    UpdateAttackHits(kHitFrame);
    EXPECT_TRUE(defender->WasHit());
    EXPECT_FALSE(other->WasHit());
}

TEST_F(HitPassFixture, EntriesGoWithTheirLineTheirActionAndTheirAttacker) {
    HitArenaKind attackerKind("clear_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(30, 1), 5));
    HitArenaKind defenderKind("clear_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    const uint8_t* record = attackerKind.GetData()->FindRecordByName("swing");
    const uint8_t* line = AcnFindRecordRow(record, 1, 0);
    CAttackTable* table = FindAttackTable(defender);

    ASSERT_TRUE(attacker->EntryAttack(record, nullptr, line));
    RemoveAttackLine(attacker, record, line);
    EXPECT_EQ(HitFrames(defender, 1), 0);  // the entry stays, its slot is gone
    EXPECT_EQ(table->CountEntries(), 1);
    ASSERT_TRUE(attacker->EntryAttack(record, nullptr, line));  // the same entry takes the line again
    EXPECT_EQ(table->CountEntries(), 1);
    EXPECT_EQ(HitFrames(defender, 1), 1);
    ClearAttackEntriesOf(attacker, record);
    EXPECT_EQ(table->CountEntries(), 0);

    ASSERT_TRUE(attacker->EntryAttack(record, nullptr, line));
    EXPECT_EQ(table->CountEntries(), 1);
    attacker->RequestHide();  // leaving the hit lists clears what it made
    EXPECT_EQ(table->CountEntries(), 0);
    EXPECT_EQ(HitFrames(defender, 1), 0);
    defender->RequestHide();
    EXPECT_EQ(FindAttackTable(defender), nullptr);
    EXPECT_EQ(GetFirstEntityInGroup(3), nullptr);
}

}  // namespace

namespace {

TEST_F(HitPassFixture, TheSampleHeroinesComboReachesTheSampleEnemy) {
    struct Case {
        float m_distance;  // the enemy ahead of the heroine
        bool m_hit;
    };
    // The sword reaches 150 ahead with radius 30; the enemy's body is 80 wide.
    const Case cases[] = {{150.0f, true}, {255.0f, true}, {265.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.m_distance);
        ResetHitTables();
        HitArenaKind heroineKind("sample_heroine", SampleActionDataSource("heroine"));
        HitArenaKind enemyKind("sample_enemy", SampleActionDataSource("enemy"));
        TAcrCoreChara* heroine = m_arena->Place(heroineKind, 2, 0.0f, 0.0f, 0.0f);
        TAcrCoreChara* enemy = m_arena->Place(enemyKind, 2, 0.0f, 0.0f, c.m_distance);
        const uint8_t* record = heroineKind.GetData()->FindRecordByName("attack1");
        ASSERT_TRUE(heroine->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0)));
        EXPECT_EQ(HitFrames(enemy, 2), c.m_hit ? 1 : 0);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(HitPassFixture, TheSampleEnemysClawHitsAgainEveryTwentyFrames) {
    HitArenaKind heroineKind("sample_heroine2", SampleActionDataSource("heroine"));
    HitArenaKind enemyKind("sample_enemy2", SampleActionDataSource("enemy"));
    // The heroine's body in group 1, standing in as an enemy that can take hits.
    TAcrCoreChara* heroine = m_arena->Place(heroineKind, 2, 0.0f, 0.0f, 120.0f, 0.0f, false);
    TAcrCoreChara* enemy = m_arena->Place(enemyKind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* record = enemyKind.GetData()->FindRecordByName("swipe");
    ASSERT_TRUE(enemy->EntryAttack(record, nullptr, AcnFindRecordRow(record, 35, 0)));
    EXPECT_EQ(FindAttackTable(enemy)->CountEntries(), 0);  // not its own group
    EXPECT_EQ(HitFrames(heroine, 41), 3);                  // frames 0, 20 and 40
}

}  // namespace

namespace {

TEST_F(HitPassFixture, BulletsHitFromWhereTheyFlyAndAreToldOfTheHit) {
    // The shooter's bullet record: a reaction row (type 49) that stops the
    // bullet, named by cell 26 of its command.
    std::string text = HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord shot 1\nrow 85 0 3\n" + HitSphereRow(20, 1);
    text += "chunk Action\nrecord fire\n" + HitArenaRow(41, {{0, "0"}, {1, "50"}, {2, "1"}});
    text += "chunk Bullet\nrecord shot 50\n" + HitArenaRow(43, {{0, "1"}, {26, "0"}}) + HitArenaRow(49, {{0, "1"}});
    HitArenaKind shooterKind("bullet_shooter", text);
    HitArenaKind defenderKind("bullet_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* shooter = m_arena->Place(shooterKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 1000.0f, 0.0f, 0.0f);
    const uint8_t* launch = shooterKind.FindRow("fire", 41);
    const uint8_t* bulletRecord = AcnGetTableEntry(shooterKind.GetData()->GetChunk(ACN_BULLET), 0);
    CBullet bullet;
    bullet.m_launchRow = launch;
    bullet.m_record = bulletRecord;
    bullet.m_commandRow = AcnFindRecordRow(bulletRecord, 43, 0);
    bullet.m_commandCount = 1;
    bullet.m_position[0] = 500.0f;  // far from the defender: nothing yet

    EXPECT_FALSE(shooter->EntryAttack(nullptr, bullet.GetHitBlock(), nullptr));  // a bullet needs its attack data
    ASSERT_TRUE(shooter->EntryAttack(launch, bullet.GetHitBlock(), nullptr));
    const CAttackEntry& entry = FindAttackTable(defender)->GetEntry(ATTACK_ENTRIES - 1);
    EXPECT_EQ(entry.m_bullet, bullet.GetHitBlock());
    EXPECT_EQ(entry.m_slots[0].m_source, launch);
    EXPECT_EQ(HitFrames(defender, 1), 0);
    bullet.m_position[0] = 960.0f;  // 40 apart: 1600 is more than 400 + 900
    EXPECT_EQ(HitFrames(defender, 1), 0);
    bullet.m_position[0] = 970.0f;  // 30 apart: 900 <= 1300
    EXPECT_EQ(HitFrames(defender, 1), 1);
    EXPECT_EQ(bullet.m_programCounter, bullet.m_commandCount);  // the reaction row stopped it
    ClearAttackEntries(bullet.GetHitBlock());
    EXPECT_EQ(FindAttackTable(defender)->CountEntries(), 0);
}

TEST_F(HitPassFixture, ADeadAttackersEntriesAreSkipped) {
    HitArenaKind attackerKind("dead_attacker", HitAttackerText(2, 9, {3}, HitSphereRow(30, 1)));
    HitArenaKind defenderKind("dead_defender", HitDefenderText(3, HitSphereRow(30, 0)));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Swing(attacker, attackerKind));
    attacker->GetState()->SetDead(true);
    EXPECT_EQ(HitFrames(defender, 2), 0);
    EXPECT_EQ(FindAttackTable(defender)->CountEntries(), 1);  // skipped until cleared
}

}  // namespace

namespace {

TEST_F(HitPassFixture, EnemiesOfOneSpawnGroupShareASlot) {
    HitArenaKind kind("group_enemy", HitDefenderText(3, HitSphereRow(30, 0)));
    // The arena's actors outlive the test body and release their records.
    static EnemySpawnRecord records[12];
    for (EnemySpawnRecord& record : records) record = EnemySpawnRecord{};
    TAcrCoreChara* enemies[12];
    for (int32_t i = 0; i < 12; ++i) {
        records[i].m_groupKey = i < 2 ? 7 : 100 + i;  // two of group 7, then ten groups of one
        records[i].m_maxHp = records[i].m_hp = 1000.0f;
        enemies[i] = m_arena->Place(kind, 2, float(i) * 100.0f, 0.0f, 0.0f);
        enemies[i]->SetSpawnRecord(&records[i]);
    }
    TAcrCoreChara* loner = m_arena->Place(kind, 2, -500.0f, 0.0f, 0.0f);
    loner->SetSpawnRecord(nullptr);
    JoinEnemyGroup(loner);
    EXPECT_FALSE(IsInEnemyGroup(loner));
    for (TAcrCoreChara* enemy : enemies) JoinEnemyGroup(enemy);
    JoinEnemyGroup(enemies[0]);  // once only
    EXPECT_EQ(GetEnemyGroupFirst(7), enemies[0]);
    for (int32_t i = 0; i < 11; ++i) EXPECT_TRUE(IsInEnemyGroup(enemies[i])) << i;
    EXPECT_FALSE(IsInEnemyGroup(enemies[11]));  // all ten slots taken

    SetEnemyGroupState(7, 4);
    SetEnemyGroupTarget(7, enemies[1]);
    EXPECT_EQ(GetEnemyGroupState(7), 4);
    EXPECT_EQ(GetEnemyGroupState(55), 0);
    EXPECT_EQ(GetEnemyGroupTarget(7), enemies[1]);
    LeaveEnemyGroup(enemies[0]);
    EXPECT_EQ(GetEnemyGroupFirst(7), enemies[1]);
    EXPECT_EQ(GetEnemyGroupTarget(7), enemies[1]);
    enemies[1]->RequestHide();  // leaving the hit lists leaves the group
    EXPECT_EQ(GetEnemyGroupFirst(7), nullptr);
    EXPECT_EQ(GetEnemyGroupTarget(7), nullptr);
    EXPECT_EQ(GetEnemyGroupState(7), 0);
    JoinEnemyGroup(enemies[11]);  // the freed slot takes a new key
    EXPECT_TRUE(IsInEnemyGroup(enemies[11]));
}

}  // namespace

namespace {

// Stands for a breakable stage object behind an entity.
struct RecordedBreaks : CBreakTarget {
    void Break(const float hitPosition[3], const float hitDirection[3]) override {
        ++m_count;
        for (int i = 0; i < 3; ++i) {
            m_at[i] = hitPosition[i];
            m_along[i] = hitDirection[i];
        }
    }
    int32_t m_count = 0;
    float m_at[3] = {};
    float m_along[3] = {};
};

// An attacker whose swing has that reaction code and source flag.
std::string StageAttackerText(int32_t code, int32_t sourceFlag) {
    std::string text = HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord attack 1\nrow 85 0 3\n" + HitSphereRow(30, 1);
    text += "chunk Action\nrecord swing\n";
    text += HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {15, std::to_string(code)}, {26, std::to_string(sourceFlag)}});
    return text;
}

TEST_F(HitPassFixture, GimmicksAndBreakablesTakeTheHitsOnThemselves) {
    enum Object { BREAKABLE, GIMMICK, AFTER_GIMMICK, BARE_FIELD };
    struct Case {
        const char* m_name;
        Object m_object;
        int32_t m_code;
        int32_t m_sourceFlag;
        int32_t m_barrier;     // "$barrier_active"
        bool m_taken;          // the pass marks the object hit and the attacker
        int32_t m_breaks;      // breaks after three frames
        int32_t m_state;       // the gimmick's state and request afterwards
        int32_t m_requested;
    };
    const Case cases[] = {
        {"a swing breaks a breakable once", BREAKABLE, 2, 0, 0, true, 1, 0, 0},
        {"a grab is taken and breaks nothing", BREAKABLE, 31, 0, 0, true, 0, 0, 0},
        {"a flagged source of no party member is refused", BREAKABLE, 2, 1, 0, false, 0, 0, 0},
        {"a swing switches a gimmick on", GIMMICK, 2, 0, 0, true, 0, CGimmick::STATE_ON, CGimmick::STATE_ON},
        {"an after gimmick asks for its switch action", AFTER_GIMMICK, 2, 0, 0, true, 0, CGimmick::STATE_IDLE,
         CGimmick::STATE_ON},
        {"behind a barrier a gimmick stays idle", GIMMICK, 2, 0, 1, true, 0, CGimmick::STATE_IDLE, CGimmick::STATE_IDLE},
        {"a field that stands for nothing is passed over", BARE_FIELD, 2, 0, 0, false, 0, 0, 0},
    };
    VariableHandle barrier("$barrier_active");
    const int32_t savedBarrier = barrier.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_arena = std::make_unique<HitArena>(true);
        ResetHitTables();
        barrier.Set(c.m_barrier);
        HitArenaKind attackerKind("stage_attacker", StageAttackerText(c.m_code, c.m_sourceFlag));
        HitArenaKind objectKind("stage_object", HitDefenderText(3, HitSphereRow(30, 0)));
        TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
        // Turned a quarter to the left: the hit along +x comes from its -z.
        const int32_t type = c.m_object == BREAKABLE || c.m_object == BARE_FIELD ? ENTITY_FIELD : ENTITY_GIMMICK;
        TAcrEntity* object = m_arena->PlaceObject(objectKind, type, 20.0f, 0.0f, 0.0f, 1.5707964f);
        ASSERT_NE(FindAttackTable(object), nullptr) << "listed in its hit group";
        RecordedBreaks breaks;
        CGimmick gimmick;
        if (c.m_object == BREAKABLE) object->SetBreakObject(&breaks);
        if (c.m_object == GIMMICK || c.m_object == AFTER_GIMMICK) {
            gimmick.SetState(CGimmick::STATE_IDLE);
            if (c.m_object == AFTER_GIMMICK) gimmick.m_order = CGimmick::ORDER_AFTER;
            static_cast<TAcrCoreGimmick*>(object)->SetGimmick(&gimmick);
        }
        ASSERT_TRUE(Swing(attacker, attackerKind));

        UpdateAttackHits(kHitFrame);
        EXPECT_EQ(object->WasHit(), c.m_taken);
        EXPECT_EQ(attacker->HasLandedHit(), c.m_taken);
        UpdateAttackHits(kHitFrame);
        UpdateAttackHits(kHitFrame);
        EXPECT_EQ(breaks.m_count, c.m_breaks) << "a single-hit swing lands once";
        if (c.m_breaks > 0) {
            EXPECT_FLOAT_EQ(breaks.m_at[0], 20.0f) << "at the entity";
            EXPECT_NEAR(breaks.m_along[0], 0.0f, 1e-6f);
            EXPECT_NEAR(breaks.m_along[2], -1.0f, 1e-6f) << "the normal in the entity's frame";
        }
        if (c.m_object == GIMMICK || c.m_object == AFTER_GIMMICK) {
            EXPECT_EQ(gimmick.m_state, c.m_state);
            EXPECT_EQ(gimmick.m_requested, c.m_requested);
            static_cast<TAcrCoreGimmick*>(object)->SetGimmick(nullptr);
        }
        object->SetBreakObject(nullptr);
        m_arena.reset();
    }
    barrier.Set(savedBarrier);
}

TEST_F(HitPassFixture, ABulletTouchesAGimmickOnlyNearItsShooter) {
    struct Case {
        float m_shooterX;  // the bullet strikes at x = 1970
        bool m_touched;
    };
    // The reach is measured in the ground plane from where the shooter stands.
    const Case cases[] = {{1000.0f, true}, {580.0f, true}, {570.0f, false}, {-2000.0f, false}};
    std::string text = HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord shot 1\nrow 85 0 3\n" + HitSphereRow(20, 1);
    text += "chunk Action\nrecord fire\n" + HitArenaRow(41, {{0, "0"}, {1, "50"}, {2, "1"}});
    text += "chunk Bullet\nrecord shot 50\n" + HitArenaRow(43, {{0, "1"}, {26, "0"}}) + HitArenaRow(49, {{0, "1"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shooter at " << c.m_shooterX);
        m_arena = std::make_unique<HitArena>(true);
        ResetHitTables();
        HitArenaKind shooterKind("gimmick_shooter", text);
        HitArenaKind objectKind("shot_gimmick", HitDefenderText(3, HitSphereRow(30, 0)));
        TAcrCoreChara* shooter = m_arena->Place(shooterKind, 2, c.m_shooterX, 300.0f, 0.0f);
        TAcrEntity* object = m_arena->PlaceObject(objectKind, ENTITY_GIMMICK, 2000.0f, 0.0f, 0.0f);
        CGimmick gimmick;
        gimmick.SetState(CGimmick::STATE_IDLE);
        static_cast<TAcrCoreGimmick*>(object)->SetGimmick(&gimmick);
        const uint8_t* launch = shooterKind.FindRow("fire", 41);
        const uint8_t* bulletRecord = AcnGetTableEntry(shooterKind.GetData()->GetChunk(ACN_BULLET), 0);
        CBullet bullet;
        bullet.m_launchRow = launch;
        bullet.m_record = bulletRecord;
        bullet.m_commandRow = AcnFindRecordRow(bulletRecord, 43, 0);
        bullet.m_commandCount = 1;
        bullet.m_position[0] = 1970.0f;
        ASSERT_TRUE(shooter->EntryAttack(launch, bullet.GetHitBlock(), nullptr));

        UpdateAttackHits(kHitFrame);
        EXPECT_TRUE(object->WasHit()) << "taken either way";
        EXPECT_EQ(gimmick.m_state, c.m_touched ? CGimmick::STATE_ON : CGimmick::STATE_IDLE);
        EXPECT_EQ(bullet.m_programCounter, bullet.m_commandCount) << "the bullet is told of the hit";
        ClearAttackEntries(bullet.GetHitBlock());
        static_cast<TAcrCoreGimmick*>(object)->SetGimmick(nullptr);
        m_arena.reset();
    }
}

}  // namespace
