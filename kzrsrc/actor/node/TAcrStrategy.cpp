/*
 * Supplies the answers behind the strategy interface. The ordinary strategy looks up the sibling
 * state, controller, effect or entity on each call and passes the question on, with a fixed answer
 * when that sibling is missing. The mirage variant works out its attack rate from a copied factor
 * and the current player's status, and passes a dealt hit to the hit counter alone.
 */
#include "TAcrStrategy.h"

#include "DamageInfo.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "TAcrAcnEffect.h"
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
    // The state is handed 1.0 to work on, so an actor without a state answers like one whose state
    // leaves the value alone.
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
    // The fallback 5 equals the level a mirage strategy starts with.
    return ctrl != nullptr ? ctrl->GetChargeLevel() : 5;
}

void TAcrStrategy::OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) {
    TAcrEntity* entity = GetEntity();
    // The cast holds only for characters; for other kinds the hit is dropped.
    if (entity != nullptr && entity->IsChara()) static_cast<TAcrCoreChara*>(entity)->OnHitGiven(defender, hit);
}

int32_t TAcrStrategy::PlayVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count) {
    TAcrAcnEffect* effect = GetEffect();
    return effect != nullptr ? effect->PlayVoice(chara, distance, names, count) : 0;
}

bool TAcrStrategy::PlayEffect(const CAcnLineEffectBase* line) {
    TAcrAcnEffect* effect = GetEffect();
    return effect != nullptr && effect->StartLineEffect(line);
}

bool TAcrStrategy::PlayLineEffect(const CAcnLineEffectBase* line) {
    TAcrAcnEffect* effect = GetEffect();
    return effect != nullptr && effect->StartLineEffectGated(line);
}

bool TAcrStrategy::SpawnLineBlood(const CAcnLineEffectBase* source) {
    TAcrAcnEffect* effect = GetEffect();
    return effect != nullptr && effect->StartSourceEffect(source);
}

float TAcrStrategyMirage::GetAttackRate(const CDamageInfo* hit) const {
    TAcrState* state = GetState();
    const TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    const TAcrState* playerState = player != nullptr ? player->GetState() : nullptr;
    // Stays null without a current player or without that player's state, and is passed on as it
    // is.
    PlayerStatus* status = playerState != nullptr ? playerState->GetPlayerStatus() : nullptr;
    const float target = state != nullptr ? state->GetTargetAttackRate(hit, status) : 1.0f;
    // With a copied rate of 2.0 and a target rate of 1.5 this gives 2.0 * 0.3 * 1.5 = 0.9.
    return m_attackRate * 0.3f * target;
}

void TAcrStrategyMirage::OnHitGiven(TAcrCoreChara*, const CDamageInfo* hit) {
    if (hit != nullptr) hit->CountHitOnHud();
}
