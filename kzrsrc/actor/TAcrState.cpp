/*
 * Works out damage rates by passing 1.0 through overridable hooks.
 */
#include "TAcrState.h"

#include "ScriptVariables.h"

float TAcrState::GetDamageTakenRate(const CDamageInfo*) const {
    float v = 1.0f;
    ApplyRingModifier1(&v);
    v = ApplyEmotionFactor9(v);
    v = v * GetGroupRateB();
    // v is both argument and factor: 0.8 with a state rate of 0.5 gives 0.4.
    return GetStateDamageTakenRate(v) * v;
}

float TAcrState::GetAttackRate(const CDamageInfo*) const {
    static const VariableHandle difficulty("$difficulty");
    const int32_t d = difficulty.Get();
    // Only five difficulties have a rate; others read the first.
    const float rate = d >= 0 && d < 5 ? m_difficultyRates[d] : m_difficultyRates[0];
    return ApplyEmotionFactor2(1.0f) * rate;
}
