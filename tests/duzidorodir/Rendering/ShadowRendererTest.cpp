// Shadow renderers: shadow maps made in a cluster and handed out to the
// world's casters, one per split or tiled for a combined caster.
#include <gtest/gtest.h>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "EffectsTestSupport.h"
#include "RenderingTestWindow.h"
#include "ZodivNamespace.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

void StartShadowClasses() {
    // The static's initialiser runs the setup once per process, however many suites or tests call
    // this function.
    static const bool s_done = [] {
        effectstest::StartRenderingModule();
        // Members may already have been registered by another test in the same program, so each
        // class is asked first.
        for (PClassDescriptor* c : {GetTypeDescriptor<PWorldMatrix>(), GetTypeDescriptor<PWorld>(),
                                    GetTypeDescriptor<PString>(), GetTypeDescriptor<PTexture2DD3D11>(),
                                    GetTypeDescriptor<PTexture2D>()})
            if (!c->membersRegistered()) c->registerMembers();
        RegisterSceneClasses();
        PNamespace::GetGlobalNamespace()->initialise();
        // Ids are assigned last, once the classes above are registered. The lambda returns a
        // value, so ASSERT_EQ cannot be used in it and a failure is only recorded.
        EXPECT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
        return true;
    }();
    (void)s_done;
}

// A world with one cluster that owns the casters, textures and render targets of a test. Lights
// are locals of the tests, and the renderer holds only the list of maps.
class ShadowRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartShadowClasses(); }
    void SetUp() override {
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        // The world reaches the casters through its clusters, so assignShadowMaps(m_world, ...)
        // finds those made in m_cluster.
        m_world.addCluster(&m_cluster);
        // setElem takes the column first. With column 3, row 3 at 0 and column 2, row 3 at -1, w
        // becomes -z, which makes the projection a perspective one.
        m_camera.m_projectionMatrix.setElem(3, 3, 0.0f);  // perspective, 90 degrees
        m_camera.m_projectionMatrix.setElem(2, 3, -1.0f);
    }
    void TearDown() override {
        // The instances go while the cluster still belongs to the world, then the cluster is taken
        // out, and only then is the world terminated.
        m_cluster.destroyAllInstanceLists();
        m_world.removeCluster(&m_cluster);
        EXPECT_EQ(m_world.terminate(), PE_NOERR);
    }

    // count casters in one list, so the world visits them in this order.
    PShadowCaster* Casters(uint32_t count) {
        // Returns the first instance, and the tests index the others from it as an array.
        return static_cast<PShadowCaster*>(
            static_cast<PBase*>(m_cluster.createInstances(count, GetTypeDescriptor<PShadowCaster>(), 0)));
    }
    // The texture and its target belong to the cluster, so they live until its instance lists are
    // destroyed. Sizes are free here, unlike the square maps of createShadowMap.
    PRenderTarget* Map(uint32_t width, uint32_t height) {
        auto* texture = static_cast<PTexture2D*>(m_cluster.create(GetTypeDescriptor<PTexture2D>()).m_object);
        EXPECT_EQ(texture->setDimensions(width, height, PTextureFormat::Find("DEPTH24"), 0), PE_NOERR);
        return createRenderTarget(&m_cluster, texture);
    }
    void Maps(std::initializer_list<PRenderTarget*> maps) {
        // The list takes exactly the size given and every entry is then overwritten, so nothing
        // remains from an earlier call.
        ASSERT_EQ(m_renderer.setShadowMapCount(uint32_t(maps.size())), PE_NOERR);
        uint32_t i = 0;
        for (PRenderTarget* map : maps) m_renderer.setShadowMap(i++, map);
    }

    PWorld m_world;
    PCluster m_cluster;
    PCamera m_camera;
    PForwardShadowRenderer m_renderer;
};

