// The enemy entity's other answers: hit sounds, following a launch, control
// mode 3, the berserk lock by spawn group, the grab question, the damage
// taken by distance and armour, and durability by difficulty.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EnemyFixture.h"
#include "TAcrCtrl.h"
#include "TAcrPhysics.h"

namespace {

// Builds enemies and attackers from text edited for a case. Both builders append to m_kinds and
// place a character of the newest kind, and Sounds looks its row up in m_kinds.back(), so the
// attacker has to be the last kind built before it is called.
struct EnemyEntityFixture : EnemyFixture {
    // An enemy of that kind id built from the guarding enemy's text.
    TAcrCoreEnemy* EnemyOfKind(int32_t kindId) {
        // The kind id is the last number of the body row: for kind 12 the row becomes "row 0 40
        // 170 2 12". The row must stand in the sample text exactly as written here; if it does
        // not, find gives npos and replace throws std::out_of_range.
        std::string text = SampleActionDataSource("guard_enemy");
        const std::string body = "row 0 40 170 2 40";
        text.replace(text.find(body), body.size(), "row 0 40 170 2 " + std::to_string(kindId));
        m_kinds.push_back(std::make_unique<HitArenaKind>("entity_kind", text));
        auto* enemy = static_cast<TAcrCoreEnemy*>(m_arena.Place(*m_kinds.back(), 2, 0.0f, 0.0f, 0.0f));
        m_record.m_maxHp = m_record.m_hp = 100.0f;
        m_record.m_state = 1;
        m_record.m_param = &m_param;
        // The record is filled in, then handed over, then Init runs, the same order as in Enemy().
        // Unlike Enemy(), no stance is started and m_pieceScale is not set.
        enemy->SetSpawnRecord(&m_record);
        enemy->Init();
        return enemy;
    }
    // An attacker of its own kind whose own hit groups are the given ones.
    TAcrCoreChara* AttackerWithGroups(const std::vector<int32_t>& groups, const std::string& rows) {
        // The rows land in a record named "hit". As they come last in the text, a caller can open
        // further records inside them.
        m_kinds.push_back(std::make_unique<HitArenaKind>(
            "group_attacker", HitArenaParam(40, 170, 1, 5, groups) + "chunk Action\nrecord hit\n" + rows));
        return m_arena.Place(*m_kinds.back(), 2, 0.0f, 0.0f, 300.0f);
    }
    std::vector<std::string> Sounds(TAcrCoreEnemy* enemy, TAcrCoreChara* attacker, int32_t type = 1) {
        // No model part, normal or contact point is given, so these sounds depend on the attacker,
        // the row and the enemy.
        CDamageInfo hit(nullptr, attacker, m_kinds.back()->FindRow("hit", type), nullptr, nullptr, nullptr, enemy);
        const char* cues[4];
        char text[32] = {};
        const int32_t n = enemy->GetHitSounds(&hit, cues, text);
        // The cues are copied into strings, so the result does not refer to the local arrays.
        return std::vector<std::string>(cues, cues + n);
    }
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
};

std::string SoundRow(int32_t weapon) {
    // Cell 10 is the weapon under test; cells 11 and 15 are the damage and the reaction code, as
    // in EnemyAttackRow.
    return HitArenaRow(1, {{0, "0"}, {1, "30"}, {10, std::to_string(weapon)}, {11, "5.0"}, {15, "2"}});
}

// The weapon picks the cue, a boss hit by an attacker of another group than 0 gets the kick cue
// instead, even over a cue named by the row, and a broken body puts its own cue first unless the
// enemy is a boss.
TEST_F(EnemyEntityFixture, HitSoundsFollowTheWeaponTheBossAndTheCutBody) {
    using SoundList = std::vector<std::string>;
    struct Case {
        const char* m_name;
        bool m_boss;
        std::vector<int32_t> m_groups;
        std::string m_row;
        int32_t m_type;
        uint32_t m_broken;
        SoundList m_sounds;
    };
    // A type 35 row carries its cue name in cell 16 and has no weapon cell, so the expected name
    // can come from nowhere else.
    const std::string named35 = HitArenaRow(35, {{0, "0"}, {1, "30"}, {3, "2"}, {8, "2"}, {16, "n_punch2"}});
    // The cut boss is hit by group 0 so that the kick rule stays out of it; the missing break cue
    // is then due to the boss mark alone.
    const Case cases[] = {
        {"a blade", false, {1}, SoundRow(1), 1, 0, {"124_hit_sword1"}},
        {"a fist", false, {1}, SoundRow(2), 1, 0, {"151_hit_punch1"}},
        {"another weapon", false, {1}, SoundRow(3), 1, 0, {}},
        {"a boss kicked by another group", true, {1}, SoundRow(2), 1, 0, {"156_hit_kick2"}},
        {"a boss kicked by group 0", true, {0}, SoundRow(2), 1, 0, {"151_hit_punch1"}},
        {"a row's own cue", false, {1}, named35, 35, 0, {"n_punch2"}},
        {"a boss replaces a row's own cue", true, {1}, named35, 35, 0, {"156_hit_kick2"}},
        {"a cut body", false, {1}, SoundRow(1), 1, 0x20, {"183_body_broken_off", "124_hit_sword1"}},
        {"a cut boss", true, {0}, SoundRow(1), 1, 0x20, {"124_hit_sword1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // One record serves the enemies of every round, so the mark is written each time, zero
        // included; otherwise a boss case would leak into the next one.
        m_record.m_bossMark = c.m_boss ? 1 : 0;
        TAcrCoreEnemy* enemy = Enemy();
        StateOf(enemy)->SetBrokenParts(c.m_broken);
        TAcrCoreChara* attacker = AttackerWithGroups(c.m_groups, c.m_row);
        EXPECT_EQ(Sounds(enemy, attacker, c.m_type), c.m_sounds);
    }
}

// A follow needs an attacker with flag 33 that is off the ground, and an enemy that is neither a
// boss nor of kind 12, 71 or 77. Each refused case differs from the first in one of these.
TEST_F(EnemyEntityFixture, AnEnemyFollowsALaunchingAttackerUpUnlessItsKindStaysDown) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        bool m_boss;
        bool m_launching;  // the attacker's state flag 33
        bool m_airborne;
        bool m_follows;
    };
    const Case cases[] = {
        {"a launch in the air", 40, false, true, true, true},
        {"on the ground", 40, false, true, false, false},
        {"without the launch flag", 40, false, false, true, false},
        {"a boss", 40, true, true, true, false},
        {"kind 12", 12, false, true, true, false},
        {"kind 77", 77, false, true, true, false},
        {"kind 71", 71, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_record.m_bossMark = c.m_boss ? 1 : 0;
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        // The last argument is the attacker's facing angle, 1 radian, which the facing check below
        // starts from.
        HitArena::Move(attacker, 0.0f, 0.0f, 300.0f, 1.0f);
        attacker->GetState()->SetFlag(33, c.m_launching);
        if (c.m_airborne) attacker->GetState()->SetAirborne();
        attacker->GetPhysics()->SetGravityScale(0.5f);
        CDamageInfo hit(nullptr, attacker, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
        // The return value, the follow and the shared arc must agree, so that a refused launch
        // leaves no half-made follow behind.
        EXPECT_EQ(enemy->TryFollowLaunch(&hit), c.m_follows);
        EXPECT_EQ(enemy->IsFollowing(), c.m_follows);
        EXPECT_EQ(enemy->GetPhysics()->IsSharedArc(), c.m_follows);
        if (!c.m_follows) continue;
        EXPECT_EQ(enemy->GetFollowTarget(), attacker);
        // The enemy was placed at height 0, so it is the follow that took it off the ground.
        EXPECT_FALSE(enemy->GetState()->IsOnGround());
        // Half a turn from the attacker's angle is 1 + 3.14 = 4.14, which is past 3.14 and is
        // brought back by 6.28 to -2.14.
        EXPECT_NEAR(enemy->GetCtrl()->GetFacingAngle(), 1.0f + 3.14f - 6.28f, 1e-5f) << "facing the attacker";
        // A launch by another attacker on the ground ends the follow.
        TAcrCoreChara* other = Attacker(100.0f, 300.0f);
        CDamageInfo second(nullptr, other, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
        // The second attacker has neither flag 33 nor height. The call returns false, yet it still
        // changes the enemy.
        EXPECT_FALSE(enemy->TryFollowLaunch(&second));
        EXPECT_FALSE(enemy->IsFollowing());
        EXPECT_FALSE(enemy->GetPhysics()->IsSharedArc());
    }
}

TEST_F(EnemyEntityFixture, ControlModeThreeAndTheBerserkLock) {
    TAcrCoreEnemy* enemy = Enemy();
    EXPECT_TRUE(enemy->EnterControlMode3());
    EXPECT_EQ(enemy->GetCtrl()->GetMode(), 3);
    // The return value reports a change of mode, not that the mode is 3.
    EXPECT_FALSE(enemy->EnterControlMode3()) << "already in mode 3";
    for (int32_t group : {0, 225, 226, 230, 231, 232}) {
        SCOPED_TRACE(group);
        // The number is changed after Init and the enemy answers by the new one, so the lock is
        // read from the record when asked.
        m_record.m_spawnNumber = group;
        // 230 lies between the two unlocked numbers and is locked, so these are two single numbers
        // and not a range.
        EXPECT_EQ(enemy->IsBerserkModeLocked(), group != 226 && group != 231);
    }
}

TEST_F(EnemyEntityFixture, TheGrabQuestionSpendsNothing) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        bool m_fixed;
        float m_grabberZ;  // the grabber at (0, 0, z) facing +z (or -z from the front)
        bool m_angry;
        bool m_grabbable;
    };
    // The enemy stands at the origin and the grabber faces +z, so z = -200 puts the enemy ahead of
    // it and z = 200 behind it. Kind 13 is tried from the side where kind 73 fails.
    const Case cases[] = {
        {"a staggering kind in the cone", 73, false, -200.0f, false, true},
        {"behind the grabber", 73, false, 200.0f, false, false},
        {"angry", 73, false, -200.0f, true, false},
        {"a fixed enemy", 73, true, -200.0f, false, false},
        {"kind 13 always", 13, false, 200.0f, false, true},
        {"a kind without the stagger flag", 40, false, -200.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_record.m_bossMark = c.m_fixed ? 1 : 0;
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        TAcrCoreChara* grabber = Attacker(0.0f, c.m_grabberZ);
        if (c.m_angry) enemy->GetState()->SetEmotionAngry();
        auto* state = static_cast<TAcrCharaState*>(enemy->GetState());
        EXPECT_EQ(state->CanBeGrabbed(grabber), c.m_grabbable);
        // The count must still be 1 whether the answer was yes or no, so the question can be asked
        // repeatedly.
        EXPECT_FLOAT_EQ(state->GetStaggerCount(), 1.0f) << "asking spends no count";
    }
}

TEST_F(EnemyEntityFixture, DamageTakenFallsWithDistanceAndArmourTakesOnlyStrongHits) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;
        float m_distance;
        const char* m_action;
        float m_rate;
    };
    // The half way distance is given by its square, 200000, which is about 447; the rate there is
    // 1.0, the middle of 1.3 and 0.7.
    const Case cases[] = {
        {"close", 78, 100.0f, "swing", 1.3f},
        {"half way", 78, std::sqrt(200000.0f), "swing", 1.0f},
        {"far", 78, 1000.0f, "swing", 0.7f},
        {"no distance rule", 40, 1000.0f, "swing", 1.0f},
        {"armoured, a light hit", 12, 100.0f, "swing", 0.0f},
        {"armoured, a kind-14 hit", 12, 100.0f, "strong", 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreEnemy* enemy = EnemyOfKind(c.m_kindId);
        TAcrCoreChara* attacker = AttackerWithGroups({1}, EnemyAttackRow(2) + "record strong\n" + EnemyAttackRow(14));
        // The enemy is at the origin, so the z coordinate is the distance itself and replaces the
        // 300 used when placing.
        HitArena::Move(attacker, 0.0f, 0.0f, c.m_distance);
        CDamageInfo hit(nullptr, attacker, m_kinds.back()->FindRow(c.m_action, 1), nullptr, nullptr, nullptr, enemy);
        EXPECT_NEAR(enemy->GetState()->GetDamageTakenRate(&hit), c.m_rate, 1e-5f);
    }
}

TEST_F(EnemyEntityFixture, PartDurabilityFollowsTheDifficulty) {
    VariableHandle difficulty("$difficulty");
    const int32_t saved = difficulty.Get();
    // The other rates are 1.0 and the other durabilities 100, so each expected value shows which
    // entries were used: at difficulty 2 the legs get 40 x 1.5 = 60 and the head 100 x 1.5 = 150.
    m_param.m_difficultyRates[2] = 1.5f;
    m_param.m_partDurability[3] = 40;
    struct Case {
        int32_t m_difficulty;
        float m_legs;
    };
    // Difficulties 0 and 7 both leave the plain 40, so the raised rate applies to its own
    // difficulty alone.
    for (const Case& c : {Case{0, 40.0f}, Case{2, 60.0f}, Case{7, 40.0f}}) {
        SCOPED_TRACE(c.m_difficulty);
        // Set before the enemy is made and its state initialised, since the durability is worked
        // out from it on the way.
        difficulty.Set(c.m_difficulty);
        TAcrCoreEnemy* enemy = Enemy();
        StateOf(enemy)->Init();
        EXPECT_FLOAT_EQ(StateOf(enemy)->GetPartDurability(ENEMY_PART_LEGS), c.m_legs);
        EXPECT_FLOAT_EQ(StateOf(enemy)->GetPartDurability(ENEMY_PART_HEAD), c.m_difficulty == 2 ? 150.0f : 100.0f);
        ASSERT_NE(StateOf(enemy)->GetArmorGauge(), nullptr) << "made once with the parameter record";
    }
    difficulty.Set(saved);
}

}  // namespace
