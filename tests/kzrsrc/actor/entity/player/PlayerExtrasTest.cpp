// A heroine's extras: the thirteen ring modifiers from whichever of her three
// slots wears the ring, the counter slow (a slow zoom while she refuses every
// hit), a mirage clone's own strategy, her berserk under a runaway ring and
// her ecstasy drive, and the skills' costs.
#include <gtest/gtest.h>

#include <vector>

#include "Bullet.h"
#include "CameraEffects.h"
#include "CounterSlow.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "DamageInfo.h"
#include "Emotion.h"
#include "PlayerRings.h"
#include "PlayerSkills.h"
#include "PlayerTestSupport.h"
#include "TAcrAction.h"
#include "ProgressTables.h"
#include "Scene/ZodivCamera.h"
#include "TAcrStrategy.h"
#include "win32/Win32Crt.h"

namespace playertest {
namespace {

// --- rings -----------------------------------------------------------------

// One of the thirteen modifiers of the state on (a, b); the drain-up
// modifier takes a as its value, 10 as the amount and writes *drained.
bool AskRingModifier(const TAcrState* state, int32_t modifier, float* a, float* b, bool* drained) {
    // Modifiers 3 and 9 take both values; the other calls leave b out, so a test can expect it
    // unchanged. A number outside 0 to 11 lands in the default and asks the drain-up modifier,
    // which is the one call that writes *drained.
    switch (modifier) {
    case 0: return state->ApplyRingModifier0(a);
    case 1: return state->ApplyRingModifier1(a);
    case 2: return state->ApplyRingModifier2(a);
    case 3: return state->ApplyRingModifier3(a, b);
    case 4: return state->ApplyRingModifier4(a);
    case 5: return state->ApplyRingModifier5(a);
    case 6: return state->ApplyRingModifier6(a);
    case 7: return state->ApplyRingModifier7(a);
    case 8: return state->ApplyRingModifier8(a);
    case 9: return state->ApplyRingModifier9(a, b);
    case 10: return state->ApplyRingModifier10(a);
    case 11: return state->ApplyRingModifier11(a);
    default: return state->ApplyRingModifier12(a, 10.0f, drained);
    }
}

// The bound of the loop over modifiers 0 to 12. It has to grow together with the switch in
// AskRingModifier, or a new modifier goes untested.
constexpr int32_t kRingModifiers = 13;
// This number has no case of its own in AskRingModifier; it is answered by the default branch.
constexpr int32_t kDrainModifier = 12;

// One modifier that a ring is expected to answer. A modifier for which a ring has no such entry
// must return false and leave both values alone.
struct RingEffect {
    int32_t m_modifier;
    float m_a, m_b;  // (a, b) after the modifier, from (10, 20)
};

// A ring number, the class GetRing must return for it and the modifiers it answers. Rings 12 and
// 13 answer two modifiers, hence the list.
struct RingCase {
    int32_t m_ring;
    const char* m_className;
    std::vector<RingEffect> m_effects;
};

// Expected values start from (10, 20). A rate multiplies, as in 10 * 1.2 = 12 for ring 1, and a
// range moves both ends outward, as in 10 - 3 = 7 and 20 + 3 = 23 for ring 4. Ring 12 answers
// modifier 5 with the value unchanged, so there only the returned true tells it from a ring that
// does not answer; ring 13 turns the same value into 0.
const std::vector<RingCase>& RingCases() {
    static const std::vector<RingCase> cases = {
        {1, "CRingPowerRate", {{0, 12.0f, 20.0f}}},
        {2, "CRingDiffenceRate", {{1, 8.0f, 20.0f}}},
        {3, "CRingSpeedRate", {{2, 10.7f, 20.0f}}},
        {4, "CRingAvoidRange", {{3, 7.0f, 23.0f}}},
        {5, "CRingBloodDownRate", {{4, 5.0f, 20.0f}}},
        {6, "CRingShotPowerRate", {{7, 12.0f, 20.0f}}},
        {7, "CRingDropItemRate", {{8, 20.0f, 20.0f}}},
        {8, "CRingCoolRange", {{9, -990.0f, 1020.0f}}},
        {9, "CRingYorbExpRate", {{10, 11.0f, 20.0f}}},
        {10, "CRingRorbDropRate", {{11, 20.0f, 20.0f}}},
        {11, "CRingDrainUp", {{kDrainModifier, 0.0f, 20.0f}}},  // a: see the drain check
        {12, "CRingRunaway", {{5, 10.0f, 20.0f}, {6, 1.0f, 20.0f}}},
        {13, "CRingRunawayTrue", {{5, 0.0f, 20.0f}, {6, 1.0f, 20.0f}}},
    };
    return cases;
}

using PlayerRingSlots = PartyFixture;

// Runs every ring through each of the three slots and asks all thirteen modifiers each time, so
// that the silent ones are checked as strictly as the answering ones.
TEST_F(PlayerRingSlots, EachRingAnswersItsOwnModifiersFromAnyOfTheThreeSlots) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus* status = StatusOf(heroine);
    status->m_hp = 1.0f;
    state->SetSwitchedOut(false);
    SetFrameTime(kFrame);
    for (const RingCase& c : RingCases()) {
        // Fatal on a missing ring, because the next line calls a method on the result.
        ASSERT_NE(GetRing(c.m_ring), nullptr);
        EXPECT_STREQ(GetRing(c.m_ring)->GetClassName(), c.m_className);
        for (int32_t slot = 0; slot < WORN_RING_SLOTS; ++slot) {
            SCOPED_TRACE(testing::Message() << c.m_className << " in slot " << slot);
            // The status lives on between rounds. Without clearing all slots the ring of the
            // previous slot would still be worn, and the test could not tell which slot answered.
            for (int32_t& ring : status->m_rings) ring = 0;
            status->m_rings[slot] = c.m_ring;
            state->Update();  // the frame's ring refresh
            EXPECT_EQ(state->GetRings().GetRingNo(slot), c.m_ring);
            for (int32_t m = 0; m < kRingModifiers; ++m) {
                SCOPED_TRACE(testing::Message() << "modifier " << m);
                // The drain modifier adds to its value, so it starts at 0 and a drained 0.1 can be
                // read off directly.
                float a = m == kDrainModifier ? 0.0f : 10.0f;
                float b = 20.0f;
                bool drained = false;
                const bool applied = AskRingModifier(state, m, &a, &b, &drained);
                // Stays null when the ring has no entry for this modifier, which selects the
                // branch that expects no answer.
                const RingEffect* effect = nullptr;
                for (const RingEffect& e : c.m_effects)
                    if (e.m_modifier == m) effect = &e;
                if (effect == nullptr) {
                    EXPECT_FALSE(applied);
                    EXPECT_FLOAT_EQ(a, m == kDrainModifier ? 0.0f : 10.0f);
                    EXPECT_FLOAT_EQ(b, 20.0f);
                } else if (m == kDrainModifier) {
                    // True whether or not the draw drained; the bool tells.
                    EXPECT_TRUE(applied);
                    // The modifier was given an amount of 10, and a successful draw returns 1/100
                    // of it, 0.1. The draw is random here, so both outcomes are accepted as long
                    // as the bool and the value agree.
                    EXPECT_FLOAT_EQ(a, drained ? 0.1f : 0.0f);
                } else {
                    EXPECT_TRUE(applied);
                    EXPECT_NEAR(a, effect->m_a, 1e-4f);
                    EXPECT_FLOAT_EQ(b, effect->m_b);
                }
            }
        }
    }
}

// Shows that equal rings multiply: two power rings give 1.2 * 1.2 = 1.44 and three give 1.728. In
// {1, 6, 0} the shot ring does not answer modifier 0, so 1.2 remains.
TEST_F(PlayerRingSlots, EqualRingsApplyOncePerSlotAndTheStatusIsReadEveryFrame) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus* status = StatusOf(heroine);
    struct Case {
        int32_t m_rings[3];
        float m_power;
    };
    for (const Case& c : {Case{{0, 0, 0}, 1.0f}, Case{{1, 0, 1}, 1.44f}, Case{{1, 1, 1}, 1.728f}, Case{{1, 6, 0}, 1.2f},
                          Case{{14, 99, -1}, 1.0f}}) {
        for (int32_t i = 0; i < 3; ++i) status->m_rings[i] = c.m_rings[i];
        // The rings hold their own copy of the numbers, so a change in the status counts only
        // after this refresh. In play the state's Update does it each frame.
        state->GetRings().Update(state);
        float power = 1.0f;
        // The modifier returns true when at least one worn ring answered. No product of 1.2 is 1,
        // so an expected power of 1 can stand for "no ring answered".
        EXPECT_EQ(state->ApplyRingModifier0(&power), c.m_power != 1.0f);
        EXPECT_NEAR(power, c.m_power, 1e-5f);
    }
    // Unknown numbers wear nothing.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(state->GetRings().GetRingNo(i), 0);
    // A power ring and a shot ring on one bullet hit: both rates.
    status->m_rings[0] = 1;
    // Slot 2 still holds the -1 of the last case, which wears nothing, so just these two rings
    // count.
    status->m_rings[1] = 6;
    state->GetRings().Update(state);
    float rate = 1.0f;
    state->ApplyRingModifier0(&rate);
    state->ApplyRingModifier7(&rate);
    // Each ring answers a different modifier, and both act on the same rate in turn: 1 * 1.2 * 1.2
    // = 1.44.
    EXPECT_NEAR(rate, 1.44f, 1e-5f);
    // Without a status the rings stay as they are.
    CPlayerRings rings;
    const int32_t worn[WORN_RING_SLOTS] = {3, 0, 0};
    rings.SetRings(worn);
    // Placed without a party actor's name and never bound to a status, so the refresh finds
    // nothing to read from.
    TAcrCoreChara* unbound = m_arena->Place(m_kind, 1, 100.0f, 0.0f, 0.0f);
    rings.Update(unbound->GetState());
    EXPECT_EQ(rings.GetRingNo(0), 3);
    // A null state is accepted as well and must keep ring 3 in slot 0, not clear it.
    rings.Update(nullptr);
    EXPECT_EQ(rings.GetRingNo(0), 3);
}

