// A heroine's skills: the slots of her kind, the skill state's mode test on
// slot 0 only, the newly selected skill, the use at frame 0 that spends the
// ecstasy gauge and counts for the mission, and the item that refuses hits.
#include <gtest/gtest.h>

#include "AcnLine.h"
#include "AcnManager.h"
#include "DamageInfo.h"
#include "PlayerTestSupport.h"
#include "ActorEntryHook.h"
#include "SkillMirage.h"
#include "TAcrAction.h"

namespace playertest {
namespace {

using PlayerSkills = PartyFixture;

// A kind-2 heroine whose action "skill" enters state 298 at frame 0.
std::string KaedeText() {
    // The action has a single row, so the tests can take it as entry 0 of the record's full list
    // and pass it straight to the state's dispatch calls.
    return HitArenaParam(40, 170, 1, 2) + "chunk Action\nrecord skill\nrow statechange 0 298\n" +
           "chunk EnParam\nint 100\nfloat 1.0\nfloat 1.0\nfloat 1.0\nfloat 1.0\nat 76\nint 45\n";
}

TEST_F(PlayerSkills, OnlySlotZerosSkillAnswersItsStateAndTheGaugeDecides) {
    struct Case {
        int32_t m_kind;
        int32_t m_slots[3];
    };
    // The numbers are the skills in slots 0 to 2 right after Init, chosen by the last value of
    // HitArenaParam. Kind 2 starts with 11 in slot 0 and 3 in slot 1, which the second half of
    // this test relies on; kind 5 has 0 in all three.
    const Case kinds[] = {{1, {2, 5, 4}}, {2, {11, 3, 1}}, {3, {12, 13, 14}}, {4, {15, 16, 17}}, {5, {0, 0, 0}}};
    for (const Case& c : kinds) {
        SCOPED_TRACE(c.m_kind);
        HitArenaKind kind("skill_kind", HitArenaParam(40, 170, 1, c.m_kind) + "chunk Action\nrecord idle\n");
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f);
        TAcrPlayerState* state = StateOf(heroine);
        state->Init();
        for (int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(state->GetSkills().GetSkillNo(slot), c.m_slots[slot]);
        m_arena = std::make_unique<HitArena>();
    }

    HitArenaKind kind("kaede_kind", KaedeText());
    TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false,
                                            CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName());
    TAcrPlayerState* state = StateOf(heroine);
    state->BindPlayerStatus(CGameControl::GetPartyStatus(0));
    state->Init();
    PlayerStatus* status = StatusOf(heroine);
    status->m_ecstasyGauge = 0.5f;
    EXPECT_FALSE(state->DispatchTableA(298)) << "below ecstasy level 1";
    status->m_ecstasyGauge = 1.0f;
    EXPECT_TRUE(state->DispatchTableA(298)) << "skill 11 is in slot 0";
    // The gauge still stands at 1.0, which was enough for state 298 just before, so this refusal
    // comes from the slot alone.
    EXPECT_FALSE(state->DispatchTableA(299)) << "skill 3 only in slot 1";
    // Flag 15 blocks the state even though slot and gauge both allow it. It is lowered again so
    // that it cannot decide the later checks.
    state->SetFlag(15, true);
    EXPECT_FALSE(state->DispatchTableA(298));
    state->SetFlag(15, false);

    // Selecting skill 3 puts it into slot 0 in the next update, once.
    status->m_vampSkill = 3;
    status->m_hp = 1.0f;
    state->SetSwitchedOut(false);
    SetFrameTime(kFrame);
    state->Update();
    EXPECT_EQ(state->GetSkills().GetSkillNo(0), 3);
    EXPECT_TRUE(state->GetEcstasyGauge()->IsTimerRunning()) << "a new skill restarts the gauge's timer";
    // Skill 3 is already in slot 0, so handing it in again changes nothing and reports false.
    EXPECT_FALSE(state->GetSkills().Update(3));
    // The gauge was exactly at the level 1 limit of 1.0, where any loss would refuse the state.
    // Refilling it lets the next two checks depend on the slot alone.
    status->m_ecstasyGauge = 1.5f;  // the update's drift took a little
    EXPECT_TRUE(state->DispatchTableA(299));
    // The answers are now the reverse of those before the selection: 3 has replaced 11 in slot 0,
    // so state 299 is allowed and 298 is not.
    EXPECT_FALSE(state->DispatchTableA(298));
}

TEST_F(PlayerSkills, TheSkillStateUsesTheSkillAtFrameZero) {
    HitArenaKind kind("kaede_kind", KaedeText());
    TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f);
    TAcrPlayerState* state = StateOf(heroine);
    PlayerStatus status{};
    status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
    status.m_ecstasyGauge = 2.0f;
    state->BindPlayerStatus(&status);
    state->Init();
    // Type 5 is the mission that counts skill uses. The counter is set to 0 first because the
    // check below expects exactly 1.
    VariableHandle("$mission_clear_type").Set(5);
    VariableHandle("$mission_counts").Set(0);

