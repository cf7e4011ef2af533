#pragma once
// The two sample arena bosses the gameplay camera follows: each a box on a
// joint of a two-joint skeleton ("base" at the feet), with action data that
// puts it in its hit group. The first (hit group 8) carries its box on
// "offset", 300 up; the second (hit group 9) on "head", 240 up.
#include "ActorPackageWriter.h"

// Written while the engine runs (their materials import the lit effect by id).
ActorPackageSource MakeSampleArenaBoss(bool otherByteOrder = false);
ActorPackageSource MakeSampleBridgeBoss(bool otherByteOrder = false);
inline constexpr float ARENA_BOSS_OFFSET_Y = 300.0f;
inline constexpr float BRIDGE_BOSS_HEAD_Y = 240.0f;
inline constexpr float ARENA_BOSS_COLOUR[4] = {1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr float BRIDGE_BOSS_COLOUR[4] = {1.0f, 0.0f, 1.0f, 1.0f};