// A state with no PlayerStatus has to survive Init and several frames of Update, and afterwards
// answers no modifier.
TEST_F(PlayerRingSlots, AHeroineWithoutStatusUpdatesWithoutRings) {
    TAcrCoreChara* heroine = m_arena->Place(m_kind, 1, 0.0f, 0.0f, 0.0f);
    TAcrPlayerState* state = StateOf(heroine);
    state->Init();
    state->SetSwitchedOut(false);
    SetFrameTime(kFrame);
    for (int32_t i = 0; i < 3; ++i) state->Update();
    float power = 1.0f;
    EXPECT_FALSE(state->ApplyRingModifier0(&power));
}

// An invincibility line over the whole action, with and without the
// avoid-range ring: the ring widens the window around the action's end
// frame, so she stays invincible to the last frame either way.
TEST_F(PlayerRingSlots, TheAvoidRangeRingKeepsAWholeActionInvincible) {
    HitArenaKind kind("shelter_heroine", HeroineText("record shelter\n" + HitArenaRow(3, {{0, "0"}, {1, "-1"}})));
    for (int32_t ring : {0, 4}) {
        SCOPED_TRACE(testing::Message() << "ring " << ring);
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f);
        TAcrPlayerState* state = StateOf(heroine);
        state->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        StatusOf(heroine)->m_rings[0] = ring;
        state->GetRings().Update(state);
        AcnActionRecord* record = nullptr;
        CAcnManager* data = nullptr;
        ASSERT_TRUE(heroine->GetActData(&data));
        ASSERT_TRUE(data->FindAction(vor::CalcNameHash("shelter"), &record));
        // Gives the action a fixed length of 30 frames, the same number the loop below runs to, so
        // its last pass stands exactly on the end frame, where the ring's widened window matters.
        record->SetEndFrame(30.0f);
        AcnRunContext context{};
        context.Clear();
        context.m_action = record;
        context.m_entity = heroine;
        for (int32_t frame = 1; frame <= 30; ++frame) {
            // The previous frame has to be taken over before the current one advances, since the
            // lines work on the step between the two: 0 to 1 in the first pass, 29 to 30 in the
            // last.
            context.m_prevFrame = context.m_frame;
            context.m_frame = static_cast<float>(frame);
            for (CAcnLine* line : record->m_lists[ACN_LIST_FRAME]) line->OnFrame(record, &context);
            // Fatal, so the output names the first frame where she became vulnerable and not all
            // that follow.
            ASSERT_TRUE(state->IsInvincible()) << "frame " << frame;
        }
        // The party status outlives this heroine, and a ring left here would be worn in later
        // rounds.
        StatusOf(heroine)->m_rings[0] = 0;
    }
}

