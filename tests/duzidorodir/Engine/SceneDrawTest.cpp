// The sample scene drawn end to end from the data the tools write: the lit
// effect's cluster and the scene's cluster, whose materials import the
// effect's variant, loaded onto the device and resolved; culled by jobs,
// recorded by the renderer and played by the render thread. Each frame first
// draws the light's shadow maps (the "Shadow" pass, through each split's
// camera), then the scene (the "Opaque" pass) with the shader the effect's
// switches choose: plain or skinned, with the light's cascaded shadow. The
// screenshot shows every visible object in its colour where its bounds
// project, faces turned to the light brighter than the others, the checker
// on the boxes and a box's shadow on the ground where the light casts it;
// the call log shows that the culled object issued no draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LitEffectLayout.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingParameterBlocks.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SceneDrawFixture.h"
#include "SceneTestSupport.h"
#include "ZodivSceneWriter.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::kColours;
using scenetest::PixelAt;
using scenetest::SceneWorld;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;

int Red(uint32_t pixel) { return int(pixel & 0xFF); }

// The sample data loaded from the tools' clusters; the scene's light is the
// renderer's one active light, with a quarter of ambient light, so that
// shadowed and unlit faces keep their colour.
class SceneDraw : public scenetest::SceneDrawFixture {
protected:
    void load() {
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        m_caster = FirstOf<PShadowCaster>(*m_cluster);
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &m_count);
        m_bounds = FirstOf<PMeshInstanceBounds>(*m_cluster);
        PLight* light = FirstOf<PLight>(*m_cluster);
        ASSERT_TRUE(m_camera && m_caster && m_instances && m_bounds && light);
        ASSERT_EQ(m_count, 6u);
        m_camera->updateViewMatrices();
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
    }

    // The shadow pass: a map per split of the scene's caster, fitted to the
    // camera, each drawn depth only through the split's camera with every
    // instance; played before the frame that reads them.
    void drawShadowMaps() {
        ASSERT_EQ(m_shadows.setShadowMapCount(2), PE_NOERR);
        for (uint32_t i = 0; i < 2; ++i) {
            PRenderTarget* map = PShadowRenderer::createShadowMap(&m_maps, 512);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(static_cast<PTexture2D*>(map->m_texture)->createResources(), PE_NOERR);
            ASSERT_EQ(map->createViews(), PE_NOERR);
            m_shadows.setShadowMap(i, map);
        }
        {
            SceneWorld world(m_cluster.get());
            m_shadows.assignShadowMaps(world.m_world, m_camera);
        }
        ASSERT_EQ(m_caster->m_splits.getCount(), 2u);
        ASSERT_EQ(m_renderer.setColorRenderTarget(nullptr, 0), PE_NOERR);
        m_renderer.m_sceneRenderPassType = &GetShadowPassType();
        for (uint32_t s = 0; s < 2; ++s) {
            const PShadowCaster::PShadowSplit& split = m_caster->m_splits[s];
            ASSERT_NE(split.m_shadowMap, nullptr) << s;
            const PRenderTargetBinding binding(split.m_shadowMap, 0);
            ASSERT_EQ(m_renderer.setDepthRenderTarget(&binding), PE_NOERR);
            ASSERT_EQ(m_renderer.setViewport(int32_t(split.m_viewport[0]), int32_t(split.m_viewport[1]),
                                             int32_t(split.m_viewport[2]), int32_t(split.m_viewport[3])),
                      PE_NOERR);
            PCameraOrthographic& lightCamera = m_lightCameras[s];
            lightCamera.m_viewMatrix = m_caster->m_lightView;
            lightCamera.m_projectionMatrix = split.m_lightProjection;
            lightCamera.m_nearPlane = split.m_lightNear;
            lightCamera.m_farPlane = split.m_lightFar;
            m_renderer.setCamera(&lightCamera);
            ASSERT_EQ(m_renderer.beginScene(PCLEAR_DEPTH), PE_NOERR);
            for (uint32_t i = 0; i < m_count; ++i) {
                ASSERT_EQ(m_renderer.renderMeshInstance(&m_instances[i], m_instances[i].m_materialSet, nullptr,
                                                        m_renderer.getFrameCounter()),
                          PE_NOERR)
                    << s << " " << i;
            }
            ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        }
        ASSERT_EQ(m_renderer.setDepthRenderTarget(nullptr), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
    }

    // The opaque pass into the back buffer, each instance with its own
    // materials; the render thread's calls while it plays.
    std::vector<std::string> drawScene(PMeshInstance** first, PMeshInstance** last) {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);  // binding a map changed it
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (PMeshInstance** it = first; it != last; ++it) {
            EXPECT_EQ(m_renderer.renderMeshInstance(*it, (*it)->m_materialSet, nullptr, m_renderer.getFrameCounter()),
                      PE_NOERR)
                << (*it - m_instances);
        }
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        d3d::testing::RecordCalls(true);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        d3d::testing::RecordCalls(false);
        return d3d::testing::TakeCallLog();
    }

    PForwardShadowRenderer m_shadows;
    PCameraOrthographic m_lightCameras[2];
    PCameraPerspective* m_camera = nullptr;
    PShadowCaster* m_caster = nullptr;
    PMeshInstance* m_instances = nullptr;
    PMeshInstanceBounds* m_bounds = nullptr;
    uint32_t m_count = 0;
};

