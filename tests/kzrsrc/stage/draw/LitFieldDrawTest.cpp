// The lit field with a shadow: the sample scene's ground and boxes stand for
// the field's models; the stage's light control loads its field light from
// a light package and activates it, which puts the light into the scene and
// binds the drawing layer's shadow caster to it; the render phase's shadow
// maps and opaque pass then show the ground lit, and darkened where the red
// box casts its shadow. The picture: build/<config>/tests/stage/lit_field.bmp.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CSmartCatAsset.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "LightCtrl.h"
#include "LightWriter.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "SceneRenderContext.h"
#include "ShadowSetup.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "../../../duzidorodir/Engine/SceneDrawFixture.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::kColours;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class LitFieldDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        uint32_t count = 0;
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &count);
        ASSERT_TRUE(m_camera && m_instances);
        ASSERT_EQ(count, 6u);
        // The scene's own light and caster stand aside: the stage's light casts.
        PShadowCaster* sceneCaster = FirstOf<PShadowCaster>(*m_cluster);
        PLight* sceneLight = FirstOf<PLight>(*m_cluster);
        ASSERT_TRUE(sceneCaster && sceneLight);
        sceneCaster->m_light = nullptr;
        sceneLight->m_shadowCaster = nullptr;
        m_camera->updateViewMatrices();
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal, true);
        m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                        PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
        for (uint32_t i = 0; i < 6; ++i) {
            m_paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);
            m_instances[i].m_materialSet = &m_paints[i].m_set;
        }
        m_world = std::make_unique<scenetest::SceneWorld>(m_cluster.get());
        m_gameWorld = std::make_unique<CGameWorld>();
        m_gameWorld->m_sceneWorld = &m_world->m_world;
        m_gameWorld->m_lightBlock = &m_lightBlock;
        CreateSharedPackageCache(4);
        m_root = new testsupport::EventRecorder;
        m_root->RunRoot(1.0f / 60.0f);
    }
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        FnameTable::Free();
        ReleaseShadows();
        m_gameWorld.reset();
        m_world.reset();
        std::filesystem::current_path(m_previous);
        SceneDrawFixture::TearDown();
    }

    // The stage's light: a package with the sun where the sample scene has its
    // light, at (-6, 10, 4) looking at the origin.
    TLightCtrl* LoadStageLight() {
        lighttools::LightSource sun;
        const Vector3 eye(-6.0f, 10.0f, 4.0f);
        const Vector3 z = Vectormath::Aos::normalize(eye);
        const Vector3 x = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0, 1, 0), z));
        sun.m_world = Matrix4(Matrix3(x, Vectormath::Aos::cross(z, x), z), eye);
        std::vector<uint8_t> package;
        EXPECT_EQ(lighttools::WriteLightPackage({{sun}}, {}, package), PE_NOERR);
        EXPECT_TRUE(zodivtools::WriteBytes("light/stage.cat", package));
        zodivtools::FnameWriter table;
        lighttools::AddLightRows(table, "stage", {"light/stage.cat"});
        const std::vector<uint8_t> bytes = table.write();
        EXPECT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "light.fnm"), PE_NOERR);
        auto* light = static_cast<TLightCtrl*>(m_root->AddChild(new TLightCtrl("stage", 0x5500)));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }), 0);
        return light;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    PCameraPerspective* m_camera = nullptr;
    PMeshInstance* m_instances = nullptr;
    scenetest::Paint m_paints[6];
    std::unique_ptr<scenetest::SceneWorld> m_world;
    std::unique_ptr<CGameWorld> m_gameWorld;
    PFramework::PApplicationLightBlock m_lightBlock;
    PForwardShadowRenderer m_shadows;
    testsupport::EventRecorder* m_root = nullptr;
};

TEST_F(LitFieldDraw, TheStageLightLightsTheFieldAndCastsTheBoxsShadow) {
    CreateShadows(512);
    ASSERT_NE(GetShadowCaster(), nullptr);
    TLightCtrl* light = LoadStageLight();
    ASSERT_EQ(light->GetLights().size(), 1u);
    PLight* sun = light->GetLights()[0].m_light;
    light->Activate();
    ASSERT_EQ(GetShadowLight(), sun) << "the field light took the caster";
    ASSERT_EQ(m_lightBlock.m_activeLights.getCount(), 1u);
    keyEffectToLight(m_lightBlock.m_activeLights[0]);

    const uint32_t maps = GetShadowCaster()->m_splits.getCount();
    ASSERT_GT(maps, 0u);
    ASSERT_EQ(m_shadows.setShadowMapCount(maps), PE_NOERR);
    for (uint32_t i = 0; i < maps; ++i) {
        PRenderTarget* map = PShadowRenderer::createShadowMap(&m_maps, 512);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(static_cast<PTexture2D*>(map->m_texture)->createResources(), PE_NOERR);
        ASSERT_EQ(map->createViews(), PE_NOERR);
        m_shadows.setShadowMap(i, map);
    }
    m_shadows.assignShadowMaps(m_world->m_world, m_camera);

    CSceneRenderContext context(&m_renderer, &m_world->m_world, m_camera);
    context.BuildVisibleList();
    context.RenderShadowMaps();
    m_renderer.setCamera(m_camera);
    ASSERT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    context.DrawAllForward();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    context.ReleaseList();

    const std::vector<uint32_t> pixels = screenshot();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_STAGE_OUT_DIR) + "/lit_field.bmp", pixels, SIZE, SIZE));
    const uint32_t red = PixelAt(pixels, *m_camera, Vector4(-2.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_GT(int(red & 0xFF), 0x40) << std::hex << red;
    // The light at (-6, 10, 4) casts the red box's top edge at x -1.5 (y 1)
    // 0.6 further along x: (-1.1, 0, -0.3), between the box and that edge's
    // shadow and not hidden by the box from the camera, lies in the shadow;
    // (-3.5, 0, 1.5), on the light's side, is lit.
    const uint32_t inShadow = PixelAt(pixels, *m_camera, Vector4(-1.1f, 0, -0.3f, 1));
    const uint32_t inLight = PixelAt(pixels, *m_camera, Vector4(-3.5f, 0, 1.5f, 1));
    EXPECT_GT(int(inShadow & 0xFF), 0x10) << std::hex << inShadow;
    EXPECT_GT(int(inLight & 0xFF), int(inShadow & 0xFF) + 40) << std::hex << inLight << " " << inShadow;

    // Switched off, the light leaves the scene and the caster lets go of it.
    TLightCtrl::DeactivateCurrent();
    EXPECT_EQ(GetShadowLight(), nullptr);
    EXPECT_EQ(GetShadowCaster()->m_light, nullptr);
    EXPECT_EQ(m_lightBlock.m_activeLights.getCount(), 0u);
}

}  // namespace