// The weapon's part of a hit: the current weapon's power rate (slot 2 for an
// excluded hit), and the shot ring on bullets.
TEST_F(PlayerRingSlots, TheWeaponAndTheShotRingMakeTheTargetRate) {
    // Action "shoot" has a type 1 row for the hits and a type 41 row that serves as a launch row.
    // The latter is what makes a bullet's hit an excluded one below.
    HitArenaKind kind("shot_heroine", HeroineText("record shoot\n" + HitArenaRow(1, {{1, "30"}, {11, "1.0"}}) +
                                                  HitArenaRow(41, {{0, "0"}, {1, "118"}})));
    TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* enemy = m_arena->Place(kind, 2, 0.0f, 0.0f, 100.0f);
    TAcrPlayerState* state = StateOf(heroine);
    // In each weapon entry below the first number is the gauge and the fourth the base power. The
    // rate is power * (1 - gauge * 2/3), so slot 0 gives 1.5 * 2/3 = 1, slot 1 gives 3 * 1/3 = 1
    // and slot 2, with an empty gauge, the full 2.
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = 1.0f;
    status.m_weapons[0] = {0.5f, 1.0f, 0, 1.5f, 0, 0};
    status.m_weapons[1] = {1.0f, 1.0f, 0, 3.0f, 1, 3};
    status.m_weapons[2] = {0.0f, 1.0f, 0, 2.0f, 2, 33};
    state->BindPlayerStatus(&status);
    const uint8_t* row = kind.FindRow("shoot", 1);
    CDamageInfo melee(nullptr, heroine, row, nullptr, nullptr, nullptr, enemy);
    CBullet plain;
    CDamageInfo shot(nullptr, heroine, row, nullptr, nullptr, &plain, enemy);
    CBullet special;
    // With this launch row the hit counts as excluded; the plain bullet above has no row set and
    // does not. The two assertions below pin this down before the rates are compared.
    special.m_launchRow = kind.FindRow("shoot", 41);
    CDamageInfo excluded(nullptr, heroine, row, nullptr, nullptr, &special, enemy);
    ASSERT_FALSE(shot.IsExcludedHit());
    ASSERT_TRUE(excluded.IsExcludedHit());
    // m_ring goes into slot 0 and m_current picks the weapon in hand. The excluded bullet is
    // tested with weapon 1 in hand, yet expects slot 2's power with the shot ring on top: 2 * 1.2
    // = 2.4.
    struct Case {
        const char* m_name;
        int32_t m_ring;
        int32_t m_current;
        const CDamageInfo* m_hit;
        float m_rate;
    };
    const Case cases[] = {
        {"no hit", 6, 0, nullptr, 1.0f},
        {"melee: a half gauge leaves two thirds of 1.5", 6, 0, &melee, 1.0f},
        {"a full gauge leaves a third", 0, 1, &melee, 1.0f},
        {"a bullet without ring", 0, 0, &shot, 1.0f},
        {"a bullet with the shot ring", 6, 0, &shot, 1.2f},
        {"an excluded bullet: weapon slot 2", 6, 1, &excluded, 2.4f},
        {"the power ring is not the shot ring", 1, 0, &shot, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        status.m_rings[0] = c.m_ring;
        status.m_currentWeapon = c.m_current;
        // Without this refresh the rate would still be computed with the ring of the previous
        // case.
        state->GetRings().Update(state);
        EXPECT_NEAR(state->GetTargetAttackRate(c.m_hit, &status), c.m_rate, 1e-5f);
        // Without a status there is no weapon to read, and the rate stays 1 whatever the hit and
        // the worn ring.
        EXPECT_FLOAT_EQ(state->GetTargetAttackRate(c.m_hit, nullptr), 1.0f);
    }
    // The status is a local of this test, while the heroine lives on in the arena; unbinding keeps
    // her from pointing at it after the test returns.
    state->BindPlayerStatus(nullptr);
}

// Rings bought and put on in the menus, and the weapons of the catalogue,
// reach her state when the party is made.
TEST_F(PlayerRingSlots, RingsAndWeaponsFromTheCataloguesReachHerState) {
    // The item block is shared by the whole test program. This copy is taken before anything is
    // bought and is loaded back at the end.
    std::vector<uint8_t> items(GetItemSaveSize());
    SaveItemData(items.data());
    const std::vector<uint8_t> rings = progresstools::WriteItemCatalogue(progresstools::SampleRingRows());
    const std::vector<uint8_t> weapons = progresstools::WriteItemCatalogue(progresstools::SampleWeaponRows());
    ASSERT_TRUE(LoadRingTable(rings.data(), rings.size()));
    ASSERT_TRUE(LoadWeaponTable(weapons.data(), weapons.size()));
    // The sample catalogue must contain ring 6, or the purchase below would fail for a reason
    // unrelated to what is tested.
    ASSERT_NE(FindRingRow(6), nullptr);
    ResetItemData(GetItemData());  // a new game: her starting weapons, no rings
    EXPECT_FALSE(CCharaRef(0).EquipRing(0, 1)) << "not bought yet";
    ASSERT_TRUE(BuyRing(1));
    ASSERT_TRUE(BuyRing(6));
    ASSERT_TRUE(CCharaRef(0).EquipRing(0, 1));
    ASSERT_TRUE(CCharaRef(0).EquipRing(2, 6));
    // Has to come after the rings are put on: making the party is the step that carries the
    // equipped rings and weapons into the party's statuses, which Heroine(0) then uses.
    CGameControl::InitParty();

    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus* status = StatusOf(heroine);
    status->m_hp = 1.0f;
    state->SetSwitchedOut(false);
    SetFrameTime(kFrame);
    // The second half of the path: the frame's update takes the ring numbers from the status into
    // the state's own rings.
    state->Update();
    EXPECT_EQ(state->GetRings().GetRingNo(0), 1);
    EXPECT_EQ(state->GetRings().GetRingNo(2), 6);
    float power = 1.0f, shot = 1.0f, defence = 1.0f;
    EXPECT_TRUE(state->ApplyRingModifier0(&power));
    EXPECT_TRUE(state->ApplyRingModifier7(&shot));
    // Slot 1 was left empty and neither ring answers modifier 1, so the defence must not be
    // touched.
    EXPECT_FALSE(state->ApplyRingModifier1(&defence));
    EXPECT_FLOAT_EQ(power * shot, 1.44f);
    // Her weapons' base powers are the catalogue's values.
    TAcrCoreChara* enemy = m_arena->Place(m_kind, 2, 0.0f, 0.0f, 100.0f);
    // A hit without a bullet, so the shot ring she wears in slot 2 must not appear in the expected
    // rate below.
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, enemy);
    for (const int32_t current : {0, 1}) {
        status->m_currentWeapon = current;
        const WeaponSlot& slot = status->m_weapons[current];
        EXPECT_FLOAT_EQ(slot.m_parameter, GetWeaponParameter(slot.m_weapon));
        EXPECT_GT(slot.m_parameter, 0.0f);
        // The gauge weakens the weapon: empty leaves the full power, full leaves about a third.
        // Working it out from the slot keeps the check independent of the gauge she starts with.
        EXPECT_NEAR(state->GetTargetAttackRate(&hit, status), (1.0f - slot.m_gauge * 0.6666666f) * slot.m_parameter,
                    1e-5f);
    }

    // Leave the catalogues and the item block as other tests expect them.
    std::vector<progresstools::ItemRow> plain = progresstools::SampleWeaponRows();
    // Zeroed values give the weapons no base power in the table that stays loaded after this test.
    for (progresstools::ItemRow& row : plain) row.m_value = 0.0f;
    const std::vector<uint8_t> zero = progresstools::WriteItemCatalogue(plain);
    ASSERT_TRUE(LoadWeaponTable(zero.data(), zero.size()));
    LoadItemData(items.data());
}

