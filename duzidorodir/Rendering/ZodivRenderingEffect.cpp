#include "Rendering/ZodivRenderingEffect.h"

#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PEffect, PBase) {
    ZODIV_MEMBER(m_supportedLightMask);
    ZODIV_MEMBER(m_supportedShadowCasterMask);
    ZODIV_MEMBER(m_effectFile);
    ZODIV_MEMBER(m_effectSource);
    ZODIV_MEMBER(m_effectVariants);
    ZODIV_MEMBER(m_supportedLightTypes);
    ZODIV_MEMBER(m_supportedShadowCasterTypes);
    ZODIV_MEMBER(m_contextSwitches);
    ZODIV_MEMBER(m_contextVariantSwitches);
    ZODIV_MEMBER(m_maxLightCount);
    ZODIV_MEMBER(m_numSupportedShaderLODLevels);
}

namespace {

// <0, 0, >0 as the entry sorts before, with or after the key: by value
// count first, then value by value as unsigned words.
int CompareToKey(const PNodeContext& entry, const uint32_t* key, uint32_t length) {
    const uint32_t count = entry.m_packedSwitches.getCount();
    if (count != length) return count < length ? -1 : 1;
    const uint32_t* values = entry.m_packedSwitches.getData();
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] != key[i]) return values[i] < key[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

PEffectVariant* PEffect::findVariant(const PArray<PMaterialSwitch>& switches) const {
    const uint32_t k = switches.getCount();
    for (PEffectVariant* variant : m_effectVariants) {
        if (variant == nullptr || variant->m_switches.getCount() != k) continue;
        uint32_t matched = 0;
        for (const PMaterialSwitch& wanted : switches) {
            for (const PMaterialSwitch& own : variant->m_switches) {
                if (wanted == own) {
                    ++matched;
                    break;
                }
            }
        }
        if (matched == k) return variant;
    }
    return nullptr;
}

int32_t PEffect::findContextVariant(const PContextSwitchDrawArguments& arguments) const {
    const int32_t n = int32_t(m_contextVariantSwitches.getCount());
    if (n == 0) return -1;

    // Room for every value any registered switch may write; on the stack
    // unless run-time switches have grown it beyond.
    enum : uint32_t { STACK_KEY = 64 };
    uint32_t stackKey[STACK_KEY];
    const uint32_t room = PContextSwitch::GetMaxKeyValueCount();
    uint32_t* key = stackKey;
    if (room > STACK_KEY) {
        key = static_cast<uint32_t*>(AllocateAlignedMemory(room * sizeof(uint32_t), 4));
        if (key == nullptr) return -1;
    }
    uint32_t* cursor = key;
    for (const PContextSwitch* item : m_contextSwitches) {
        if (item == nullptr) continue;
        // The room counts each registered switch once: a switch the effect
        // lists again is asked only while its values still fit, and the key
        // ends there as after a refusal.
        const uint32_t most = item->m_valueCount > 1 ? item->m_valueCount : 1;
        if (uint32_t(cursor - key) + most > room) break;
        if (item->writeValues(*this, arguments, cursor) != PE_NOERR) break;
    }
    const uint32_t length = uint32_t(cursor - key);

    int32_t found = -1;
    for (int32_t lo = 0, hi = n - 1; lo <= hi;) {
        const int32_t mid = (lo + hi) >> 1;
        const int order = CompareToKey(m_contextVariantSwitches[uint32_t(mid)], key, length);
        if (order == 0) {
            found = mid;
            break;
        }
        if (order < 0)
            lo = lo + 1 > mid ? lo + 1 : mid;
        else
            hi = hi - 1 < mid ? hi - 1 : mid;
    }
    if (key != stackKey) FreeMemory(key);
    return found;
}

}  // namespace Zodiv::PRendering
