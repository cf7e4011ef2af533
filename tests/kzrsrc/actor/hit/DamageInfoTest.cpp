// The damage record: its kind through the reaction map and both sides'
// filters, its amount from the source's damage values and the rates of
// defender and attacker, the direction and side codes of the hit in the
// defender's frame, bullets as attackers, and the flag bits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Bullet.h"
#include "CameraEffects.h"
#include "DamageInfo.h"
#include "../HitArena.h"
#include "Scene/ZodivCamera.h"

namespace {

// A type-1 attack row: kind, four damage values, hit type, source flag,
// weapon value and shake value.
std::string DamageAttackRow(int32_t kind, const char* d0, const char* d1, const char* d2, const char* d3,
                            int32_t hitType = 0, int32_t sourceFlag = 0, int32_t weapon = 1, int32_t shake = 0) {
    // Only the cells named here are written. Cells 11 to 14 take the damage values as text, cell
    // 15 the kind and cell 16 the hit type. Cell 17 is fixed at 77 so that a test can recognise it
    // when it reads the source value back.
    return HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, std::to_string(weapon)}, {11, d0}, {12, d1},
                           {13, d2}, {14, d3}, {15, std::to_string(kind)}, {16, std::to_string(hitType)},
                           {17, "77"}, {23, std::to_string(shake)}, {26, std::to_string(sourceFlag)}});
}

// The groups {3, 6} come back from a hit as the attacker's group bits, (1 << 3) | (1 << 6). The
// text ends inside the record "swing", so appended rows belong to it until the caller opens
// another record, as the shake test does with "push".
std::string DamageKindText(int32_t kindId, const std::string& rows) {
    return HitArenaParam(40, 170, 2, kindId, {3, 6}) + "chunk Action\nrecord swing\n" + rows;
}

// The camera pointer and the zoom permission are global and outlive a test. The shake test
// registers a camera that lives on its own stack, so TearDown must clear the pointer or later code
// would reach a dead object.
struct DamageFixture : testing::Test {
    void TearDown() override {
        SetCameraEffectsCamera(nullptr);
        DisallowCameraZoom();
    }
    HitArena m_arena;
};

// Two codes change on their way through the map: 7 becomes kind 1 and 27 becomes kind 8. The other
// codes in the table keep their number, but 10, 15, 31 and 32 come out without the flag that
// allows a reaction.
TEST_F(DamageFixture, KindPassesTheReactionMapAndSetsTheFlags) {
    struct Case {
        int32_t m_code;
        int32_t m_sourceFlag;
        int32_t m_kind;
        uint8_t m_flags;  // bits 0 to 3
    };
    const Case cases[] = {
        {2, 0, 2, DAMAGE_REACTION_ALLOWED | DAMAGE_NO_SOURCE_FLAG},
        {7, 0, 1, DAMAGE_REACTION_ALLOWED | DAMAGE_NO_SOURCE_FLAG},
        {27, 0, 8, DAMAGE_REACTION_ALLOWED | DAMAGE_NO_SOURCE_FLAG},
        {38, 0, 38, DAMAGE_REACTION_ALLOWED | DAMAGE_NO_SOURCE_FLAG},
        {10, 0, 10, DAMAGE_NO_SOURCE_FLAG},
        {15, 0, 15, DAMAGE_NO_SOURCE_FLAG},
        {31, 0, 31, DAMAGE_NO_SOURCE_FLAG},
        {32, 0, 32, DAMAGE_NO_SOURCE_FLAG},
        {3, 1, 3, DAMAGE_REACTION_ALLOWED | DAMAGE_SOURCE_FLAG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.m_code << " flag " << c.m_sourceFlag);
        HitArenaKind kind("dmg_kind", DamageKindText(5, DamageAttackRow(c.m_code, "1.0", "0.0", "0.0", "0.0", 0, c.m_sourceFlag)));
        TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
        CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
        EXPECT_EQ(hit.GetKind(), c.m_kind);
        // Only the low four bits are compared, so a higher flag bit may be set without failing the
        // case.
        EXPECT_EQ(hit.GetFlags() & 0x0F, c.m_flags);
        EXPECT_EQ(hit.IsRefused(), c.m_sourceFlag != 0);  // no attacker here is a party member
        EXPECT_EQ(hit.GetSourceValue(), 77);
        EXPECT_EQ(hit.GetAttackerGroups(), (1 << 3) | (1 << 6));
        // No kind in the table is 0, so here the source flag alone decides: the case with flag 1
        // is the one hit that is not active.
        EXPECT_EQ(hit.IsActiveHit(), c.m_kind != 0 && c.m_sourceFlag == 0);
    }
}