// The drain-up ring on the attacker's side of her hits: about 15 hits in 101
// give back 1/100 of her maximum HP, the others nothing.
TEST_F(PlayerRingSlots, TheDrainRingHealsHerOnSomeOfHerHits) {
    // Her share of HP is reset before each hit, so heals cannot add up and each one can be
    // measured alone.
    HitArenaKind enemyKind("drain_enemy", HitArenaParam(40, 170, 2, 5) + "chunk Action\nrecord idle\n");
    TAcrCoreChara* heroine = Heroine(0);
    TAcrCoreChara* enemy = m_arena->Place(enemyKind, 2, 0.0f, 0.0f, 100.0f);
    enemy->RequestShow();
    PlayerStatus* status = StatusOf(heroine);
    // A maximum other than 1 separates an amount from a share: 1/100 of 2 is 0.02, which as a
    // share of 2 is 0.01, so 0.5 becomes 0.51.
    status->m_maxHp = 2.0f;
    status->m_rings[1] = 11;
    StateOf(heroine)->GetRings().Update(heroine->GetState());
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, enemy);
    // A fixed seed makes the draws, and with them the number of heals, the same in each run.
    platform::win32::srand(7);
    int32_t heals = 0;
    // 404 is four times 101, so at 15 in 101 about 60 heals are expected. The limits of 30 and 90
    // leave wide room around that.
    for (int32_t i = 0; i < 404; ++i) {
        status->m_hp = 0.5f;
        heroine->OnHitGiven(enemy, &hit);
        // An exact comparison is right here: a hit that does not drain leaves the value as
        // assigned above.
        if (status->m_hp != 0.5f) {
            EXPECT_NEAR(status->m_hp, 0.51f, 1e-6f) << "1/100 of the maximum, as a share of it";
            ++heals;
        }
    }
    EXPECT_GT(heals, 30);
    EXPECT_LT(heals, 90);
    // Without the ring no hit heals.
    status->m_rings[1] = 0;
    StateOf(heroine)->GetRings().Update(heroine->GetState());
    for (int32_t i = 0; i < 50; ++i) {
        status->m_hp = 0.5f;
        heroine->OnHitGiven(enemy, &hit);
        EXPECT_FLOAT_EQ(status->m_hp, 0.5f);
    }
}

// --- counter slow ------------------------------------------------------------

struct CounterSlowCall {
    float m_speed, m_seconds;
    bool m_optional;
};

// The starter lambda captures nothing, so the record it writes to must be reachable without the
// fixture, here as a function's static. It therefore survives from test to test and SetUp has to
// clear it.
std::vector<CounterSlowCall>& CounterSlowCalls() {
    static std::vector<CounterSlowCall> calls;
    return calls;
}

