// A whole network: a clip of keyed channels played by a controller through a
// target blender, bound to an entity's node tree and evaluated on the job
// pool into the node's local matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AnimationDataSupport.h"
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Engine/ZodivEngine.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace animtest;
using Zodiv::PScene::PNode;


// Node "arm" below "root" moves from the origin to (2, 4, 6) and turns from
// no rotation to a quarter turn about z over two seconds.
class ClipOnANode : public ::testing::Test {
protected:
    void SetUp() override {
        StartEvaluation();
        // The sine and cosine of 45 degrees. A quaternion stores half the angle, so (0, 0, half,
        // half) with w last is a turn of 90 degrees about z, and the first key (0, 0, 0, 1) is no
        // rotation.
        const float half = std::sqrt(0.5f);
        // Two key times with three floats per key: the origin at 0 seconds and (2, 4, 6) at 2
        // seconds.
        PAnimationChannel* move = m_channels.add(PANIMATION_KEY_TRANSLATION, "arm", {0.0f, 2.0f},
                                                 {0.0f, 0.0f, 0.0f, 2.0f, 4.0f, 6.0f});
        PAnimationChannel* turn = m_channels.add(PANIMATION_KEY_ROTATION, "arm", {0.0f, 2.0f},
                                                 {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, half, half},
                                                 PANIMATION_INTERP_QUATERNION);
        for (PAnimationChannel* channel : {move, turn}) channel->m_instanceObjectType = GetTypeDescriptor<PNode>();
        AddChannels(m_clip, {move, turn});
        ASSERT_EQ(m_set.appendAnimation(&m_clip), PE_NOERR);
        // The set is compiled after the clip has been appended and before any test binds targets
        // against it.
        ASSERT_EQ(m_set.compile(&m_cluster), PE_NOERR);

        m_root.setName("root");
        m_arm.setName("arm");
        m_root.addChild(&m_arm);
        // Only the root is listed as an instance. The channels name "arm", so binding has to find
        // that node below the root.
        PTypedObject entry;
        entry.m_object = &m_root;
        entry.m_classDescriptor = GetTypeDescriptor<PNode>();
        ASSERT_EQ(m_instances.append(entry), PE_NOERR);

        // A clock held at one second: halfway through the clip.
        m_clock.m_scale = 0.0f;
        m_clock.m_offset = 1.0f;
        // Controller and target blender both need the same set; one test later clears the
        // blender's pointer to stop the network.
        m_controller.m_animationSet = &m_set;
        ASSERT_EQ(m_controller.setAnimationClip(&m_clip), PE_NOERR);
        ASSERT_EQ(m_controller.setTimeController(&m_clock), PE_NOERR);
        m_blender.m_animationSet = &m_set;
        ASSERT_EQ(m_blender.setAnimDataSource(&m_controller), PE_NOERR);
    }

    Channels m_channels;
    PAnimationClip m_clip;
    PAnimationSet m_set;
    PCluster m_cluster;
    PNode m_root, m_arm;
    PArray<PTypedObject, 8> m_instances;
    PTimeScaleOffsetController m_clock;
    PAnimationController m_controller;
    PAnimationTargetBlenderController m_blender;
    // Declared last and so destroyed first, while the nodes, set and controllers it was bound to
    // still exist.
    PAnimationNetworkInstance m_network;
};

TEST_F(ClipOnANode, TheQueueEvaluatesTheClipIntoTheNodesLocalMatrix) {
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    // Translation and rotation are two channels, but both write the arm's local matrix, so they
    // share a single target.
    ASSERT_EQ(m_network.m_instanceTargetNodes.getCount(), 1u);
    EXPECT_EQ(m_network.m_instanceTargetNodes[0].m_address, &m_arm.m_localMatrix);
    // Only the controller counts as a data source; the target blender is the root that reads it.
    ASSERT_EQ(m_network.m_animationDataSources.getCount(), 1u);
    EXPECT_EQ(m_network.m_slotArrays.getCount(), 1u);
    // The required element count is asked of the bound network, so this follows bindTargets and
    // comes before the first evaluation.
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_network.getSlotArrayElementsRequired()), PE_NOERR);

    PAnimationNetworkInstance* cells[16] = {};
    {
        // The queue works in the cells array supplied here. The inner scope ends its life after
        // drain() and before the results are read.
        PAnimationEvaluationQueue queue(cells, 16);
        ASSERT_EQ(queue.enqueue(&m_network), PE_NOERR);
        queue.drain();
    }
    EXPECT_EQ(m_network.getJobInFlight(), nullptr);

    const float* m = reinterpret_cast<const float*>(&m_arm.m_localMatrix);
    // Halfway through a quarter turn is 45 degrees, where sine and cosine are both about 0.7071,
    // so one constant serves for all four rotation elements. The translation is halfway as well:
    // (1, 2, 3).
    const float c = std::cos(float(M_PI) / 4.0f);
    EXPECT_NEAR(m[12], 1.0f, 1e-5f);
    EXPECT_NEAR(m[13], 2.0f, 1e-5f);
    EXPECT_NEAR(m[14], 3.0f, 1e-5f);
    EXPECT_NEAR(m[0], c, 1e-4f);   // first column: (cos, sin, 0)
    EXPECT_NEAR(m[1], c, 1e-4f);
    EXPECT_NEAR(m[4], -c, 1e-4f);  // second column: (-sin, cos, 0)
    EXPECT_NEAR(m[5], c, 1e-4f);
    EXPECT_NEAR(m[10], 1.0f, 1e-4f);
    EXPECT_EQ(m[15], 1.0f);  // never written

    // The root is not animated.
    EXPECT_EQ(reinterpret_cast<const float*>(&m_root.m_localMatrix)[12], 0.0f);
}

