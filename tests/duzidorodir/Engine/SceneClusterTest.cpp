// The sample scene written by the tools' scene writer loads in either byte
// order with its camera, its directional light and shadow caster tied to
// each other, and one drawable instance per object, each with its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "../Rendering/RenderingTestWindow.h"
#include "SceneTestSupport.h"
#include "ZodivSceneWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;

using scenetest::FirstOf;
namespace w32 = platform::win32;

// The scene's textures go onto the device as the cluster loads: a window's.
class SceneCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        m_description.m_window = renderingtest::OpenTestWindow("SceneCluster", 16, 16);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
    }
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
    ASSERT_EQ(zodivtools::WriteSceneCluster(scene, file), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);

    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    auto* light = FirstOf<PLight>(*m_cluster);
    auto* caster = FirstOf<PShadowCaster>(*m_cluster);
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

    EXPECT_EQ(light->m_lightType, &GetDirectionalLightType());
    EXPECT_EQ(light->m_shadowCaster, caster);
    ASSERT_NE(light->m_localToWorldMatrix, nullptr);
    // The light shines down its -z axis, from above.
    EXPECT_GT(light->m_localToWorldMatrix->getMatrix4().getCol2().getY(), 0.5f);
    EXPECT_EQ(caster->m_light, light);
    EXPECT_EQ(caster->m_shadowCasterType, &GetCascadedShadowMapType());
    EXPECT_EQ(caster->m_splits.getCount(), scene.m_shadowSplits);
    // The last split reaches the camera's far plane: nothing it sees is past the cascades.
    ASSERT_EQ(scene.m_shadowSplits, 2u);
    EXPECT_FLOAT_EQ(caster->m_splits[0].m_farPlane, scene.m_far / 2);
    EXPECT_FLOAT_EQ(caster->m_splits[1].m_farPlane, scene.m_far);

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
    EXPECT_NEAR(bounds[0].m_min[1] + bounds[0].m_size[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(bounds[0].m_size[0], 12.0f);
    EXPECT_FLOAT_EQ(bounds[1].m_min[0], -0.5f);
    EXPECT_FLOAT_EQ(bounds[1].m_size[2], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SceneCluster, ::testing::Bool());

}  // namespace
