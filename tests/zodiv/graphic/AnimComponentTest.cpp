// The framework's animation components: made through reflection in a
// cluster, the time tracking of the simple component and its take-over of
// the slots' clocks.
#include <gtest/gtest.h>

#include <cmath>

#include "../../duzidorodir/Animation/AnimatableTestClips.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "CAnimComponent.h"
#include "Engine/ZodivEngine.h"
#include "TestSupport.h"

namespace {

using namespace animtest;
using vor::zodiv::CAnimComponent;
using vor::zodiv::CSimpleAnimComponent;

// Drives the animation components on the engine's global clock: a test creates one in a cluster,
// gives it the clip set, starts a clip, moves the clock and calls UpdateTime to take the next
// sample. The simple component keeps the last two samples and answers its reached and passed
// queries from that pair, while the base class gives fixed answers. Advance returns nothing
// because a fatal gtest assertion needs a void function; a failure there ends only Advance, not
// the calling test.
void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }

class AnimComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::CapturedOutput quiet;  // classes added after the engine's start-up are reported
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        vor::zodiv::RegisterAnimComponentClasses();
    }
    void SetUp() override {
        // The engine's clock runs on for the whole process, advanced by other
        // tests in any steps: stand it on a whole second so that the quarter
        // steps below add up exactly.
        const float now = PTimeController::GetGlobalTime();
        // From 3.75 this adds 0.25 to reach 4.0; on a whole second it adds 0.
        Advance(std::ceil(now) - now);
        ASSERT_EQ(std::fmod(PTimeController::GetGlobalTime(), 1.0f), 0.0f);
        m_walk = m_clips.add("walk", "A", 0.0f, 2.0f, 0.0f, 2.0f);
        m_empty = m_clips.add("still", "A", 1.0f, 1.0f, 0.0f, 0.0f);
        ASSERT_EQ(m_clips.compile(), PE_NOERR);
    }
    // One object of the class, made as the game makes them.
    template <class T>
    T* Create() {
        // The raw pointer addresses the PBase part of the object, so it goes to PBase first and
        // then down to T. A direct cast to T would be wrong wherever PBase does not sit at the
        // start of T.
        void* base = m_cluster.createInstances(1, GetTypeDescriptor<T>(), 0);
        return base ? static_cast<T*>(static_cast<PBase*>(base)) : nullptr;
    }

    TestClips m_clips;
    PAnimationClip* m_walk = nullptr;
    PAnimationClip* m_empty = nullptr;
    PCluster m_cluster;  // destroyed before the clips its components play
};

TEST_F(AnimComponent, BothClassesAreRegisteredConcreteAndFoundByClass) {
    PType* simple = PType::FindType("CSimpleAnimComponent");
    PType* anim = PType::FindType("CAnimComponent");
    ASSERT_EQ(simple, GetTypeDescriptor<CSimpleAnimComponent>());
    ASSERT_EQ(anim, GetTypeDescriptor<CAnimComponent>());
    EXPECT_EQ(GetTypeDescriptor<CSimpleAnimComponent>()->getParent(), anim);
    EXPECT_EQ(GetTypeDescriptor<CAnimComponent>()->getParent(), GetTypeDescriptor<PAnimatableComponent>());
    EXPECT_TRUE(GetTypeDescriptor<CSimpleAnimComponent>()->isTypeOf(GetTypeDescriptor<PComponent>()));
    // createInstances is given only the descriptor, so the reflected size has to agree with the
    // C++ size.
    EXPECT_EQ(simple->m_size, sizeof(CSimpleAnimComponent));

    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getComponentType(), simple);
    EXPECT_EQ(component->m_onceMode, 0);
    EXPECT_EQ(component->m_current, 0.0f);
    EXPECT_EQ(component->m_previous, 0.0f);
    EXPECT_FALSE(component->GetUserFlag());
    EXPECT_EQ(component->GetTime(), 0.0f) << "no slot";
    // The list of the class holds it.
    PInstanceList* list = m_cluster.firstInstanceList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_classDescriptor, simple);
    EXPECT_EQ(list->objectAtIndex(0), static_cast<void*>(static_cast<PBase*>(component)));
}

TEST_F(AnimComponent, TheBaseClassAnswersEveryTimeQueryAsDone) {
    CAnimComponent* component = Create<CAnimComponent>();
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(component->PlayLooping(m_walk), PE_NOERR);
    EXPECT_EQ(component->getAnimationClipForSlot(0), m_walk);
    Advance(0.5f);
    // These three calls leave no mark on the base class: the slot's time stays at 0.5 instead of
    // 1.5, and the flag still reads false.
    component->UpdateTime();
    component->AdvanceTime(1.0f);
    component->SetUserFlag(1);
    EXPECT_EQ(component->GetTime(), 0.0f);
    EXPECT_TRUE(component->HasReached(100.0f));
    EXPECT_TRUE(component->HasPassed(-1.0f));
    EXPECT_FALSE(component->GetUserFlag());
    EXPECT_NEAR(component->getAnimationTime(), 0.5f, 1e-4f) << "the engine component plays on";
}

