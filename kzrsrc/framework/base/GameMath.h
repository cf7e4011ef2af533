#pragma once
// The game's own angle, vector and timing arithmetic. Its constants are fixed:
// angles wrap with 3.14 and 6.28 (not pi), and jumps and projectiles fall
// with -2572.5 (the physics world has a gravity of its own).
#include <cstdint>

// -2572.5.
float GetGravity();

// x - trunc((x +- 3.14) / 6.28) x 6.28, the sign of 3.14 that of x.
float WrapAngle(float x);
// a - b the short way round the wrap point.
float AngleDiff(float a, float b);
// From b (t = 0) to a (t = 1) the short way round.
float AngleLerp(float a, float b, float t);

// out = v / |v| over three components; false when the result has a NaN
// (a zero vector).
bool NormalizeVector(float* out, const float* v);
// Three components; a vector that cannot be normalised becomes (0, 0, 1) and
// the result is 1, else 0.
int NormalizeInPlace(float* v);
// Copies four floats, then NormalizeInPlace on the copy.
int CopyNormalized(float* out, const float* v);
// Normalises the first three of four; on a NaN v = (0, 0, 1, 0) and the
// result is 1, else 0.
int NormalizeDirection4(float* v);
// No NaN in x, y, z.
bool IsVectorValid(const float* v);
// No NaN in the four components.
bool IsVector4Valid(const float* v);

// start <= x < end (false for NaN).
bool IsFrameInRange(float x, float start, float end);
// Whether the frames an action advanced over this frame (previous to now)
// touch the window start..end, including a wrap of a looping action.
bool IsFrameSpanInRange(float previous, float now, float start, float end);

// A count of time units (seconds, hundredths) read from stored data, as a
// whole number: truncated; NaN and negatives give 0, anything past int32 its
// largest, so a damaged save cannot make the conversion undefined.
int32_t ClampTimeToInt(double units);
