// The lines that attack, defend, fire, move and steer the flow, run by the
// action component of real characters in the hit arena: one small action of
// the sample fighter per line type, each with what it does to the actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../HitArena.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorPad.h"
#include "AttackHit.h"
#include "AttackLines.h"
#include "FlowLines.h"
#include "MotionLines.h"
#include "ScriptVariables.h"
#include "SkillBarrier.h"
#include "StateHandlers.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TPlayerCtrl.h"

namespace {

constexpr float kLineFrame = 1.0f / 60.0f;

// The fighter of the sample action data and the sample enemy, face to face.
class FighterLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHitTables();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        m_fighter = m_arena->Place(m_fighterKind, 1, 0.0f, 0.0f, 0.0f);
        m_foe = m_arena->Place(m_foeKind, 2, 0.0f, 0.0f, 120.0f, 3.14159f);
    }
    void TearDown() override {
        m_arena.reset();
        m_hud.Set(m_savedHud);
        ResetHitTables();
    }

    // Runs the hook lists of the named action on the character as the
    // action component does, one frame per step (its end frame is 30).
    struct Run {
        AcnActionRecord* m_record = nullptr;
        AcnRunContext m_context{};
        bool m_done = false;

        bool Begin() {
            m_context.m_frame = m_context.m_prevFrame = m_context.m_total = m_context.m_prevTotal = 0.0f;
            for (CAcnLine* line : m_record->m_lists[ACN_LIST_BEGIN]) m_done |= line->OnBegin(m_record, &m_context);
            return m_done;
        }
        // Steps until the frame is reached or a frame line finished the action.
        bool StepTo(float frame) {
            while (!m_done && m_context.m_frame < frame) {
                m_context.m_prevFrame = m_context.m_frame;
                m_context.m_prevTotal = m_context.m_total;
                m_context.m_frame += 1.0f;
                m_context.m_total += 1.0f;
                for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) m_done |= line->OnFrame(m_record, &m_context);
            }
            return m_done;
        }
        void End() {
            for (CAcnLine* line : m_record->m_lists[ACN_LIST_END]) line->OnEnd(m_record, &m_context);
        }
    };
    Run Make(TAcrCoreChara* chara, const char* name) {
        Run run;
        EXPECT_TRUE(chara->GetAsset() != nullptr);
        CAcnManager* data = nullptr;
        EXPECT_TRUE(chara->GetActData(&data));
        EXPECT_TRUE(data != nullptr && data->FindAction(vor::CalcNameHash(name), &run.m_record)) << name;
        if (run.m_record != nullptr && run.m_record->m_endFrame < 0.0f) run.m_record->SetEndFrame(30.0f);
        run.m_context.Clear();
        run.m_context.m_action = run.m_record;
        run.m_context.m_entity = chara;
        return run;
    }
    const uint8_t* Row(const char* action, int32_t type) const { return m_fighterKind.FindRow(action, type); }
    // The hit slots of the defender's table that the attacker holds for the row.
    static int32_t Slots(const TAcrEntity* defender, const TAcrCoreChara* attacker, const uint8_t* row) {
        const CAttackTable* table = FindAttackTable(defender);
        if (table == nullptr) return 0;
        int32_t count = 0;
        for (int32_t i = table->NextLive(0); i < ATTACK_ENTRIES; i = table->NextLive(i + 1)) {
            const CAttackEntry& entry = table->GetEntry(i);
            if (entry.m_attacker != attacker) continue;
            for (const CAttackHitSlot& slot : entry.m_slots) count += slot.m_source == row ? 1 : 0;
        }
        return count;
    }
    // The defender's entries that the attacker made for the action record.
    static int32_t Entries(const TAcrEntity* defender, const TAcrCoreChara* attacker, const uint8_t* record) {
        const CAttackTable* table = FindAttackTable(defender);
        if (table == nullptr) return 0;
        int32_t count = 0;
        for (int32_t i = table->NextLive(0); i < ATTACK_ENTRIES; i = table->NextLive(i + 1))
            count += table->GetEntry(i).m_attacker == attacker && table->GetEntry(i).m_attackData == record ? 1 : 0;
        return count;
    }

    HitArenaKind m_fighterKind{"line_fighter", SampleActionDataSource("line_actions")};
    HitArenaKind m_foeKind{"line_foe", SampleActionDataSource("enemy")};
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
    TAcrCoreChara* m_fighter = nullptr;
    TAcrCoreChara* m_foe = nullptr;
};

