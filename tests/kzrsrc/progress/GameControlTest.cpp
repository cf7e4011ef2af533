/*
 * Drives the static interface of CGameControl, whose record exists only while a CGameControl
 * object lives. The first tests cover the time without a record and what creation and destruction
 * clear. The Party fixture then writes character ids to the script variables from $player1 on, and
 * InitParty turns these and the saved equipment into four party slots. Later calls change slots,
 * health and gauges, and the tests compare the slots with the variables, which have to follow. The
 * last fixture adds a sound system to hear which partner calls out when a cross gauge fills.
 */
#include <gtest/gtest.h>

#include "AudioWriter.h"
#include "CriFileSystem.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "OptionSettings.h"
#include "ProgressTestSupport.h"
#include "ScreenBlood.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace {

using progresstest::ProgressTest;

TEST(GameControlRecord, WithoutARecordEverythingReadsEmpty) {
    // An assertion and not an expectation, since every check below depends on no CGameControl
    // object being alive.
    ASSERT_EQ(CGameControl::GetData(), nullptr);
    // Each of these setters has to accept the missing record and drop its value; the getters
    // afterwards must show defaults and not what was just set.
    CGameControl::SetEnablePause(true);
    CGameControl::SetPracticeMode(true);
    CGameControl::SetGameOver();
    CGameControl::AddPoints(50.0f);
    const float placement[4] = {1, 2, 3, 4};
    int32_t actor = 0;
    CGameControl::SetQtkTarget(&actor, &actor, placement);
    EXPECT_FALSE(CGameControl::IsEnablePause());
    EXPECT_FALSE(CGameControl::IsPracticeMode());
    EXPECT_FALSE(CGameControl::IsGameOver());
    EXPECT_EQ(CGameControl::GetPoints(), 0.0f);
    EXPECT_EQ(CGameControl::GetQtkTarget(), nullptr);
    // Starts from 9 so that a 0 in the last element shows GetQtkPlacement really wrote to the
    // array even though no placement exists.
    float out[4] = {9, 9, 9, 9};
    CGameControl::GetQtkPlacement(out);
    EXPECT_EQ(out[3], 0.0f);
    // Party slots run from 0 to 3, so 4 and -1 lie just outside and give null.
    EXPECT_EQ(CGameControl::GetPartyStatus(4), nullptr);
    EXPECT_EQ(CGameControl::GetPartyStatus(-1), nullptr);
}

TEST(GameControlRecord, CreationAndDestructionClearTheState) {
    // Dirties the state before the object is created. The constructor has to clear these
    // leftovers, which the first checks in the block confirm.
    CGameControl::SetPauseFlags(PAUSE_FULL);
    CGameControl::SetTimeScale(0.5f);
    CGameControl::SetQtkActive(true);
    {
        CGameControl control;
        EXPECT_NE(CGameControl::GetData(), nullptr);
        EXPECT_FALSE(CGameControl::IsPauseFlag(0xff));
        EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
        EXPECT_FALSE(CGameControl::IsQtkActive());
        CGameControl::SetPauseFlags(PAUSE_ANIMATION | PAUSE_EFFECTS);
        EXPECT_TRUE(CGameControl::IsPauseFlag(PAUSE_EFFECTS));
        EXPECT_FALSE(CGameControl::IsPauseFlag(PAUSE_QTK_CRACK));
        CGameControl::SetEnablePause(true);
        CGameControl::SetGameOver();
        EXPECT_TRUE(CGameControl::IsEnablePause());
        EXPECT_TRUE(CGameControl::IsGameOver());
        CGameControl::ClearGameOver();
        EXPECT_FALSE(CGameControl::IsGameOver());
        const float placement[4] = {1, 2, 3, 4};
        int32_t second = 0, target = 0;
        // Mind the argument order: the first pointer comes back from GetQtkSecond and the second
        // from GetQtkTarget.
        CGameControl::SetQtkTarget(&second, &target, placement);
        EXPECT_EQ(CGameControl::GetQtkTarget(), &target);
        EXPECT_EQ(CGameControl::GetQtkSecond(), &second);
        float out[4];
        CGameControl::GetQtkPlacement(out);
        EXPECT_EQ(out[2], 3.0f);
        // Leaves an unusual time scale, along with pause flags and a target, for the destructor. A
        // scale surviving it would slow down whatever runs next.
        CGameControl::SetTimeScale(1.0f / 60.0f);
    }
    EXPECT_EQ(CGameControl::GetData(), nullptr);
    EXPECT_EQ(CGameControl::GetPauseFlags(), 0);
    EXPECT_EQ(CGameControl::GetTimeScale(), 1.0f);
}