// The gameplay camera's part: a world camera registered with the zoom, zooms
// allowed, slow motions recorded.
class CounterSlowFixture : public PartyFixture {
protected:
    // The arena comes first, then the camera, the permission to zoom and the recorder. Counter
    // slow and skill zoom both run against these real camera effects, with just the slow motion
    // replaced by a record.
    void SetUp() override {
        PartyFixture::SetUp();
        SetCameraEffectsCamera(&m_world);
        AllowCameraZoom();
        CounterSlowCalls().clear();
        SetCameraSlowMotionStarter(
            [](float speed, float seconds, bool optional) { CounterSlowCalls().push_back({speed, seconds, optional}); });
    }
    // Running effects are cancelled while the camera and the recorder are still registered. The
    // camera is then taken out before the fixture, which owns m_world, is destroyed.
    void TearDown() override {
        CancelCameraEffects();
        SetCameraSlowMotionStarter(nullptr);
        DisallowCameraZoom();
        SetCameraEffectsCamera(nullptr);
        PartyFixture::TearDown();
    }
    // The counter slow is a child task of the heroine's state, so it is found by walking the
    // children and testing their type. Null means that none is running.
    static TCounterSlow* CounterSlowOf(TAcrState* state) {
        for (vor::Task* child = state->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (auto* slow = dynamic_cast<TCounterSlow*>(child)) return slow;
        return nullptr;
    }
    // What the task runner does with a finished task.
    static void Finish(TCounterSlow* slow) {
        // Taken out of the state's child list before it is deleted, so the list keeps no pointer
        // to a dead task. Deleting the task also ends player bit 3, as the tests check afterwards.
        slow->Unlink();
        delete slow;
    }

    // Registered by address in SetUp, so it must live as long as the registration does.
    Zodiv::PCameraPerspective m_world;
};

// Follows one counter from start to end: refusal without permission, the refused hit that starts
// the task, the zoom, the slow motion, the hold and the end, after which hits land again.
TEST_F(CounterSlowFixture, ACounterRefusesEveryHitDuringItsSlowZoom) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, heroine);
    EXPECT_FALSE(state->RefuseHit(&hit)) << "no counter allowed yet";
    EXPECT_EQ(CounterSlowOf(state), nullptr);

    // With this mission type a counter move is counted, which the check of $mission_counts below
    // relies on.
    VariableHandle("$mission_clear_type").Set(10);
    state->SetFlag(28, true);
    state->SetPlayerBit2(true);
    ASSERT_TRUE(state->CanCounterSlow());
    // RefuseHit is more than a question: when a counter is allowed it also adds the TCounterSlow
    // task to the state. Calling it a second time is therefore tested separately below.
    EXPECT_TRUE(state->RefuseHit(&hit));
    TCounterSlow* slow = CounterSlowOf(state);
    ASSERT_NE(slow, nullptr);
    EXPECT_STREQ(slow->GetClassName(), "TCounterSlow");
    EXPECT_EQ(slow->GetEntity(), heroine);
    EXPECT_TRUE(state->IsPlayerBit3());
    EXPECT_EQ(VariableHandle("$mission_counts").Get(), 1) << "a counter move counts";
    EXPECT_TRUE(IsCameraZoomActive()) << "the controlled heroine's zoom";

    // Full zoom after 1/6 s starts the slow motion: 0.05 for 0.75 s, not optional.
    int32_t frames = 0;
    // The camera is stepped before the task in each pass, so the task sees the current zoom. The
    // limit of 30 frames makes a zoom that never fills fail the next assertion instead of hanging.
    while (CounterSlowCalls().empty() && frames < 30) {
        StepCameraEffects(kFrame);
        EXPECT_EQ(slow->Update(), vor::TASK_RUNNING);
        ++frames;
    }
    ASSERT_EQ(CounterSlowCalls().size(), 1u);
    EXPECT_FLOAT_EQ(CounterSlowCalls()[0].m_speed, 0.05f);
    EXPECT_FLOAT_EQ(CounterSlowCalls()[0].m_seconds, 0.75f);
    EXPECT_FALSE(CounterSlowCalls()[0].m_optional);
    // It holds 1/15 s; every hit in the meantime is refused without a second task.
    state->SetPlayerBit2(false);
    // Player bit 2 is off again, so the permission can no longer be the reason; the refusal comes
    // from the task that is still running.
    EXPECT_TRUE(state->RefuseHit(&hit));
    while (IsCameraZoomActive() && frames < 60) {
        // Here the task goes first. The camera step may end the zoom, and a task updated after
        // that would return finished inside the loop; this way that result is left for the check
        // below it.
        EXPECT_EQ(slow->Update(), vor::TASK_RUNNING);
        StepCameraEffects(kFrame);
        ++frames;
    }
    // At 60 frames a second the zoom-in takes 1/6 s = 10 frames and the hold 1/15 s = 4 frames, 14
    // in all; two more are allowed for rounding.
    EXPECT_LE(frames, 16);
    EXPECT_EQ(slow->Update(), vor::TASK_FINISHED) << "the zoom no longer holds";
    // Finishing the task also raises an event with code 0 on the state.
    EXPECT_TRUE(state->IsEventPending());
    EXPECT_EQ(state->GetEventCode(), 0);
    Finish(slow);
    EXPECT_FALSE(state->IsPlayerBit3());
    // With the task gone and bit 2 cleared nothing refuses the hit any more.
    EXPECT_FALSE(state->RefuseHit(&hit));
}

TEST_F(CounterSlowFixture, APartnersCounterSlowMakesNoZoomAndLastsOneFrame) {
    // The controlled heroine has to be present, so that the one placed next is a partner.
    Heroine(0);
    TAcrCoreChara* partner = Heroine(1, 100.0f);
    TAcrPlayerState* state = StateOf(partner);
    state->SetPlayerBit2(true);
    EXPECT_FALSE(state->CanCounterSlow()) << "only for the controlled heroine";
    // The state would not start the task for a partner, so it is added by hand. Bit 3 comes from
    // the task itself, whoever adds it.
    auto* slow = static_cast<TCounterSlow*>(state->AddChild(new TCounterSlow(partner)));
    EXPECT_TRUE(state->IsPlayerBit3());
    EXPECT_FALSE(IsCameraZoomActive());
    // The task lives as long as a camera zoom is active. This one asked for none, so its first
    // update already finds nothing to wait for.
    EXPECT_EQ(slow->Update(), vor::TASK_FINISHED);
    Finish(slow);
    EXPECT_FALSE(state->IsPlayerBit3());

    // Another zoom running keeps it alive as long as that zoom.
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(0.5f)));
    // The task asks whether some zoom is active, not whether it is its own, so a foreign request
    // keeps it running.
    slow = static_cast<TCounterSlow*>(state->AddChild(new TCounterSlow(partner)));
    EXPECT_EQ(slow->Update(), vor::TASK_RUNNING);
    Finish(slow);
}

TEST_F(CounterSlowFixture, AHeroineGoesWithHerCounterSlowStillRunning) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    // Bit 2 is the one permission this test sets; it does not touch flag 28, and the hit is still
    // refused.
    state->SetPlayerBit2(true);
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, heroine);
    ASSERT_TRUE(state->RefuseHit(&hit));
    ASSERT_NE(CounterSlowOf(state), nullptr);
    m_arena.reset();  // the task goes with her state
    // Gives the fixture an arena again in place of the one destroyed above.
    m_arena = std::make_unique<HitArena>();
}

