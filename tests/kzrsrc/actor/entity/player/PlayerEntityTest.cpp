// The heroine's entity: her returning weapon out while its bullets fly and
// caught for one frame, the abilities of her bullets, the charge-level
// bullets, the built-in requests that only heroines answer and the twin
// combination's blink and sway.
#include <gtest/gtest.h>

#include <cmath>

#include "Bullet.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "PlayerTestSupport.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TTwinCombination.h"
#include "win32/Win32Crt.h"

namespace playertest {
namespace {

using PlayerEntity = PartyFixture;

TAcrCorePlayer* AsPlayer(TAcrCoreChara* chara) {
    return static_cast<TAcrCorePlayer*>(chara);
}

// A kind whose action "throw" has launch rows of bullet kinds 3 (returning)
// and 50 (ability bit 2), and "Bullet" records keyed 1 to 4 and 104 to 107,
// each a program that waits until it is stopped.
std::string ThrowerText() {
    const std::string actions = "record throw\n" + HitArenaRow(45, {{1, "3"}}) + HitArenaRow(45, {{1, "50"}}) +
                                HitArenaRow(45, {{1, "1"}}) + HitArenaRow(45, {{1, "104"}});
    std::string bullets = "chunk Bullet\n";
    for (int32_t key : {1, 2, 3, 4, 104, 105, 106, 107})
        bullets += "record b" + std::to_string(key) + " " + std::to_string(key) + "\n" + HitArenaRow(43, {{0, "40"}});
    return HeroineText(actions, bullets);
}

// A bullet from the pool fired by the heroine from that launch row and
// listed by her.
CBullet* FireListed(TAcrCorePlayer* heroine, const uint8_t* launch) {
    CBullet* bullet = FireBullet(heroine, nullptr, heroine->FindBulletRecordByKey(3), launch, 0.0f);
    EXPECT_NE(bullet, nullptr);
    if (bullet != nullptr) {
        EXPECT_TRUE(heroine->ListBullet(bullet));
    }
    return bullet;
}

void StopAllBullets() {
    for (CPoolLink* link = GetBulletPools().m_activeBullets.m_head; link != nullptr; link = link->m_next)
        static_cast<CBullet*>(link->m_object)->Stop();
    UpdateBullets(1.0f / 60.0f);
}

TEST_F(PlayerEntity, TheReturningWeaponFliesWithItsBulletsAndIsCaughtForOneFrame) {
    ResetBulletPools();
    HitArenaKind kind("thrower_kind", ThrowerText());
    TAcrCoreChara* chara = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                          CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName());
    TAcrCorePlayer* heroine = AsPlayer(chara);
    CBullet* boomerang = FireListed(heroine, kind.FindRow("throw", 45, 0));
    CBullet* spark = FireListed(heroine, kind.FindRow("throw", 45, 1));
    ASSERT_TRUE(boomerang != nullptr && spark != nullptr);
    heroine->UpdateBullets();
    EXPECT_TRUE(heroine->IsBoomerangOut());
    EXPECT_FALSE(heroine->IsBoomerangCaught());
    // (Her weapon leaves the hand only when she holds a throwable one on a
    // bone of her model; this arena's heroine has no model: see dressup's
    // HeldWeapons.)
    EXPECT_TRUE(heroine->HasAbility(2)) << "the spark's kind gives ability 2";
    EXPECT_FALSE(heroine->HasAbility(3));

    // The boomerang's program ends: caught in the next step, for one frame.
    StopBullet(boomerang);
    heroine->UpdateBullets();
    EXPECT_FALSE(heroine->IsBoomerangOut());
    EXPECT_TRUE(heroine->IsBoomerangCaught());
    EXPECT_EQ(heroine->GetBulletCount(), 1);
    EXPECT_TRUE(heroine->HasAbility(2));
    heroine->UpdateBullets();
    EXPECT_FALSE(heroine->IsBoomerangCaught());

