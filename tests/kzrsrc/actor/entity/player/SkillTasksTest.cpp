// The skill tasks on heroines: a mirage lives for its time, ends when its
// clone is gone or its heroine leaves play, and gives the clone back as it
// found it; the twin combination's lead timer, its restart, its end when
// the controlled heroine's gauge is empty and its end by death.
#include <gtest/gtest.h>

#include "ActorEntryHook.h"
#include "PlayerTestSupport.h"
#include "SkillMirage.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "TTwinCombination.h"
#include "Task.h"

namespace playertest {
namespace {

// The clone the manager would find under "MIRAGE".
TActor* g_skillTaskClone = nullptr;

TActor* FindSkillTaskClone(const CHash& name, int32_t n) {
    return name.m_hash == CHash("MIRAGE").m_hash && n == 0 ? g_skillTaskClone : nullptr;
}

class SkillTasks : public PartyFixture {
protected:
    void SetUp() override {
        PartyFixture::SetUp();
        static const ActorEntryHook hook = {nullptr, &FindSkillTaskClone};
        SetActorEntryHook(&hook);
        m_owner = Heroine(0);
        m_clone = m_arena->Place(m_kind, 1, 300.0f, 0.0f, 0.0f, 0.0f, false, "MIRAGE");
        g_skillTaskClone = m_clone->GetActor();
        SetFrameTime(kFrame);
    }
    void TearDown() override {
        SetActorEntryHook(nullptr);
        g_skillTaskClone = nullptr;
        PartyFixture::TearDown();
    }
    // The character's upkeep of n frames, its mirage task run as the task
    // walk runs its children (the first run is the task's Init).
    int32_t Upkeep(int32_t n) {
        int32_t frames = 0;
        for (; frames < n && m_owner->GetMirage() != nullptr; ++frames) {
            TSkillMirage* mirage = m_owner->GetMirage();
            if (frames == 0 && !m_initialised) {
                mirage->Init();
                m_initialised = true;
            } else {
                mirage->Update();
            }
            m_owner->UpdateSkillTasks();
        }
        return frames;
    }

