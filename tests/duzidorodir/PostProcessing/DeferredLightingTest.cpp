// Deferred lighting of a known G-buffer: a wall ten units before the eye,
// lit by a point light and a spot light, ambient elsewhere, fogged; both
// paths give the same picture. The set-up's refusals, target and buffer
// sizes, light meshes, the tiled entry lists and dispatch size, and the
// device objects released with the effect.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Geometry/ZodivMesh.h"
#include "PostEffectTestSupport.h"
#include "PostProcessing/ZodivDeferredLighting.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivCamera.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace postfxtest;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;
namespace d3d = platform::d3d11;

// The planes go into both the camera and DeviceDepth, so the wall's stored depth and the effect's
// view of it agree. Changing one of these values means working out the expected pixel values
// again.
constexpr float NEAR_PLANE = 0.5f, FAR_PLANE = 100.0f, WALL_Z = -10.0f;

// The device depth of a view-space z for the camera below.
uint32_t DeviceDepth(float z) {
    // The perspective depth terms, chosen so that the near plane maps to 0 and the far plane to 1.
    // For the wall, p10 is about -1.005 and p14 about -0.503, so the depth is (10.05 - 0.503) /
    // 10, about 0.955.
    const float p10 = FAR_PLANE / (NEAR_PLANE - FAR_PLANE), p14 = NEAR_PLANE * FAR_PLANE / (NEAR_PLANE - FAR_PLANE);
    const float depth = (p10 * z + p14) / -z;
    return uint32_t(depth * 16777215.0f + 0.5f);  // 24 bits of depth, stencil 0
}

// The type stays as the constructor left it. addLights relies on this: it takes such a light as a
// starting point and turns it into a spot light by changing the type and the cone angles.
PDeferredLight PointLight(const Vector3& position, float inner, float outer, float grey) {
    PDeferredLight light;
    light.m_transform.setTranslation(position);
    light.m_color = Vector4(grey, grey, grey, 1.0f);
    light.m_innerRange = inner;
    light.m_outerRange = outer;
    return light;
}

uint32_t CountCalls(const std::vector<std::string>& log, const char* prefix) {
    uint32_t count = 0;
    // rfind with position 0 can match only at the start of the call. The prefixes passed in end
    // with an opening bracket, so "Draw(" does not also count "DrawIndexed(" calls.
    for (const std::string& call : log) count += call.rfind(prefix, 0) == 0;
    return count;
}