    // Leaving the field ends the bullets that still fly and forgets them all.
    chara->GetState()->SetSwitchedOut(true);
    EXPECT_EQ(heroine->GetBulletCount(), 0);
    EXPECT_FALSE(spark->IsAlive());
    heroine->UpdateBullets();
    EXPECT_FALSE(heroine->HasAbility(2));
    StopAllBullets();
}

// The end of a heroine's life stops the bullets she still has flying: her
// death (Disappear) and the deletion of her entity.
TEST_F(PlayerEntity, HerBulletsStopWhenHerLifeEnds) {
    ResetBulletPools();
    HitArenaKind kind("ending_kind", ThrowerText());
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "disappeared");
        TAcrCoreChara* chara = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                              CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName());
        chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        TAcrCorePlayer* heroine = AsPlayer(chara);
        CBullet* spark = FireListed(heroine, kind.FindRow("throw", 45, 1));
        ASSERT_NE(spark, nullptr);
        ASSERT_TRUE(spark->IsAlive());
        if (deleted) {
            m_arena.reset();
        } else {
            EXPECT_TRUE(heroine->Disappear());
            EXPECT_EQ(heroine->GetBulletCount(), 0);
        }
        EXPECT_FALSE(spark->IsAlive());
        m_arena = std::make_unique<HitArena>();
    }
    StopAllBullets();
}

TEST_F(PlayerEntity, TheBulletListFollowsThirtyBullets) {
    ResetBulletPools();
    HitArenaKind kind("thirty_kind", ThrowerText());
    TAcrCorePlayer* heroine = AsPlayer(m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                                      CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName()));
    const uint8_t* launch = kind.FindRow("throw", 45, 2);
    for (int32_t i = 0; i < TAcrEntity::BULLET_LIST_SIZE; ++i) FireListed(heroine, launch);
    CBullet* unfollowed = FireBullet(heroine, nullptr, heroine->FindBulletRecordByKey(3), launch, 0.0f);
    ASSERT_NE(unfollowed, nullptr);
    EXPECT_FALSE(heroine->ListBullet(unfollowed)) << "the 31st flies unfollowed";
    EXPECT_EQ(heroine->GetBulletCount(), TAcrEntity::BULLET_LIST_SIZE);
    heroine->UpdateBullets();
    EXPECT_EQ(heroine->GetBulletCount(), TAcrEntity::BULLET_LIST_SIZE);
    StopAllBullets();
    heroine->UpdateBullets();
    EXPECT_EQ(heroine->GetBulletCount(), 0) << "bullets whose program ended are gone";
}

TEST_F(PlayerEntity, BulletKindsGiveAbilitiesAndEndTheCharge) {
    struct Case {
        int32_t m_kind;
        int32_t m_bit;  // -1 none
        bool m_returning;
        bool m_resetsCharge;
    };
    const Case cases[] = {
        {1, -1, true, false},  {5, -1, true, false},   {6, -1, false, false},  {13, -1, false, true},
        {16, -1, false, true}, {49, 2, false, false},  {92, 2, false, false},  {145, 2, false, false},
        {57, 3, false, false}, {149, 3, false, false}, {61, 5, false, false},  {147, 5, false, false},
        {72, 11, false, false}, {148, 11, false, false}, {75, -1, false, false}, {99, -1, true, false},
        {111, -1, true, false}, {112, -1, false, false},
    };
    TAcrCorePlayer* heroine = AsPlayer(Heroine(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        EXPECT_EQ(GetBulletAbilityBit(c.m_kind), c.m_bit);
        EXPECT_EQ(IsReturningBulletKind(c.m_kind), c.m_returning);
        heroine->ClearBulletKinds();
        EXPECT_EQ(heroine->AddBulletKind(c.m_kind), c.m_bit >= 0);
        EXPECT_EQ(heroine->GetAbilityBits(), c.m_bit >= 0 ? 1u << c.m_bit : 0u);
        EXPECT_EQ(heroine->NotifyBulletKind(c.m_kind), c.m_returning || c.m_resetsCharge);
    }
}

TEST_F(PlayerEntity, ChargedShotsNameTheBulletOfTheirLevel) {
    HitArenaKind kind("charge_kind", ThrowerText());
    TAcrCorePlayer* heroine = AsPlayer(m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f));
    heroine->SetControlPhase(CONTROL_PAD);
    const uint8_t* shot = kind.FindRow("throw", 45, 2);  // cell 1: 1
    const uint8_t* wide = kind.FindRow("throw", 45, 3);  // cell 1: 104
    struct Case {
        int32_t m_level;
        int32_t m_shot;
        int32_t m_wide;
    };
    const Case cases[] = {{0, 2, 105}, {1, 3, 106}, {2, 4, 107}, {3, 1, 104}, {5, 1, 104}};
    TAcrCtrl* ctrl = heroine->GetCtrl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_level);
        ctrl->SetChargeLevel(c.m_level);
        ASSERT_EQ(ctrl->GetEffectiveChargeLevel(), c.m_level);
        EXPECT_EQ(static_cast<TAcrEntity*>(heroine)->GetEffectiveChargeLevel(), c.m_level);
        EXPECT_EQ(AcnGetRecordKey(heroine->FindBulletRecord(shot)), c.m_shot);
        EXPECT_EQ(AcnGetRecordKey(heroine->FindBulletRecord(wide)), c.m_wide);
    }
    EXPECT_EQ(heroine->FindBulletRecord(nullptr), nullptr);
    // A returning bullet fired ends the charge.
    ctrl->SetChargeLevel(2);
    EXPECT_TRUE(heroine->NotifyBulletKind(3));
    EXPECT_EQ(AcnGetRecordKey(heroine->FindBulletRecord(shot)), 1);
}

