// A heroine's death and revival: a revival item brings the controlled
// member back instead of her death, the death's score and the party-down
// end of the game; the weapon pair swapped, with the display's consent for
// the controlled heroine.
#include <gtest/gtest.h>

#include "EntityKinds.h"
#include "GroupChara.h"
#include "HudRecorder.h"
#include "ItemCtrl.h"
#include "PlayerGroup.h"
#include "PlayerTestSupport.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "TAcrCtrl.h"
#include "TAcrState.h"
#include "TTwinCombination.h"

namespace playertest {
namespace {

using PlayerDeath = PartyFixture;

// CheckDeath both decides the death and spends the revival item, and it returns true when the
// member is dead. The first case meets all the conditions; each of the others breaks one of them.
TEST_F(PlayerDeath, ARevivalItemKeepsTheControlledHeroineAliveOnlyWhereItMayBeUsed) {
    struct Case {
        const char* m_name;
        bool m_itemCtrl;
        int32_t m_stock;
        bool m_practice;
        bool m_itemsForbidden;  // a mission that allows no items
        bool m_revived;
    };
    const Case cases[] = {
        {"item in stock", true, 1, false, false, true},
        {"no item control", false, 1, false, false, false},
        {"no item", true, 0, false, false, false},
        {"practice", true, 1, true, false, false},
        {"items forbidden", true, 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        for (int32_t i = 0; i < c.m_stock; ++i) ASSERT_TRUE(AddItemStock(5));
        std::unique_ptr<TItemCtrl> items(c.m_itemCtrl ? new TItemCtrl : nullptr);
        TScoreManager score(0);
        CGameControl::SetPracticeMode(c.m_practice);
        // Both variables are written in each pass, so a case does not inherit the mission of the
        // one before.
        VariableHandle("$mission").Set(c.m_itemsForbidden ? 3 : 0);
        VariableHandle("$mission_condition").Set(c.m_itemsForbidden ? 2 : 0);
        TAcrCoreChara* heroine = Heroine(0);
        // A standing partner keeps the heroine's death from being the end of the party, so game
        // over stays false.
        Heroine(1, 500.0f);
        TAcrPlayerState* state = StateOf(heroine);
        PlayerStatus* status = StatusOf(heroine);
        status->m_maxHp = 1.2f;
        status->m_hp = status->m_recoverableHp = 0.5f;
        // GetHp counts 120 points to 1.0 of m_hp, so 0.5 is 60 points. The 80 taken here are more
        // than that, and the HP stops at 0 instead of going below.
        state->ApplyDamage(80.0f, nullptr);
        ASSERT_EQ(status->m_hp, 0.0f);
        EXPECT_EQ(state->CheckDeath(nullptr), !c.m_revived);
        EXPECT_EQ(state->IsDead(), !c.m_revived);
        if (c.m_revived) {
            EXPECT_FLOAT_EQ(status->m_hp, 1.2f) << "back at full HP";
            EXPECT_NEAR(state->GetHp(), 1.2f * 120.0f, 1e-3f);
            EXPECT_EQ(GetItemStock(5), c.m_stock - 1) << "one item spent";
            EXPECT_EQ(score.GetBlock().m_current.m_itemUsed, 1);
        } else {
            EXPECT_EQ(GetItemStock(5), c.m_stock);
            EXPECT_EQ(heroine->GetCtrl()->GetMode(), 2) << "her controller goes to its death mode";
            EXPECT_FALSE(CGameControl::IsGameOver()) << "her partner still stands";
        }
        CGameControl::SetPracticeMode(false);
        while (GetItemStock(5) > 0) UseItemStock(5);
        // A new arena drops this case's characters, and the stock left over is spent just above;
        // otherwise both would add to the next case.
        m_arena = std::make_unique<HitArena>();
    }
}

TEST_F(PlayerDeath, APartnersDeathIsNotSavedByTheControlledMembersItem) {
    ASSERT_TRUE(AddItemStock(5));
    // Stock and item control are both there, so the one thing that rules the item out is that the
    // dead member is not the controlled one.
    TItemCtrl items;
    Heroine(0);
    TAcrCoreChara* partner = Heroine(1, 500.0f);
    StatusOf(partner)->m_hp = 0.0f;
    EXPECT_TRUE(StateOf(partner)->CheckDeath(nullptr));
    EXPECT_TRUE(StateOf(partner)->IsDead());
    EXPECT_EQ(GetItemStock(5), 1);
}

// While the controlled heroine's state flag 9 is raised no member dies of
// a spent HP; lowered, the same check kills.
TEST_F(PlayerDeath, NoOneDiesWhileTheControlledHeroineHasStateFlag9) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrCoreChara* partner = Heroine(1, 500.0f);
    ASSERT_EQ(CGroupChara::GetCurrentPlayer(), heroine);
    StatusOf(partner)->m_hp = 0.0f;
    // The flags are set crosswise: raised on the dying partner, lowered on the controlled heroine.
    // The partner's death shows that her own flag does not protect her.
    partner->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, true);
    heroine->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, false);
    EXPECT_TRUE(StateOf(partner)->CheckDeath(nullptr)) << "only the controlled heroine's flag counts";
    StatusOf(heroine)->m_hp = 0.0f;
    heroine->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, true);
    // The HP stays at 0, so the death is put off and not cancelled: the same call after the flag
    // is lowered kills her with no new damage.
    EXPECT_FALSE(StateOf(heroine)->CheckDeath(nullptr));
    EXPECT_FALSE(StateOf(heroine)->IsDead());
    heroine->GetState()->SetFlag(STATE_FLAG_SOUND_MUTED, false);
    EXPECT_TRUE(StateOf(heroine)->CheckDeath(nullptr));
    EXPECT_TRUE(StateOf(heroine)->IsDead());
}