// Owns the effect, its camera and a hand-made G-buffer. The renderer holds a pointer to m_camera,
// so TearDown clears it before the base class tears the device down. Tests call setUpEffect, then
// addLights if they need lights, then light for a finished picture.
class DeferredLightingFixture : public PostEffectDevice {
protected:
    void releaseEffects() override { m_effect.reset(); }
    void SetUp() override {
        PostEffectDevice::SetUp();
        placeCamera();
    }
    // The eye at the origin looking down -z, unit projection.
    void placeCamera() {
        m_camera.m_viewMatrix = PMatrix4x3::identity();
        // With this projection x and y are divided by the distance, so at ten units the picture
        // spans -10 to 10. In a 64-pixel row, column 16 has its centre at 16.5 / 32 - 1 = -0.484,
        // which is x = -4.84 on the wall, close to the point light at -5.
        m_camera.m_projectionMatrix = {Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                                       Vector4(0.0f, 0.0f, -1.0f, -1.0f), Vector4(0.0f, 0.0f, -1.0f, 0.0f)};
        m_camera.m_nearPlane = NEAR_PLANE;
        m_camera.m_farPlane = FAR_PLANE;
        m_renderer.setCamera(&m_camera);
    }
    void TearDown() override {
        m_renderer.setCamera(nullptr);
        PostEffectDevice::TearDown();
    }
    // Targets, binding and the G-buffer of a white wall facing the eye.
    void setUpEffect() {
        // The material is loaded once per test. A test that replaces m_effect and sets it up again
        // binds the same variant to the new effect.
        if (m_material == nullptr) m_material = loadEffect(PostEffectShader::DeferredLighting);
        // Targets come before the binding: bindEffect answers PE_NOT_INITIALIZED while the effect
        // has no meshes yet, as SetUpRefusals checks.
        ASSERT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT, 0), PE_NOERR);
        ASSERT_EQ(m_effect->bindEffect(&m_cluster, m_material->m_effectVariant), PE_NOERR);
        fill(m_effect->m_colorTarget, std::vector<uint32_t>(WIDTH * HEIGHT, 0xFFFFFFFFu));
        // In memory the bytes are 80 80 FF FF: x and y at the middle of their range, z at its top.
        // That is a normal along +z, from the wall towards the eye.
        fill(m_effect->m_normalDepthTarget, std::vector<uint32_t>(WIDTH * HEIGHT, 0xFFFF8080u));
        fill(m_effect->m_shadowTarget, std::vector<uint32_t>(WIDTH * HEIGHT, 0xFFFFFFFFu));
        fill(m_effect->m_depthTarget, std::vector<uint32_t>(WIDTH * HEIGHT, DeviceDepth(WALL_Z)));
        // A black main light adds nothing, so what the pixels show beyond the ambient 0.2 comes
        // from the lights and the fog a test sets itself.
        m_effect->m_mainLight.m_color = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    }
    void fill(PRenderTarget* target, const std::vector<uint32_t>& texels) {
        // The texels are given to the texture as its initial contents, so no geometry has to be
        // drawn to get a G-buffer with exactly known values. The vector must hold one word for
        // each pixel of the target.
        ASSERT_EQ(texture(target)->createTexture(texels.data(), true, false, false), PE_NOERR);
        texture(target)->m_created = 1;
    }
    // A point light left (2 units before the wall), a half-bright spot light
    // right (6 units before it, shining at it).
    void addLights() {
        m_effect->m_lights[0] = PointLight(Vector3(-5.0f, 0.0f, -8.0f), 1.0f, 4.0f, 1.0f);
        // The wall is 6 units from this light, well inside the inner range of 20, so distance
        // takes nothing away and the full 0.5 arrives on the axis.
        PDeferredLight spot = PointLight(Vector3(5.0f, 0.0f, -4.0f), 20.0f, 30.0f, 0.5f);
        spot.m_type = PDeferredLight::SPOT;
        spot.m_innerConeAngle = 0.2f;
        spot.m_outerConeAngle = 0.35f;
        m_effect->m_lights[1] = spot;
        // Only entries below the count belong to the list, so it has to be set along with the
        // entries.
        m_effect->m_lightCount = 2;
    }
    Picture light(PRenderTarget* destination) {
        // EXPECT and not ASSERT, because gtest's ASSERT macros work only in functions returning
        // void. The read-back also waits until the drawing has been played, after which the
        // material may be written again for the next call.
        EXPECT_EQ(m_effect->renderEffect(&m_renderer, &m_camera, destination), PE_NOERR);
        return readBack(destination ? destination : m_effect->m_outputTarget);
    }
    // The picture's values: lit by the point light left, by the spot right, ambient elsewhere.
    static void ExpectLitWall(const Picture& p) {
        // Ambient 0.2 is 51 of 255. The wall here is about 2 units from the point light, between
        // its ranges 1 and 4, so only part of its strength arrives: 0.85 * 255 is about 216.
        EXPECT_NEAR(At(p, 16, 16), 216, 4);  // 0.2 + about 0.65
        // The spot's axis meets the wall near this column, at full strength: 0.7 * 255 = 178.5.
        EXPECT_NEAR(At(p, 48, 16), 178, 4);  // 0.2 + 0.5
        EXPECT_NEAR(At(p, 32, 4), 51, 2);    // ambient only
        // Column 2 lies at x = -9.2 on the wall, 4.2 to the side of the point light and 2 in
        // depth. That is a distance of about 4.7, past the outer range of 4.
        EXPECT_NEAR(At(p, 2, 16), 51, 2);    // beyond the point light's range
        // Column 56 lies at x = 7.66, 2.66 off the axis at 6 units. The angle is about 0.42
        // radians, more than the outer cone angle of 0.35.
        EXPECT_NEAR(At(p, 56, 16), 51, 2);   // outside the spot's cone
        EXPECT_NEAR(At(p, 48, 2), 51, 2);
        EXPECT_GT(At(p, 45, 16), 120);       // inside the cone, off its axis
    }
    // Reads the parameter straight from the material's block, so it shows what the last
    // renderEffect wrote there. For a vector parameter it gives the first component.
    float valueAt(const char* name) const {
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(m_effect->m_material->m_parameterBuffer) +
                                zodivtools::PostEffectParameterOffset(PostEffectShader::DeferredLighting, name),
                    4);
        return value;
    }
    // For integer parameters: the bits are copied back out of the float. A conversion would turn a
    // small count, whose bits form a tiny fraction, into 0.
    uint32_t wordAt(const char* name) const {
        const float value = valueAt(name);
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }

    std::unique_ptr<PDeferredLighting> m_effect = std::make_unique<PDeferredLighting>();
    PMaterial* m_material = nullptr;
    PCamera m_camera;
};

