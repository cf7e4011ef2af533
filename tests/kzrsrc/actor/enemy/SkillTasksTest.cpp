// The skill tasks on characters: the barrier absorbs a number of hits by
// its level, breaks after 12.5 seconds and hides while its character is out
// of play; the mirage clone repeats its owner four frames late, 50 units
// behind, for the mirage's time.
#include <gtest/gtest.h>

#include <cmath>

#include "ActorEntryHook.h"
#include "EnemyFixture.h"
#include "SkillTasks.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace {

// Checks two skill tasks, a barrier that absorbs hits and a clone that trails its owner, first the
// barrier alone and then both through characters. The lone tests call OnHit directly or step a
// recorder root; the fixture tests go through the character, whose UpdateSkillTasks carries the
// play state and control phase on to the tasks. The clone is looked up through a hook that answers
// with the static s_clone, so both must be set before StartMirage can succeed.
TEST(SkillBarrier, TheLevelSetsTheHitsItAbsorbs) {
    struct Case {
        int32_t m_level;
        int32_t m_absorbed;  // before the hit that breaks it; -1: never breaks
    };
    // Levels 0 to 2 absorb 5 + 2 * level hits, level 7 gets no more than level 2, and -1 has no
    // limit. At level 0 five calls return true and the sixth returns false, which leaves the count
    // at 5.
    for (const Case& c : {Case{0, 5}, Case{1, 7}, Case{2, 9}, Case{7, 9}, Case{-1, -1}}) {
        SCOPED_TRACE(c.m_level);
        TSkillBarrier barrier(nullptr);
        EXPECT_FALSE(barrier.OnHit()) << "an idle barrier takes nothing";
        barrier.Start(c.m_level, 1.0f);
        EXPECT_TRUE(barrier.IsUp());
        int32_t absorbed = 0;
        while (absorbed < 100 && barrier.OnHit()) ++absorbed;
        // An unlimited barrier is stopped by the loop's own bound of 100.
        EXPECT_EQ(absorbed, c.m_absorbed < 0 ? 100 : c.m_absorbed);
        if (c.m_absorbed < 0) continue;
        EXPECT_EQ(barrier.GetBarrierState(), BARRIER_BREAKING) << "the last hit is taken and breaks it";
        EXPECT_FALSE(barrier.OnHit());
    }
}

TEST(SkillBarrier, ItBreaksAfterTwelveAndAHalfSecondsAndSleepsWhileSuspended) {
    auto* root = new testsupport::EventRecorder;
    auto* barrier = static_cast<TSkillBarrier*>(root->AddChild(new TSkillBarrier(nullptr)));
    root->RunRoot(0.5f);  // the first run starts it
    barrier->Start(1, 1.0f);
    barrier->Suspend();
    EXPECT_TRUE(barrier->IsUp());
    EXPECT_FALSE(barrier->IsShown());
    EXPECT_FALSE(barrier->OnHit()) << "a suspended barrier takes no hits";
    // 20 seconds, longer than the barrier's whole life, so counting suspended time would have
    // broken it before the resume.
    for (int i = 0; i < 40; ++i) root->RunRoot(0.5f);
    EXPECT_EQ(barrier->GetActiveTime(), 0.0f) << "no time passes while suspended";
    barrier->Resume();
    EXPECT_TRUE(barrier->IsShown());
    for (int i = 0; i < 25; ++i) root->RunRoot(0.5f);  // 12.5 s = 750 frames
    EXPECT_EQ(barrier->GetBarrierState(), BARRIER_ACTIVE);
    // At exactly 12.5 s the barrier still stands; this run takes it past the limit and through
    // breaking to idle.
    root->RunRoot(0.5f);
    EXPECT_EQ(barrier->GetBarrierState(), BARRIER_IDLE) << "broken and idle again";
    EXPECT_FALSE(barrier->IsUp());
    delete root;
}

struct SkillTaskFixture : EnemyFixture {
    void TearDown() override {
        // Hook and clone are cleared before the base teardown, so a lookup made from then on
        // cannot return this test's actor.
        SetActorEntryHook(nullptr);
        s_clone = nullptr;
        EnemyFixture::TearDown();
    }
    // The clone is found under any name asked for.
    static TActor* FindClone(const CHash&, int32_t) { return s_clone; }
    // Static because FindClone has no fixture object to read it from.
    static TActor* s_clone;
};
TActor* SkillTaskFixture::s_clone = nullptr;

TEST_F(SkillTaskFixture, TheBarrierRefusesHitsUntilItBreaks) {
    m_param.m_flags = 0;  // no guard takes the hits instead
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* attacker = Attacker(0.0f, 200.0f);
    EXPECT_FALSE(enemy->IsBarrierUp());
    ASSERT_TRUE(enemy->StartBarrierEffect(0, 1.0f));
    EXPECT_TRUE(enemy->IsBarrierUp());
    const float hp = Hp(enemy);
    for (int i = 0; i < 5; ++i) {
        // Starts as the opposite of the expected answer, so a call that left it unset would fail
        // the check.
        bool taken = true;
        Apply(attacker, enemy, "swing", &taken);
        EXPECT_FALSE(taken) << i;
    }
    EXPECT_EQ(Hp(enemy), hp);
    bool taken = false;
    Apply(attacker, enemy, "swing", &taken);
    EXPECT_TRUE(taken) << "the sixth hit breaks through";
    EXPECT_LT(Hp(enemy), hp);
}

