// The party's group: requests made for a character and carried out by the
// next frame's step — switching the controlled heroine past the fallen,
// member requests, the rotation with and without filled gauges, its member
// list, the face-off, the party-down check and the cross gauges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CameraEffects.h"
#include "CustomData.h"
#include "Scene/ZodivCamera.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "../HitArena.h"
#include "PlayerGroup.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TPlayerCtrl.h"
#include "TPlayerPartner.h"
#include "TaskTestSupport.h"
#include "TTwinCombination.h"

namespace {

// Builds a party of four in a hit arena, makes requests through CGroupChara, lets one group step
// carry them out and reads the result back from the group, the characters and the party status.
// Requests wait in the group until the step, so a test that expects an effect has to call Step
// after asking. The second fixture adds a running twin combination and drives the partner's
// controller directly through its own updates. Party status, script variables, hooks and the
// started combinations are shared beyond one test, so table-driven tests tear the fixture down and
// set it up again between cases.
constexpr float kGroupFrame = 1.0f / 60.0f;

// Started twin combinations, owned by the test (no actor manager here).
std::vector<TTwinCombination*> g_groupTwins;

// The entries are, in order, the speed changer, the question whether a speed change runs, and the
// starter of a twin combination. The starter creates one just when none is active, so a repeated
// start adds no second entry. What it creates stays in g_groupTwins until TearDown or the test
// itself deletes it.
const PartyManagerHooks kGroupTestHooks = {
    nullptr,
    nullptr,
    [] {
        if (!TTwinCombination::IsActive()) g_groupTwins.push_back(TTwinCombination::Create());
    },
};

// A party of four (characters 0, 2, 4, 6 in slots 0-3), each heroine of her
// own kind id 1-4, placed along x; the group made; the display on.
class PartyGroup : public testing::Test {
protected:
    // The ids have to be in the script variables before InitParty builds the party from them, and
    // the old values are kept for TearDown. Handle i is reached by advancing i places from the
    // first player variable, so i = 3 saves the fourth id and writes 6 there.
    void SetUp() override {
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedIds[i] = handle.Get();
            handle.Set(2 * i);
        }
        m_savedHud = VariableHandle("$hud").Get();
        VariableHandle("$hud").Set(1);
        CGameControl::InitParty();
        for (int32_t i = 0; i < 4; ++i) CGameControl::GetPartyStatus(i)->m_joined = true;
        ASSERT_NE(CreatePlayerGroup(), nullptr);
        CGroupChara::SetManagerHooks(&kGroupTestHooks);
        for (int32_t slot = 0; slot < 4; ++slot) {
            // The last argument is the kind id, one more than the slot: slot 0 gets kind 1 and
            // slot 3 gets kind 4. The rotation tests compare kinds, not slots, so this offset runs
            // through their expected lists.
            m_kinds.push_back(std::make_unique<HitArenaKind>("party_kind", HitArenaParam(40, 170, 1, slot + 1)));
            const char* name = CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
            TAcrCoreChara* heroine =
                m_arena->Place(*m_kinds.back(), 1, 300.0f * static_cast<float>(slot), 0.0f, 0.0f, 0.0f, false, name);
            // Ties the character to the same status record that Fell, SetGauge and Gauge reach by
            // slot, so what a test writes there belongs to this heroine.
            heroine->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
            m_heroines[slot] = heroine;
        }
    }
    // The order matters. Deleting a combination raises the end request in the group, and a deleted
    // character is taken out of the group's entries, so both go while the group still exists. The
    // script variables are restored before InitParty, which leaves the party built from the old
    // ids for the next test.
    void TearDown() override {
        for (TTwinCombination* twin : g_groupTwins) delete twin;
        g_groupTwins.clear();
        CGroupChara::SetManagerHooks(nullptr);
        m_arena.reset();
        DeletePlayerGroup();
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedIds[i]);
        }
        VariableHandle("$hud").Set(m_savedHud);
        CGameControl::InitParty();
    }

    CPlayerRotationGroup* Group() const { return GetPlayerGroup(); }
    // One frame of a sixtieth of a second. Requests made before it are carried out here; some
    // results, such as the end of a rotation after the party-down check, need a second one.
    void Step() { Group()->Step(kGroupFrame); }
    // Fallen: no health and marked dead.
    void Fell(int32_t slot) {
        // Health lives in the party status and the dead mark in the character's state. They are
        // set separately here, and code under test may look at either, so a fallen heroine needs
        // both.
        CGameControl::GetPartyStatus(slot)->m_hp = 0.0f;
        m_heroines[slot]->GetState()->SetDead(true);
    }
    void SetGauge(int32_t slot, float value) { CGameControl::GetPartyStatus(slot)->m_crossGauge = value; }
    float Gauge(int32_t slot) const { return CGameControl::GetPartyStatus(slot)->m_crossGauge; }

    // Records outlive the arena's enemies.
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_records;
    // Ready before SetUp runs for the first time. TearDown leaves it null, so a test that sets up
    // again by hand must make a new arena first, because SetUp places the heroines into it.
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    std::vector<std::unique_ptr<HitArenaKind>> m_kinds;
    TAcrCoreChara* m_heroines[4] = {};
    int32_t m_savedIds[4] = {};
    int32_t m_savedHud = 0;
};

// Slots are counted from the controlled one and wrap at four: next is one on, opposite two on and
// previous three on. With slot 1 in control, previous is therefore slot 0 and opposite is slot 3.
TEST_F(PartyGroup, TheSlotsAroundTheControlledHeroine) {
    EXPECT_EQ(CGroupChara::GetCurrentPlayer(), m_heroines[0]);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_NEXT), m_heroines[1]);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_OPPOSITE), m_heroines[2]);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_PREVIOUS), m_heroines[3]);
    // The argument is a step from the current slot, not a slot number. From slot 0 a step of 1
    // gives slot 1; a later test steps by 2 from slot 1 and arrives at slot 3.
    ASSERT_TRUE(CGameControl::ChangePlayer(1));
    EXPECT_EQ(CGroupChara::GetCurrentPlayer(), m_heroines[1]);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_PREVIOUS), m_heroines[0]);
    EXPECT_EQ(CGroupChara::GetPartyChara(CGroupChara::PARTY_OPPOSITE), m_heroines[3]);
}

// Each request as the controlled heroine and as a partner: only the member
// requests (and the ones without a character) count for a partner.
TEST_F(PartyGroup, RequestsOfTheControlledHeroineAndOfAPartner) {
    // Each row holds a request as a plain function and the flags and step it must leave. The flags
    // are compared whole, so a request that raises an extra flag fails as well as one that misses
    // a flag.
    struct Case {
        const char* m_name;
        void (*m_request)(const CGroupChara&);
        uint8_t m_flags;
        int32_t m_step;  // the switch step afterwards (starts at 1)
        bool m_partnerToo;
    };
    const Case cases[] = {
        {"switch next", [](const CGroupChara& c) { c.RequestSwitchNext(); }, GROUP_SWITCH, 1, false},
        {"switch previous", [](const CGroupChara& c) { c.RequestSwitchPrev(); }, GROUP_SWITCH, -1, false},
        {"gather next", [](const CGroupChara& c) { c.RequestGatherNext(); }, GROUP_GATHER, 1, false},
        {"gather previous", [](const CGroupChara& c) { c.RequestGatherPrev(); }, GROUP_GATHER, -1, false},
        {"rotation gather next", [](const CGroupChara& c) { c.RequestRotationGather(true); },
         GROUP_GATHER | GROUP_ROTATION_MODE, 1, false},
        {"rotation gather previous", [](const CGroupChara& c) { c.RequestRotationGather(false); },
         GROUP_GATHER | GROUP_ROTATION_MODE, -1, false},
        {"rotation start", [](const CGroupChara& c) { c.RequestRotationStart(); }, GROUP_START_ROTATION, 1, false},
        {"rotation end", [](const CGroupChara& c) { c.RequestRotationEnd(); }, GROUP_END_ROTATION, 1, false},
        {"end now", [](const CGroupChara&) { CGroupChara::RequestRotationEndNow(); }, GROUP_END_ROTATION, 1, true},
        {"start filled", [](const CGroupChara&) { CGroupChara::RequestRotationStartFilled(); },
         GROUP_FILL_GAUGES | GROUP_START_ROTATION | GROUP_PLACE, 1, true},
        {"add member", [](const CGroupChara& c) { c.AddMember(); }, GROUP_PLACE, 1, true},
        {"add member and switch", [](const CGroupChara& c) { c.AddMemberAndSwitch(); }, GROUP_PLACE | GROUP_SWITCH, 1,
         true},
    };
    for (const Case& c : cases) {
        for (int32_t who : {0, 1}) {
            // A new group for each request and each asker, since flags and step would otherwise
            // carry over from the request before. It starts with no flags and a step of 1.
            DeletePlayerGroup();
            CPlayerRotationGroup* group = CreatePlayerGroup();
            c.m_request(CGroupChara(m_heroines[who]));
            const bool counts = who == 0 || c.m_partnerToo;
            EXPECT_EQ(group->GetFlags(), counts ? c.m_flags : 0) << c.m_name << (who == 0 ? " (controlled)" : " (partner)");
            // An ignored request must leave the starting step of 1. Just the rows with a step of
            // -1 can show a partner's request leaking through here; for the others the flags tell.
            EXPECT_EQ(group->GetSwitchStep(), counts ? c.m_step : 1) << c.m_name;
        }
    }
}