class DeferredLightingPixels : public DeferredLightingFixture {};

// A device below feature level 11.0: the light volumes. The stand-in is
// told so once the window is open (which resets it), before the device.
class DeferredLightingLevel10 : public DeferredLightingFixture {
protected:
    // Replaces the inherited SetUp without calling it, because the feature level has to be set
    // between opening the window and creating the device. The steps therefore have to be repeated
    // here, in this order, with placeCamera last since it needs the renderer.
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        renderingtest::RenderingFixture::SetUp();
        d3d::testing::SetHardwareFeatureLevel(d3d::D3D_FEATURE_LEVEL_10_0);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_storage = AllocateAlignedMemory(1572864, 16);
        // The two ring sizes together use up the whole block: 1048576 + 524288 = 1572864. Change
        // the allocation along with them.
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
        placeCamera();
    }
};

// The effect and its lights stay the same between the two pictures and only m_useTiledLighting is
// switched, so a difference can come only from the path taken.
TEST_F(DeferredLightingPixels, TheTiledPathLightsTheWallInsideThePointLightsRangeAndTheSpotsCone) {
    setUpEffect();
    ASSERT_EQ(m_effect->m_useTiledLighting, 1);
    ASSERT_NE(m_effect->m_instantLightBuffer, nullptr);
    addLights();
    PRenderTarget* destination = makeColour(Picture(WIDTH * HEIGHT, 7));
    const Picture tiled = light(destination);
    ExpectLitWall(tiled);
    // The light volumes of the same lights give the same picture.
    m_effect->m_useTiledLighting = 0;
    const Picture classic = light(destination);
    ExpectLitWall(classic);
    // Within 3 levels and not equal, since the two paths reach the sum by different arithmetic.
    // ASSERT stops at the first differing pixel, whose index is printed.
    for (size_t i = 0; i < tiled.size(); ++i) ASSERT_NEAR(tiled[i], classic[i], 3) << i;
    EXPECT_FALSE(m_renderer.isInScene());
}

// Here set-up itself chooses the light volumes: the two buffers of the tiled path are not made,
// while the light constant buffer still is. Passing no destination also covers drawing into the
// effect's own output target.
TEST_F(DeferredLightingLevel10, BelowLevel11TheLightVolumesLightTheWallIntoTheOutputTarget) {
    setUpEffect();
    EXPECT_EQ(m_effect->m_useTiledLighting, 0);
    EXPECT_EQ(m_effect->m_instantLightBuffer, nullptr);
    EXPECT_EQ(m_effect->m_instantLightCountBuffer, nullptr);
    EXPECT_NE(m_effect->m_lightConstantBuffer, nullptr);
    addLights();
    ExpectLitWall(light(nullptr));
}