// Base for the party tests: a new game at difficulty 1 with characters 0 and 2 in slots 0 and 1
// and the other slots empty. The m_control member provides the record, so it exists before SetUp
// runs and until the fixture is destroyed.
class Party : public ProgressTest {
protected:
    void SetUp() override {
        ProgressTest::SetUp();
        ResetItemData(GetItemData());
        ResetCustomData();
        // Loads zeroed quest progress, since tests below expect quest counter 26 to reach exactly
        // 1.
        QuestProgress none{};
        LoadQuestData(&none);
        // The variables come before InitParty because it reads them. A test that calls SetParty
        // again must call InitParty again too, or the slots keep the old members.
        SetParty(0, 2, -1, -1);
        VariableHandle("$hide_elder").Set(0);
        VariableHandle("$difficulty").Set(1);
        CGameControl::InitParty();
    }
    // Writes four script variables that follow one another from $player1, one id each; -1 leaves
    // the place empty.
    static void SetParty(int32_t a, int32_t b, int32_t c, int32_t d) {
        const int32_t ids[] = {a, b, c, d};
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(ids[i]);
        }
    }
    // Player(i) and Slot(i) aren't the same order. Slots stay where they are, while the variables
    // are rewritten on each change so that Player(0) is the current character.
    static int32_t Player(int32_t i) {
        VariableHandle handle("$player1");
        handle.Advance(i);
        return handle.Get();
    }
    static CPlayerStatusRef Slot(int32_t i) { return CPlayerStatusRef(CGameControl::GetPartyStatus(i)); }
    CGameControl m_control;
};

TEST_F(Party, PointsGainsFollowTheDifficultyAndStayInRange) {
    // A gain of 100 is multiplied by 1.0, 1.1, 1.3 or 2.0 for difficulty 0, 1, 3 or 4. The large
    // loss before it empties the points, which stop at 0, so each row starts afresh.
    const std::pair<int32_t, float> cases[] = {{0, 100.0f}, {1, 110.0f}, {3, 130.0f}, {4, 200.0f}};
    for (auto [difficulty, points] : cases) {
        VariableHandle("$difficulty").Set(difficulty);
        CGameControl::AddPoints(-100000.0f);
        CGameControl::AddPoints(100.0f);
        EXPECT_NEAR(CGameControl::GetPoints(), points, 1e-3f) << difficulty;
    }
    // Difficulty 4 is still set, so 9000 counts double and runs into the limit of 9999. The loss
    // after it takes exactly 50.
    CGameControl::AddPoints(9000.0f);
    EXPECT_EQ(CGameControl::GetPoints(), 9999.0f);
    CGameControl::AddPoints(-50.0f);  // a loss is not multiplied
    EXPECT_EQ(CGameControl::GetPoints(), 9949.0f);
}

