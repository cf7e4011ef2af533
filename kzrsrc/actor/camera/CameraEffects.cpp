/*
 * Layers timed effects over the gameplay camera: a zoom that eases in, holds and eases out, a
 * random shake, and a slow pull of the orbit distance while a surround is engaged. It also casts
 * the eye against the stage and builds the look-at matrix. The state is file-wide, so there is one
 * zoom, one shake and one pull at a time. Requests only set this state; StepCameraEffects advances
 * the zoom and the pull, and ApplySurroundPull and ApplyCameraZoom then read the blends. The shake
 * counts down in TakeScreenShake instead.
 */
#include "CameraEffects.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "GameWorld.h"
#include "OptionSettings.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "Scene/ZodivCamera.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// Phases run in this order, at most one change per step; a cancel goes to Idle from any of them.
enum class ZoomPhase : uint8_t { Idle, In, Hold, Out };

struct CameraZoom {
    CameraZoomRequest m_request{0.33333334f};  // the last accepted one
    Zodiv::PCameraPerspective* m_camera = nullptr;
    ZoomPhase m_phase = ZoomPhase::Idle;
    // Read from the camera when a zoom is accepted; the blend starts from it and returns to it.
    float m_savedFov = 0.0f;
    float m_t = 0.0f;     // progress of the phase, 0 to 1
    float m_rate = 0.0f;  // progress per second
    float m_blend = 0.0f;
    float m_distance = 0.0f;
    float m_roll = 0.0f;
    float m_fieldOfView = 0.0f;
    float m_height = 0.0f;
    // Only bit 0 is used. It starts clear, so zooms and shakes are refused until AllowCameraZoom
    // is called.
    uint8_t m_allowed = 0;
};

struct ScreenShake {
    float m_frames = 0.0f;
    float m_amplitude = 0.0f;
};

// Rising means moving from m_from to m_to, so it also covers the way back down to 0.
enum class PullPhase : uint8_t { None, Rising, Releasing };

struct CameraSurroundPull {
    float m_lastInput = 1.0f;
    float m_pulledDistance = 550.0f;
    PullPhase m_phase = PullPhase::None;
    float m_blend = 0.0f;
    float m_from = 0.0f;
    float m_to = 1.0f;
    float m_t = 0.0f;
    float m_rate = 0.0f;
    float m_releaseT = 0.0f;
    float m_releaseRate = 1.0f;
    uint8_t m_engaged = 0;
};

CameraZoom s_zoom;
ScreenShake s_shake;
CameraSurroundPull s_pull;
CameraSlowMotionStarter s_slowMotion = nullptr;

// The zoom's easing; 3.14 and 1.57 as the camera has always used them.
float ZoomEase(float t) {
    // Half a sine wave: 0.5 gives 0.5, while 0 and 1 land only very near 0 and 1. StepZoom
    // therefore sets the exact blend itself when a phase ends.
    return std::sin(t * 3.14f - 1.57f) * 0.5f + 0.5f;
}

// Progress per second for a phase of this length: 0.5 s gives 2. A length of zero or less gives
// 60, which ends the phase within a sixtieth of a second without dividing by zero.
float RateOf(float seconds) {
    return seconds > 0.0f ? 1.0f / seconds : 60.0f;
}