TEST_F(DeferredLightingPixels, FogFadesTowardsTheFogColourByDistance) {
    setUpEffect();
    m_effect->m_fogColor = Vector4(1.0f, 0.0f, 0.0f, 1.0f);
    m_effect->m_fogNearDistance = 5.0f;
    m_effect->m_fogDistance = 15.0f;
    // The fog share is (10 - 5) / (15 - 5) * 0.5 = 0.25. Over the ambient 0.2, red becomes 0.2 *
    // 0.75 + 0.25 = 0.4, or 102, and green 0.2 * 0.75 = 0.15, or 38.
    m_effect->m_fogAmount = 0.5f;  // at 10 units: a quarter of the fog colour
    for (const uint8_t tiled : {1, 0}) {
        SCOPED_TRACE(int(tiled));
        m_effect->m_useTiledLighting = tiled;
        const Picture red = light(nullptr);
        const Picture green = readTexture(texture(m_effect->m_outputTarget), 1);
        EXPECT_NEAR(At(red, 32, 4), 102, 3);
        EXPECT_NEAR(At(green, 32, 4), 38, 3);
    }
    EXPECT_FLOAT_EQ(valueAt("FogCoefficients"), 5.0f);
    // Fog that starts where it is full: the third coefficient is 10000.
    m_effect->m_fogDistance = 5.0f;
    ASSERT_EQ(m_effect->renderEffect(&m_renderer, &m_camera, nullptr), PE_NOERR);
    float fog[4];
    std::memcpy(fog, reinterpret_cast<const uint8_t*>(m_effect->m_material->m_parameterBuffer) +
                         zodivtools::PostEffectParameterOffset(PostEffectShader::DeferredLighting, "FogCoefficients"),
                16);
    // Near and full distance are now both 5, so the range between them is 0 and has no reciprocal.
    // A large finite factor stands there, which keeps infinity out of the shader's arithmetic.
    EXPECT_FLOAT_EQ(fog[2], 10000.0f);
    EXPECT_FLOAT_EQ(fog[3], 0.5f);
    // The picture is not looked at; the call makes sure that the last drawing has been played
    // before the test ends.
    readBack(m_effect->m_outputTarget);
}

// One light set-up with the counts expected from both paths. The main light is not part of the
// list, which is why m_mainLit is separate and a row with no listed lights can still have one
// directional entry.
struct EntryCase {
    const char* m_name;
    uint32_t m_directionalLights;  // in the list
    bool m_mainLit;
    int32_t m_otherType;  // one more light of this type; -1 none
    uint32_t m_directionalEntries, m_lightEntries;
    // Each row has at least one such draw, even with no light in the list. The spot light adds a
    // second, while the light of type 3 adds none although the tiled path gives it an entry.
    uint32_t m_volumeDraws;  // indexed draws of the classic path
    // The main light needs no draw of its own: the default row has just the composite. Seventy
    // listed directional lights give 70 + 1 = 71, with no cap like that of the tiled list.
    uint32_t m_screenDraws;  // draws of the full-screen triangle: directional lights and the composite
};