// The scene's materials are the ones its meshes carry: the effect's variant
// through the import, a buffer viewing the variant's definitions with the
// object's colour in it, and a texture on the device.
TEST_F(SceneDraw, TheScenesMaterialsDrawWithTheEffectsVariant) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    PEffectVariant* variant = FirstOf<PEffectVariant>(*m_effects);
    ASSERT_NE(variant, nullptr);
    for (uint32_t i = 0; i < m_count; ++i) {
        const PGeometry::PMaterialSet* set = m_instances[i].m_materialSet;
        ASSERT_NE(set, nullptr);
        const PMaterial* material = set->getMaterial(0);
        ASSERT_NE(material, nullptr) << i;
        EXPECT_EQ(material->m_effectVariant, variant) << i;
        const PParameterBuffer* buffer = material->m_parameterBuffer;
        ASSERT_NE(buffer, nullptr) << i;
        EXPECT_EQ(buffer->m_effectVariant, variant) << i;
        EXPECT_EQ(buffer->m_tweakableShaderParameterDefinitions.getData(),
                  variant->m_tweakableShaderParameterDefinitions.getData());
        // The colour by the name the game reads it by.
        const PShaderParameterDefinition* colour = FindShaderParameter(variant, "MaterialColour");
        const PShaderParameterDefinition* texture = FindShaderParameter(variant, "texture");
        ASSERT_TRUE(colour && texture);
        float rgba[4];
        std::memcpy(rgba, reinterpret_cast<const uint8_t*>(buffer) + colour->m_bufferLoc.m_offset, sizeof(rgba));
        for (int c = 0; c < 4; ++c) EXPECT_EQ(rgba[c], kColours[i][c]) << i << " " << c;
        PShaderParameterCaptureBufferTexture2D record;
        std::memcpy(static_cast<void*>(&record), reinterpret_cast<const uint8_t*>(buffer) + texture->m_bufferLoc.m_offset,
                    sizeof(record));
        EXPECT_EQ(record.m_parameterType, 66u);
        ASSERT_NE(record.m_texture, nullptr) << i;
        EXPECT_TRUE(record.m_texture->isCreated()) << i;
        EXPECT_EQ(record.m_texture->m_width, (i >= 1 && i <= 3) || i == 5 ? zodivtools::CHECKER_SIZE : 1u) << i;
    }
}

