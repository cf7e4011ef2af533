// The sample scene written by the tools' scene writer loads in either byte
// order with its camera, its directional light and shadow caster tied to
// each other, and one drawable instance per object, each with its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "../Rendering/RenderingTestWindow.h"
#include "SceneTestSupport.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "TestSupport.h"
#include "ZodivSceneWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

using scenetest::FirstOf;
namespace w32 = platform::win32;

// The scene's textures go onto the device as the cluster loads: a window's.
class SceneCluster : public ::testing::TestWithParam<bool> {
protected:
    // The engine comes up first, then the window, then the device that draws to it. A failed
    // ASSERT here skips the test body, but TearDown still runs, so it can meet a half-built
    // fixture with m_cluster still null.
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_description.m_window = renderingtest::OpenTestWindow("SceneCluster", 16, 16);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
    }
    // Takes everything down in the reverse order. The cluster goes first because its textures live
    // on the device. Left to the member's own destructor, it would be freed only after TearDown,
    // with the device and engine already gone.
    void TearDown() override {
        m_cluster.reset();
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        TerminateEngine();
    }
    PRenderWindowDescription m_description;
    std::unique_ptr<PCluster> m_cluster;
};

TEST_P(SceneCluster, CameraLightCasterAndInstancesLoadTiedTogether) {
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    std::vector<uint8_t> file;
    // GetParam() picks the byte order. The source scene is kept after writing, as the expected
    // values below are read from it rather than repeated.
    ASSERT_EQ(zodivtools::WriteSceneCluster(scene, file, GetParam()), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);

    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    auto* light = FirstOf<PLight>(*m_cluster);
    auto* caster = FirstOf<PShadowCaster>(*m_cluster);
    // Each count covers only the first list of its class. The file has a second list of both for
    // the LOD levels, so these are the objects' instances and bounds alone.
    uint32_t instanceCount = 0, boundsCount = 0;
    auto* instances = FirstOf<PMeshInstance>(*m_cluster, &instanceCount);
    auto* bounds = FirstOf<PMeshInstanceBounds>(*m_cluster, &boundsCount);
    ASSERT_TRUE(camera && light && caster && instances && bounds);

    ASSERT_NE(camera->m_localToWorldMatrix, nullptr);
    const Vectormath::Aos::Matrix4 eye = camera->m_localToWorldMatrix->getMatrix4();
    EXPECT_FLOAT_EQ(eye.getTranslation().getY(), 5.0f);
    EXPECT_FLOAT_EQ(eye.getTranslation().getZ(), 9.0f);
    EXPECT_FLOAT_EQ(camera->m_FOV, scene.m_fieldOfView);
    EXPECT_FLOAT_EQ(camera->m_farPlane, scene.m_far);

    // Light, caster and metric types are compared by address: loading must resolve the stored
    // reference to the engine's own type object, and an equal copy would fail.
    EXPECT_EQ(light->m_lightType, &GetDirectionalLightType());
    EXPECT_EQ(light->m_shadowCaster, caster);
    ASSERT_NE(light->m_localToWorldMatrix, nullptr);
    // The light shines down its -z axis, from above.
    EXPECT_GT(light->m_localToWorldMatrix->getMatrix4().getCol2().getY(), 0.5f);
    // The other half of the tie: the light's pointer to the caster was checked above, and this is
    // the way back.
    EXPECT_EQ(caster->m_light, light);
    EXPECT_EQ(caster->m_shadowCasterType, &GetCascadedShadowMapType());
    EXPECT_EQ(caster->m_splits.getCount(), scene.m_shadowSplits);
    // The last split reaches the camera's far plane: nothing it sees is past the cascades.
    ASSERT_EQ(scene.m_shadowSplits, 2u);
    // With two splits the depth is shared evenly, so split 0 ends halfway: a far plane of 100
    // would give ends at 50 and 100.
    EXPECT_FLOAT_EQ(caster->m_splits[0].m_farPlane, scene.m_far / 2);
    EXPECT_FLOAT_EQ(caster->m_splits[1].m_farPlane, scene.m_far);

    // Fatal, as the loop uses one index for the instances, the bounds and the scene's objects;
    // unequal counts would run past one of them. It also relies on the instances keeping the order
    // of m_objects.
    ASSERT_EQ(instanceCount, uint32_t(scene.m_objects.size()));
    ASSERT_EQ(boundsCount, instanceCount);
    for (uint32_t i = 0; i < instanceCount; ++i) {
        const PMeshInstance& instance = instances[i];
        const zodivtools::PMeshSource& source = scene.m_objects[i].m_mesh;
        ASSERT_NE(instance.m_mesh, nullptr) << i;
        EXPECT_EQ(instance.m_mesh->m_meshSegments.getCount(), source.m_segments.size());
        EXPECT_EQ(instance.m_materialSet, &instance.m_mesh->m_defaultMaterials);
        EXPECT_EQ(instance.m_segmentContext.getCount(), source.m_segments.size());
        EXPECT_EQ(instance.m_segmentContext[0].m_cachedVariantIndex, -1);
        EXPECT_EQ(instance.getPoseCount(), instance.m_mesh->m_defaultPose.getCount());
        // Bounds and instances are parallel arrays, linked both ways by address. Both also point
        // at the same matrix object, not at equal copies.
        EXPECT_EQ(instance.m_bounds, &bounds[i]);
        EXPECT_EQ(bounds[i].m_meshInstance, &instance);
        EXPECT_EQ(bounds[i].m_worldMatrix, instance.m_localToWorldMatrix);
        ASSERT_NE(instance.m_localToWorldMatrix, nullptr);
        const Vectormath::Aos::Vector3 at = instance.m_localToWorldMatrix->getMatrix4().getTranslation();
        const Vectormath::Aos::Vector3 expected = scene.m_objects[i].m_world.getTranslation();
        EXPECT_FLOAT_EQ(at.getX(), expected.getX()) << i;
        EXPECT_FLOAT_EQ(at.getZ(), expected.getZ()) << i;
    }
    // The ground is a 12 x 0.1 x 12 slab under y = 0; a box spans its half size each way.
    EXPECT_FLOAT_EQ(bounds[0].m_min[1], -0.1f);
    // m_size is the full extent, so minimum plus size is the top: -0.1 + 0.1. The sum may miss
    // zero by a rounding error, which EXPECT_FLOAT_EQ would hardly forgive so close to zero, hence
    // the absolute tolerance.
    EXPECT_NEAR(bounds[0].m_min[1] + bounds[0].m_size[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(bounds[0].m_size[0], 12.0f);
    // A half size of 0.5 gives a minimum of -0.5 and a full size of 1.
    EXPECT_FLOAT_EQ(bounds[1].m_min[0], -0.5f);
    EXPECT_FLOAT_EQ(bounds[1].m_size[2], 1.0f);
}

// The lists of one class in load order.
template <class T>
std::vector<std::pair<T*, uint32_t>> ListsOf(const PCluster& cluster) {
    std::vector<std::pair<T*, uint32_t>> lists;
    // Matches the exact descriptor, so a list of a derived class is left out. Unlike the single
    // list FirstOf gives, this reaches the second one, where the LOD levels' instances are.
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list))
        if (list->m_classDescriptor == GetTypeDescriptor<T>())
            lists.emplace_back(static_cast<T*>(static_cast<PBase*>(list->m_firstObject)), list->m_count);
    return lists;
}

