#pragma once
// Lights: type, colour and intensity, the cone of a spot light, the range it
// acts over, the world matrix it follows and the shadow caster serving it.
// Scripts read the members and change a light only through its methods.
#include "Rendering/ZodivRenderingIndexedType.h"
#include "ZodivReflect.h"
#include "ZodivVectormath.h"

namespace Zodiv {
class PWorldMatrix;
}

namespace Zodiv::PRendering {

class PShadowCaster;

// "PointLight" (mask 1, index 0), "DirectionalLight" (2, 1), "AmbientLight"
// (4, 2), "SpotLight" (8, 3).
class PLightType : public PIndexedNamedType<PLightType> {
public:
    using PIndexedNamedType::PIndexedNamedType;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PLightType);

PLightType& GetPointLightType();
PLightType& GetDirectionalLightType();
PLightType& GetAmbientLightType();
PLightType& GetSpotLightType();

class PLight : public PBase {
    ZODIV_CLASS(PLight);

public:
    PLight();

    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }
    void setLocalToWorldMatrix(PWorldMatrix* matrix) { m_localToWorldMatrix = matrix; }
    void setColorRGBA(float r, float g, float b, float a) { m_color = Vectormath::Aos::Vector4(r, g, b, a); }
    void setIntensity(float intensity) { m_intensity = intensity; }
    void setInnerConeAngle(float angle) { m_innerConeAngle = angle; }
    void setOuterConeAngle(float angle) { m_outerConeAngle = angle; }
    // The falloff is the full cone; a positive penumbra widens it outward, a
    // negative one narrows the lit core. Half-angles are stored.
    void setConeAnglesFromFalloffAndPenumbra(float falloff, float penumbra);
    // Falloff x, penumbra y; null changes nothing.
    void setConeAnglesFromFalloffAndPenumbraFromAnimation(const Vectormath::Aos::Vector4* values);
    void setRange(float inner, float outer) {
        m_innerRange = inner;
        m_outerRange = outer;
    }
    void setScatteringIntensity(float intensity) { m_scatteringIntensity = intensity; }

    Vectormath::Aos::Vector4 m_color;
    PWorldMatrix* m_localToWorldMatrix = nullptr;
    PShadowCaster* m_shadowCaster = nullptr;  // set by the caster that attaches
    PLightType* m_lightType;
    float m_innerConeAngle = 0.0f;
    float m_outerConeAngle = 0.3926991f;  // pi/8
    float m_intensity = 1.0f;
    float m_innerRange = 0.0f;
    float m_outerRange;  // the largest finite float: the range never ends
    float m_scatteringIntensity = 0.0f;
};

}  // namespace Zodiv::PRendering