// The list has room for three and a further request overwrites the last place. Asking for slots 1,
// 2, 3 and then 0 gives 1, 2, 0, so the first two survive.
TEST_F(PartyGroup, FourMemberRequestsKeepThreeAndTheFrameForgetsThem) {
    for (int32_t slot : {1, 2, 3}) CGroupChara(m_heroines[slot]).AddMember();
    CGroupChara(m_heroines[0]).AddMember();
    ASSERT_EQ(Group()->GetMemberCount(), 3);
    EXPECT_EQ(Group()->GetMember(0), m_heroines[1]);
    EXPECT_EQ(Group()->GetMember(1), m_heroines[2]);
    EXPECT_EQ(Group()->GetMember(2), m_heroines[0]) << "the fourth replaces the third";
    Step();
    EXPECT_EQ(Group()->GetMemberCount(), 0);
    EXPECT_EQ(Group()->GetMember(0), nullptr);
    EXPECT_EQ(Group()->GetFlags(), 0) << "placing the members was the whole request";
}

// Requests are counted apart from the member list, and the count is what blocks further gathering.
// It goes 1, 2, stays at 2 after the partner's attempt to clear, reaches 3 with slot 3, and is
// dropped when the controlled heroine clears it.
TEST_F(PartyGroup, MemberRequestsCountUntilTheControlledHeroineClearsThem) {
    EXPECT_FALSE(CGroupChara::IsRequestPending());
    CGroupChara(m_heroines[1]).AddMemberAndSwitch();
    CGroupChara(m_heroines[2]).AddMemberAndSwitch();
    EXPECT_TRUE(CGroupChara::IsRequestPending());
    EXPECT_EQ(Group()->GetRequestCount(), 2);
    // True comes back although nothing is cleared, so the return value doesn't tell whether the
    // count changed. The count itself has to be read for that.
    EXPECT_TRUE(CGroupChara(m_heroines[1]).ClearRequests());
    EXPECT_EQ(Group()->GetRequestCount(), 2) << "a partner cannot clear them";
    CGroupChara(m_heroines[3]).AddMemberAndSwitch();
    // With the count at 3 the request leaves the rotation flag down. The same call after the
    // clearing raises it, which shows that the count was the obstacle and not the caller.
    CGroupChara(m_heroines[0]).RequestRotationGather(true);
    EXPECT_EQ(Group()->GetFlags() & GROUP_ROTATION_MODE, 0) << "three member requests: no more gathering";
    EXPECT_TRUE(CGroupChara(m_heroines[0]).ClearRequests());
    EXPECT_FALSE(CGroupChara::IsRequestPending());
    CGroupChara(m_heroines[0]).RequestRotationGather(true);
    EXPECT_NE(Group()->GetFlags() & GROUP_ROTATION_MODE, 0);
}