// Every line type of the fighter's data makes its class, in the hook lists
// its type asks for.
TEST_F(FighterLinesTest, EveryRowMakesItsLineInItsHookLists) {
    struct Case {
        const char* m_action;
        int32_t m_type;
        const char* m_class;
        std::vector<int32_t> m_lists;
    };
    const Case cases[] = {
        {"swing", 1, "CAcnLineAttack", {ACN_LIST_ATTACK, ACN_LIST_FRAME, ACN_LIST_END}},
        {"sweep", 35, "CAcnLineAttack", {ACN_LIST_ATTACK, ACN_LIST_BEGIN, ACN_LIST_FRAME, ACN_LIST_END}},
        {"dodge", 3, "CAcnLineInvincible", {ACN_LIST_BEGIN, ACN_LIST_FRAME, ACN_LIST_END}},
        {"shield", 54, "CAcnLineBarrier", {ACN_LIST_FRAME}},
        {"collapse", 84, "CAcnLine", {ACN_LIST_FRAME}},
        {"shoot", 41, "CAcnLine", {ACN_LIST_FRAME}},
        {"shoot_plain", 94, "CAcnLine", {ACN_LIST_FRAME}},
        {"shoot_changed", 95, "CAcnLine", {ACN_LIST_FRAME}},
        {"recall", 44, "CAcnLineBulletNext", {ACN_LIST_FRAME}},
        {"strike", 0, "CAcnLineAnime", {ACN_LIST_BEGIN, ACN_LIST_FRAME, ACN_LIST_END}},
        {"hop", 21, "CAcnLineMove", {ACN_LIST_BEGIN, ACN_LIST_FRAME}},
        {"dash", 39, "CAcnLineMoveAuto", {ACN_LIST_BEGIN, ACN_LIST_FRAME}},
        {"aim", 9, "CAcnLineCorrection", {ACN_LIST_FRAME, ACN_LIST_END}},
        {"glide", 55, "CAcnLineGravityScale", {ACN_LIST_FRAME, ACN_LIST_END}},
        {"brace", 4, "CAcnLinePush", {ACN_LIST_FRAME, ACN_LIST_END}},
        {"steady", 91, "CAcnLine", {ACN_LIST_BEGIN, ACN_LIST_END}},
        {"letgo", 88, "CAcnLine", {ACN_LIST_BEGIN}},
        {"focus", 56, "CAcnLineNeglectInput", {ACN_LIST_FRAME, ACN_LIST_END}},
        {"relay", 53, "CAcnLineActionLink", {ACN_LIST_BEGIN}},
        {"opener", 19, "CAcnLineNext", {ACN_LIST_INPUT, ACN_LIST_LINK}},
        {"late", 19, "CAcnLineNext", {ACN_LIST_LINK}},  // no input window: -1
        {"follow", 20, "CAcnLineCancel", {ACN_LIST_START}},
        {"charge", 15, "CAcnLineTermEnd", {ACN_LIST_FRAME}},
        {"guard", 29, "CAcnLineStateChange", {ACN_LIST_BEGIN, ACN_LIST_FRAME, ACN_LIST_END}},
    };
    CAcnManager* data = m_fighterKind.GetData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_action);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(data->FindAction(vor::CalcNameHash(c.m_action), &record));
        const CAcnLine* line = nullptr;
        for (const CAcnLine* l : record->m_lists[ACN_LIST_ALL])
            if (AcnRowType(l->GetRow()) == c.m_type) line = l;
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line->GetClassName(), c.m_class);
        for (int32_t list = ACN_LIST_ATTACK; list < ACN_HOOK_LISTS; ++list) {
            bool in = false;
            for (const CAcnLine* l : record->m_lists[list]) in |= l == line;
            const bool wanted = std::find(c.m_lists.begin(), c.m_lists.end(), list) != c.m_lists.end();
            EXPECT_EQ(in, wanted) << "list " << list;
        }
    }
    // The blend row makes no line and sets the record's blend values; the
    // bullet rows mark their records as firing.
    AcnActionRecord* opener = nullptr;
    ASSERT_TRUE(data->FindAction(vor::CalcNameHash("opener"), &opener));
    EXPECT_EQ(opener->m_blendIn, 6.0f);
    EXPECT_EQ(opener->m_blendOut, 6.0f);
    EXPECT_EQ(opener->m_lists[ACN_LIST_ALL].size(), 1u);
    for (const char* name : {"shoot", "shoot_plain", "shoot_changed"}) {
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(data->FindAction(vor::CalcNameHash(name), &record));
        EXPECT_TRUE(record->HasFlagA(ACN_A_FIRES_BULLETS)) << name;
        EXPECT_TRUE(record->IsAttacking()) << name;
    }
}

