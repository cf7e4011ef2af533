/*
 * Answers each question by fetching the state, controller or entity at the time of the call and
 * passing it on. No component pointer is kept here, and each one is tested for null before use.
 */
#include "TAcrStrategy.h"

#include "EntityKinds.h"
#include "TAcrCtrl.h"
#include "TAcrState.h"

float TAcrStrategy::GetTimeScale() const {
    TAcrState* state = GetState();
    return state != nullptr ? state->GetTimeScale() : 1.0f;
}

bool TAcrStrategy::IsWpnLvFinal() const {
    TAcrState* state = GetState();
    return state != nullptr && state->IsWpnLvFinal();
}

bool TAcrStrategy::IsFinalDrive() const {
    TAcrState* state = GetState();
    return state != nullptr && state->IsFinalDrive();
}

float TAcrStrategy::GetEmotionFactor4() const {
    TAcrState* state = GetState();
    // Passing in 1.0 makes the result the bare factor.
    return state != nullptr ? state->ApplyEmotionFactor4(1.0f) : 1.0f;
}

float TAcrStrategy::GetAttackRate(const CDamageInfo* hit) const {
    TAcrState* state = GetState();
    return state != nullptr ? state->GetAttackRate(hit) : 1.0f;
}

void TAcrStrategy::MakeBerserk() const {
    if (TAcrState* state = GetState()) state->SetEmotionBerserk();
}

bool TAcrStrategy::IsBerserk() const {
    TAcrState* state = GetState();
    return state != nullptr && state->IsEmotionBerserk();
}

int32_t TAcrStrategy::GetChargeLevel() const {
    TAcrCtrl* ctrl = GetCtrl();
    // Without a controller the level is 5, not 0.
    return ctrl != nullptr ? ctrl->GetChargeLevel() : 5;
}

void TAcrStrategy::OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) {
    TAcrEntity* entity = GetEntity();
    // The cast relies on the IsChara test before it; for other kinds of entity the hit is dropped.
    if (entity != nullptr && entity->IsChara()) static_cast<TAcrCoreChara*>(entity)->OnHitGiven(defender, hit);
}
