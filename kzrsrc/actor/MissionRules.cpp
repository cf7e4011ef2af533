/*
 * Advances the script variable "$mission_counts" when an event fits the goal in
 * "$mission_clear_type".
 */
#include "MissionRules.h"

#include "DamageInfo.h"
#include "ScriptVariables.h"

namespace {

// The damage record's mark of a hit that broke an enemy's legs.
constexpr uint8_t kLegBreakMark = 0x40;

}  // namespace

void CountMissionHit(const CDamageInfo* hit) {
    if (hit == nullptr) return;
    static const VariableHandle type("$mission_clear_type");
    static const VariableHandle counts("$mission_counts");
    const int32_t t = type.Get();
    // Type 4 counts hits of kind 39 and type 6 counts leg breaks; since the types exclude each
    // other, a hit adds at most one.
    if ((t == 4 && hit->GetKind() == 39) || (t == 6 && (hit->GetFlags() & kLegBreakMark) != 0)) counts.Set(counts.Get() + 1);
}

void CountCounterMove() {
    static const VariableHandle type("$mission_clear_type");
    static const VariableHandle counts("$mission_counts");
    if (type.Get() == 10) counts.Set(counts.Get() + 1);
}