TEST_F(ShadowRenderer, MadeMapsAreSquareDepthTexturesWithoutMips) {
    // createResources is not called in this test, so the checks read only what the texture object
    // records.
    PRenderTarget* map = PShadowRenderer::createShadowMap(&m_cluster, 512);
    ASSERT_NE(map, nullptr);
    auto* texture = static_cast<PTexture2D*>(map->m_texture);
    EXPECT_EQ(texture->m_width, 512u);
    EXPECT_EQ(texture->m_height, 512u);
    EXPECT_STREQ(texture->getFormatName(), "DEPTH24");
    EXPECT_EQ(texture->m_textureFlags & PTEXTURE_AUTOMATIC_MIPMAPS, 0);
    // The highest mip level is 0, meaning one level. The device test below sees the same as
    // MipLevels 1.
    EXPECT_EQ(texture->m_maxMipLevel, 0u);
    EXPECT_EQ(texture->m_renderTarget, map);
    // Without a cluster to own the objects the result is null.
    EXPECT_EQ(PShadowRenderer::createShadowMap(nullptr, 512), nullptr);

    // The list: new entries are null, the same count keeps them.
    EXPECT_EQ(m_renderer.setShadowMapCount(2), PE_NOERR);
    m_renderer.setShadowMap(1, map);
    m_renderer.setShadowMap(2, map);  // past the count: ignored
    EXPECT_EQ(m_renderer.setShadowMapCount(2), PE_NOERR);
    EXPECT_EQ(m_renderer.getShadowMap(0), nullptr);
    EXPECT_EQ(m_renderer.getShadowMap(1), map);
    // Reading past the count gives null instead of reaching outside the list.
    EXPECT_EQ(m_renderer.getShadowMap(2), nullptr);
    // A different count starts a new list, so the map at index 1 is gone even though that index
    // still exists.
    EXPECT_EQ(m_renderer.setShadowMapCount(3), PE_NOERR);
    EXPECT_EQ(m_renderer.getShadowMap(1), nullptr);
}

TEST_F(ShadowRenderer, PlainCascadesTakeOneMapEachUntilTheListRunsOut) {
    PLight lights[3];
    PShadowCaster* casters = Casters(4);
    lights[0].m_lightType = lights[1].m_lightType = &GetDirectionalLightType();
    lights[2].m_lightType = &GetSpotLightType();
    ASSERT_EQ(casters[0].setLight(&lights[0], &GetCascadedShadowMapType(), 4), PE_NOERR);
    // casters[1] has no light: it keeps what its split had and takes nothing.
    casters[1].setSplitCount(1);
    // 77 is a marker: had the renderer given this caster a map, its viewport width would have
    // replaced it.
    casters[1].m_splits[0].m_viewport[2] = 77;
    ASSERT_EQ(casters[2].setLight(&lights[1], &GetCascadedShadowMapType(), 4), PE_NOERR);
    ASSERT_EQ(casters[3].setLight(&lights[2], &GetPCFShadowMapType(), 1), PE_NOERR);

    // Each map has its own size, so the viewport also tells which map a split received. The fifth
    // is held back for the second pass.
    PRenderTarget* maps[5] = {Map(256, 256), Map(128, 128), Map(64, 64), Map(32, 32), Map(16, 16)};
    Maps({maps[0], maps[1], maps[2], maps[3]});
    // In list order caster 0 uses up the four maps, and casters 2 and 3 find none left.
    m_renderer.assignShadowMaps(m_world, &m_camera);
    for (uint32_t i = 0; i < 4; ++i) {
        const PShadowCaster::PShadowSplit& split = casters[0].m_splits[i];
        EXPECT_EQ(split.m_shadowMap, maps[i]) << i;
        const uint32_t size = 256u >> i;
        EXPECT_EQ(split.m_viewport[0], 0u);
        EXPECT_EQ(split.m_viewport[1], 0u);
        EXPECT_EQ(split.m_viewport[2], size);
        EXPECT_EQ(split.m_viewport[3], size);
        EXPECT_EQ(casters[2].m_splits[i].m_shadowMap, nullptr) << i;
    }
    EXPECT_EQ(casters[1].m_splits[0].m_viewport[2], 77u);
    EXPECT_EQ(casters[3].m_splits[0].m_shadowMap, nullptr);

    // One more map goes to the spot light; a light turned into a point
    // light gets none even with maps left.
    Maps({maps[0], maps[1], maps[2], maps[3], maps[4], maps[4]});
    // Only the light changes, and the caster keeps its cascaded type. The four splits of caster 0
    // use entries 0 to 3, caster 2 must pass over entry 4, and the spot light then takes it.
    lights[1].m_lightType = &GetPointLightType();
    // updateSplits refuses several splits for a light that is not directional. With one split it
    // succeeds, so the missing map comes from the kind of light.
    casters[2].setSplitCount(1);
    m_renderer.assignShadowMaps(m_world, &m_camera);
    EXPECT_EQ(casters[2].m_splits[0].m_shadowMap, nullptr);
    EXPECT_EQ(casters[3].m_splits[0].m_shadowMap, maps[4]);
    EXPECT_EQ(casters[3].m_splits[0].m_viewport[2], 16u);
}

