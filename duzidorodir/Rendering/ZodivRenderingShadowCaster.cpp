/*
 * Computes the matrices with which a light renders and samples its shadow maps. setLight binds a
 * light to a caster type and sizes the split array, then updateSplits fits one projection per
 * split: slices of the camera frustum for a directional light, the cone and range for a spot
 * light. The stored m_lightProjection keeps a depth range of -1..1, while FinishSplit derives clip
 * and map matrices with a depth of 0..1 from a copy. updateSplitMatrices and finishSplit rebuild
 * the matrices of a single split from the stored m_lightProjection and m_lightView, so both must
 * be filled in beforehand.
 */
#include "Rendering/ZodivRenderingShadowCaster.h"

#include <cmath>

#include "Rendering/ZodivRenderingLight.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PRendering {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

ZODIV_DEFINE_NAMED_SEMANTIC(PShadowCasterType, "PShadowCasterType", "Zodiv::PRendering::PShadowCasterType",
                            PNAMED_SEMANTIC_SILENT)

namespace {
// Caster types are told apart by the address of these objects, so the getters below hand out
// references to them and callers compare pointers.
PShadowCasterType s_noShadow("NoShadow", 0);
PShadowCasterType s_pcfShadowMap("PCFShadowMap", 1);
PShadowCasterType s_cascadedShadowMap("CascadedShadowMap", 2);
PShadowCasterType s_combinedCascadedShadowMap("CombinedCascadedShadowMap", 3);
}  // namespace

PShadowCasterType& GetNoShadowType() { return s_noShadow; }
PShadowCasterType& GetPCFShadowMapType() { return s_pcfShadowMap; }
PShadowCasterType& GetCascadedShadowMapType() { return s_cascadedShadowMap; }
PShadowCasterType& GetCombinedCascadedShadowMapType() { return s_combinedCascadedShadowMap; }