TEST_F(Party, InitPartyReadsEquipmentAndHpUps) {
    SetParty(2, 6, 0, 4);
    // HP-ups and rings have to be in place before InitParty, which copies them into the slots.
    // Each HP-up adds 0.05 to a maximum of 1.0, so two give 1.1, and the member starts at full
    // health.
    CCharaRef(2).AddHpUp();
    CCharaRef(2).AddHpUp();
    BuyRing(12);
    // The ring must be bought before it can be put on; otherwise EquipRing refuses and slot 1
    // wouldn't have a fixed gauge below.
    CCharaRef(6).EquipRing(1, 12);
    vor::zodiv::SetBloodVignette(0.1f);
    CGameControl::InitParty();
    EXPECT_FALSE(vor::zodiv::GetBloodVignette().m_shown) << "the last party's blood is cleared";
    EXPECT_EQ(vor::zodiv::GetBloodVignette().m_intensity, 0.0f);
    EXPECT_EQ(CGameControl::GetPartyCharaId(0), 2);
    EXPECT_EQ(CGameControl::GetPartyCharaId(3), 4);
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 0);
    EXPECT_FLOAT_EQ(Slot(0).GetMaxHp(), 1.1f);
    EXPECT_FLOAT_EQ(Slot(0).GetHp(), 1.1f);
    EXPECT_TRUE(Slot(0).IsInParty());
    // Holding a slot isn't the same as IsInParty: slot 1 has character 6 and still reads false
    // after InitParty.
    EXPECT_FALSE(Slot(1).IsInParty());
    EXPECT_EQ(Slot(0).GetEquippedVampSkill(), 11);
    EXPECT_FALSE(Slot(0).IsBerserkFixed());
    EXPECT_TRUE(Slot(1).IsBerserkFixed());  // ring 12
    EXPECT_EQ(Slot(1).GetRingNo(1), 12);
    // A fixed berserk gauge starts full, at 1.0, where an ordinary one starts empty.
    EXPECT_EQ(Slot(1).GetBerserkGauge(), 1.0f);
    const WeaponSlot* weapon = Slot(1).GetWeapon(1);
    EXPECT_EQ(weapon->m_weapon, 29);
    EXPECT_EQ(weapon->m_kind, 0);
    EXPECT_EQ(weapon->m_slotNo, 1);
    EXPECT_FLOAT_EQ(weapon->m_gainRate, 0.75f);
    EXPECT_FLOAT_EQ(weapon->m_parameter, GetWeaponParameter(29));
    EXPECT_EQ(Slot(3).GetWeapon(1)->m_weapon, 18);  // her one group serves both slots
    EXPECT_FLOAT_EQ(Slot(2).GetWeapon(1)->m_gainRate, 0.6f);
    // Difficulty 4 fixes everybody's gauge, except in practice.
    VariableHandle("$difficulty").Set(4);
    // RefreshParty applies the changed difficulty to the existing slots. Its effect is traced
    // three times: on through difficulty 4, off again in practice mode, and still on for slot 1,
    // whose ring fixes the gauge independently of both.
    CGameControl::RefreshParty();
    EXPECT_TRUE(Slot(0).IsBerserkFixed());
    CGameControl::SetPracticeMode(true);
    CGameControl::RefreshParty();
    EXPECT_FALSE(Slot(0).IsBerserkFixed());
    EXPECT_EQ(Slot(0).GetBerserkGauge(), 0.0f);  // it was fixed before
    EXPECT_TRUE(Slot(1).IsBerserkFixed());
}

TEST_F(Party, ChangingPlayerSkipsEmptyAndFallenMembers) {
    SetParty(0, 2, 4, -1);
    CGameControl::InitParty();
    EXPECT_TRUE(CGameControl::CanChangePlayer());
    // Step 1 moves forward and 255 moves back by one, the byte value of -1. From slot 0 the change
    // goes to slot 1, and the variables turn with it from 0, 2, 4, -1 to 2, 4, -1, 0.
    EXPECT_TRUE(CGameControl::ChangePlayer(1));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 1);
    EXPECT_EQ(Player(0), 2);
    EXPECT_EQ(Player(1), 4);
    EXPECT_EQ(Player(2), -1);
    EXPECT_EQ(Player(3), 0);
    EXPECT_TRUE(CGameControl::ChangePlayer(255));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 0);
    // Going back from slot 0 reaches the empty slot 3 first and passes on to slot 2.
    EXPECT_TRUE(CGameControl::ChangePlayer(255));  // back over the empty slot 3
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 2);
    EXPECT_EQ(Player(0), 4);
    EXPECT_EQ(Player(1), 2);  // slot 3 is empty: the one before
    // Damage of 5 is far more than a member's health, so slots 0 and 1 fall. With slot 3 empty
    // nobody is left to change to, and the refused change must leave the current slot alone.
    Slot(0).Damage(5.0f);
    Slot(1).Damage(5.0f);
    EXPECT_FALSE(CGameControl::CanChangePlayer());
    EXPECT_FALSE(CGameControl::ChangePlayer(1));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 2);
}

