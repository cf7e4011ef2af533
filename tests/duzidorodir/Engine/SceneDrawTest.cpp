// The sample scene drawn end to end: loaded from the scene writer's cluster
// onto the device, culled by jobs, recorded by the renderer and played by the
// render thread. Each object gets a colour of its own, lit by the scene's
// directional light (chosen for the draw by the effect's lights switch), so
// the screenshot shows every visible object where its bounds project and
// faces turned to the light brighter than the others, and the call log shows
// that the culled one issued no draw. A second frame first draws the light's
// shadow maps and then reads split 0's map, so a box's shadow darkens the
// ground where the light casts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"
#include "../Rendering/RenderingTestWindow.h"
#include "SceneDrawFixture.h"
#include "SceneTestSupport.h"
#include "ZodivSceneWriter.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

using scenetest::FirstOf;
using scenetest::FlatVariant;
using scenetest::kColours;
using scenetest::Paint;
using scenetest::PixelAt;
using scenetest::SceneWorld;
using scenetest::SIZE;

class SceneDraw : public scenetest::SceneDrawFixture {};

TEST_F(SceneDraw, VisibleObjectsAppearWhereTheirBoundsProjectAndCulledOnesAreNotDrawn) {
    const zodivtools::PSceneSource scene = zodivtools::MakeSampleScene();
    ASSERT_EQ(scene.m_objects.size(), 6u);
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSceneCluster(scene, file), PE_NOERR);
    ASSERT_EQ(scenetest::LoadCluster(file, m_cluster), PE_NOERR);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    uint32_t count = 0;
    auto* bounds = FirstOf<PMeshInstanceBounds>(*m_cluster, &count);
    auto* instances = FirstOf<PMeshInstance>(*m_cluster);
    ASSERT_TRUE(camera && bounds && instances);
    ASSERT_EQ(count, 6u);
    camera->updateViewMatrices();

    auto* light = FirstOf<PLight>(*m_cluster);
    ASSERT_NE(light, nullptr);
    keyEffectToLight(light);
    m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);
    m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                    PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
    Paint paints[6];
    for (uint32_t i = 0; i < 6; ++i) paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);

    // Culling: the box behind the camera is dropped; the rest come nearest first.
    PVisibilityCuller culler(camera, 1);
    ASSERT_EQ(culler.addBounds(bounds, count, sizeof(PMeshInstanceBounds)), PE_NOERR);
    const uint32_t visible = culler.waitForJobs();
    EXPECT_EQ(visible, 5u);
    std::vector<PMeshInstance*> sorted(count, nullptr);
    auto [first, last] = culler.collectSorted(sorted.data());
    ASSERT_EQ(uint32_t(last - first), visible);
    EXPECT_EQ(std::find(first, last, &instances[5]), last) << "the box behind the camera";

    m_renderer.setCamera(camera);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    for (PMeshInstance** it = first; it != last; ++it) {
        const uint32_t index = uint32_t(*it - instances);
        ASSERT_EQ(m_renderer.renderMeshInstance(*it, &paints[index].m_set, nullptr, m_renderer.getFrameCounter()),
                  PE_NOERR)
            << index;
    }
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    d3d::testing::RecordCalls(true);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    d3d::testing::RecordCalls(false);
    const std::vector<std::string> calls = d3d::testing::TakeCallLog();
    const auto draws = std::count_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; });
    EXPECT_EQ(draws, 5) << "one draw per visible object";

    // Each visible object's colour at the centre of its bounds as the camera
    // projects it: the channels its colour has, and no others.
    const std::vector<uint32_t> pixels = screenshot();
    auto pixelAt = [&](const Vector4& world) { return PixelAt(pixels, *camera, world); };
    for (uint32_t i = 1; i < 5; ++i) {
        const PMeshInstanceBounds& box = bounds[i];
        const Vector3 centre(box.m_min[0] + box.m_size[0] / 2, box.m_min[1] + box.m_size[1] / 2,
                             box.m_min[2] + box.m_size[2] / 2);
        const uint32_t pixel = pixelAt(box.m_worldMatrix->getMatrix4() * Vector4(centre, 1.0f));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(((pixel >> (8 * c)) & 0xFF) != 0, kColours[i][c] != 0) << "object " << i << " channel " << c;
        }
    }
    // The red box: its top, turned to the light, is brighter than its front,
    // which the light grazes.
    const uint32_t top = pixelAt(Vector4(-2.0f, 1.0f, 0.0f, 1.0f));
    const uint32_t front = pixelAt(Vector4(-2.0f, 0.5f, 0.5f, 1.0f));
    EXPECT_GT(int(top & 0xFF), int(front & 0xFF) + 40) << std::hex << top << " " << front;
    // The sky above the ground stays clear; the ground fills the bottom corners, lit.
    EXPECT_EQ(pixels[2 * SIZE + SIZE / 2], 0xFF000000u);
    EXPECT_GT(int(pixels[(SIZE - 2) * SIZE + 2] & 0xFF), 0x60);
}

