#pragma once
// Shadow casters: what gives one light its shadows, in one or more splits.
// The caster type decides how the splits get their shadow maps and which
// shader variant reads them.
#include "Rendering/ZodivRenderingIndexedType.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivVectormath.h"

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
        Vectormath::Aos::Matrix4 m_lightProjection;
        Vectormath::Aos::Matrix4 m_worldToShadowClip;
        Vectormath::Aos::Matrix4 m_worldToShadowMap;
        PRenderTarget* m_shadowMap = nullptr;
        float m_farPlane = 10.0f;
        float m_lightNear = 0.0f;
        float m_lightFar = 10.0f;
        uint32_t m_viewport[4] = {0, 0, 0, 0};
    };

    PShadowCaster();

    // Spot lights take a PCF map; directional lights either cascade form.
    static bool IsSupported(const PLightType* lightType, const PShadowCasterType* casterType);

    PLight* m_light = nullptr;
    PShadowCasterType* m_shadowCasterType;
    PArray<PShadowSplit> m_splits;
    PMatrix4x3 m_lightView;
    float m_zbias = 0.00001f;
};

}  // namespace Zodiv::PRendering
