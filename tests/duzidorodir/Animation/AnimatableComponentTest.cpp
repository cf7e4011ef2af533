// The animatable component: slots, their clocks and play modes, the blender
// weights, set changes, and the network it binds to its entity's objects.
#include <gtest/gtest.h>

#include "AnimatableTestClips.h"
#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Engine/ZodivEngine.h"
#include "Scene/ZodivEntityComponents.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace animtest;

// Global animation time moves on; the suites never move it back.
void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }


class AnimatableComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartEvaluation(); }
    void SetUp() override {
        m_walk = m_clips.add("walk", "A", 0.5f, 2.5f, 0.0f, 10.0f);
        m_run = m_clips.add("run_fast", "A", 0.0f, 1.0f, 0.0f, 1.0f);
        ASSERT_EQ(m_clips.compile(), PE_NOERR);
    }
    float BlenderWeight(uint32_t slot) const {
        return m_component.m_animationWeightedBlenderController.m_sourceWeights[slot];
    }

    TestClips m_clips;
    PAnimationClip* m_walk = nullptr;
    PAnimationClip* m_run = nullptr;
    PAnimatableComponent m_component;
};

TEST_F(AnimatableComponent, ANewComponentIsEmptyAndItsQueriesAnswerZero) {
    EXPECT_EQ(m_component.getAnimationSet(), nullptr);
    EXPECT_EQ(m_component.getMaximumClipCount(), 0u);
    EXPECT_EQ(m_component.getAnimationTime(), 0.0f);
    EXPECT_FALSE(m_component.hasOneShotAnimationFinished());
    EXPECT_EQ(m_component.getSpeedForSlot(0), 0.0f);
    EXPECT_EQ(m_component.getWeightForSlot(0), 0.0f);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), nullptr);
    EXPECT_EQ(m_component.getAnimationTimeForSlot(0), 0.0f);
    EXPECT_EQ(m_component.getComponentType(), GetTypeDescriptor<PAnimatableComponent>());
    m_component.setSpeed(3.0f);  // nothing to change
    EXPECT_EQ(m_component.bindNetworkToInstances(), PE_INSUFFICIENT_INFO);
}

TEST_F(AnimatableComponent, PlayLoopingMakesOneFullWeightSlotThatLoopsOverTheClip) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.playLooping(m_walk), PE_NOERR);
    ASSERT_EQ(m_component.getMaximumClipCount(), 1u);
    EXPECT_EQ(m_component.getWeightForSlot(0), 1.0f);
    EXPECT_EQ(BlenderWeight(0), 1.0f);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_walk);
    const PBlendableAnimationSource& slot = m_component.m_animationClips[0];
    EXPECT_EQ(slot.m_animationController.m_animationClip, m_walk);
    EXPECT_EQ(slot.m_animationController.m_timeController, &slot.m_timeIntervalController);
    EXPECT_EQ(slot.m_timeIntervalController.m_parent, &slot.m_timeScaleOffsetController);
    EXPECT_EQ(m_component.m_animationTargetBlenderController.m_animDataSource,
              &m_component.m_animationWeightedBlenderController);
    // From the clip's start, looping over its two seconds.
    EXPECT_NEAR(m_component.getAnimationTime(), 0.5f, 1e-4f);
    Advance(1.5f);
    EXPECT_NEAR(m_component.getAnimationTime(), 2.0f, 1e-4f);
    Advance(1.0f);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.0f, 1e-4f);
    EXPECT_FALSE(m_component.hasOneShotAnimationFinished()) << "a looping slot never finishes";
}

TEST_F(AnimatableComponent, SingleSlotPlaySilencesTheOtherSlotsButKeepsTheirWeights) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.setMaximumClipCount(3), PE_NOERR);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(BlenderWeight(i), 1.0f);
    ASSERT_EQ(m_component.setWeightForSlot(1, 0.25f), PE_NOERR);
    EXPECT_EQ(BlenderWeight(1), 0.25f);
    ASSERT_EQ(m_component.playLooping(m_run), PE_NOERR);
    EXPECT_EQ(m_component.getMaximumClipCount(), 3u);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_run);
    EXPECT_EQ(BlenderWeight(0), 1.0f);
    EXPECT_EQ(BlenderWeight(1), 0.0f);
    EXPECT_EQ(BlenderWeight(2), 0.0f);
    EXPECT_EQ(m_component.getWeightForSlot(1), 0.25f);
    EXPECT_EQ(m_component.getWeightForSlot(2), 1.0f);
    // Every slot is the blender's source at its own index.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_sources[i],
                  &m_component.m_animationClips[i].m_animationController);
}