void StepZoom(float dt) {
    CameraZoom& z = s_zoom;
    switch (z.m_phase) {
    case ZoomPhase::Idle: return;
    case ZoomPhase::In:
        z.m_t += dt * z.m_rate;
        if (z.m_t < 1.0f) {
            z.m_blend = ZoomEase(z.m_t);
            break;
        }
        // Time beyond the end of the phase is dropped, not carried into the next one.
        z.m_t = 0.0f;
        z.m_blend = 1.0f;
        z.m_phase = ZoomPhase::Hold;
        z.m_rate = RateOf(z.m_request.m_holdTime);
        // Reached once per zoom, as the ease-in ends, so the slow motion begins with the hold.
        if (z.m_request.m_slowTime > 0.0f && z.m_request.m_slowSpeed > 0.0f && s_slowMotion != nullptr)
            s_slowMotion(z.m_request.m_slowSpeed, z.m_request.m_slowTime,
                         (z.m_request.m_flags & CameraZoomRequest::ZOOM_OPTIONAL) != 0);
        break;
    case ZoomPhase::Hold:
        z.m_t += dt * z.m_rate;
        if (z.m_t >= 1.0f) {
            z.m_phase = ZoomPhase::Out;
            z.m_t = 0.0f;
            z.m_rate = RateOf(z.m_request.m_outTime);
        }
        break;
    case ZoomPhase::Out:
        z.m_t += dt * z.m_rate;
        if (z.m_t < 1.0f) {
            z.m_blend = 1.0f - ZoomEase(z.m_t);
            break;
        }
        z.m_phase = ZoomPhase::Idle;
        // The field of view goes back exactly to what the zoom found.
        z.m_blend = 0.0f;
        break;
    }
    if (z.m_camera != nullptr) {
        // Written on every step while a zoom runs, so a field of view set elsewhere meanwhile is
        // overwritten. From 60 to 40 at blend 0.5 it is 50.
        z.m_camera->m_FOV = z.m_savedFov + (z.m_fieldOfView - z.m_savedFov) * z.m_blend;
        z.m_camera->updateProjectionMatrix();
    }
}

void StepPullRising(float dt) {
    // The blend is taken before the progress advances, so the first step after a start still gives
    // m_from and the blend does not jump.
    if (s_pull.m_t >= 1.0f) {
        s_pull.m_t = 1.0f;
        s_pull.m_blend = s_pull.m_to;
    } else {
        s_pull.m_blend = s_pull.m_from + (s_pull.m_to - s_pull.m_from) * s_pull.m_t;
        s_pull.m_t += dt * s_pull.m_rate;
    }
}

}  // namespace

void SetCameraEffectsCamera(Zodiv::PCameraPerspective* camera) {
    // The pointer is kept, not owned. The saved field of view belongs to the camera a zoom began
    // on, so cancel a running zoom before setting another camera.
    s_zoom.m_camera = camera;
}

Zodiv::PCameraPerspective* GetCameraEffectsCamera() {
    return s_zoom.m_camera;
}

void CancelCameraEffects() {
    // The field of view is put back only when a zoom is running; in Idle the saved value may be
    // stale. The shake and the surround pull carry on.
    if (s_zoom.m_phase != ZoomPhase::Idle && s_zoom.m_camera != nullptr) {
        s_zoom.m_camera->m_FOV = s_zoom.m_savedFov;
        s_zoom.m_camera->updateProjectionMatrix();
    }
    s_zoom.m_phase = ZoomPhase::Idle;
}

bool RequestCameraZoom(const CameraZoomRequest& request) {
    CameraZoom& z = s_zoom;
    if ((request.m_flags & CameraZoomRequest::ZOOM_OPTIONAL) != 0 && IsOptionImpactEffectOff()) return false;
    // Written as a negated comparison so that a NaN hold time is refused along with a negative
    // one.
    if (!(request.m_holdTime >= 0.0f)) return false;
    // A zoom easing out also refuses a new one. Saving the field of view only from Idle keeps a
    // half-zoomed value from becoming the one restored.
    if (z.m_camera == nullptr || (z.m_allowed & 1) == 0 || z.m_phase != ZoomPhase::Idle) return false;
    z.m_savedFov = z.m_camera->m_FOV;
    z.m_request = request;
    z.m_phase = ZoomPhase::In;
    z.m_t = 0.0f;
    z.m_blend = 0.0f;
    z.m_distance = request.m_distance;
    z.m_roll = request.m_roll;
    z.m_fieldOfView = request.m_fieldOfView;
    z.m_height = request.m_height;
    z.m_rate = RateOf(request.m_inTime);
    // Only the sign of this number in -1 to 1 matters: about half of the zooms roll the other way.
    const float r = static_cast<float>(platform::win32::rand()) / 32767.0f * 2.0f - 1.0f;
    if (r < 0.0f) z.m_roll = -z.m_roll;
    return true;
}

