#pragma once
// Effects: the loaded form of one effect file. Its variants are compiled for
// settings of its material switches; its context switches and the keys of its
// context variants choose, per draw, the shader inside a variant's pass.
#include <cstdint>

#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingMaterialSwitch.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PRendering {

class PEffectVariant;
class PLightType;
class PShadowCasterType;

class PEffect : public PBase {
    ZODIV_CLASS(PEffect);

public:
    // The context variant the switches' values of this draw select: its
    // position in m_contextVariantSwitches, -1 for none.
    int32_t findContextVariant(const PContextSwitchDrawArguments& arguments) const;
    // The first variant compiled for exactly these switches, in any order;
    // null when none.
    PEffectVariant* findVariant(const PArray<PMaterialSwitch>& switches) const;

    uint32_t m_supportedLightMask = 0;         // light type bits it can be lit by
    uint32_t m_supportedShadowCasterMask = 0;  // caster type bits it can receive shadows from
    PString m_effectFile;
    PString m_effectSource;
    PArray<PEffectVariant*> m_effectVariants;  // entries may be null
    PArray<PLightType*> m_supportedLightTypes;
    PArray<PShadowCasterType*> m_supportedShadowCasterTypes;
    PArray<PContextSwitch*> m_contextSwitches;  // in key order
    // Sorted by value count, then by the values as unsigned words.
    PArray<PNodeContext> m_contextVariantSwitches;
    uint32_t m_maxLightCount = 0;  // at most PMeshSegmentContext::MAX_LIGHTS
    uint32_t m_numSupportedShaderLODLevels = 0;
};

}  // namespace Zodiv::PRendering