TEST_F(AnimatableComponent, AOneShotAtDoubleSpeedFinishesOnlyAfterItsEnd) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.setMaximumClipCount(1), PE_NOERR);
    ASSERT_EQ(m_component.setSpeedForSlot(0, 2.0f), PE_NOERR);
    EXPECT_EQ(m_component.getSpeedForSlot(0), 2.0f);
    ASSERT_EQ(m_component.playOnce(m_run), PE_NOERR);
    const PBlendableAnimationSource& slot = m_component.m_animationClips[0];
    EXPECT_EQ(slot.m_animationController.m_timeController, &slot.m_timeScaleOffsetController);
    EXPECT_NEAR(m_component.getAnimationTime(), 0.0f, 1e-4f);
    Advance(0.25f);
    EXPECT_NEAR(m_component.getAnimationTime(), 0.5f, 1e-4f);
    EXPECT_FALSE(m_component.hasOneShotAnimationFinished());
    Advance(0.25f);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.0f, 1e-4f);
    // Exactly at the end is not past it... unless rounding put it there.
    EXPECT_EQ(m_component.hasOneShotAnimationFinished(), m_component.getAnimationTime() > 1.0f);
    Advance(0.25f);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.5f, 1e-4f) << "a one-shot runs on past its end";
    EXPECT_TRUE(m_component.hasOneShotAnimationFinished());
    EXPECT_TRUE(m_component.hasOneShotAnimationFinishedInSlot(0));
    EXPECT_FALSE(m_component.hasOneShotAnimationFinishedInSlot(1));
}

TEST_F(AnimatableComponent, SpeedWithoutSlotsChangesNothingAndWhilePlayingKeepsTheTime) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    m_component.setSpeed(4.0f);
    ASSERT_EQ(m_component.playOnce(m_walk), PE_NOERR);
    EXPECT_EQ(m_component.getSpeedForSlot(0), 1.0f);
    Advance(0.5f);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.0f, 1e-4f);
    const float before = m_component.getAnimationTime();
    m_component.setSpeed(3.0f);
    EXPECT_NEAR(m_component.getAnimationTime(), before, 1e-4f);
    EXPECT_EQ(m_component.getSpeedForSlot(0), 3.0f);
    Advance(0.25f);
    EXPECT_NEAR(m_component.getAnimationTime(), before + 0.75f, 1e-4f);
    EXPECT_EQ(m_component.setSpeedForSlot(1, 2.0f), PE_OUT_OF_RANGE);
}

TEST_F(AnimatableComponent, SetChangesEmptyTheSlotsKeepTheirWeightsAndRefuseAnEmptySet) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.setMaximumClipCount(2), PE_NOERR);
    ASSERT_EQ(m_component.playLoopingInSlot(0, m_walk), PE_NOERR);
    ASSERT_EQ(m_component.playOnceInSlot(1, m_run), PE_NOERR);
    ASSERT_EQ(m_component.setWeightForSlot(1, 0.5f), PE_NOERR);

    PAnimationSet empty;
    EXPECT_EQ(m_component.setAnimationSet(&empty), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(m_component.getAnimationSet(), m_clips.set());
    EXPECT_EQ(m_component.getAnimationClipForSlot(1), m_run);

    // The same set again keeps what plays.
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_walk);
    EXPECT_EQ(m_component.getAnimationClipForSlot(1), m_run);
    EXPECT_EQ(BlenderWeight(1), 0.5f);

    TestClips other;
    PAnimationClip* jump = other.add("jump", "A", 0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_EQ(other.compile(), PE_NOERR);
    ASSERT_EQ(m_component.setAnimationSet(other.set()), PE_NOERR);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_component.getAnimationClipForSlot(i), nullptr);
        EXPECT_EQ(BlenderWeight(i), 0.0f);
        // The controller holds the new set's first clip.
        EXPECT_EQ(m_component.m_animationClips[i].m_animationController.m_animationClip, jump);
    }
    EXPECT_EQ(m_component.getWeightForSlot(1), 0.5f);
    EXPECT_EQ(m_component.getAnimationTime(), 0.0f);

    ASSERT_EQ(m_component.setAnimationSet(nullptr), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationSet(), nullptr);
    EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_animationSet, nullptr);
    EXPECT_EQ(m_component.m_animationTargetBlenderController.m_animationSet, nullptr);
}