TEST_F(ClipOnANode, AStoppedNetworkKeepsTheLastValues) {
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_network.getSlotArrayElementsRequired()), PE_NOERR);
    ASSERT_EQ(m_network.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_network.finishEvaluation(), PE_NOERR);
    // Points into the node itself, so later checks through m see whatever the next evaluation
    // wrote.
    const float* m = reinterpret_cast<const float*>(&m_arm.m_localMatrix);
    EXPECT_NEAR(m[12], 1.0f, 1e-5f);

    m_clock.m_offset = 2.0f;
    // Without a set on the blender, kick and finish still succeed but write nothing. The clock
    // already stands at 2 seconds, so an evaluation would have changed x from 1 to 2.
    m_blender.m_animationSet = nullptr;  // stopped
    EXPECT_EQ(m_network.kickEvaluation(), PE_NOERR);
    EXPECT_EQ(m_network.finishEvaluation(), PE_NOERR);
    EXPECT_NEAR(m[12], 1.0f, 1e-5f);
    m_blender.m_animationSet = &m_set;
    ASSERT_EQ(m_network.kickEvaluation(), PE_NOERR);
    ASSERT_EQ(m_network.finishEvaluation(), PE_NOERR);
    // With the set restored and no new binding, the same network evaluates the last key, where x
    // is 2.
    EXPECT_NEAR(m[12], 2.0f, 1e-5f);
}

// More evaluations than the preprocess ring holds at once, through a queue
// wide enough to prepare them all as one group: the queue finishes the
// evaluations that hold the ring instead of waiting for room, and every
// network is evaluated.
TEST_F(ClipOnANode, AQueueWiderThanTheRingEvaluatesEveryNetwork) {
    // Each tree has its own nodes and instance list, while the clip, set, blender and clock are
    // shared. The network is the last member and is destroyed before the nodes it writes to.
    struct Tree {
        PNode root, arm;
        PArray<PTypedObject, 8> instances;
        PAnimationNetworkInstance network;
    };
    // The fixture's network is bound only to learn the buffer sizes; it is never put in the queue.
    ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&m_network, &m_blender, &m_set, &m_instances), PE_NOERR);
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    // The buffer size is rounded up to a multiple of 16, plus 16 more bytes per block: a size of
    // 100 would give 112 + 16 = 128.
    const uint32_t perBlock = ((m_network.m_preprocessBufferSize + 15) & ~15u) + 16;
    // Twice the number of blocks that fit, plus three: if ten fitted, 23 networks would be made.
    const uint32_t count = ring->getSize() / perBlock * 2 + 3;
    // Held by pointer so that a tree keeps its address when the vector grows; its network and
    // instance entry refer to the nodes inside it.
    std::vector<std::unique_ptr<Tree>> trees;
    for (uint32_t i = 0; i < count; ++i) {
        auto tree = std::make_unique<Tree>();
        tree->root.setName("root");
        tree->arm.setName("arm");
        tree->root.addChild(&tree->arm);
        PTypedObject entry;
        entry.m_object = &tree->root;
        entry.m_classDescriptor = GetTypeDescriptor<PNode>();
        ASSERT_EQ(tree->instances.append(entry), PE_NOERR);
        ASSERT_EQ(PAnimationNetworkInstance::bindTargets(&tree->network, &m_blender, &m_set, &tree->instances), PE_NOERR);
        trees.push_back(std::move(tree));
    }
    // One network's requirement is used for the whole group, since the trees are alike and share
    // one set.
    ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(m_network.getSlotArrayElementsRequired()), PE_NOERR);

    // More than twice as many cells as networks, so the ring rather than the queue is what runs
    // out of room.
    std::vector<PAnimationNetworkInstance*> cells(2 * count + 2, nullptr);
    {
        PAnimationEvaluationQueue queue(cells.data(), uint32_t(cells.size()));
        for (const auto& tree : trees) ASSERT_EQ(queue.enqueue(&tree->network), PE_NOERR);
        queue.drain();
    }
    // Once the queue is drained, no evaluation may still hold a block of the ring.
    EXPECT_TRUE(ring->isIdle());
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(trees[i]->network.getJobInFlight(), nullptr) << i;
        const float* m = reinterpret_cast<const float*>(&trees[i]->arm.m_localMatrix);
        // The shared clock stands at one second, so each arm must have reached half of y = 4. A
        // skipped network would leave its arm's y translation where it started.
        EXPECT_NEAR(m[13], 2.0f, 1e-5f) << i;
    }
}

}  // namespace