// The switch steps past fallen heroines; the old one becomes a partner, the
// new one takes the pad, her target and lock-on.
TEST_F(PartyGroup, TheSwitchSkipsTheFallen) {
    // The search walks in the direction of the step until it meets a heroine who stands. Next with
    // slots 1 and 2 fallen passes both and takes 3; previous with slot 3 fallen wraps from 0 to 3
    // and goes on to 2. When it comes round without finding one, slot 0 keeps control.
    struct Case {
        const char* m_name;
        int32_t m_step;
        std::vector<int32_t> m_fallen;
        int32_t m_expected;  // the controlled slot afterwards
    };
    const Case cases[] = {
        {"next", 1, {}, 1},
        {"previous", -1, {}, 3},
        {"next fallen", 1, {1}, 2},
        {"next two fallen", 1, {1, 2}, 3},
        {"previous fallen", -1, {3}, 2},
        {"all others fallen", 1, {1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a new party, since the one before moved control and felled
        // heroines. The order is needed: TearDown removes the characters, SetUp needs an arena to
        // place new ones in, and the kinds are cleared once the characters built from them are
        // gone.
        TearDown();
        m_arena = std::make_unique<HitArena>();
        m_kinds.clear();
        SetUp();
        for (int32_t slot : c.m_fallen) Fell(slot);
        TAcrCoreChara* enemy = m_arena->Place(*m_kinds[0], 2, 0.0f, 0.0f, 900.0f);
        // The target is given to the heroine who is about to lose control, so finding it on the
        // new one afterwards proves that the switch handed it over.
        m_heroines[0]->GetCtrl()->SetTarget(enemy);
        if (c.m_step == 1)
            CGroupChara(m_heroines[0]).RequestSwitchNext();
        else
            CGroupChara(m_heroines[0]).RequestSwitchPrev();
        Step();
        EXPECT_EQ(CGameControl::GetPlayerSlot(), c.m_expected) << c.m_name;
        EXPECT_EQ(CGroupChara::GetCurrentPlayer(), m_heroines[c.m_expected]) << c.m_name;
        // Nobody could take over, so the phase is still the one the heroines have after SetUp. In
        // a real switch the old heroine moves to CONTROL_PLAYER_AI and the new one to CONTROL_PAD,
        // which makes CONTROL_AI a sign that no change was made.
        if (c.m_expected == 0) {
            EXPECT_EQ(m_heroines[0]->GetControlPhase(), CONTROL_AI) << c.m_name << ": nobody was told anything";
            continue;
        }
        EXPECT_EQ(m_heroines[0]->GetControlPhase(), CONTROL_PLAYER_AI) << c.m_name;
        EXPECT_EQ(m_heroines[c.m_expected]->GetControlPhase(), CONTROL_PAD) << c.m_name;
        EXPECT_EQ(m_heroines[c.m_expected]->GetCtrl()->GetTarget(), enemy) << c.m_name;
        EXPECT_TRUE(Group()->GetLeaderFlag()) << c.m_name << ": she stood on the ground";
        EXPECT_FALSE(CGroupChara::GetSwitchState()) << c.m_name << ": no action ran";
    }
}

// The request is dropped when it is made, so the step finds nothing to do: control stays with slot
// 0 and her phase is untouched.
TEST_F(PartyGroup, APartnersSwitchRequestIsIgnored) {
    CGroupChara(m_heroines[2]).RequestSwitchNext();
    Step();
    EXPECT_EQ(CGameControl::GetPlayerSlot(), 0);
    EXPECT_EQ(m_heroines[0]->GetControlPhase(), CONTROL_AI);
}

// Without fill only a full gauge lets a partner in; with fill every one
// available joins (the fallen revived first), and the controlled heroine's
// gauge rises too. A twin combination starts either way.
TEST_F(PartyGroup, TheRotationStartsWithAndWithoutFill) {
    struct Case {
        const char* m_name;
        bool m_fill;
        float m_gauges[4];
        std::vector<int32_t> m_fallen;
        // Kinds, not slots, so a full gauge in slot 2 appears as 3. The name is also that of the
        // fixture's member; the clearing further down in the loop means the fixture's kinds, while
        // the case's list is read through c.
        std::vector<int32_t> m_kinds;  // the list, in next, opposite, previous order
    };
    const Case cases[] = {
        {"no full gauge", false, {0.5f, 0.9f, 0.2f, 0.0f}, {}, {}},
        {"one full", false, {0.5f, 0.2f, 1.0f, 0.0f}, {}, {3}},
        {"two full", false, {0.5f, 1.0f, 0.3f, 1.0f}, {}, {2, 4}},
        {"a fallen one with a full gauge", false, {0.5f, 1.0f, 1.0f, 0.0f}, {1}, {3}},
        {"filled", true, {0.0f, 0.0f, 0.5f, 0.0f}, {}, {2, 3, 4}},
    };
    for (const Case& c : cases) {
        TearDown();
        m_arena = std::make_unique<HitArena>();
        m_kinds.clear();
        SetUp();
        // Gauges are set after the new SetUp and before the request, because the step decides by
        // their values at that moment. Slot 0's own value doesn't keep partners out: at 0.5 she
        // still gets a rotation when a partner is full.
        for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, c.m_gauges[slot]);
        for (int32_t slot : c.m_fallen) Fell(slot);
        if (c.m_fill)
            CGroupChara::RequestRotationStartFilled();
        else
            CGroupChara(m_heroines[0]).RequestRotationStart();
        Step();
        EXPECT_TRUE(TTwinCombination::IsActive()) << c.m_name;
        // Stops the test when the sizes differ, so the loop below reads no entry beyond the list.
        ASSERT_EQ(Group()->GetRotationCount(), static_cast<int32_t>(c.m_kinds.size())) << c.m_name;
        for (size_t i = 0; i < c.m_kinds.size(); ++i) EXPECT_EQ(Group()->GetRotationKind(i), c.m_kinds[i]) << c.m_name;
        if (c.m_kinds.empty()) {
            // 0.5 becomes about 0.50067, one sixtieth of a second at a twenty-fifth per second. A
            // running combination stops this growth, as TheCrossGaugeStep shows, so within the
            // frame the gauges are stepped before the combination starts.
            EXPECT_NEAR(Gauge(0), c.m_gauges[0] + kGroupFrame / 25.0f, 1e-6f) << c.m_name << ": only the frame's growth";
            continue;
        }
        EXPECT_EQ(Group()->GetControlledKind(), 1) << c.m_name;
        // Once at least one partner joins, the controlled heroine's gauge is set to full, also
        // without fill: in the case with one full partner it goes from 0.5 to 1.
        EXPECT_FLOAT_EQ(Gauge(0), 1.0f) << c.m_name;
        for (int32_t slot = 1; slot < 4; ++slot) {
            bool joined = false;
            for (int32_t kind : c.m_kinds) joined = joined || kind == slot + 1;
            EXPECT_EQ(m_heroines[slot]->GetControlPhase(), joined ? CONTROL_PLAYER_AI : CONTROL_AI)
                << c.m_name << " slot " << slot;
            EXPECT_EQ(Group()->IsRotationMember(m_heroines[slot]), joined) << c.m_name << " slot " << slot;
            // Being outside is more than not being a member. A fallen partner who is left out
            // doesn't count as outside, and neither does the controlled heroine, who isn't in the
            // list herself.
            EXPECT_EQ(CGroupChara(m_heroines[slot]).IsOutsideRotation(), !joined && !m_heroines[slot]->IsDead())
                << c.m_name << " slot " << slot;
        }
        EXPECT_FALSE(CGroupChara(m_heroines[0]).IsOutsideRotation()) << "the controlled heroine herself";
    }
}

// The fill skips slot 2 because her health is still zero, and the revival follows. She ends up
// alive with an empty gauge, so slots 1 and 3 alone make up the rotation: two entries, against
// three when nobody has fallen.
TEST_F(PartyGroup, AFillRevivesTheFallenAndItsGaugeComesAfter) {
    Fell(2);
    CGroupChara::RequestRotationStartFilled();
    Step();
    EXPECT_FALSE(m_heroines[2]->IsDead());
    EXPECT_EQ(Gauge(2), 0.0f) << "she had no health when the gauges were filled";
    EXPECT_EQ(Group()->GetRotationCount(), 2);
}

// The controlled heroine changes to a rotation member: that member's entry
// is taken by the heroine controlled before.
TEST_F(PartyGroup, TheRotationListFollowsTheControlledHeroine) {
    for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, 1.0f);
    CGroupChara(m_heroines[0]).RequestRotationStart();
    Step();
    ASSERT_EQ(Group()->GetRotationCount(), 3);
    EXPECT_EQ(Group()->GetRotationKind(0), 2);
    EXPECT_EQ(Group()->GetRotationKind(1), 3);
    EXPECT_EQ(Group()->GetRotationKind(2), 4);
    CGroupChara(m_heroines[0]).RequestSwitchNext();
    Step();
    ASSERT_EQ(CGroupChara::GetCurrentPlayer(), m_heroines[1]);
    EXPECT_EQ(Group()->GetControlledKind(), 2);
    EXPECT_EQ(Group()->GetRotationKind(0), 1);
    EXPECT_EQ(Group()->GetRotationKind(1), 3);
    EXPECT_EQ(Group()->GetRotationKind(2), 4);
    EXPECT_TRUE(Group()->IsRotationMember(m_heroines[0]));
    EXPECT_FALSE(Group()->IsRotationMember(m_heroines[1]));

    // A switch made behind the group's back is caught by the frame's step.
    ASSERT_TRUE(CGameControl::ChangePlayer(2));
    ASSERT_EQ(CGroupChara::GetCurrentPlayer(), m_heroines[3]);
    // A switch through the group gives the new heroine the pad by itself. ChangePlayer was called
    // directly here, so the test sets the phase before the step compares the controlled kind with
    // the list.
    m_heroines[3]->SetControlPhase(CONTROL_PAD);
    Step();
    EXPECT_EQ(Group()->GetControlledKind(), 4);
    EXPECT_EQ(Group()->GetRotationKind(0), 2);
    EXPECT_EQ(Group()->GetRotationKind(1), 1);
    EXPECT_EQ(Group()->GetRotationKind(2), 3);
}

// Ending clears both sides: the group loses its list and its controlled kind goes back to 0, and
// the combination finishes. The finished object isn't deleted by this, which is why its state can
// still be read from g_groupTwins.
TEST_F(PartyGroup, TheEndRequestEndsTheRotationAndTheCombination) {
    for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, 1.0f);
    CGroupChara(m_heroines[0]).RequestRotationStart();
    Step();
    ASSERT_TRUE(Group()->HasRotation());
    ASSERT_EQ(g_groupTwins.size(), 1u);
    CGroupChara(m_heroines[0]).RequestRotationEnd();
    Step();
    EXPECT_FALSE(Group()->HasRotation());
    EXPECT_EQ(Group()->GetControlledKind(), 0);
    EXPECT_FALSE(TTwinCombination::IsActive());
    EXPECT_EQ(g_groupTwins[0]->GetState(), vor::TASK_FINISHED);
}

// With a rotation, one heroine or none left standing (present, not
// switched out, alive) ends it on the next frame.
TEST_F(PartyGroup, ThePartyDownCheck) {
    // What counts is how many are left of four. Two fallen leave two and the rotation goes on; two
    // fallen and one switched out leave one, which ends it just as three fallen do.
    struct Case {
        const char* m_name;
        std::vector<int32_t> m_fallen;
        std::vector<int32_t> m_switchedOut;
        bool m_ends;
    };
    const Case cases[] = {
        {"all standing", {}, {}, false},
        {"two fallen", {1, 2}, {}, false},
        {"three fallen", {1, 2, 3}, {}, true},
        {"two fallen, one out", {1, 2}, {3}, true},
        {"all down", {0, 1, 2, 3}, {}, true},
    };
    for (const Case& c : cases) {
        TearDown();
        m_arena = std::make_unique<HitArena>();
        m_kinds.clear();
        SetUp();
        for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, 1.0f);
        CGroupChara(m_heroines[0]).RequestRotationStart();
        Step();
        ASSERT_TRUE(Group()->HasRotation()) << c.m_name;
        for (int32_t slot : c.m_fallen) Fell(slot);
        for (int32_t slot : c.m_switchedOut) m_heroines[slot]->GetState()->SetSwitchedOut(true);
        // The return value answers a narrower question than the table: it is true when all four
        // have fallen. With three down it is false, although the rotation is going to end.
        const bool down = CGroupChara(m_heroines[0]).RequestPartyDownCheck();
        EXPECT_EQ(down, c.m_fallen.size() == 4) << c.m_name;
        // The first step raises the end request and the second carries it out. Checking the
        // rotation after one step would be a frame too early.
        Step();
        EXPECT_EQ((Group()->GetFlags() & GROUP_END_ROTATION) != 0, c.m_ends) << c.m_name;
        Step();
        EXPECT_EQ(Group()->HasRotation(), !c.m_ends) << c.m_name;
    }
}

