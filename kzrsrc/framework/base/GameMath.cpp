/*
 * Helpers for angles in radians, vectors and frame ranges. Normalizing does not test for zero
 * length beforehand: the division yields NaN, which the validity checks then detect.
 */
#include "GameMath.h"

#include <cmath>

namespace {

// WrapAngle needs kTurn to be twice kHalfTurn.
constexpr float kHalfTurn = 3.14f;
constexpr float kTurn = 6.28f;

// b moved by a turn when a and b lie on opposite sides of zero.
float AlignAngle(float a, float b) {
    if (a < 0.0f && b > 0.0f) return b - kTurn;
    if (a >= 0.0f && b < 0.0f) return b + kTurn;
    return b;
}

void Normalize3(float* out, const float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    out[0] = v[0] / length;
    out[1] = v[1] / length;
    out[2] = v[2] / length;
}

}  // namespace

float GetGravity() {
    return -2572.5f;
}

float WrapAngle(float x) {
    // For x = 4, (4 + 3.14) / 6.28 truncates to 1, giving -2.28.
    float s = x < 0.0f ? -kHalfTurn : kHalfTurn;
    return x - std::trunc((x + s) / kTurn) * kTurn;
}

float AngleDiff(float a, float b) {
    return WrapAngle(a - AlignAngle(a, b));
}

float AngleLerp(float a, float b, float t) {
    float aligned = AlignAngle(a, b);
    // t = 0 gives b and t = 1 gives a, up to wrapping.
    return WrapAngle(aligned + t * AngleDiff(a, aligned));
}

bool NormalizeVector(float* out, const float* v) {
    Normalize3(out, v);
    return IsVectorValid(out);
}

int NormalizeInPlace(float* v) {
    Normalize3(v, v);
    // Returns 1 when the fallback was used, the opposite sense of NormalizeVector.
    if (IsVectorValid(v)) return 0;
    v[0] = 0.0f;
    v[1] = 0.0f;
    v[2] = 1.0f;
    return 1;
}

int CopyNormalized(float* out, const float* v) {
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return NormalizeInPlace(out);
}

int NormalizeDirection4(float* v) {
    Normalize3(v, v);
    if (IsVector4Valid(v)) return 0;
    v[0] = 0.0f;
    v[1] = 0.0f;
    v[2] = 1.0f;
    v[3] = 0.0f;
    return 1;
}

bool IsVectorValid(const float* v) {
    return !std::isnan(v[0]) && !std::isnan(v[1]) && !std::isnan(v[2]);
}

bool IsVector4Valid(const float* v) {
    return IsVectorValid(v) && !std::isnan(v[3]);
}

bool IsFrameInRange(float x, float start, float end) {
    return start <= x && x < end;
}

bool IsFrameSpanInRange(float previous, float now, float start, float end) {
    if (previous < end && now > start) return true;
    // Adds a step back onto start, such as 15 to 10 in the range 10 to 20. The last test covers
    // leaving an empty range, such as 10 to 11 for 10 to 10.
    if (previous >= now && previous < end && now >= start) return true;
    return start >= end && previous <= end && now > start;
}

int32_t ClampTimeToInt(double units) {
    // Written negated so that NaN gives 0 too.
    if (!(units > 0.0)) return 0;
    if (units >= 2147483647.0) return INT32_MAX;
    return int32_t(units);
}
