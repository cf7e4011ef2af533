// Shadow casters: attaching to lights, split counts, and the split matrices
// fitted to a camera, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "EffectsTestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

class ShadowCaster : public ::testing::Test {
protected:
    static void SetUpTestSuite() { effectstest::StartRenderingModule(); }

    PLight* Light(PLightType& type) {
        m_light.m_lightType = &type;
        return &m_light;
    }

    PLight m_light;
};

void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[16], float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_elements[i], expected[i], tolerance) << what << " element " << i;
}

TEST_F(ShadowCaster, AttachingSetsTypeAndSplits) {
    struct Row {
        PLightType* light;
        PShadowCasterType* type;
        uint32_t count;
        PResult result;
        uint32_t splits;  // after the call
    };
    const Row rows[] = {
        {&GetDirectionalLightType(), &GetCascadedShadowMapType(), 4, PE_NOERR, 4},
        {&GetDirectionalLightType(), &GetCombinedCascadedShadowMapType(), 1, PE_NOERR, 1},
        {&GetDirectionalLightType(), &GetCascadedShadowMapType(), 0, PE_NOERR, 1},
        {&GetSpotLightType(), &GetPCFShadowMapType(), 4, PE_NOERR, 1},
        {&GetSpotLightType(), &GetCascadedShadowMapType(), 4, PE_INVALID, 0},
        {&GetPointLightType(), &GetPCFShadowMapType(), 1, PE_INVALID, 0},
        {&GetDirectionalLightType(), nullptr, 4, PE_NOERR, 0},
    };
    for (const Row& row : rows) {
        PShadowCaster caster;
        PLight light;
        light.m_lightType = row.light;
        EXPECT_EQ(caster.setLight(&light, row.type, row.count), row.result) << row.light->getName();
        ASSERT_EQ(caster.m_splits.getCount(), row.splits) << row.light->getName();
        const bool attached = row.splits != 0;
        EXPECT_EQ(caster.m_light, attached ? &light : nullptr);
        EXPECT_EQ(light.m_shadowCaster, attached ? &caster : nullptr);
        EXPECT_EQ(caster.m_shadowCasterType, attached ? row.type : &GetNoShadowType());
        for (uint32_t i = 0; i < row.splits; ++i) {
            EXPECT_EQ(caster.m_splits[i].m_farPlane, 50.0f * float(i + 1));
            EXPECT_EQ(caster.m_splits[i].m_shadowMap, nullptr);
            EXPECT_EQ(caster.m_splits[i].m_lightFar, 10.0f);
        }
    }
}

TEST_F(ShadowCaster, ReattachingAndDetaching) {
    PShadowCaster caster;
    EXPECT_EQ(caster.m_zbias, 0.00001f);
    // The compare sampler is set up by the constructor.
    EXPECT_EQ(caster.m_compareSampler.m_minFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(caster.m_compareSampler.m_magFilter, PSAMPLER_FILTER_LINEAR);
    EXPECT_EQ(caster.m_compareSampler.m_wrapS, PSAMPLER_WRAP_CLAMP_TO_EDGE);
    EXPECT_EQ(caster.m_compareSampler.m_wrapT, PSAMPLER_WRAP_CLAMP_TO_EDGE);
    EXPECT_EQ(caster.m_compareSampler.m_wrapR, PSAMPLER_WRAP_REPEAT);
    EXPECT_EQ(caster.m_compareSampler.m_flags & PSAMPLER_COMPARE, PSAMPLER_COMPARE);

    PLight* light = Light(GetDirectionalLightType());
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 2), PE_NOERR);
    caster.m_splits[0].m_farPlane = 7.0f;
    // The same count keeps the splits; a new one rebuilds them with the defaults.
    ASSERT_EQ(caster.setLight(light, &GetCombinedCascadedShadowMapType(), 2), PE_NOERR);
    EXPECT_EQ(caster.m_splits[0].m_farPlane, 7.0f);
    EXPECT_EQ(caster.m_shadowCasterType, &GetCombinedCascadedShadowMapType());
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 3), PE_NOERR);
    ASSERT_EQ(caster.m_splits.getCount(), 3u);
    EXPECT_EQ(caster.m_splits[0].m_farPlane, 50.0f);
    EXPECT_EQ(caster.m_splits[2].m_farPlane, 150.0f);
    caster.m_splits[1].m_farPlane = 9.0f;
    caster.setSplitCount(3);
    EXPECT_EQ(caster.m_splits[1].m_farPlane, 9.0f);

    // Another light is refused while this one is attached.
    PLight other;
    other.m_lightType = &GetDirectionalLightType();
    EXPECT_EQ(caster.setLight(&other, &GetCascadedShadowMapType(), 1), PE_INVALID);
    EXPECT_EQ(caster.m_light, light);
    EXPECT_EQ(other.m_shadowCaster, nullptr);
    // A null type changes nothing.
    EXPECT_EQ(caster.setLight(light, nullptr, 1), PE_NOERR);
    EXPECT_EQ(caster.m_splits.getCount(), 3u);

    // Detaching frees the splits; the light keeps its pointer.
    EXPECT_EQ(caster.setLight(nullptr, &GetCascadedShadowMapType(), 1), PE_NOERR);
    EXPECT_EQ(caster.m_light, nullptr);
    EXPECT_EQ(caster.m_splits.getCount(), 0u);
    EXPECT_EQ(caster.m_shadowCasterType, &GetNoShadowType());
    EXPECT_EQ(light->m_shadowCaster, &caster);
    EXPECT_EQ(caster.setLight(&other, &GetCascadedShadowMapType(), 1), PE_NOERR);
    EXPECT_EQ(other.m_shadowCaster, &caster);
}