// Checks the links and starting state as loaded, then runs a selection with the scene's own
// camera, which must arrive at the level the file already shows.
TEST_P(SceneCluster, TheLODGroupLoadsWithItsLevelsAndTheInstancesTheSceneCameraSelects) {
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    ASSERT_EQ(scene.m_lodLevels.size(), 3u);
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSceneCluster(scene, file, GetParam()), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);

    auto* group = FirstOf<PLOD::PLODGroup>(*m_cluster);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->m_lodMetricType, &PLOD::GetDistanceToBoundBoxMetric());
    EXPECT_EQ(group->m_lodBlendType, &PLOD::GetTimeBlend());
    EXPECT_TRUE(group->m_isEnabled);
    // The group's box is a unit cube about the sample centre, so its corners lie 0.5 to either
    // side.
    EXPECT_FLOAT_EQ(group->m_minBounds[0], zodivtools::SAMPLE_LOD_CENTRE[0] - 0.5f);
    EXPECT_FLOAT_EQ(group->m_maxBounds[1], zodivtools::SAMPLE_LOD_CENTRE[1] + 0.5f);
    const auto instanceLists = ListsOf<PMeshInstance>(*m_cluster);
    const auto boundsLists = ListsOf<PMeshInstanceBounds>(*m_cluster);
    ASSERT_EQ(instanceLists.size(), 2u) << "the objects', then the levels'";
    ASSERT_EQ(boundsLists.size(), 2u);
    ASSERT_EQ(instanceLists[1].second, 3u);
    PMeshInstance* instances = instanceLists[1].first;
    PMeshInstanceBounds* bounds = boundsLists[1].first;
    ASSERT_EQ(group->m_levels.getCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // A reference, not a copy: the level's own address is compared with the instance's
        // m_lodLevel below.
        PLOD::PLODLevel& level = group->m_levels[i];
        EXPECT_EQ(level.m_lodGroup, group) << i;
        EXPECT_EQ(level.m_minimumThreshold, scene.m_lodLevels[i].m_minimum) << i;
        EXPECT_EQ(level.m_maximumThreshold, scene.m_lodLevels[i].m_maximum) << i;
        ASSERT_EQ(level.m_meshInstances.getCount(), 1u) << i;
        EXPECT_EQ(level.m_meshInstances[0], &instances[i]) << i;
        EXPECT_EQ(instances[i].m_lodLevel, &level) << i;
        EXPECT_EQ(instances[i].m_bounds, &bounds[i]) << i;
        EXPECT_EQ(level.m_viewStates.getCount(), 1u) << "made by the constructor";
        const Vectormath::Aos::Vector3 at = instances[i].m_localToWorldMatrix->getMatrix4().getTranslation();
        EXPECT_FLOAT_EQ(at.getX(), zodivtools::SAMPLE_LOD_CENTRE[0]) << i;
    }
    // The scene's camera is 11.5 from the box: only the middle level starts shown.
    EXPECT_EQ(bounds[0].m_meshInstance, nullptr);
    EXPECT_EQ(bounds[1].m_meshInstance, &instances[1]);
    EXPECT_EQ(bounds[2].m_meshInstance, nullptr);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    // The metric is a distance to the group's box, so the bounds are updated before a level is
    // selected by it.
    group->updateBounds();
    ASSERT_EQ(group->selectLevel(camera, nullptr, 0), PE_NOERR);
    EXPECT_EQ(group->getSelectedLevel(0), 1u);
    EXPECT_FLOAT_EQ(group->computeMetric(camera), 11.5f);
}

