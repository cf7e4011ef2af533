#pragma once
// A material: one effect variant, the parameter buffer of its tweakable
// values, and an optional pair of scene render pass types it swaps when drawn.
// Neither the variant nor the buffer is owned: both belong to clusters.
#include "ZodivReflect.h"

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

    PEffectVariant* m_effectVariant;
    PParameterBuffer* m_parameterBuffer;
    PSceneRenderPassType* m_remapFrom = nullptr;
    PSceneRenderPassType* m_remapTo = nullptr;
};

}  // namespace Zodiv::PRendering
