// The render phase's scene context on the scene writer's sample scene: the
// visible list culled and sorted in the preprocess ring, faded materials by
// their colour's alpha, the cascades' shadow maps cropped to the scene and
// drawn, and the draw orders of the opaque, transparent and faded lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "SceneRenderContext.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivVectormathReflect.h"
#include "../../../duzidorodir/Engine/SceneDrawFixture.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::kColours;
using scenetest::Paint;
using scenetest::PixelAt;
using scenetest::SceneWorld;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;

long Count(const std::vector<std::string>& calls, const char* call) {
    return std::count_if(calls.begin(), calls.end(), [&](const std::string& line) { return line.rfind(call, 0) == 0; });
}

class SceneRenderContextTest : public scenetest::SceneDrawFixture {
protected:
    // The sample scene with a material of its own per object (the given
    // alphas) and two shadow maps handed to its caster for the camera.
    void prepare(const float (&alphas)[6], PCamera* camera = nullptr) {
        loadSampleScene();
        ASSERT_NE(m_cluster, nullptr);
        m_camera = FirstOf<PCameraPerspective>(*m_cluster);
        m_caster = FirstOf<PShadowCaster>(*m_cluster);
        auto* light = FirstOf<PLight>(*m_cluster);
        uint32_t count = 0;
        m_instances = FirstOf<PMeshInstance>(*m_cluster, &count);
        ASSERT_TRUE(m_camera && m_caster && light && m_instances);
        ASSERT_EQ(count, 6u);
        m_camera->updateViewMatrices();
        keyEffectToLight(light);
        m_plain.build(&m_effect, &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeNormal, true);
        m_skinned.build(&m_effect, PGeometry::PRenderDataType::FindObject("SkinnableVertex"),
                        PGeometry::PRenderDataType::FindObject("SkinnableNormal"));
        for (uint32_t i = 0; i < 6; ++i) {
            const float colour[4] = {kColours[i][0], kColours[i][1], kColours[i][2], alphas[i]};
            m_paints[i].make(i == 4 ? m_skinned : m_plain, colour);
            m_instances[i].m_materialSet = &m_paints[i].m_set;
        }
        ASSERT_EQ(m_shadows.setShadowMapCount(2), PE_NOERR);
        for (uint32_t i = 0; i < 2; ++i) {
            PRenderTarget* map = PShadowRenderer::createShadowMap(&m_maps, 512);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(static_cast<PTexture2D*>(map->m_texture)->createResources(), PE_NOERR);
            ASSERT_EQ(map->createViews(), PE_NOERR);
            m_shadows.setShadowMap(i, map);
        }
        m_world = std::make_unique<SceneWorld>(m_cluster.get());
        m_shadows.assignShadowMaps(m_world->m_world, camera ? camera : m_camera);
    }
    void TearDown() override {
        m_world.reset();
        SceneDrawFixture::TearDown();
    }

    // Plays what was recorded; the device calls it made.
    std::vector<std::string> play() {
        d3d::testing::RecordCalls(true);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        d3d::testing::RecordCalls(false);
        return d3d::testing::TakeCallLog();
    }
    long playAndCount(const char* call) { return Count(play(), call); }

    PCameraPerspective* m_camera = nullptr;
    PShadowCaster* m_caster = nullptr;
    PMeshInstance* m_instances = nullptr;
    Paint m_paints[6];
    PForwardShadowRenderer m_shadows;
    std::unique_ptr<SceneWorld> m_world;
};

constexpr float kOpaque[6] = {1, 1, 1, 1, 1, 1};