// Each case is drawn first by the tiled path, checked through the counts and entry it wrote, and
// then by the classic path, checked through the recorded device calls. The 70-light case shows the
// tiled cap: 71 directional lights with the main one, but 64 entries.
TEST_F(DeferredLightingPixels, TheTiledEntryListsAndTheClassicDraws) {
    setUpEffect();
    const EntryCase cases[] = {
        {"defaults", 0, true, -1, 1, 0, 1, 1},
        {"a black main light", 0, false, -1, 0, 0, 1, 1},
        {"70 directional lights", 70, true, -1, 64, 0, 1, 71},
        {"a light of type 3", 0, true, 3, 1, 1, 1, 1},
        {"a spot light", 0, false, PDeferredLight::SPOT, 0, 1, 2, 1},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        // A new default light for each case, so that a black colour from the case before does not
        // carry over. The default light is lit and counts as one directional entry.
        m_effect->m_mainLight = PDeferredLight();
        if (!c.m_mainLit) m_effect->m_mainLight.m_color = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        m_effect->m_lightCount = 0;
        for (uint32_t i = 0; i < c.m_directionalLights; ++i) {
            m_effect->m_lights[i] = PDeferredLight();
            m_effect->m_lights[i].m_type = PDeferredLight::DIRECTIONAL;
            m_effect->m_lights[i].m_color = Vector4(0.01f, 0.0f, 0.0f, 1.0f);
            m_effect->m_lightCount = i + 1;
        }
        if (c.m_otherType >= 0) {
            m_effect->m_lights[m_effect->m_lightCount] = PDeferredLight();
            m_effect->m_lights[m_effect->m_lightCount].m_type = c.m_otherType;
            // A marker value, looked for again in the entry below to show that this field reaches
            // the shader's data.
            m_effect->m_lights[m_effect->m_lightCount].m_tiledValue = 4.5f;
            ++m_effect->m_lightCount;
        }
        m_effect->m_useTiledLighting = 1;
        ASSERT_EQ(m_effect->renderEffect(&m_renderer, &m_camera, nullptr), PE_NOERR);
        EXPECT_EQ(wordAt("NumDeferredDirectionalLights"), c.m_directionalEntries);
        EXPECT_EQ(wordAt("NumDeferredLights"), c.m_lightEntries);
        if (c.m_lightEntries == 1) {
            PConstantBuffer* buffer = m_effect->m_lightConstantBuffer;
            // The constant buffer turns through several device buffers. The entry must be read
            // from the current one before the next render moves on, and the first light's entry
            // starts at byte 0 of the copy.
            const auto* entry = static_cast<const uint8_t*>(buffer->m_buffers[buffer->m_currentBuffer].m_cpuCopy);
            int32_t type = 0;
            float value = 0.0f;
            std::memcpy(&type, entry + 148, 4);
            std::memcpy(&value, entry + 124, 4);
            EXPECT_EQ(type, c.m_otherType);
            EXPECT_EQ(value, 4.5f);
        }
        // The tiled drawing has to be played before the classic one writes the same material, and
        // before recording starts, or its calls would be counted too.
        readBack(m_effect->m_outputTarget);

        m_effect->m_useTiledLighting = 0;
        d3d::testing::RecordCalls(true);
        ASSERT_EQ(m_effect->renderEffect(&m_renderer, &m_camera, nullptr), PE_NOERR);
        // The device calls are made when the render thread plays the drawing, so recording stays
        // on until this read-back has returned.
        readBack(m_effect->m_outputTarget);
        d3d::testing::RecordCalls(false);
        const std::vector<std::string> log = d3d::testing::TakeCallLog();
        EXPECT_EQ(CountCalls(log, "DrawIndexed("), c.m_volumeDraws);
        EXPECT_EQ(CountCalls(log, "Draw("), c.m_screenDraws);
    }
}

// A first render without a source still sizes the effect before it is refused. The second effect
// then draws with the camera that the fixture gave to the renderer, since render takes no camera
// argument.
TEST_F(DeferredLightingPixels, TheTiledPassesDispatchOneGroupPerTileAndTheVirtualRenderUsesTheRenderersCamera) {
    m_effect->m_effectMaterial = loadEffect(PostEffectShader::DeferredLighting);
    // No source: the size comes from the screen, then 5.
    EXPECT_EQ(m_effect->render(&m_renderer, nullptr, nullptr), PE_INVALID);
    EXPECT_TRUE(m_effect->m_initialized);
    EXPECT_EQ(m_effect->getWidth(), WIDTH);
    PDeferredLighting large;
    large.m_effectMaterial = m_effect->m_effectMaterial;
    // One pixel over a multiple of 8 each way, so a group count rounded down would show: 1281 / 8
    // needs 161 groups and 721 / 8 needs 91, where rounding down gives 160 and 90.
    PRenderTarget* source = CreateRenderTarget2D(&m_cluster, 1281, 721, "RGBA8", 0, 0);
    d3d::testing::RecordCalls(true);
    ASSERT_EQ(large.render(&m_renderer, nullptr, texture(source)), PE_NOERR);
    ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    m_renderer.waitForRenderThread();
    d3d::testing::RecordCalls(false);
    uint32_t tiles = 0;
    for (const std::string& call : d3d::testing::TakeCallLog()) tiles += call == "Dispatch(161, 91)";
    // Two dispatches cover the full tile grid, so both passes use the same rounded-up size.
    EXPECT_EQ(tiles, 2u);
    EXPECT_EQ(texture(large.m_depthTarget)->m_width, 1281u);
    EXPECT_EQ(large.m_lightingOutputBuffer->m_elementCount, 1281u * 721u);
    // Its size is the screen's, whatever the targets'.
    EXPECT_EQ(large.getWidth(), WIDTH);
    EXPECT_EQ(large.getHeight(), HEIGHT);
    // The local effect is destroyed at the end of this scope, so the render thread must be done
    // with its objects first.
    m_renderer.waitForRenderThread();
}

