/*
 * Keeps one unowned pointer to a placement state, null until set.
 */
#include "MissionTarget.h"

namespace {

PlacementState* g_missionTarget = nullptr;

}  // namespace

void SetMissionTarget(PlacementState* state) { g_missionTarget = state; }

PlacementState* GetMissionTarget() { return g_missionTarget; }