// The effect's switches choose each draw's shader: the skinned programs for
// the strip (the one instance whose segment has skinnable streams), the
// programs that read the shadow maps while the light casts a shadow, plain
// lighting while it does not and without a light (which leaves the ambient
// light); the shadow passes draw depth only, and the transparent pass blends.
TEST_F(SceneDraw, TheEffectsSwitchesChooseEachDrawsShader) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    const PEffectVariant* variant = FirstOf<PEffectVariant>(*m_effects);
    PShaderVertexProgram* vertexPrograms = FirstOf<PShaderVertexProgram>(*m_effects);
    PShaderFragmentProgram* fragmentPrograms = FirstOf<PShaderFragmentProgram>(*m_effects);
    ASSERT_TRUE(variant && variant->m_effect && vertexPrograms && fragmentPrograms);
    // The programs are stored in the layout's order, the vertex programs first.
    auto entryOf = [&](const PShaderPass& pass) {
        const auto vertex = pass.m_vertexProgram - vertexPrograms;
        const auto fragment = pass.m_fragmentProgram - fragmentPrograms;
        return std::string(sampleeffects::LIT_EFFECT_PROGRAMS[vertex].entry) + " " +
               sampleeffects::LIT_EFFECT_PROGRAMS[4 + fragment].entry;
    };
    PLight* light = m_settings.m_activeLights[0];
    PShadowCaster* caster = light->m_shadowCaster;
    PSceneRenderPassType* types[] = {&GetOpaquePassType(), &GetTransparentPassType(), &GetShadowPassType(),
                                     &GetShadowTransparentPassType()};
    enum Lighting { NONE, UNSHADOWED, SHADOWED };
    for (const Lighting lighting : {NONE, UNSHADOWED, SHADOWED}) {
        ASSERT_EQ(m_settings.m_activeLights.resize(lighting == NONE ? 0 : 1), PE_NOERR);
        if (lighting != NONE) m_settings.m_activeLights[0] = light;
        light->m_shadowCaster = lighting == SHADOWED ? caster : nullptr;
        for (const uint32_t i : {1u, 4u}) {  // a box, the strip
            const bool skinned = i == 4;
            PMeshDrawContext draw;
            draw.m_meshSegment = &m_instances[i].m_mesh->m_meshSegments[0];
            PContextSwitchDrawArguments arguments;
            arguments.m_meshInstance = &m_instances[i];
            arguments.m_ownerContext = &m_settings;
            arguments.m_drawContext = &draw;
            const int32_t context = variant->m_effect->findContextVariant(arguments);
            ASSERT_GE(context, 0) << lighting << " " << i;
            for (PSceneRenderPassType* type : types) {
                const bool depth = type == &GetShadowPassType() || type == &GetShadowTransparentPassType();
                const PSceneRenderPass* pass = variant->getSceneRenderPassByIndex(uint32_t(type->m_index));
                ASSERT_NE(pass, nullptr) << type->getName();
                EXPECT_EQ(pass, variant->findSceneRenderPass(type));
                ASSERT_LT(uint32_t(context), pass->m_shaders.getCount());
                ASSERT_EQ(pass->m_shaders[uint32_t(context)].m_passes.getCount(), 1u);
                const PShaderPass& shaderPass = pass->m_shaders[uint32_t(context)].m_passes[0];
                const std::string expected =
                    depth ? (skinned ? "vsDepthSkinned psDepth" : "vsDepth psDepth")
                          : std::string(skinned ? "vsLitSkinned " : "vsLit ") +
                                (lighting == SHADOWED ? "psLit" : "psLitUnshadowed");
                EXPECT_EQ(entryOf(shaderPass), expected) << lighting << " " << i << " " << type->getName();
                EXPECT_EQ(shaderPass.m_state.m_blendDesc.RenderTarget[0].BlendEnable != 0,
                          type == &GetTransparentPassType());
            }
        }
    }
    light->m_shadowCaster = caster;
}

