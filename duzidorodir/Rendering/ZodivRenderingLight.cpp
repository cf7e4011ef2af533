/*
 * Defines the light class: its member and script-method registration, its starting values and the
 * maths for cone angles. Four file-local type objects stand for the light kinds; other code
 * reaches them through the getters, and a light refers to its kind by pointer. Scripts set the
 * cone directly or through falloff and penumbra, where the animation entry point unpacks a vector
 * and hands on to the plain setter.
 */
#include "Rendering/ZodivRenderingLight.h"

#include <limits>

#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PRendering {

// Refusals at start-up are not reported: the refused type just stays out.
ZODIV_DEFINE_NAMED_SEMANTIC(PLightType, "PLightType", "Zodiv::PRendering::PLightType", PNAMED_SEMANTIC_SILENT)

namespace {
PLightType s_pointLight("PointLight", 0);
PLightType s_directionalLight("DirectionalLight", 1);
PLightType s_ambientLight("AmbientLight", 2);
PLightType s_spotLight("SpotLight", 3);
}  // namespace

PLightType& GetPointLightType() { return s_pointLight; }
PLightType& GetDirectionalLightType() { return s_directionalLight; }
PLightType& GetAmbientLightType() { return s_ambientLight; }
PLightType& GetSpotLightType() { return s_spotLight; }

ZODIV_CONCRETE_CLASS(PLight, PBase) {
    ZODIV_MEMBER(m_color, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localToWorldMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_shadowCaster, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_lightType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_innerConeAngle, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_outerConeAngle, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_intensity, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_innerRange, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_outerRange, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_scatteringIntensity, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(setLocalToWorldMatrix);
    ZODIV_SCRIPT_METHOD(setColorRGBA);
    ZODIV_SCRIPT_METHOD(setIntensity);
    ZODIV_SCRIPT_METHOD(setInnerConeAngle);
    ZODIV_SCRIPT_METHOD(setOuterConeAngle);
    ZODIV_SCRIPT_METHOD(setConeAnglesFromFalloffAndPenumbra);
    ZODIV_SCRIPT_METHOD(setConeAnglesFromFalloffAndPenumbraFromAnimation);
    ZODIV_SCRIPT_METHOD(setRange);
    ZODIV_SCRIPT_METHOD(setScatteringIntensity);
}

// A new light is a mid-grey point light. The outer range starts at the largest float, so no
// distance cuts it off until a range is set.
PLight::PLight()
    : m_color(0.5f, 0.5f, 0.5f, 1.0f),
      m_lightType(&s_pointLight),
      m_outerRange(std::numeric_limits<float>::max()) {}

// Both inputs are full angles and are halved here. The sign of the penumbra decides which side it
// widens, so that inner never exceeds outer: falloff 40 with penumbra 10 gives inner 20 and outer
// 25, with penumbra -10 inner 15 and outer 20.
void PLight::setConeAnglesFromFalloffAndPenumbra(float falloff, float penumbra) {
    const float f = falloff * 0.5f;
    const float h = penumbra * 0.5f;
    if (h > 0.0f) {
        m_innerConeAngle = f;
        m_outerConeAngle = f + h;
    } else {
        m_innerConeAngle = f + h;
        m_outerConeAngle = f;
    }
}

// Reads falloff from x and penumbra from y. Null leaves the angles as they were.
void PLight::setConeAnglesFromFalloffAndPenumbraFromAnimation(const Vectormath::Aos::Vector4* values) {
    if (values != nullptr) setConeAnglesFromFalloffAndPenumbra(values->getX(), values->getY());
}

}  // namespace Zodiv::PRendering
