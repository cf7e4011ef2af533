/*
 * Provides small maths, random and lookup helpers whose only state here is the installed player
 * position reader. The random vectors and directions all draw through one routine, so each call
 * advances the runtime's rand sequence. The direction to the player joins that reader's answer
 * with the main camera's translation, and the cluster lookups cast the result of a search by type
 * descriptor.
 */
#include "DrawingUtility.h"

#include <cmath>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "FieldScreenParams.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ShaderCtrl.h"
#include "win32/Win32Crt.h"

namespace vor::zodiv {

namespace {

bool (*s_playerPositionReader)(float out[3]) = nullptr;

// Both ends can come out, as rand gives 0 to 32767: for min -1 and max 1, r = 0 gives -1 and r =
// 32767 gives 1.
float RandomValue(float min, float max) {
    const int32_t r = platform::win32::rand();
    return min + (max - min) * float(r) / 32767.0f;
}

}  // namespace

float Lerp(float t, float a, float b) { return a + (b - a) * t; }

float RandRange(float min, float max) { return RandomValue(min, max); }

void RandVector(float out[4], float min, float max, float w) {
    // Separate statements fix the order of the draws; calls inside one argument list could run in
    // any order.
    const float first = RandomValue(min, max);
    const float second = RandomValue(min, max);
    const float third = RandomValue(min, max);
    out[0] = third;
    out[1] = second;
    out[2] = first;
    out[3] = w;
}

void RandDirection(float out[4], float min, float max, float w) {
    RandVector(out, min, max, w);
    // (0.5, -0.5, 0) sums to 0 though it has a length; y becomes 0.1 and the result is about
    // (0.98, 0.20, 0).
    if (out[0] + out[1] + out[2] == 0.0f) out[1] = 0.1f;
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A sum of 0 with y forced to 0.1 is never the zero vector.
    if (length > 0.0f) {
        for (int32_t i = 0; i < 3; ++i) out[i] /= length;
    }
}

void ColorFromBytes(float out[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    constexpr float SCALE = 1.0f / 255.0f;
    out[0] = float(r) * SCALE;
    out[1] = float(g) * SCALE;
    out[2] = float(b) * SCALE;
    out[3] = float(a) * SCALE;
}

void AdvanceAngle(float speed, float& angle, float frames) {
    if (speed == 0.0f) return;
    const float a = speed * frames + angle;
    // Adding half a turn with the sign of a before truncating finds the nearest whole turn: a = 4
    // gives trunc(1.14) = 1, so 4 - 6.28 = -2.28; a = -4 gives 2.28.
    angle = a - std::trunc((a + (a < 0.0f ? -3.14f : 3.14f)) / 6.28f) * 6.28f;
}

void SetPlayerPositionReader(bool (*reader)(float out[3])) { s_playerPositionReader = reader; }

void GetPlayerPosition(float out[3]) {
    // All three values are cleared when the reader returns false, whatever it wrote before that.
    if (s_playerPositionReader == nullptr || !s_playerPositionReader(out)) out[0] = out[1] = out[2] = 0.0f;
}

void GetDirectionToPlayer(float out[3]) {
    float player[3] = {0.0f, 0.0f, 0.0f};
    GetPlayerPosition(player);
    // Stays the origin when the camera or its world matrix is null; the direction then runs from
    // the origin to the player.
    float eye[3] = {0.0f, 0.0f, 0.0f};
    if (const Zodiv::PCameraPerspective* camera = GetMainCamera(); camera && camera->m_localToWorldMatrix) {
        const Vectormath::Aos::Vector3 t = camera->m_localToWorldMatrix->getMatrix4().getTranslation();
        eye[0] = t.getX();
        eye[1] = t.getY();
        eye[2] = t.getZ();
    }
    float d[3] = {player[0] - eye[0], player[1] - eye[1], player[2] - eye[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int32_t i = 0; i < 3; ++i) out[i] = length > 0.0f ? d[i] / length : 0.0f;
}

Zodiv::PRendering::PEffectVariant* FindFirstEffectVariant(Zodiv::PCluster* cluster) {
    return static_cast<Zodiv::PRendering::PEffectVariant*>(
        FindFirstInstance(cluster, Zodiv::GetTypeDescriptor<Zodiv::PRendering::PEffectVariant>()));
}

Zodiv::PAnimation::PAnimationClip* FindFirstAnimationClip(Zodiv::PCluster* cluster) {
    return static_cast<Zodiv::PAnimation::PAnimationClip*>(
        FindFirstInstance(cluster, Zodiv::GetTypeDescriptor<Zodiv::PAnimation::PAnimationClip>()));
}

Zodiv::PAnimation::PAnimationSet* FindFirstAnimationSet(Zodiv::PCluster* cluster) {
    return static_cast<Zodiv::PAnimation::PAnimationSet*>(
        FindFirstInstance(cluster, Zodiv::GetTypeDescriptor<Zodiv::PAnimation::PAnimationSet>()));
}

}  // namespace vor::zodiv

namespace vor::zodiv {

void QuatToMatrix(Vectormath::Aos::Matrix4* out, const float quaternion[4], const float position[3]) {
    // The quaternion is not normalised here; the matrix is a pure rotation only for one of unit
    // length.
    const Vectormath::Aos::Quat q(quaternion[0], quaternion[1], quaternion[2], quaternion[3]);
    *out = Vectormath::Aos::Matrix4(q, Vectormath::Aos::Vector3(position[0], position[1], position[2]));
}

}  // namespace vor::zodiv