// The shadow pass draws each split of the scene's light through a camera made
// from the split: the caster's light view, the split's orthographic
// projection and its light range. Through that camera the per-object block
// must give every object the split's world-to-shadow-clip transform, the one
// the map is read back with.
TEST_F(SceneDraw, ASplitsCameraGivesEachObjectTheSplitsWorldToShadowClip) {
    loadSampleScene();
    ASSERT_NE(m_cluster, nullptr);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    auto* caster = FirstOf<PShadowCaster>(*m_cluster);
    auto* bounds = FirstOf<PMeshInstanceBounds>(*m_cluster);
    ASSERT_TRUE(camera && caster && bounds);
    camera->updateViewMatrices();
    ASSERT_EQ(caster->updateSplits(camera), PE_NOERR);
    ASSERT_EQ(caster->m_splits.getCount(), 2u);
    m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal);

    // The red box, on the ground in front of the camera.
    const Matrix4 model = bounds[1].m_worldMatrix->getMatrix4();
    for (uint32_t s = 0; s < 2; ++s) {
        const PShadowCaster::PShadowSplit& split = caster->m_splits[s];
        PCameraOrthographic lightCamera;
        lightCamera.m_viewMatrix = caster->m_lightView;
        lightCamera.m_projectionMatrix = split.m_lightProjection;
        lightCamera.m_nearPlane = split.m_lightNear;
        lightCamera.m_farPlane = split.m_lightFar;
        PMeshDrawContext draw;
        draw.m_camera = &lightCamera;
        draw.m_effectVariant = &m_plain.m_variant;
        draw.m_segmentWorldMatrix = &model;
        AffineInverse(&draw.m_segmentWorldInverse, &model);
        alignas(16) float block[20] = {};
        ASSERT_TRUE(WritePerObjectParameters(draw, reinterpret_cast<uint8_t*>(block)));
        // modelviewproj at 16, column by column.
        const Matrix4 expected = split.m_worldToShadowClip * model;
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(block[4 + e], expected.m_elements[e], 1e-4f) << "split " << s << " element " << e;
        }
    }
}

