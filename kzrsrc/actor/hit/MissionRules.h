#pragma once
// The mission rules: what counts for a mission's goal, and the damage rules
// while a mission runs (enemies do not hurt each other; a hit that does not
// meet "$mission_condition" deals nothing).
class CDamageInfo;
class TAcrEntity;

// A hit a heroine gave: in a leg-breaking mission ("$mission_clear_type"
// 6) a hit that broke an enemy's legs counts, in a kind-39 mission (type 4)
// a hit of kind 39 does ("$mission_counts" + 1).
void CountMissionHit(const CDamageInfo* hit);
// A counter move while the state counts them: in a counter mission
// ("$mission_clear_type" 10) "$mission_counts" + 1.
void CountCounterMove();
// The enemy entity's last word on a damage amount.
void ApplyMissionCondition(float* amount, const TAcrEntity* defender, const CDamageInfo* hit);