// One caster alone takes the list's maps from the first, whatever other
// casters the world holds before it; the others are left as they were.
TEST_F(ShadowRenderer, OneCasterAloneTakesTheMapsFromTheFirst) {
    PLight lights[2];
    lights[0].m_lightType = lights[1].m_lightType = &GetDirectionalLightType();
    PShadowCaster* casters = Casters(2);
    ASSERT_EQ(casters[0].setLight(&lights[0], &GetCascadedShadowMapType(), 1), PE_NOERR);
    ASSERT_EQ(casters[1].setLight(&lights[1], &GetCombinedCascadedShadowMapType(), 4), PE_NOERR);
    PRenderTarget* maps[2] = {Map(256, 256), Map(64, 64)};
    Maps({maps[0], maps[1]});
    // This overload takes a single caster instead of a world, and its count through the list
    // starts at the first map.
    m_renderer.assignShadowMaps(casters[1], &m_camera);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(casters[1].m_splits[i].m_shadowMap, maps[0]) << i;
        // Four splits make a grid of 2 by 2 tiles, so each is 256 / 2 = 128 wide.
        EXPECT_EQ(casters[1].m_splits[i].m_viewport[2], 128u) << i;
    }
    EXPECT_EQ(casters[0].m_splits[0].m_shadowMap, nullptr);

    // A caster without a light takes none and keeps its splits.
    casters[0].setLight(nullptr, nullptr, 1);
    // Detaching the light freed the splits, so one is made again to hold the marker map.
    casters[0].setSplitCount(1);
    casters[0].m_splits[0].m_shadowMap = maps[1];
    m_renderer.assignShadowMaps(casters[0], &m_camera);
    EXPECT_EQ(casters[0].m_splits[0].m_shadowMap, maps[1]);
}

TEST_F(ShadowRenderer, CombinedCascadesShareOneTiledMap) {
    struct Row {
        uint32_t splits, width, height;
        // x, y, width and height of each tile in texels. Rows with fewer than five splits leave
        // the rest zero, and the loop below stops at the split count.
        uint32_t viewports[5][4];
        float scaleU, scaleV;
        float offsets[5][2];  // u, v of the tile's top left in the texture
    };
    // The grid grows with the split count: 2 splits use 2 by 1 tiles, 3 use 2 by 2 with one left
    // empty, and 5 use 4 by 2. In the last row 1024 / 4 = 256 and 1024 / 2 = 512, which gives the
    // scales 0.25 and 0.5.
    const Row rows[] = {
        {3, 2048, 2048, {{0, 0, 1024, 1024}, {1024, 0, 1024, 1024}, {0, 1024, 1024, 1024}}, 0.5f, 0.5f,
         {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}}},
        {2, 1024, 512, {{0, 0, 512, 512}, {512, 0, 512, 512}}, 0.5f, 1.0f, {{0.0f, 0.0f}, {0.5f, 0.0f}}},
        {5, 1024, 1024, {{0, 0, 256, 512}, {256, 0, 256, 512}, {512, 0, 256, 512}, {768, 0, 256, 512}, {0, 512, 256, 512}},
         0.25f, 0.5f, {{0.0f, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {0.0f, 0.0f}}},
    };
    for (const Row& row : rows) {
        PLight light;
        light.m_lightType = &GetDirectionalLightType();
        PShadowCaster* caster = Casters(1);
        ASSERT_EQ(caster->setLight(&light, &GetCombinedCascadedShadowMapType(), row.splits), PE_NOERR);
        PRenderTarget* map = Map(row.width, row.height);
        Maps({map});
        m_renderer.assignShadowMaps(m_world, &m_camera);
        // The same fit again, to see what the tiling did to each split.
        PShadowCaster plain;
        // setLight writes the caster into the light, so a second light keeps the first one
        // attached to the caster under test.
        PLight plainLight;
        plainLight.m_lightType = &GetDirectionalLightType();
        ASSERT_EQ(plain.setLight(&plainLight, &GetCascadedShadowMapType(), row.splits), PE_NOERR);
        ASSERT_EQ(plain.updateSplits(&m_camera), PE_NOERR);
        for (uint32_t i = 0; i < row.splits; ++i) {
            const PShadowCaster::PShadowSplit& split = caster->m_splits[i];
            EXPECT_EQ(split.m_shadowMap, map);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(split.m_viewport[k], row.viewports[i][k]) << row.splits << " " << i;
            // Maps u to scaleU * u + offset and v likewise, leaving depth alone. With scale 0.25
            // and offset 0.75, u from 0..1 lands in 0.75..1.
            const Matrix4 tile(Vector4(row.scaleU, 0, 0, 0), Vector4(0, row.scaleV, 0, 0), Vector4(0, 0, 1, 0),
                               Vector4(row.offsets[i][0], row.offsets[i][1], 0, 1));
            // The tile goes on the left because it acts on map coordinates, after the world
            // position has been transformed.
            const Matrix4 expected = tile * plain.m_splits[i].m_worldToShadowMap;
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(split.m_worldToShadowMap.m_elements[e], expected.m_elements[e], 1e-6f)
                    << row.splits << " " << i << " " << e;
        }
        // Removes this row's caster while its light is still alive. Otherwise the next row's world
        // would hold two casters competing for one map. The renderer's list still names the
        // destroyed map, so it must be replaced before the next assignment.
        m_cluster.destroyAllInstanceLists();
    }

    // Without a map left the splits lose theirs.
    PLight light;
    light.m_lightType = &GetDirectionalLightType();
    PShadowCaster* caster = Casters(1);
    ASSERT_EQ(caster->setLight(&light, &GetCombinedCascadedShadowMapType(), 2), PE_NOERR);
    // Splits start with a null map, so one is set by hand to show that the assignment clears it.
    caster->m_splits[1].m_shadowMap = Map(8, 8);
    ASSERT_EQ(m_renderer.setShadowMapCount(0), PE_NOERR);
    m_renderer.assignShadowMaps(m_world, &m_camera);
    EXPECT_EQ(caster->m_splits[1].m_shadowMap, nullptr);
}