TEST_F(Party, WithTheElderHiddenThePairAlwaysSwaps) {
    SetParty(0, 2, 0, 4);
    CGameControl::InitParty();
    VariableHandle("$hide_elder").Set(1);
    Slot(1).Damage(5.0f);
    // CanChangePlayer and ChangePlayer disagree here on purpose of the pair rule: the partner has
    // fallen, so the first says no, but with $hide_elder set the second still swaps slots 0 and 1
    // without looking at health.
    EXPECT_FALSE(CGameControl::CanChangePlayer());
    EXPECT_TRUE(CGameControl::ChangePlayer(1));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 1);
    EXPECT_EQ(Player(0), 2);
    EXPECT_EQ(Player(1), 0);
    // Within the pair both directions lead to the other member, so 255 undoes the change just as 1
    // would.
    EXPECT_TRUE(CGameControl::ChangePlayer(255));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 0);
    CGameControl::UpdatePartnerVariable();
    EXPECT_EQ(VariableHandle("$p2").Get(), 0);  // the other has no health
    // Leaving the pair clears $hide_elder and brings slots 2 and 3 back into the variables.
    CGameControl::EnterFullParty();
    EXPECT_EQ(VariableHandle("$hide_elder").Get(), 0);
    EXPECT_EQ(CGameControl::GetPartyCharaId(3), 4);
    EXPECT_EQ(Player(3), 4);
    // $p2 is 0 in both checks for different reasons: above, nobody could be the partner; here slot
    // 1 is still down and slot 2 holds character 0. The value alone can't tell these cases apart.
    CGameControl::UpdatePartnerVariable();
    EXPECT_EQ(VariableHandle("$p2").Get(), 0);  // slot 2
    CGameControl::EnterPairParty();
    EXPECT_EQ(CGameControl::GetPartyCharaId(2), -1);
    EXPECT_EQ(Player(2), -1);
}

TEST_F(Party, SelectingAPlayerHealsThatMember) {
    Slot(0).Damage(0.5f);
    // SelectPlayer takes a character id, not a slot. Id 7 isn't in the party, so it returns false,
    // yet it still heals: callers can't take false to mean that nothing changed.
    EXPECT_FALSE(CGameControl::SelectPlayer(7));  // nobody: the current one is healed
    EXPECT_EQ(Slot(0).GetHp(), 1.0f);
    Slot(1).Damage(0.5f);
    EXPECT_TRUE(CGameControl::SelectPlayer(2));
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 1);
    EXPECT_EQ(Slot(1).GetHp(), 1.0f);
    EXPECT_EQ(Player(0), 2);
    // Slots 2 and 3 are empty, so the second variable names character 0 from slot 0 rather than
    // -1.
    EXPECT_EQ(Player(1), 0);
}