// The return value would be false for three fallen with a rotation too, so it is the empty flags
// after the step that show nothing was asked for.
TEST_F(PartyGroup, WithoutARotationThePartyDownCheckDoesNothing) {
    Fell(1);
    Fell(2);
    Fell(3);
    EXPECT_FALSE(CGroupChara(m_heroines[0]).RequestPartyDownCheck());
    Step();
    EXPECT_EQ(Group()->GetFlags(), 0);
}

// The gauges grow while a partner can fight beside the controlled heroine,
// she is in game control and shown, and no combination runs; a running one
// drains them.
TEST_F(PartyGroup, TheCrossGaugeStep) {
    // Each row after the first breaks one condition of growth and leaves the rest as they were, so
    // a failure points at that condition.
    struct Case {
        const char* m_name;
        bool m_hud, m_partners, m_shown, m_twin;
        bool m_grows;
    };
    const Case cases[] = {
        {"all there", true, true, true, false, true},
        {"display off", false, true, true, false, false},
        {"partners fallen", true, false, true, false, false},
        {"hidden", true, true, false, false, false},
        {"a combination runs", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        TearDown();
        m_arena = std::make_unique<HitArena>();
        m_kinds.clear();
        SetUp();
        VariableHandle("$hud").Set(c.m_hud ? 1 : 0);
        if (!c.m_partners)
            for (int32_t slot : {1, 2, 3}) Fell(slot);
        if (!c.m_shown) m_heroines[0]->RequestHide();
        SetGauge(0, 0.5f);
        // Made directly, not through the hook, so it isn't in g_groupTwins and this pointer owns
        // it. It goes at the end of the iteration, while the group its end reports to still
        // exists.
        std::unique_ptr<TTwinCombination> twin(c.m_twin ? new TTwinCombination : nullptr);
        // Called alone with a whole second, so the gain is large enough to compare: 0.5 becomes
        // 0.54. With a combination running the value stays at 0.5 here, because the draining is
        // done by the combination's own update and not by this call.
        CGroupChara::CrossGaugeStep(1.0f);
        // Slot 0 grows by a twenty-fifth a second.
        EXPECT_FLOAT_EQ(Gauge(0), c.m_grows ? 0.5f + 1.0f / 25.0f : 0.5f) << c.m_name;
    }
}

// With four full gauges the drain is one thirty-fifth a second, so after 30 seconds 5/35, about
// 0.143, is left. The loop is capped at 40 seconds, which lets a drain that doesn't end fail the
// test instead of hanging it.
TEST_F(PartyGroup, FourMembersDrainAFullGaugeIn35Seconds) {
    for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, 1.0f);
    TTwinCombination twin;
    testsupport::EventRecorder root;
    int32_t frames = 0;
    for (; frames < 40 * 60; ++frames) {
        // Update takes no time argument, so the root is run with the frame's length before it in
        // every round.
        root.RunRoot(kGroupFrame);
        if (twin.Update() == vor::TASK_FINISHED) break;
        if (frames == 30 * 60 - 1) {
            EXPECT_NEAR(Gauge(0), 5.0f / 35.0f, 1e-3f) << "after 30 seconds";
        }
    }
    // The break leaves frames at the index of the finishing update, so one is added to get the
    // number of updates. 35 seconds are 2100 of them, and two frames either way are allowed for
    // rounding.
    EXPECT_NEAR(static_cast<float>(frames + 1) * kGroupFrame, 35.0f, 2.0f * kGroupFrame);
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(Gauge(slot), 0.0f) << slot;
}

// Slots 0 and 2 are full and slot 3 stops at 0.99. The count is 1: slot 0 is left out as the
// controlled one, and anything short of full doesn't count.
TEST_F(PartyGroup, TheCombinationsQuestions) {
    EXPECT_EQ(TTwinCombination::CountFullPartners(), 0);
    SetGauge(0, 1.0f);
    SetGauge(2, 1.0f);
    SetGauge(3, 0.99f);
    EXPECT_EQ(TTwinCombination::CountFullPartners(), 1) << "the controlled heroine does not count";
    EXPECT_FALSE(TTwinCombination::IsTimerRunning());
    // Asked while no combination exists, this must pass without effect: the one started next isn't
    // releasing.
    TTwinCombination::RequestRelease();
    TTwinCombination::Restart();
    ASSERT_EQ(g_groupTwins.size(), 1u);
    TTwinCombination* twin = g_groupTwins[0];
    EXPECT_TRUE(TTwinCombination::IsTimerRunning());
    EXPECT_FALSE(twin->IsStarting());
    TTwinCombination::RequestRelease();
    EXPECT_FALSE(twin->IsReleasing()) << "not while the lead timer runs";
    TTwinCombination::StartIfNone();
    EXPECT_EQ(g_groupTwins.size(), 1u) << "one at a time";
    // Cancelling makes the combination inactive but leaves the object alive, and the group hears
    // nothing yet. The end request appears when the object is deleted.
    TTwinCombination::Cancel();
    EXPECT_FALSE(TTwinCombination::IsActive());
    EXPECT_EQ(Group()->GetFlags() & GROUP_END_ROTATION, 0);
    delete twin;
    // The test has deleted the object itself, so the list must be emptied or TearDown would delete
    // it a second time.
    g_groupTwins.clear();
    EXPECT_NE(Group()->GetFlags() & GROUP_END_ROTATION, 0) << "its end ends the rotation";
}

// Only a party heroine and a qualifying boss stand in a face-off.
TEST_F(PartyGroup, WhoStandsInAFaceOff) {
    // The boss mark is needed but not enough: kinds 24, 31, 91 and 92 are turned away even with
    // it, while 90, right beside two of them, is accepted.
    struct Case {
        const char* m_name;
        int32_t m_kind;
        bool m_boss;
        bool m_registered;
    };
    const Case cases[] = {
        {"a boss", 40, true, true},       {"not a boss", 40, false, false}, {"kind 24", 24, true, false},
        {"kind 31", 31, true, false},     {"kind 91", 91, true, false},     {"kind 92", 92, true, false},
        {"kind 90", 90, true, true},
    };
    for (const Case& c : cases) {
        // Clears what the case before registered. Otherwise a refused enemy would find the old
        // opponent still there and the check for null would fail.
        Group()->SetFaceOffOpponent(nullptr);
        m_kinds.push_back(std::make_unique<HitArenaKind>("face_kind", HitArenaParam(40, 170, 1, c.m_kind)));
        TAcrCoreChara* enemy = m_arena->Place(*m_kinds.back(), 2, 0.0f, 0.0f, 1000.0f);
        m_records.push_back(std::make_unique<EnemySpawnRecord>());
        m_records.back()->m_bossMark = c.m_boss ? 1 : 0;
        enemy->SetSpawnRecord(m_records.back().get());
        CGroupChara(enemy).RegisterFaceOff();
        EXPECT_EQ(Group()->GetFaceOffOpponent(), c.m_registered ? enemy : nullptr) << c.m_name;
        EXPECT_EQ(Group()->GetFaceOffHeroine(), nullptr) << c.m_name;
    }
    CGroupChara(m_heroines[2]).RegisterFaceOff();
    EXPECT_EQ(Group()->GetFaceOffHeroine(), m_heroines[2]);
}

