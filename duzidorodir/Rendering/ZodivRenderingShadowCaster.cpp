#include "Rendering/ZodivRenderingShadowCaster.h"

#include "Rendering/ZodivRenderingLight.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PRendering {

ZODIV_DEFINE_NAMED_SEMANTIC(PShadowCasterType, "PShadowCasterType", "Zodiv::PRendering::PShadowCasterType",
                            PNAMED_SEMANTIC_SILENT)

namespace {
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

PShadowCaster::PShadowCaster() : m_shadowCasterType(&s_noShadow) {}

bool PShadowCaster::IsSupported(const PLightType* lightType, const PShadowCasterType* casterType) {
    if (lightType == &GetSpotLightType()) return casterType == &s_pcfShadowMap;
    if (lightType == &GetDirectionalLightType()) {
        return casterType == &s_cascadedShadowMap || casterType == &s_combinedCascadedShadowMap;
    }
    return false;
}

}  // namespace Zodiv::PRendering
