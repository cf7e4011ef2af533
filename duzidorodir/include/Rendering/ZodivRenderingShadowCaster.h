#pragma once
// Shadow casters: what gives one light its shadows, in one or more splits.
// The caster type decides how the splits get their shadow maps and which
// shader variant reads them.
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/ZodivRenderingIndexedType.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PCamera;
}

namespace Zodiv::PRendering {

class PLight;
class PLightType;
class PRenderTarget;

// "NoShadow" (mask 1, index 0), "PCFShadowMap" (2, 1), "CascadedShadowMap"
// (4, 2), "CombinedCascadedShadowMap" (8, 3).
class PShadowCasterType : public PIndexedNamedType<PShadowCasterType> {
public:
    using PIndexedNamedType::PIndexedNamedType;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PShadowCasterType);

PShadowCasterType& GetNoShadowType();
PShadowCasterType& GetPCFShadowMapType();
PShadowCasterType& GetCascadedShadowMapType();
PShadowCasterType& GetCombinedCascadedShadowMapType();

class PShadowCaster : public PBase {
    ZODIV_CLASS(PShadowCaster);

public:
    // One shadow map's worth of the view.
    class PShadowSplit : public PBase {
        ZODIV_CLASS(PShadowSplit);

    public:
        // Right-handed, depth -1..1.
        Vectormath::Aos::Matrix4 m_lightProjection;
        // World to the map's clip space, depth 0..1: draws the map.
        Vectormath::Aos::Matrix4 m_worldToShadowClip;
        // World to u, v in 0..1 (v downward) and the biased depth: reads the map.
        Vectormath::Aos::Matrix4 m_worldToShadowMap;
        PRenderTarget* m_shadowMap = nullptr;
        float m_farPlane = 10.0f;  // along the camera's view direction
        float m_lightNear = 0.0f;
        float m_lightFar = 10.0f;
        uint32_t m_viewport[4] = {0, 0, 0, 0};  // x, y (from the bottom), width, height
    };

    PShadowCaster();

    // Spot lights take a PCF map; directional lights either cascade form.
    static bool IsSupported(const PLightType* lightType, const PShadowCasterType* casterType);

    // Null light detaches (the light keeps its pointer to the caster). 5 for
    // a light of another caster or an unsupported pairing; a null type
    // changes nothing. Only directional lights take more than one split.
    PResult setLight(PLight* light, PShadowCasterType* type, uint32_t splitCount);
    // Fresh splits with far distances 50, 100, 150, ...; the same count
    // changes nothing, and so does a failed allocation.
    void setSplitCount(uint32_t count);
    // Fits every split to the camera: 21 without a light or splits, or with
    // several splits on a light that is not directional; the sampler's
    // creation error when it fails.
    PResult updateSplits(const PCamera* camera);
    // World-to-clip and world-to-map of a split whose projection the caller
    // set; the index is not checked.
    void updateSplitMatrices(uint32_t index);
    // The same for a fitted split whose orthographic projection (depth -1..1)
    // the caller changed, by the rules of updateSplits: the light range read
    // back from the projection, depth 0..1, v downward, the caster's bias.
    void finishSplit(uint32_t index);

    PLight* m_light = nullptr;
    PShadowCasterType* m_shadowCasterType;
    PArray<PShadowSplit> m_splits;
    PMatrix4x3 m_lightView;  // world to light space as of the last update
    float m_zbias = 0.00001f;
    PSamplerState m_compareSampler;  // linear, clamped, comparing
};

}  // namespace Zodiv::PRendering