    AcnActionRecord* record = nullptr;
    // This has to be an ASSERT, since the next line reads through the record pointer.
    ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("skill"), &record));
    const CAcnLine* line = record->m_lists[ACN_LIST_ALL][0];
    AcnRunContext context{};
    context.m_action = record;
    context.m_entity = heroine;
    // The step from frame 1 to 2 has already passed the row's frame 0, so the skill must not fire.
    // The later step from 0 to 1 starts on it and does.
    context.m_prevFrame = 1.0f;
    context.m_frame = 2.0f;
    EXPECT_FALSE(state->DispatchTableD(298, line, record, &context)) << "the action goes on";
    EXPECT_EQ(status.m_ecstasyGauge, 2.0f) << "not at frame 0";
    context.m_prevFrame = 0.0f;
    context.m_frame = 1.0f;
    EXPECT_FALSE(state->DispatchTableD(298, line, record, &context));
    // The whole gauge of 2.0 goes, not just the one level that the state needs. The call returns
    // false both times, so using the skill does not end the action.
    EXPECT_EQ(status.m_ecstasyGauge, 0.0f) << "the skill spends the gauge";
    EXPECT_EQ(VariableHandle("$mission_counts").Get(), 1) << "a skill-use mission counts it";

    // A motion action raises flag 16 at its start and lowers 15 and 16 at its end.
    record->m_flagsA |= ACN_A_HAS_MOTION;
    // Flag 15 is raised by hand so that the end call has something to lower; the start call is
    // checked for flag 16 alone.
    state->SetFlag(15, true);
    state->DispatchTableC(298, line, record, &context);
    EXPECT_TRUE(state->CheckFlag(16));
    state->DispatchTableE(298, line, record, &context);
    EXPECT_FALSE(state->CheckFlag(16));
    EXPECT_FALSE(state->CheckFlag(15));
}

TEST_F(PlayerSkills, AnItemsInvincibilityRefusesEveryHit) {
    TAcrCoreChara* heroine = Heroine(0);
    TAcrPlayerState* state = StateOf(heroine);
    // The item check does not look at the hit, so a null pointer is enough here and below. This
    // first call shows that nothing is refused while both the item and player bit 3 are off.
    EXPECT_FALSE(state->RefuseHit(nullptr));
    StatusOf(heroine)->m_itemEffect.m_active = true;
    EXPECT_TRUE(state->RefuseHit(nullptr));
    // The item is switched off before the bit is set, so the last refusal can come from player bit
    // 3 alone. That check depends on the hit's kind, which is why it gets a real hit.
    StatusOf(heroine)->m_itemEffect.m_active = false;
    state->SetPlayerBit3(true);
    CDamageInfo hit(nullptr, heroine, m_kind.FindRow("cut", 1), nullptr, nullptr, nullptr, heroine);
    EXPECT_TRUE(state->RefuseHit(&hit)) << "player bit 3 refuses every kind but pulls";
}


// State 297 starts the mirage clone at frame 0; it lasts 30 seconds, 40 at
// ecstasy level 2 and 50 at level 3; without a clone actor nothing starts.
TActor* g_mirageClone = nullptr;

TEST_F(PlayerSkills, TheMirageSkillStartsTheCloneForItsEcstasyTime) {
    struct Case {
        float m_ecstasy;
        bool m_clone;
        float m_time;  // -1: no mirage
    };
    for (const Case& c : {Case{0.5f, false, -1.0f}, Case{1.0f, true, 30.0f}, Case{2.0f, true, 40.0f},
                          Case{3.0f, true, 50.0f}}) {
        SCOPED_TRACE(c.m_ecstasy);
        HitArenaKind kind("mirage_kind", HitArenaParam(40, 170, 1, 1) + "chunk Action\nrecord skill\nrow statechange 0 297\n");
        TAcrCoreChara* heroine = m_arena->Place(kind, 1, 0.0f, 0.0f, 0.0f);
        // The clone is placed in all four cases, but the hook hands it out only when m_clone is
        // set.
        TAcrCoreChara* clone = m_arena->Place(kind, 1, 500.0f, 0.0f, 0.0f);
        g_mirageClone = c.m_clone ? clone->GetActor() : nullptr;
        // The hook is static and so is built once, in the first pass. It reads the global at the
        // time of the call, which lets each case swap the clone without a new hook.
        static const ActorEntryHook hook = {nullptr, [](const CHash&, int32_t) { return g_mirageClone; }};
        SetActorEntryHook(&hook);
        TAcrPlayerState* state = StateOf(heroine);
        PlayerStatus status{};
        status.m_hp = status.m_maxHp = status.m_recoverableHp = 1.0f;
        status.m_ecstasyGauge = c.m_ecstasy;
        state->BindPlayerStatus(&status);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("skill"), &record));
        const CAcnLine* line = record->m_lists[ACN_LIST_ALL][0];
        AcnRunContext context{};
        context.m_action = record;
        context.m_entity = heroine;
        context.m_prevFrame = 0.0f;
        context.m_frame = 1.0f;
        state->DispatchTableD(297, line, record, &context);
        EXPECT_EQ(heroine->GetMirage() != nullptr, c.m_clone);
        // No update runs after the dispatch, so the timer still holds its full start value and can
        // be compared exactly. The mirage pointer, the timer and ability 4 must all tell the same
        // story: all set, or none.
        EXPECT_EQ(heroine->GetMirageTimer(), c.m_time);
        EXPECT_EQ(heroine->HasAbility(4), c.m_clone);
        // The hook is removed before the arena is replaced, so no lookup can return the clone of
        // an arena that is gone.
        SetActorEntryHook(nullptr);
        m_arena = std::make_unique<HitArena>();
    }
}

}  // namespace
}  // namespace playertest
