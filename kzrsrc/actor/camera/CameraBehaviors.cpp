#include "CameraBehaviors.h"

#include <algorithm>
#include <cmath>

#include "CameraEffects.h"
#include "GameCamera.h"
#include "Pad.h"
#include "Sound.h"

using Vectormath::Aos::Vector3;

namespace {

constexpr float kWrapPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kLockOnSpread = 0.52f;

float DeadZone(float v) {
    if (v < -0.223f) return (v + 0.223f) / 0.777f;
    if (v > 0.223f) return (v - 0.223f) / 0.777f;
    return 0.0f;
}

// The sine and cosine of the yaw: the ones the state holds for it, else fresh.
void OrbitDirection(const CameraState& s, float yaw, float* sine, float* cosine) {
    if (yaw == s.m_orbitYaw) {
        *sine = s.m_orbitSine;
        *cosine = s.m_orbitCosine;
    } else {
        *sine = std::sin(yaw);
        *cosine = std::cos(yaw);
    }
}

Vector3 OrbitEye(const Vector3& centre, float sine, float cosine, float distance, float height) {
    return centre + Vector3(sine * distance, height, cosine * distance);
}

Vector3 OrbitEye(const CameraState& s, const Vector3& centre, float yaw, float distance, float height) {
    float sine, cosine;
    OrbitDirection(s, yaw, &sine, &cosine);
    return OrbitEye(centre, sine, cosine, distance, height);
}

// The unit horizontal vector of v; NaNs when v is vertical.
Vector3 HorizontalUnit(const Vector3& v) {
    const float inverse = 1.0f / std::sqrt(v.getX() * v.getX() + v.getZ() * v.getZ());
    return Vector3(v.getX() * inverse, 0.0f, v.getZ() * inverse);
}

// The angle between two unit directions from its cosine and sine. A small
// angle comes from its sine, whose series is short and exact there (its
// cosine, close to 1, has lost most of its digits); a wide one from the
// arc cosine.
float TurnAngle(float cosine, float sine) {
    if (!(cosine >= 0.99f)) return std::acos(cosine);
    // asin(s) = s + s^3/6 + 3s^5/40 + 5s^7/112 + ...: with |s| < 0.15 the
    // next term is below a float's rounding.
    const float s = std::fabs(sine), s2 = s * s;
    return s + s * s2 * (0.16666667f + s2 * (0.075f + s2 * 0.044642858f));
}

bool DifferHorizontally(const Vector3& a, const Vector3& b) {
    return a.getX() != b.getX() || a.getZ() != b.getZ();
}

}  // namespace

float CameraStickX() {
    return DeadZone(vor::GetPad(0).GetRightStickX());
}

float CameraStickY() {
    return DeadZone(vor::GetPad(0).GetRightStickY());
}

float CameraDirectionYaw(const Vector3& v) {
    const Vector3 unit = HorizontalUnit(v);
    const float yaw = std::acos(unit.getZ());
    return unit.getX() < 0.0f ? -yaw : yaw;
}

// ---- base ----

Vector3 CCameraBehaviorBase::ComputeEye() {
    CameraFrame& f = m_state->m_current;
    CameraCast cast = CastCamera(f.m_lookAt, OrbitEye(*m_state, f.m_lookAt, f.m_yaw, f.m_distance, f.m_height));
    if (cast.m_hit) {
        f.m_yaw += 0.001f;
        cast = CastCamera(f.m_lookAt, OrbitEye(*m_state, f.m_lookAt, f.m_yaw, f.m_distance, f.m_height));
    }
    return cast.m_position;
}

void CCameraBehaviorBase::ApplyYawOffset() {
    m_state->m_current.m_yaw += m_state->m_current.m_yawOffset;
    m_state->m_current.m_yawOffset = 0.0f;
}

void CCameraBehaviorBase::Enter() {
    m_state->m_previous.m_yawOffset = 0.0f;
    m_state->m_current.m_yawOffset = 0.0f;
    m_state->m_previous.m_distance = Vectormath::Aos::length(m_state->m_previous.m_lookAt - m_state->m_previous.m_eye);
}

// ---- free follow ----