TEST_F(AnimComponent, TrackingFollowsSlotZeroFrameByFrameAndSeesTheWrap) {
    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->setAnimationSet(m_clips.set()), PE_NOERR);
    // Moves the global clock first, so the clip's zero has to be counted from the moment of play.
    Advance(0.25f);
    ASSERT_EQ(component->PlayLooping(m_walk), PE_NOERR);
    EXPECT_EQ(component->m_onceMode, 0);
    // Starting a clip sets both samples to one value, so no range left over from an earlier clip
    // can count as passed.
    EXPECT_EQ(component->m_current, component->m_previous);
    EXPECT_NEAR(component->GetTime(), 0.0f, 1e-4f);
    // Both ends equal: only that time is passed.
    EXPECT_TRUE(component->HasPassed(component->m_current));
    EXPECT_FALSE(component->HasPassed(component->m_current + 0.01f));

    Advance(1.5f);
    component->UpdateTime();
    EXPECT_NEAR(component->m_current, 1.5f, 1e-4f);
    EXPECT_TRUE(component->HasPassed(1.0f));
    EXPECT_TRUE(component->HasReached(1.5f));
    EXPECT_FALSE(component->HasReached(1.6f));
    Advance(1.0f);  // past the loop's end
    // 1.5 + 1.0 is 2.5, which wraps at 2.0 to 0.5. With current now below previous, reached holds
    // for 1.9, but passed does not, because 1.9 is above 0.5.
    component->UpdateTime();
    EXPECT_NEAR(component->m_current, 0.5f, 1e-4f);
    EXPECT_TRUE(component->HasReached(1.9f)) << "wrapped since the last update";
    EXPECT_FALSE(component->HasPassed(1.9f));

    ASSERT_EQ(component->PlayOnce(m_walk), PE_NOERR);
    EXPECT_EQ(component->m_onceMode, 1);
    EXPECT_EQ(component->m_current, component->m_previous);
}

TEST_F(AnimComponent, ReachedAndPassedCompareTheLastTwoUpdates) {
    struct Row {
        float previous, current, time;
        bool reached, passed;
    };
    // Reached holds when time is at or below current, or when current has dropped below previous.
    // Passed needs previous <= time <= current, both ends included. The row 1.9, 0.1, 1.0 is a
    // wrap: reached by the second rule, not passed because 1.0 is above 0.1.
    const Row rows[] = {
        {0.5f, 1.0f, 0.75f, true, true},  {0.5f, 1.0f, 1.0f, true, true},  {0.5f, 1.0f, 0.5f, true, true},
        {0.5f, 1.0f, 1.25f, false, false}, {0.5f, 1.0f, 0.25f, true, false}, {1.9f, 0.1f, 1.0f, true, false},
        {1.0f, 1.0f, 1.0f, true, true},   {1.0f, 1.0f, 2.0f, false, false},
    };
    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    for (const Row& row : rows) {
        component->m_previous = row.previous;
        component->m_current = row.current;
        EXPECT_EQ(component->HasReached(row.time), row.reached) << row.previous << " " << row.current << " " << row.time;
        EXPECT_EQ(component->HasPassed(row.time), row.passed) << row.previous << " " << row.current << " " << row.time;
    }
}

TEST_F(AnimComponent, ATimeThatIsNotANumberReadsAsZero) {
    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->setAnimationSet(m_clips.set()), PE_NOERR);
    // A looping clip of no length wraps into an empty range.
    ASSERT_EQ(component->PlayLooping(m_empty), PE_NOERR);
    // The engine's query lets the NaN through; the simple component's GetTime turns it into 0.
    EXPECT_TRUE(std::isnan(component->getAnimationTime()));
    EXPECT_EQ(component->GetTime(), 0.0f);
}

TEST_F(AnimComponent, AdvanceTimeTakesOverTheClocksOfAOneShotOnly) {
    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(component->PlayLooping(m_walk), PE_NOERR);
    // A reference into slot 0, so the later checks read the live controller and not a copy.
    const PTimeScaleOffsetController& clock = component->m_animationClips[0].m_timeScaleOffsetController;
    const float offset = clock.m_offset;
    component->AdvanceTime(0.5f);
    EXPECT_EQ(clock.m_parent, nullptr) << "looping: untouched";
    EXPECT_EQ(clock.m_offset, offset);

    ASSERT_EQ(component->PlayOnce(m_walk), PE_NOERR);
    Advance(0.25f);
    // About 0.25 here, so the shift by 0.5 must bring the clip to about 0.75.
    const float before = component->GetTime();
    // Moved to the default clock, shifted by dt.
    component->AdvanceTime(0.5f);
    EXPECT_EQ(clock.m_parent, CSimpleAnimComponent::GetDefaultTimeController());
    EXPECT_NEAR(component->GetTime(), before + 0.5f, 1e-4f);
    // Already on the default clock: restarts at dt.
    Advance(0.25f);
    // The clip stands near 1.0 by now. This second call does not add to that but puts it at 0.125.
    component->AdvanceTime(0.125f);
    EXPECT_NEAR(component->GetTime(), 0.125f, 1e-4f);
    // The default clock reads the same as the global one, so a slot moved onto it still follows
    // Advance.
    EXPECT_EQ(CSimpleAnimComponent::GetDefaultTimeController()->getTime(), PTimeController::GetGlobalTime());
}

TEST_F(AnimComponent, TheUserFlagIsTheOwners) {
    CSimpleAnimComponent* component = Create<CSimpleAnimComponent>();
    ASSERT_NE(component, nullptr);
    // The simple component stores the flag, where the base class ignores it.
    component->SetUserFlag(1);
    EXPECT_TRUE(component->GetUserFlag());
    component->SetUserFlag(0);
    EXPECT_FALSE(component->GetUserFlag());
}

}  // namespace