TEST_F(DeferredLightingPixels, SetUpRefusals) {
    EXPECT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT, 1), PE_INVALID);
    EXPECT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT, 3), PE_INVALID);
    // A refused request leaves no set installed, so a later valid one is still accepted.
    EXPECT_EQ(m_effect->m_targetSetKind, 0u);
    // Rendering before the G-buffer set is installed, binding before the meshes.
    EXPECT_EQ(m_effect->renderEffect(&m_renderer, &m_camera, nullptr), PE_WRONG_TYPE);
    PMaterial* material = loadEffect(PostEffectShader::DeferredLighting);
    EXPECT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOT_INITIALIZED);

    auto target = [&](const char* format, uint32_t width, uint8_t msaa) {
        return CreateRenderTarget2D(&m_cluster, width, HEIGHT, format, 0, msaa);
    };
    // Builds a full set of six targets in which just two things can be spoilt: the sample count of
    // the fifth and the width of the third. A fresh set is made on each call, so the refusals do
    // not affect one another.
    auto set = [&](uint8_t shadowMsaa, uint32_t colourWidth) {
        PRenderTarget* targets[6] = {target("RGBA8", WIDTH, 0),        target("RGBA16F", WIDTH, 0),
                                     target("RGBA8", colourWidth, 0),  target("RGBA8", WIDTH, 0),
                                     target("RGBA8", WIDTH, shadowMsaa), target("DEPTH24S8", WIDTH, 0)};
        return m_effect->setRenderTargets(&m_cluster, targets);
    };
    EXPECT_EQ(set(2, WIDTH), PE_INVALID);
    EXPECT_EQ(set(0, WIDTH - 1), PE_INVALID);
    EXPECT_EQ(m_effect->m_targetSetKind, 0u);
    EXPECT_EQ(set(0, WIDTH), PE_NOERR);
    EXPECT_EQ(m_effect->m_targetSetKind, 3u);
    // A set can be installed once. After that both ways of giving targets are refused, even when
    // the new set is valid.
    EXPECT_EQ(set(0, WIDTH), PE_SET_ONCE);
    EXPECT_EQ(m_effect->createRenderTargets(&m_cluster, WIDTH, HEIGHT, 0), PE_SET_ONCE);
    // Without a material: 21 through the virtual render.
    PRenderTarget* source = makeColour(Picture(WIDTH * HEIGHT, 0));
    // Set by hand, in place of the sizing that render does on first use, so that the missing
    // material is what ends the call.
    m_effect->m_initialized = true;
    EXPECT_EQ(m_effect->render(&m_renderer, nullptr, texture(source)), PE_NOT_INITIALIZED);
    // A second binding replaces the material.
    ASSERT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    // Counted after the first binding. The second binding makes a new material, so an equal count
    // afterwards means the old one was released.
    const uint32_t materials = ListsOf(m_cluster, GetTypeDescriptor<PMaterial>());
    ASSERT_EQ(m_effect->bindEffect(&m_cluster, material->m_effectVariant), PE_NOERR);
    EXPECT_NE(m_effect->m_material, nullptr);
    EXPECT_EQ(ListsOf(m_cluster, GetTypeDescriptor<PMaterial>()), materials);  // the first one released
    // The light meshes must follow the triangle to the new material. One left with the old set
    // would go on drawing with a material that has been released.
    EXPECT_EQ(m_effect->m_pointLightSphere->m_materialSet, m_effect->m_fullScreenTriangle->m_materialSet);
    EXPECT_EQ(m_effect->m_spotLightCone->m_materialSet, m_effect->m_fullScreenTriangle->m_materialSet);
}