bool IsCameraZoomActive() {
    // False during the ease-out, although the blend is still above zero then and new requests are
    // still refused.
    return s_zoom.m_phase == ZoomPhase::In || s_zoom.m_phase == ZoomPhase::Hold;
}

float GetCameraZoomBlend() {
    return s_zoom.m_phase != ZoomPhase::Idle ? s_zoom.m_blend : 0.0f;
}

void SetCameraSlowMotionStarter(CameraSlowMotionStarter starter) {
    s_slowMotion = starter;
}

void AllowCameraZoom() {
    s_zoom.m_allowed |= 1;
}

void DisallowCameraZoom() {
    // Bars new requests only; a zoom or shake already running plays to its end.
    s_zoom.m_allowed &= static_cast<uint8_t>(~1u);
}

void SetScreenShakeAmplitude(float frames, float amplitude) {
    // Shakes share the zoom's permission. An accepted one replaces the running shake, even a
    // stronger one.
    if (s_zoom.m_camera == nullptr || (s_zoom.m_allowed & 1) == 0) return;
    s_shake.m_frames = frames;
    s_shake.m_amplitude = amplitude;
}

void GetScreenShake(float* frames, float* amplitude) {
    *frames = s_shake.m_frames;
    *amplitude = s_shake.m_amplitude;
}

bool TakeScreenShake(float dt, Vector3* offset) {
    if (!(s_shake.m_frames > 0.0f)) return false;
    // The length counts sixtieths of a second, whatever the real frame rate.
    s_shake.m_frames -= dt * 60.0f;
    float d[3];
    // Each axis gets its own factor from -1 to 0.98, so amplitude 5 gives -5 to 4.9. The strength
    // does not fade over the shake.
    for (float& v : d) v = s_shake.m_amplitude * (static_cast<float>(platform::win32::rand() % 100) / 50.0f - 1.0f);
    *offset = Vector3(d[0], d[1], d[2]);
    return true;
}

void EngageSurroundPull() {
    if ((s_pull.m_engaged & 1) != 0) return;
    s_pull.m_to = 1.0f;
    s_pull.m_t = 0.0f;
    s_pull.m_rate = 0.33333334f;
    // Starting from the present blend lets a pull engaged during a release go on without a jump.
    // The rise takes three seconds.
    s_pull.m_from = s_pull.m_blend;
    s_pull.m_engaged |= 1;
    s_pull.m_phase = PullPhase::Rising;
}

void ReleaseSurroundPull() {
    if ((s_pull.m_engaged & 1) == 0) return;
    // The distance does not ease back at once: for about three seconds the rise goes on or holds,
    // and only then does the blend fall.
    s_pull.m_releaseT = 0.0f;
    s_pull.m_releaseRate = 0.33333334f;
    s_pull.m_engaged &= static_cast<uint8_t>(~1u);
    s_pull.m_phase = PullPhase::Releasing;
}

bool IsSurroundPullEngaged() {
    return (s_pull.m_engaged & 1) != 0;
}

// Moves the distance towards 550 by the blend: 400 at blend 0.5 becomes 475.
void ApplySurroundPull(float* distance) {
    s_pull.m_lastInput = *distance;
    *distance += (s_pull.m_pulledDistance - *distance) * s_pull.m_blend;
}

void StepCameraEffects(float dt) {
    StepZoom(dt);
    switch (s_pull.m_phase) {
    case PullPhase::Rising: StepPullRising(dt); break;
    case PullPhase::Releasing:
        StepPullRising(dt);
        if (s_pull.m_releaseT >= 1.0f) {
            // The release has run its course: back to none over five seconds.
            s_pull.m_rate = 0.2f;
            s_pull.m_phase = PullPhase::Rising;
            s_pull.m_from = s_pull.m_blend;
            s_pull.m_to = 0.0f;
            s_pull.m_t = 0.0f;
        } else {
            s_pull.m_releaseT += dt * s_pull.m_releaseRate;
        }
        break;
    case PullPhase::None: break;
    }
}