TEST_F(SkillTaskFixture, TheBarrierHidesWhileItsCharacterIsOutOfPlay) {
    TAcrCoreEnemy* enemy = Enemy();
    enemy->SetControlPhase(CONTROL_AI);
    enemy->StartBarrierEffect(2, 1.0f);
    enemy->UpdateSkillTasks();
    EXPECT_TRUE(enemy->GetBarrier()->IsShown());
    m_hud.Set(0);
    enemy->UpdateSkillTasks();
    EXPECT_FALSE(enemy->GetBarrier()->IsShown());
    EXPECT_TRUE(enemy->IsBarrierUp()) << "hidden, not gone";
    m_hud.Set(1);
    enemy->UpdateSkillTasks();
    EXPECT_TRUE(enemy->GetBarrier()->IsShown());
    // The second way out of play: the hud is on again, but the character has left the AI phase.
    // Either condition alone hides the barrier.
    enemy->SetControlPhase(CONTROL_ANIM);
    enemy->UpdateSkillTasks();
    EXPECT_FALSE(enemy->GetBarrier()->IsShown());
}

TEST_F(SkillTaskFixture, TheMirageCloneFollowsItsOwnerFourFramesLate) {
    TAcrCoreChara* owner = m_arena.Place(m_enemyKind, 2, 100.0f, 0.0f, 200.0f, 1.5707964f);
    owner->GetActor()->SetPosition(100.0f, 0.0f, 200.0f);
    owner->GetActor()->SetRotation(0.0f, 1.5707964f, 0.0f);
    EXPECT_FALSE(owner->StartMirage()) << "no clone actor: no manager";
    // Placed at the origin, away from the owner, so the checks after Init prove that the clone was
    // moved.
    TAcrCoreChara* clone = m_arena.Place(m_enemyKind, 2, 0.0f, 0.0f, 0.0f);
    s_clone = clone->GetActor();
    // Static, so its address stays good until TearDown removes the hook.
    static const ActorEntryHook hook = {nullptr, FindClone};
    SetActorEntryHook(&hook);
    ASSERT_TRUE(owner->StartMirage());
    EXPECT_EQ(owner->GetMirageTimer(), 30.0f);
    EXPECT_FALSE(owner->StartMirage()) << "one at a time";
    TSkillMirage* mirage = owner->GetMirage();
    ASSERT_NE(mirage, nullptr);
    EXPECT_TRUE(mirage->IsCloneAlive());

    // Called by hand, since no task tree runs frames here. The owner at x 100 faces +x, so 50
    // units behind it is x 50 with z unchanged.
    mirage->Init();
    EXPECT_TRUE(clone->GetStrategy()->IsMirage());
    EXPECT_TRUE(clone->GetStrategy() == mirage->GetCloneStrategy());
    const float* at = s_clone->GetPosition();
    EXPECT_NEAR(at[0], 50.0f, 1e-3f) << "50 units behind an owner facing +x";
    EXPECT_NEAR(at[2], 200.0f, 1e-3f);
    EXPECT_NEAR(s_clone->GetRotation()[1], 1.5707964f, 1e-6f);

    // The owner walks 10 units a frame along z; the clone keeps to the spot
    // the owner held four frames before (its offset shrinks past 70 units).
    for (int frame = 1; frame <= 8; ++frame) {
        owner->GetActor()->SetPosition(100.0f, 0.0f, 200.0f + 10.0f * frame);
        mirage->Update();
    }
    // The history is a ring: the slot after the current one is the next to be overwritten and
    // holds the oldest entry. After frame 8 that is frame 4, with z 200 + 40 = 240.
    const MirageFrame& oldest = mirage->GetFrame((mirage->GetIndex() + 1) % MIRAGE_HISTORY);
    EXPECT_EQ(oldest.m_position[2], 200.0f + 10.0f * 4) << "the entry of four frames ago";
    EXPECT_EQ(s_clone->GetPosition()[1], 0.0f);

    // Time runs out: the task ends and is forgotten.
    m_hud.Set(1);
    owner->SetControlPhase(CONTROL_AI);
    owner->UpdateSkillTasks();
    ASSERT_EQ(owner->GetMirage(), mirage);
    EXPECT_LT(owner->GetMirageTimer(), 30.0f);
    m_hud.Set(0);
    owner->UpdateSkillTasks();
    EXPECT_EQ(owner->GetMirage(), nullptr) << "out of play ends it";
    // Read through the pointer kept from before, as the owner has already dropped its own.
    EXPECT_EQ(mirage->GetState(), vor::TASK_FINISHED);
}

}  // namespace