void CCameraBehaviorNormal::Reset() {
    CameraState& s = *m_state;
    if (s.m_fastBlend != 0) {
        s.m_blendProgress = 0.0f;
    } else {
        // The next frame snaps.
        s.m_holdFrames = 1.0f;
        s.m_smoothingArmed = 0;
    }
    CameraSubjects subjects{};
    ReadCameraSubjects(&subjects);
    // Behind her; one float step below pi, as it has always stood.
    const Vector3 focus = subjects.m_player ? subjects.m_playerFocus : Vector3(0.0f);
    const float yaw = subjects.m_player ? subjects.m_playerYaw + 3.1415925f : 3.1415925f;
    CameraFrame& f = s.m_current;
    f.m_focus = f.m_lookAt = focus;
    f.m_yaw = yaw;
    f.m_yawOffset = 0.0f;
    f.m_pitch = 0.0f;
    f.m_height = 100.0f;
    f.m_heightInput = 100.0f;
    f.m_verticalLag = 0.0f;
}

void CCameraBehaviorNormal::Update(float dt) {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    if (s.m_holdFrames <= 0.0f) {
        // Both axes from one read of the pad.
        const vor::Pad pad = vor::GetPad(0);
        f.m_yaw += DeadZone(pad.GetRightStickX()) * s.m_horizontalFactor * dt * 2.5f;
        if (f.m_yaw >= kWrapPi)
            f.m_yaw -= kTwoPi;
        else if (f.m_yaw <= -kWrapPi)
            f.m_yaw += kTwoPi;
        f.m_heightInput =
            std::clamp(f.m_heightInput + DeadZone(pad.GetRightStickY()) * s.m_verticalFactor * dt * 200.0f, 0.0f, 400.0f);
        // The direction of this yaw, worked out while the follow turn waits
        // for the eye; the turn then rotates it by the cosine and sine it has.
        float sine = std::sin(f.m_yaw), cosine = std::cos(f.m_yaw);
        // Follow turn: the angle through which the heroine moved as the eye sees it.
        const Vector3 eye = s.m_fly.getPosition();
        const float ax = s.m_previous.m_focus.getX() - eye.getX(), az = s.m_previous.m_focus.getZ() - eye.getZ();
        const float bx = f.m_focus.getX() - eye.getX(), bz = f.m_focus.getZ() - eye.getZ();
        // The cosine and the sine between the two level directions (NaN when
        // one has no length).
        const float norm = std::sqrt((ax * ax + az * az) * (bx * bx + bz * bz));
        const float cross = bx * az - bz * ax;
        const float turnCosine = (ax * bx + az * bz) / norm, turnSine = cross / norm;
        // At or above this cosine the angle is below 0.001 (or NaN): no turn.
        const float angle = turnCosine < 0.9999995f ? TurnAngle(turnCosine, turnSine) : 0.0f;
        if (!std::isnan(angle) && std::fabs(angle) > 0.001f) {
            if (cross >= 0.0f)
                f.m_yaw += angle;
            else
                f.m_yaw -= angle;
            // The signed sine turns the direction the same way as the yaw.
            const float turned = sine * turnCosine + cosine * turnSine;
            cosine = cosine * turnCosine - sine * turnSine;
            sine = turned;
        }
        s.m_orbitYaw = f.m_yaw;
        s.m_orbitSine = sine;
        s.m_orbitCosine = cosine;
    }
    if (f.m_playerFlag == 0)
        f.m_verticalLag = std::max(f.m_verticalLag - (f.m_focus.getY() - s.m_previous.m_focus.getY()), -200.0f);
    f.m_height = std::min(f.m_verticalLag + f.m_heightInput, 400.0f);
    f.m_lookAt = f.m_focus;
    f.m_distance = s.m_distance;
    ApplySurroundPull(&f.m_distance);
    CSound::SetDistance(500.0f);
}

Vector3 CCameraBehaviorNormal::ComputeEye() {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    float sine, cosine;
    OrbitDirection(s, f.m_yaw, &sine, &cosine);
    CameraCast cast = CastCamera(f.m_lookAt, OrbitEye(f.m_lookAt, sine, cosine, f.m_distance, f.m_height));
    // The length is at least 60 exactly when its square is at least 3600
    // (both rounded to nearest): no square root each frame.
    if (Vectormath::Aos::lengthSqr(cast.m_position - f.m_lookAt) >= 3600.0f) return cast.m_position;
    // Pressed against the stage: turn away, with the stick or off the wall.
    const float stick = CameraStickX() * s.m_horizontalFactor;
    if (stick != 0.0f)
        f.m_yaw += stick * 0.01f;
    else if (cast.m_normal.getX() * cosine - cast.m_normal.getZ() * sine < 0.0f)
        f.m_yaw -= 0.04f;
    else
        f.m_yaw += 0.04f;
    return CastCamera(f.m_lookAt, OrbitEye(*m_state, f.m_lookAt, f.m_yaw, f.m_distance, f.m_height)).m_position;
}