TEST_F(DeferredLightingPixels, BufferParametersTakeOnlyTheirOwnKind) {
    setUpEffect();
    PParameterBuffer* buffer = m_effect->m_material->m_parameterBuffer;
    // none
    const PEffectVariant* variant = m_effect->m_material->m_effectVariant;
    const PShaderParameterDefinition* constants = FindShaderParameter(variant, "DeferredLightConstantBuffer");
    const PShaderParameterDefinition* readable = FindShaderParameter(variant, "LightingOutputBuffer");
    const PShaderParameterDefinition* writable = FindShaderParameter(variant, "RWLightingOutputBuffer");
    const PShaderParameterDefinition* texture = FindShaderParameter(variant, "ColorBuffer");
    PConstantBuffer* constantBuffer = m_effect->m_lightConstantBuffer;
    // This buffer can be bound for reading and for writing, so a refusal in the table comes from
    // the parameter's kind and not from the buffer.
    PStructuredBuffer* output = m_effect->m_lightingOutputBuffer;
    // A buffer the shaders may only read: no unordered access.
    PStructuredBuffer readOnly;
    const uint32_t words[4] = {1, 2, 3, 4};
    ASSERT_EQ(readOnly.createBuffers(4, 4, PSTRUCTURED_BUFFER_CPU_WRITABLE, words), PE_NOERR);
    struct Case {
        const char* m_name;
        PResult m_result;
    };
    // The calls run in list order while the table is built, all on the same parameter block, and
    // only their results are kept. The last one unbinds the writable buffer again.
    const Case cases[] = {
        {"constant buffer", PParameterBuffer::setConstantBufferParameter(buffer, constants, constantBuffer)},
        {"constant buffer on a texture", PParameterBuffer::setConstantBufferParameter(buffer, texture, constantBuffer)},
        {"constant buffer on a buffer", PParameterBuffer::setConstantBufferParameter(buffer, readable, constantBuffer)},
        {"readable buffer", PParameterBuffer::setStructuredBufferParameter(buffer, readable, output)},
        {"readable buffer as writable", PParameterBuffer::setStructuredBufferParameter(buffer, writable, output)},
        {"writable buffer", PParameterBuffer::setRWStructuredBufferParameter(buffer, writable, output)},
        {"writable buffer without access", PParameterBuffer::setRWStructuredBufferParameter(buffer, writable, &readOnly)},
        {"writable buffer on a constant buffer", PParameterBuffer::setRWStructuredBufferParameter(buffer, constants, output)},
        {"no parameter", PParameterBuffer::setStructuredBufferParameter(buffer, nullptr, output)},
        {"unbinding", PParameterBuffer::setRWStructuredBufferParameter(buffer, writable, nullptr)},
    };
    // Matched to the cases by position, so a new case needs its result at the same place. A null
    // parameter and a null buffer both count as success: the first has nothing to write, the
    // second unbinds.
    const PResult expected[] = {PE_NOERR, PE_INVALID, PE_INVALID, PE_NOERR, PE_INVALID,
                                PE_NOERR, PE_INVALID, PE_INVALID, PE_NOERR, PE_NOERR};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) EXPECT_EQ(cases[i].m_result, expected[i]) << cases[i].m_name;
    // The record names the buffer at the parameter's place.
    ASSERT_EQ(PParameterBuffer::setConstantBufferParameter(buffer, constants, constantBuffer), PE_NOERR);
    PShaderParameterCaptureConstantBuffer record;
    // Copied out because the block is raw bytes with records at the offsets the shader gives.
    // Checking both type and pointer shows that the whole record landed there.
    std::memcpy(&record, reinterpret_cast<const uint8_t*>(buffer) + constants->m_bufferLoc.m_offset, sizeof(record));
    EXPECT_EQ(record.m_parameterType, 74u);
    EXPECT_EQ(record.m_constantBuffer, constantBuffer);
    readOnly.releaseResources();
}