TEST_F(PlayerEntity, HeroineRequestsAndQuestions) {
    TAcrCoreChara* chara = Heroine(0);
    TAcrCorePlayer* heroine = AsPlayer(chara);
    TAcrPlayerState* state = StateOf(chara);
    auto request = [&](const char* name) {
        const CHash key(name);
        CActionRequest r;
        r.m_key = &key;
        return chara->RequestAction(r);
    };
    EXPECT_TRUE(request("ATN_BEF_GAMECTRL"));
    EXPECT_TRUE(heroine->IsBeforeGameControl());
    EXPECT_FALSE(request("ATN_AFT_GAMECTRL")) << "no action of that name follows the bracket";
    EXPECT_FALSE(heroine->IsBeforeGameControl());

    StatusOf(chara)->m_hp = StatusOf(chara)->m_recoverableHp = 0.5f;
    EXPECT_TRUE(request("ATN_WAIT_EVENT_ON"));
    EXPECT_TRUE(heroine->IsWaitingEvent());
    EXPECT_FLOAT_EQ(state->AddHp(-20.0f), 50.0f) << "no damage while she waits";
    EXPECT_TRUE(state->RefuseHit(nullptr));
    EXPECT_TRUE(request("ATN_WAIT_EVENT_OFF"));
    EXPECT_FALSE(state->RefuseHit(nullptr));
    EXPECT_FLOAT_EQ(state->AddHp(-20.0f), 30.0f);
    EXPECT_TRUE(request("ATN_PURIFY"));

    // A berserk heroine's light hits become kind 39.
    EXPECT_EQ(heroine->AdjustGivenKind(1), 1);
    state->SetEmotionBerserk();
    EXPECT_EQ(heroine->AdjustGivenKind(1), 39);
    EXPECT_EQ(heroine->AdjustGivenKind(3), 3);

    float point[3];
    heroine->GetLockOnPoint(point);
    EXPECT_FLOAT_EQ(point[1], 200.0f);
    heroine->GetAimPoint(point);
    EXPECT_FLOAT_EQ(point[1], 200.0f);
    EXPECT_FLOAT_EQ(heroine->GetSearchRange(), 3500.0f);

    // An unbound heroine is no player.
    TAcrCoreChara* stranger = m_arena->Place(m_kind, 1, 300.0f, 0.0f, 0.0f);
    EXPECT_FALSE(stranger->IsPlayer());
}