TEST_F(Party, HealthMovesWithinItsBounds) {
    CPlayerStatusRef status = Slot(0);
    // Ten levels of 0.05 raise the maximum from 1.0 to 1.5 and fill the health as well: damage of
    // 1.0 then leaves 0.5, where unfilled health would have reached 0.
    status.SetHpUpLevel(10);
    EXPECT_FLOAT_EQ(status.GetMaxHp(), 1.5f);
    status.Damage(1.0f);
    EXPECT_FLOAT_EQ(status.GetHp(), 0.5f);
    // Recoverable health is the mark that regeneration can climb back to. It is held to the
    // maximum, so 2.0 becomes 1.5.
    status.SetRecoverableHp(2.0f);
    EXPECT_FLOAT_EQ(status.GetRecoverableHp(), 1.5f);
    status.SetRecoverableHp(0.8f);
    // Regeneration stops at the recoverable mark: from 0.5 it would reach 1.5 but ends at 0.8.
    status.Regenerate(1.0f);
    EXPECT_FLOAT_EQ(status.GetHp(), 0.8f);
    // Healing isn't bound by the mark and pushes it up: 0.8 + 0.5 gives 1.3 for both, so the mark
    // doesn't fall below the health.
    status.Heal(0.5f);
    EXPECT_FLOAT_EQ(status.GetHp(), 1.3f);
    EXPECT_FLOAT_EQ(status.GetRecoverableHp(), 1.3f);
    status.Heal(5.0f);
    EXPECT_FLOAT_EQ(status.GetHp(), 1.5f);
    status.AddCrossGauge(0.5f);
    // Falling to 0 also empties the cross gauge, which held 0.5 just before.
    status.Damage(9.0f);
    EXPECT_EQ(status.GetHp(), 0.0f);
    EXPECT_EQ(status.GetCrossGauge(), 0.0f);
    status.AddCrossGauge(0.5f);  // a fallen member gains nothing
    EXPECT_EQ(status.GetCrossGauge(), 0.0f);
    // A status without a slot ignores changes and reads as a fallen member, but its item
    // multiplier is 1.0 so that products using it stay unchanged.
    CPlayerStatusRef none(nullptr);
    none.Damage(1.0f);
    none.Heal(1.0f);
    EXPECT_EQ(none.GetHp(), 0.0f);
    EXPECT_EQ(none.GetItemMultiplierA(), 1.0f);
    EXPECT_EQ(none.GetCurrentWeapon(), nullptr);
    EXPECT_FALSE(none.ToggleWeapon(false));
}

TEST_F(Party, WhileATwinCombinationRunsOnlyJoinedMembersCanBeChosen) {
    // Static so that the lambda can read it without a capture; each row below switches it around
    // the calls it tests.
    static bool s_twin = false;
    CGameControl::SetTwinCombinationQuery([] { return s_twin; });
    SetParty(0, 2, 4, 6);
    CGameControl::InitParty();
    // SetJoined takes character ids: 0 and 4 are the members of slots 0 and 2.
    CGameControl::SetJoined(0, true);
    CGameControl::SetJoined(4, true);
    struct Case {
        bool twin;
        int32_t step;
        int32_t slot;   // after the change
        int32_t partner;  // "$p2" from slot 0
    };
    // Slots 1 and 3 (ids 2 and 6) have not joined.
    const Case cases[] = {{false, 1, 1, 2}, {true, 1, 2, 4}, {true, 255, 2, 4}, {false, 255, 3, 2}};
    // Each row starts from slot 0 with the combination off. With it on, step 1 passes over slot 1
    // and step 255 over slot 3, so both directions end at slot 2, and $p2 names character 4
    // instead of 2.
    for (const Case& c : cases) {
        while (CGameControl::GetPlayerSlot() != 0) CGameControl::ChangePlayer(1);
        s_twin = c.twin;
        CGameControl::UpdatePartnerVariable();
        EXPECT_EQ(VariableHandle("$p2").Get(), c.partner) << c.twin;
        EXPECT_TRUE(CGameControl::ChangePlayer(c.step));
        EXPECT_EQ(CGameControl::GetPlayerSlot(), c.slot) << c.twin << " " << c.step;
        s_twin = false;
    }
    // Takes the query away again so that it isn't left in force after this test.
    CGameControl::SetTwinCombinationQuery(nullptr);
}

TEST_F(Party, AMissionsDrainLowersHealthWithoutCountingAHit) {
    ResetHitCounterA();
    Slot(0).Drain(0.25f);
    EXPECT_FLOAT_EQ(Slot(0).GetHp(), 0.75f);
    // AddNoHitBarrierClear raises quest counter 26 only if no hit was counted since
    // ResetHitCounterA. That makes the counter a probe: it rises after Drain and stays at 1 after
    // Damage.
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), 1) << "the drain is no hit";
    Slot(0).Damage(0.25f);
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), 1) << "a hit is";
    // Draining stops at 0 like damage, so more than the remaining 0.5 doesn't give negative
    // health.
    Slot(0).Drain(2.0f);
    EXPECT_EQ(Slot(0).GetHp(), 0.0f);
}