// The light at (-6, 10, 4) casts the red box's top (y = 1) 0.6 along x and
// -0.4 along z: (-1.2, 0, -0.6) lies in its shadow, (-3.5, 0, 1.5) is lit.
TEST_F(SceneRenderContextTest, DrawsTheVisibleListWithTheShadowsOfCascadesCroppedToTheScene) {
    prepare(kOpaque);
    // The scene's box in each cascade's clip space before the crop.
    auto sceneBox = [&](uint32_t s, float (&low)[3], float (&high)[3]) {
        const PShadowCaster::PShadowSplit& split = m_caster->m_splits[s];
        EXPECT_TRUE(GetSceneClipBox(m_world->m_world, split.m_lightProjection * m_caster->m_lightView.toMatrix4(), low,
                                    high));
    };
    float before[2][2][3];
    for (uint32_t s = 0; s < 2; ++s) sceneBox(s, before[s][0], before[s][1]);

    CSceneRenderContext context(&m_renderer, &m_world->m_world, m_camera);
    context.BuildVisibleList();
    ASSERT_EQ(context.GetVisibleCount(), 5);
    EXPECT_EQ(std::find(context.GetListBegin(), context.GetListEnd(), &m_instances[5]), context.GetListEnd())
        << "the box behind the camera";

    context.RenderShadowMaps();
    // Each cascade now spans exactly the scene's box in its clip space on the
    // axes where the scene was smaller than the map, and is unchanged on the others.
    int croppedAxes = 0;
    for (uint32_t s = 0; s < 2; ++s) {
        float low[3], high[3];
        sceneBox(s, low, high);
        for (int axis = 0; axis < 3; ++axis) {
            const bool cropped = (before[s][1][axis] - before[s][0][axis]) / 2 < 1.0f;
            croppedAxes += cropped;
            EXPECT_NEAR(low[axis], cropped ? -1.0f : before[s][0][axis], 1e-3f) << s << " " << axis;
            EXPECT_NEAR(high[axis], cropped ? 1.0f : before[s][1][axis], 1e-3f) << s << " " << axis;
        }
    }
    EXPECT_GT(croppedAxes, 0);

    m_renderer.setCamera(m_camera);
    ASSERT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    context.DrawAllForward();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    // The skinned strip's variant has no shadow technique.
    EXPECT_EQ(playAndCount("DrawIndexed"), 4 * 2 + 5) << "two maps and the opaque pass";
    context.ReleaseList();

    const std::vector<uint32_t> pixels = screenshot();
    const uint32_t red = PixelAt(pixels, *m_camera, Vector4(-2.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_GT(int(red & 0xFF), 0x40);
    EXPECT_EQ(red & 0xFFFF00, 0u) << std::hex << red;
    const uint32_t inShadow = PixelAt(pixels, *m_camera, Vector4(-1.2f, 0, -0.6f, 1));
    const uint32_t inLight = PixelAt(pixels, *m_camera, Vector4(-3.5f, 0, 1.5f, 1));
    EXPECT_GT(int(inShadow & 0xFF), 0x10) << std::hex << inShadow;
    EXPECT_GT(int(inLight & 0xFF), int(inShadow & 0xFF) + 40) << std::hex << inLight << " " << inShadow;
}

// Alpha exactly 1 stays opaque; below 1 the material draws its opaque
// technique in the transparent pass, and its instance is faded: drawn only
// by the faded list, farthest first.
TEST_F(SceneRenderContextTest, MaterialsWithSeeThroughColoursAreDrawnAsFaded) {
    const float alphas[6] = {1, 0.999f, 1, 0.5f, 1, 1};  // the red and the blue box fade
    prepare(alphas);
    m_paints[2].m_material->setSceneRenderPassRemap(&GetOpaquePassType(), &GetTransparentPassType());  // stale

    CSceneRenderContext context(&m_renderer, &m_world->m_world, m_camera);
    context.BuildVisibleList();
    ASSERT_EQ(context.GetVisibleCount(), 5);
    std::vector<uint32_t> fadedObjects;
    for (int32_t i = 0; i < context.GetVisibleCount(); ++i) {
        const uint32_t object = uint32_t(context.GetListBegin()[i] - m_instances);
        EXPECT_EQ(context.IsFaded(i), alphas[object] < 1.0f) << object;
        if (context.IsFaded(i)) fadedObjects.push_back(object);
        const PMaterial& material = *m_paints[object].m_material;
        const bool faded = alphas[object] < 1.0f;
        EXPECT_EQ(material.m_remapFrom, faded ? &GetOpaquePassType() : nullptr) << object;
        EXPECT_EQ(material.m_remapTo, faded ? &GetTransparentPassType() : nullptr) << object;
    }
    ASSERT_EQ(fadedObjects.size(), 2u);

    // Opaque pass: the faded ones look for a transparent technique and have
    // none; transparent pass: unfaded ones have none either; the faded list
    // draws the two faded ones with their opaque technique.
    m_renderer.setCamera(m_camera);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    context.DrawAllForward();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    EXPECT_EQ(playAndCount("DrawIndexed"), 3);
    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetTransparentPassType();
    context.DrawUnfadedBackToFront();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    EXPECT_EQ(playAndCount("DrawIndexed"), 0);
    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    context.DrawFadedBackToFront();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    EXPECT_EQ(playAndCount("DrawIndexed"), 2);
}

// Pointed away from the scene the camera sees nothing: no list, nothing
// drawn, and the shadow maps are still cleared.
TEST_F(SceneRenderContextTest, NothingVisibleDrawsNothingButClearsTheShadowMaps) {
    PCameraPerspective away;
    away.updateProjectionMatrix();
    const Matrix4 placement = Matrix4::translation(Vector3(0, 5, 9)) * Matrix4::rotationY(3.14159265f);
    const Matrix4 view = inverse(placement);
    Matrix4ToMatrix4x3(&away.m_viewMatrix, &view);
    away.m_viewProjectionMatrix = away.m_projectionMatrix * view;
    prepare(kOpaque, &away);

    CSceneRenderContext context(&m_renderer, &m_world->m_world, &away);
    context.BuildVisibleList();
    EXPECT_EQ(context.GetVisibleCount(), 0);
    EXPECT_EQ(context.GetListBegin(), nullptr);
    context.RenderShadowMaps();
    m_renderer.setCamera(&away);
    ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    context.DrawAllForward();
    context.DrawUnfadedBackToFront();
    context.DrawFadedBackToFront();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    const std::vector<std::string> calls = play();
    EXPECT_EQ(Count(calls, "DrawIndexed"), 0);
    // A clear inside a smaller viewport is drawn.
    const long clears = Count(calls, "ClearDepthStencilView") + Count(calls, "Draw") - Count(calls, "DrawIndexed");
    EXPECT_EQ(clears, 3) << "both maps, then the scene";
}

// The crop per axis: half extent (at most 1) on the diagonal, the centre as
// translation only while the half extent is below 1.
TEST(ShadowCrop, FitsTheMapToTheScenesBoxPerAxis) {
    struct Case {
        float low[3], high[3];
        float half[3], centre[3];
    };
    const Case cases[] = {
        {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {{0.2f, -1.0f, 0.0f}, {0.6f, -0.2f, 0.5f}, {0.2f, 0.4f, 0.25f}, {0.4f, -0.6f, 0.25f}},
        // Larger than the map on an axis: the whole map, uncentred.
        {{-3.0f, -0.5f, 0.5f}, {3.0f, 2.5f, 0.7f}, {1, 1, 0.1f}, {0, 0, 0.6f}},
        {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {1, 1, 1}, {0, 0, 0}},
        // A flat box, or none at all, keeps the whole map on that axis.
        {{0.1f, 0.3f, -0.2f}, {0.5f, 0.3f, 0.2f}, {0.2f, 1, 0.2f}, {0.3f, 0, 0}},
        {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Matrix4 crop = ComputeShadowCrop(c.low, c.high);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(crop.getElem(axis, axis), c.half[axis], 1e-6f) << c.low[0] << " axis " << axis;
            EXPECT_NEAR(crop.getElem(3, axis), c.centre[axis], 1e-6f) << c.low[0] << " axis " << axis;
        }
        EXPECT_EQ(crop.getElem(3, 3), 1.0f);
        EXPECT_EQ(crop.getElem(0, 1), 0.0f);
    }
}

// Bounds of a class that a cluster builds at load time (a stored class
// deriving from the bounds with members of its own) are longer than the
// engine's: each record of their run is read where it starts.
TEST_F(SceneRenderContextTest, BoundsOfAClassBuiltAtLoadTimeAreCulledRecordByRecord) {
    prepare(kOpaque);
    PCluster grown;
    auto* grownClass = new PClassDescriptorDynamic(&grown, "PGrownBounds", GetTypeDescriptor<PMeshInstanceBounds>());
    grownClass->completeRegistration();
    ASSERT_NE(CreateDynamicDataMember(grownClass, "m_extra", GetTypeDescriptor<Matrix4>(), 0, nullptr), nullptr);
    ASSERT_GT(grownClass->m_size, uint32_t(sizeof(PMeshInstanceBounds)));
    auto* first = static_cast<uint8_t*>(grown.createInstances(2, grownClass, 0));
    ASSERT_NE(first, nullptr);
    // Copies of the bounds of two boxes in front of the camera.
    for (uint32_t i = 0; i < 2; ++i) {
        auto* bounds = static_cast<PMeshInstanceBounds*>(static_cast<PBase*>(
            static_cast<void*>(first + uint64_t(i) * grownClass->m_size)));
        const PMeshInstanceBounds& source = *m_instances[i].m_bounds;
        bounds->m_meshInstance = source.m_meshInstance;
        bounds->m_worldMatrix = source.m_worldMatrix;
        std::memcpy(bounds->m_min, source.m_min, sizeof(source.m_min));
        std::memcpy(bounds->m_size, source.m_size, sizeof(source.m_size));
    }
    m_world->m_world.addCluster(&grown);
    {
        CSceneRenderContext context(&m_renderer, &m_world->m_world, m_camera);
        context.BuildVisibleList();
        ASSERT_EQ(context.GetVisibleCount(), 7);
        for (const PMeshInstance* instance : {&m_instances[0], &m_instances[1]})
            EXPECT_EQ(std::count(context.GetListBegin(), context.GetListEnd(), instance), 2) << instance - m_instances;
    }
    m_world->m_world.removeCluster(&grown);
}

}  // namespace