// On display (a scripted phase's model) she pushes nobody; back in free
// control she does again.
TEST_F(PlayerEntity, SheIsNotPushableWhileHerModelIsOnDisplay) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    ASSERT_TRUE(state->IsPushable());
    heroine->GetModel()->SetScriptedControl();
    EXPECT_FALSE(state->IsPushable());
    heroine->GetModel()->SetFreeControl();
    EXPECT_TRUE(state->IsPushable());
}

// Shown in game control she hands her model its control parameter record
// each frame; out of game control it is cleared.
TEST_F(PlayerEntity, TheModelHasTheControlParametersOnlyInGameControl) {
    TAcrCoreChara* chara = Heroine(0);
    TAcrModel* model = chara->GetModel();
    chara->SetControlPhase(CONTROL_PAD);
    ASSERT_TRUE(chara->IsShown());
    SetFrameTime(kFrame);
    chara->Update();
    const float* params = model->GetControlParams();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params[0], -0.2f);
    EXPECT_EQ(params[1], -0.8f);
    EXPECT_EQ(params[2], 0.0f);
    EXPECT_EQ(params[3], 0.0f);
    chara->SetControlPhase(CONTROL_ANIM);
    chara->Update();
    EXPECT_EQ(model->GetControlParams(), nullptr);
}

TEST_F(PlayerEntity, SheTargetsTheNearestInFrontAndInSight) {
    TAcrCoreChara* heroine = Heroine(0);
    struct Case {
        const char* m_name;
        float m_x, m_y, m_z;
        bool m_taken;
    };
    // In order, against the candidate the earlier ones left.
    const Case cases[] = {
        {"ahead", 0.0f, 0.0f, 500.0f, true},
        {"farther ahead", 0.0f, 0.0f, 800.0f, false},
        {"nearer, to the side", 300.0f, 0.0f, 100.0f, true},
        {"behind her", 0.0f, 0.0f, -100.0f, false},
        {"far above", 0.0f, 1200.0f, 50.0f, false},
        {"nearer, slightly up", 0.0f, 200.0f, 100.0f, true},
    };
    CTargetCandidate candidate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* other = m_arena->Place(m_kind, 2, c.m_x, c.m_y, c.m_z);
        EXPECT_EQ(heroine->TestLockOnCandidate(&candidate, other), c.m_taken);
        if (c.m_taken) {
            const float d = std::sqrt(c.m_x * c.m_x + c.m_y * c.m_y + c.m_z * c.m_z);
            EXPECT_NEAR(candidate.m_distance, d, 1e-2f);
            EXPECT_NEAR(candidate.m_z, c.m_z, 1e-2f);
        }
    }
    EXPECT_FALSE(heroine->TestTargetCandidate(&candidate, heroine)) << "never herself";
    // Others weigh side plus forward: an enemy ahead keeps only nearer ones ahead.
    TAcrCoreChara* enemy = m_arena->Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
    CTargetCandidate other;
    EXPECT_TRUE(enemy->TestTargetCandidate(&other, m_arena->Place(m_kind, 2, 100.0f, 0.0f, 400.0f)));
    EXPECT_FLOAT_EQ(other.m_x, 500.0f);
    EXPECT_FALSE(enemy->TestTargetCandidate(&other, m_arena->Place(m_kind, 2, 0.0f, 0.0f, 450.0f)));
    EXPECT_TRUE(enemy->TestTargetCandidate(&other, m_arena->Place(m_kind, 2, 0.0f, 0.0f, -300.0f)));
}

// Bleeding rolls on the game's seeded generator, so that a seeded run bleeds
// the same way again: at full berserk rate one roll of 41 (the first of seed
// 1) misses the one chance in 50, and the next draw is the seed's second.
TEST_F(PlayerEntity, BleedingRollsOnTheGamesSeededGenerator) {
    TAcrCorePlayer* heroine = AsPlayer(Heroine(0));
    heroine->GetState()->SetBerserkRate(1.0f);
    ASSERT_FLOAT_EQ(heroine->GetState()->GetBerserkRate(), 1.0f);
    platform::win32::srand(1);
    ASSERT_EQ(platform::win32::rand(), 41);
    const int32_t second = platform::win32::rand();
    platform::win32::srand(1);
    heroine->Bleed();
    EXPECT_EQ(platform::win32::rand(), second);
    // Switched out she does not bleed, nor roll.
    heroine->GetState()->SetSwitchedOut(true);
    platform::win32::srand(1);
    heroine->Bleed();
    EXPECT_EQ(platform::win32::rand(), 41);
    heroine->GetState()->SetSwitchedOut(false);
}