// The light's shadow: each split of the scene's caster gets a map, drawn
// through the split's camera in the "Shadow" pass, and the opaque pass reads
// split 0's map. The light at (-6, 10, 4) looks at the origin, so a point at
// height h is cast onto the ground h/10 of (6, -10, -4) away: the red box's
// top (x -2.5..-1.5, z -0.5..0.5, y 1) is cast 0.6 along x and -0.4 along z.
// (-1.2, 0, -0.6) lies in that shadow and the box does not hide it from the
// camera; (-3.5, 0, 1.5), on the light's side, is lit.
TEST_F(SceneDraw, ABoxsShadowDarkensTheGroundWhereTheLightCastsIt) {
    loadSampleScene();
    ASSERT_NE(m_cluster, nullptr);
    auto* camera = FirstOf<PCameraPerspective>(*m_cluster);
    auto* caster = FirstOf<PShadowCaster>(*m_cluster);
    auto* light = FirstOf<PLight>(*m_cluster);
    uint32_t count = 0;
    auto* instances = FirstOf<PMeshInstance>(*m_cluster, &count);
    ASSERT_TRUE(camera && caster && light && instances);
    ASSERT_EQ(count, 6u);
    camera->updateViewMatrices();
    keyEffectToLight(light);
    m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal, true);
    m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                    PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
    Paint paints[6];
    for (uint32_t i = 0; i < 6; ++i) paints[i].make(i == 4 ? m_skinned : m_plain, kColours[i]);

    // A map per split, on the device, handed to the caster fitted to the camera.
    PForwardShadowRenderer shadows;
    ASSERT_EQ(shadows.setShadowMapCount(2), PE_NOERR);
    for (uint32_t i = 0; i < 2; ++i) {
        PRenderTarget* map = PShadowRenderer::createShadowMap(&m_maps, 512);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(static_cast<PTexture2D*>(map->m_texture)->createResources(), PE_NOERR);
        ASSERT_EQ(map->createViews(), PE_NOERR);
        shadows.setShadowMap(i, map);
    }
    SceneWorld world(m_cluster.get());
    shadows.assignShadowMaps(world.m_world, camera);
    ASSERT_EQ(caster->m_splits.getCount(), 2u);
    const Vector4 shadowed(-1.2f, 0, -0.6f, 1), lit(-3.5f, 0, 1.5f, 1);
    for (const Vector4& point : {shadowed, lit}) {
        const float depth = -(camera->m_viewMatrix.toMatrix4() * point).getZ();
        EXPECT_LT(depth, caster->m_splits[0].m_farPlane) << "both points are read from split 0's map";
    }

    // The shadow pass: depth only, into each split's map.
    PCameraOrthographic lightCameras[2];
    ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetShadowPassType();
    for (uint32_t s = 0; s < 2; ++s) {
        const PShadowCaster::PShadowSplit& split = caster->m_splits[s];
        ASSERT_NE(split.m_shadowMap, nullptr) << s;
        const PRenderTargetBinding binding(split.m_shadowMap, 0);
        ASSERT_EQ(m_renderer.setDepthRenderTarget(&binding), PE_NOERR);
        ASSERT_EQ(m_renderer.setViewport(int32_t(split.m_viewport[0]), int32_t(split.m_viewport[1]),
                                         int32_t(split.m_viewport[2]), int32_t(split.m_viewport[3])),
                  PE_NOERR);
        PCameraOrthographic& lightCamera = lightCameras[s];
        lightCamera.m_viewMatrix = caster->m_lightView;
        lightCamera.m_projectionMatrix = split.m_lightProjection;
        lightCamera.m_nearPlane = split.m_lightNear;
        lightCamera.m_farPlane = split.m_lightFar;
        m_renderer.setCamera(&lightCamera);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_DEPTH), PE_NOERR);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(m_renderer.renderMeshInstance(&instances[i], &paints[i].m_set, nullptr, m_renderer.getFrameCounter()),
                      PE_NOERR)
                << s << " " << i;
        }
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    }

    // The main pass, into the back buffer again.
    ASSERT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_NOERR);
    ASSERT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
    m_renderer.setCamera(camera);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(m_renderer.renderMeshInstance(&instances[i], &paints[i].m_set, nullptr, m_renderer.getFrameCounter()),
                  PE_NOERR)
            << i;
    }
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();

    // Both points show the grey ground, facing the light alike; only the
    // shadowed one has lost the light and keeps just the ambient quarter.
    const std::vector<uint32_t> pixels = screenshot();
    const uint32_t inShadow = PixelAt(pixels, *camera, shadowed);
    const uint32_t inLight = PixelAt(pixels, *camera, lit);
    for (const uint32_t pixel : {inShadow, inLight}) {
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << std::hex << pixel;
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << std::hex << pixel;
        EXPECT_GT(int(pixel & 0xFF), 0x10) << std::hex << pixel;
    }
    EXPECT_GT(int(inLight & 0xFF), int(inShadow & 0xFF) + 40) << std::hex << inLight << " " << inShadow;
}

}  // namespace
