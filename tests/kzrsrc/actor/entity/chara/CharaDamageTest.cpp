// The character's damage path: hits accepted or refused (death, control,
// invincibility, ground-only kinds, launch and grab cones, the source flag),
// what an accepted hit does to the defender (armour, death, root motion,
// pull) and how the attacker learns of it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "../../HitArena.h"
#include "BreakTarget.h"
#include "DamageInfo.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "TAcrAction.h"
#include "TAcrCharaState.h"
#include "TAcrModel.h"
#include "TAcrStrategy.h"

namespace {

// A type-1 attack row: reaction code, source flag, shake and pull strength.
std::string DamageRow(int32_t code, int32_t sourceFlag = 0, int32_t shake = 0, const char* pull = "0") {
    // The arguments fill cells 15 (code), 19 (pull), 23 (shake) and 26 (source flag); the other
    // cells are the same in each row. Cell 11 is the damage, 5.0, which is the step from 100 to 95
    // HP that the tests below look for.
    return HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "5.0"}, {15, std::to_string(code)},
                           {17, "1.0"}, {19, pull}, {23, std::to_string(shake)}, {26, std::to_string(sourceFlag)}});
}

// The parameter chunk takes the hit group before the kind id, the reverse of this function's own
// order. The rows land in record "swing"; a caller adds a further action by putting "record
// name\n" between rows, and a character that never attacks passes an empty string.
std::string DamageText(int32_t kindId, int32_t hitGroup, const std::string& rows) {
    return HitArenaParam(40, 170, hitGroup, kindId) + "chunk Action\nrecord swing\n" + rows;
}

// Remembers the hits its actor dealt that reached the attacker's side.
class RecordingStrategy : public TAcrStrategy {
public:
    using TAcrStrategy::TAcrStrategy;
    // Notes the defender and the hit's kind before handing on to the base class, so the normal
    // handling of a dealt hit still runs.
    void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) override {
        m_defender = defender;
        m_kind = hit->GetKind();
        TAcrStrategy::OnHitGiven(defender, hit);
    }
    // Still null after a hit means that the attacker was not told of it.
    TAcrCoreChara* m_defender = nullptr;
    int32_t m_kind = -1;
};

// Each test gets a fresh arena and the display variable set to 1, since a hit is refused while it
// is 0. The tests place characters with Fighter, strike with Hit and compare the HP or the pull
// afterwards.
struct CharaDamageFixture : testing::Test {
    void SetUp() override {
        // The script variable is not part of the arena, so its value is kept here and put back in
        // TearDown; otherwise one test's setting would reach the next.
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
    }
    void TearDown() override {
        m_arena.reset();
        m_hud.Set(m_savedHud);
    }
    // Shown, in AI control and at (x, y, z) facing +z; an enemy with 100 HP.
    TAcrCoreChara* Fighter(const HitArenaKind& kind, int32_t type, float x, float y, float z) {
        // The control phase and the HP are written here, so a test that wants another phase has to
        // set it after this call.
        TAcrCoreChara* chara = m_arena->Place(kind, type, x, y, z);
        chara->RequestShow();
        chara->SetControlPhase(CONTROL_AI);
        // The HP lives in the spawn record, and a character without one keeps what it has. Maximum
        // and current value are set together so that the fighter starts full.
        if (auto* record = static_cast<EnemySpawnRecord*>(chara->GetSpawnRecord())) record->m_maxHp = record->m_hp = 100.0f;
        return chara;
    }
    static float Hp(TAcrCoreChara* chara) { return chara->GetState()->GetHp(); }
    // The attack row of the action hits the defender at its position.
    bool Hit(TAcrCoreChara* attacker, TAcrCoreChara* defender, const HitArenaKind& kind, const char* action = "swing",
             const uint8_t* shape = nullptr) {
        // The defender's own position serves as the hit point, and the normal points along -z,
        // back to an attacker standing at z = -100. The result says whether the hit was accepted,
        // not whether it hurt: a shake or a pull returns true and leaves the HP alone. Without a
        // shape a pull has no range to work with and gathers nothing.
        float point[3];
        defender->GetWorldPosition(point);
        const float normal[3] = {0.0f, 0.0f, -1.0f};
        return defender->ReceiveHit(shape, attacker, kind.FindRow(action, 1), normal, point, nullptr);
    }