// Every cut of the scene's file is refused, never read past its end: as
// corrupt, or as the read past the end that the stream reports.
TEST_P(SceneCluster, ACutSceneFileIsRefused) {
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeSampleScene(), file, GetParam()), PE_NOERR);
    testsupport::CapturedOutput output;
    // Starting at the header size keeps the header whole in each cut. The step is odd, so
    // successive cuts fall at differing alignments instead of always on a word boundary.
    for (size_t size = PSerialization::PBinary::CLUSTER_HEADER_SIZE; size < file.size(); size += 251) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + long(size));
        // A fresh cluster for each cut, so nothing left by one failed load reaches the next, and
        // it is freed while the device is still up.
        std::unique_ptr<PCluster> cluster;
        const PResult result = scenetest::LoadCluster(cut, cluster);
        EXPECT_TRUE(result == PE_CORRUPT || result == PE_UNKNOWN_ERROR) << size << " of " << file.size() << ": " << result;
    }
    // The loop can step over the shortest cut: with 1000 bytes after the header it stops at 753 of
    // them. Losing just the final byte is therefore tried separately.
    std::vector<uint8_t> last(file.begin(), file.end() - 1);
    std::unique_ptr<PCluster> cluster;
    const PResult result = scenetest::LoadCluster(last, cluster);
    EXPECT_TRUE(result == PE_CORRUPT || result == PE_UNKNOWN_ERROR) << result;
}

// Bool() yields false and true, so each test above runs once per byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, SceneCluster, ::testing::Bool());

}  // namespace