// ---- lock-on ----

void CCameraBehaviorLockon::Enter() {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    f.m_yawOffset = kLockOnSpread;
    s.m_side = 0.0f;
    s.m_crossed = 0;
    float base = CameraDirectionYaw(f.m_focus - f.m_target);
    if (std::isnan(base)) base = f.m_yaw;
    // Start off the target line on the side nearer to where the eye was.
    if (std::fabs(ShortestAngleDelta(f.m_yaw, base + kLockOnSpread)) >
        std::fabs(ShortestAngleDelta(f.m_yaw, base - kLockOnSpread)))
        f.m_yawOffset = -kLockOnSpread;
}

void CCameraBehaviorLockon::Reaim() {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    const Vector3 u = Vectormath::Aos::normalize(s.m_previous.m_target - f.m_focus);
    const Vector3 v = Vectormath::Aos::normalize(f.m_target - f.m_focus);
    const float angle = std::acos(Vectormath::Aos::dot(u, v));
    if (!std::isnan(angle)) {
        if (v.getX() * u.getZ() - v.getZ() * u.getX() < 0.0f)
            f.m_yaw -= angle;
        else
            f.m_yaw += angle;
    }
    f.m_yawOffset = ShortestAngleDelta(f.m_yaw, s.m_previous.m_yaw + s.m_previous.m_yawOffset);
    s.m_reaimRequested = 0;
}

void CCameraBehaviorLockon::Update(float dt) {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    const CameraFrame& p = s.m_previous;
    f.m_heightInput = std::clamp(f.m_heightInput + CameraStickY() * s.m_verticalFactor * dt * 200.0f, 0.0f, 400.0f);
    float base = CameraDirectionYaw(f.m_focus - f.m_target);
    if (std::isnan(base)) base = 0.0f;
    // Looking down from high, the eye keeps nearer the target line.
    const float limit = (1.0f - f.m_heightInput / 400.0f) * kLockOnSpread;
    if (std::fabs(f.m_yawOffset) >= limit * 0.9f) s.m_crossed = 0;
    if (s.m_reaimRequested != 0) Reaim();

    const Vector3 u = HorizontalUnit(p.m_focus - p.m_target);
    const Vector3 v = HorizontalUnit(f.m_focus - f.m_target);
    const float c = Vectormath::Aos::dot(u, v);
    const float angle = std::acos(c);
    float turn = 0.0f, push = 0.0f;
    if (!std::isnan(angle)) {
        if (c < 0.999999f) {
            turn = v.getX() * u.getZ() - v.getZ() * u.getX() < 0.0f ? angle * 0.5f : angle * -0.5f;
            push = s.m_crossed != 0 ? kLockOnSpread : 0.01f;
        } else {
            push = kLockOnSpread;
        }
        if (!(s.m_side < 0.0f)) push = -push;
    }
    f.m_yawOffset += push * kLockOnSpread * 0.1f + turn;
    if (f.m_yawOffset > limit)
        f.m_yawOffset = limit + (f.m_yawOffset - limit) * 0.5f;
    else if (f.m_yawOffset < -limit)
        f.m_yawOffset = -limit - (-limit - f.m_yawOffset) * 0.5f;

    const float wanted = base + f.m_yawOffset;
    f.m_yaw = p.m_yaw + ShortestAngleDelta(p.m_yaw, wanted) * 0.1f;
    if (f.m_yaw > kWrapPi)
        f.m_yaw -= kTwoPi;
    else if (f.m_yaw < -kWrapPi)
        f.m_yaw += kTwoPi;

    float towardsTarget = 0.5f;
    if (f.m_playerFlag == 0) {
        f.m_verticalLag = std::max(f.m_verticalLag - (f.m_focus.getY() - p.m_focus.getY()), -100.0f);
        towardsTarget = 0.25f;
    }
    f.m_height = std::min(f.m_verticalLag + f.m_heightInput, 400.0f);
    f.m_lookAt = f.m_focus + (f.m_target - f.m_focus) * towardsTarget;
    f.m_distance = s.m_distance;
    ApplySurroundPull(&f.m_distance);
    CSound::SetDistance(500.0f);
    f.m_lookAt = f.m_lookAt + (p.m_lookAt - f.m_lookAt) * 0.5f;
}

