// The drawing layer's shadow set-up in the game world's scene: the caster
// and its maps made at the game's start, bound to a light, made again and
// released.
#include <gtest/gtest.h>

#include <string>

#include "Engine/ZodivEngine.h"
#include "GameWorld.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "ShadowSetup.h"
#include "TestSupport.h"

namespace {

using namespace Zodiv::PRendering;

class ShadowSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        ASSERT_EQ(m_scene.initialize(), Zodiv::PE_NOERR);
        m_world.m_sceneWorld = &m_scene;
        m_sun.m_lightType = &GetDirectionalLightType();
        m_lamp.m_lightType = &GetPointLightType();
    }
    void TearDown() override {
        ReleaseShadows();
        EXPECT_EQ(m_scene.terminate(), Zodiv::PE_NOERR);
        Zodiv::TerminateEngine();
    }

    testsupport::CapturedOutput m_output;
    CGameWorld m_world;
    Zodiv::PWorld m_scene;
    PLight m_sun;
    PLight m_lamp;
};

TEST_F(ShadowSetup, TheGamesStartMakesTheCasterAndOneSquareMapPerSplitInTheScene) {
    InitShadows();
    ASSERT_NE(GetShadowCluster(), nullptr);
    EXPECT_EQ(m_scene.firstCluster(), GetShadowCluster());
    ASSERT_NE(GetShadowCaster(), nullptr);
    EXPECT_EQ(GetShadowMode(), 1);
    EXPECT_EQ(GetShadowMapSize(), 4096u);
    ASSERT_EQ(m_world.m_shadowMaps.getCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t width = 0, height = 0;
        ASSERT_NE(m_world.m_shadowMaps[i], nullptr);
        m_world.m_shadowMaps[i]->getDimensions(&width, &height);
        EXPECT_EQ(width, 4096u);
        EXPECT_EQ(height, 4096u);
    }
    EXPECT_EQ(GetShadowSlopeFactor(), 4.0f);
    EXPECT_EQ(GetShadowConstantBias(), 6.0f);
    const float splits[] = {200.0f, 1000.0f, 1600.0f, 5000.0f};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetShadowSplitDistance(i), splits[i]);

    ReleaseShadows();
    EXPECT_EQ(GetShadowCluster(), nullptr);
    EXPECT_EQ(GetShadowCaster(), nullptr);
    EXPECT_EQ(m_world.m_shadowMaps.getCount(), 0u);
    EXPECT_EQ(m_scene.firstCluster(), nullptr);
    ReleaseShadows();  // nothing held: nothing to do
}

TEST_F(ShadowSetup, ACompatibleLightTakesTheCasterWithTheSplitDistancesAndKeepsItWhenTheMapsAreMadeAgain) {
    InitShadows();
    EXPECT_FALSE(IsShadowLightCompatible(&m_lamp));
    SetShadowLight(&m_lamp);
    EXPECT_NE(m_output.take().find("互換性がありません"), std::string::npos);
    EXPECT_EQ(GetShadowCaster()->m_light, nullptr);
    EXPECT_EQ(m_lamp.m_shadowCaster, nullptr);

    ASSERT_TRUE(IsShadowLightCompatible(&m_sun));
    SetSplitDistance(300.0f, 1);
    SetSplitDistance(9.0f, 4);  // past the splits: ignored
    SetShadowLight(&m_sun);
    PShadowCaster* caster = GetShadowCaster();
    EXPECT_EQ(caster->m_light, &m_sun);
    EXPECT_EQ(m_sun.m_shadowCaster, caster);
    EXPECT_EQ(caster->m_shadowCasterType, &GetCombinedCascadedShadowMapType());
    ASSERT_EQ(caster->m_splits.getCount(), 4u);
    const float splits[] = {200.0f, 300.0f, 1600.0f, 5000.0f};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(caster->m_splits[i].m_farPlane, splits[i]);

    // New maps of another size: a new caster, bound to the same light.
    CreateShadows(512);
    ASSERT_NE(GetShadowCaster(), nullptr);
    EXPECT_EQ(GetShadowCaster()->m_light, &m_sun);
    EXPECT_EQ(m_sun.m_shadowCaster, GetShadowCaster());
    EXPECT_EQ(GetShadowMapSize(), 512u);
    EXPECT_EQ(m_world.m_shadowMaps.getCount(), 4u);

    ClearShadowLight(&m_sun);
    EXPECT_EQ(GetShadowCaster()->m_light, nullptr);
    EXPECT_EQ(GetShadowCaster()->m_splits.getCount(), 0u);
    EXPECT_EQ(m_sun.m_shadowCaster, nullptr);
    // A cleared light is not bound again by the next maps.
    EXPECT_EQ(GetShadowLight(), nullptr);
    CreateShadows(256);
    EXPECT_EQ(GetShadowCaster()->m_light, nullptr);
    EXPECT_EQ(m_sun.m_shadowCaster, nullptr);
}