// A skill used at frame 0 of its state zooms the camera in on the controlled
// heroine (held 1/3 s, slowing the game to 0.33 for 0.5 s); a partner's does not.
TEST_F(CounterSlowFixture, ASkillZoomsInOnTheControlledHeroine) {
    // The action's single line is a statechange row at frame 0 with number 166, which the test
    // dispatches by hand instead of playing the action.
    HitArenaKind kind("zoom_heroine", HeroineText("record skill\nrow statechange 0 166\n"));
    for (const int32_t slot : {0, 1}) {
        SCOPED_TRACE(slot);
        const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 100.0f * float(slot), 0.0f, 0.0f, 0.0f, false, name);
        // The two passes differ in the party slot whose name and status she gets: slot 0 is the
        // controlled heroine, slot 1 a partner.
        heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
        heroine->GetState()->Init();
        heroine->Init();
        TAcrPlayerState* state = StateOf(heroine);
        // A heroine skill wants ecstasy level 1; an empty gauge would refuse it and no zoom could
        // follow.
        StatusOf(heroine)->m_ecstasyGauge = 1.0f;
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("skill"), &record));
        AcnRunContext context{};
        context.m_action = record;
        context.m_entity = heroine;
        context.m_prevFrame = 0.0f;
        // The step from 0 to 1 is the one that runs a line placed at frame 0.
        context.m_frame = 1.0f;
        state->DispatchTableD(166, record->m_lists[ACN_LIST_ALL][0], record, &context);
        EXPECT_FLOAT_EQ(StatusOf(heroine)->m_ecstasyGauge, 0.0f) << "the skill was used";
        EXPECT_EQ(IsCameraZoomActive(), slot == 0);
        if (slot == 0) {
            while (CounterSlowCalls().empty() && IsCameraZoomActive()) StepCameraEffects(kFrame);
            ASSERT_EQ(CounterSlowCalls().size(), 1u);
            EXPECT_FLOAT_EQ(CounterSlowCalls()[0].m_speed, 0.33f);
            EXPECT_FLOAT_EQ(CounterSlowCalls()[0].m_seconds, 0.5f);
        }
        // The zoom is global. Left running, it would make the partner's pass see an active zoom
        // that she never asked for.
        CancelCameraEffects();
    }
}

// --- mirage clones -----------------------------------------------------------

using MirageClone = PartyFixture;

// Callers ask through the GetActor and IsActor functions, which take the state but answer by way
// of the entity's strategy. With a mirage in place the same state must give the mirage's values,
// and its own again once the default strategy is back.
TEST_F(MirageClone, AClonesStrategyAnswersFromItsOwnValues) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrState* state = heroine->GetState();
    ASSERT_FALSE(heroine->GetStrategy()->IsMirage());
    EXPECT_TRUE(heroine->GetStrategy()->IsRealCharacter());
    EXPECT_STREQ(heroine->GetStrategy()->GetClassName(), "TAcrStrategy");

    auto* mirage = new TAcrStrategyMirage(heroine->GetActor());
    // The test never deletes the mirage: it is handed to the entity here and no longer used once
    // the default strategy is restored.
    heroine->SetStrategy(mirage);
    EXPECT_STREQ(mirage->GetClassName(), "TAcrStrategyMirage");
    EXPECT_TRUE(mirage->IsMirage());
    EXPECT_FALSE(mirage->IsRealCharacter());
    // Its starting values.
    EXPECT_FLOAT_EQ(GetActorTimeScale(state), 1.0f);
    EXPECT_FLOAT_EQ(GetActorEmotionFactor4(state), 1.0f);
    // The copied attack rate starts at 1 and the clone's share is 0.3. Without a hit no weapon
    // rate joins in, so the product is 0.3.
    EXPECT_FLOAT_EQ(GetActorAttackRate(state, nullptr), 0.3f);
    EXPECT_EQ(mirage->GetChargeLevel(), 5);
    EXPECT_FALSE(IsActorWpnLvFinal(state));
    EXPECT_FALSE(IsActorFinalDrive(state));
    EXPECT_FALSE(IsActorBerserk(state));

    // What the mirage task copies in from its owner.
    mirage->SetTimeScale(0.5f);
    mirage->SetFactor4(1.1f);
    mirage->SetAttackRate(2.0f);
    mirage->SetChargeLevel(2);
    struct Bits {
        bool m_final, m_drive, m_berserk;
    };
    // Each flag is set alone, then all together, then none, so a setter or getter that reaches a
    // neighbouring flag is noticed.
    for (const Bits& b : {Bits{true, false, false}, Bits{false, true, false}, Bits{false, false, true},
                          Bits{true, true, true}, Bits{false, false, false}}) {
        mirage->SetWpnLvFinal(b.m_final);
        mirage->SetFinalDrive(b.m_drive);
        mirage->SetBerserk(b.m_berserk);
        EXPECT_EQ(IsActorWpnLvFinal(state), b.m_final);
        EXPECT_EQ(IsActorFinalDrive(state), b.m_drive);
        EXPECT_EQ(IsActorBerserk(state), b.m_berserk);
    }
    EXPECT_FLOAT_EQ(GetActorTimeScale(state), 0.5f);
    EXPECT_FLOAT_EQ(GetActorEmotionFactor4(state), 1.1f);
    // The copied rate of 2 times the clone's share of 0.3.
    EXPECT_NEAR(GetActorAttackRate(state, nullptr), 0.6f, 1e-6f);
    EXPECT_EQ(mirage->GetChargeLevel(), 2);
    // A clone never goes berserk and shows, says and spills nothing.
    MakeActorBerserk(state);
    // The request goes through the strategy, and the mirage drops it, so the state beneath keeps
    // its normal emotion.
    EXPECT_TRUE(state->IsEmotionNormal());
    const char* names[] = {"voice"};
    EXPECT_EQ(mirage->PlayVoice(heroine, 100.0f, names, 1), 0);
    EXPECT_FALSE(mirage->PlayEffect(nullptr));
    EXPECT_FALSE(mirage->PlayLineEffect(nullptr));
    EXPECT_FALSE(mirage->SpawnLineBlood(nullptr));

    // Back to her own strategy: the state answers again.
    heroine->RestoreDefaultStrategy();
    EXPECT_FALSE(heroine->GetStrategy()->IsMirage());
    MakeActorBerserk(state);
    EXPECT_TRUE(state->IsEmotionBerserk());
    EXPECT_TRUE(IsActorBerserk(state));
}

