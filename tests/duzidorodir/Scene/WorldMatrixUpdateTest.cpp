// The per-frame world-matrix update on one and on many workers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "SceneTestSupport.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivPreprocessRingBuffer.h"

namespace scenetest {
namespace {

using namespace Zodiv;
using PScene::PNode;

// Runs every job at once, noting how many nodes each one got.
class PRecordingPool final : public PThreadPoolImmediate {
public:
    void addJobAndKick(PThreadPoolJob* job) override {
        m_counts.push_back(static_cast<PCommonJobs::PUpdateLocalMatrixJob*>(job)->m_count);
        PThreadPoolImmediate::addJobAndKick(job);
    }
    std::vector<uint32_t> m_counts;
};

class WorldMatrixUpdate : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSceneClasses(); }
    void SetUp() override {
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        setRing(sizeof(m_ring));
    }
    void TearDown() override {
        PPreprocessRingBuffer::GetInstance()->clearMemory();
        EXPECT_EQ(m_world.terminate(), PE_NOERR);
    }
    void setRing(uint32_t size) { ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(m_ring, size), PE_NOERR); }

    // A chain of `count` nodes, each the child of the one before, each with
    // its own world-matrix object; the expected world matrices by full 4x4 products.
    void buildChain(PCluster& cluster, uint32_t count) {
        m_nodes = static_cast<PNode*>(cluster.createInstances(count, GetTypeDescriptor<PNode>(), 0));
        m_worlds = static_cast<PWorldMatrix*>(cluster.createInstances(count, GetTypeDescriptor<PWorldMatrix>(), 0));
        ASSERT_TRUE(m_nodes && m_worlds);
        m_expected.clear();
        Matrix4 product = Matrix4::identity();
        for (uint32_t i = 0; i < count; ++i) {
            // Small turns and unit scale keep the long products well conditioned.
            const float s = (i % 3 == 0) ? 1.25f : (i % 3 == 1 ? 0.8f : 1.0f);
            const Matrix4 local = Placement(0.05f * float(i % 7 + 1), Vector3(float(i % 3), 1, float(i % 5)),
                                            Vector3(s, 1.0f / s, 1), Vector3(0.1f * float(i % 4), 0.2f, -0.1f));
            m_nodes[i].setLocalMatrix(local);
            m_nodes[i].setLocalToWorldMatrix(&m_worlds[i]);
            if (i > 0) m_nodes[i - 1].addChild(&m_nodes[i]);
            product = product * local;
            m_expected.push_back(product);
        }
    }
    void expectChain(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const Matrix4 actual = m_worlds[i].getMatrix4();
            for (int e = 0; e < 16; ++e) {
                const float want = m_expected[i].m_elements[e];
                ASSERT_NEAR(actual.m_elements[e], want, 1e-3f * (1.0f + std::abs(want))) << "node " << i;
            }
        }
    }

    alignas(16) static inline uint8_t m_ring[4096];
    PWorld m_world;
    PNode* m_nodes = nullptr;
    PWorldMatrix* m_worlds = nullptr;
    std::vector<Matrix4> m_expected;
};

TEST_F(WorldMatrixUpdate, AWorldWithoutNodesMakesNoJob) {
    PRecordingPool pool;
    UpdateWorldMatrices(m_world, &pool);
    EXPECT_TRUE(pool.m_counts.empty());
}

TEST_F(WorldMatrixUpdate, RunsAreCutIntoJobsOfAtMostOneHundredNodes) {
    PCluster cluster;
    buildChain(cluster, 250);
    PNode* more = static_cast<PNode*>(cluster.createInstances(30, GetTypeDescriptor<PNode>(), 0));
    ASSERT_NE(more, nullptr);
    m_world.addCluster(&cluster);
    PRecordingPool pool;
    UpdateWorldMatrices(m_world, &pool);
    // The newest list is linked first; lists are never merged.
    EXPECT_EQ(pool.m_counts, (std::vector<uint32_t>{30, 100, 100, 50}));
    expectChain(250);

    // A freed slot splits a run; the freed node (which frees its children as roots) is skipped.
    pool.m_counts.clear();
    ASSERT_EQ(cluster.releaseObject(&m_nodes[120]), PE_NOERR);
    m_world.removeCluster(&cluster);
    m_world.addCluster(&cluster);
    UpdateWorldMatrices(m_world, &pool);
    EXPECT_EQ(pool.m_counts, (std::vector<uint32_t>{30, 100, 20, 100, 29}));
    m_world.removeCluster(&cluster);
}

TEST_F(WorldMatrixUpdate, ManyWorkersGiveTheSameMatricesAsOne) {
    PCluster cluster;
    buildChain(cluster, 700);
    m_world.addCluster(&cluster);

    PThreadPoolImmediate one;
    ASSERT_EQ(one.initialize(), PE_NOERR);
    UpdateWorldMatrices(m_world, &one);
    expectChain(700);
    std::vector<PMatrix4x3> single;
    for (uint32_t i = 0; i < 700; ++i) single.push_back(m_worlds[i].m_matrix);

    // A ring too small for all seven jobs at once: the update must wait for
    // running jobs to hand their blocks back.
    setRing(256);
    for (uint32_t i = 0; i < 700; ++i) m_worlds[i].setMatrix4x3(PMatrix4x3::identity());
    PThreadPoolWorkStealing many(4, 64);
    ASSERT_EQ(many.initialize(), PE_NOERR);
    for (int frame = 0; frame < 3; ++frame) UpdateWorldMatrices(m_world, &many);
    many.terminate();
    for (uint32_t i = 0; i < 700; ++i)
        for (int e = 0; e < 12; ++e) ASSERT_EQ(m_worlds[i].m_matrix.m_elements[e], single[i].m_elements[e]) << i;
    one.terminate();
    m_world.removeCluster(&cluster);
}

TEST_F(WorldMatrixUpdate, ARingWithoutMemoryStillUpdatesEveryNode) {
    PCluster cluster;
    buildChain(cluster, 120);
    m_world.addCluster(&cluster);
    PPreprocessRingBuffer::GetInstance()->clearMemory();
    PRecordingPool pool;
    UpdateWorldMatrices(m_world, &pool);
    EXPECT_TRUE(pool.m_counts.empty());
    expectChain(120);
    m_world.removeCluster(&cluster);
}

}  // namespace
}  // namespace scenetest