TEST_F(AnimatableComponent, PlayingByNamePrefersTheExactNameThenAPart) {
    EXPECT_EQ(m_component.playOnceByName("walk"), PE_INSUFFICIENT_DATA) << "no set";
    EXPECT_EQ(m_component.playLoopingByNameInSlot(0, "walk"), PE_INSUFFICIENT_DATA);
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.playOnceByName("fast"), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_run);
    ASSERT_EQ(m_component.playLoopingByName("walk"), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_walk);
    EXPECT_EQ(m_component.playLoopingByName("swim"), PE_NOT_FOUND);
    EXPECT_EQ(m_component.playOnceByNameInSlot(0, "run"), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_run);
    EXPECT_EQ(m_component.playOnceByNameInSlot(1, "run"), PE_OUT_OF_RANGE);
}

TEST_F(AnimatableComponent, FailuresLeaveTheBlendersAlone) {
    struct Row {
        const char* what;
        bool withSet;
        uint32_t slot;
        bool foreignClip;
        bool nullClip;
        PResult result;
    };
    TestClips other;
    PAnimationClip* foreign = other.add("jump", "A", 0.0f, 1.0f, 0.0f, 1.0f);
    const Row rows[] = {
        {"null clip", true, 0, false, true, PE_NULL_POINTER},
        {"slot out of range", true, 2, false, false, PE_OUT_OF_RANGE},
        {"clip of another set", true, 0, true, false, PE_NOT_FOUND},
        {"no set", false, 0, false, false, PE_INSUFFICIENT_DATA},
    };
    for (const Row& row : rows) {
        PAnimatableComponent component;
        if (row.withSet) {
            ASSERT_EQ(component.setAnimationSet(m_clips.set()), PE_NOERR);
        }
        ASSERT_EQ(component.setMaximumClipCount(2), PE_NOERR);
        PAnimationClip* clip = row.nullClip ? nullptr : row.foreignClip ? foreign : m_walk;
        EXPECT_EQ(component.playLoopingInSlot(row.slot, clip), row.result) << row.what;
        EXPECT_EQ(component.playOnceInSlot(row.slot, clip), row.result) << row.what;
        EXPECT_EQ(component.m_animationWeightedBlenderController.m_sourceWeights[0], 1.0f) << row.what;
    }
    // The single-slot forms refuse a null clip and a missing set before any slot is made.
    PAnimatableComponent component;
    EXPECT_EQ(component.playLooping(nullptr), PE_NULL_POINTER);
    EXPECT_EQ(component.playOnce(m_walk), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(component.getMaximumClipCount(), 0u);
    EXPECT_EQ(component.setWeightForSlot(0, 1.0f), PE_OUT_OF_RANGE);
}

TEST_F(AnimatableComponent, StopClearsTheRootsSetUntilTheNextPlay) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.playLooping(m_walk), PE_NOERR);
    m_component.stop();
    EXPECT_EQ(m_component.m_animationTargetBlenderController.m_animationSet, nullptr);
    EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_animationSet, m_clips.set());
    Advance(0.5f);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.0f, 1e-4f) << "the slots run on";
    ASSERT_EQ(m_component.playLoopingInSlot(0, m_run), PE_NOERR);
    EXPECT_EQ(m_component.m_animationTargetBlenderController.m_animationSet, m_clips.set());
}