Vector3 CCameraBehaviorLockon::ComputeEye() {
    // The lock-on camera orbits the heroine, not the look-at point.
    const CameraFrame& f = m_state->m_current;
    return CastCamera(f.m_focus, OrbitEye(*m_state, f.m_focus, f.m_yaw, f.m_distance, f.m_height)).m_position;
}

// ---- first boss arena ----

namespace {

struct ArenaRow {
    float m_lookAt[3];
    float m_eye[3];
    float m_reference[3];
};

const ArenaRow kArenaRows[5] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
    {{-77, 1310, -7402}, {0, 1700, -5500}, {0, 0, 1}},
    {{-2501, 1205, -4967}, {-500, 1500, -4900}, {0.997495f, 0, 0.07073719f}},
    {{2501, 1205, -3643}, {500, 1500, -3400}, {-0.997495f, 0, 0.07073719f}},
    {{0, 850, 0}, {0, 1200, 2000}, {0, 0, 1}},
};

Vector3 RowVector(const float v[3]) {
    return Vector3(v[0], v[1], v[2]);
}

}  // namespace

void CCameraBehaviorTessarok::Enter() {
    CCameraBehaviorBase::Enter();
    const CameraFrame& f = m_state->m_current;
    if (DifferHorizontally(f.m_focus, f.m_target)) m_state->m_previous.m_yaw = CameraDirectionYaw(f.m_focus - f.m_target);
}

void CCameraBehaviorTessarok::Update(float) {
    CameraFrame& f = m_state->m_current;
    // A phase the table lacks takes its nearest row rather than reading past it.
    const ArenaRow& row = kArenaRows[std::clamp(m_state->m_bossPhase, 0, 4)];
    const Vector3 lookAt = RowVector(row.m_lookAt), eye = RowVector(row.m_eye);
    f.m_lookAt = lookAt;
    f.m_height = eye.getY() - lookAt.getY();
    const float pitch = std::acos(Vectormath::Aos::dot(Vectormath::Aos::normalize(eye - lookAt), RowVector(row.m_reference)));
    if (!std::isnan(pitch)) f.m_pitch = pitch;
    if (DifferHorizontally(f.m_focus, f.m_target)) {
        const Vector3 unit = HorizontalUnit(f.m_focus - f.m_target);
        const float yaw = std::acos(std::min(unit.getZ(), 1.0f));
        f.m_yaw = unit.getX() < 0.0f ? -yaw : yaw;
    }
    f.m_distance = Vectormath::Aos::length(eye - lookAt);
    CSound::SetDistance(2000.0f);
}

// ---- second boss arena ----

void CCameraBehaviorMirelash::Update(float dt) {
    CameraFrame& f = m_state->m_current;
    m_lateral = std::clamp(m_lateral + CameraStickX() * dt * 1000.0f, -500.0f, 500.0f);
    // The eye stays at one world height and within the bridge's length.
    f.m_height = 584.996f - f.m_focus.getY();
    const float z = std::clamp(f.m_focus.getZ() + std::cos(f.m_yaw) * 1500.0f, -1267.0f, -728.0f);
    const Vector3 offset(m_lateral - f.m_focus.getX(), f.m_height - f.m_focus.getY(), z - f.m_focus.getZ());
    const float distance = Vectormath::Aos::length(offset);
    if (!std::isnan(distance)) f.m_distance = distance;
    const float yaw = CameraDirectionYaw(offset);
    if (!std::isnan(yaw)) f.m_yaw = yaw;
    f.m_lookAt = f.m_focus;
    CSound::SetDistance(2000.0f);
}

Vector3 CCameraBehaviorMirelash::ComputeEye() {
    CameraState& s = *m_state;
    CameraFrame& f = s.m_current;
    CameraCast cast = CastCamera(f.m_lookAt, OrbitEye(*m_state, f.m_lookAt, f.m_yaw, f.m_distance, f.m_height));
    if (Vectormath::Aos::length(cast.m_position - f.m_lookAt) >= 800.0f) return cast.m_position;
    const float stick = CameraStickX() * s.m_horizontalFactor;
    f.m_yaw += stick != 0.0f ? stick * 0.01f : -0.04f;
    return CastCamera(f.m_lookAt, OrbitEye(*m_state, f.m_lookAt, f.m_yaw, f.m_distance, f.m_height)).m_position;
}