// The amount is a weighted sum: each of the four damage values times the defender's rate of the
// same index, and the sum times the attacker's difficulty rate.
TEST_F(DamageFixture, AmountWeighsTheValuesByTheDefendersRates) {
    HitArenaKind kind("dmg_amount", DamageKindText(5, DamageAttackRow(1, "10.0", "4.0", "2.0", "1.0")));
    TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    TAcrState* state = defender->GetState();
    // The rates differ so that a swapped index would change the sum: 10 x 1.0 = 10, 4 x 0.5 = 2, 2
    // x 2.0 = 4 and 1 x 0.0 = 0, together 16.
    state->SetDamageRate(0, 1.0f);
    state->SetDamageRate(1, 0.5f);
    state->SetDamageRate(2, 2.0f);
    state->SetDamageRate(3, 0.0f);
    state->SetDamageRate(4, 3.0f);  // only for special hits
    // All five difficulty entries get the same rate, so the result does not depend on which
    // difficulty is in force.
    for (int32_t d = 0; d < 5; ++d) attacker->GetState()->SetDifficultyRate(d, 1.5f);
    CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    EXPECT_FALSE(hit.IsSpecialHit());
    // (10 + 2 + 4 + 0) x the attacker's rate 1.5
    EXPECT_FLOAT_EQ(hit.GetDamage(), 24.0f);
    // The single values are kept unweighted: value 3 still reads 1.0 although its rate of 0 takes
    // it out of the sum. That is also why the hit counts as strong below.
    EXPECT_FLOAT_EQ(hit.GetDamageValue(3), 1.0f);
    EXPECT_FLOAT_EQ(hit.GetDamageValue(4), 0.0f);
    EXPECT_TRUE(hit.IsStrongHit());  // a fourth damage value above 0

    // A source that is no attack line deals nothing.
    CDamageInfo none(nullptr, attacker, kind.FindRow("swing", 0, 0), nullptr, nullptr, nullptr, defender);
    // Without a source, amount and kind both stay 0, even though the attacker and the defender are
    // the same as in the hit above.
    EXPECT_EQ(none.GetSource(), nullptr);
    EXPECT_FLOAT_EQ(none.GetDamage(), 0.0f);
    EXPECT_EQ(none.GetKind(), 0);
}