// The boss is put at least both push radii (its body radius for kind 80)
// from the heroine along the line between them, both turned to face each
// other; the entries are cleared.
TEST_F(PartyGroup, TheFaceOffPlacesTheBossBeforeTheHeroine) {
    // The directions are unit vectors, so m_distance is the true distance: -0.6 and -0.8 at 300
    // put the boss at 820 and 760. A kind 80 boss 5 away on the negative x side is pushed out to
    // 20 and stands at x 980.
    struct Case {
        const char* m_name;
        int32_t m_kind;
        float m_x, m_z;  // the direction from her
        float m_distance;
        bool m_pushed;
    };
    // The arena's models have no push radius of their own: only the body
    // radius of kind 80 (20) keeps one away.
    const Case cases[] = {
        {"kind 40", 40, 1.0f, 0.0f, 50.0f, false},
        {"kind 40 behind her", 40, -0.6f, -0.8f, 300.0f, false},
        {"kind 80, close", 80, 0.0f, 1.0f, 10.0f, true},
        {"kind 80, close on her left", 80, -1.0f, 0.0f, 5.0f, true},
        {"kind 80, far enough", 80, 0.6f, 0.8f, 100.0f, false},
    };
    for (const Case& c : cases) {
        TAcrCoreChara* heroine = m_heroines[0];
        HitArena::Move(heroine, 1000.0f, 0.0f, 1000.0f);
        // A model radius of 30 (row 87) beside the body radius of 20.
        m_kinds.push_back(std::make_unique<HitArenaKind>(
            "face_kind", "chunk Param\nrecord Param\nrow 0 20 170 1 " + std::to_string(c.m_kind) +
                             "\nrow 87 30|- 85|- 0|- 0|- 2\nrecord Param2\n"));
        TAcrCoreChara* boss = m_arena->Place(*m_kinds.back(), 2, 0.0f, 0.0f, 0.0f);
        m_records.push_back(std::make_unique<EnemySpawnRecord>());
        m_records.back()->m_bossMark = 1;
        boss->SetSpawnRecord(m_records.back().get());
        float body = 0.0f;
        ASSERT_TRUE(boss->GetBodyRadius(&body));
        const float least =
            heroine->GetModel()->GetPushRadius() + (c.m_kind == 80 ? body : boss->GetModel()->GetPushRadius());
        // Checks the table against the radii the models really report, so a change in the arena's
        // models shows up here and not as a puzzling position further down.
        EXPECT_EQ(c.m_distance < least, c.m_pushed) << c.m_name;
        const float d = c.m_distance;
        HitArena::Move(boss, 1000.0f + c.m_x * d, 0.0f, 1000.0f + c.m_z * d);
        CGroupChara(boss).RegisterFaceOff();
        CGroupChara(heroine).RegisterFaceOff();
        Step();
        EXPECT_EQ(Group()->GetFaceOffHeroine(), nullptr) << c.m_name;
        EXPECT_EQ(Group()->GetFaceOffOpponent(), nullptr) << c.m_name;
        // The boss is moved outwards but not drawn in: at 10 with a least distance of 20 he ends
        // at 20, while at 100 he stays where he is.
        const float expected = std::max(d, least);
        const float* at = boss->GetActor()->GetPosition();
        EXPECT_NEAR(at[0], 1000.0f + c.m_x * expected, 1e-3f) << c.m_name;
        EXPECT_NEAR(at[2], 1000.0f + c.m_z * expected, 1e-3f) << c.m_name;
        // Yaw 0 looks along +z, so x comes first in atan2. A boss straight along +x gives the
        // heroine a yaw of a quarter turn, about 1.57.
        const float yaw = std::atan2(c.m_x, c.m_z);
        EXPECT_NEAR(heroine->GetActor()->GetRotation()[1], yaw, 1e-5f) << c.m_name;
        const float back = boss->GetActor()->GetRotation()[1];
        // Facing back means both the cosine and the sine change sign. Comparing them avoids a
        // false failure between +pi and -pi, which are the same direction; the last check then
        // makes sure the angle is kept within half a turn.
        EXPECT_NEAR(std::cos(back), -std::cos(yaw), 1e-5f) << c.m_name << ": facing her";
        EXPECT_NEAR(std::sin(back), -std::sin(yaw), 1e-5f) << c.m_name;
        EXPECT_LE(std::fabs(back), 3.15f) << c.m_name;
        boss->RequestHide();
    }
}

// With the display off the step must keep both entries and leave both characters alone; the first
// step after it comes back carries the face-off out. Dropping the entries early would lose the
// face-off altogether.
TEST_F(PartyGroup, AFaceOffWaitsForGameControl) {
    m_kinds.push_back(std::make_unique<HitArenaKind>("face_kind", HitArenaParam(30, 170, 1, 40)));
    TAcrCoreChara* boss = m_arena->Place(*m_kinds.back(), 2, 0.0f, 0.0f, 50.0f);
    m_records.push_back(std::make_unique<EnemySpawnRecord>());
    m_records.back()->m_bossMark = 1;
    boss->SetSpawnRecord(m_records.back().get());
    CGroupChara(boss).RegisterFaceOff();
    CGroupChara(m_heroines[0]).RegisterFaceOff();
    VariableHandle("$hud").Set(0);
    Step();
    EXPECT_EQ(Group()->GetFaceOffOpponent(), boss);
    EXPECT_EQ(Group()->GetFaceOffHeroine(), m_heroines[0]);
    // The boss was put into the arena at z 50, yet his actor's position still reads 0. The
    // face-off writes the 50, and that is how the test tells waiting from done.
    EXPECT_FLOAT_EQ(boss->GetActor()->GetPosition()[2], 0.0f) << "not placed yet";
    EXPECT_FLOAT_EQ(m_heroines[0]->GetActor()->GetRotation()[1], 0.0f);
    VariableHandle("$hud").Set(1);
    Step();
    EXPECT_EQ(Group()->GetFaceOffOpponent(), nullptr);
    EXPECT_FLOAT_EQ(boss->GetActor()->GetPosition()[2], 50.0f);
    EXPECT_NEAR(std::cos(boss->GetActor()->GetRotation()[1]), -1.0f, 1e-6f) << "turned back towards her";
}

// A character deleted while the group waits on it (a face-off waiting for
// game control, a member request for the next step) leaves the group.
TEST_F(PartyGroup, ACharacterDeletedWhileTheGroupWaitsLeavesIt) {
    // One round deletes the boss and the other the heroine, since the group holds a separate entry
    // for each. Both must also vanish from the member list, where the deleted one stands in the
    // middle.
    for (const bool heroineGoes : {false, true}) {
        SCOPED_TRACE(heroineGoes ? "the heroine deleted" : "the boss deleted");
        m_kinds.push_back(std::make_unique<HitArenaKind>("face_kind", HitArenaParam(30, 170, 1, 40)));
        TAcrCoreChara* boss = m_arena->Place(*m_kinds.back(), 2, 0.0f, 0.0f, 50.0f);
        m_records.push_back(std::make_unique<EnemySpawnRecord>());
        m_records.back()->m_bossMark = 1;
        boss->SetSpawnRecord(m_records.back().get());
        TAcrCoreChara* heroine = m_arena->Place(*m_kinds.back(), 1, 100.0f, 0.0f, 0.0f, 0.0f, false, "face_heroine");
        // Her status is a local of the loop body and she is bound to it, so she must be gone
        // before it is. Both rounds see to that: she is deleted either in the middle or as the one
        // kept, at the end.
        PlayerStatus status{};
        heroine->GetState()->BindPlayerStatus(&status);
        CGroupChara(boss).RegisterFaceOff();
        CGroupChara(heroine).RegisterFaceOff();
        VariableHandle("$hud").Set(0);
        Step();
        ASSERT_EQ(Group()->GetFaceOffOpponent(), boss) << "waiting";
        ASSERT_EQ(Group()->GetFaceOffHeroine(), heroine);
        // Members asked for this step: the one deleted goes, the others close up.
        Group()->AddMember(m_heroines[1]);
        CGroupChara(heroineGoes ? heroine : boss).AddMember();
        // The list is now slot 1, the one about to be deleted, slot 2. After the deletion slot 2
        // moves up to place 1 and place 2 reads null, so no gap or stale pointer is left for the
        // step to meet.
        Group()->AddMember(m_heroines[2]);
        TAcrCoreChara* kept = heroineGoes ? boss : heroine;
        m_arena->Delete(heroineGoes ? heroine : boss);
        EXPECT_EQ(Group()->GetFaceOffOpponent(), heroineGoes ? boss : nullptr);
        EXPECT_EQ(Group()->GetFaceOffHeroine(), heroineGoes ? nullptr : heroine);
        ASSERT_EQ(Group()->GetMemberCount(), 2);
        EXPECT_EQ(Group()->GetMember(0), m_heroines[1]);
        EXPECT_EQ(Group()->GetMember(1), m_heroines[2]);
        EXPECT_EQ(Group()->GetMember(2), nullptr);
        HitArena::Move(m_heroines[0], 400.0f, 0.0f, 400.0f);
        VariableHandle("$hud").Set(1);
        // Game control is back, but one side of the face-off is missing, so the kept character
        // isn't moved or turned. The member request is independent of that and is still carried
        // out.
        Step();
        EXPECT_FLOAT_EQ(m_heroines[2]->GetActor()->GetPosition()[0], 400.0f) << "the members kept are placed";
        EXPECT_FLOAT_EQ(kept->GetActor()->GetPosition()[2], 0.0f) << "no face-off";
        EXPECT_FLOAT_EQ(kept->GetActor()->GetRotation()[1], 0.0f);
        // A lone face-off entry isn't cleared by the step, so the test empties both before the
        // next round.
        Group()->SetFaceOffHeroine(nullptr);
        Group()->SetFaceOffOpponent(nullptr);
        m_arena->Delete(kept);
    }
}

