// What the party changes for the character model and the heroine's state:
// the controlled heroine's jumps count in the run's own count, which her
// landing resets; a heroine's weapon pair changes places.
#include <gtest/gtest.h>

#include <cmath>

#include "CastTestSupport.h"
#include "CustomData.h"
#include "HudRecorder.h"
#include "ScriptVariables.h"

namespace casttest {
namespace {

class CastParty : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND | kEveryone}});
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_saved[i] = handle.Get();
            handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
        TActorCast::SetGlobalJumpCount(0);
    }
    void TearDown() override {
        CastStage::TearDown();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_saved[i]);
        }
        CGameControl::InitParty();
        TActorCast::SetGlobalJumpCount(0);
    }
    // The heroine of the party slot, bound to its status record.
    TAcrCoreChara* Heroine(int32_t slot, float x) {
        const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
        TAcrCoreChara* heroine = m_set->Place(m_set->AddKind(CastParam(1)), 1, x, 0.0f, 0.0f, 0.0f, name);
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
        return heroine;
    }

    int32_t m_saved[4] = {};
};

// The controlled heroine's decay reads the run's count; a partner's her own.
TEST_F(CastParty, TheControlledHeroinesJumpsCountUntilSheLands) {
    TAcrCoreChara* current = Heroine(0, 0.0f);
    TAcrCoreChara* partner = Heroine(1, 500.0f);
    ASSERT_TRUE(CGroupChara(current).IsCurrentPlayer());
    ASSERT_TRUE(CGroupChara(partner).IsPartner());
    TActorCast* mine = CastOf(current);
    TActorCast::SetGlobalJumpCount(50);
    EXPECT_NEAR(mine->JumpDecay(1000.0f), 500.0f, 1e-3f) << "50 jumps already: half the speed";
    EXPECT_EQ(TActorCast::GetGlobalJumpCount(), 51);
    EXPECT_EQ(CastOf(partner)->JumpDecay(1000.0f), 1000.0f) << "the partner counts her own";
    EXPECT_EQ(TActorCast::GetGlobalJumpCount(), 51);
    TActorCast::SetGlobalJumpCount(80);
    mine->Jump(1000.0f);
    EXPECT_EQ(current->GetPhysics()->GetVerticalVelocity(), 0.0f) << "the 81st jump has no speed";
    for (int32_t i = 0; i < 5 && !current->GetState()->IsOnGround(); ++i) Frame({current});
    ASSERT_TRUE(current->GetState()->IsOnGround());
    EXPECT_EQ(TActorCast::GetGlobalJumpCount(), 0) << "her landing resets the run's count";
    mine->Jump(1000.0f);
    EXPECT_EQ(current->GetPhysics()->GetVerticalVelocity(), 1000.0f);
}