// Each action run on the fighter, and what its line does to the actor at a
// few frames and after the action ends.
TEST_F(FighterLinesTest, EachActionDoesWhatItsLineSays) {
    struct Probe {
        float m_frame;  // step to this frame, then look
        std::function<void()> m_look;
    };
    struct Case {
        const char* m_action;
        std::function<void()> m_before;  // after the begin lines
        std::vector<Probe> m_probes;
        std::function<void()> m_after;  // after the end lines
    };
    TAcrCoreChara* const me = m_fighter;
    TAcrState* const state = me->GetState();
    const uint8_t* swing = Row("swing", 1);
    const uint8_t* sweep = Row("sweep", 35);
    const uint8_t* sweep1 = Row("sweep1", 1);
    auto slots = [this, me](const uint8_t* row) { return Slots(m_foe, me, row); };
    auto activeCtrl = [me]() { return static_cast<TActorCtrlInc*>(me->GetCtrl()->GetActiveCtrl()); };
    const Case cases[] = {
        // Attack: registered in the enemy's table on the frame that crosses
        // 2, its slot freed on the one that crosses 6.
        {"swing",
         [&] { EXPECT_EQ(slots(swing), 0); },
         {{2.0f, [&] { EXPECT_EQ(slots(swing), 0); }},
          {3.0f, [&] { EXPECT_EQ(slots(swing), 1); }},
          {6.0f, [&] { EXPECT_EQ(slots(swing), 1); }},
          {7.0f, [&] { EXPECT_EQ(slots(swing), 0); }}},
         [&] { EXPECT_EQ(slots(swing), 0); }},
        // Cut short before its end mark, the attack goes with the action's end.
        {"swing",
         [] {},
         {{4.0f, [&] { EXPECT_EQ(slots(swing), 1); }}},
         [&] { EXPECT_EQ(slots(swing), 0); }},
        // A whole-action type-35 attack registers in the begin pass and lasts
        // until the action ends; the same row as type 1 never attacks.
        {"sweep",
         [&] { EXPECT_EQ(slots(sweep), 1); },
         {{29.0f, [&] { EXPECT_EQ(slots(sweep), 1); }}},
         [&] { EXPECT_EQ(slots(sweep), 0); }},
        {"sweep1",
         [&] { EXPECT_EQ(slots(sweep1), 0); },
         {{29.0f, [&] { EXPECT_EQ(slots(sweep1), 0); }}},
         [] {}},
        // Invincible from 3 to 8, counter-ready lowered at the begin.
        {"dodge",
         [&] {
             EXPECT_FALSE(state->CheckFlag(STATE_FLAG_COUNTER_READY));
             EXPECT_FALSE(state->IsInvincible());
         },
         {{3.0f, [&] { EXPECT_FALSE(state->IsInvincible()); }},
          {4.0f, [&] { EXPECT_TRUE(state->IsInvincible()); }},
          {8.0f, [&] { EXPECT_TRUE(state->IsInvincible()); }},
          {9.0f, [&] { EXPECT_FALSE(state->IsInvincible()); }}},
         [&] { EXPECT_FALSE(state->IsInvincible()); }},
        // Invincible from the first frame to the end frame (30).
        {"shelter",
         [] {},
         {{1.0f, [&] { EXPECT_TRUE(state->IsInvincible()); }}, {30.0f, [&] { EXPECT_TRUE(state->IsInvincible()); }}},
         [&] { EXPECT_FALSE(state->IsInvincible()); }},
        // The barrier comes up when frame 2 is crossed, with level 1's eight hits.
        {"shield",
         [&] { EXPECT_FALSE(me->IsBarrierUp()); },
         {{2.0f, [&] { EXPECT_FALSE(me->IsBarrierUp()); }},
          {3.0f,
           [&] {
               EXPECT_TRUE(me->IsBarrierUp());
               EXPECT_EQ(me->GetBarrier()->GetHitsLeft(), 8);
               EXPECT_EQ(me->GetBarrier()->GetStrength(), 1.0f);
           }}},
         [&] { EXPECT_TRUE(me->IsBarrierUp()) << "the barrier outlives the action"; }},
        // Take-off at 300; on the ground a move line without take-off plays
        // the motion at 0.4 when the stick is not tilted.
        {"hop",
         [&] {
             EXPECT_FALSE(state->IsOnGround());
             EXPECT_FLOAT_EQ(me->GetPhysics()->GetVerticalVelocity(), 300.0f);
         },
         {},
         [] {}},
        {"walk",
         [&] { state->SetMotionRate(1.0f); },
         {{1.0f, [&] { EXPECT_FLOAT_EQ(state->GetMotionRate(), 0.4f); }}},
         [] {}},
        // With the dodge bit the still stick plays it at 0.05.
        {"walk",
         [&] {
             state->SetMotionRate(1.0f);
             state->SetDodgeBit(true);
         },
         {{1.0f, [&] { EXPECT_FLOAT_EQ(state->GetMotionRate(), 0.05f); }}},
         [&] { state->SetDodgeBit(false); }},
        // The automatic move adds its 120 forward on frame 5 only.
        {"dash",
         [&] { me->GetModel()->ClearMoveRequests(); },
         {{4.0f, [&] { EXPECT_EQ(me->GetModel()->GetForwardMove(), 0.0f); }},
          {5.0f, [&] { EXPECT_FLOAT_EQ(me->GetModel()->GetForwardMove(), 120.0f); }},
          {9.0f, [&] { EXPECT_FLOAT_EQ(me->GetModel()->GetForwardMove(), 120.0f); }}},
         [] {}},
        // An end of -1 is the action's end frame (30): 60 forward on every
        // frame from 20 on.
        {"rush",
         [&] { me->GetModel()->ClearMoveRequests(); },
         {{19.0f, [&] { EXPECT_EQ(me->GetModel()->GetForwardMove(), 0.0f); }},
          {20.0f, [&] { EXPECT_FLOAT_EQ(me->GetModel()->GetForwardMove(), 60.0f); }},
          {30.0f, [&] { EXPECT_FLOAT_EQ(me->GetModel()->GetForwardMove(), 660.0f); }}},
         [] {}},
        {"aim",
         [&] { activeCtrl()->SetTurnRate(1.0f); },
         {{1.0f, [&] { EXPECT_FLOAT_EQ(activeCtrl()->GetTurnRate(), 0.25f); }}},
         [] {}},
        // Half gravity from 2 to 8 is kept at the end; no gravity for the
        // whole action goes back to 1.
        {"glide",
         [&] { EXPECT_FLOAT_EQ(me->GetPhysics()->GetGravityScale(), 1.0f); },
         {{2.0f, [&] { EXPECT_FLOAT_EQ(me->GetPhysics()->GetGravityScale(), 1.0f); }},
          {3.0f, [&] { EXPECT_FLOAT_EQ(me->GetPhysics()->GetGravityScale(), 0.5f); }}},
         [&] { EXPECT_FLOAT_EQ(me->GetPhysics()->GetGravityScale(), 0.5f); }},
        {"hover",
         [] {},
         {{3.0f, [&] { EXPECT_EQ(me->GetPhysics()->GetGravityScale(), 0.0f); }}},
         [&] { EXPECT_FLOAT_EQ(me->GetPhysics()->GetGravityScale(), 1.0f); }},
        // Not pushable from 2 to 6.
        {"brace",
         [] {},
         {{1.0f, [&] { EXPECT_TRUE(state->IsPushable()); }},
          {3.0f, [&] { EXPECT_FALSE(state->IsPushable()); }},
          {8.0f, [&] { EXPECT_TRUE(state->IsPushable()); }}},
         [&] { EXPECT_TRUE(state->IsPushable()); }},
        // Mode 1 clears the model's flag 0 for the action's length.
        {"steady",
         [&] { EXPECT_EQ(me->GetModel()->GetFlags() & 1, 0); },
         {{3.0f, [&] { EXPECT_EQ(me->GetModel()->GetFlags() & 1, 0); }}},
         [&] { EXPECT_EQ(me->GetModel()->GetFlags() & 1, 1); }},
        // The guard state raises its flag while the action runs.
        {"guard",
         [&] { EXPECT_TRUE(state->CheckFlag(STATE_FLAG_STATE139)); },
         {{3.0f, [&] { EXPECT_TRUE(state->IsGuardOrCounterState()); }}},
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_action);
        me->GetPhysics()->SetGravityScale(1.0f);
        me->GetModel()->SetModelFlag0();
        state->SetFlag(STATE_FLAG_COUNTER_READY, true);
        state->SetFlag(STATE_FLAG_AIRBORNE, false);
        Run run = Make(me, c.m_action);
        ASSERT_NE(run.m_record, nullptr);
        EXPECT_FALSE(run.Begin());
        c.m_before();
        for (const Probe& probe : c.m_probes) {
            SCOPED_TRACE(probe.m_frame);
            EXPECT_FALSE(run.StepTo(probe.m_frame));
            probe.m_look();
        }
        run.End();
        c.m_after();
    }
}