// Each frame the caster is fitted to the camera and given the maps of the
// set-up: in the combined mode all its splits share the first map, tiled.
// The renderer keeps its list from the set-up on: a frame allocates nothing.
TEST_F(ShadowSetup, EachFrameTheCasterTakesTheMapsOfTheSetUp) {
    InitShadows();
    SetShadowLight(&m_sun);
    Zodiv::PCameraPerspective camera;
    camera.updateProjectionMatrix();
    camera.updateViewMatrices();
    const PShadowRenderer& shadows = GetShadowRenderer();
    ASSERT_EQ(shadows.getShadowMapCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(shadows.getShadowMap(i), m_world.m_shadowMaps[i]) << i;
    const void* storage = shadows.m_shadowMaps.getData();
    for (int frame = 0; frame < 2; ++frame) {
        AssignShadowMaps(&camera);
        EXPECT_EQ(shadows.m_shadowMaps.getData(), storage) << "frame " << frame;
    }
    const PShadowCaster* caster = GetShadowCaster();
    ASSERT_EQ(caster->m_splits.getCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(caster->m_splits[i].m_shadowMap, m_world.m_shadowMaps[0]) << i;
        EXPECT_EQ(caster->m_splits[i].m_viewport[2], 2048u) << i;
        EXPECT_EQ(caster->m_splits[i].m_viewport[3], 2048u) << i;
    }
    EXPECT_EQ(caster->m_splits[3].m_viewport[0], 2048u);
    EXPECT_EQ(caster->m_splits[3].m_viewport[1], 2048u);
    ReleaseShadows();
    EXPECT_EQ(shadows.getShadowMapCount(), 0u);
    AssignShadowMaps(&camera);  // no caster: nothing to do
}

TEST_F(ShadowSetup, AReleaseForgetsTheShadowLight) {
    InitShadows();
    SetShadowLight(&m_sun);
    ASSERT_EQ(GetShadowLight(), &m_sun);
    ReleaseShadows();
    EXPECT_EQ(GetShadowLight(), nullptr);
    // The light may go with its stage: the next set-up does not reach it.
    m_sun.m_shadowCaster = nullptr;
    CreateShadows(256);
    EXPECT_EQ(GetShadowCaster()->m_light, nullptr);
    EXPECT_EQ(m_sun.m_shadowCaster, nullptr);
}

TEST_F(ShadowSetup, WithoutAGameSceneNothingIsMade) {
    m_world.m_sceneWorld = nullptr;
    InitShadows();
    EXPECT_EQ(GetShadowCluster(), nullptr);
    EXPECT_FALSE(IsShadowLightCompatible(&m_sun));
    SetShadowLight(&m_sun);
    EXPECT_EQ(m_sun.m_shadowCaster, nullptr);
}

// Without a stage shadow volume every centre is in range; with one, its test
// answers.
TEST_F(ShadowSetup, AStageShadowVolumeDecidesTheRange) {
    const float centres[][3] = {{0.0f, 0.0f, 0.0f}, {1e6f, -1e6f, 5.0f}, {-3.0f, -5.0f, 2.0f}};
    for (const float* centre : centres) EXPECT_TRUE(IsInShadowRange(centre));
    SetShadowVolumeTest([](const float point[3]) { return point[0] >= 0.0f; });
    const bool inRange[] = {true, true, false};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(IsInShadowRange(centres[i]), inRange[i]) << i;
    SetShadowVolumeTest(nullptr);
    EXPECT_TRUE(IsInShadowRange(centres[2]));
}

}  // namespace