TEST_F(AnimatableComponent, ResizingKeepsTheSlotsAndZeroRemovesThemAll) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.playLooping(m_walk), PE_NOERR);
    Advance(0.5f);
    ASSERT_EQ(m_component.setMaximumClipCount(4), PE_NOERR);
    EXPECT_EQ(m_component.getAnimationClipForSlot(0), m_walk);
    EXPECT_NEAR(m_component.getAnimationTime(), 1.0f, 1e-4f) << "the moved slot keeps its clock";
    // The moved slots link their own clocks, not the freed ones.
    for (const PBlendableAnimationSource& slot : m_component.m_animationClips) {
        EXPECT_EQ(slot.m_timeIntervalController.m_parent, &slot.m_timeScaleOffsetController);
        EXPECT_EQ(slot.m_animationController.m_timeController, &slot.m_timeScaleOffsetController);
    }
    EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_sources.getCount(), 4u);
    ASSERT_EQ(m_component.setMaximumClipCount(0), PE_NOERR);
    EXPECT_EQ(m_component.getMaximumClipCount(), 0u);
    EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_sources.getCount(), 0u);
    EXPECT_EQ(m_component.getAnimationTime(), 0.0f);
    EXPECT_FALSE(m_component.hasOneShotAnimationFinished());
}

// Counts come from scripts as any 32-bit number (-1 is 4294967295): beyond 256
// slots the count is refused with nothing changed.
TEST_F(AnimatableComponent, AClipCountAbove256IsRefusedAndChangesNothing) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.setMaximumClipCount(2), PE_NOERR);
    for (const uint32_t count : {257u, 0x10000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(m_component.setMaximumClipCount(count), PE_INVALID) << count;
        EXPECT_EQ(m_component.getMaximumClipCount(), 2u);
        EXPECT_EQ(m_component.m_animationWeightedBlenderController.m_sources.getCount(), 2u);
    }
    ASSERT_EQ(m_component.setMaximumClipCount(256), PE_NOERR);
    EXPECT_EQ(m_component.getMaximumClipCount(), 256u);
}

TEST_F(AnimatableComponent, WithoutAnInstancesComponentItPlaysButBindsNothing) {
    PEntity entity;
    ASSERT_EQ(entity.addComponent(&m_component), PE_NOERR);
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.playLooping(m_walk), PE_NOERR);
    EXPECT_EQ(m_component.bindNetworkToInstances(), PE_NOERR);
    EXPECT_EQ(m_component.getNetworkInstance()->getBoundSet(), nullptr);
    entity.removeComponent(&m_component);
}