TEST_F(PlayerDeath, TheDeathIsScoredAndTheLastOneStandingEndsTheGame) {
    TScoreManager score(0);
    // Declared before the group is made, so its destructor deletes the group on each way out, a
    // failed ASSERT included, which returns from the test at once.
    struct GroupGuard {
        ~GroupGuard() { DeletePlayerGroup(); }
    } guard;
    CPlayerRotationGroup* group = CreatePlayerGroup();
    ASSERT_NE(group, nullptr);
    TAcrCoreChara* heroine = Heroine(0);
    TAcrCoreChara* partner = Heroine(1, 500.0f);
    TTwinCombination* twin = new TTwinCombination;
    // The gauges and the points start above zero so that the later checks for 0 show a reset.
    CGameControl::GetPartyStatus(0)->m_crossGauge = 1.0f;
    CGameControl::AddPoints(5000.0f);
    StatusOf(heroine)->m_ecstasyGauge = 2.5f;
    // The record may already hold deaths, so the later check is for one more than this.
    const int32_t deaths = GetRecordData()->m_playerEvents;

    // The partner falls first: the game goes on, but no partner is left for
    // the combination.
    StatusOf(partner)->m_hp = 0.0f;
    ASSERT_TRUE(StateOf(partner)->CheckDeath(nullptr));
    EXPECT_FALSE(CGameControl::IsGameOver());
    EXPECT_FALSE(TTwinCombination::IsActive());
    EXPECT_EQ(CGameControl::GetPartyStatus(0)->m_crossGauge, 0.0f);
    EXPECT_EQ(twin->GetState(), vor::TASK_FINISHED);
    EXPECT_NE(group->GetFlags() & GROUP_PARTY_DOWN_CHECK, 0) << "the group checks the party next frame";

    StatusOf(heroine)->m_hp = 0.0f;
    ASSERT_TRUE(StateOf(heroine)->CheckDeath(nullptr));
    StateOf(heroine)->OnKilledScore();
    EXPECT_TRUE(CGameControl::IsGameOver()) << "the whole party is down";
    EXPECT_EQ(GetRecordData()->m_playerEvents, deaths + 1) << "the death goes into the saved record";
    EXPECT_EQ(StatusOf(heroine)->m_ecstasyGauge, 0.0f);
    EXPECT_EQ(CGameControl::GetPoints(), 0.0f);
    EXPECT_EQ(score.GetBlock().m_current.m_died, 1);
    delete twin;

    // A second death check only keeps her controller in its death mode.
    heroine->GetCtrl()->SetMode(0);
    // She is dead already, so the check returns true and sets mode 2 again over the 0 given above.
    EXPECT_TRUE(StateOf(heroine)->CheckDeath(nullptr));
    EXPECT_EQ(heroine->GetCtrl()->GetMode(), 2);
}