    TAcrCoreChara* m_owner = nullptr;
    TAcrCoreChara* m_clone = nullptr;
    bool m_initialised = false;
};

TEST_F(SkillTasks, AMirageLivesForItsTimeThenEnds) {
    ASSERT_TRUE(m_owner->StartMirage());
    TSkillMirage* mirage = m_owner->GetMirage();
    ASSERT_NE(mirage, nullptr);
    EXPECT_TRUE(m_owner->HasAbility(4));
    EXPECT_EQ(Upkeep(60), 60);
    EXPECT_TRUE(mirage->IsCloneAlive());
    EXPECT_TRUE(m_clone->GetStrategy()->IsMirage()) << "the clone answers for itself";
    EXPECT_TRUE(m_clone->GetAction()->IsAcceptAll());
    EXPECT_NEAR(m_owner->GetMirageTimer(), 29.0f, 1e-3f);
    // About 29 seconds more: out of time.
    EXPECT_NEAR(Upkeep(40 * 60), 29 * 60, 2);
    EXPECT_EQ(m_owner->GetMirage(), nullptr);
    EXPECT_EQ(mirage->GetState(), vor::TASK_FINISHED);
    EXPECT_LT(m_owner->GetMirageTimer(), 0.0f);
    EXPECT_FALSE(m_owner->HasAbility(4));
    // A new one may start.
    EXPECT_TRUE(m_owner->StartMirage());
}

TEST_F(SkillTasks, AMirageWhoseCloneIsGoneEndsWithoutTouchingIt) {
    ASSERT_TRUE(m_owner->StartMirage());
    TSkillMirage* mirage = m_owner->GetMirage();
    EXPECT_EQ(Upkeep(5), 5);
    const float* before = m_clone->GetActor()->GetPosition();
    const float x = before[0];
    g_skillTaskClone = nullptr;  // the stage took it away
    EXPECT_FALSE(mirage->IsCloneAlive());
    EXPECT_EQ(mirage->Update(), vor::TASK_FINISHED) << "its own step ends it";
    EXPECT_EQ(m_clone->GetActor()->GetPosition()[0], x) << "not moved again";
    m_owner->UpdateSkillTasks();
    EXPECT_EQ(m_owner->GetMirage(), nullptr);
    EXPECT_EQ(m_owner->GetMirageTimer(), -1.0f);
    EXPECT_EQ(mirage->GetState(), vor::TASK_FINISHED);
}

// The task walk may delete the ended task before the character looks again:
// the character forgets it then, and a clone gone with it ends the time.
TEST_F(SkillTasks, AMirageTaskDeletedBeforeItsCharacterLooksIsForgotten) {
    for (const bool cloneGone : {true, false}) {
        SCOPED_TRACE(cloneGone ? "clone gone" : "task ended by the walk");
        g_skillTaskClone = m_clone->GetActor();
        m_initialised = false;
        ASSERT_TRUE(m_owner->StartMirage());
        EXPECT_EQ(Upkeep(3), 3);
        TSkillMirage* mirage = m_owner->GetMirage();
        if (cloneGone) {
            g_skillTaskClone = nullptr;
            ASSERT_EQ(mirage->Update(), vor::TASK_FINISHED);
        }
        mirage->SetState(vor::TASK_FINISHED);
        mirage->Unlink();
        delete mirage;
        EXPECT_EQ(m_owner->GetMirage(), nullptr);
        EXPECT_EQ(m_owner->GetMirageTimer() < 0.0f, cloneGone);
        m_owner->UpdateSkillTasks();
        EXPECT_EQ(m_owner->HasAbility(4), !cloneGone);
        if (TSkillMirage* again = m_owner->GetMirage()) {
            EXPECT_FALSE(cloneGone);
            again->SetState(vor::TASK_FINISHED);
            g_skillTaskClone = nullptr;
            m_owner->UpdateSkillTasks();
            ASSERT_EQ(m_owner->GetMirage(), nullptr);
        }
    }
}

// Its end gives the clone its own strategy back, lets its wait tests decide
// again, puts it at the origin and hides it.
TEST_F(SkillTasks, AnEndedMirageGivesTheCloneBack) {
    m_clone->RequestShow();
    TZodivMemory root;
    auto* mirage = static_cast<TSkillMirage*>(root.AddChild(new TSkillMirage(m_owner->GetActor(), m_clone->GetActor())));
    root.RunRoot(kFrame);
    root.RunRoot(kFrame);
    ASSERT_TRUE(m_clone->GetStrategy()->IsMirage());
    ASSERT_EQ(m_clone->GetActor()->GetPosition()[2], -50.0f) << "behind its owner";
    mirage->SetState(vor::TASK_FINISHED);
    root.RunRoot(kFrame);
    ASSERT_EQ(root.GetFirstChild(), nullptr) << "the task is gone";
    EXPECT_FALSE(m_clone->GetStrategy()->IsMirage());
    EXPECT_FALSE(m_clone->GetAction()->IsAcceptAll());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_clone->GetActor()->GetPosition()[i], 0.0f) << i;
        EXPECT_EQ(m_clone->GetActor()->GetRotation()[i], 0.0f) << i;
        EXPECT_EQ(m_clone->GetActor()->GetScale()[i], 1.0f) << i;
    }
    EXPECT_FALSE(m_clone->IsShown());
}

