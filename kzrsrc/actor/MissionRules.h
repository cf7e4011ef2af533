#pragma once
// The mission rules on damage: while a mission runs, enemies do not hurt
// each other and a hit that does not meet the mission's condition
// ("$mission_condition") deals nothing.
class CDamageInfo;
class TAcrEntity;

// The enemy entity's last word on a damage amount.
void ApplyMissionCondition(float* amount, const TAcrEntity* defender, const CDamageInfo* hit);
