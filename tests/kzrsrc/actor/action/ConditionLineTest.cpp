// The sample data's one action per condition, asked on real characters as
// the action component asks: an action may start, or a waiting request go
// ahead, only while every condition line of its list answers true. Each row
// of the table sets the world up and says whether the action is allowed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "../HitArena.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrEnemyState.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "win32/Win32Crt.h"

namespace {

// Every test gets one character at the origin with a spawn record of 100 out of 100 hit points. A
// test changes the record, state, control or physics in place and then asks Allowed, which builds
// a new context each time, so only the character and the world carry over from one question to the
// next.
class ConditionLines : public ::testing::Test {
protected:
    void SetUp() override {
        m_kind = std::make_unique<HitArenaKind>("condition_kind", SampleActionDataSource("conditions"));
        m_record.m_maxHp = m_record.m_hp = 100.0f;
        m_chara = m_arena.Place(*m_kind, 2, 0.0f, 0.0f, 0.0f);
        // The character reads the record through this pointer: rows of the table change
        // m_record.m_spawnNumber later and expect another answer without setting the record again.
        m_chara->SetSpawnRecord(&m_record);
    }
    void TearDown() override {
        // m_record is declared last and so destroyed first, before the arena that placed the
        // character. The pointer is cleared while both still exist.
        m_chara->SetSpawnRecord(nullptr);
        // The lottery tests reseed a shared generator. Seed 1 is the C runtime's starting state,
        // so the next test does not inherit their sequence.
        platform::win32::srand(1);
    }

    // Whether the action is allowed: its start tests, then its wait tests,
    // asked with a fresh run context of the actor (marks as given) and the
    // proc it would follow.
    bool Allowed(const char* action, uint8_t marks = 0, CAcnProc* from = nullptr) {
        AcnActionRecord* record = nullptr;
        EXPECT_TRUE(m_kind->GetData()->FindAction(vor::CalcNameHash(action), &record)) << action;
        // EXPECT_TRUE only records the failure and goes on, so an unknown action name has to leave
        // here before the record is dereferenced.
        if (record == nullptr) return false;
        AcnRunContext context;
        context.Clear();
        context.m_action = record;
        context.m_entity = m_chara;
        context.m_marks = marks;
        // The first line that refuses decides. Both passes hand their lines the same context and
        // the same followed proc.
        for (const CAcnLine* line : record->m_lists[ACN_LIST_START])
            if (!line->CanStart(&context, from)) return false;
        for (const CAcnLine* line : record->m_lists[ACN_LIST_RUN])
            if (!line->CanRun(&context, from)) return false;
        // An action whose two lists are empty also ends up here, so a row expecting true shows
        // only that nothing refused, while a row expecting false shows that a condition was really
        // asked.
        return true;
    }

