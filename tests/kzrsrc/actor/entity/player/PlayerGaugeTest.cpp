// A heroine's gauges and attack rate: HP and berserk on her status, the
// ecstasy gauge's drift and hit points, the points of the running game,
// the combo attack rate with its cap and a partner's half rate.
#include <gtest/gtest.h>

#include "DamageInfo.h"
#include "OneEffect.h"
#include "PlayerTestSupport.h"
#include "TAcrAction.h"
#include "TAcrLogic.h"

namespace playertest {
namespace {

using PlayerGauges = PartyFixture;

// Starts a chained attack inside its input window n times.
void StartChainedAttacks(TAcrPlayerState* state, int32_t n) {
    // One record and one context serve all n starts, so the calls differ in nothing but their
    // count. Both window marks are set before the first call, which is why even a single start
    // brings her to the final level in the tests below. With n = 0 the loop never runs and her
    // state stays as it was.
    AcnActionRecord attack;
    attack.m_flagsA = ACN_A_BIT0 | ACN_A_FIRES_BULLETS;
    AcnRunContext context{};
    context.m_action = &attack;
    context.SetMark(ACN_MARK_WINDOW_KNOWN, true);
    context.SetMark(ACN_MARK_INSIDE_WINDOW, true);
    for (int32_t i = 0; i < n; ++i) state->OnActionStart(&context);
}

TEST_F(PlayerGauges, HpAndBerserkAreTheStatusRecordScaledByTheActionData) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus* status = StatusOf(heroine);
    // The maximum is a multiplier on the data's 100, so 1.5 gives 150 points. The current and
    // recoverable HP are fractions of that maximum, so 0.8 reads as 0.8 * 150 = 120 points.
    status->m_maxHp = 1.5f;
    status->m_hp = 0.8f;
    status->m_recoverableHp = 1.0f;
    // HP 1.0 of the record is the maximum HP multiplied by the data's 100.
    EXPECT_FLOAT_EQ(state->GetMaxHp(), 150.0f);
    EXPECT_FLOAT_EQ(state->GetHp(), 120.0f);
    // 30 of damage: a third of it leaves the recoverable HP first.
    state->ApplyDamage(30.0f, nullptr);
    // Damage comes in points and is stored as a fraction of her own maximum: 30 / 150 = 0.2, so
    // 0.8 falls to 0.6. The recoverable HP loses a third of that, 1.0 - 0.0667 = 0.9333.
    EXPECT_NEAR(status->m_hp, 0.6f, 1e-5f);
    EXPECT_NEAR(status->m_recoverableHp, 0.9333333f, 1e-5f);
    // Recovery stops at the recoverable HP.
    EXPECT_NEAR(state->AddHp(50.0f), 140.0f, 1e-3f);
    // The berserk gauge follows the same pattern with a maximum of 45 points. AddBerserk takes and
    // returns points, while the record and GetBerserkGauge hold the fraction, here 9 / 45 = 0.2.
    EXPECT_FLOAT_EQ(state->GetMaxBerserk(), 45.0f);
    EXPECT_NEAR(state->AddBerserk(9.0f), 9.0f, 1e-4f);
    EXPECT_NEAR(status->m_berserkGauge, 0.2f, 1e-6f);
    EXPECT_NEAR(state->GetBerserkGauge(), 0.2f, 1e-6f);
}

TEST_F(PlayerGauges, TheEcstasyGaugeDriftsByHerConditionWhileItsTimerIsOut) {
    struct Case {
        const char* m_name;
        bool m_berserk;
        bool m_final;
        bool m_timer;
        // The gauge record counts 1.0 as 100 points, so the start value of 1.5 is 150. One frame
        // takes 0.1 point off in the normal state and adds 0.2 in berserk.
        float m_points;  // after one update from 150 points
    };
    const Case cases[] = {
        {"normal sinks", false, false, false, 149.9f},
        {"berserk rises", true, false, false, 150.2f},
        {"final level holds", false, true, false, 150.0f},
        {"timer running holds", false, false, true, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* heroine = Heroine(0);
        TAcrPlayerState* state = StateOf(heroine);
        state->SetSwitchedOut(false);
        // HP and gauge are written again in each pass, so the drift is measured from exactly 150
        // points whatever the case before it left on the status.
        StatusOf(heroine)->m_hp = 1.0f;
        StatusOf(heroine)->m_ecstasyGauge = 1.5f;
        if (c.m_berserk) state->SetEmotionBerserk();
        if (c.m_final) StartChainedAttacks(state, 1);
        if (c.m_timer) state->GetEcstasyGauge()->RestartTimer();
        // These two checks prove that the case really reached its condition before the drift is
        // measured. Being ASSERTs, they end the whole test on failure, so the remaining cases do
        // not run either.
        ASSERT_EQ(IsActorBerserk(state), c.m_berserk);
        ASSERT_EQ(IsActorWpnLvFinal(state), c.m_final);
        SetFrameTime(kFrame);
        state->Update();
        EXPECT_NEAR(StatusOf(heroine)->m_ecstasyGauge * 100.0f, c.m_points, 1e-3f);
        // One level is 100 points. The results lie between 149.9 and 150.2, so level 1 is held and
        // level 2, at 200, is not, whichever way the gauge drifted.
        EXPECT_EQ(state->HasEcstasyLevel(1), true);
        EXPECT_EQ(state->HasEcstasyLevel(2), false);
        // A new arena gives the next case a heroine without the berserk emotion, the chained
        // attack or the running timer of this one.
        m_arena = std::make_unique<HitArena>();
    }
}

TEST_F(PlayerGauges, HerUpdateStartsTheLooksOfRingsAndRegeneration) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    TAcrAcnEffect* effect = heroine->GetEffect();
    StatusOf(heroine)->m_hp = 1.0f;
    state->SetSwitchedOut(false);
    SetFrameTime(kFrame);
    // This first update is the baseline: with no ring in slot 2 and no regeneration started, it
    // must leave both effect slots dead. Without it, the check after the second update could pass
    // on effects that were live all along.
    state->Update();
    for (int32_t slot : {ONE_EFFECT_RING, ONE_EFFECT_RECOVERY}) EXPECT_FALSE(effect->GetSlot(slot)->IsLive()) << slot;
    StatusOf(heroine)->m_rings[2] = 3;
    state->StartRegeneration();
    state->Update();
    for (int32_t slot : {ONE_EFFECT_RING, ONE_EFFECT_RECOVERY}) EXPECT_TRUE(effect->GetSlot(slot)->IsLive()) << slot;
    // The ring is taken off the status again so that it does not stay behind as a leftover of this
    // test.
    StatusOf(heroine)->m_rings[2] = 0;
}

TEST_F(PlayerGauges, HitsGiveEcstasyAndAtTheFinalLevelPoints) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrCoreChara* enemy = m_arena->Place(m_kind, 2, 100.0f, 0.0f, 0.0f);
    TAcrPlayerState* state = StateOf(heroine);
    StatusOf(heroine)->m_ecstasyGauge = 0.0f;
    // The heroine is the attacker and the enemy the target. The same hit object is scored twice
    // below, so the difference between the two results comes from her level and not from the hit.
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, enemy);
    state->OnHitGivenScore(&hit);
    EXPECT_NEAR(StatusOf(heroine)->m_ecstasyGauge, 0.03f, 1e-6f);
    EXPECT_EQ(CGameControl::GetPoints(), 0.0f) << "below the final level a hit scores nothing";
    StartChainedAttacks(state, 1);
    state->OnHitGivenScore(&hit);
    // The first hit gave 0.03, and the second, at the final level, gives 0.04, which makes 0.07.
    // That second hit also scores 4 points, where the first scored none.
    EXPECT_NEAR(StatusOf(heroine)->m_ecstasyGauge, 0.07f, 1e-6f);
    EXPECT_FLOAT_EQ(CGameControl::GetPoints(), 4.0f);
    state->OnFinishKind4();
    // The finish adds 100 to the 4 points already there. The damage that follows takes away at
    // least these 104, and the total stops at 0.
    EXPECT_FLOAT_EQ(CGameControl::GetPoints(), 104.0f);
    state->OnDamagedScore();
    EXPECT_FLOAT_EQ(CGameControl::GetPoints(), 0.0f) << "points never go below 0";
    state->ClearEcstasy();
    EXPECT_EQ(StatusOf(heroine)->m_ecstasyGauge, 0.0f);
}

