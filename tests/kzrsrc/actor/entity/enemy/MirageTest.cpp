// The mirage skill: the clone repeats its owner four frames late, 50 units
// behind, for the mirage's time, and ends when its owner leaves play.
#include <gtest/gtest.h>

#include <cmath>

#include "ActorEntryHook.h"
#include "EnemyFixture.h"
#include "SkillMirage.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TActor.h"

namespace {

struct MirageFixture : EnemyFixture {
    void TearDown() override {
        SetActorEntryHook(nullptr);
        s_clone = nullptr;
        EnemyFixture::TearDown();
    }
    // The clone is found under any name asked for.
    static TActor* FindClone(const CHash&, int32_t) { return s_clone; }
    static TActor* s_clone;
};
TActor* MirageFixture::s_clone = nullptr;

TEST_F(MirageFixture, TheMirageCloneFollowsItsOwnerFourFramesLate) {
    TAcrCoreChara* owner = m_arena.Place(m_enemyKind, 2, 100.0f, 0.0f, 200.0f, 1.5707964f);
    owner->GetActor()->SetPosition(100.0f, 0.0f, 200.0f);
    owner->GetActor()->SetRotation(0.0f, 1.5707964f, 0.0f);
    EXPECT_FALSE(owner->StartMirage()) << "no clone actor: no manager";
    TAcrCoreChara* clone = m_arena.Place(m_enemyKind, 2, 0.0f, 0.0f, 0.0f);
    s_clone = clone->GetActor();
    static const ActorEntryHook hook = {nullptr, FindClone};
    SetActorEntryHook(&hook);
    ASSERT_TRUE(owner->StartMirage());
    EXPECT_EQ(owner->GetMirageTimer(), 30.0f);
    EXPECT_FALSE(owner->StartMirage()) << "one at a time";
    TSkillMirage* mirage = owner->GetMirage();
    ASSERT_NE(mirage, nullptr);
    EXPECT_TRUE(mirage->IsCloneAlive());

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
    const MirageFrame& oldest = mirage->GetFrame((mirage->GetIndex() + 1) % MIRAGE_HISTORY);
    EXPECT_EQ(oldest.m_position[2], 200.0f + 10.0f * 4) << "the entry of four frames ago";
    EXPECT_EQ(s_clone->GetPosition()[1], 0.0f);

    // Time runs out: the task ends and is forgotten. The timer runs on the
    // frame time, which a suite run alone has not set yet.
    EnemyFrameTime(1.0f / 60.0f);
    m_hud.Set(1);
    owner->SetControlPhase(CONTROL_AI);
    owner->UpdateSkillTasks();
    ASSERT_EQ(owner->GetMirage(), mirage);
    EXPECT_LT(owner->GetMirageTimer(), 30.0f);
    m_hud.Set(0);
    owner->UpdateSkillTasks();
    EXPECT_EQ(owner->GetMirage(), nullptr) << "out of play ends it";
    EXPECT_EQ(mirage->GetState(), vor::TASK_FINISHED);
}

TEST_F(MirageFixture, TheCloneRepeatsTheActionsItsOwnerStartedFourFramesLater) {
    TAcrCoreChara* owner = m_arena.Place(m_enemyKind, 2, 100.0f, 0.0f, 200.0f);
    TAcrCoreChara* clone = m_arena.Place(m_enemyKind, 2, 0.0f, 0.0f, 0.0f);
    s_clone = clone->GetActor();
    static const ActorEntryHook hook = {nullptr, FindClone};
    SetActorEntryHook(&hook);
    ASSERT_TRUE(Run(owner, "stance"));
    ASSERT_TRUE(owner->StartMirage());
    TSkillMirage* mirage = owner->GetMirage();
    ASSERT_NE(mirage, nullptr);
    mirage->Init();
    s_clone->PushTransform();  // its own start request
    ASSERT_TRUE(Run(owner, "busy"));
    for (int frame = 1; frame <= 5; ++frame) {
        mirage->Update();
        EXPECT_EQ(mirage->GetFrame(mirage->GetIndex()).m_action, frame == 1 ? vor::CalcNameHash("busy") : 0u)
            << "started in frame 1 only";
        s_clone->PushTransform();  // delivers what the mirage asked of the clone
        EXPECT_EQ(IsRunning(clone, "busy"), frame == 5) << "frame " << frame;
    }
    // Each new start is kept under its record's name.
    ASSERT_TRUE(Run(owner, "stance"));
    mirage->Update();
    EXPECT_EQ(mirage->GetFrame(mirage->GetIndex()).m_action, vor::CalcNameHash("stance"));
}

}  // namespace