// A clone deals 0.3 of the rate its copied attack rate and the controlled
// heroine's weapon give.
TEST_F(MirageClone, AClonesAttackRateIsAThirdOfHerWeaponsShare) {
    // The clone stands in party slot 1, but the weapon is set up on slot 0's status: a clone
    // fights with the weapon of the controlled heroine, not with one of its own.
    TAcrCoreChara* owner = Heroine(0);
    TAcrCoreChara* clone = Heroine(1, 100.0f);
    TAcrCoreChara* enemy = m_arena->Place(m_kind, 2, 0.0f, 0.0f, 100.0f);
    PlayerStatus* status = StatusOf(owner);
    status->m_currentWeapon = 0;
    status->m_weapons[0].m_gauge = 0.0f;
    status->m_weapons[0].m_parameter = 2.0f;
    CDamageInfo hit(nullptr, clone, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, enemy);
    auto* mirage = new TAcrStrategyMirage(clone->GetActor());
    clone->SetStrategy(mirage);
    for (const float copied : {1.0f, 1.5f}) {
        mirage->SetAttackRate(copied);
        // An empty gauge leaves the weapon's full power of 2, so the results are 1 * 0.3 * 2 = 0.6
        // and 1.5 * 0.3 * 2 = 0.9.
        EXPECT_NEAR(GetActorAttackRate(clone->GetState(), &hit), copied * 0.3f * 2.0f, 1e-5f) << copied;
    }
    status->m_weapons[0].m_gauge = 1.0f;  // a full gauge leaves a third of the power
    mirage->SetAttackRate(1.0f);
    // 0.3 * 2 / 3 = 0.2.
    EXPECT_NEAR(GetActorAttackRate(clone->GetState(), &hit), 0.3f * 2.0f / 3.0f, 1e-5f);
}