TEST_F(AnimatableComponent, ALoadedComponentWithOneClipStartsLooping) {
    PCluster cluster;
    PClassDescriptor* descriptor = GetTypeDescriptor<PAnimatableComponent>();
    void* base = cluster.createInstances(2, descriptor, 0);
    ASSERT_NE(base, nullptr);
    PInstanceList* list = cluster.firstInstanceList();
    ASSERT_NE(list, nullptr);
    auto* stored = static_cast<PAnimatableComponent*>(static_cast<PBase*>(list->objectAtIndex(0)));
    auto* bare = static_cast<PAnimatableComponent*>(static_cast<PBase*>(list->objectAtIndex(1)));
    // As a load leaves it: one slot that names its clip, nothing started.
    ASSERT_EQ(stored->setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(stored->setMaximumClipCount(1), PE_NOERR);
    stored->m_animationClips[0].m_animationClip = m_walk;
    stored->m_animationTargetBlenderController.m_animationSet = nullptr;

    ASSERT_EQ(descriptor->postLoad(list), PE_NOERR);
    EXPECT_EQ(stored->getComponentType(), descriptor);
    const PBlendableAnimationSource& slot = stored->m_animationClips[0];
    EXPECT_EQ(slot.m_animationController.m_animationClip, m_walk);
    EXPECT_EQ(slot.m_animationController.m_timeController, &slot.m_timeIntervalController);
    EXPECT_EQ(stored->m_animationTargetBlenderController.m_animationSet, m_clips.set());
    EXPECT_NEAR(stored->getAnimationTime(), 0.5f, 1e-4f);
    EXPECT_EQ(bare->getMaximumClipCount(), 0u);
}

TEST_F(AnimatableComponent, ItsReflectionListsTheMembersAndScriptMethods) {
    RegisterAnimatableComponentClasses();
    PClassDescriptor* descriptor = GetTypeDescriptor<PAnimatableComponent>();
    EXPECT_STREQ(descriptor->m_name, "PAnimatableComponent");
    EXPECT_EQ(descriptor->getParent(), GetTypeDescriptor<PComponent>());
    for (const char* member : {"m_animationSet", "m_animationClips", "m_animationWeightedBlenderController",
                               "m_animationTargetBlenderController", "m_animationNetworkInstance"})
        EXPECT_NE(descriptor->findDataMember(member), nullptr) << member;
    for (const char* method : {"setSpeed", "setAnimationSet", "playOnceByName", "stop", "setMaximumClipCount",
                               "hasOneShotAnimationFinishedInSlot"})
        EXPECT_NE(descriptor->findMethod(method), nullptr) << method;
    PClassDescriptor* slot = GetTypeDescriptor<PBlendableAnimationSource>();
    EXPECT_EQ(slot->getParent(), GetTypeDescriptor<PBase>());
    for (const char* member : {"m_animationClip", "m_timeIntervalController", "m_timeScaleOffsetController",
                               "m_animationController", "m_speed", "m_weight"})
        EXPECT_NE(slot->findDataMember(member), nullptr) << member;
    EXPECT_NE(PType::FindType("PArray<PBlendableAnimationSource>"), nullptr);
}

// The scene node "A" in the entity's instances, moved by whatever the component plays.
class AnimatableNetwork : public AnimatableComponent {
protected:
    void SetUp() override {
        AnimatableComponent::SetUp();
        m_node.setName("A");
        ASSERT_EQ(m_instances.addInstance(PTypedObject{{}, &m_node, GetTypeDescriptor<PScene::PNode>()}), PE_NOERR);
        ASSERT_EQ(m_entity.addComponent(&m_instances), PE_NOERR);
        ASSERT_EQ(m_entity.addComponent(&m_component), PE_NOERR);
    }
    void TearDown() override {
        m_entity.removeComponent(&m_component);
        m_entity.removeComponent(&m_instances);
    }
    // One frame of the owner: the network queued and drained.
    void Evaluate() { Evaluate(&m_component); }
    static void Evaluate(PAnimatableComponent* component) {
        PAnimationNetworkInstance* network = component->getNetworkInstance();
        ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(network->getSlotArrayElementsRequired()),
                  PE_NOERR);
        PAnimationNetworkInstance* cells[16];
        PAnimationEvaluationQueue queue(cells, 16);
        ASSERT_EQ(queue.enqueue(network), PE_NOERR);
        queue.drain();
    }
    float NodeX() const { return m_node.getLocalMatrix().getCol3().getX(); }

    PScene::PNode m_node;
    PInstancesComponent m_instances;
    PEntity m_entity;
};

TEST_F(AnimatableNetwork, ThePlayingClipMovesTheNodeAndStopHoldsIt) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    EXPECT_EQ(m_component.getNetworkInstance()->getBoundSet(), m_clips.set());
    ASSERT_EQ(m_component.playLooping(m_walk), PE_NOERR);
    Advance(1.0f);  // 1.5 s into the clip: halfway from 0 to 10
    Evaluate();
    EXPECT_NEAR(NodeX(), 5.0f, 1e-3f);

    m_component.stop();
    Advance(0.5f);
    Evaluate();
    EXPECT_NEAR(NodeX(), 5.0f, 1e-3f) << "a stopped network is not evaluated";
    ASSERT_EQ(m_component.playOnceInSlot(0, m_walk), PE_NOERR);  // from 0.5 again
    Advance(0.5f);
    Evaluate();
    EXPECT_NEAR(NodeX(), 2.5f, 1e-3f);
}

