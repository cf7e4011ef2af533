#pragma once
// The camera effects the gameplay camera carries out: the zoom knows the
// camera whose field of view it changes, and a cancel puts that field of
// view back.
#include <cstdint>

#include "ZodivMatrix.h"

namespace Zodiv {
class PCameraPerspective;
}

// A dramatic zoom as a requester asks for it: the view pulls towards the
// focus, rolls and widens, and may start a slow motion at full zoom. Built
// on the stack; the zoom copies it when it accepts it.
struct CameraZoomRequest {
    enum : uint8_t {
        ZOOM_USE_HEIGHT = 1u << 0,
        // Refused (and its slow motion skipped) while impact effects are off.
        ZOOM_OPTIONAL = 1u << 1,
    };
    explicit CameraZoomRequest(float holdTime) : m_holdTime(holdTime) {}

    float m_distance = 160.0f;  // eye to focus at full zoom (at least 10 is used)
    float m_height = -110.0f;   // eye over the pulled look-at point, with ZOOM_USE_HEIGHT
    float m_roll = 0.03f;       // of 3.14 rad at full zoom; its sign is drawn at start
    float m_fieldOfView = 1.38f;
    float m_holdTime;           // seconds at full zoom; refused when negative
    float m_inTime = 0.16666667f;
    float m_outTime = 0.33333334f;
    float m_slowTime = 0.0f;   // slow motion from full zoom on, when both are above 0
    float m_slowSpeed = 0.0f;
    uint8_t m_flags = ZOOM_OPTIONAL;
};

// Starts a zoom; true when it started. Refused while a zoom runs (never
// replaced), without a registered camera, while the camera disallows zooms,
// for a negative hold time, and for an optional request while impact effects
// are off.
bool RequestCameraZoom(const CameraZoomRequest& request);
// Zooming in or holding at full zoom.
bool IsCameraZoomActive();
// The same question as the actors ask it: the camera runs one of its two
// zoom behaviours (in, hold).
inline bool IsCameraZoomRunning() {
    return IsCameraZoomActive();
}
// The zoom's blend of this frame, 0 (none) to 1 (full zoom).
float GetCameraZoomBlend();
// Who carries out the slow motion of a zoom (the actor manager's speed
// change): speed, seconds, optional. Null: zooms start no slow motion.
using CameraSlowMotionStarter = void (*)(float speed, float seconds, bool optional);
void SetCameraSlowMotionStarter(CameraSlowMotionStarter starter);

// The camera the zoom drives; the gameplay camera registers its own.
void SetCameraEffectsCamera(Zodiv::PCameraPerspective* camera);
Zodiv::PCameraPerspective* GetCameraEffectsCamera();
// Ends a running zoom at once and restores the field of view it saved; the
// surround pull-back is left as it is.
void CancelCameraEffects();

// The camera allows zooms and shakes in its free-follow and lock-on
// behaviours; it says so every frame.
void AllowCameraZoom();
void DisallowCameraZoom();
// Replaces the running shake while a camera is registered and allows it;
// nothing otherwise. Frames count down at 60 per second.
void SetScreenShakeAmplitude(float frames, float amplitude);
// The shake the camera applies: remaining frames and amplitude.
void GetScreenShake(float* frames, float* amplitude);
// The camera's per-frame draw of the shake: while frames remain they drop by
// dt x 60 and offset gets three random amounts of up to the amplitude; true
// then. False (offset untouched) without a shake.
bool TakeScreenShake(float dt, Vectormath::Aos::Vector3* offset);

// The camera's world matrix for this frame: the view from eye at lookAt,
// pulled towards focus, rolled and kept out of the stage while a zoom runs.
Vectormath::Aos::Matrix4 ApplyCameraZoom(Vectormath::Aos::Vector3 eye, const Vectormath::Aos::Vector3& lookAt,
                                         const Vectormath::Aos::Vector3& focus);
// The world matrix of a camera at eye looking at point (its z axis points
// back at the eye).
Vectormath::Aos::Matrix4 LookAtMatrix(const Vectormath::Aos::Vector3& eye, const Vectormath::Aos::Vector3& point);

// Where an eye moving from start towards end may stand. Surfaces of the
// ground group pass it unless they block cameras (roof or camera
// attributes): there it stops 10 in front, along the surface normal. A hit
// on anything but a rigid body ends the search at end.
struct CameraCast {
    Vectormath::Aos::Vector3 m_position;
    Vectormath::Aos::Vector3 m_normal;  // of the last surface met
    bool m_hit;                         // the last ray test hit something
};
CameraCast CastCamera(const Vectormath::Aos::Vector3& start, const Vectormath::Aos::Vector3& end);
// Attribute bits of a surface that stops the camera.
inline constexpr uint32_t CAMERA_BLOCKING_ATTRIBUTES = 0x4 | 0x8;

// The surround pull-back: while the heroine is surrounded the orbit distance
// is drawn out towards 550 over three seconds; released, the pull keeps its
// course three more seconds, then falls back over five. Engaging again starts
// from where the pull stands.
void EngageSurroundPull();
void ReleaseSurroundPull();
bool IsSurroundPullEngaged();
// The orbit distance with the pull applied.
void ApplySurroundPull(float* distance);
// The camera's per-frame step of its effects (the zoom, then the surround
// pull-back), dt in seconds.
void StepCameraEffects(float dt);