TEST_F(ShadowCaster, UpdatesRefusedWithoutLightOrWithCascadesOfOtherLights) {
    PCamera camera;
    PShadowCaster caster;
    EXPECT_EQ(caster.updateSplits(&camera), PE_NOT_INITIALIZED);  // no light
    PLight* light = Light(GetDirectionalLightType());
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 2), PE_NOERR);
    EXPECT_EQ(caster.updateSplits(nullptr), PE_NULL_POINTER);

    // The light turns into a point light: two splits are refused...
    light->m_lightType = &GetPointLightType();
    caster.m_lightView.m_elements[8] = 5.0f;
    EXPECT_EQ(caster.updateSplits(&camera), PE_NOT_INITIALIZED);
    EXPECT_EQ(caster.m_lightView.m_elements[8], 5.0f);
    // ...one is left as it is, the light view becomes the identity.
    caster.setSplitCount(1);
    caster.m_splits[0].m_lightNear = 3.0f;
    caster.m_splits[0].m_worldToShadowMap = Matrix4(2.0f);
    EXPECT_EQ(caster.updateSplits(&camera), PE_NOERR);
    const PMatrix4x3 identity = PMatrix4x3::identity();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(caster.m_lightView.m_elements[i], identity.m_elements[i]);
    EXPECT_EQ(caster.m_splits[0].m_lightNear, 3.0f);
    EXPECT_EQ(caster.m_splits[0].m_worldToShadowMap.m_elements[5], 2.0f);
}

