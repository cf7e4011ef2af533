#pragma once
// Small routines the screen effects and model code share: interpolation,
// random values and directions, colours from bytes, angles that wrap, the
// direction from the camera to the player, and first-object lookups in
// clusters.
#include <cstdint>

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PAnimation {
class PAnimationClip;
class PAnimationSet;
}  // namespace Zodiv::PAnimation
namespace Zodiv::PRendering {
class PEffectVariant;
}

namespace vor::zodiv {

float Lerp(float t, float a, float b);
// min + (max - min) x r / 32767 with r from the runtime's rand.
float RandRange(float min, float max);
// Three draws: the third gives x, the second y, the first z.
void RandVector(float out[4], float min, float max, float w);
// RandVector normalised in x, y, z; a sum of exactly 0 first sets y to 0.1,
// so the result is never the zero vector.
void RandDirection(float out[4], float min, float max, float w);
void ColorFromBytes(float out[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// angle += speed x frames, wrapped into about -3.14..3.14; nothing at speed 0.
void AdvanceAngle(float speed, float& angle, float frames);

// Where the player stands; the actor layer installs the reader. Without it,
// or without a player, the origin.
void SetPlayerPositionReader(bool (*reader)(float out[3]));
void GetPlayerPosition(float out[3]);
// Normalised (player - main camera position); the zero vector when they meet
// or there is no camera.
void GetDirectionToPlayer(float out[3]);

// The first live object of the class or a derived one, in instance-list
// order; null when none.
Zodiv::PRendering::PEffectVariant* FindFirstEffectVariant(Zodiv::PCluster* cluster);
Zodiv::PAnimation::PAnimationClip* FindFirstAnimationClip(Zodiv::PCluster* cluster);
Zodiv::PAnimation::PAnimationSet* FindFirstAnimationSet(Zodiv::PCluster* cluster);

}  // namespace vor::zodiv

namespace Vectormath::Scalar::Aos {
class Matrix4;
}

namespace vor::zodiv {

// The rotation of the quaternion (x, y, z, w) with the position as translation.
void QuatToMatrix(Vectormath::Scalar::Aos::Matrix4* out, const float quaternion[4], const float position[3]);

}  // namespace vor::zodiv