// A motion the model cannot play ends its action in the begin pass; the
// motion line's end takes every attack entry of the action with it.
TEST_F(FighterLinesTest, AnUnplayableMotionEndsItsActionAndItsAttacks) {
    Run run = Make(m_fighter, "strike");
    EXPECT_TRUE(run.Begin());
    EXPECT_EQ(Slots(m_foe, m_fighter, Row("strike", 35)), 1) << "the attack's begin ran all the same";
    EXPECT_EQ(Entries(m_foe, m_fighter, run.m_record->m_raw), 1);
    run.End();
    EXPECT_EQ(Entries(m_foe, m_fighter, run.m_record->m_raw), 0);
}

// The death line kills the actor at its mark; an attack started by a dead
// actor registers nothing.
TEST_F(FighterLinesTest, TheDeathLineKillsAndTheDeadDoNotAttack) {
    TAcrCoreChara* enemy = m_arena->Place(m_fighterKind, 2, 200.0f, 0.0f, 0.0f, 0.0f, false, "line_fighter_enemy");
    ASSERT_TRUE(enemy->IsEnemy());
    Run collapse = Make(enemy, "collapse");
    collapse.Begin();
    collapse.StepTo(4.0f);
    EXPECT_FALSE(enemy->IsDead());
    collapse.StepTo(5.0f);
    EXPECT_TRUE(enemy->IsDead());
    collapse.End();
    // Its sword targets groups 2 and 3: the sample enemy's table.
    for (const char* name : {"sweep", "swing"}) {
        SCOPED_TRACE(name);
        Run attack = Make(enemy, name);
        attack.Begin();
        attack.StepTo(10.0f);
        EXPECT_EQ(Entries(m_foe, enemy, attack.m_record->m_raw), 0);
        attack.End();
    }
}