struct GroupSlowMotion {
    float m_speed, m_seconds;
    bool m_optional;
};
// The starter is handed over as a lambda that captures nothing, so it records its calls in a
// variable at namespace scope. The test clears it first.
std::vector<GroupSlowMotion> g_groupSlowMotions;

// The controlled heroine's zoom keeps its height and slows the game at full
// zoom; a partner's asks for nothing.
TEST_F(PartyGroup, TheControlledHeroinesCameraZoom) {
    Zodiv::PCameraPerspective camera;
    SetCameraEffectsCamera(&camera);
    // The zoom has to be allowed and given a camera before it is asked for. The partner's request
    // fails under the same conditions in which the controlled heroine's succeeds, so the refusal
    // comes from who asks.
    AllowCameraZoom();
    g_groupSlowMotions.clear();
    SetCameraSlowMotionStarter([](float speed, float seconds, bool optional) {
        g_groupSlowMotions.push_back({speed, seconds, optional});
    });
    EXPECT_FALSE(CGroupChara(m_heroines[1]).StartCameraZoom(0.5f, 0.33f, 0.5f));
    EXPECT_FALSE(IsCameraZoomActive());
    EXPECT_TRUE(CGroupChara(m_heroines[0]).StartCameraZoom(0.5f, 0.33f, 0.5f));
    EXPECT_TRUE(IsCameraZoomActive());
    EXPECT_FALSE(CGroupChara(m_heroines[0]).StartCameraZoom(0.1f, 0.0f, 0.0f)) << "one runs";
    StepCameraEffects(0.2f);  // past the zoom in
    ASSERT_EQ(g_groupSlowMotions.size(), 1u);
    EXPECT_FLOAT_EQ(g_groupSlowMotions[0].m_speed, 0.33f);
    EXPECT_FLOAT_EQ(g_groupSlowMotions[0].m_seconds, 0.5f);
    EXPECT_TRUE(g_groupSlowMotions[0].m_optional);
    // The camera is a local and the effects hold its address, so the running effect is cancelled
    // and the camera taken back before it goes out of scope.
    CancelCameraEffects();
    SetCameraSlowMotionStarter(nullptr);
    DisallowCameraZoom();
    SetCameraEffectsCamera(nullptr);
}

struct GroupSpeedChange {
    float m_scale, m_duration;
    bool m_optional;
};
std::vector<GroupSpeedChange> g_groupSpeedChanges;
// Answer of the hook that is asked whether a speed change runs. The test flips it by hand, because
// the recording starter doesn't really change any speed.
bool g_groupSpeedChanging = false;

// The controlled heroine slows the game unless a speed change runs; a
// partner never does.
TEST_F(PartyGroup, TheControlledHeroineChangesTheGameSpeed) {
    // Static because the group is given its address, so it has to outlive the call. There is no
    // starter for combinations here, as this test begins no rotation.
    static const PartyManagerHooks hooks = {
        [](float scale, float duration, bool optional) {
            g_groupSpeedChanges.push_back({scale, duration, optional});
            return true;
        },
        [] { return g_groupSpeedChanging; },
        nullptr,
    };
    CGroupChara::SetManagerHooks(&hooks);
    g_groupSpeedChanges.clear();
    g_groupSpeedChanging = false;
    EXPECT_FALSE(CGroupChara(m_heroines[1]).ChangeSpeed(0.5f, 2.0f, true));
    EXPECT_TRUE(CGroupChara(m_heroines[0]).ChangeSpeed(0.5f, 2.0f, true));
    g_groupSpeedChanging = true;
    EXPECT_FALSE(CGroupChara(m_heroines[0]).ChangeSpeed(0.2f, 1.0f, false));
    // One record after three calls: the partner's request and the one made during a running change
    // were turned away before reaching the starter.
    ASSERT_EQ(g_groupSpeedChanges.size(), 1u);
    EXPECT_FLOAT_EQ(g_groupSpeedChanges[0].m_scale, 0.5f);
    EXPECT_FLOAT_EQ(g_groupSpeedChanges[0].m_duration, 2.0f);
    EXPECT_TRUE(g_groupSpeedChanges[0].m_optional);
    CGroupChara::SetManagerHooks(nullptr);
    EXPECT_FALSE(CGroupChara(m_heroines[0]).ChangeSpeed(0.5f, 2.0f, true)) << "no manager";
}

// Next brings slot 1 and previous brings slot 3. Both must be switched out first, as that is what
// gathering looks for; the plain form raises flag 20 on the one it places, the rotation form also
// raises flag 31 and puts her under CONTROL_PLAYER_AI.
TEST_F(PartyGroup, GatheringBringsTheSwitchedOutToTheControlledHeroine) {
    HitArena::Move(m_heroines[0], 777.0f, 0.0f, -50.0f);
    m_heroines[1]->GetState()->SetSwitchedOut(true);
    CGroupChara(m_heroines[0]).RequestGatherNext();
    Step();
    const float* at = m_heroines[1]->GetActor()->GetPosition();
    EXPECT_FLOAT_EQ(at[0], 777.0f) << "placed where the controlled heroine stands";
    EXPECT_FLOAT_EQ(at[2], -50.0f);
    EXPECT_TRUE(m_heroines[1]->GetState()->CheckFlag(20));
    EXPECT_FALSE(m_heroines[1]->GetState()->CheckFlag(31)) << "not in rotation mode";

    // In rotation mode a switched-out member is called in, the flag raised.
    m_heroines[3]->GetState()->SetSwitchedOut(true);
    CGroupChara(m_heroines[0]).RequestRotationGather(false);
    Step();
    EXPECT_EQ(m_heroines[3]->GetControlPhase(), CONTROL_PLAYER_AI);
    EXPECT_TRUE(m_heroines[3]->GetState()->CheckFlag(31));
    EXPECT_EQ(Group()->GetFlags(), 0);
}

}  // namespace

namespace {

// The controlled heroine on her pad and the next one as her partner, in a
// twin combination; frames of a sixtieth of a second.
class PartyPartner : public PartyGroup {
protected:
    // The phases are set before the controllers are fetched, since the partner controller becomes
    // the active one through CONTROL_PLAYER_AI. The pointers belong to the characters in the
    // current arena, so after a TearDown they are stale until this has run again. The combination
    // comes last, when the party is complete.
    void SetUp() override {
        PartyGroup::SetUp();
        m_root.RunRoot(kGroupFrame);
        m_heroines[0]->SetControlPhase(CONTROL_PAD);
        m_heroines[1]->SetControlPhase(CONTROL_PLAYER_AI);
        auto* ctrl = static_cast<TActorCtrlPlayer*>(m_heroines[1]->GetCtrl());
        m_partner = ctrl->GetPartner();
        ASSERT_EQ(ctrl->GetActiveCtrl(), m_partner);
        m_playerPad = static_cast<TActorCtrlPlayer*>(m_heroines[0]->GetCtrl())->GetPadCtrl()->GetPad();
        m_cast = dynamic_cast<TActorCast*>(m_heroines[1]->GetModel());
        ASSERT_NE(m_cast, nullptr);
        m_twin = std::make_unique<TTwinCombination>();
    }
    void TearDown() override {
        // Before the base class, because the end of a combination reports to the group, which the
        // base class deletes.
        m_twin.reset();
        PartyGroup::TearDown();
    }
    // The partner d away from her formation point along (x, z).
    void PlaceFromFormation(float d, float x, float z) {
        // The formation point is asked for anew at each call, as the partner may have picked
        // another place since. With d = 350 and the direction (0, -1) she stands 350 behind the
        // point on z.
        float point[3];
        ASSERT_TRUE(m_partner->GetFormationPoint(point));
        HitArena::Move(m_heroines[1], point[0] + d * x, 0.0f, point[2] + d * z);
    }
    bool Command(int32_t bit) { return m_partner->GetPad()->TestCommandBit(bit); }