TEST_F(DeferredLightingPixels, SizesMeshesAndResizing) {
    // initialize makes targets of the size asked, but takes the screen's size.
    ASSERT_EQ(m_effect->initialize(640, 360), PE_NOERR);
    EXPECT_EQ(texture(m_effect->m_colorTarget)->m_width, 640u);
    EXPECT_EQ(texture(m_effect->m_depthTarget)->m_height, 360u);
    EXPECT_EQ(m_effect->getWidth(), WIDTH);
    EXPECT_EQ(m_effect->getHeight(), HEIGHT);
    EXPECT_STREQ(texture(m_effect->m_lightTarget)->getFormatName(), "RGBA16F");
    EXPECT_EQ(texture(m_effect->m_instantLightColorTarget)->m_width, 128u);
    EXPECT_EQ(m_effect->m_instantLightBuffer->m_elementCount, 16384u);
    EXPECT_EQ(m_effect->m_instantLightBuffer->m_elementSize, 160u);
    EXPECT_EQ(m_effect->m_lightConstantBuffer->m_buffers.getCount(), 8u);

    struct MeshCase {
        PMeshInstance* m_mesh;
        uint32_t m_vertices, m_indices;
    };
    // Both spheres fit (n + 1) squared vertices and 6 * n squared indices: the argument 2 gives 9
    // and 24, and the effect's own sphere, with 81 and 384, matches n = 8.
    for (const MeshCase& c : {MeshCase{m_effect->m_pointLightSphere, 81, 384}, MeshCase{m_effect->m_spotLightCone, 18, 96},
                              MeshCase{CreateSphereMesh(&m_cluster, 2), 9, 24}}) {
        ASSERT_NE(c.m_mesh, nullptr);
        const PGeometry::PMeshSegment& segment = c.m_mesh->getMesh().m_meshSegments[0];
        EXPECT_EQ(segment.m_vertexData[0].m_elementCount, c.m_vertices);
        EXPECT_EQ(segment.m_indexData.m_elementCount, c.m_indices);
    }

    // Resizing: the targets and the per-pixel buffers; before any target
    // exists only the buffers, and none for a zero width.
    ASSERT_EQ(m_effect->resize(320, 180), PE_NOERR);
    EXPECT_EQ(texture(m_effect->m_outputTarget)->m_width, 320u);
    EXPECT_EQ(m_effect->m_lightingOutputBuffer->m_elementCount, 320u * 180u);
    // Unlike initialize, resize does take over the size it is given.
    EXPECT_EQ(m_effect->getWidth(), 320u);
    PDeferredLighting fresh;
    // Zero pixels is not an error: the call succeeds and simply makes no buffers. A later call
    // with a real size makes them, 16 * 8 = 128 elements.
    ASSERT_EQ(fresh.resizeRenderTargets(0, 100), PE_NOERR);
    EXPECT_EQ(fresh.m_lightingOutputBuffer, nullptr);
    EXPECT_EQ(fresh.m_scatteredLightingOutputBuffer, nullptr);
    ASSERT_EQ(fresh.resizeRenderTargets(16, 8), PE_NOERR);
    ASSERT_NE(fresh.m_lightingOutputBuffer, nullptr);
    EXPECT_EQ(fresh.m_lightingOutputBuffer->m_elementCount, 128u);
    EXPECT_EQ(fresh.m_targetSetKind, 0u);
}

// Runs the same work twice and compares the live object counts after each round. Both lighting
// paths are drawn in both rounds, so the objects of either path are covered.
TEST_F(DeferredLightingPixels, ItsDeviceObjectsGoWithTheEffect) {
    // Objects the device makes once on first use of each kind (the effect's
    // programs among them) come first.
    {
        setUpEffect();
        addLights();
        light(nullptr);
        m_effect->m_useTiledLighting = 0;
        light(nullptr);
        m_effect.reset();
        // Drawings already submitted may still use the cluster's objects, so the render thread has
        // to finish before the instance lists are destroyed.
        m_renderer.waitForRenderThread();
        m_cluster.destroyAllInstanceLists();
    }
    const size_t liveAtStart = d3d::testing::LiveObjectCount();
    {
        m_effect = std::make_unique<PDeferredLighting>();
        setUpEffect();
        addLights();
        light(nullptr);
        m_effect->m_useTiledLighting = 0;
        light(nullptr);
        // Shows that the effect really holds device objects at this point; without it, equal
        // counts at the end could also mean that nothing had been made.
        EXPECT_GT(d3d::testing::LiveObjectCount(), liveAtStart);
        m_effect.reset();
        m_renderer.waitForRenderThread();
        m_cluster.destroyAllInstanceLists();
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveAtStart);
}

}  // namespace