TEST_F(SceneDraw, VisibleObjectsAppearWhereTheirBoundsProjectAndCulledOnesAreNotDrawn) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    // Culling: the box behind the camera is dropped; the rest come nearest first.
    PVisibilityCuller culler(m_camera, 1);
    ASSERT_EQ(culler.addBounds(m_bounds, m_count, sizeof(PMeshInstanceBounds)), PE_NOERR);
    const uint32_t visible = culler.waitForJobs();
    EXPECT_EQ(visible, 5u);
    std::vector<PMeshInstance*> sorted(m_count, nullptr);
    auto [first, last] = culler.collectSorted(sorted.data());
    ASSERT_EQ(uint32_t(last - first), visible);
    EXPECT_EQ(std::find(first, last, &m_instances[5]), last) << "the box behind the camera";

    drawShadowMaps();
    const std::vector<std::string> calls = drawScene(first, last);
    const auto draws = std::count_if(calls.begin(), calls.end(),
                                     [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; });
    EXPECT_EQ(draws, 5) << "one draw per visible object";

    // Each visible object's colour at the centre of its bounds as the camera
    // projects it: the channels its colour has, and no others.
    const std::vector<uint32_t> pixels = screenshot();
    auto pixelAt = [&](float x, float y, float z) { return PixelAt(pixels, *m_camera, Vector4(x, y, z, 1.0f)); };
    for (uint32_t i = 1; i < 5; ++i) {
        const PMeshInstanceBounds& box = m_bounds[i];
        const Vector3 centre(box.m_min[0] + box.m_size[0] / 2, box.m_min[1] + box.m_size[1] / 2,
                             box.m_min[2] + box.m_size[2] / 2);
        const Vector4 world = box.m_worldMatrix->getMatrix4() * Vector4(centre, 1.0f);
        const uint32_t pixel = PixelAt(pixels, *m_camera, world);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(((pixel >> (8 * c)) & 0xFF) != 0, kColours[i][c] != 0)
                << "object " << i << " channel " << c << " " << std::hex << pixel;
        }
    }
    // The red box (centre (-2, 0.5, 0), half size 0.5). A face shows the
    // checker two cells by two: its texture coordinates run along x and, on
    // the top, along z; on the front, down y. Points at the cells' centres:
    // its top, turned to the light, is brighter than its front, which the
    // light grazes, in the same cell of the checker.
    const uint32_t top = pixelAt(-2.25f, 1.0f, 0.25f);
    const uint32_t front = pixelAt(-2.25f, 0.25f, 0.5f);
    EXPECT_GT(Red(top), Red(front) + 40) << std::hex << top << " " << front;
    // The top's four cells: diagonal ones alike, neighbours apart by the
    // checker's contrast.
    const int cells[2][2] = {{Red(pixelAt(-2.25f, 1.0f, -0.25f)), Red(pixelAt(-1.75f, 1.0f, -0.25f))},
                             {Red(pixelAt(-2.25f, 1.0f, 0.25f)), Red(pixelAt(-1.75f, 1.0f, 0.25f))}};
    EXPECT_NEAR(cells[0][0], cells[1][1], 4);
    EXPECT_NEAR(cells[0][1], cells[1][0], 4);
    EXPECT_GT(std::abs(cells[0][0] - cells[0][1]), 60) << cells[0][0] << " " << cells[0][1];
    // The sky above the ground stays clear; the ground fills the bottom corners, lit.
    EXPECT_EQ(pixels[2 * SIZE + SIZE / 2], 0xFF000000u);
    EXPECT_GT(Red(pixels[(SIZE - 2) * SIZE + 2]), 0x60);
}