    testsupport::EventRecorder m_root;
    TPlayerPartner* m_partner = nullptr;
    CActorPad* m_playerPad = nullptr;
    TActorCast* m_cast = nullptr;
    std::unique_ptr<TTwinCombination> m_twin;
};

TEST_F(PartyPartner, ThePlayersCommandReachesThePartnerElevenUpdatesLater) {
    HitArena::Move(m_heroines[1], 50.0f, 0.0f, 0.0f);
    m_playerPad->SetCommandBit(2, true);  // square pressed
    m_partner->UpdateNormal();
    // Released after a single update, so the press was seen once. It must come out on the eleventh
    // update after that and be gone on the twelfth, which is why the loop runs one further.
    m_playerPad->SetCommandBit(2, false);
    EXPECT_FALSE(Command(2));
    for (int32_t update = 1; update <= 12; ++update) {
        m_partner->UpdateNormal();
        EXPECT_EQ(Command(2), update == 11) << "update " << update;
    }
}

// 800 and more from her place and not attacking: the long catch-up dashes
// (R2 held) at one and a half times the speed, and asks to rejoin once the
// distance has not grown for four seconds; within 700 she is back beside
// the player at a new place.
TEST_F(PartyPartner, TheLongCatchUpFromFarAway) {
    HitArena::Move(m_heroines[1], 50.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < 120; ++i) m_partner->UpdateNormal();  // the rejoin check two seconds on
    ASSERT_EQ(m_partner->GetPartnerMode(), 0);
    TAcrState* state = m_heroines[1]->GetState();
    state->SetFlag(24, false);
    HitArena::Move(m_heroines[1], 0.0f, 0.0f, -1000.0f);
    m_partner->UpdateNormal();
    ASSERT_EQ(m_partner->GetPartnerMode(), 2);
    EXPECT_FLOAT_EQ(m_cast->GetMoveSpeedScale(), 1.5f);
    EXPECT_GT(m_partner->GetDistance(), 800.0f);
    int32_t checked = -1, caughtUp = -1;
    // Nothing moves her here, so the distance can't shrink and both reasons for asking arrive in
    // turn. Flag 24 is the request; the test takes the first one back to see the second. If one
    // doesn't come, its frame number stays at -1 and the checks below fail.
    for (int32_t frame = 1; frame < 300 && caughtUp < 0; ++frame) {
        m_partner->UpdateNormal();
        if (!state->CheckFlag(24)) {
            EXPECT_TRUE(Command(104)) << "dashing, frame " << frame;
            EXPECT_TRUE(Command(73)) << "steering, frame " << frame;
            continue;
        }
        // Two seconds on the rejoin check, out of view and far, asks first.
        if (checked < 0) {
            checked = frame;
            state->SetFlag(24, false);
            continue;
        }
        caughtUp = frame;
    }
    EXPECT_NEAR(checked, 120, 2);
    EXPECT_NEAR(caughtUp, 241, 2) << "four seconds without getting nearer";
    EXPECT_EQ(m_partner->GetPartnerMode(), 2);

    // Copies of the two ground coordinates, since the offset is about to be replaced. Either one
    // differing is enough for a new place.
    const float before[2] = {m_partner->GetFormationOffset()[0], m_partner->GetFormationOffset()[2]};
    HitArena::Move(m_heroines[1], 0.0f, 0.0f, 0.0f);
    m_partner->UpdateNormal();
    EXPECT_EQ(m_partner->GetPartnerMode(), 0);
    EXPECT_TRUE(before[0] != m_partner->GetFormationOffset()[0] || before[1] != m_partner->GetFormationOffset()[2])
        << "a new place beside the player";
}

TEST_F(PartyPartner, TheShortCatchUpTriesHalfASecond) {
    HitArena::Move(m_heroines[1], 50.0f, 0.0f, 0.0f);
    m_partner->UpdateNormal();
    // 650 is far enough for a catch-up but short of the 800 that starts the long one, so mode 1
    // comes first.
    PlaceFromFormation(650.0f, 0.0f, -1.0f);
    m_partner->UpdateNormal();
    ASSERT_EQ(m_partner->GetPartnerMode(), 1);
    EXPECT_FLOAT_EQ(m_cast->GetMoveSpeedScale(), 1.0f);
    // Kept 650 from its (new) place, it gives up after half a second.
    int32_t frames = 0;
    while (m_partner->GetPartnerMode() == 1 && frames < 60) {
        // She is put back before each update, because the place itself can change and would alter
        // the distance. Half a second is 30 updates and the change shows on about the 31st; the
        // limit of 60 keeps the loop from running on.
        PlaceFromFormation(650.0f, 0.0f, -1.0f);
        m_partner->UpdateNormal();
        ++frames;
    }
    EXPECT_EQ(m_partner->GetPartnerMode(), 2);
    EXPECT_NEAR(frames, 31, 2);
    EXPECT_FLOAT_EQ(m_cast->GetMoveSpeedScale(), 1.5f);
}

// Beside a player who does not attack: in formation she stands until 300
// away; out of it she walks back at 0.95 to 1.0 of her speed and takes her
// place within 200 (or once the player faces her).
TEST_F(PartyPartner, FollowingThePlayer) {
    // The speed runs from 0.95 at 200 to 1.0 at 300. At 250, halfway, it is 0.975, and outside
    // that range it stays at the nearer end. The zeros in the first two rows are placeholders:
    // speed is checked just for the rows out of formation.
    struct Case {
        const char* m_name;
        bool m_inFormation;
        float m_distance;
        bool m_inFormationAfter;
        float m_scale;  // out of formation
    };
    const Case cases[] = {
        {"in formation, 250 away", true, 250.0f, true, 0.0f},
        {"in formation, 350 away", true, 350.0f, false, 0.0f},
        {"out of formation, 400 away", false, 400.0f, false, 1.0f},
        {"out of formation, 250 away", false, 250.0f, false, 0.975f},
        {"out of formation, 150 away", false, 150.0f, true, 0.95f},
    };
    for (const Case& c : cases) {
        TearDown();
        m_arena = std::make_unique<HitArena>();
        m_kinds.clear();
        SetUp();
        if (!c.m_inFormation) {
            // SetUp leaves her in formation. One update at 350, beyond the 300 at which she
            // leaves, brings her out of it, and the case's own distance is measured from the place
            // chosen then.
            PlaceFromFormation(350.0f, 0.0f, -1.0f);
            m_partner->UpdateNormal();
            ASSERT_EQ(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0) << c.m_name;
        }
        const float offset[2] = {m_partner->GetFormationOffset()[0], m_partner->GetFormationOffset()[2]};
        // Behind the player, who faces +z.
        PlaceFromFormation(c.m_distance, 0.0f, -1.0f);
        m_partner->UpdateNormal();
        EXPECT_NEAR(m_partner->GetDistance(), c.m_distance, 1e-2f) << c.m_name;
        EXPECT_EQ(m_partner->GetPartnerMode(), 0) << c.m_name;
        EXPECT_EQ((m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION) != 0, c.m_inFormationAfter) << c.m_name;
        if (c.m_inFormation) {
            EXPECT_FALSE(Command(73)) << c.m_name << ": standing";
            EXPECT_EQ(offset[0] != m_partner->GetFormationOffset()[0] || offset[1] != m_partner->GetFormationOffset()[2],
                      !c.m_inFormationAfter)
                << c.m_name << ": a new place when she leaves it";
        } else {
            EXPECT_FLOAT_EQ(m_cast->GetMoveSpeedScale(), c.m_scale) << c.m_name;
            EXPECT_TRUE(Command(73)) << c.m_name << ": walking back";
        }
    }
}

}  // namespace