    HitArena m_arena;
    std::unique_ptr<HitArenaKind> m_kind;
    TAcrCoreChara* m_chara = nullptr;
    EnemySpawnRecord m_record{};
};

TEST_F(ConditionLines, EachConditionHoldsOrRefusesItsActionAsTheActorStands) {
    TAcrState* state = m_chara->GetState();
    TAcrCtrl* ctrl = m_chara->GetCtrl();
    TAcrPhysics* physics = m_chara->GetPhysics();
    auto* enemyState = static_cast<TAcrEnemyState*>(state);
    // Stands for the action being followed. Rows write its frame total and hit mark by reference,
    // and only rows that pass &running let the condition see them.
    CAcnProc running;
    running.m_context.Clear();
    const std::function<void()> none = [] {};
    struct Case {
        const char* m_what;
        const char* m_action;
        std::function<void()> m_setup;
        // These marks go into the context of the action being asked, whereas the hit mark of a
        // followed action sits in the context of m_from.
        uint8_t m_marks;
        CAcnProc* m_from;
        bool m_allowed;
    };
    // The rows share one character and nothing is undone between them, so their order matters. A
    // row with the empty setup stands on what came before: "part 0 lost" needs the broken bit set
    // by the row above it, and "nor drive" still has spawn number 5. The lottery's expected value
    // is worked out while the table is built, and its setup seeds 7 again so that the line draws
    // the same roll.
    const std::vector<Case> cases = {
        {"ten frames run", "t_pass_frame", [&] { running.m_context.m_total = 10.0f; }, 0, &running, true},
        {"nine frames run", "t_pass_frame", [&] { running.m_context.m_total = 9.0f; }, 0, &running, false},
        {"no action to follow", "t_pass_frame", none, 0, nullptr, false},
        {"the followed action hit", "t_hit_attack", [&] { running.m_context.SetMark(ACN_MARK_HIT, true); }, 0, &running, true},
        {"it did not hit", "t_hit_attack", [&] { running.m_context.SetMark(ACN_MARK_HIT, false); }, 0, &running, false},
        {"asked inside the window", "t_input_cool", none, ACN_MARK_INSIDE_WINDOW, nullptr, true},
        {"asked outside it", "t_input_cool", none, 0, nullptr, false},
        {"no impurity", "t_impurity", none, 0, nullptr, false},
        {"no pad: no tilt below", "t_move_less", none, 0, nullptr, false},
        {"no pad: no tilt", "t_move_more", none, 0, nullptr, false},
        // Only an actor without a drive form is asked whether it rages.
        {"no drive form, calm", "t_berserk", none, 0, nullptr, false},
        {"no drive form, raging", "t_berserk", [&] { MakeActorBerserk(state); }, 0, nullptr, true},
        {"a kind with a drive form, raging", "t_berserk", [&] { m_record.m_spawnNumber = 226; }, 0, nullptr, false},
        {"on the ground", "t_ground", [&] { state->SetFlag(STATE_FLAG_AIRBORNE, false); }, 0, nullptr, true},
        {"in the air", "t_ground", [&] { state->SetFlag(STATE_FLAG_AIRBORNE, true); }, 0, nullptr, false},
        {"against a wall", "t_wall", [&] { physics->SetSurfaceBits(0x800); }, 0, nullptr, true},
        {"a wall of the other kind", "t_wall", [&] { physics->SetSurfaceBits(0x2); }, 0, nullptr, true},
        {"off the wall", "t_wall", [&] { physics->SetSurfaceBits(0x20); }, 0, nullptr, false},
        {"where it may wall-jump", "t_wall_jump", none, 0, nullptr, true},
        {"where it may not", "t_wall_jump", [&] { physics->SetSurfaceBits(0x802); }, 0, nullptr, false},
        {"a second jump always", "t_second_jump", none, 0, nullptr, true},
        {"no pad: no sub button held", "t_hold_sub", none, 0, nullptr, false},
        {"no pad: none released", "t_release_sub", none, 0, nullptr, false},
        {"a lottery of 50 below 50", "t_lottery", [] { platform::win32::srand(7); }, 0, nullptr,
         ((platform::win32::srand(7), platform::win32::rand()) >> 8) % 100 < 50},
        {"part 0 whole", "t_parts_exist", [&] { enemyState->SetBrokenParts(0); }, 0, nullptr, true},
        {"part 0 broken", "t_parts_exist", [&] { enemyState->SetBrokenParts(1); }, 0, nullptr, false},
        {"part 0 lost", "t_parts_loss", none, 0, nullptr, true},
        {"part 0 back", "t_parts_loss", [&] { enemyState->SetBrokenParts(2); }, 0, nullptr, false},
        {"a controller without pad lets it squash", "t_squash", none, 0, nullptr, true},
        {"no weapon caught", "t_recovery_boom", none, 0, nullptr, false},
        {"no target", "t_pull_angle", none, 0, nullptr, false},
        {"the time scale is never locked", "t_target_throw", none, 0, nullptr, true},
        {"outside the window", "t_wpn_lv_final", none, 0, nullptr, false},
        {"no final level", "t_wpn_lv_final", none, ACN_MARK_INSIDE_WINDOW, nullptr, false},
        {"in mode 2", "t_start_dead", [&] { ctrl->SetMode(2); }, 0, nullptr, true},
        {"in another mode", "t_start_dead", [&] { ctrl->SetMode(0); }, 0, nullptr, false},
        {"no weapon out", "t_start_boom", none, 0, nullptr, true},
        {"no recent hit", "t_continue_hit", none, 0, nullptr, false},
        {"never by itself", "t_wpn_lv_failed", none, ACN_MARK_INSIDE_WINDOW, nullptr, false},
        {"an enemy that cannot rage has no ecstasy", "t_ecstasy", [&] { m_record.m_spawnNumber = 5; }, 0, nullptr, false},
        {"nor drive", "t_dd", none, 0, nullptr, false},
        {"no final level: a clear flag passes", "t_cool_combo", none, ACN_MARK_INSIDE_WINDOW, nullptr, true},
        {"placement code 123", "t_box", [&] { m_record.m_spawnNumber = 123; }, 0, nullptr, true},
        {"placement code 127", "t_box", [&] { m_record.m_spawnNumber = 127; }, 0, nullptr, false},
        {"the running action has no window", "t_underground", none, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + ": " + c.m_what);
        // The setup has to come right before the question: the lottery row holds only if no other
        // roll is drawn in between.
        c.m_setup();
        EXPECT_EQ(Allowed(c.m_action, c.m_marks, c.m_from), c.m_allowed);
    }
}

TEST_F(ConditionLines, ALotteryOfFiftyAllowsTheRollsBelowFifty) {
    // The roll is (rand() >> 8) mod 100: 0 to 27 come up twice as often as
    // the rest, so 78 of 128 rolls lie below 50.
    platform::win32::srand(12345);
    int32_t allowed = 0;
    // The generator is seeded once above and runs on from call to call, so the 400 questions use
    // successive rolls and not the same one.
    for (int32_t i = 0; i < 400; ++i) allowed += Allowed("t_lottery") ? 1 : 0;
    // In integers 400 * 78 is 31200, and divided by 128 that gives 243, so counts from 213 to 273
    // pass.
    EXPECT_NEAR(allowed, 400 * 78 / 128, 30);
    platform::win32::srand(12345);
    for (int32_t i = 0; i < 50; ++i) {
        platform::win32::srand(static_cast<uint32_t>(i));
        const bool below = (platform::win32::rand() >> 8) % 100 < 50;
        // The roll taken by hand has moved the generator on. The same seed brings it back, so the
        // line draws the same first roll.
        platform::win32::srand(static_cast<uint32_t>(i));
        EXPECT_EQ(Allowed("t_lottery"), below) << i;
    }
}

TEST_F(ConditionLines, AnEndConditionWithoutPadEndsItsActionOnTheFirstFrame) {
    AcnActionRecord* record = nullptr;
    ASSERT_TRUE(m_kind->GetData()->FindAction(vor::CalcNameHash("t_end_rel_key"), &record));
    // There must be exactly one line, because the last step asks element 0 alone.
    ASSERT_EQ(record->m_lists[ACN_LIST_FRAME].size(), 1u);
    AcnRunContext context;
    context.Clear();
    context.m_action = record;
    context.m_entity = m_chara;
    // The line is asked directly on the cleared context, with no frame advanced before it. A true
    // answer from OnFrame is how it ends the action.
    EXPECT_TRUE(record->m_lists[ACN_LIST_FRAME][0]->OnFrame(record, &context));
}

}  // namespace