// The result places the camera in the world: its columns are the right, up and backward axes and
// the eye. The z axis runs from the point to the eye, so an eye at (0, 0, 5) over the origin gives
// the identity axes.
Matrix4 LookAtMatrix(const Vector3& eye, const Vector3& point) {
    // Plain floats, both lengths taken from the eye's offset at once: the
    // camera builds one every frame.
    const float bx = eye.getX() - point.getX(), by = eye.getY() - point.getY(), bz = eye.getZ() - point.getZ();
    const float flat = bx * bx + bz * bz;
    const float lengthSq = flat + by * by;
    float zx = 0.0f, zy = 0.0f, zz = 1.0f;
    // Both square roots and quotients in one go, a lane each.
    float inverses[4];
    // A zero length makes its lane infinite; the tests below discard that lane. The two spare
    // lanes hold 1 to keep the division harmless.
    _mm_storeu_ps(inverses, _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(_mm_setr_ps(lengthSq, flat, 1.0f, 1.0f))));
    // An eye on the point has no direction to look in: it looks along +z
    // rather than filling the view with NaNs.
    const float inverse = lengthSq > 0.0f ? inverses[0] : 0.0f;
    const float inverseFlat = flat > 0.0f ? inverses[1] : 0.0f;
    if (lengthSq > 0.0f) zx = bx * inverse, zy = by * inverse, zz = bz * inverse;
    float xx, xy, xz;
    // Near the vertical the level part is too short to give a steady right axis, so another
    // reference axis is used.
    if (std::fabs(zy) > 0.999f) {
        // (0, 0, 1) x z, for a view straight up or down
        const float inverseX = 1.0f / std::sqrt(zy * zy + zx * zx);
        xx = -zy * inverseX, xy = zx * inverseX, xz = 0.0f;
    } else if (lengthSq > 0.0f) {
        // (0, 1, 0) x z is (z.z, 0, -z.x): the offset's level part turned a quarter
        xx = bz * inverseFlat, xy = 0.0f, xz = -bx * inverseFlat;
    } else {
        xx = 1.0f, xy = 0.0f, xz = 0.0f;
    }
    const float yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
    return Matrix4(Vector4(xx, xy, xz, 0.0f), Vector4(yx, yy, yz, 0.0f), Vector4(zx, zy, zz, 0.0f), Vector4(eye, 1.0f));
}

namespace {

// Where the camera's walk ends: a body that is not a rigid body, or one that blocks cameras.
bool StopsCamera(const Zodiv::PPhysics::PRaycastResult& hit, void*) {
    const Zodiv::PClassDescriptor* rigidBody = Zodiv::GetTypeDescriptor<Zodiv::PPhysics::PPhysicsRigidBody>();
    if (hit.m_collisionObject == nullptr || hit.m_collisionObjectClassDescriptor == nullptr ||
        !hit.m_collisionObjectClassDescriptor->isTypeOf(rigidBody))
        return true;
    const auto* body = static_cast<const Zodiv::PPhysics::PPhysicsRigidBody*>(hit.m_collisionObject);
    return ((body->m_gameAttributes >> 16) & CAMERA_BLOCKING_ATTRIBUTES) != 0;
}

}  // namespace