// Connected actors run the relayed action (its begin lowers their counter
// flag); the relaying actor is not asked again, nor others.
TEST_F(FighterLinesTest, TheRelayLineStartsTheActionOnConnectedActors) {
    TAcrCoreChara* child = m_arena->Place(m_fighterKind, 1, 0.0f, 0.0f, -200.0f, 0.0f, true, "line_child");
    TAcrCoreChara* grandchild = m_arena->Place(m_fighterKind, 1, 0.0f, 0.0f, -300.0f, 0.0f, true, "line_grandchild");
    TAcrCoreChara* loose = m_arena->Place(m_fighterKind, 1, 0.0f, 0.0f, -400.0f, 0.0f, true, "line_loose");
    static_cast<TAcrRoot<TActor>*>(m_fighter->GetActor())->AddChild(child->GetActor());
    static_cast<TAcrRoot<TActor>*>(child->GetActor())->AddChild(grandchild->GetActor());
    for (TAcrCoreChara* chara : {m_fighter, child, grandchild, loose})
        chara->GetState()->SetFlag(STATE_FLAG_COUNTER_READY, true);
    Run relay = Make(m_fighter, "relay");
    relay.Begin();
    EXPECT_FALSE(child->GetState()->CheckFlag(STATE_FLAG_COUNTER_READY));
    EXPECT_FALSE(grandchild->GetState()->CheckFlag(STATE_FLAG_COUNTER_READY));
    EXPECT_TRUE(loose->GetState()->CheckFlag(STATE_FLAG_COUNTER_READY)) << "not connected";
    relay.End();
    grandchild->GetActor()->Detach();
    child->GetActor()->Detach();
}