namespace {

// The target chooser is a lambda without captures, so the enemy it returns has to be reachable
// from outside the test.
TAcrCoreChara* g_partnerTestTarget = nullptr;

// While the player attacks, the partner goes for the flank of her target:
// from her place she steps (R2) to the player's flank when the target's far
// flank is much nearer the player than her; out of place she walks there.
TEST_F(PartyPartner, SupportingThePlayersAttack) {
    // The enemy is 1000 ahead of the player at the origin, and the flank meant for the partner
    // lies at x 80. At x 400 she is 320 from it and keeps walking; at 250 she is 170 from it,
    // under the limit of 300, and takes her place.
    TAcrCoreChara* enemy = m_arena->Place(*m_kinds[0], 2, 0.0f, 0.0f, 1000.0f);
    g_partnerTestTarget = enemy;
    SetPartnerTargetChooser([](TActor*, TActor*, TActor*, float radius) -> TAcrCoreChara* {
        EXPECT_FLOAT_EQ(radius, 800.0f);
        return g_partnerTestTarget;
    });
    TAcrState* playerState = m_heroines[0]->GetState();
    playerState->SetFlag(STATE_FLAG_ATTACK_WINDOW, true);
    m_partner->SetLockOn(true);

    // In her place and not much farther from the far flank than the player.
    HitArena::Move(m_heroines[1], 250.0f, 0.0f, 0.0f);
    m_partner->UpdateNormal();
    ASSERT_EQ(m_partner->GetTarget(), enemy);
    EXPECT_NE(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0);
    EXPECT_FALSE(Command(9));
    EXPECT_FALSE(Command(73));
    EXPECT_FALSE(m_partner->IsLockOn());

    // Farther: a step towards the player's flank, out of her place.
    HitArena::Move(m_heroines[1], 400.0f, 0.0f, 0.0f);
    m_partner->UpdateNormal();
    EXPECT_EQ(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0);
    EXPECT_TRUE(Command(9)) << "R2 pressed";
    EXPECT_FALSE(Command(73)) << "the step is not a walk";
    EXPECT_FLOAT_EQ(m_partner->GetStepTimer(), 1.0f);

    // Out of place she walks to the flank (80 to the player's side) and
    // takes her place within 300 of it.
    m_partner->UpdateNormal();
    EXPECT_TRUE(Command(73));
    EXPECT_EQ(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0) << "320 from the flank";
    HitArena::Move(m_heroines[1], 250.0f, 0.0f, 0.0f);
    m_partner->UpdateNormal();
    EXPECT_NE(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0);

    // Both in the air: a jump command every 0.3 seconds.
    enemy->GetState()->SetFlag(STATE_FLAG_AIRBORNE, true);
    playerState->SetFlag(STATE_FLAG_AIRBORNE, true);
    int32_t jumps = 0;
    // Sixty updates are one second, so an interval of 0.3 seconds gives three or four jumps,
    // depending on when the first falls.
    for (int32_t frame = 0; frame < 60; ++frame) {
        m_partner->UpdateNormal();
        if (Command(60)) ++jumps;
    }
    EXPECT_GE(jumps, 3);
    EXPECT_LE(jumps, 4);
    // The chooser is global and would go on returning an enemy that goes with this test's arena.
    // Taking it away also gives the next test its partner without a target.
    SetPartnerTargetChooser(nullptr);
}

// She stands at x 400, the spot from which she would step if she had a target. Staying in
// formation with no R2 press here is therefore due to the missing target and not to the distance.
TEST_F(PartyPartner, WithoutATargetSheDoesNotSupport) {
    m_heroines[0]->GetState()->SetFlag(STATE_FLAG_ATTACK_WINDOW, true);
    HitArena::Move(m_heroines[1], 400.0f, 0.0f, 0.0f);
    m_partner->SetLockOn(true);
    m_partner->UpdateNormal();
    EXPECT_EQ(m_partner->GetTarget(), nullptr);
    EXPECT_NE(m_partner->GetPartnerFlags() & PARTNER_IN_FORMATION, 0);
    EXPECT_FALSE(Command(9));
}

// A released combination asks every partner to rejoin; the start effects
// wait until every rotation member is ready.
TEST_F(PartyGroup, TheCombinationReleasesItsPartnersAndShowsItsStart) {
    for (int32_t slot = 0; slot < 4; ++slot) SetGauge(slot, 1.0f);
    CGroupChara(m_heroines[0]).RequestRotationStart();
    Step();
    ASSERT_EQ(Group()->GetRotationCount(), 3);
    ASSERT_EQ(g_groupTwins.size(), 1u);
    TTwinCombination* twin = g_groupTwins[0];
    testsupport::EventRecorder root;
    root.RunRoot(kGroupFrame);
    // Ready means the controlled heroine and all three members, so one switched out holds the
    // start back. The update repeats the attempt until she returns, and then the starting state
    // ends.
    m_heroines[2]->GetState()->SetSwitchedOut(true);
    EXPECT_FALSE(CGroupChara::StartRotationEffect()) << "three of four ready";
    twin->Update();
    EXPECT_TRUE(twin->IsStarting());
    m_heroines[2]->GetState()->SetSwitchedOut(false);
    twin->Update();
    EXPECT_FALSE(twin->IsStarting()) << "all four ready for a rotation of three";

    for (int32_t slot = 1; slot < 4; ++slot) m_heroines[slot]->SetControlPhase(CONTROL_PLAYER_AI);
    // The request just marks the combination. The next update passes it on as flag 24 to the three
    // partners and takes the mark away.
    TTwinCombination::RequestRelease();
    EXPECT_TRUE(twin->IsReleasing());
    twin->Update();
    EXPECT_FALSE(twin->IsReleasing());
    for (int32_t slot = 1; slot < 4; ++slot) EXPECT_TRUE(m_heroines[slot]->GetState()->CheckFlag(24)) << slot;
    EXPECT_FALSE(m_heroines[0]->GetState()->CheckFlag(24));
}

// A switched-out member of the rotation is called back beside the
// controlled heroine by the frame's step; one outside the list is not.
TEST_F(PartyGroup, TheRotationCallsBackItsSwitchedOutMembers) {
    // One full gauge gives a list with slot 1 alone, which leaves slot 2 as the heroine outside it
    // for comparison.
    SetGauge(1, 1.0f);
    CGroupChara(m_heroines[0]).RequestRotationStart();
    Step();
    ASSERT_EQ(Group()->GetRotationCount(), 1);
    // Joining had put her under CONTROL_PLAYER_AI. The phase is set back by hand, so finding it
    // again after the step can come from nothing but the call back.
    m_heroines[1]->SetControlPhase(CONTROL_AI);
    m_heroines[1]->GetState()->SetSwitchedOut(true);
    m_heroines[2]->GetState()->SetSwitchedOut(true);
    Step();
    EXPECT_EQ(m_heroines[1]->GetControlPhase(), CONTROL_PLAYER_AI);
    EXPECT_TRUE(m_heroines[1]->GetState()->CheckFlag(20)) << "warped beside her";
    EXPECT_EQ(m_heroines[2]->GetControlPhase(), CONTROL_AI);
    EXPECT_FALSE(m_heroines[2]->GetState()->CheckFlag(20));
}

TEST_F(PartyGroup, TheWholePartyAtOnce) {
    HitArena::Move(m_heroines[0], 120.0f, 5.0f, -40.0f);
    // Takes the position of the controlled heroine for all four, herself included, which is why
    // she is moved first.
    CGroupChara::SetPartyReturnPosition();
    for (TAcrCoreChara* heroine : m_heroines) {
        EXPECT_FLOAT_EQ(heroine->GetActor()->GetReturnPosition()[0], 120.0f);
        EXPECT_FLOAT_EQ(heroine->GetActor()->GetReturnPosition()[2], -40.0f);
    }
    const float spot[3] = {10.0f, 20.0f, 30.0f};
    CGroupChara::PlaceParty(spot, 1.5f);
    for (TAcrCoreChara* heroine : m_heroines) {
        EXPECT_FLOAT_EQ(heroine->GetActor()->GetPosition()[2], 30.0f);
        EXPECT_FLOAT_EQ(heroine->GetActor()->GetRotation()[1], 1.5f);
    }
    for (int32_t slot : {1, 2}) {
        TAcrState* state = m_heroines[slot]->GetState();
        state->SetSwitchedOut(true);
        for (int32_t flag : {1, 2, 25}) state->SetFlag(flag, true);
    }
    // A partner's call must change nothing. The same call from the controlled heroine then brings
    // both back and lowers flags 1, 2 and 25 along with the switched-out mark.
    CGroupChara(m_heroines[1]).ReviveSwitchedOut();
    EXPECT_TRUE(m_heroines[1]->GetState()->IsSwitchedOut()) << "only the controlled heroine asks";
    CGroupChara(m_heroines[0]).ReviveSwitchedOut();
    for (int32_t slot : {1, 2}) {
        const TAcrState* state = m_heroines[slot]->GetState();
        EXPECT_FALSE(state->IsSwitchedOut()) << slot;
        for (int32_t flag : {1, 2, 25}) EXPECT_FALSE(state->CheckFlag(flag)) << slot << " flag " << flag;
    }
    CGroupChara::WaitEventOnAll();
    for (TAcrCoreChara* heroine : m_heroines) EXPECT_TRUE(heroine->IsWaitingEvent());
    CGroupChara::WaitEventOffAll();
    for (TAcrCoreChara* heroine : m_heroines) EXPECT_FALSE(heroine->IsWaitingEvent());
}

}  // namespace