// Returns the end point unless a blocking body lies between, and then a point 10 units off its
// surface along the normal. The hit flag alone does not mean the position moved: a hit on
// something other than a rigid body sets it and leaves the end point.
CameraCast CastCamera(const Vector3& start, const Vector3& end) {
    CameraCast cast{end, Vector3(0.0f), false};
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    const Vector3 line = end - start;
    const float lengthSq = Vectormath::Aos::lengthSqr(line);
    // The square root is positive exactly when its square is.
    if (world == nullptr || !(lengthSq > 0.0f)) return cast;
    Vector3 from = start;
    Zodiv::PPhysics::PRaycastResult result;
    // One cast's hits answer the tests past plain surfaces.
    RayWalk walk(world, end, StopsCamera, nullptr);
    cast.m_hit = walk.Next(from, &result);
    if (!cast.m_hit) return cast;  // most frames: one ray, no length needed
    // Through surfaces that do not block the camera, a ray at a time.
    const float length = std::sqrt(lengthSq);
    const Vector3 direction = line * (1.0f / length);
    float remaining = length;
    const Zodiv::PClassDescriptor* rigidBody = Zodiv::GetTypeDescriptor<Zodiv::PPhysics::PPhysicsRigidBody>();
    for (;;) {
        cast.m_normal = result.m_contactNormal.getXYZ();
        // The type must be checked before the cast below, since only a rigid body has the
        // attributes read there.
        if (result.m_collisionObject == nullptr || result.m_collisionObjectClassDescriptor == nullptr ||
            !result.m_collisionObjectClassDescriptor->isTypeOf(rigidBody))
            break;
        const auto* body = static_cast<const Zodiv::PPhysics::PPhysicsRigidBody*>(result.m_collisionObject);
        const Vector3 contact = result.m_contactPoint.getXYZ();
        if (((body->m_gameAttributes >> 16) & CAMERA_BLOCKING_ATTRIBUTES) != 0) {
            cast.m_position = contact + cast.m_normal * 10.0f;
            return cast;
        }
        // The extra 1 matches the unit step past the surface, which keeps the next ray from
        // meeting it again. With 300 left and a contact 100 away, 199 remain.
        remaining -= Vectormath::Aos::length(contact - from) + 1.0f;
        from = contact + direction;
        if (!(remaining >= 0.0f)) break;
        result = Zodiv::PPhysics::PRaycastResult();
        cast.m_hit = walk.Next(from, &result);
        if (!cast.m_hit) break;
    }
    return cast;
}

Matrix4 ApplyCameraZoom(Vector3 eye, const Vector3& lookAt, const Vector3& focus) {
    const CameraZoom& z = s_zoom;
    if (z.m_phase == ZoomPhase::Idle) return LookAtMatrix(eye, lookAt);
    const float b = z.m_blend;
    const Vector3 pulled = lookAt + (focus - lookAt) * b;
    if ((z.m_request.m_flags & CameraZoomRequest::ZOOM_USE_HEIGHT) != 0) {
        // Only ever lowers the eye towards the pulled point plus the height.
        const float over = eye.getY() - pulled.getY() - z.m_height;
        if (over > 0.0f) eye.setY(eye.getY() - b * over);
    }
    const Vector3 away = eye - pulled;
    float len = Vectormath::Aos::length(away);
    // An eye exactly on the pulled point has no direction to move along and stays there. Otherwise
    // 500 away with a zoom distance of 200 at blend 0.5 gives 350.
    if (len > 0.0f) {
        const Vector3 unit = away / len;
        len += (std::max(z.m_distance, 10.0f) - len) * b;
        eye = pulled + unit * len;
    }
    // Moving the eye may have put it behind a wall, so it is cast again, from the focus rather
    // than the pulled point.
    const CameraCast cast = CastCamera(focus, eye);
    if (cast.m_hit) eye = cast.m_position;
    const float angle = b * 3.14f * z.m_roll;
    const float c = std::cos(angle), s = std::sin(angle);
    const Matrix4 roll(Vector4(c, s, 0.0f, 0.0f), Vector4(-s, c, 0.0f, 0.0f), Vector4(0.0f, 0.0f, 1.0f, 0.0f),
                       Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    // The roll stands on the right, so it turns the camera about its own viewing axis and leaves
    // the eye in place.
    return LookAtMatrix(eye, pulled) * roll;
}