// Two scales apply one after the other. The special rate is already part of the raw damage, while
// the factor for hit type 5 appears only in the final damage.
TEST_F(DamageFixture, SpecialHitsAndHitTypeFiveScaleTheAmount) {
    // Weapon value 0 from a heroine kind (1 or 2) is special: x rate 4.
    HitArenaKind special("dmg_special", DamageKindText(2, DamageAttackRow(12, "10.0", "0.0", "0.0", "0.0", 5, 0, 0)));
    // This row has the same weapon value 0 and hit type 5 as the special one. Its character kind 9
    // is no heroine, so the hit is not special, and its damage kind 1 picks the smaller factor.
    HitArenaKind plain("dmg_plain", DamageKindText(9, DamageAttackRow(1, "10.0", "0.0", "0.0", "0.0", 5, 0, 0)));
    TAcrCoreChara* heroine = m_arena.Place(special, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* other = m_arena.Place(plain, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = m_arena.Place(plain, 2, 0.0f, 0.0f, 0.0f);
    // Both hits strike this defender, but only the special one uses rate 4: 10 x 3.0 = 30 raw for
    // the heroine, while the other stays at 10.
    defender->GetState()->SetDamageRate(4, 3.0f);

    CDamageInfo heavy(nullptr, heroine, special.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    EXPECT_TRUE(heavy.IsSpecialHit());
    EXPECT_TRUE(heavy.IsHeavyKind());
    EXPECT_FLOAT_EQ(heavy.GetRawDamage(), 30.0f);
    EXPECT_FLOAT_EQ(heavy.GetDamage(), 45.0f);  // kind 12 with hit type 5: x 1.5

    CDamageInfo light(nullptr, other, plain.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    EXPECT_FALSE(light.IsSpecialHit());
    EXPECT_FLOAT_EQ(light.GetRawDamage(), 10.0f);
    EXPECT_FLOAT_EQ(light.GetDamage(), 7.0f);  // kind 1 with hit type 5: x 0.7
}

// Direction 8 is ahead, 2 behind, 4 towards +x and 6 towards -x for a defender with yaw 0, who
// faces +z. The side code keeps only front or back, 8 or 2.
TEST_F(DamageFixture, DirectionAndSideCodesInTheDefendersFrame) {
    HitArenaKind kind("dmg_dir", DamageKindText(5, DamageAttackRow(2, "1.0", "0.0", "0.0", "0.0", 3)));
    struct Case {
        float m_x, m_z;      // attacker position; the defender stands at the origin
        float m_yaw;         // defender's yaw
        int32_t m_direction;
        int32_t m_side;
    };
    const float quarter = 1.5707964f;
    // The diagonals show why two codes exist: an attacker at (100, 100) gives direction 4 but side
    // 8, so the side code still tells that the hit came from the front half.
    const Case cases[] = {
        {0.0f, -100.0f, 0.0f, 2, 2},    // from behind the facing axis
        {0.0f, 100.0f, 0.0f, 8, 8},     // from ahead
        {100.0f, 0.0f, 0.0f, 4, 2},     // side 5 is stored as 2
        {-100.0f, 0.0f, 0.0f, 6, 2},
        {100.0f, 100.0f, 0.0f, 4, 8},   // diagonals go to the side
        {-100.0f, 100.0f, 0.0f, 6, 8},
        {100.0f, -100.0f, 0.0f, 4, 2},
        {-100.0f, -100.0f, 0.0f, 6, 2},
        {100.0f, 0.0f, quarter, 8, 8},  // turned a quarter towards it: ahead
        {0.0f, 0.0f, 0.0f, 8, 8},       // no direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attacker " << c.m_x << ", " << c.m_z << " yaw " << c.m_yaw);
        TAcrCoreChara* attacker = m_arena.Place(kind, 2, c.m_x, 0.0f, c.m_z);
        // The defender is placed anew for each case because the yaw changes the frame: an attacker
        // at +x is direction 4 at yaw 0 and direction 8 once the defender has turned a quarter.
        TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f, c.m_yaw);
        CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
        EXPECT_FLOAT_EQ(hit.GetAttackerPosition()[0], c.m_x);
        EXPECT_FLOAT_EQ(hit.GetAttackerPosition()[2], c.m_z);
        // The codes are read after this call, which needs the defender for its frame. It succeeds
        // even when both stand on the same spot, where the codes fall back to 8.
        EXPECT_TRUE(hit.ComputeDirection(defender));
        EXPECT_EQ(hit.GetDirectionCode(), c.m_direction);
        EXPECT_EQ(hit.GetSideCode(), c.m_side);
        EXPECT_EQ(hit.GetHitTypeCopy(), 3);
    }
}

// With a bullet in the hit, position and direction are taken from the bullet and not from the
// character who fired it.
TEST_F(DamageFixture, BulletGivesItsPositionDirectionAndKind) {
    HitArenaKind kind("dmg_bullet", DamageKindText(5, DamageAttackRow(2, "1.0", "0.0", "0.0", "0.0") +
                                                          HitArenaRow(41, {{0, "0"}, {1, "118"}})));
    // The shooter stands straight ahead of the defender, at +z, so using its position by mistake
    // would give direction 8 instead of the 6 expected below.
    TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, 500.0f, 3.1415927f);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    CBullet bullet;
    // At x -300 and z 20 the offset lies almost wholly along -x, which makes the direction code 6
    // without any doubt about a diagonal.
    bullet.m_position[0] = -300.0f;
    bullet.m_position[2] = 20.0f;
    bullet.m_direction[0] = 1.0f;
    bullet.m_direction[2] = 0.0f;
    // The launch row is separate from the attack row passed to the hit: the bullet kind 118 comes
    // from cell 1 of this type-41 row.
    bullet.m_launchRow = kind.FindRow("swing", 41);
    *bullet.GetShooterFlags() = BULLET_SHOOTER_BERSERK | BULLET_SHOOTER_FLAG13;
    CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, &bullet, defender);
    EXPECT_EQ(hit.GetBulletKind(), 118);
    EXPECT_FLOAT_EQ(hit.GetAttackerPosition()[0], -300.0f);
    EXPECT_FLOAT_EQ(hit.GetAttackerPosition()[2], 20.0f);
    EXPECT_FLOAT_EQ(hit.GetAttackerDirection()[0], 1.0f);
    EXPECT_FLOAT_EQ(hit.GetAttackerDirection()[2], 0.0f);
    ASSERT_TRUE(hit.ComputeDirection(defender));
    EXPECT_EQ(hit.GetDirectionCode(), 6);  // from the bullet on the left, not the shooter ahead
    // No state flag is set on the shooter in this test, so these answers rest on the bullet's
    // launch row and the shooter flags it carries.
    EXPECT_TRUE(hit.IsSpecialBullet());
    EXPECT_TRUE(hit.IsExcludedHit());
    EXPECT_TRUE(hit.IsBerserkHit());
    EXPECT_TRUE(hit.IsDownHit());
    EXPECT_FALSE(hit.IsFinalWeaponHit());
    EXPECT_TRUE(hit.IsCountedBullet());
    EXPECT_EQ(hit.GetAttackerWeapon(), nullptr);
    EXPECT_FALSE(hit.StartThrowFloat());
    // The attacker position is the bullet's own.
    EXPECT_TRUE(hit.IsBulletNear());
}

// The kind is settled when the record is built, from the states at that moment. Each check
// therefore builds a new record after changing a flag or a control phase.
TEST_F(DamageFixture, DownedDefendersTakeTheDownKinds) {
    HitArenaKind attackerKind("dmg_down_a", DamageKindText(5, DamageAttackRow(3, "1.0", "0.0", "0.0", "0.0")));
    // The defenders never attack, so their "swing" record is left without rows. They differ only
    // in the kind number, 20 or 18, and only 20 takes the down kinds.
    HitArenaKind downKind("dmg_down_d", DamageKindText(20, ""));
    HitArenaKind standKind("dmg_down_s", DamageKindText(18, ""));
    TAcrCoreChara* attacker = m_arena.Place(attackerKind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* down = m_arena.Place(downKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* stand = m_arena.Place(standKind, 2, 0.0f, 0.0f, 0.0f);
    const uint8_t* row = attackerKind.FindRow("swing", 1);

    EXPECT_EQ(CDamageInfo(nullptr, attacker, row, nullptr, nullptr, nullptr, down).GetKind(), 3);
    attacker->GetState()->SetFlag(13, true);  // the attacker's hits knock down
    EXPECT_EQ(CDamageInfo(nullptr, attacker, row, nullptr, nullptr, nullptr, down).GetKind(), 41);
    EXPECT_EQ(CDamageInfo(nullptr, attacker, row, nullptr, nullptr, nullptr, stand).GetKind(), 3);
    // Being held wins over the attacker's flag 13, which is still set: the kind stays 3 instead of
    // becoming 41.
    down->SetControlPhase(CONTROL_HOLDED);
    EXPECT_EQ(CDamageInfo(nullptr, attacker, row, nullptr, nullptr, nullptr, down).GetKind(), 3);
    // The hold has to end first, or it would hide the effect of the skill flag set next.
    down->SetControlPhase(CONTROL_AI);
    attacker->GetState()->SetFlag(37, true);  // a skill attack
    // Flag 13 is still set as well, so 42 instead of 41 shows that the skill flag takes
    // precedence.
    EXPECT_EQ(CDamageInfo(nullptr, attacker, row, nullptr, nullptr, nullptr, down).GetKind(), 42);
}

// The row carries source flag 1, so the hit starts out refused. That lets the test show how
// redirection turns the answer round.
TEST_F(DamageFixture, LaunchStatesAndRedirectionChangeTheFlags) {
    HitArenaKind kind("dmg_launch", DamageKindText(5, DamageAttackRow(2, "1.0", "0.0", "0.0", "0.0", 0, 1)));
    TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    // Flag 33 alone changes nothing: no extra flag, and the reaction stays allowed. The launch
    // flag appears once flag 35 is set beside it.
    attacker->GetState()->SetFlag(33, true);
    CDamageInfo alone(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    EXPECT_EQ(alone.GetExtraFlags(), 0);
    EXPECT_TRUE(alone.IsReactionAllowed());
    attacker->GetState()->SetFlag(35, true);
    CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    EXPECT_EQ(hit.GetExtraFlags(), DAMAGE_EXTRA_LAUNCH);
    EXPECT_FALSE(hit.IsReactionAllowed());
    EXPECT_TRUE(hit.IsRefused());
    EXPECT_FALSE(hit.IsPlainHit());
    // Redirection replaces the source flag by its opposite in the same record. The hit is then no
    // longer refused and counts as plain, but the reaction that the launch took away does not come
    // back.
    hit.MarkRedirected();
    EXPECT_EQ(hit.GetFlags() & 0x0F, DAMAGE_REDIRECTED | DAMAGE_NO_SOURCE_FLAG);
    EXPECT_FALSE(hit.IsRefused());
    EXPECT_TRUE(hit.IsPlainHit());
    EXPECT_FALSE(hit.AffectsActor(defender->GetActor()));
}

// A type-35 row keeps its values in other cells than a type-1 row: the kind is in cell 8, the hit
// type in cell 9 and the source value in cell 10.
TEST_F(DamageFixture, LineThirtyFiveCarriesItsNameAndCells) {
    const std::string row35 = HitArenaRow(35, {{0, "0"}, {1, "-1"}, {2, "1"}, {3, "2"}, {4, "6.0"}, {5, "1.0"},
                                               {8, "13"}, {9, "4"}, {10, "5"}, {20, "1"},
                                               {22, "quilla_bousou_start_02"}, {24, "1"}});
    HitArenaKind kind("dmg_35", DamageKindText(5, row35));
    TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    CDamageInfo hit(nullptr, attacker, kind.FindRow("swing", 35), nullptr, nullptr, nullptr, defender);
    EXPECT_EQ(hit.GetKind(), 13);
    EXPECT_EQ(hit.GetHitType(), 4);
    EXPECT_EQ(hit.GetSourceValue(), 5);
    // Cells 4 and 5 add up, 6.0 + 1.0 = 7.0, since neither side's rates were changed from their
    // defaults.
    EXPECT_FLOAT_EQ(hit.GetDamage(), 7.0f);
    EXPECT_STREQ(hit.GetAttackName(), "quilla_bousou_start_02");
    EXPECT_TRUE(hit.IsRampageStartHit());
    EXPECT_TRUE(hit.IsLineType35Flagged());
    EXPECT_TRUE(hit.IsHeavyKindStrict());
}

TEST_F(DamageFixture, ShakeOnlyWhileTheCameraAllowsIt) {
    // Both records ask for a shake with value 1 and differ only in the kind, 0 for "swing" and 4
    // for "push", so the kind alone accounts for the different strengths.
    HitArenaKind kind("dmg_shake", DamageKindText(5, DamageAttackRow(0, "1.0", "0.0", "0.0", "0.0", 0, 0, 1, 1) +
                                                         "record push\n" +
                                                         DamageAttackRow(4, "1.0", "0.0", "0.0", "0.0", 0, 0, 1, 1)));
    TAcrCoreChara* attacker = m_arena.Place(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = m_arena.Place(kind, 2, 0.0f, 0.0f, 0.0f);
    CDamageInfo still(nullptr, attacker, kind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
    CDamageInfo push(nullptr, attacker, kind.FindRow("push", 1), nullptr, nullptr, nullptr, defender);
    Zodiv::PCameraPerspective camera;
    SetCameraEffectsCamera(&camera);
    AllowCameraZoom();
    // The shake is global, so it is cleared first. Whatever is read below then comes from the
    // requests of this test.
    SetScreenShakeAmplitude(0.0f, 0.0f);
    float frames = 0.0f, amplitude = 0.0f;

    EXPECT_TRUE(still.RequestHitShake());
    GetScreenShake(&frames, &amplitude);
    EXPECT_FLOAT_EQ(frames, 40.0f);
    EXPECT_FLOAT_EQ(amplitude, 15.0f);
    // The result does not tell whether a shake was started: this call returns false and still sets
    // 15 frames at amplitude 5.
    EXPECT_FALSE(push.RequestHitShake());
    GetScreenShake(&frames, &amplitude);
    EXPECT_FLOAT_EQ(frames, 15.0f);
    EXPECT_FLOAT_EQ(amplitude, 5.0f);

    DisallowCameraZoom();
    EXPECT_TRUE(still.RequestHitShake());  // asked for, but the camera refuses it
    GetScreenShake(&frames, &amplitude);
    // The 15 frames are left over from the push. Had the camera taken the last request, 40 would
    // stand here again.
    EXPECT_FLOAT_EQ(frames, 15.0f);
}

}  // namespace