// The scene's group of levels of detail, seen straight on from three
// distances to its box: the group shows the level of each distance and
// hides the others, culling passes only the shown instance, and the picture
// shows that level's colour (cyan near, magenta, yellow far).
TEST_F(SceneDraw, TheLODGroupShowsTheLevelOfEachCameraDistance) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    auto* group = FirstOf<PLOD::PLODGroup>(*m_cluster);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->m_levels.getCount(), 3u);
    PMeshInstanceBounds* bounds = group->m_levels[0].m_meshInstances[0]->m_bounds;
    ASSERT_NE(bounds, nullptr);
    group->updateBounds();
    const float* centre = zodivtools::SAMPLE_LOD_CENTRE;
    struct Row {
        float distance;
        uint32_t level;
        float colour[3];
    };
    for (const Row& row : {Row{3.0f, 0, {0, 1, 1}}, Row{10.0f, 1, {1, 0, 1}}, Row{25.0f, 2, {1, 1, 0}}}) {
        SCOPED_TRACE(row.distance);
        // Looking down -z at the box's front face, row.distance in front of it.
        m_camera->m_localToWorldMatrix->setMatrix(
            Matrix4::translation(Vector3(centre[0], centre[1], centre[2] + 0.5f + row.distance)));
        m_camera->updateViewMatrices();
        group->update(m_camera, nullptr, 0);
        EXPECT_EQ(group->getSelectedLevel(0), row.level);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(bounds[i].m_meshInstance != nullptr, i == row.level) << "level " << i;

        PVisibilityCuller culler(m_camera, 1);
        ASSERT_EQ(culler.addBounds(bounds, 3, sizeof(PMeshInstanceBounds)), PE_NOERR);
        ASSERT_EQ(culler.waitForJobs(), 1u);
        PMeshInstance* visible[3] = {};
        auto [first, last] = culler.collectSorted(visible);
        ASSERT_EQ(last - first, 1);
        EXPECT_EQ(*first, group->m_levels[row.level].m_meshInstances[0]);

        drawShadowMaps();
        const std::vector<std::string> calls = drawScene(first, last);
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& call) { return call.rfind("DrawIndexed", 0) == 0; }),
                  1);
        const std::vector<uint32_t> pixels = screenshot();
        const uint32_t pixel = PixelAt(pixels, *m_camera, Vector4(centre[0], centre[1], centre[2] + 0.5f, 1.0f));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(((pixel >> (8 * c)) & 0xFF) != 0, row.colour[c] != 0)
                << "channel " << c << " " << std::hex << pixel;
        }
        // Nothing else of the scene is in view: the corner stays clear.
        EXPECT_EQ(pixels[2 * SIZE + 2], 0xFF000000u);
    }
}

// The shadow pass draws each split of the scene's light through a camera made
// from the split: the caster's light view, the split's orthographic
// projection and its light range. Through that camera the per-object block
// must give every object the split's world-to-shadow-clip transform, the one
// the map is read back with.
TEST_F(SceneDraw, ASplitsCameraGivesEachObjectTheSplitsWorldToShadowClip) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    ASSERT_EQ(m_caster->updateSplits(m_camera), PE_NOERR);
    ASSERT_EQ(m_caster->m_splits.getCount(), 2u);
    const PEffectVariant* variant = FirstOf<PEffectVariant>(*m_effects);
    ASSERT_NE(variant, nullptr);
    const PShaderParameterDefinition* modelviewproj = FindShaderParameter(variant, "modelviewproj");
    ASSERT_NE(modelviewproj, nullptr);
    const uint32_t at = modelviewproj->m_bufferLoc.m_offset;

    // The red box, on the ground in front of the camera.
    const Matrix4 model = m_bounds[1].m_worldMatrix->getMatrix4();
    for (uint32_t s = 0; s < 2; ++s) {
        const PShadowCaster::PShadowSplit& split = m_caster->m_splits[s];
        PCameraOrthographic lightCamera;
        lightCamera.m_viewMatrix = m_caster->m_lightView;
        lightCamera.m_projectionMatrix = split.m_lightProjection;
        lightCamera.m_nearPlane = split.m_lightNear;
        lightCamera.m_farPlane = split.m_lightFar;
        PMeshDrawContext draw;
        draw.m_camera = &lightCamera;
        draw.m_effectVariant = variant;
        draw.m_segmentWorldMatrix = &model;
        AffineInverse(&draw.m_segmentWorldInverse, &model);
        const uint32_t size = variant->m_untweakableParameterBufferSize;
        std::vector<float> block(size / 4, 0.0f);
        std::memcpy(block.data(), &size, 4);
        ASSERT_TRUE(WritePerObjectParameters(draw, reinterpret_cast<uint8_t*>(block.data())));
        // modelviewproj, column by column.
        const Matrix4 expected = split.m_worldToShadowClip * model;
        for (int e = 0; e < 16; ++e) {
            EXPECT_NEAR(block[at / 4 + e], expected.m_elements[e], 1e-4f) << "split " << s << " element " << e;
        }
    }
}

