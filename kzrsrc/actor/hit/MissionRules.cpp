/*
 * Keeps a mission's goal count and cancels damage that its rules forbid, both steered by script
 * variables. The counting functions compare "$mission_clear_type" with what happened and raise
 * "$mission_counts" by one. ApplyMissionCondition edits a damage amount in place: it either leaves
 * it alone or sets it to 0.
 */
#include "MissionRules.h"

#include "DamageInfo.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "ScriptVariables.h"
#include "TAcrState.h"
#include "TTwinCombination.h"

namespace {

// The damage record's mark of a hit that broke an enemy's legs.
constexpr uint8_t kLegBreakMark = 0x40;

}  // namespace

void CountMissionHit(const CDamageInfo* hit) {
    if (hit == nullptr) return;
    static const VariableHandle type("$mission_clear_type");
    static const VariableHandle counts("$mission_counts");
    const int32_t t = type.Get();
    // The two cases need different clear types, so one hit adds at most 1, even a kind-39 hit that
    // also broke legs.
    if ((t == 4 && hit->GetKind() == 39) || (t == 6 && (hit->GetFlags() & kLegBreakMark) != 0)) counts.Set(counts.Get() + 1);
}

void CountCounterMove() {
    static const VariableHandle type("$mission_clear_type");
    static const VariableHandle counts("$mission_counts");
    if (type.Get() == 10) counts.Set(counts.Get() + 1);
}

namespace {

bool MeetsMissionCondition(int32_t condition, const CDamageInfo* hit) {
    const TAcrCoreChara* attacker = hit->GetAttacker();
    switch (condition) {
    case 6:
        // A bullet or a hit without an attacker passes untested; otherwise the attacker must have
        // a state and be off the ground.
        if (hit->GetBullet() != nullptr || attacker == nullptr) return true;
        return attacker->GetState() != nullptr && !attacker->GetState()->IsOnGround();
    case 9: return hit->IsFlag25Hit();
    case 10: return hit->IsBerserkHit();
    case 11: return TTwinCombination::IsActive();
    case 12: return hit->IsSpecialHit() || hit->IsCountedBullet();
    case 15: return hit->IsFinalWeaponHit();
    case 16: return hit->IsDownHit();
    case 17: {
        WeaponSlot* weapon = hit->GetAttackerWeapon();
        // A gauge of exactly 0.5 still passes; a hit without a weapon slot fails.
        return weapon != nullptr && CWeaponSlotRef(weapon).GetGauge() <= 0.5f;
    }
    case 18: return hit->IsExcludedHit();
    case 19: return hit->IsFlag26Hit();
    // An unlisted condition number restricts nothing.
    default: return true;
    }
}

}  // namespace

void ApplyMissionCondition(float* amount, const TAcrEntity* defender, const CDamageInfo* hit) {
    static const VariableHandle mission("$mission");
    static const VariableHandle condition("$mission_condition");
    if (amount == nullptr || hit == nullptr || mission.Get() == 0) return;
    const TAcrCoreChara* attacker = hit->GetAttacker();
    // Tested before the condition, so an enemy's hit on another enemy deals 0 even when it would
    // meet it.
    if (attacker != nullptr && attacker->IsEnemy() && defender != nullptr && defender->IsEnemy()) {
        *amount = 0.0f;
        return;
    }
    if (!MeetsMissionCondition(condition.Get(), hit)) *amount = 0.0f;
}