TEST_F(PlayerGauges, TheAttackRateOfRingsFinalHitsStatusAndPartnerHalf) {
    struct Case {
        const char* m_name;
        bool m_partner;
        int32_t m_ring;       // 1 the power ring
        int32_t m_finalHits;  // chained attacks started inside their window
        float m_itemRate;     // the status's attack rate
        // The expected rate is the product of the factors that apply: 0.5 for a partner, 1.2 for
        // the power ring, the item rate, and the final-level factor. That last one is 1.3 up to 20
        // hits, 2.3 at 25 and 3.3 from 30 on, which fits 0.2 more for each hit between 20 and 30.
        // The last case gives 1.2 * 2.3 * 0.5 = 1.38.
        float m_rate;
    };
    const Case cases[] = {
        {"plain", false, 0, 0, 1.0f, 1.0f},
        {"partner", true, 0, 0, 1.0f, 0.5f},
        {"power ring", false, 1, 0, 1.0f, 1.2f},
        {"final level", false, 0, 1, 1.0f, 1.3f},
        {"final hits 20", false, 0, 20, 1.0f, 1.3f},
        {"final hits 25", false, 0, 25, 1.0f, 2.3f},
        {"final hits 30: the cap", false, 0, 30, 1.0f, 3.3f},
        {"final hits 40", false, 0, 40, 1.0f, 3.3f},
        {"item rate", false, 0, 0, 1.5f, 1.5f},
        {"partner, ring, 25 hits", true, 1, 25, 1.0f, 1.2f * 2.3f * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // Party index 1 is what makes her a partner here; nothing else is set differently for the
        // halved rate.
        TAcrCoreChara* heroine = Heroine(c.m_partner ? 1 : 0);
        TAcrPlayerState* state = StateOf(heroine);
        PlayerStatus* status = StatusOf(heroine);
        status->m_hp = 1.0f;
        status->m_rings[0] = c.m_ring;
        status->m_itemEffect.m_multiplierA = c.m_itemRate;
        state->SetSwitchedOut(false);
        SetFrameTime(kFrame);
        state->Update();  // the rings are read
        // The attacks start after the update, so the hit count is still fresh when the rate is
        // read.
        StartChainedAttacks(state, c.m_finalHits);
        EXPECT_NEAR(state->GetAttackRate(nullptr), c.m_rate, 1e-4f);
        // The free function that works on any actor's state must agree with the member call.
        EXPECT_NEAR(GetActorAttackRate(state, nullptr), c.m_rate, 1e-4f);
        status->m_rings[0] = 0;
        status->m_itemEffect.m_multiplierA = 1.0f;
        m_arena = std::make_unique<HitArena>();
    }
}

// Her armour gauge by her kind: armour-kind hits (stagger 0, counted as 1)
// lose their reaction until the stagger reaches her threshold; the hit that
// reaches it flinches her, and the gauge then holds again.
TEST_F(PlayerGauges, HerArmourHoldsArmourKindHitsUpToHerKindsThreshold) {
    struct Case {
        int32_t m_kindId;
        int32_t m_held;  // hits without a reaction before the one that reaches the threshold
    };
    // A hit adds 1 to the stagger, so the threshold is one more than m_held. Kind 1 takes two hits
    // without a reaction and flinches at the third, while kind 5 flinches at the first.
    const Case cases[] = {{1, 2}, {2, 5}, {3, 3}, {4, 2}, {5, 0}};
    // Reaction code 7: kind 1, which goes through the gauge.
    const std::string attack =
        "chunk Action\nrecord swing\n" +
        HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "0.01"}, {15, "7"}, {17, "0"}});
    HitArenaKind foeKind("armour_foe", HitArenaParam(40, 170, 2, 40) + attack);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.m_kindId);
        HitArenaKind kind("armour_heroine", HitArenaParam(40, 170, 1, c.m_kindId) + attack +
                                                "chunk EnParam\nint 100\nfloat 1.0\nfloat 1.0\nfloat 1.0\nfloat 1.0\n");
        const char* name = CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName();
        // She is placed by hand because her kind changes with the case. She gets the party
        // member's actor name and is then bound to the party status, so that StatusOf finds her
        // record.
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false, name);
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        heroine->GetState()->Init();
        StatusOf(heroine)->m_hp = 1.0f;
        TAcrCoreChara* foe = m_arena->Place(foeKind, 2, 0.0f, 0.0f, -100.0f);
        const uint8_t* row = foeKind.FindRow("swing", 1);
        // A new damage record is built for each hit because ApplyHit changes its reaction kind,
        // which is read back afterwards. ApplyHit returns true for a held hit as well: the hit
        // lands, and just its reaction becomes 0.
        auto hitOnce = [&] {
            float point[3];
            heroine->GetWorldPosition(point);
            CDamageInfo hit(nullptr, foe, row, nullptr, point, nullptr, heroine);
            EXPECT_TRUE(heroine->ApplyHit(&hit));
            return hit.GetKind();
        };
        for (int32_t i = 0; i < c.m_held; ++i) EXPECT_EQ(hitOnce(), 0) << "hit " << i;
        EXPECT_EQ(hitOnce(), 1) << "the hit that reaches the threshold";
        // Kind 5 is left out because its threshold is reached by one hit, so the next hit would
        // flinch her again instead of being held.
        if (c.m_held > 0) {
            EXPECT_EQ(hitOnce(), 0) << "held again";
        }
        m_arena = std::make_unique<HitArena>();
    }
}

}  // namespace
}  // namespace playertest