TEST_F(MirageClone, AClonesHitLeavesEveryGaugeAndThePoints) {
    const std::string row = HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "0.05"}, {12, "0.5|0.5"},
                                            {13, "0.1|0.1"}, {14, "0|2"}, {15, "2|6"}, {17, "1"}, {18, "100"}});
    HitArenaKind heroineKind("mirage_heroine", HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord swing\n" + row);
    HitArenaKind enemyKind("mirage_enemy", HitArenaParam(40, 170, 2, 5) + "chunk Action\nrecord idle\n");
    // The real heroine runs first with the same row and the same values, to prove that this hit
    // does move the gauges and the hit stop; the clone's unchanged values would otherwise prove
    // nothing.
    for (const bool clone : {false, true}) {
        SCOPED_TRACE(clone ? "clone" : "real");
        TAcrCoreChara* heroine = m_arena->Place(heroineKind, 1, 0.0f, 0.0f, -100.0f);
        heroine->RequestShow();
        heroine->SetControlPhase(CONTROL_AI);
        PlayerStatus status{};
        status.m_weapons[0].m_gauge = 0.5f;
        status.m_weapons[0].m_gainRate = 1.0f;
        heroine->GetActor()->BindPlayerStatus(&status);
        TAcrCoreChara* enemy = m_arena->Place(enemyKind, 2, 0.0f, 0.0f, 0.0f);
        enemy->RequestShow();
        enemy->SetControlPhase(CONTROL_AI);
        // Set before the hit, since the strategy is what decides about gauges, hit stop and
        // points.
        if (clone) heroine->SetStrategy(new TAcrStrategyMirage(heroine->GetActor()));
        const float points = CGameControl::GetPoints();
        CDamageInfo hit(nullptr, heroine, heroineKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
        heroine->GetStrategy()->OnHitGiven(enemy, &hit);
        if (clone) {
            EXPECT_FLOAT_EQ(status.m_weapons[0].m_gauge, 0.5f);
            EXPECT_FLOAT_EQ(status.m_berserkGauge, 0.0f);
            // A scale of 1 means that no hit stop was started; the real heroine's drops below it.
            EXPECT_FLOAT_EQ(heroine->GetState()->GetHitStop().GetScale(), 1.0f);
            EXPECT_FLOAT_EQ(CGameControl::GetPoints(), points);
        } else {
            EXPECT_GT(status.m_weapons[0].m_gauge, 0.5f);
            EXPECT_GT(status.m_berserkGauge, 0.0f);
            EXPECT_LT(heroine->GetState()->GetHitStop().GetScale(), 1.0f);
        }
        // Replacing the arena here destroys the heroine before the local status she is bound to
        // goes out of scope at the end of the pass.
        m_arena = std::make_unique<HitArena>();
    }
}

// A clone's skill spends its own gauge but counts for no mission.
TEST_F(MirageClone, AClonesSkillCountsForNoMission) {
    for (const bool clone : {false, true}) {
        SCOPED_TRACE(clone ? "clone" : "real");
        TAcrCoreChara* heroine = Heroine(0);
        if (clone) heroine->SetStrategy(new TAcrStrategyMirage(heroine->GetActor()));
        PlayerStatus* status = StatusOf(heroine);
        status->m_ecstasyGauge = 2.0f;
        VariableHandle("$mission_clear_type").Set(5);
        // The script variable outlives the arena, so the count of the first pass has to be removed
        // before the second.
        VariableHandle("$mission_counts").Set(0);
        AcnRunContext context{};
        context.m_entity = heroine;
        ASSERT_TRUE(GetSkill(2)->CanUse(heroine));
        // Use returns false although the skill is carried out and the gauge spent, so its result
        // must not be read as success.
        EXPECT_FALSE(GetSkill(2)->Use(&context));
        EXPECT_FLOAT_EQ(status->m_ecstasyGauge, 0.0f);
        EXPECT_EQ(VariableHandle("$mission_counts").Get(), clone ? 0 : 1);
        m_arena = std::make_unique<HitArena>();
    }
}

// --- emotions ----------------------------------------------------------------

using HeroineEmotions = PartyFixture;

// Both runaway rings hold the gauge at 1, so she never asks to calm down; they differ in the
// price, which ring 12 takes from her HP and ring 13 does not.
TEST_F(HeroineEmotions, ARunawayRingKeepsHerBerserkGaugeFull) {
    struct Case {
        int32_t m_ring;
        bool m_hpDrains;
    };
    for (const Case& c : {Case{12, true}, Case{13, false}}) {
        SCOPED_TRACE(c.m_ring);
        TAcrCoreChara* heroine = Heroine(0);
        heroine->SetControlPhase(CONTROL_PAD);
        TAcrPlayerState* state = StateOf(heroine);
        PlayerStatus* status = StatusOf(heroine);
        status->m_hp = 1.0f;
        status->m_rings[1] = c.m_ring;
        state->GetRings().Update(state);
        status->m_berserkGauge = 1.0f;
        state->SetEmotionBerserk();
        TEmotion* berserk = state->GetEmotion();
        ASSERT_STREQ(berserk->GetClassName(), "TEmoPlayerBerserk");
        SetFrameTime(kFrame);
        // Calming down shows as a request queued on her actor, so an unchanged count means that
        // none was made.
        const int32_t queued = heroine->GetActor()->GetQueuedCount();
        const float hp = status->m_hp;
        // Twenty seconds, twice the time in which a full gauge runs out without such a ring.
        for (int32_t frame = 0; frame < 60 * 20; ++frame) berserk->Update();
        EXPECT_EQ(heroine->GetActor()->GetQueuedCount(), queued) << "she never calms down";
        EXPECT_FLOAT_EQ(status->m_berserkGauge, 1.0f);
        // Ring 12 costs 0.00342 of the maximum per second, so twenty seconds take 0.0684 of it.
        if (c.m_hpDrains)
            EXPECT_NEAR(status->m_hp, hp - 20.0f * 0.00342f * status->m_maxHp, 1e-3f);
        else
            EXPECT_FLOAT_EQ(status->m_hp, hp);
        status->m_rings[1] = 0;
        m_arena = std::make_unique<HitArena>();
    }
}

// Proxy and drive skill are tried in all four combinations: with just one of them she gets the
// ordinary berserk and an attack factor of 2, and only both together give TEmoBerserk and 2.5. The
// emotion's kind is the same in either case.
TEST_F(HeroineEmotions, HerProxyAndHerDriveSkillMakeBerserkAnEcstasyDrive) {
    std::vector<uint8_t> items(GetItemSaveSize());
    SaveItemData(items.data());
    HitArenaKind proxyKind("drive_proxy", HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord idle\n");
    struct Case {
        bool m_proxy, m_skill;
        const char* m_class;
        float m_attack;
    };
    const Case cases[] = {
        {false, false, "TEmoPlayerBerserk", 2.0f},
        {true, false, "TEmoPlayerBerserk", 2.0f},
        {false, true, "TEmoPlayerBerserk", 2.0f},
        {true, true, "TEmoBerserk", 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "proxy " << c.m_proxy << ", skill " << c.m_skill);
        // Undoes a LearnSkill from the case before; without it the skill would still be known in
        // {true, false}-like cases that follow.
        LoadItemData(items.data());
        if (c.m_skill) LearnSkill(99);  // kind 1's drive skill
        TAcrCoreChara* heroine = Heroine(0);
        if (c.m_proxy) heroine->AttachProxy(m_arena->Place(proxyKind, ENTITY_SUB, 0.0f, 0.0f, 0.0f)->GetActor());
        TAcrPlayerState* state = StateOf(heroine);
        // Proxy and skill must be in place by now, because this call chooses the class of the
        // emotion.
        state->SetEmotionBerserk();
        EXPECT_STREQ(state->GetEmotion()->GetClassName(), c.m_class);
        EXPECT_EQ(state->GetEmotion()->GetKind(), EMOTION_BERSERK);
        EXPECT_FLOAT_EQ(state->ApplyEmotionFactor2(1.0f), c.m_attack);
        // Either mood drains the full gauge (maximum 45) in ten seconds in
        // game control, then asks for calm.
        heroine->SetControlPhase(CONTROL_PAD);
        StatusOf(heroine)->m_berserkGauge = 1.0f;
        SetFrameTime(kFrame);
        const int32_t queued = heroine->GetActor()->GetQueuedCount();
        int32_t frames = 0;
        // Runs until the calm request is queued. The cap of 1000 frames turns a gauge that never
        // empties into a failed check rather than an endless loop.
        while (heroine->GetActor()->GetQueuedCount() == queued && frames < 1000) {
            state->GetEmotion()->Update();
            ++frames;
        }
        // A gauge of 45 emptied in ten seconds loses 4.5 a second, which makes 600 frames; two
        // either way are allowed for rounding of the frame time.
        EXPECT_NEAR(frames, 600, 2);
        state->SetEmotionNormal();
        if (c.m_proxy) heroine->DetachProxy();
        m_arena = std::make_unique<HitArena>();
    }
    // The skill learned in the last case would otherwise stay in the shared item block.
    LoadItemData(items.data());
}

// --- skill costs ---------------------------------------------------------------

using SkillCosts = PartyFixture;

TEST_F(SkillCosts, NoSkillCostsNothingAndWantsHpLeft) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus* status = StatusOf(heroine);
    status->m_hp = 0.5f;
    status->m_ecstasyGauge = 0.0f;
    // Starts one below the valid numbers and ends one above them, so both out-of-range ends are
    // paid for too. The two calls below are the two ways to pay, through the state and through the
    // free function.
    for (int32_t n = -1; n <= HEROINE_SKILL_COUNT; ++n) {
        SCOPED_TRACE(n);
        state->PaySkill(n);
        PaySkillCost(n, heroine);
        EXPECT_FLOAT_EQ(status->m_hp, 0.5f) << "every skill costs 0";
        EXPECT_FLOAT_EQ(GetSkill(n)->GetCost(), 0.0f);
    }
    // The no-skill object (numbers 0, 6-10 and outside) wants HP above its cost;
    // heroine skills want ecstasy level 1.
    for (const int32_t n : {0, 6, 10, 18, -1}) {
        // These numbers share one object, so comparing pointers is enough to recognise "no skill".
        EXPECT_EQ(GetSkill(n), GetSkill(0)) << n;
        EXPECT_TRUE(GetSkill(n)->CanUse(heroine)) << n;
    }
    // The ecstasy gauge was set to 0 above, and HP does not help a heroine skill.
    EXPECT_FALSE(GetSkill(2)->CanUse(heroine));
    status->m_hp = 0.0f;
    // HP must lie above the cost, not just reach it: with a cost of 0 and HP at 0 the comparison
    // fails.
    EXPECT_FALSE(GetSkill(0)->CanUse(heroine));
    // Three instances per heroine class, each number its own.
    for (int32_t a = 1; a < HEROINE_SKILL_COUNT; ++a) {
        // Numbers without a skill all give the same object and would fail the comparison below, so
        // they are left out as the first partner. As the second they do no harm, since a real
        // skill differs from that object.
        if (GetSkill(a) == GetSkill(0)) continue;
        for (int32_t b = a + 1; b < HEROINE_SKILL_COUNT; ++b) EXPECT_NE(GetSkill(a), GetSkill(b)) << a << " " << b;
    }
}

}  // namespace
}  // namespace playertest