TEST_F(AnimatableNetwork, TwoSlotsBlendByWeight) {
    ASSERT_EQ(m_component.setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(m_component.setMaximumClipCount(2), PE_NOERR);
    ASSERT_EQ(m_component.playOnceInSlot(0, m_walk), PE_NOERR);  // x = 5 (t - 0.5)
    ASSERT_EQ(m_component.playOnceInSlot(1, m_run), PE_NOERR);   // x = t
    ASSERT_EQ(m_component.setWeightForSlot(0, 1.0f), PE_NOERR);
    ASSERT_EQ(m_component.setWeightForSlot(1, 3.0f), PE_NOERR);
    Advance(0.5f);  // walk at 1.0: 2.5; run at 0.5: 0.5
    Evaluate();
    EXPECT_NEAR(NodeX(), (2.5f + 3.0f * 0.5f) / 4.0f, 1e-3f);
    // The single-slot form silences slot 1.
    ASSERT_EQ(m_component.playOnce(m_run), PE_NOERR);
    Advance(0.25f);
    Evaluate();
    EXPECT_NEAR(NodeX(), 0.25f, 1e-3f);
}

// A script's copy by value: the copy plays on its own clocks and nodes, also
// once the source is gone, and stays out of the source's entity.
TEST_F(AnimatableNetwork, ACopyPlaysOnItsOwnAfterTheSourceIsGone) {
    auto* source = new PAnimatableComponent;
    ASSERT_EQ(m_entity.removeComponent(&m_component), PE_NOERR);
    ASSERT_EQ(m_entity.addComponent(source), PE_NOERR);
    ASSERT_EQ(source->setAnimationSet(m_clips.set()), PE_NOERR);
    ASSERT_EQ(source->setMaximumClipCount(2), PE_NOERR);
    ASSERT_EQ(source->playLoopingInSlot(0, m_walk), PE_NOERR);
    ASSERT_EQ(source->playOnceInSlot(1, m_run), PE_NOERR);
    ASSERT_EQ(source->setWeightForSlot(1, 3.0f), PE_NOERR);
    ASSERT_EQ(source->setSpeedForSlot(1, 2.0f), PE_NOERR);

    PAnimatableComponent copy;
    copy = *source;
    EXPECT_EQ(copy.getEntity(), nullptr);
    EXPECT_EQ(copy.getAnimationSet(), m_clips.set());
    ASSERT_EQ(copy.getMaximumClipCount(), 2u);
    EXPECT_NE(copy.m_animationClips.getData(), source->m_animationClips.getData());
    EXPECT_EQ(copy.getAnimationClipForSlot(1), m_run);
    EXPECT_EQ(copy.getWeightForSlot(1), 3.0f);
    EXPECT_EQ(copy.getSpeedForSlot(1), 2.0f);
    EXPECT_EQ(copy.getNetworkInstance()->getBoundSet(), m_clips.set());
    ASSERT_EQ(m_entity.removeComponent(source), PE_NOERR);
    delete source;

    for (uint32_t i = 0; i < 2; ++i) {
        const PBlendableAnimationSource& slot = copy.m_animationClips[i];
        EXPECT_EQ(slot.m_timeIntervalController.m_parent, &slot.m_timeScaleOffsetController) << i;
        EXPECT_EQ(copy.m_animationWeightedBlenderController.m_sources[i], &slot.m_animationController) << i;
    }
    EXPECT_EQ(copy.m_animationClips[0].m_animationController.m_timeController,
              &copy.m_animationClips[0].m_timeIntervalController);
    EXPECT_EQ(copy.m_animationClips[1].m_animationController.m_timeController,
              &copy.m_animationClips[1].m_timeScaleOffsetController);
    EXPECT_EQ(copy.m_animationTargetBlenderController.m_animDataSource, &copy.m_animationWeightedBlenderController);

    Advance(0.25f);  // walk at 0.75: 1.25; run at 0.5: 0.5
    Evaluate(&copy);
    EXPECT_NEAR(NodeX(), (1.25f + 3.0f * 0.5f) / 4.0f, 1e-3f);
    EXPECT_NEAR(copy.getAnimationTimeForSlot(1), 0.5f, 1e-4f);
}

}  // namespace
