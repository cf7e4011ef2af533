// Framework models: one world matrix (turned, then scaled, then moved) shared
// by every instance and its bounds, the cluster added to the scene world once,
// level-of-detail meshes posed by the main mesh, a model without levels still
// placed and animated, and the animated form's registration.
#include <gtest/gtest.h>

#include <cmath>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "CAnimComponent.h"
#include "CMaterial.h"
#include "ClusterObject.h"
#include "Engine/ZodivEngine.h"
#include "GameWorld.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "ModelBase.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace Zodiv;
using Zodiv::PRendering::PMeshInstance;
using Zodiv::PRendering::PMeshInstanceBounds;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using vor::zodiv::CAnimModel;
using vor::zodiv::CModelBase;
using vor::zodiv::MakeInCluster;

// Fixture for the model tests. Engine, ring buffer and animation slots are set up once for the
// suite; scene world, meshes and clusters are fresh for each test. Tests put mesh instances into
// m_cluster before they construct a model over it, because the constructor is what ties the
// instances it finds there to the model's matrix.
class FrameworkModel : public ::testing::Test {
protected:
    // The engine comes up first, since class registration and the buffers that follow belong to a
    // running engine.
    static void SetUpTestSuite() {
        testsupport::CapturedOutput quiet;
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        vor::zodiv::RegisterAnimComponentClasses();
        // The ring buffer works in memory it is given and does not free it, so the pointer is kept
        // in s_ring for the teardown.
        s_ring = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_ring, PPreprocessRingBuffer::DEFAULT_SIZE), PE_NOERR);
        ASSERT_EQ(PAnimation::PAnimationNetworkInstance::ReserveSlotArrayElements(256), PE_NOERR);
    }
    static void TearDownTestSuite() {
        // The ring buffer lets go of its memory before that memory is freed; in the other order
        // the singleton would hold a dangling pointer. The engine ends last.
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(s_ring);
        TerminateEngine();
    }
    // Static because the suite-level functions have no fixture object; inline lets the definition
    // stand inside the class.
    static inline void* s_ring = nullptr;

    void SetUp() override {
        ASSERT_EQ(m_scene.initialize(), PE_NOERR);
        // The game world merely points at the scene world. TearDown clears the pointer before the
        // scene ends.
        m_gameWorld.m_sceneWorld = &m_scene;
        // A two-joint skeleton: the main mesh and its lower levels share it.
        ASSERT_EQ(m_skinned.m_defaultPose.resize(2), PE_NOERR);
        ASSERT_EQ(m_skinned.m_matrixParents.resize(2), PE_NOERR);
        // -1 marks a joint without a parent; joint 1 hangs from joint 0.
        m_skinned.m_matrixParents[0] = -1;
        m_skinned.m_matrixParents[1] = 0;
        for (uint32_t i = 0; i < 2; ++i) m_skinned.m_defaultPose[i] = PMatrix4::identity();
    }
    void TearDown() override {
        // Instances go while the scene and the engine are still up. The meshes they refer to are
        // fixture members and are still alive here.
        m_cluster.destroyAllInstanceLists();
        m_other.destroyAllInstanceLists();
        m_gameWorld.m_sceneWorld = nullptr;
        (void)m_scene.terminate();
    }

    // An instance of the mesh with a bounds record over [-1, 1]^3.
    PMeshInstance* instance(PGeometry::PMesh* mesh) {
        // The instance is made inside the cluster and is freed with the cluster's instance lists,
        // so tests never delete what this returns.
        PMeshInstance* made = MakeInCluster<PMeshInstance>(m_cluster, mesh);
        EXPECT_NE(made, nullptr);
        auto* bounds = MakeInCluster<PMeshInstanceBounds>(m_cluster, made);
        EXPECT_NE(bounds, nullptr);
        const float min[3] = {-1, -1, -1}, max[3] = {1, 1, 1};
        // A box of half-size 1 about the origin keeps later sums simple: scaled by 3 it reaches 3,
        // moved by 10 it runs from 9 to 11.
        bounds->setMinMax(min, max);
        return made;
    }
    // The clusters of the scene world, front first.
    std::vector<PCluster*> clustersInWorld() const {
        std::vector<PCluster*> found;
        // The order of the walk is kept, since one test tells a skipped second add from a repeated
        // one by it.
        for (PCluster* c = m_scene.firstCluster(); c != nullptr; c = m_scene.nextCluster(c)) found.push_back(c);
        return found;
    }
    static Vector3 apply(const CModelBase& model, float x, float y, float z) {
        // Point3 carries w = 1, so the matrix's translation takes part; a Vector3 would lose the
        // move.
        const Matrix4 world = model.GetWorldMatrix().getMatrix4();
        return (world * Point3(x, y, z)).getXYZ();
    }

    PWorld m_scene;
    CGameWorld m_gameWorld;
    PGeometry::PMesh m_plain;
    PGeometry::PMesh m_skinned;
    PCluster m_cluster;
    PCluster m_other;
};