// The ignore-input line masks the pad's action buttons inside its window.
TEST_F(FighterLinesTest, TheIgnoreInputLineMasksThePadButtons) {
    m_fighter->SetControlPhase(CONTROL_PAD);
    auto* player = static_cast<TActorCtrlPlayer*>(m_fighter->GetCtrl());
    auto* pad = dynamic_cast<CPersonPad*>(player->GetPadCtrl()->GetPad());
    ASSERT_NE(pad, nullptr);
    auto enabled = [pad](int32_t b) { return (pad->GetButton(b).m_flags & PAD_BUTTON_ENABLED) != 0; };
    Run focus = Make(m_fighter, "focus");
    focus.Begin();
    focus.StepTo(2.0f);
    EXPECT_TRUE(enabled(0));
    focus.StepTo(3.0f);
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(15));
    EXPECT_TRUE(enabled(8)) << "the stick buttons are not action buttons";
    focus.StepTo(8.0f);
    EXPECT_TRUE(enabled(0));
    Run again = Make(m_fighter, "focus");
    again.Begin();
    again.StepTo(4.0f);
    EXPECT_FALSE(enabled(0));
    again.End();
    EXPECT_TRUE(enabled(0)) << "the end gives the buttons back";
}

// The end-term line ends its action once the shared end term's command is
// let go; a state id past the table is no state, whose handlers answer false.
TEST_F(FighterLinesTest, FlowLinesEndOnTheirTermAndIgnoreUnknownStates) {
    Run charge = Make(m_fighter, "charge");
    EXPECT_FALSE(charge.Begin());
    EXPECT_TRUE(charge.StepTo(1.0f)) << "square is not held";

    Run none = Make(m_fighter, "nostate");
    const auto* line = static_cast<const CAcnLineStateChange*>(none.m_record->m_lists[ACN_LIST_ALL].at(0));
    EXPECT_EQ(line->GetStateId(), ACN_STATE_NONE);
    EXPECT_FALSE(none.Begin());
    EXPECT_FALSE(none.StepTo(10.0f));
    none.End();
}

// The next line's link test: the candidate's cancel mask must share the
// label's bit, and the running frame must have reached the link frame (the
// end frame for -1). No label, no link.
TEST_F(FighterLinesTest, NextLinesLetLabelledActionsTakeOver) {
    CAcnManager* data = m_fighterKind.GetData();
    auto record = [data](const char* name) {
        AcnActionRecord* r = nullptr;
        EXPECT_TRUE(data->FindAction(vor::CalcNameHash(name), &r)) << name;
        return r;
    };
    AcnRunContext follow{};
    follow.m_action = record("follow");
    AcnRunContext stranger{};
    stranger.m_action = record("swing");
    ASSERT_NE(follow.m_action->m_cancelMask, 0u);
    struct Case {
        const char* m_running;
        const AcnRunContext* m_candidate;
        float m_frame;
        float m_endFrame;
        bool m_link;
    };
    const Case cases[] = {
        {"opener", &follow, 7.9f, 30.0f, false}, {"opener", &follow, 8.0f, 30.0f, true},
        {"opener", &stranger, 20.0f, 30.0f, false}, {"late", &follow, 29.0f, 30.0f, false},
        {"late", &follow, 30.0f, 30.0f, true},     {"loose", &follow, 30.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_running) + " at " + std::to_string(c.m_frame));
        const CAcnLine* next = record(c.m_running)->m_lists[ACN_LIST_LINK].at(0);
        EXPECT_EQ(next->CanLink(c.m_candidate, c.m_frame, c.m_endFrame), c.m_link);
    }
    float start = 0.0f, end = 0.0f;
    ASSERT_TRUE(record("opener")->m_lists[ACN_LIST_INPUT].at(0)->GetInputWindow(&start, &end));
    EXPECT_EQ(start, 2.0f);
    EXPECT_EQ(end, 6.0f);
    EXPECT_EQ(static_cast<const CAcnLineNext*>(record("loose")->m_lists[ACN_LIST_LINK].at(0))->GetLabelBit(), 0u);
}