TEST_F(SkillTasks, LeavingPlayEndsTheMirage) {
    struct Case {
        const char* m_what;
        void (*m_leave)(TAcrCoreChara*);
    } cases[] = {
        {"switched out", [](TAcrCoreChara* c) { c->GetState()->SetSwitchedOut(true); }},
        {"out of game control", [](TAcrCoreChara* c) { c->SetControlPhase(CONTROL_ANIM); }},
        {"the display off", [](TAcrCoreChara*) { VariableHandle("$hud").Set(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        m_owner->GetState()->SetSwitchedOut(false);
        m_owner->SetControlPhase(CONTROL_AI);
        VariableHandle("$hud").Set(1);
        m_initialised = false;
        ASSERT_TRUE(m_owner->StartMirage());
        EXPECT_EQ(Upkeep(3), 3);
        c.m_leave(m_owner);
        m_owner->UpdateSkillTasks();
        EXPECT_EQ(m_owner->GetMirage(), nullptr);
        EXPECT_GE(m_owner->GetMirageTimer(), 0.0f) << "its time is kept";
        // Back in play, the character makes its clone run again for the rest.
        m_owner->GetState()->SetSwitchedOut(false);
        m_owner->SetControlPhase(CONTROL_AI);
        VariableHandle("$hud").Set(1);
        m_owner->UpdateSkillTasks();
        ASSERT_NE(m_owner->GetMirage(), nullptr);
        m_owner->GetMirage()->SetState(vor::TASK_FINISHED);
        g_skillTaskClone = nullptr;
        m_owner->UpdateSkillTasks();
        ASSERT_EQ(m_owner->GetMirage(), nullptr);
        g_skillTaskClone = m_clone->GetActor();
    }
}

// The combination's lead timer runs a second after a restart; the partners
// are let go only once it ran out; the combination ends when the controlled
// heroine's gauge is empty, and at once by death with every gauge emptied.
TEST_F(SkillTasks, TheTwinCombinationsTimerRestartAndEnds) {
    for (int32_t slot = 0; slot < 2; ++slot) {
        CGameControl::GetPartyStatus(slot)->m_crossGauge = 1.0f;
        CGameControl::GetPartyStatus(slot)->m_joined = 1;
    }
    TZodivMemory root;
    root.AddChild(new TTwinCombination);
    root.RunRoot(kFrame);  // its first run starts it
    ASSERT_TRUE(TTwinCombination::IsActive());
    TTwinCombination* twin = TTwinCombination::GetLive();
    EXPECT_TRUE(twin->IsStarting());
    EXPECT_FALSE(TTwinCombination::IsTimerRunning());
    TTwinCombination::Restart();
    EXPECT_EQ(TTwinCombination::GetLive(), twin) << "the running one restarts";
    EXPECT_FALSE(twin->IsStarting());
    EXPECT_EQ(twin->GetTimer(), 1.0f);
    for (int32_t frame = 0; frame < 59; ++frame) root.RunRoot(kFrame);
    EXPECT_TRUE(TTwinCombination::IsTimerRunning());
    TTwinCombination::RequestRelease();
    EXPECT_FALSE(twin->IsReleasing());
    root.RunRoot(kFrame);
    root.RunRoot(kFrame);
    EXPECT_FALSE(TTwinCombination::IsTimerRunning());
    EXPECT_NEAR(CGameControl::GetCurrentCrossGauge(), 1.0f - 61.0f / 3600.0f, 1e-4f) << "two members: 60 seconds";
    TTwinCombination::RequestRelease();
    EXPECT_TRUE(twin->IsReleasing());
    root.RunRoot(kFrame);
    EXPECT_FALSE(twin->IsReleasing());
    TTwinCombination::Restart();
    EXPECT_TRUE(TTwinCombination::IsTimerRunning()) << "a restart gives the lead time again";

    // The controlled heroine's gauge runs dry: it ends.
    CGameControl::GetPartyStatus(0)->m_crossGauge = 1.0e-6f;
    root.RunRoot(kFrame);
    root.RunRoot(kFrame);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    EXPECT_FALSE(TTwinCombination::IsActive());

    // Another one ends by death: the gauges empty, the task ends at once.
    CGameControl::GetPartyStatus(0)->m_crossGauge = 1.0f;
    root.AddChild(new TTwinCombination);
    TTwinCombination* second = TTwinCombination::GetLive();
    TTwinCombination::EndByDeath();
    EXPECT_FALSE(TTwinCombination::IsActive());
    EXPECT_EQ(second->GetState(), vor::TASK_FINISHED);
    for (int32_t slot = 0; slot < 2; ++slot) EXPECT_EQ(CGameControl::GetPartyStatus(slot)->m_crossGauge, 0.0f) << slot;
    root.RunRoot(kFrame);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
}

}  // namespace
}  // namespace playertest