TEST_F(Party, DamageDuringABarrierResultChangesNothing) {
    ResetHitCounterA();
    int32_t task = 0;
    // A non-null pointer is enough to mark the barrier result as running; Damage then returns
    // before health and hit counter are touched. Passing null ends it.
    CGameControl::SetBarrierResult(&task);
    Slot(0).Damage(0.5f);
    EXPECT_EQ(Slot(0).GetHp(), 1.0f);
    AddNoHitBarrierClear();
    EXPECT_EQ(GetQuestCounter(26), 1);  // no hit was counted
    CGameControl::SetBarrierResult(nullptr);
    Slot(0).Damage(0.5f);
    EXPECT_EQ(Slot(0).GetHp(), 0.5f);
}

TEST_F(Party, GaugesClampAndFollowTheirRules) {
    CPlayerStatusRef status = Slot(0);
    status.AddBerserkGauge(0.7f);
    status.AddBerserkGauge(0.7f);
    EXPECT_EQ(status.GetBerserkGauge(), 1.0f);
    status.AddBerserkGauge(-2.0f);
    EXPECT_EQ(status.GetBerserkGauge(), 0.0f);
    // The flag is set directly in the slot to leave out rings and difficulty. While it is set,
    // gains still count but losses don't, so 0.5 - 0.3 stays 0.5.
    status.Get()->m_berserkFixed = true;
    status.AddBerserkGauge(0.5f);
    status.AddBerserkGauge(-0.3f);  // ignored while fixed
    EXPECT_EQ(status.GetBerserkGauge(), 0.5f);
    status.Damage(0.75f);
    // Damage of 0.75 leaves 0.25 health, which gives (1 - 0.16667) * 0.5, about 0.4167. Lower
    // health therefore means a higher attack factor.
    EXPECT_NEAR(status.GetAttackFactor(), (1.0f - 0.25f * 0.6666666f) * 0.5f, 1e-6f);
    CWeaponSlotRef weapon(status.GetWeapon(1));  // gain rate 0.6
    // The weapon's gain rate scales what comes in: 0.5 * 0.6 = 0.3. A loss larger than the gauge
    // stops at 0.
    weapon.AddGauge(0.5f);
    EXPECT_FLOAT_EQ(weapon.GetGauge(), 0.3f);
    weapon.AddGauge(-1.0f);
    EXPECT_EQ(weapon.GetGauge(), 0.0f);
    CWeaponSlotRef fallback(nullptr);
    fallback.AddGauge(0.5f);
    EXPECT_EQ(fallback.GetWeaponIndex(), 0);
    EXPECT_EQ(status.GetCurrentWeapon(), status.GetWeapon(0));
    // Toggling swaps which of the two weapon slots counts as current; GetWeapon keeps its fixed
    // numbering, so slot 0 becomes the other weapon.
    EXPECT_TRUE(status.ToggleWeapon(false));
    EXPECT_EQ(status.GetCurrentWeapon(), status.GetWeapon(1));
    EXPECT_EQ(status.GetOtherWeapon(), status.GetWeapon(0));
    CItemEffectRef effect(status.GetItemEffect());
    effect.SetMultiplierA(2.0f);
    effect.SetActive(true);
    EXPECT_EQ(status.GetItemMultiplierA(), 2.0f);
    EXPECT_TRUE(effect.IsActive());
    effect.ResetMultiplierA();
    effect.Clear();
    EXPECT_EQ(status.GetItemMultiplierA(), 1.0f);
    EXPECT_FALSE(effect.IsActive());
    // Has no expectation after it: the call on a null effect only has to return.
    CItemEffectRef(nullptr).SetActive(true);
}