// The controlled heroine attacking in the air pushes her target out of her
// way through her own step: with equal weights she takes her share at twice
// her strength (the whole overlap's half), the target half of that.
TEST_F(CastParty, TheControlledHeroinePushesHerTargetInTheAir) {
    struct Case {
        const char* m_name;
        int32_t m_slot;  // 0 controlled, 1 partner
        bool m_attacking, m_inAir;
        float m_heroineX, m_enemyX;
    };
    const Case cases[] = {
        {"attacking in the air", 0, true, true, -18.0f, 69.0f},
        {"not attacking", 0, false, true, 0.0f, 60.0f},
        {"on the ground", 0, true, false, 0.0f, 60.0f},
        {"a partner", 1, true, true, 0.0f, 60.0f},
    };
    const CastKind& enemyKind = m_set->AddKind(CastParam(40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        const float y = c.m_inAir ? 300.0f : 0.0f;
        TAcrCoreChara* heroine = Heroine(c.m_slot, 0.0f);
        CastSet::Move(heroine, 0.0f, y, 0.0f);
        TAcrCoreChara* enemy = m_set->Place(enemyKind, 2, 60.0f, y, 0.0f);
        ASSERT_TRUE(enemy->JoinsCharaCollision());
        for (TAcrCoreChara* chara : {heroine, enemy}) {
            if (!c.m_inAir) continue;
            chara->GetPhysics()->SetGravityScale(0.0f);
            chara->GetState()->SetAirborne();
        }
        heroine->GetState()->SetFlag(STATE_FLAG_ATTACK_WINDOW, c.m_attacking);
        heroine->GetCtrl()->SetTarget(enemy);
        Frame({heroine, enemy});
        EXPECT_NEAR(PositionOf(heroine).getX(), c.m_heroineX, 0.1f);
        EXPECT_NEAR(PositionOf(enemy).getX(), c.m_enemyX, 0.1f);
        EXPECT_EQ(heroine->GetModel()->GetPushStrength(nullptr), 1.0f) << "her strength back after the push";
        heroine->GetCtrl()->SetTarget(nullptr);
        for (TAcrCoreChara* chara : {heroine, enemy}) {
            chara->RequestHide();
            CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
        }
        heroine->GetState()->BindPlayerStatus(nullptr);
    }
}

// A partner's approach step is reckoned on the distance less 150, none at
// 150 or closer; the controlled heroine's on the distance but at least 300.
TEST_F(CastParty, APartnersApproachStopsShortOfItsGoal) {
    struct Case {
        int32_t m_slot;
        float m_distance;
        float m_speed;  // min(4.2 f, 2500) a second
    };
    const Case cases[] = {{1, 400.0f, 4.2f * 250.0f}, {1, 150.0f, 0.0f}, {1, 100.0f, 0.0f}, {0, 100.0f, 4.2f * 300.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.m_slot << " at " << c.m_distance);
        TAcrCoreChara* heroine = Heroine(c.m_slot, 0.0f);
        CastSet::Move(heroine, 0.0f, 1000.0f, 0.0f);
        heroine->GetPhysics()->SetGravityScale(0.0f);
        heroine->GetState()->SetAirborne();
        TActorCast* cast = CastOf(heroine);
        const float toward[3] = {0.0f, 0.0f, c.m_distance};
        cast->SetApproachVector(toward);
        cast->StartApproach();
        Frame({heroine});
        EXPECT_NEAR(PositionOf(heroine).getZ(), std::sin(1.57f) * kDt * c.m_speed, 0.05f);
        heroine->RequestHide();
        CastSet::Move(heroine, 0.0f, -100000.0f, 0.0f);
        heroine->GetState()->BindPlayerStatus(nullptr);
    }
}

TEST_F(CastParty, AHeroinesWeaponPairChangesPlaces) {
    TAcrCoreChara* current = Heroine(0, 0.0f);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    ASSERT_NE(status, nullptr);
    status->m_weapons[0].m_slotNo = 0;
    status->m_weapons[1].m_slotNo = 1;
    status->m_currentWeapon = 0;
    // The controlled heroine's swap waits for the display's consent.
    testsupport::HudRecorder hud;
    TAcrState* state = current->GetState();
    state->SwapWeapon();
    EXPECT_EQ(status->m_currentWeapon, 1);
    EXPECT_EQ(state->GetWeaponIndex(), 1);
    state->SwapWeapon();
    EXPECT_EQ(status->m_currentWeapon, 0);
    EXPECT_EQ(state->GetWeaponIndex(), 0);
    // A weapon in slot 2 stays; a switched-out heroine swaps nothing.
    status->m_weapons[0].m_slotNo = 2;
    state->SwapWeapon();
    EXPECT_EQ(status->m_currentWeapon, 0);
    status->m_weapons[0].m_slotNo = 0;
    state->SetSwitchedOut(true);
    state->SwapWeapon();
    EXPECT_EQ(status->m_currentWeapon, 0);
}

}  // namespace
}  // namespace casttest