// Camera at the origin looking down -z with P[0][0] = 0.5 and P[1][1] = 1
// (so u = 2, v = 1), near plane 1, splits ending at 3 and 5. The light is
// turned 45 degrees about z and placed away from the origin (a directional
// light's position does not count). The slice's longest edge as the light
// sees it points along -45 degrees, so R turns by -45 degrees too and R x V
// is a turn by -90 degrees: x' = y, y' = -x. Slice 0 spans x -6..6, y -3..3,
// z -3..-1 at its far end; slice 1 x -10..10, y -5..5, z -5..-3. Widened by
// 0.01: x' to +-(3.01, 5.01), y' to +-(6.01, 10.01), near N = -(zmax + 0.01) - 100,
// far F = -(zmin - 0.01).
TEST_F(ShadowCaster, CascadesAreFittedAroundEachSliceOfTheCamera) {
    PCamera camera;
    camera.m_projectionMatrix = Matrix4(0.0f);
    camera.m_projectionMatrix.setElem(0, 0, 0.5f).setElem(1, 1, 1.0f).setElem(2, 2, -1.0f).setElem(2, 3, -1.0f);
    camera.m_projectionMatrix.setElem(3, 2, -2.0f);
    camera.m_nearPlane = 1.0f;

    PWorldMatrix lightWorld;
    lightWorld.setMatrix(Matrix4(Vectormath::Aos::Matrix3::rotationZ(float(M_PI / 4)), Vector3(100.0f, 50.0f, 7.0f)));
    PLight* light = Light(GetDirectionalLightType());
    light->m_localToWorldMatrix = &lightWorld;
    PShadowCaster caster;
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 2), PE_NOERR);
    caster.m_splits[0].m_farPlane = 3.0f;
    caster.m_splits[1].m_farPlane = 5.0f;
    caster.m_zbias = 0.001f;
    ASSERT_EQ(caster.updateSplits(&camera), PE_NOERR);

    // The light view turns back by 45 degrees and has no translation.
    const float h = float(M_SQRT1_2);
    const float view[16] = {h, -h, 0, 0, h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrixNear(caster.m_lightView.toMatrix4(), view, 1e-6f, "light view");

    struct Row {
        float halfX, halfY, nearPlane, farPlane;
    };
    const Row rows[] = {{3.01f, 6.01f, -99.01f, 3.01f}, {5.01f, 10.01f, -97.01f, 5.01f}};
    for (uint32_t s = 0; s < 2; ++s) {
        const Row& r = rows[s];
        const PShadowCaster::PShadowSplit& split = caster.m_splits[s];
        EXPECT_NEAR(split.m_lightNear, r.nearPlane, 1e-4f) << s;
        EXPECT_NEAR(split.m_lightFar, r.farPlane, 1e-4f) << s;
        const float d = r.nearPlane - r.farPlane;
        // O x R, R a turn by -45 degrees; depth -1..1.
        const float ox = 1.0f / r.halfX, oy = 1.0f / r.halfY;
        const float projection[16] = {ox * h, -oy * h, 0, 0, ox * h, oy * h, 0, 0, 0, 0, 2.0f / d, 0,
                                      0,      0,       (r.nearPlane + r.farPlane) / d, 1};
        ExpectMatrixNear(split.m_lightProjection, projection, 1e-5f, "projection");
        // Q x V: depth 0..1 from N to F; x' = y, y' = -x.
        const float clip[16] = {0, -oy, 0, 0, ox, 0, 0, 0, 0, 0, 1.0f / d, 0, 0, 0, r.nearPlane / d, 1};
        ExpectMatrixNear(split.m_worldToShadowClip, clip, 1e-5f, "clip");
        // B x Q x V: u = 0.5 + y / 2 halfX, v = 0.5 + x / 2 halfY, depth less the bias.
        const float map[16] = {0, 0.5f * oy, 0, 0, 0.5f * ox, 0, 0, 0, 0, 0, 1.0f / d, 0,
                               0.5f, 0.5f, r.nearPlane / d - 0.001f, 1};
        ExpectMatrixNear(split.m_worldToShadowMap, map, 1e-5f, "map");
    }
}