TEST_F(FrameworkModel, APointIsTurnedThenScaledThenMoved) {
    PMeshInstance* a = instance(&m_plain);
    PMeshInstance* b = instance(&m_plain);
    CModelBase model(&m_gameWorld, &m_cluster, false);
    ASSERT_EQ(model.GetMeshInstanceCount(), 2u);
    for (PMeshInstance* each : {a, b}) {
        // Addresses are compared, not values: instances and bounds point at the model's own
        // matrix, so one update reaches them without a copy.
        EXPECT_EQ(each->m_localToWorldMatrix, &model.m_worldMatrix);
        EXPECT_EQ(each->getBounds()->m_worldMatrix, &model.m_worldMatrix);
    }
    // Traced for the point (1, 0, 0): row one gives (2, 0, 0) after scaling and (3, 2, 3) after
    // the move. In row two the turn gives (0, 1, 0), the scale (0, 3, 0) and the move (1, 5, 3).
    // Scaling first would stretch by x's 2 and end at y = 4.
    struct Row {
        float m_rotationZ;
        float m_scale[3];
        float m_expected[3];
    };
    // (1, 0, 0) from (1, 2, 3); a quarter turn about z lays it on y before the
    // scale of y (3) stretches it.
    const Row rows[] = {
        {0.0f, {2, 2, 2}, {3, 2, 3}},
        {float(M_PI / 2), {2, 3, 4}, {1, 5, 3}},
    };
    for (const Row& row : rows) {
        model.SetPosition(1, 2, 3);
        model.m_rotation[2] = row.m_rotationZ;
        for (int i = 0; i < 3; ++i) model.m_scale[i] = row.m_scale[i];
        // The matrix is still the identity, so x stays 1. Had the setters rebuilt it, the first
        // row would already read 3.
        EXPECT_NEAR(apply(model, 1, 0, 0).getX(), 1.0f, 1e-5f) << "the position waits for the update";
        model.UpdateWorldMatrix();
        const Vector3 moved = apply(model, 1, 0, 0);
        EXPECT_NEAR(moved.getX(), row.m_expected[0], 1e-5f);
        // Accepts a turn in either direction: y = 5 and y = -1 both lie 3 away from the position's
        // y of 2, and both come out as 5.
        EXPECT_NEAR(std::fabs(moved.getY() - 2.0f) + 2.0f, row.m_expected[1], 1e-5f);
        EXPECT_NEAR(moved.getZ(), row.m_expected[2], 1e-5f);
        // Back to the identity, which the check before the next row's update relies on.
        model.SetPosition(0, 0, 0);
        model.m_rotation[2] = 0.0f;
        for (float& s : model.m_scale) s = 1.0f;
        model.UpdateWorldMatrix();
    }
}