// The light's shadow. The light at (-6, 10, 4) looks at the origin, so a
// point at height h is cast onto the ground h/10 of (6, -10, -4) away: the
// red box's top (x -2.5..-1.5, z -0.5..0.5, y 1) is cast 0.6 along x and
// -0.4 along z. (-1.2, 0, -0.6) lies in that shadow and the box does not
// hide it from the camera; (-3.5, 0, 1.5), on the light's side, is lit.
TEST_F(SceneDraw, ABoxsShadowDarkensTheGroundWhereTheLightCastsIt) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    drawShadowMaps();
    const Vector4 shadowed(-1.2f, 0, -0.6f, 1), lit(-3.5f, 0, 1.5f, 1);
    for (const Vector4& point : {shadowed, lit}) {
        const float depth = -(m_camera->m_viewMatrix.toMatrix4() * point).getZ();
        EXPECT_LT(depth, m_caster->m_splits[0].m_farPlane) << "both points are read from split 0's map";
    }
    std::vector<PMeshInstance*> all(m_count);
    for (uint32_t i = 0; i < m_count; ++i) all[i] = &m_instances[i];
    drawScene(all.data(), all.data() + m_count);

    // Both points show the grey ground, facing the light alike; only the
    // shadowed one has lost the light and keeps the ambient quarter.
    const std::vector<uint32_t> pixels = screenshot();
    const uint32_t inShadow = PixelAt(pixels, *m_camera, shadowed);
    const uint32_t inLight = PixelAt(pixels, *m_camera, lit);
    for (const uint32_t pixel : {inShadow, inLight}) {
        EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF) << std::hex << pixel;
        EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << std::hex << pixel;
        EXPECT_GT(Red(pixel), 0x10) << std::hex << pixel;
    }
    EXPECT_GT(Red(inLight), Red(inShadow) + 40) << std::hex << inLight << " " << inShadow;
}

// A segment keeps the lights its variant was chosen with only while the
// owner's active lights stay as they were: when a stage's light is unloaded
// and another comes, the next draw chooses again (and never reads the freed
// light); a frame drawn before any light keeps no dark choice either.
TEST_F(SceneDraw, DrawsChooseTheirLightsAgainWhenTheActiveLightsChange) {
    load();
    ASSERT_NE(m_cluster, nullptr);
    drawShadowMaps();
    PLight* light = m_settings.m_activeLights[0];
    std::vector<PMeshInstance*> all(m_count);
    for (uint32_t i = 0; i < m_count; ++i) all[i] = &m_instances[i];
    const Vector4 lit(-3.5f, 0, 1.5f, 1);
    // The ground's segment: its chosen lights and its pixel in the light.
    auto draw = [&](std::vector<PLight*> lights) {
        EXPECT_EQ(m_settings.m_activeLights.resize(uint32_t(lights.size())), PE_NOERR);
        for (uint32_t i = 0; i < lights.size(); ++i) m_settings.m_activeLights[i] = lights[i];
        drawScene(all.data(), all.data() + m_count);
        const PMeshInstanceSegmentContext& ground = m_instances[0].m_segmentContext[0];
        return std::make_pair(ground.m_lightCount != 0 ? ground.m_lights[0] : nullptr,
                              PixelAt(screenshot(), *m_camera, lit));
    };
    // The first stage's light, freed with its package.
    auto red = std::make_unique<PLight>();
    red->m_lightType = light->m_lightType;
    red->m_localToWorldMatrix = light->m_localToWorldMatrix;
    red->setColorRGBA(1, 0, 0, 1);
    const auto [first, reddened] = draw({red.get()});
    EXPECT_EQ(first, red.get());
    EXPECT_GT(Red(reddened), int((reddened >> 8) & 0xFF) + 40) << std::hex << reddened;
    red.reset();

    const auto [second, grey] = draw({light});
    EXPECT_EQ(second, light);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF) << std::hex << grey;
    const auto [none, dark] = draw({});
    EXPECT_EQ(none, nullptr);
    EXPECT_LT(Red(dark), Red(grey) - 40) << std::hex << dark << " " << grey;
    const auto [again, greyAgain] = draw({light});
    EXPECT_EQ(again, light);
    EXPECT_EQ(greyAgain, grey) << std::hex << greyAgain << " " << grey;
}

}  // namespace