    // Held by pointer so that a test can swap in an empty arena between its cases; character
    // pointers from the old arena must not be used after that.
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

// Stands for a breakable stage object behind an entity.
struct RecordedBreaks : CBreakTarget {
    // Copies the components, because the arrays belong to the caller, and counts the calls so that
    // a test can tell no break from one.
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

TEST_F(CharaDamageFixture, AHitOnABreakableBreaksItAndHurtsNobody) {
    // Code 2 stands for an ordinary hit and 31 for a grab. Both are accepted and neither costs HP,
    // but the grab must leave the object whole.
    for (int32_t code : {2, 31}) {
        SCOPED_TRACE(code);
        HitArenaKind kind("break_kind", DamageText(5, 2, DamageRow(code)));
        TAcrCoreChara* attacker = Fighter(kind, 2, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(kind, 2, 30.0f, 0.0f, 0.0f);
        RecordedBreaks breaks;
        // The defender gets a pointer to a local object, which lives for this pass of the loop.
        defender->SetBreakObject(&breaks);
        // Before the display and death checks: a prop breaks whatever they say.
        m_hud.Set(0);
        const float hp = Hp(defender);
        EXPECT_TRUE(Hit(attacker, defender, kind));
        EXPECT_EQ(breaks.m_count, code == 31 ? 0 : 1) << "a grab breaks nothing";
        EXPECT_EQ(Hp(defender), hp);
        if (code != 31) {
            // The position handed over is the hit point, here the defender's x of 30.
            EXPECT_FLOAT_EQ(breaks.m_at[0], 30.0f);
            EXPECT_FLOAT_EQ(breaks.m_along[2], -1.0f) << "the normal in the entity's frame";
        }
        // The defender stays in the arena after this pass, so it must let go of the local object
        // before that goes out of scope.
        defender->SetBreakObject(nullptr);
        m_hud.Set(1);
    }
}

TEST_F(CharaDamageFixture, AHitIsRefusedByDeathControlInvincibilityAndItsKind) {
    enum Setup { NONE, DEAD, PHASE_ANIM, HUD_OFF, INVINCIBLE, AIRBORNE, SOURCE_FLAG, TARGETS_OVERRIDDEN };
    struct Case {
        const char* m_name;
        int32_t m_code;
        int32_t m_sourceFlag;
        Setup m_setup;
        bool m_taken;
    };
    // Most refused rows differ from "plain" in a single condition. The three rows on ground-only
    // and airborne belong together: code 10 is taken on the ground, code 2 is taken in the air,
    // and just code 10 in the air is refused.
    const Case cases[] = {
        {"plain", 2, 0, NONE, true},
        {"dead", 2, 0, DEAD, false},
        {"animation phase", 2, 0, PHASE_ANIM, false},
        {"display off", 2, 0, HUD_OFF, false},
        {"invincible", 2, 0, INVINCIBLE, false},
        {"ground-only kind on the ground", 10, 0, NONE, true},
        {"ground-only kind in the air", 10, 0, AIRBORNE, false},
        {"other kind in the air", 2, 0, AIRBORNE, true},
        {"source flag from no party member", 2, 1, NONE, false},
        {"attacker's target groups overridden, defender's too", 2, 0, TARGETS_OVERRIDDEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        HitArenaKind kind("refuse_kind", DamageText(5, 2, DamageRow(c.m_code, c.m_sourceFlag)));
        TAcrCoreChara* attacker = Fighter(kind, 2, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
        TAcrState* state = defender->GetState();
        // Done after both fighters are placed, because Fighter itself sets the control phase and
        // would undo PHASE_ANIM.
        switch (c.m_setup) {
        case DEAD: state->SetDead(true); break;
        case PHASE_ANIM: defender->SetControlPhase(CONTROL_ANIM); break;
        case HUD_OFF: m_hud.Set(0); break;
        case INVINCIBLE: state->SetInvincible(true); break;
        case AIRBORNE: state->SetAirborne(); break;
        // Both sides are switched, as the case is about an attacker and a defender that are
        // overridden at the same time.
        case TARGETS_OVERRIDDEN:
            attacker->GetState()->EnableTargetGroupOverride(true);
            state->EnableTargetGroupOverride(true);
            break;
        case NONE:
        case SOURCE_FLAG: break;
        }
        EXPECT_EQ(Hit(attacker, defender, kind), c.m_taken);
        // A taken hit does its damage (5, or the ground-only kind's 5 on the ground).
        EXPECT_FLOAT_EQ(Hp(defender), c.m_taken ? 95.0f : 100.0f);
        // The variable outlives the arena, so the HUD_OFF case has to be undone by hand; the dead,
        // invincible or airborne defender goes away with its arena.
        m_hud.Set(1);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(CharaDamageFixture, AKind0HitWithAShakeIsTakenWithoutDamage) {
    // The first row, with shake 1, goes into "swing"; the second, with shake 0, into "still".
    // Apart from the shake the two rows are equal.
    HitArenaKind kind("shake_kind", DamageText(5, 2, DamageRow(0, 0, 1) + "record still\n" + DamageRow(0)));
    TAcrCoreChara* attacker = Fighter(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Hit(attacker, defender, kind));
    EXPECT_FLOAT_EQ(Hp(defender), 100.0f);
    // Without the shake the kind-0 hit goes on and does its damage.
    EXPECT_TRUE(Hit(attacker, defender, kind, "still"));
    EXPECT_FLOAT_EQ(Hp(defender), 95.0f);
}

TEST_F(CharaDamageFixture, APullOnlyGathersUntilItIsApplied) {
    // The attack shape's range (cell 2) is 300.
    HitArenaKind kind("pull_kind", DamageText(5, 2, DamageRow(34, 0, 0, "500.0") + "record shape\n" +
                                                        HitArenaRow(0, {{2, "300"}})));
    TAcrCoreChara* attacker = Fighter(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Hit(attacker, defender, kind));  // without its shape it pulls nothing
    EXPECT_FLOAT_EQ(defender->GetPull()[2], 0.0f);
    // The same row as before, now with the shape's range, so any pull found below comes from this
    // second hit.
    EXPECT_TRUE(Hit(attacker, defender, kind, "swing", kind.FindRow("shape", 0)));
    // Two accepted hits and still 100 HP: a hit of code 34 does no damage although its row carries
    // 5.0.
    EXPECT_FLOAT_EQ(Hp(defender), 100.0f);
    // Within 150 of the attacker the full 0.1 of the offset, towards it.
    EXPECT_FLOAT_EQ(defender->GetPull()[0], 0.0f);
    // The attacker is 100 away along -z, and 0.1 of that offset is -10.
    EXPECT_NEAR(defender->GetPull()[2], -10.0f, 1e-4f);
    // The pull is gathered apart from the model's movement, and nothing moves before ApplyPull.
    EXPECT_FLOAT_EQ(defender->GetModel()->GetPendingMove()[2], 0.0f);
    // Hands the gathered pull to the model's pending move and clears it, so a second call cannot
    // add the same 10 again.
    defender->ApplyPull();
    EXPECT_NEAR(defender->GetModel()->GetPendingMove()[2], -10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(defender->GetPull()[2], 0.0f);
    defender->ApplyPull();  // nothing pending: nothing more
    EXPECT_NEAR(defender->GetModel()->GetPendingMove()[2], -10.0f, 1e-4f);
}

// The pull fades with the distance beyond 150 and keeps a small rate from the
// shape's range on, however far the character stands.
TEST_F(CharaDamageFixture, APullFadesToItsSmallRateAtAndBeyondTheRange) {
    // Two shapes for the one attack: "shape" with a range of 300 and "point" with a range of 0.
    HitArenaKind kind("pull_range_kind", DamageText(5, 2, DamageRow(34, 0, 0, "500.0") + "record shape\n" +
                                                              HitArenaRow(0, {{2, "300"}}) + "record point\n" +
                                                              HitArenaRow(0, {{2, "0"}})));
    struct Case {
        const char* m_name;
        const char* m_shape;
        float m_distance;
        // The share of the offset that becomes pull: at distance 300 a rate of 0.025 gives 7.5.
        float m_rate;
    };
    // The range counts from 150, so "at the range" is 150 + 300 = 450. There the square has fallen
    // to 0 and the small rate takes over. Beyond it the bare square would rise again: at 1050 it
    // is (300 - 900)^2 / 300^2 = 4, a rate of 0.4 instead of 0.00325. With a range of 0 the same
    // formula would divide by zero.
    const Case cases[] = {
        {"within 150", "shape", 100.0f, 0.1f},
        {"inside the range", "shape", 300.0f, 0.025f},  // (300 - 150)^2 / 300^2 of 0.1
        {"at the range", "shape", 450.0f, 0.00325f},
        {"half a range beyond", "shape", 600.0f, 0.00325f},
        {"twice the range beyond", "shape", 1050.0f, 0.00325f},
        {"a range of 0", "point", 300.0f, 0.00325f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        // The cases share one arena, so each pair stands 5000 from the last, well clear of the
        // longest distance of 1050. Attacker and defender have the same x, which keeps the pull
        // purely along z.
        x += 5000.0f;
        TAcrCoreChara* attacker = Fighter(kind, 2, x, 0.0f, 0.0f);
        TAcrCoreChara* defender = Fighter(kind, 2, x, 0.0f, c.m_distance);
        EXPECT_TRUE(Hit(attacker, defender, kind, "swing", kind.FindRow(c.m_shape, 0))) << c.m_name;
        EXPECT_NEAR(defender->GetPull()[2], -c.m_distance * c.m_rate, 1e-3f) << c.m_name;
        EXPECT_FLOAT_EQ(defender->GetPull()[0], 0.0f) << c.m_name;
    }
}

TEST_F(CharaDamageFixture, AGrabTakesOnlyACalmFreeDefenderAheadWhoseStaggerRunsOut) {
    struct Case {
        const char* m_name;
        int32_t m_kindId;  // 71 counts stagger (0x4000), 5 does not, 19 is a boss
        // The attacker stands at z = -100 facing +z, so the angle comes from x against 100: 80
        // gives about 39 degrees and is taken, 280 gives about 70 and is refused.
        float m_x, m_y, m_z;
        bool m_angry;
        bool m_taken;
    };
    const Case cases[] = {
        {"ahead", 71, 0.0f, 0.0f, 0.0f, false, true},
        {"40 off the facing", 71, 80.0f, 0.0f, 0.0f, false, true},
        {"70 off the facing", 71, 280.0f, 0.0f, 0.0f, false, false},
        {"150 above", 71, 0.0f, 150.0f, 0.0f, false, false},
        {"angry", 71, 0.0f, 0.0f, 0.0f, true, false},
        {"no stagger count", 5, 0.0f, 0.0f, 0.0f, false, false},
        {"boss", 19, 0.0f, 0.0f, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        HitArenaKind attackKind("grab_attacker", DamageText(5, 2, DamageRow(31)));
        // The defender needs its own kind, since the kind id decides over stagger and boss; it has
        // no attack rows because it never strikes.
        HitArenaKind defendKind("grab_defender", DamageText(c.m_kindId, 3, ""));
        TAcrCoreChara* attacker = Fighter(attackKind, 2, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(defendKind, 2, c.m_x, c.m_y, c.m_z);
        if (c.m_angry) defender->GetState()->SetEmotionAngry();
        EXPECT_EQ(Hit(attacker, defender, attackKind), c.m_taken);
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(CharaDamageFixture, FrontConesTightenTheirLimits) {
    HitArenaKind kind("cone_kind", DamageText(5, 2, ""));
    TAcrCoreChara* looker = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
    const float ahead[3] = {0.0f, 40.0f, 300.0f};
    // These go in as limits and come back as the values found, so one set can be passed along a
    // row of candidates to keep the nearest.
    float cosine = 0.5f, range = 1000.0f, height = 100.0f;
    // The range is measured on the ground: 300 comes back, where the straight distance with the
    // height of 40 would be about 302.7.
    ASSERT_TRUE(looker->IsInFrontCone(ahead, &cosine, &range, &height));
    EXPECT_FLOAT_EQ(cosine, 1.0f);
    EXPECT_FLOAT_EQ(range, 300.0f);
    EXPECT_FLOAT_EQ(height, 40.0f);
    // The best so far is now the limit: a farther point fails.
    const float farther[3] = {0.0f, 0.0f, 400.0f};
    // Straight ahead and level, but 400 away against a limit that the first call has brought down
    // from 1000 to 300.
    EXPECT_FALSE(looker->IsInFrontCone(farther, &cosine, &range, &height));
    const float here[3] = {0.0f, 0.0f, 0.0f};
    // A cosine limit of -1 admits every direction, so this point fails because it has none: it is
    // the character's own position.
    EXPECT_FALSE(looker->IsPointInFrontCone(here, -1.0f, 1000.0f, 1000.0f));  // no distance
    const float behind[3] = {10.0f, 0.0f, -300.0f};
    // The cosine towards this point is about -0.9994, which is below -0.5 but still above -1, so
    // the same point fails here and passes with the wider cone.
    EXPECT_FALSE(looker->IsPointInFrontCone(behind, -0.5f, 100000.0f, 1000.0f));
    EXPECT_TRUE(looker->IsPointInFrontCone(behind, -1.0f, 100000.0f, 1000.0f));
}

// The launching attacker is the heroine under the player's control.
class CharaLaunchFixture : public CharaDamageFixture {
protected:
    void SetUp() override {
        CharaDamageFixture::SetUp();
        m_savedPlayer = m_player.Get();
        // Set before InitParty so that the party is built with this choice. TearDown keeps the
        // same order and rebuilds the party from the restored value.
        m_player.Set(0);  // the first heroine in the controlled slot
        CGameControl::InitParty();
    }
    void TearDown() override {
        // The heroine is not placed through the arena, so the fixture has to free her. This also
        // covers a test that stops early at a failed ASSERT, before its own delete.
        if (m_heroine != nullptr) delete m_heroine;
        m_player.Set(m_savedPlayer);
        CGameControl::InitParty();
        CharaDamageFixture::TearDown();
    }
    TAcrCoreChara* Heroine(const HitArenaKind& kind, const char* name) {
        CHash actorName(name);
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = 1;
        // Kept in the member at once so that TearDown can free it. A test must delete the last
        // heroine and null the member before calling this again, or the old pointer is lost.
        m_heroine = new TActor;
        m_heroine->Build(actorName, param);
        auto* chara = static_cast<TAcrCoreChara*>(m_heroine->GetEntity());
        m_heroine->BindPlayerStatus(CGameControl::GetPlayerStatus());
        HitArena::Move(chara, 0.0f, 0.0f, -100.0f);
        chara->RequestShow();
        chara->SetControlPhase(CONTROL_PAD);
        // In its launch state: flag 33 with 34.
        chara->GetState()->SetFlag(33, true);
        chara->GetState()->SetFlag(34, true);
        return chara;
    }

    VariableHandle m_player{"$player1"};
    int32_t m_savedPlayer = 0;
    TActor* m_heroine = nullptr;
};

TEST_F(CharaLaunchFixture, OnlyTheControlledHeroineLaunchesWhatStandsAheadOnTheGround) {
    struct Case {
        const char* m_name;
        const char* m_heroine;  // the actor's name; the controlled one is "HINATA"
        int32_t m_kindId;
        // Seen from the heroine at z = -100, (300, -150) is 300 aside and 50 back, about 99.5
        // degrees off her facing, and is still launched. This cone is far wider than the grab's,
        // which refuses 70 degrees.
        float m_x, m_y, m_z;
        // Flag 29 lifts the refusal in the air: the last two cases differ in nothing else.
        bool m_airborne, m_flag29;
        bool m_taken;
    };
    const Case cases[] = {
        {"ahead", "HINATA", 5, 0.0f, 0.0f, 0.0f, false, false, true},
        {"100 degrees off", "HINATA", 5, 300.0f, 0.0f, -150.0f, false, false, true},
        {"behind", "HINATA", 5, 0.0f, 0.0f, -300.0f, false, false, false},
        {"1100 above", "HINATA", 5, 0.0f, 1100.0f, 0.0f, false, false, false},
        {"a partner's", "KAEDE", 5, 0.0f, 0.0f, 0.0f, false, false, false},
        {"a boss", "HINATA", 19, 0.0f, 0.0f, 0.0f, false, false, false},
        {"in the air", "HINATA", 5, 0.0f, 0.0f, 0.0f, true, false, false},
        {"in the air with flag 29", "HINATA", 5, 0.0f, 0.0f, 0.0f, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        HitArenaKind heroineKind("launch_heroine", DamageText(1, 1, DamageRow(2)));
        HitArenaKind enemyKind("launch_enemy", DamageText(c.m_kindId, 2, ""));
        TAcrCoreChara* heroine = Heroine(heroineKind, c.m_heroine);
        TAcrCoreChara* defender = Fighter(enemyKind, 2, c.m_x, c.m_y, c.m_z);
        if (c.m_airborne) defender->GetState()->SetAirborne();
        defender->GetState()->SetFlag(29, c.m_flag29);
        float point[3];
        defender->GetWorldPosition(point);
        // Built by hand and given straight to ApplyHit, so that the launch flag can be looked at
        // first.
        CDamageInfo hit(nullptr, heroine, heroineKind.FindRow("swing", 1), nullptr, point, nullptr, defender);
        // Holds for every case, the partner and the boss included, so a refusal below is the
        // defender's decision and not a hit that never was a launch.
        ASSERT_NE(hit.GetExtraFlags() & DAMAGE_EXTRA_LAUNCH, 0);
        EXPECT_EQ(defender->ApplyHit(&hit), c.m_taken);
        // Deleted and nulled together: the next case makes a new heroine, and TearDown must not
        // delete this one twice.
        delete m_heroine;
        m_heroine = nullptr;
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(CharaDamageFixture, TheAttackersStrategyHearsOfTheHitItDealt) {
    // "swing" carries code 2 and "quiet" the ground-only code 10.
    HitArenaKind kind("told_kind", DamageText(5, 2, DamageRow(2) + "record quiet\n" + DamageRow(10)));
    TAcrCoreChara* attacker = Fighter(kind, 2, 0.0f, 0.0f, -100.0f);
    TAcrCoreChara* defender = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
    auto* strategy = new RecordingStrategy(attacker->GetActor());
    attacker->SetStrategy(strategy);
    // A ground-only kind allows no reaction: the attacker is not told.
    EXPECT_TRUE(Hit(attacker, defender, kind, "quiet"));
    EXPECT_EQ(strategy->m_defender, nullptr);
    // A new defender, so that the recorded pointer can be matched to this hit alone.
    TAcrCoreChara* second = Fighter(kind, 2, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Hit(attacker, second, kind));
    EXPECT_EQ(strategy->m_defender, second);
    EXPECT_EQ(strategy->m_kind, 2);
}

// A heroine's hit gains her weapon and berserk gauges and a hit stop between
// the attack's two by her weapon gauge, unless the defender is passive.
TEST_F(CharaDamageFixture, AHeroinesHitFillsHerGaugesAndStopsHerForAWhile) {
    struct Case {
        // The defender's hit group, which goes into its parameter chunk and decides whether the
        // heroine gains anything.
        int32_t m_group;
        bool m_gains;
    };
    const Case cases[] = {{2, true}, {3, true}, {8, true}, {0, false}, {1, false}, {4, false}, {7, false}};
    // Damage 0.05 (also the berserk gain), hit stops (0.5, 2 frames) and (0.1, 6 frames).
    const std::string row = HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "0.05"}, {12, "0.5|0.5"},
                                            {13, "0.1|0.1"}, {14, "0|2"}, {15, "2|6"}, {17, "1.0"}, {18, "100"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "defender group " << c.m_group);
        HitArenaKind heroineKind("gauge_heroine", DamageText(1, 1, row));
        HitArenaKind enemyKind("gauge_enemy", DamageText(5, c.m_group, ""));
        TAcrCoreChara* heroine = Fighter(heroineKind, 1, 0.0f, 0.0f, -100.0f);
        // The heroine keeps a pointer to this local status; the arena is replaced at the end of
        // the pass, while the status still exists. It starts zeroed, so the berserk gauge counts
        // from 0.
        PlayerStatus status{};
        status.m_weapons[0].m_gauge = 0.5f;
        status.m_weapons[0].m_gainRate = 1.0f;
        heroine->GetActor()->BindPlayerStatus(&status);
        ASSERT_TRUE(heroine->IsPlayer());
        TAcrCoreChara* defender = Fighter(enemyKind, 2, 0.0f, 0.0f, 0.0f);
        // Read from the defender rather than written as a number, so the expected gains scale with
        // whatever rate its state has.
        const float rate = defender->GetState()->GetPartBreakRate();
        CDamageInfo hit(nullptr, heroine, heroineKind.FindRow("swing", 1), nullptr, nullptr, nullptr, defender);
        // Called directly instead of through ReceiveHit, so the result depends on the gain rule
        // and not on whether the defender would accept the hit.
        heroine->OnHitGiven(defender, &hit);
        if (c.m_gains) {
            const float gauge = 0.5f + rate * 0.0026f;
            EXPECT_NEAR(status.m_weapons[0].m_gauge, gauge, 1e-6f);
            EXPECT_NEAR(status.m_berserkGauge, rate * 0.05f * 1.2f, 1e-6f);
            // From the first hit stop at gauge 0.4 towards the second at 1.0.
            const float t = (gauge - 0.4f) / 0.6f;
            // The gauge after the gain is the one that counts. Were the rate 1, it would be
            // 0.5026, t = 0.171, the scale about 0.432 and the time about 2.68 frames.
            EXPECT_NEAR(heroine->GetState()->GetHitStop().GetScale(), 0.5f - 0.4f * t, 1e-5f);
            EXPECT_NEAR(heroine->GetState()->GetHitStop().GetRemaining(), 2.0f + 4.0f * t, 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(status.m_weapons[0].m_gauge, 0.5f);
            EXPECT_FLOAT_EQ(status.m_berserkGauge, 0.0f);
            // A scale of 1 is full speed: no hit stop was started.
            EXPECT_FLOAT_EQ(heroine->GetState()->GetHitStop().GetScale(), 1.0f);
        }
        m_arena = std::make_unique<HitArena>(true);
    }
}

TEST_F(CharaDamageFixture, RootMotionAndGravityComeBackUnlessTheCharacterIsABoss) {
    struct Case {
        int32_t m_kindId;
        // Expected both as root motion and as gravity scale, since the two come back together or
        // not at all.
        float m_rootMotion;
    };
    for (const Case& c : {Case{5, 1.0f}, Case{19, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.m_kindId);
        HitArenaKind attackKind("root_attacker", DamageText(5, 2, DamageRow(2, 0, 0)));
        HitArenaKind defendKind("root_defender", DamageText(c.m_kindId, 3, ""));
        TAcrCoreChara* attacker = Fighter(attackKind, 2, 0.0f, 0.0f, -100.0f);
        TAcrCoreChara* defender = Fighter(defendKind, 2, 0.0f, 0.0f, 0.0f);
        // Root motion and gravity are both taken away first, so a 1 found afterwards can come just
        // from StopRootMotion, while a boss stays at 0.
        defender->SetRootMotion(0.0f);
        defender->GetPhysics()->GravityOff();
        defender->StopRootMotion();
        EXPECT_FLOAT_EQ(defender->GetRootMotion(), c.m_rootMotion);
        EXPECT_FLOAT_EQ(defender->GetPhysics()->GetGravityScale(), c.m_rootMotion);
        (void)attacker;
        m_arena = std::make_unique<HitArena>(true);
    }
}

}  // namespace