// Any camera and light: the corners of each slice land inside the map.
TEST_F(ShadowCaster, SliceCornersLandInsideTheMap) {
    PCameraPerspective camera;
    camera.m_aspect = 16.0f / 9.0f;
    camera.setNearPlane(0.5f);
    PWorldMatrix cameraWorld, target;
    cameraWorld.setMatrix(Matrix4::translation(Vector3(3.0f, 8.0f, 20.0f)));
    target.setMatrix(Matrix4::translation(Vector3(-2.0f, 0.0f, 1.0f)));
    cameraWorld.lookAtWorldMatrix(&target);
    camera.m_localToWorldMatrix = &cameraWorld;
    camera.updateViewMatrices();

    PWorldMatrix lightWorld;
    lightWorld.setMatrix(Matrix4::rotationZYX(Vector3(-1.0f, 0.4f, 0.3f)));
    PLight* light = Light(GetDirectionalLightType());
    light->m_localToWorldMatrix = &lightWorld;
    PShadowCaster caster;
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 3), PE_NOERR);
    ASSERT_EQ(caster.updateSplits(&camera), PE_NOERR);

    const Matrix4 cameraToWorld = cameraWorld.getMatrix4();
    const float p00 = camera.m_projectionMatrix.getElem(0, 0), p11 = camera.m_projectionMatrix.getElem(1, 1);
    float n = 0.5f;
    for (uint32_t s = 0; s < 3; ++s) {
        const PShadowCaster::PShadowSplit& split = caster.m_splits[s];
        const float f = split.m_farPlane;
        for (float z : {n, f}) {
            for (int corner = 0; corner < 4; ++corner) {
                const float x = (corner & 1 ? 1.0f : -1.0f) * z / p00, y = (corner & 2 ? 1.0f : -1.0f) * z / p11;
                const Vector4 world = cameraToWorld * Vector4(x, y, -z, 1.0f);
                const Vector4 m = split.m_worldToShadowMap * world;
                EXPECT_GT(m.getX(), 0.0f) << s;
                EXPECT_LT(m.getX(), 1.0f) << s;
                EXPECT_GT(m.getY(), 0.0f) << s;
                EXPECT_LT(m.getY(), 1.0f) << s;
                EXPECT_GT(m.getZ(), 0.0f) << s;
                EXPECT_LT(m.getZ(), 1.0f - caster.m_zbias) << s;
                EXPECT_FLOAT_EQ(m.getW(), 1.0f);
            }
        }
        n = f;  // the next slice starts where this one ends
    }
}

// A split finished again after a change of its projection keeps the rules
// of the fit: its clip space is the projection's with depth from -1..1 moved
// to 0..1, and its map reads that clip space as the fit's map does.
TEST_F(ShadowCaster, FinishingASplitAgainFollowsItsChangedProjection) {
    PCameraPerspective camera;
    camera.setNearPlane(0.5f);
    camera.updateViewMatrices();
    PWorldMatrix lightWorld;
    lightWorld.setMatrix(Matrix4::rotationZYX(Vector3(-1.0f, 0.4f, 0.3f)));
    PLight* light = Light(GetDirectionalLightType());
    light->m_localToWorldMatrix = &lightWorld;
    PShadowCaster caster;
    ASSERT_EQ(caster.setLight(light, &GetCascadedShadowMapType(), 2), PE_NOERR);
    ASSERT_EQ(caster.updateSplits(&camera), PE_NOERR);
    PShadowCaster::PShadowSplit& split = caster.m_splits[1];

    // Unchanged, the fit's own range and matrices come back.
    const PShadowCaster::PShadowSplit fitted = split;
    caster.finishSplit(1);
    EXPECT_NEAR(split.m_lightNear, fitted.m_lightNear, 1e-3f);
    EXPECT_NEAR(split.m_lightFar, fitted.m_lightFar, 1e-3f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(split.m_worldToShadowClip.m_elements[i], fitted.m_worldToShadowClip.m_elements[i], 1e-5f) << i;
        EXPECT_NEAR(split.m_worldToShadowMap.m_elements[i], fitted.m_worldToShadowMap.m_elements[i], 1e-5f) << i;
    }

    // Shrunk to a quarter of its box and moved in every axis.
    const Matrix4 crop(Vector4(0.5f, 0, 0, 0), Vector4(0, 0.5f, 0, 0), Vector4(0, 0, 0.5f, 0),
                       Vector4(0.1f, -0.2f, 0.25f, 1));
    split.m_lightProjection = inverse(crop) * split.m_lightProjection;
    caster.finishSplit(1);
    const Matrix4 viewProjection = split.m_lightProjection * caster.m_lightView.toMatrix4();
    const Matrix4 mapOfFit = fitted.m_worldToShadowMap * inverse(fitted.m_worldToShadowClip);
    for (const Vector4& world : {Vector4(1, 2, 3, 1), Vector4(-4, 0.5f, 7, 1)}) {
        const Vector4 ndc = viewProjection * world;
        const Vector4 clip = split.m_worldToShadowClip * world;
        EXPECT_NEAR(clip.getX(), ndc.getX(), 1e-4f);
        EXPECT_NEAR(clip.getY(), ndc.getY(), 1e-4f);
        EXPECT_NEAR(clip.getZ(), ndc.getZ() * 0.5f + 0.5f, 1e-4f);
        const Vector4 map = split.m_worldToShadowMap * world, expected = mapOfFit * clip;
        for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(map[axis], expected[axis], 1e-4f) << axis;
    }
}