TEST_F(PlayerDeath, ReviveRequestsAndTheUpdateStandHerUpAgain) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    StatusOf(heroine)->m_hp = 0.0f;
    state->CheckDeath(nullptr);
    ASSERT_TRUE(state->IsDead());
    // A heroine marked dead who was healed stands up in her next update.
    StatusOf(heroine)->m_hp = 0.25f;
    SetFrameTime(kFrame);
    // The update clears the dead mark because the HP is above zero, and leaves the HP at 0.25. The
    // revive request below instead fills it to m_maxHp.
    heroine->Update();
    EXPECT_FALSE(state->IsDead());
    EXPECT_FLOAT_EQ(StatusOf(heroine)->m_hp, 0.25f);
    // The revive request brings one with no HP back at full HP.
    StatusOf(heroine)->m_hp = 0.0f;
    state->CheckDeath(nullptr);
    ASSERT_TRUE(state->IsDead());
    const CHash revival("ATN_REVIVAL");
    CActionRequest request;
    // The request holds a pointer to the hash, so revival must live until RequestAction has
    // returned.
    request.m_key = &revival;
    EXPECT_TRUE(heroine->RequestAction(request));
    EXPECT_FALSE(state->IsDead());
    EXPECT_FLOAT_EQ(StatusOf(heroine)->m_hp, StatusOf(heroine)->m_maxHp);
}

TEST_F(PlayerDeath, WeaponsSwapAndTheControlledHeroineAsksTheDisplay) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrCoreChara* partner = Heroine(1, 500.0f);
    for (TAcrCoreChara* h : {heroine, partner}) {
        PlayerStatus* status = StatusOf(h);
        status->m_weapons[0].m_slotNo = 0;
        status->m_weapons[1].m_slotNo = 1;
        // There are two slots, 0 and 1, so a swap turns one index into the other and a second swap
        // turns it back.
        status->m_currentWeapon = 0;
        StateOf(h)->SetSwitchedOut(false);
    }
    // A partner swaps by herself.
    StateOf(partner)->SwapWeapon();
    EXPECT_EQ(StatusOf(partner)->m_currentWeapon, 1);
    EXPECT_EQ(StateOf(partner)->GetWeaponIndex(), 1);
    // Without a display the controlled heroine keeps her weapon.
    StateOf(heroine)->SwapWeapon();
    EXPECT_EQ(StatusOf(heroine)->m_currentWeapon, 0);
    {
        // The recorder serves as the display while it lives; the block ends it, and the last check
        // finds no display again.
        testsupport::HudRecorder hud;
        StateOf(heroine)->SwapWeapon();
        EXPECT_EQ(StatusOf(heroine)->m_currentWeapon, 1);
        EXPECT_EQ(StateOf(heroine)->GetWeaponIndex(), 1);
        EXPECT_EQ(hud.m_shownWeapon, 1) << "the display shows the new weapon";
        // While the display shows a member change, no swap.
        hud.m_swapIdle = false;
        // The swap is refused, not queued: once m_swapIdle is true again, it takes a new call to
        // go from 1 back to 0.
        StateOf(heroine)->SwapWeapon();
        EXPECT_EQ(StatusOf(heroine)->m_currentWeapon, 1);
        hud.m_swapIdle = true;
        StateOf(heroine)->SwapWeapon();
        EXPECT_EQ(StatusOf(heroine)->m_currentWeapon, 0);
        EXPECT_EQ(hud.m_shownWeapon, 0);
        // The hit bonus held back reaches the display's hit counter once.
        StateOf(heroine)->SetPendingHitBonus(300);
        // Showing the bonus also clears it, so the second call finds 0 and adds no plate.
        StateOf(heroine)->ShowPendingHitBonus();
        ASSERT_EQ(hud.m_plates.size(), 1u);
        EXPECT_EQ(hud.m_plates[0].m_kind, 12);
        EXPECT_EQ(hud.m_plates[0].m_value, 300);
        EXPECT_EQ(StateOf(heroine)->GetPendingHitBonus(), 0);
        StateOf(heroine)->ShowPendingHitBonus();
        EXPECT_EQ(hud.m_plates.size(), 1u);
    }
    EXPECT_EQ(GetHudControl(), nullptr);
}

}  // namespace
}  // namespace playertest