TEST_F(PlayerEntity, TheTwinCombinationMakesTheControlledHeroineBlinkAndEverySway) {
    TAcrCoreChara* chara = Heroine(0);
    TAcrCoreChara* partnerChara = Heroine(1, 500.0f);
    TAcrCorePlayer* heroine = AsPlayer(chara);
    TAcrCorePlayer* partner = AsPlayer(partnerChara);
    ASSERT_TRUE(CGroupChara(chara).IsCurrentPlayer());
    // A weapon she holds blinks with her.
    TActor* weapon = m_arena->PlaceObject(m_kind, ENTITY_PARTS, 0.0f, 0.0f, 0.0f)->GetActor();
    chara->GetActor()->AddChild(weapon);
    TAcrModel* weaponModel = weapon->GetEntity()->GetModel();
    ASSERT_NE(weaponModel, nullptr);
    SetFrameTime(kFrame);
    heroine->StepTwinLook();
    EXPECT_EQ(heroine->GetPlayerFlags() & (TAcrCorePlayer::PLAYER_BLINK | TAcrCorePlayer::PLAYER_SWAY), 0);

    auto twin = std::make_unique<TTwinCombination>();
    heroine->StepTwinLook();
    partner->StepTwinLook();
    EXPECT_NE(heroine->GetPlayerFlags() & TAcrCorePlayer::PLAYER_BLINK, 0);
    EXPECT_FLOAT_EQ(heroine->GetBlinkTime(), 5.0f);
    heroine->StepTwinLook();
    EXPECT_GT(weaponModel->GetMaterialColour()[0], 1.0f) << "the held weapon blinks";
    EXPECT_FLOAT_EQ(weaponModel->GetMaterialColour()[0], chara->GetModel()->GetMaterialColour()[0]);
    twin.reset();
    heroine->StepTwinLook();
    EXPECT_FLOAT_EQ(weaponModel->GetMaterialColour()[0], 1.0f) << "and stops with her";
    weapon->Detach();
    heroine->StepTwinLook();
    partner->StepTwinLook();

    twin = std::make_unique<TTwinCombination>();
    heroine->StepTwinLook();
    partner->StepTwinLook();
    EXPECT_NE(heroine->GetPlayerFlags() & TAcrCorePlayer::PLAYER_BLINK, 0);
    EXPECT_FLOAT_EQ(heroine->GetBlinkTime(), 5.0f);
    EXPECT_EQ(partner->GetPlayerFlags() & TAcrCorePlayer::PLAYER_BLINK, 0) << "only the controlled one blinks";
    EXPECT_FLOAT_EQ(partner->GetSwayPhase(), 0.5f);
    heroine->StepTwinLook();
    partner->StepTwinLook();
    EXPECT_NEAR(heroine->GetBlinkTime(), 5.0f - kFrame, 1e-5f);
    EXPECT_NEAR(partner->GetSwayPhase(), kFrame, 1e-5f) << "the phase wraps at 0.5";

    // Past its first phase the blink holds.
    twin->SetStarting(false);
    heroine->StepTwinLook();
    EXPECT_NEAR(heroine->GetBlinkTime(), 5.0f - kFrame, 1e-5f);

    twin.reset();
    heroine->StepTwinLook();
    partner->StepTwinLook();
    EXPECT_EQ(heroine->GetPlayerFlags() & (TAcrCorePlayer::PLAYER_BLINK | TAcrCorePlayer::PLAYER_SWAY), 0);
    EXPECT_EQ(heroine->GetBlinkTime(), 0.0f);
    EXPECT_EQ(partner->GetSwayPhase(), 0.0f);
}

}  // namespace
}  // namespace playertest