TEST_F(FrameworkModel, TheInstanceBoundsFollowTheModelIntoTheLevelBox) {
    PMeshInstance* main = instance(&m_plain);
    // The group is made in the same cluster as the instance and the links are set both ways: the
    // level lists the instance, and the instance points at its level.
    PLOD::PLODGroup* group = PLOD::CreateLODGroup(&m_cluster, 1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_levels[0].m_meshInstances.resize(1), PE_NOERR);
    group->m_levels[0].m_meshInstances[0] = main;
    main->m_lodLevel = &group->m_levels[0];
    CModelBase model(&m_gameWorld, &m_cluster, true);
    model.SetPosition(10, 0, 0);
    model.m_scale[1] = 3.0f;
    PCameraPerspective camera;
    model.Update(&camera);
    // The box is taken before this frame's matrix, so it trails by one update.
    EXPECT_NEAR(group->m_minBounds[0], -1.0f, 1e-5f);
    model.Update(&camera);
    // Now the moved matrix is seen: 10 - 1 = 9 and 10 + 1 = 11 on x, and 1 * 3 = 3 on y.
    EXPECT_NEAR(group->m_minBounds[0], 9.0f, 1e-5f);
    EXPECT_NEAR(group->m_maxBounds[0], 11.0f, 1e-5f);
    EXPECT_NEAR(group->m_maxBounds[1], 3.0f, 1e-5f);
    float min[3], max[3];
    // The bounds record itself still holds the unscaled box; the matrix passed in turns its y of
    // -1 into -3.
    main->getBounds()->getWorldBounds(min, max, model.GetWorldMatrix().getMatrix4());
    EXPECT_NEAR(min[1], -3.0f, 1e-5f);
}

TEST_F(FrameworkModel, TheClusterJoinsTheWorldOnce) {
    (void)instance(&m_plain);
    CModelBase model(&m_gameWorld, &m_cluster, false);
    EXPECT_TRUE(clustersInWorld().empty());
    model.SetInWorld(true);
    // A newly added cluster goes to the front. With m_other there, a repeated add of m_cluster
    // would show as a changed order or a second entry.
    m_scene.addCluster(&m_other);  // now in front of the model's
    model.SetInWorld(true);
    EXPECT_EQ(clustersInWorld(), (std::vector<PCluster*>{&m_other, &m_cluster})) << "the second call adds nothing";
    model.SetInWorld(false);
    EXPECT_EQ(clustersInWorld(), (std::vector<PCluster*>{&m_other}));
    // Taking out a cluster that has already left is allowed and changes nothing.
    model.SetInWorld(false);
    EXPECT_FALSE(model.IsInWorld());

    // The third constructor argument decides whether the cluster joins the world at construction.
    // This second model borrows the same cluster as the first.
    CModelBase shown(&m_gameWorld, &m_cluster, true);
    EXPECT_EQ(clustersInWorld().front(), &m_cluster) << "constructed in the world";
    // The cluster is taken out by hand before the two models that share it go out of scope.
    m_scene.removeCluster(&m_cluster);
}

TEST_F(FrameworkModel, LowerLevelsShareTheMainPose) {
    // A mesh without joints in the same cluster: sharing the pose must leave it alone, which the
    // pose count of 0 shows below.
    PMeshInstance* unposed = instance(&m_plain);
    PMeshInstance* main = instance(&m_skinned);
    PMeshInstance* lower = instance(&m_skinned);
    PLOD::PLODGroup* group = PLOD::CreateLODGroup(&m_cluster, 2);
    ASSERT_NE(group, nullptr);
    for (uint32_t i = 0; i < 2; ++i) ASSERT_EQ(group->m_levels[i].m_meshInstances.resize(1), PE_NOERR);
    group->m_levels[0].m_meshInstances[0] = main;
    group->m_levels[1].m_meshInstances[0] = lower;
    // Precondition of the test: until a model is constructed, both instances have pose buffers of
    // their own.
    ASSERT_NE(lower->m_currentPose.getData(), main->m_currentPose.getData());
    CModelBase model(&m_gameWorld, &m_cluster, false);
    EXPECT_EQ(lower->m_currentPose.getData(), main->m_currentPose.getData());
    EXPECT_EQ(unposed->getPoseCount(), 0u);
    // Joint 1 is written through the main instance and read back through the lower one, so 5 can
    // only arrive through the shared buffer.
    main->setPoseTransform(1, PMatrix4(Matrix4::translation(Vector3(0, 5, 0))));
    EXPECT_EQ(lower->getPoseTransform(1).getTranslation().getY(), 5.0f);
}