// A spot light at (0, 10, 0) looking down (its -z along world -y), outer
// cone half-angle 45 degrees: c = 1, near 0.1, far twice the outer range
// (at most 1000).
TEST_F(ShadowCaster, SpotLightsProjectAlongTheirCone) {
    PWorldMatrix lightWorld;
    lightWorld.setMatrix(Matrix4(Vectormath::Aos::Matrix3::rotationX(float(-M_PI / 2)), Vector3(0.0f, 10.0f, 0.0f)));
    PLight* light = Light(GetSpotLightType());
    light->m_localToWorldMatrix = &lightWorld;
    light->m_outerConeAngle = float(M_PI / 4);
    PShadowCaster caster;
    ASSERT_EQ(caster.setLight(light, &GetPCFShadowMapType(), 1), PE_NOERR);
    caster.m_zbias = 0.0f;
    const PCamera* noCamera = nullptr;  // a spot light needs none

    struct Row {
        float outerRange, farPlane;
    };
    for (const Row& row : {Row{300.0f, 600.0f}, Row{800.0f, 1000.0f}}) {
        light->m_outerRange = row.outerRange;
        ASSERT_EQ(caster.updateSplits(noCamera), PE_NOERR);
        const PShadowCaster::PShadowSplit& split = caster.m_splits[0];
        const float n = 0.1f, f = row.farPlane;
        EXPECT_FLOAT_EQ(split.m_lightNear, n);
        EXPECT_FLOAT_EQ(split.m_lightFar, f);
        const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0};
        ExpectMatrixNear(split.m_lightProjection, projection, 1e-6f, "projection");
        // The light view includes the position.
        const Vector4 origin = caster.m_lightView.toMatrix4() * Vector4(0.0f, 10.0f, 0.0f, 1.0f);
        EXPECT_NEAR(Vectormath::Aos::length(origin.getXYZ()), 0.0f, 1e-6f);

        struct Point {
            Vector4 world;
            float u, v, depth;
        };
        // Straight below at the near and far distances; at the cone's edge
        // along world x (the light's x) and along world z (the light's y: v grows downward).
        const Point points[] = {
            {Vector4(0.0f, 10.0f - n, 0.0f, 1.0f), 0.5f, 0.5f, 0.0f},
            {Vector4(0.0f, 10.0f - f, 0.0f, 1.0f), 0.5f, 0.5f, 1.0f},
            {Vector4(4.0f, 6.0f, 0.0f, 1.0f), 1.0f, 0.5f, f * (4.0f - n) / (4.0f * (f - n))},
            {Vector4(0.0f, 6.0f, -4.0f, 1.0f), 0.5f, 0.0f, f * (4.0f - n) / (4.0f * (f - n))},
        };
        for (const Point& p : points) {
            const Vector4 m = split.m_worldToShadowMap * p.world;
            EXPECT_NEAR(m.getX() / m.getW(), p.u, 1e-5f) << f;
            EXPECT_NEAR(m.getY() / m.getW(), p.v, 1e-5f) << f;
            EXPECT_NEAR(m.getZ() / m.getW(), p.depth, 1e-4f) << f;
        }
    }
}

TEST_F(ShadowCaster, SplitMatricesFromAProjectionTheCallerSet) {
    PShadowCaster caster;
    caster.setSplitCount(2);
    const Matrix4 view = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f));
    Matrix4ToMatrix4x3(&caster.m_lightView, &view);
    caster.m_splits[1].m_lightProjection = Matrix4::scale(Vector3(2.0f, 4.0f, 0.5f));
    caster.updateSplitMatrices(1);
    const float clip[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 2, 8, 1.5f, 1};
    ExpectMatrixNear(caster.m_splits[1].m_worldToShadowClip, clip, 0.0f, "clip");
    // Every coordinate from -1..1 to 0..1, v upward, no bias.
    const float map[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.25f, 0, 1.5f, 4.5f, 1.25f, 1};
    ExpectMatrixNear(caster.m_splits[1].m_worldToShadowMap, map, 0.0f, "map");
}

}  // namespace