ZODIV_DEFINE_CLASS(PClassDescriptorConcrete, PShadowCaster::PShadowSplit, "PShadowSplit", PBase) {
    ZODIV_MEMBER(m_farPlane, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShadowCaster, PBase) {
    ZODIV_MEMBER(m_splits, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_shadowCasterType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_zbias, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_light, PCLASSMEMBER_READ_ONLY);
}

// Only describes the sampler; updateSplits creates its device resources on first use. Clamping
// keeps a lookup past the map's edge from wrapping round to the opposite side.
PShadowCaster::PShadowCaster() : m_shadowCasterType(&s_noShadow) {
    m_compareSampler.setMinFilter(PSAMPLER_FILTER_LINEAR);
    m_compareSampler.setMagFilter(PSAMPLER_FILTER_LINEAR);
    m_compareSampler.setWrapS(PSAMPLER_WRAP_CLAMP_TO_EDGE);
    m_compareSampler.setWrapT(PSAMPLER_WRAP_CLAMP_TO_EDGE);
    // With comparison on, the linear filter blends the pass or fail results of neighbouring texels
    // instead of their depths, which softens the shadow's edge.
    m_compareSampler.setEnableCompare(true);
}

// Spot lights take only the PCF type and directional lights only the two cascaded ones. Every
// other pairing is refused, the no-shadow type included.
bool PShadowCaster::IsSupported(const PLightType* lightType, const PShadowCasterType* casterType) {
    if (lightType == &GetSpotLightType()) return casterType == &s_pcfShadowMap;
    if (lightType == &GetDirectionalLightType()) {
        return casterType == &s_cascadedShadowMap || casterType == &s_combinedCascadedShadowMap;
    }
    return false;
}

// A null light unbinds the caster and drops its splits. A caster that already has a light refuses
// a different one with PE_INVALID until it is unbound, and a null type succeeds without changing
// anything.
PResult PShadowCaster::setLight(PLight* light, PShadowCasterType* type, uint32_t splitCount) {
    if (light == nullptr) {
        m_splits.resize(0);
        m_light = nullptr;
        m_shadowCasterType = &s_noShadow;
        return PE_NOERR;
    }
    if (m_light != nullptr && m_light != light) return PE_INVALID;
    if (type == nullptr) return PE_NOERR;
    if (!IsSupported(light->m_lightType, type)) return PE_INVALID;
    m_shadowCasterType = type;
    // Only a directional light gets several splits. Asking for 4 gives it 4, but gives a spot
    // light 1, and a request for 0 also ends up as 1.
    const bool cascades = light->m_lightType == &GetDirectionalLightType() && splitCount > 1;
    setSplitCount(cascades ? splitCount : 1);
    m_light = light;
    light->m_shadowCaster = this;
    return PE_NOERR;
}

// An unchanged count returns early and so preserves the far planes already set. Any other count
// resets them all to steps of 50: three splits end at 50, 100 and 150.
void PShadowCaster::setSplitCount(uint32_t count) {
    if (count == m_splits.getCount()) return;
    if (m_splits.resize(count) != PE_NOERR) return;  // the old splits stay
    for (uint32_t i = 0; i < count; ++i) m_splits[i].m_farPlane = 50.0f * static_cast<float>(i + 1);
}

namespace {

// Maps x and y from -1..1 to 0..1 with v growing downward and subtracts the
// bias from the depth.
Matrix4 ShadowMapBias(float zbias) {
    // The clip point (1, 1) lands on u = 1, v = 0. The bias sits in the translation column and is
    // therefore scaled by w, so after the perspective divide exactly zbias has been taken off the
    // depth.
    return {Vector4(0.5f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, -0.5f, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
            Vector4(0.5f, 0.5f, -zbias, 1.0f)};
}

// The split's clip and map matrices for a depth range of 0..1.
void FinishSplit(PShadowCaster::PShadowSplit& split, const Matrix4& view, float nearPlane, float farPlane,
                 const Matrix4& bias) {
    // The near and far rewrite goes into a copy, because finishSplit and updateSplitMatrices
    // expect the stored projection in its -1..1 form.
    Matrix4 q = split.m_lightProjection;
    SetProjectionMatrixNearFar(&q, nearPlane, farPlane);
    split.m_worldToShadowClip = q * view;
    split.m_worldToShadowMap = bias * split.m_worldToShadowClip;
}

// Fits an orthographic projection around the slice of the camera frustum
// between n and f as the light (`toLight`: camera space to light space) sees it.
void FitCascade(PShadowCaster::PShadowSplit& split, const Matrix4& toLight, const Matrix4& cameraProjection, float n,
                float f) {
    // The reciprocals are the frustum's half extents: per unit of depth for a perspective camera,
    // absolute for an orthographic one. An element of 0.5 gives u = 2, hence a half width of 20 at
    // depth 10 in perspective. Off-centre terms are not read, so the frustum is taken as
    // symmetric.
    const float u = 1.0f / cameraProjection.getElem(0, 0);
    const float v = 1.0f / cameraProjection.getElem(1, 1);
    const bool orthographic = cameraProjection.getElem(3, 3) >= 0.01f;
    const float un = orthographic ? u : u * n, vn = orthographic ? v : v * n;
    const float uf = orthographic ? u : u * f, vf = orthographic ? v : v * f;
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far one, in the same winding. The
    // edge table below indexes them by this order.
    const Vector4 corners[8] = {
        Vector4(-un, -vn, -n, 1.0f), Vector4(un, -vn, -n, 1.0f), Vector4(un, vn, -n, 1.0f),
        Vector4(-un, vn, -n, 1.0f),  Vector4(-uf, -vf, -f, 1.0f), Vector4(uf, -vf, -f, 1.0f),
        Vector4(uf, vf, -f, 1.0f),   Vector4(-uf, vf, -f, 1.0f),
    };

    // The slice's longest edge as the light sees it sets the rotation.
    static const uint8_t s_edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                           {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    Vector4 light[8];
    for (int i = 0; i < 8; ++i) light[i] = toLight * corners[i];
    float longest = 0.0f, dx = 0.0f, dy = 0.0f;
    for (int e = 0; e < 12; ++e) {
        const Vector4& a = light[s_edges[e][0]];
        const Vector4& b = light[s_edges[e][1]];
        const float x = b.getX() - a.getX(), y = b.getY() - a.getY();
        // Squared lengths are enough for the comparison, which leaves a single square root after
        // the loop.
        if (e == 0 || x * x + y * y > longest) {
            longest = x * x + y * y;
            dx = x;
            dy = y;
        }
    }
    const float length = std::sqrt(longest);
    const Matrix4 rotation = Matrix4::rotationZ(std::atan2(dy / length, dx / length));

    const Matrix4 toRotated = rotation * toLight;
    // Both bounds start from a real corner, so no artificial start value can widen the box.
    Vector4 low = toRotated * corners[0], high = low;
    for (int i = 1; i < 8; ++i) {
        const Vector4 p = toRotated * corners[i];
        low = Vector4(std::fmin(low.getX(), p.getX()), std::fmin(low.getY(), p.getY()),
                      std::fmin(low.getZ(), p.getZ()), 1.0f);
        high = Vector4(std::fmax(high.getX(), p.getX()), std::fmax(high.getY(), p.getY()),
                       std::fmax(high.getZ(), p.getZ()), 1.0f);
    }
    // The margin keeps the box from having zero width or height, by which the scales below divide.
    const float x0 = low.getX() - 0.01f, x1 = high.getX() + 0.01f;
    const float y0 = low.getY() - 0.01f, y1 = high.getY() + 0.01f;
    // The light looks down negative z, so the highest z is nearest. Corners from -30 to -10 give a
    // near plane of -90.01 and a far plane of 30.01; a negative near plane is valid in an
    // orthographic projection.
    const float nearPlane = -(high.getZ() + 0.01f) - 100.0f;  // room for casters between light and slice
    const float farPlane = -(low.getZ() - 0.01f);

    Matrix4 ortho(0.0f);
    // Scale and offset together map the box to -1..1. With x0 = -10 and x1 = 30 they are 0.05 and
    // -0.5, so 30 becomes 1 and -10 becomes -1.
    ortho.setElem(0, 0, 2.0f / (x1 - x0));
    ortho.setElem(1, 1, 2.0f / (y1 - y0));
    ortho.setElem(2, 2, 2.0f / (nearPlane - farPlane));
    ortho.setElem(3, 0, -(x1 + x0) / (x1 - x0));
    ortho.setElem(3, 1, -(y1 + y0) / (y1 - y0));
    ortho.setElem(3, 2, (nearPlane + farPlane) / (nearPlane - farPlane));
    ortho.setElem(3, 3, 1.0f);
    // The rotation about z leaves the depth row untouched, which lets finishSplit read near and
    // far back out of the combined matrix.
    split.m_lightProjection = ortho * rotation;
    split.m_lightNear = nearPlane;
    split.m_lightFar = farPlane;
}

}  // namespace

// Needs a bound light and at least one split; the camera may be null for a spot light but not for
// a directional one. These checks and the sampler creation come before any matrix is written, so
// an error leaves the old ones in place.
PResult PShadowCaster::updateSplits(const PCamera* camera) {
    const uint32_t count = m_splits.getCount();
    if (m_light == nullptr || count == 0) return PE_NOT_INITIALIZED;
    const PLightType* type = m_light->m_lightType;
    if (count > 1 && type != &GetDirectionalLightType()) return PE_NOT_INITIALIZED;
    if (camera == nullptr && type == &GetDirectionalLightType()) return PE_NULL_POINTER;
    if (!m_compareSampler.isCreated()) {
        PResult result = m_compareSampler.createResources();
        if (result != PE_NOERR) return result;
    }

    const PWorldMatrix* world = m_light->m_localToWorldMatrix;
    const Matrix4 lightWorld = world != nullptr ? world->getMatrix4() : Matrix4::identity();
    const Matrix4 bias = ShadowMapBias(m_zbias);

    if (type == &GetDirectionalLightType()) {
        // Only the light's orientation counts.
        const Matrix4 view = affineInverse(Matrix4(lightWorld.getUpper3x3(), Vector3(0.0f)));
        Matrix4ToMatrix4x3(&m_lightView, &view);
        const Matrix4 cameraView = camera->m_viewMatrix.toMatrix4();
        // Goes from camera space to world space and on into light space, the space in which
        // FitCascade measures its box.
        const Matrix4 toLight = view * affineInverse(cameraView);
        float n = camera->m_nearPlane;
        for (uint32_t i = 0; i < count; ++i) {
            PShadowSplit& split = m_splits[i];
            const float f = split.m_farPlane;
            FitCascade(split, toLight, camera->m_projectionMatrix, n, f);
            FinishSplit(split, view, split.m_lightNear, split.m_lightFar, bias);
            // Each slice starts where the previous one ended. A camera near plane of 0.1 with
            // splits at 50 and 100 gives 0.1..50 and 50..100, so the far planes must increase with
            // the index.
            n = f;
        }
    } else if (type == &GetSpotLightType()) {
        // The projection reaches twice the outer range but at most 1000: a range of 20 gives 40, a
        // range of 800 gives 1000.
        const float f = std::fmin(2.0f * m_light->m_outerRange, 1000.0f);
        const float n = 0.1f;
        // This is the cotangent of the outer cone angle, which thus acts as the half angle of the
        // view. An angle of 45 degrees gives a scale of 1.
        const float c = std::tan(static_cast<float>(M_PI / 2) - m_light->m_outerConeAngle);
        PShadowSplit& split = m_splits[0];
        Matrix4 projection(0.0f);
        projection.setElem(0, 0, c);
        projection.setElem(1, 1, c);
        projection.setElem(2, 2, (f + n) / (n - f));
        projection.setElem(2, 3, -1.0f);
        projection.setElem(3, 2, 2.0f * f * n / (n - f));
        split.m_lightProjection = projection;
        const Matrix4 view = affineInverse(lightWorld);
        Matrix4ToMatrix4x3(&m_lightView, &view);
        split.m_lightNear = n;
        split.m_lightFar = f;
        FinishSplit(split, view, n, f, bias);
    } else {
        m_lightView = PMatrix4x3::identity();
    }
    return PE_NOERR;
}

// Uses the stored projection unconverted, so clip depth stays in -1..1 and the bias matrix has to
// halve and shift z as well. The index must be below the split count.
void PShadowCaster::updateSplitMatrices(uint32_t index) {
    // All three coordinates from -1..1 to 0..1, v upward, no depth bias.
    static const Matrix4 s_bias(Vector4(0.5f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 0.5f, 0.0f, 0.0f),
                                Vector4(0.0f, 0.0f, 0.5f, 0.0f), Vector4(0.5f, 0.5f, 0.5f, 1.0f));
    PShadowSplit& split = m_splits[index];
    split.m_worldToShadowClip = split.m_lightProjection * m_lightView.toMatrix4();
    split.m_worldToShadowMap = s_bias * split.m_worldToShadowClip;
}

void PShadowCaster::finishSplit(uint32_t index) {
    PShadowSplit& split = m_splits[index];
    const float* e = split.m_lightProjection.m_elements;
    // Solves the orthographic depth terms for the planes. Near 1 and far 3 are stored as e[10] =
    // -1 and e[14] = -2, giving (-2 + 1) / -1 = 1 and (-2 - 1) / -1 = 3. A perspective projection
    // has e[15] = 0 and keeps its stored planes.
    if (e[15] != 0.0f && e[10] != 0.0f) {
        split.m_lightNear = (e[14] + 1.0f) / e[10];
        split.m_lightFar = (e[14] - 1.0f) / e[10];
    }
    FinishSplit(split, m_lightView.toMatrix4(), split.m_lightNear, split.m_lightFar, ShadowMapBias(m_zbias));
}

}  // namespace Zodiv::PRendering