// The attack row queries read the cells of their row type.
TEST(AttackRowQueries, ReadTheCellsOfTheirRowType) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Action\nrecord a\n"
                                  "row attack 2|2 9|9 1 0 0 0 0 0 0 0 4 0 0 0 0 7 0 0 0 0 0 0 0 0 0 0 1\n"
                                  "row attack35 3|3 -1|-1 1 5 0 0 0 0 27 0 0 0 0 0 0 0 0 0 0 0 1\n"
                                  "row push 1|1 2|2\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const uint8_t* record = data.FindRecordByName("a");
    const uint8_t* one = AcnFindRecordRow(record, 1, 0);
    const uint8_t* other = AcnFindRecordRow(record, 35, 0);
    const uint8_t* push = AcnFindRecordRow(record, 4, 0);
    float s = 0.0f, e = 0.0f;
    EXPECT_EQ(AcnAttackRowGetWeaponValue(one), 4);
    EXPECT_EQ(AcnAttackRowGetWeaponValue(other), 5);
    EXPECT_EQ(AcnAttackRowGetWeaponValue(push), 1);
    EXPECT_EQ(AcnAttackRowGetDamageKind(one), 1) << "7 maps to 1";
    EXPECT_EQ(AcnAttackRowGetDamageKind(other), 8) << "27 maps to 8";
    EXPECT_EQ(AcnAttackRowGetDamageKind(push), 0);
    EXPECT_TRUE(AcnAttackRowGetSourceFlag(one));
    EXPECT_TRUE(AcnAttackRowGetSourceFlag(other));
    EXPECT_FALSE(AcnAttackRowGetSourceFlag(push));
    ASSERT_TRUE(AcnAttackRowGetWindow(one, &s, &e));
    EXPECT_EQ(s, 2.0f);
    EXPECT_EQ(e, 9.0f);
    ASSERT_TRUE(AcnAttackRowGetWindow(other, &s, &e));
    EXPECT_EQ(s, 3.0f);
    EXPECT_EQ(e, -1.0f);
    EXPECT_FALSE(AcnAttackRowGetWindow(push, &s, &e));
}

// An end-term line names an end term of the data; data that names a missing
// one is refused whole, in an action or in another end term.
TEST(EndTermLines, DataNamingAMissingEndTermIsRefused) {
    const std::string terms = "chunk ActionEndTerm\nrecord held\nend EndRelKey #5FFD58E8\n";
    struct Case {
        const char* m_name;
        std::string m_text;
        bool m_loads;
    };
    const Case cases[] = {
        {"named", terms + "chunk Action\nrecord a\nrow termend held\n", true},
        {"missing", terms + "chunk Action\nrecord a\nrow termend gone\n", false},
        {"no name", terms + "chunk Action\nrecord a\nrow termend -\n", false},
        {"in an end term", terms + "record chained\nrow termend gone\nchunk Action\nrecord a\nrow anime a\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(CompileActionData(c.m_text, &bytes, &error)) << error;
        CAcnManager data;
        EXPECT_EQ(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())), c.m_loads);
        EXPECT_EQ(data.GetActionCount(), c.m_loads ? 1 : 0);
        EXPECT_EQ(data.GetEndTermCount(), c.m_loads ? 1 : 0);
    }
}

// At its end frame a motion line finishes its action, unless its motion
// loops (the frame wraps to 0, the total goes on) or a state-change line to
// state 84 cleared the record's "ends with its motion" flag.
TEST(MotionLines, TheMotionsEndFinishesTheActionUnlessItLoopsOrAStateKeepsIt) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Action\n"
                                  "record once\nrow anime once - 1.0|1.0 0 0\n"
                                  "record loop\nrow anime loop - 1.0|1.0 1 0\n"
                                  "record held\nrow anime held - 1.0|1.0 0 0\nrow statechange 0 84\n",
                                  &bytes, &error))
        << error;
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const struct {
        const char* m_name;
        bool m_finishes;
        float m_frameAfter;
    } cases[] = {{"once", true, 10.0f}, {"loop", false, 0.0f}, {"held", false, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(data.FindAction(vor::CalcNameHash(c.m_name), &record));
        record->SetEndFrame(10.0f);
        AcnRunContext context;
        context.Clear();
        context.m_action = record;
        const CAcnLine* anime = record->m_anime;
        ASSERT_NE(anime, nullptr);
        context.m_prevFrame = 8.0f;
        context.m_frame = context.m_total = 9.0f;
        EXPECT_FALSE(anime->OnFrame(record, &context)) << "before its end";
        context.m_prevFrame = 9.0f;
        context.m_frame = context.m_total = 10.0f;
        EXPECT_EQ(anime->OnFrame(record, &context), c.m_finishes);
        EXPECT_EQ(context.m_frame, c.m_frameAfter);
        EXPECT_EQ(context.m_total, 10.0f) << "the total never wraps";
    }
}

}  // namespace
