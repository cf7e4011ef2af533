#pragma once
// The mission target: the placement state of the running placement, which
// the mission's clear check reads (kills, whether a group still fights).
// Set when a placement starts its play, cleared when it goes.

class PlacementState;

void SetMissionTarget(PlacementState* state);
PlacementState* GetMissionTarget();