// On the device: the map's texture and target become a depth texture of the
// size asked for with a depth view, and the caster's comparison sampler is
// made by its first update.
using ShadowMapDevice = renderingtest::RenderingFixture;

TEST_F(ShadowMapDevice, TheMapIsADepthTargetAndTheSamplerCompares) {
    // This fixture comes from another header and does not run the class setup itself.
    StartShadowClasses();
    ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
    PCluster cluster;
    PRenderTarget* map = PShadowRenderer::createShadowMap(&cluster, 1024);
    ASSERT_NE(map, nullptr);
    auto* texture = static_cast<PTexture2D*>(map->m_texture);
    // The texture's resource has to exist before createViews can make a depth view of it.
    ASSERT_EQ(texture->createResources(), PE_NOERR);
    ASSERT_EQ(map->createViews(), PE_NOERR);
    EXPECT_EQ(texture->m_desc.Width, 1024u);
    EXPECT_EQ(texture->m_desc.Height, 1024u);
    EXPECT_EQ(texture->m_desc.MipLevels, 1u);
    // A typeless format lets the same memory be written through a depth view and read in a shader
    // through a colour-typed view.
    EXPECT_EQ(texture->m_desc.Format, platform::d3d11::DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_NE(map->m_depthStencilView, nullptr);

    PLight light;
    light.m_lightType = &GetSpotLightType();
    {
        // The caster has its own scope so that it goes before the light it points to and before
        // the cluster is emptied.
        PShadowCaster caster;
        ASSERT_EQ(caster.setLight(&light, &GetPCFShadowMapType(), 1), PE_NOERR);
        // The constructor only stores the sampler settings. The device object appears with the
        // first updateSplits.
        EXPECT_FALSE(caster.m_compareSampler.isCreated());
        // A spot light is fitted from its own cone and range, so no camera is needed.
        ASSERT_EQ(caster.updateSplits(nullptr), PE_NOERR);
        ASSERT_TRUE(caster.m_compareSampler.isCreated());
        platform::d3d11::D3D11_SAMPLER_DESC desc{};
        caster.m_compareSampler.m_samplerState->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, platform::d3d11::D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT);
        // A sample counts as lit when the compared depth is less than or equal to the stored one.
        EXPECT_EQ(desc.ComparisonFunc, platform::d3d11::D3D11_COMPARISON_LESS_EQUAL);
        EXPECT_EQ(desc.AddressU, platform::d3d11::D3D11_TEXTURE_ADDRESS_CLAMP);
    }
    cluster.destroyAllInstanceLists();
}

}  // namespace