TEST_F(FrameworkModel, WithoutLevelsTheModelIsStillPlacedAndAnimated) {
    PMeshInstance* only = instance(&m_plain);
    auto* clip = MakeInCluster<PAnimation::PAnimationClip>(m_cluster);
    ASSERT_NE(clip, nullptr);
    clip->setName("glow");
    // The count is global to the program, so the test compares against its value at the start and
    // not against a fixed number.
    const int32_t before = vor::zodiv::GetMaterialAnimClusterCount();
    {
        CModelBase model(&m_gameWorld, &m_cluster, false);
        EXPECT_NE(model.m_materialAnim.m_animationSets[0], nullptr);
        EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before + 1);
        model.SetPosition(0, 0, 7);
        // A null camera is accepted here; the cluster has no level-of-detail group that would need
        // one.
        model.Update(nullptr);
        EXPECT_NEAR(apply(model, 0, 0, 0).getZ(), 7.0f, 1e-5f);
        // The instance's root matrix reports the same 7, though this mesh has no joints.
        EXPECT_EQ(only->getRootMatrix().getTranslation().getZ(), 7.0f);
    }
    // The destructor at the end of the inner block gives the registration back.
    EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before);
}

TEST_F(FrameworkModel, TheAnimatedModelRegistersItsClusterAndHandsOutInstances) {
    PMeshInstance* a = instance(&m_plain);
    PMeshInstance* b = instance(&m_plain);
    const int32_t before = vor::zodiv::GetMaterialAnimClusterCount();
    {
        CAnimModel model(&m_gameWorld, &m_cluster, false);
        EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before + 1) << "registered without clips";
        EXPECT_NE(model.m_animationSet, nullptr);
        struct Row {
            int32_t m_index;
            PMeshInstance* m_expected;
        };
        // Indices follow the order in which the instances were made. One below and one past the
        // valid range 0 to 1 answer null.
        for (const Row& row : {Row{-1, nullptr}, Row{0, a}, Row{1, b}, Row{2, nullptr}})
            EXPECT_EQ(model.GetMeshInstance(row.m_index), row.m_expected) << row.m_index;
    }
    EXPECT_EQ(vor::zodiv::GetMaterialAnimClusterCount(), before);

    // A default-constructed model has neither world nor cluster. Its calls do nothing harmful, its
    // scale is 1 and its matrix the identity, so the point comes back unchanged.
    CModelBase empty;
    EXPECT_EQ(empty.GetCluster(), nullptr);
    EXPECT_EQ(empty.m_scale[1], 1.0f);
    empty.SetInWorld(false);
    empty.Update(nullptr);
    EXPECT_EQ(apply(empty, 1, 2, 3).getY(), 2.0f);
}

// A cluster the model does not own outlives it: its instances and their
// bounds no longer point at the gone model's matrix.
TEST_F(FrameworkModel, ABorrowedClusterLeavesTheGoneModelsMatrix) {
    // The instance lives in the fixture's cluster and is still used after the model's block ends.
    PMeshInstance* kept = instance(&m_plain);
    {
        CModelBase model(&m_gameWorld, &m_cluster, false);
        ASSERT_EQ(kept->m_localToWorldMatrix, &model.m_worldMatrix);
    }
    // The destructor clears both pointers; otherwise they would lead into the stack space of the
    // ended block.
    EXPECT_EQ(kept->m_localToWorldMatrix, nullptr);
    EXPECT_EQ(kept->getBounds()->m_worldMatrix, nullptr);
}

TEST_F(FrameworkModel, AnOwnedClusterGoesWithTheModel) {
    auto* owned = new PCluster;
    (void)MakeInCluster<PMeshInstance>(*owned, &m_plain);
    auto* model = new CModelBase(&m_gameWorld, owned, true);
    // Ownership is set after construction. From here the model frees the cluster, so the test must
    // not delete it too.
    model->m_ownsCluster = 1;
    EXPECT_EQ(clustersInWorld().size(), 1u);
    delete model;
    // The destructor has to unlink the cluster from the world before freeing it, or this walk
    // would read freed memory.
    EXPECT_TRUE(clustersInWorld().empty()) << "the deleted cluster left the world";
}

}  // namespace