TEST_F(Party, CrossGaugesFillBySlotAndDecayByPartySize) {
    SetParty(0, 2, 4, 6);
    CGameControl::InitParty();
    CGameControl::SetJoined(2, true);
    CGameControl::SetJoined(4, true);
    // Each slot needs its own time to fill: 25, 45, 65 and 85 seconds from slot 0 to slot 3. Ten
    // seconds therefore give 10/25 = 0.4 for slot 0 but only 10/85 for slot 3.
    EXPECT_EQ(CGameControl::AddCrossGauges(10.0f), 0);
    EXPECT_FLOAT_EQ(Slot(0).GetCrossGauge(), 0.4f);
    EXPECT_FLOAT_EQ(Slot(1).GetCrossGauge(), 10.0f / 45.0f);
    EXPECT_FLOAT_EQ(Slot(3).GetCrossGauge(), 10.0f / 85.0f);
    EXPECT_EQ(CGameControl::AddCrossGauges(36.0f), 1);  // slot 1 became full
    // The total is now 146 seconds, which newly fills slots 2 and 3, and the result is 3. It isn't
    // the number of gauges filled by this call, so don't use it as such.
    EXPECT_EQ(CGameControl::AddCrossGauges(100.0f), 3);
    CGameControl::ResetCrossGauges();
    for (int32_t i = 0; i < 4; ++i) Slot(i).AddCrossGauge(1.0f);
    // Nine seconds at 1/45 take 0.2 from each joined member, 1.0 to 0.8. Slot 3 hasn't joined and
    // keeps its full gauge.
    CGameControl::DecayCrossGauges(9.0f);  // three joined: 1/45 a second
    EXPECT_FLOAT_EQ(Slot(0).GetCrossGauge(), 0.8f);
    EXPECT_FLOAT_EQ(Slot(3).GetCrossGauge(), 1.0f);  // not joined
    EXPECT_FLOAT_EQ(CGameControl::GetCurrentCrossGauge(), 0.8f);
    CGameControl::SetMainModelReplaced(6, 1);
    EXPECT_EQ(Slot(3).Get()->m_mainModelReplaced, 1);
    CGameControl::InitParty();  // keeps the substitute model
    EXPECT_EQ(Slot(3).Get()->m_mainModelReplaced, 1);
    CGameControl::SetBerserk(4, true, true);
    EXPECT_TRUE(Slot(2).IsBerserk());
    // With the last argument false the request to end berserk is ignored, so slot 2 stays berserk.
    CGameControl::SetBerserk(4, false, false);
    EXPECT_TRUE(Slot(2).IsBerserk());
}

TEST(WeaponTables, KindsAndGainRates) {
    // The result is the weapon's place within its group, counted from 0: weapon 18 gives 0 and 24
    // gives 6. The invalid -1 gives 0 too, the same as a group's first weapon.
    const std::pair<int32_t, int32_t> kinds[] = {{0, 0},  {2, 2},  {5, 2},  {9, 0},  {17, 2},
                                                 {18, 0}, {24, 6}, {25, 0}, {28, 3}, {29, 0},
                                                 {32, 3}, {33, 0}, {34, 0}, {35, 0}, {-1, 0}};
    for (auto [weapon, kind] : kinds) EXPECT_EQ(GetWeaponKindInGroup(weapon), kind) << weapon;
    // The rate is looked up by character id and weapon slot. Slot 2 and character 9 are outside
    // the table and give 0, so such a gauge wouldn't fill.
    EXPECT_FLOAT_EQ(GetWeaponGainRate(1, 1), 0.6f);
    EXPECT_FLOAT_EQ(GetWeaponGainRate(7, 0), 0.75f);
    EXPECT_FLOAT_EQ(GetWeaponGainRate(8, 1), 0.25f);
    EXPECT_FLOAT_EQ(GetWeaponGainRate(8, 2), 0.0f);
    EXPECT_FLOAT_EQ(GetWeaponGainRate(9, 0), 0.0f);
}

}  // namespace

