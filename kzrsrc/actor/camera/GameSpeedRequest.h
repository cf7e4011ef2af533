#pragma once
// A change of the game's speed asked for from below the actor manager (action
// lines, the camera zoom's slow motion): the manager installs the one that
// carries it out while it lives.

// speed: the time scale; seconds: how long it lasts; optional: skipped while
// the impact-effects option is off. True when a change started.
using GameSpeedChanger = bool (*)(float speed, float seconds, bool optional);
void SetGameSpeedChanger(GameSpeedChanger changer);
// False while no changer is installed.
bool RequestGameSpeedChange(float speed, float seconds, bool optional);
