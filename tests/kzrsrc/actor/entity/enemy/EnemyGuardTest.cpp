// The enemy's guard and counter: which hits it may take with them (its
// parameter record's flag and chances, the front limit, its action's marker
// rows, its footing), the chances rolled on a seeded random source, the
// guard time's growth and end, the guard break, the guard counter and the
// counter uses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EnemyFixture.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAtMdl.h"

namespace {

// The rolls the entity makes, replayed from the same seed: how many of n
// pass a chance (a roll of rand() mod 100 below it).
int32_t PassesOfSeed(uint32_t seed, int32_t n, int32_t chance) {
    // This reseeds the shared random source and uses it up by n rolls, so a caller has to seed
    // again before its own trials. The counts match only while the entity makes exactly one roll
    // per trial.
    platform::win32::srand(seed);
    int32_t passes = 0;
    // The remainder runs from 0 to 99, so a chance of 0 passes no roll and a chance of 100 passes
    // each one.
    for (int32_t i = 0; i < n; ++i)
        if (platform::win32::rand() % 100 < chance) ++passes;
    return passes;
}

TEST_F(EnemyFixture, TheMarkedActionsAreFoundAtInit) {
    TAcrCoreEnemy* enemy = Enemy();
    const CAcnManager* data = m_enemyKind.GetData();
    const char* guards[] = {"guard_up", "guard_hold", "guard_break"};
    // Actions are numbered from 1 and the names from 0. Comparing record addresses proves that the
    // very record was found, not one with equal content.
    for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(enemy->GetGuardAction(n)->m_raw, data->FindRecordByName(guards[n - 1]));
    const char* counters[] = {"counter_start", "counter_wait", "counter_last", "counter_end"};
    for (int32_t n = 1; n <= 4; ++n)
        EXPECT_EQ(enemy->GetCounterAction(n)->m_raw, data->FindRecordByName(counters[n - 1]));
    EXPECT_EQ(enemy->GetGuardCounterAction()->m_raw, data->FindRecordByName("guard_counter"));
    EXPECT_EQ(enemy->GetCounterUses(), 3);
    // The rate is the uses left over the uses at the start, here 3 / 3.
    EXPECT_FLOAT_EQ(enemy->GetCounterUsesRate(), 1.0f);
    EXPECT_TRUE(IsRunning(enemy, "stance"));
}

// The tuning has a counter chance of 0, so a hit here is either guarded or taken. A boss is let
// off the limits on kind and hit type, but not the one on the angle.
TEST_F(EnemyFixture, AHitIsGuardedOnlyFromTheFrontOfAReadyEnemy) {
    enum Setup { NONE, NO_FLAG, NO_CHANCE, NO_PARAM, BOSS, BUSY, LEGS, ARM, AIRBORNE };
    struct Case {
        const char* m_name;
        float m_angle;  // of the attacker about the enemy's facing
        const char* m_action;
        Setup m_setup;
        bool m_guarded;
    };
    // 1.04 and 1.06 radians close in on a limit of about 60 degrees to the side of the enemy's
    // facing.
    const Case cases[] = {
        {"straight ahead", 0.0f, "swing", NONE, true},
        {"just inside the front limit", 1.04f, "swing", NONE, true},
        {"just outside it", 1.06f, "swing", NONE, false},
        {"from behind", 3.0f, "swing", NONE, false},
        {"a boss from behind", 3.0f, "swing", BOSS, false},
        {"kind 6", 0.0f, "kick6", NONE, false},
        {"kind 6 on a boss", 0.0f, "kick6", BOSS, true},
        {"hit type 1", 0.0f, "low", NONE, false},
        {"hit type 1 on a boss", 0.0f, "low", BOSS, true},
        {"may not guard", 0.0f, "swing", NO_FLAG, false},
        {"guard chance 0", 0.0f, "swing", NO_CHANCE, false},
        {"no parameter record", 0.0f, "swing", NO_PARAM, false},
        {"an action without the guard row", 0.0f, "swing", BUSY, false},
        {"legs broken", 0.0f, "swing", LEGS, false},
        {"right arm broken", 0.0f, "swing", ARM, false},
        {"in the air", 0.0f, "swing", AIRBORNE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        // The flag and chance cases change the shared parameter record, so each round starts from
        // a fresh one.
        m_param = MakeEnemyParamFixture();
        if (c.m_setup == NO_FLAG) m_param.m_flags = 0;
        if (c.m_setup == NO_CHANCE) m_param.m_guardChance = 0;
        m_record.m_bossMark = c.m_setup == BOSS ? 1 : 0;
        TAcrCoreEnemy* enemy = Enemy(c.m_setup != NO_PARAM);
        auto* state = static_cast<TAcrEnemyState*>(enemy->GetState());
        if (c.m_setup == BUSY) Run(enemy, "busy");
        if (c.m_setup == LEGS) state->SetBrokenParts(0x8);
        if (c.m_setup == ARM) state->SetBrokenParts(0x4);
        if (c.m_setup == AIRBORNE) state->SetAirborne();
        // Angle 0 is the enemy's facing, +z, so the sine goes to x and the cosine to z. At 1.04
        // the attacker stands near (259, 152), still 300 away.
        TAcrCoreChara* attacker = Attacker(300.0f * std::sin(c.m_angle), 300.0f * std::cos(c.m_angle));
        // The hit counts as received whether guarded or not; the guard state and the HP tell the
        // two apart.
        EXPECT_TRUE(Hit(attacker, enemy, c.m_action));
        EXPECT_EQ(enemy->GetGuardState() == TAcrCoreEnemy::GUARD_STARTED, c.m_guarded);
        EXPECT_EQ(Hp(enemy) == 100.0f, c.m_guarded) << "a guarded hit does no damage";
        // The enemy already counts as guarding although no guard action has started; StepGuard
        // does that.
        EXPECT_EQ(enemy->IsGuarding(), c.m_guarded);
    }
}

TEST_F(EnemyFixture, TheGuardChanceIsRolledOnTheSeededSource) {
    for (int32_t chance : {0, 30, 75, 100}) {
        SCOPED_TRACE(chance);
        m_param.m_guardChance = chance;
        TAcrCoreEnemy* enemy = Enemy();
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        const int32_t trials = 200;
        // Worked out before the trials, as it uses the same random source; the seeding below then
        // starts the entity on the same sequence.
        const int32_t expected = PassesOfSeed(77, trials, chance);
        platform::win32::srand(77);
        int32_t guarded = 0;
        for (int32_t i = 0; i < trials; ++i) {
            CDamageInfo hit(nullptr, attacker, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
            // The guard is asked directly, without the damage path, so the enemy loses no HP over
            // 200 trials.
            if (enemy->TryGuardHit(&hit)) {
                ++guarded;
                // The started guard is played out and then cleared. Left in a guard action, the
                // enemy would guard the next hit without a roll and the count would run ahead.
                enemy->StepGuard(0.0f);
                Run(enemy, "stance");
                enemy->ResetGuardAndCounter();
            }
        }
        EXPECT_EQ(guarded, expected);
        if (chance == 30) {
            // Chance 30 over 200 trials should pass about 60. The bounds catch a random source
            // gone wrong, which would mislead both counts alike.
            EXPECT_GT(guarded, 40) << "the seed passes about a third";
            EXPECT_LT(guarded, 80);
        }
    }
}

TEST_F(EnemyFixture, AGuardGrowsByItsGainUpToItsLimitAndEndsWhenItsTimeRunsOut) {
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    EXPECT_TRUE(Hit(attacker, enemy));
    EXPECT_FLOAT_EQ(enemy->GetGuardTime(), 30.0f) << "the start value outside a guard action";
    // A step of no time starts the guard action without using up any guard time.
    enemy->StepGuard(0.0f);
    EXPECT_TRUE(IsRunning(enemy, "guard_up")) << "guard action 1";
    // The state is a request that one step carries out and clears; the guard itself lives on in
    // its time.
    EXPECT_EQ(enemy->GetGuardState(), TAcrCoreEnemy::GUARD_NONE);
    // In a guard action no chance is rolled; each hit adds the gain. (Guard
    // action 2 has no guard counter to roll for.)
    m_param.m_guardChance = 0;
    // From 30 the gain of 20 gives 50, 70 and 90; the fourth hit would make 110 and is held at the
    // limit of 90.
    for (float expected : {50.0f, 70.0f, 90.0f, 90.0f}) {
        Run(enemy, "guard_hold");
        EXPECT_TRUE(Hit(attacker, enemy));
        EXPECT_FLOAT_EQ(enemy->GetGuardTime(), expected);
        enemy->StepGuard(0.0f);
        // A hit taken in guard action 2 plays guard action 1 again.
        EXPECT_TRUE(IsRunning(enemy, "guard_up"));
    }
    EXPECT_FLOAT_EQ(Hp(enemy), 100.0f);
    // Out of its guard action with time left, it goes back to guard action 2.
    Run(enemy, "stance");
    // One sixtieth of a second is one frame, so 90 becomes 89.
    enemy->StepGuard(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(enemy->GetGuardTime(), 89.0f);
    EXPECT_TRUE(IsRunning(enemy, "guard_hold"));
    // The time counts down in frames of 60 a second, and the guard ends.
    enemy->StepGuard(88.0f / 60.0f);
    // 89 less 88 leaves one frame, which is still a guard; the next frame brings the time to 0 and
    // ends it.
    EXPECT_TRUE(enemy->IsGuarding());
    enemy->StepGuard(1.0f / 60.0f);
    EXPECT_FALSE(enemy->IsGuarding());
    EXPECT_FLOAT_EQ(enemy->GetGuardTime(), 0.0f);
    // Not ready (in the air), the time stands still.
    Run(enemy, "stance");
    // Back in the stance the chance is rolled again, so it has to be restored from 0 for a new
    // guard to start.
    m_param.m_guardChance = 100;
    EXPECT_TRUE(Hit(attacker, enemy));
    enemy->StepGuard(0.0f);
    enemy->GetState()->SetAirborne();
    // Ten frames pass in the air and the new guard keeps its full 30.
    enemy->StepGuard(10.0f / 60.0f);
    EXPECT_FLOAT_EQ(enemy->GetGuardTime(), 30.0f);
}

TEST_F(EnemyFixture, AFlaggedHitBreaksARunningGuardAndIsTakenOtherwise) {
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    // Not guarding yet: the flagged hit gets through.
    EXPECT_TRUE(Hit(attacker, enemy, "crush", 35));
    // The guard chance is 100 here, so it is the row's flag and not a failed roll that lets the
    // hit through.
    EXPECT_EQ(enemy->GetGuardState(), TAcrCoreEnemy::GUARD_NONE);
    EXPECT_FALSE(IsRunning(enemy, "guard_break"));
    EXPECT_TRUE(Hit(attacker, enemy));
    enemy->StepGuard(0.0f);
    ASSERT_TRUE(IsRunning(enemy, "guard_up"));
    EXPECT_TRUE(Hit(attacker, enemy, "crush", 35));
    // The break shows at once in the state and ends the guard; its action waits for the next step.
    EXPECT_EQ(enemy->GetGuardState(), TAcrCoreEnemy::GUARD_BROKEN);
    EXPECT_FALSE(enemy->IsGuarding());
    // Any mode other than 0 would do: it makes the reset by the break visible.
    enemy->GetCtrl()->SetMode(4);
    enemy->StepGuard(0.0f);
    EXPECT_TRUE(IsRunning(enemy, "guard_break")) << "guard action 3";
    EXPECT_EQ(enemy->GetCtrl()->GetMode(), 0);
    EXPECT_EQ(enemy->GetGuardState(), TAcrCoreEnemy::GUARD_NONE);
}

TEST_F(EnemyFixture, TheGuardCounterTakesHalfOrThirtyPercentByTheEnemyId) {
    struct Case {
        int32_t m_id;
        int32_t m_chance;
    };
    // The ids sit on both sides of each edge: 231 to 235 is the range with 50, and its neighbours
    // 230 and 236 have 30.
    const Case cases[] = {{230, 30}, {231, 50}, {235, 50}, {236, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_id);
        m_record.m_spawnNumber = c.m_id;
        TAcrCoreEnemy* enemy = Enemy();
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        const int32_t trials = 100;
        const int32_t expected = PassesOfSeed(5, trials, c.m_chance);
        platform::win32::srand(5);
        int32_t counters = 0;
        for (int32_t i = 0; i < trials; ++i) {
            // In a guard action the guard itself needs no roll, so the single roll of each trial
            // is the guard counter's.
            Run(enemy, "guard_up");
            CDamageInfo hit(nullptr, attacker, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
            // The hit is stopped either way; the roll decides between a longer guard and a guard
            // counter.
            ASSERT_TRUE(enemy->TryGuardHit(&hit));
            if (enemy->GetGuardState() == TAcrCoreEnemy::GUARD_COUNTER) {
                ++counters;
                // The guard counter takes the place of the guard, so no guard time may remain.
                EXPECT_FLOAT_EQ(enemy->GetGuardTime(), 0.0f);
                enemy->StepGuard(0.0f);
                EXPECT_TRUE(IsRunning(enemy, "guard_counter"));
            } else {
                enemy->StepGuard(0.0f);
            }
            // Clears the time gained, so that each trial meets the enemy in the same condition.
            enemy->ResetGuardAndCounter();
        }
        EXPECT_EQ(counters, expected);
    }
}

TEST_F(EnemyFixture, CountersUseTheirUsesAndTheLastEndsWithCounterAction3) {
    m_param.m_counterChance = 100;
    // With guarding off, a hit that is not countered has to cost HP, which the last check relies
    // on.
    m_param.m_guardChance = 0;
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    struct Step {
        int32_t m_uses;
        float m_time;
        int32_t m_state;
        const char* m_action;  // after the step
    };
    // Outside a guard action each counter starts its time afresh.
    const Step steps[] = {
        {2, 40.0f, TAcrCoreEnemy::COUNTER_STARTED, "counter_start"},
        {1, 40.0f, TAcrCoreEnemy::COUNTER_STARTED, "counter_start"},
        {0, 0.0f, TAcrCoreEnemy::COUNTER_LAST, "counter_last"},
    };
    // The use is spent by the hit, before the step. The second counter shows 40 again and not 40 +
    // 25 = 65, and the last one has no time at all, as it goes straight to its closing action.
    for (const Step& s : steps) {
        EXPECT_TRUE(Hit(attacker, enemy));
        EXPECT_EQ(enemy->GetCounterUses(), s.m_uses);
        EXPECT_FLOAT_EQ(enemy->GetCounterTime(), s.m_time);
        EXPECT_EQ(enemy->GetCounterState(), s.m_state);
        EXPECT_FLOAT_EQ(enemy->GetCounterUsesRate(), s.m_uses / 3.0f);
        enemy->StepCounter(0.0f);
        EXPECT_TRUE(IsRunning(enemy, s.m_action));
        EXPECT_FLOAT_EQ(Hp(enemy), 100.0f);
    }
    EXPECT_EQ(enemy->GetCtrl()->GetMode(), 0) << "the last counter plays after mode 0";
    // Without uses the next hit is taken.
    EXPECT_TRUE(Hit(attacker, enemy));
    EXPECT_LT(Hp(enemy), 100.0f);
}

TEST_F(EnemyFixture, ACounterRunsItsTimeAndEndsWithCounterAction4) {
    m_param.m_counterChance = 100;
    m_param.m_guardChance = 0;
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    EXPECT_TRUE(Hit(attacker, enemy));
    enemy->StepCounter(0.0f);
    ASSERT_TRUE(IsRunning(enemy, "counter_start"));
    // Ten frames off the 40 leave 30, and a running counter action is not interrupted.
    enemy->StepCounter(10.0f / 60.0f);
    EXPECT_FLOAT_EQ(enemy->GetCounterTime(), 30.0f);
    EXPECT_TRUE(IsRunning(enemy, "counter_start")) << "still a counter action";
    Run(enemy, "stance");
    // Another ten leave 20. The enemy had fallen back to its stance, so the step puts it into the
    // waiting action.
    enemy->StepCounter(10.0f / 60.0f);
    EXPECT_TRUE(IsRunning(enemy, "counter_wait")) << "counter action 2 again";
    enemy->StepCounter(20.0f / 60.0f);
    EXPECT_TRUE(IsRunning(enemy, "counter_end")) << "the time ran out";
    // Waiting in counter action 2 without time also ends it.
    Run(enemy, "counter_wait");
    // The time is already 0, so even a step of no length has to end the wait.
    enemy->StepCounter(0.0f);
    EXPECT_TRUE(IsRunning(enemy, "counter_end"));
}

TEST_F(EnemyFixture, ACounterIsRefusedWithoutChanceUsesOrItsRowAndFromBehind) {
    enum Setup { NONE, NO_CHANCE, NO_USES, BUSY, BEHIND, NO_PARAM };
    struct Case {
        const char* m_name;
        Setup m_setup;
        bool m_countered;
    };
    const Case cases[] = {
        {"ready", NONE, true},           {"chance 0", NO_CHANCE, false}, {"no uses", NO_USES, false},
        {"no counter row", BUSY, false}, {"from behind", BEHIND, false}, {"no parameter record", NO_PARAM, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        m_param = MakeEnemyParamFixture();
        // Guarding is off, so a refused counter shows as lost HP instead of turning into a guard.
        m_param.m_guardChance = 0;
        m_param.m_counterChance = c.m_setup == NO_CHANCE ? 0 : 100;
        if (c.m_setup == NO_USES) m_param.m_counterUses = 0;
        TAcrCoreEnemy* enemy = Enemy(c.m_setup != NO_PARAM);
        if (c.m_setup == BUSY) Run(enemy, "busy");
        TAcrCoreChara* attacker = Attacker(0.0f, c.m_setup == BEHIND ? -300.0f : 300.0f);
        EXPECT_TRUE(Hit(attacker, enemy));
        EXPECT_EQ(enemy->GetCounterState() == TAcrCoreEnemy::COUNTER_STARTED, c.m_countered);
        EXPECT_EQ(Hp(enemy) == 100.0f, c.m_countered);
    }
}

TEST_F(EnemyFixture, WithOneUseTheFirstCounterIsTheLast) {
    // The guard chance stays at 100, yet the hit is countered: the counter is tried before the
    // guard.
    m_param.m_counterChance = 100;
    m_param.m_counterUses = 1;
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
    EXPECT_TRUE(Hit(attacker, enemy));
    EXPECT_EQ(enemy->GetCounterState(), TAcrCoreEnemy::COUNTER_LAST);
    EXPECT_FLOAT_EQ(enemy->GetCounterTime(), 0.0f);
    enemy->StepCounter(0.0f);
    EXPECT_TRUE(IsRunning(enemy, "counter_last"));
    EXPECT_EQ(enemy->GetCtrl()->GetMode(), 0);
}

TEST_F(EnemyFixture, ThePulseRisesToThreeAndBackOnceASecondOnlyInGameControl) {
    TAcrCoreEnemy* enemy = Enemy();
    // The pointer is kept over the updates and reads the model's current colour each time.
    const float* colour = enemy->GetModel()->GetMaterialColour();
    enemy->StartPulse();
    EXPECT_TRUE(enemy->IsPulsing());
    struct Step {
        float m_dt;
        float m_k;
    };
    // k = 2 sin(3.14 phase) + 1 with the phase in seconds, wrapped at 1.
    const Step steps[] = {{0.25f, 2.0f * std::sin(3.14f * 0.25f) + 1.0f},
                          {0.25f, 2.0f * std::sin(3.14f * 0.5f) + 1.0f},
                          {0.25f, 2.0f * std::sin(3.14f * 0.75f) + 1.0f},
                          {0.5f, 2.0f * std::sin(3.14f * 0.25f) + 1.0f}};
    // The factor goes to about 2.41, 3.0 and 2.41; the last step takes the phase from 0.75 to
    // 1.25, which wraps to 0.25 and gives 2.41 again. The fourth component stays at 1.
    for (const Step& s : steps) {
        // The frame time has to be set by running a root task before Update, which advances the
        // phase by it.
        EnemyFrameTime(s.m_dt);
        enemy->Update();
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(colour[i], s.m_k, 1e-5f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
    EXPECT_NEAR(enemy->GetPulsePhase(), 0.25f, 1e-6f);
    // Out of game control the pulse stops and the colour is white again.
    m_hud.Set(0);
    enemy->Update();
    EXPECT_FALSE(enemy->IsPulsing());
    EXPECT_FLOAT_EQ(enemy->GetPulsePhase(), 0.0f);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], 1.0f);
    // A dead enemy stops pulsing too.
    m_hud.Set(1);
    // The pulse was stopped above and does not resume by itself when the variable returns to 1.
    enemy->StartPulse();
    enemy->GetState()->SetDead(true);
    enemy->Update();
    EXPECT_FALSE(enemy->IsPulsing());
}

TEST_F(EnemyFixture, AKnockBackShakesTheModelAlongTheHit) {
    TAcrCoreEnemy* enemy = Enemy();
    const float contact[3] = {};
    // The length is 5, so the direction becomes (0.6, 0, 0.8) before it is scaled by 4.5, giving
    // 2.7 and 3.6. An input of another length must not change the strength.
    const float direction[3] = {3.0f, 0.0f, 4.0f};
    enemy->KnockBack(contact, direction);
    ASSERT_NE(enemy->GetModel()->GetAtModel(), nullptr);
    const float* shake = enemy->GetModel()->GetAtModel()->GetVibration();
    EXPECT_FLOAT_EQ(shake[0], 0.6f * 4.5f);
    EXPECT_FLOAT_EQ(shake[1], 0.0f);
    EXPECT_FLOAT_EQ(shake[2], 0.8f * 4.5f);
}

}  // namespace
