#pragma once
// A material: one effect variant, the parameter buffer of its tweakable
// values, and an optional pair of scene render pass types it swaps when drawn.
// Neither the variant nor the buffer is owned: both belong to clusters.
#include <cstdint>
#include <type_traits>

#include "ZodivMatrix.h"
#include "ZodivReflect.h"
#include "ZodivVectormath.h"

namespace Zodiv::PRendering {

class PEffectVariant;
class PParameterBuffer;
class PSceneRenderPassType;

class PMaterial : public PBase {
    ZODIV_CLASS(PMaterial);

public:
    PMaterial(PEffectVariant* variant, PParameterBuffer* parameterBuffer)
        : m_effectVariant(variant), m_parameterBuffer(parameterBuffer) {}

    void setEffectVariant(PEffectVariant* variant, PParameterBuffer* parameterBuffer) {
        m_effectVariant = variant;
        m_parameterBuffer = parameterBuffer;
    }
    // Null and null removes the remap.
    void setSceneRenderPassRemap(PSceneRenderPassType* from, PSceneRenderPassType* to) {
        m_remapFrom = from;
        m_remapTo = to;
    }

    // The value of the variant's parameter of that name (tweakable first, then
    // untweakable) into the buffer. Nothing happens for an unknown name or a
    // parameter outside the buffer; a parameter larger than the value gets the
    // value's bytes only. The renderer defines them (they read its classes).
    void setParameterFloat(const char* name, float value);
    void setParameterInt32(const char* name, int32_t value);
    void setParameterUInt32(const char* name, uint32_t value);
    void setParameterPoint3(const char* name, const Vectormath::Aos::Point3& value);
    void setParameterVector3(const char* name, const Vectormath::Aos::Vector3& value);
    void setParameterVector4(const char* name, const Vectormath::Aos::Vector4& value);
    void setParameterMatrix4(const char* name, const Vectormath::Aos::Matrix4& value);

    PEffectVariant* m_effectVariant;
    PParameterBuffer* m_parameterBuffer;
    PSceneRenderPassType* m_remapFrom = nullptr;
    PSceneRenderPassType* m_remapTo = nullptr;
};

// The members, script methods and default instance, which name the
// renderer's classes: completed by the rendering module's start.
void RegisterMaterialClass();

}  // namespace Zodiv::PRendering

namespace Zodiv {

// Its short arrays list their elements before their count.
template <class T>
struct PSharrayElementsFirst;
template <>
struct PSharrayElementsFirst<PRendering::PMaterial*> : std::true_type {};

}  // namespace Zodiv