namespace {

namespace audio = platform::audio;

// The partners' voices through a voice sheet of the loopback mix.
class PartyVoices : public Party {
protected:
    // Builds a small sound system in temporary files and memory. The order matters: the sheet name
    // table and the category settings come before the voice sheet is registered, and an assertion
    // stops the set-up if an earlier stage fails.
    void SetUp() override {
        Party::SetUp();
        audio::testing::SetHeadless(true);
        InitCriAtomAllocator();
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "voice.wav").string(),
                                            {330.0f, 0.5f, 9600, 1, 48000, tools::audio::WaveFormat::Wav}));
        zodivtools::FnameWriter table;
        // The upper end is included, so that the voice sheet, whose id is SHEET_FIRST_VOICE, has a
        // row in the table as well.
        for (int32_t id = 0; id <= SHEET_FIRST_VOICE; ++id)
            table.add("SOUND", "SHEET" + std::to_string(id), "ACB", "Sound/SHEET" + std::to_string(id) + ".acb");
        const std::vector<uint8_t> image = table.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
        audio::AcfDescription acf;
        acf.categories = {{0, "master", 1.0f}};
        const std::vector<uint8_t> acfBytes = tools::audio::WriteAcf(acf);
        CSound::Create(acfBytes.data(), uint32_t(acfBytes.size()));
        ASSERT_TRUE(CSound::Exists());
        audio::CueSheetDescription sheet;
        // The four cues share one wave file and differ only in id and name, so the test tells them
        // apart by cue id. The id equals the index in kVoices.
        for (int32_t i = 0; i < 4; ++i) sheet.cues.push_back({i, kVoices[i], "voice.wav", false, 200, 0});
        const std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(sheet);
        CSound::RegisterSheet(SHEET_FIRST_VOICE, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str());
        m_voiceLanguage = GetOptionVoiceLanguage();
        SetOptionVoiceLanguage(1);  // the sheet as it is
    }
    // Sound is destroyed before the name table is freed, and the base comes last, undoing the
    // set-up in reverse. The language option is put back because it would outlast the fixture.
    void TearDown() override {
        CSound::Destroy();
        FnameTable::Free();
        SetOptionVoiceLanguage(m_voiceLanguage);
        Party::TearDown();
    }
    // How many slots play each voice cue.
    static std::vector<int32_t> Playing() {
        // Goes through every slot for each cue, so a cue started twice gives 2 and a repeated
        // call-out can't hide.
        std::vector<int32_t> counts(4, 0);
        for (int32_t cue = 0; cue < 4; ++cue)
            for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
                counts[cue] += CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_FIRST_VOICE, cue));
        return counts;
    }

    // A character's cue is half her id, rounded down: 2 gives 1, 4 gives 2, and 7 gives 3.
    static constexpr const char* kVoices[4] = {"pl00act07_02", "pl01act07_03", "pl02act02_01", "pl03act05_02"};
    testsupport::TempDir m_dir;
    int32_t m_voiceLanguage = 0;
};

TEST_F(PartyVoices, APartnerWhoseCrossGaugeFillsCallsOut) {
    SetParty(0, 2, 4, 7);
    CGameControl::InitParty();
    // Slots 1, 2 and 3 (ids 2, 4, 7) fill after 45, 65 and 85 s; the
    // current member (slot 0, after 25 s) is silent.
    CGameControl::AddCrossGauges(44.0f);
    // After 44 seconds slot 0 has been full since 25, yet no cue plays, and slot 1 is one second
    // short.
    EXPECT_EQ(Playing(), (std::vector<int32_t>{0, 0, 0, 0}));
    CGameControl::AddCrossGauges(2.0f);
    // At 46 seconds slot 1 has passed 45, and character 2 starts cue 1.
    EXPECT_EQ(Playing(), (std::vector<int32_t>{0, 1, 0, 0}));
    CGameControl::AddCrossGauges(10.0f);
    EXPECT_EQ(Playing(), (std::vector<int32_t>{0, 1, 0, 0})) << "full already: once";
    CGameControl::AddCrossGauges(10.0f);
    // At 66 seconds slot 2 passes 65 and adds cue 2. The earlier cue still counts as playing, so
    // the list grows from step to step.
    EXPECT_EQ(Playing(), (std::vector<int32_t>{0, 1, 1, 0}));
    CGameControl::AddCrossGauges(20.0f);
    EXPECT_EQ(Playing(), (std::vector<int32_t>{0, 1, 1, 1})) << "ids 6 and 7 share a voice";
}

}  // namespace
