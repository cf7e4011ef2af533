#include "CameraEffects.h"

#include <cmath>
#include <cstdint>

#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"
#include "win32/Win32Crt.h"

namespace {

enum class ZoomPhase : uint8_t { Idle, In, Hold, Out };

struct CameraZoom {
    CameraZoomRequest m_request{0.33333334f};  // the last accepted one
    Zodiv::PCameraPerspective* m_camera = nullptr;
    ZoomPhase m_phase = ZoomPhase::Idle;
    float m_savedFov = 0.0f;
    float m_t = 0.0f;     // progress of the phase, 0 to 1
    float m_rate = 0.0f;  // progress per second
    float m_blend = 0.0f;
    float m_distance = 0.0f;
    float m_roll = 0.0f;
    float m_fieldOfView = 0.0f;
    float m_height = 0.0f;
    uint8_t m_allowed = 0;
};

struct ScreenShake {
    float m_frames = 0.0f;
    float m_amplitude = 0.0f;
};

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
    return std::sin(t * 3.14f - 1.57f) * 0.5f + 0.5f;
}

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
        z.m_t = 0.0f;
        z.m_blend = 1.0f;
        z.m_phase = ZoomPhase::Hold;
        z.m_rate = RateOf(z.m_request.m_holdTime);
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
        z.m_camera->m_FOV = z.m_savedFov + (z.m_fieldOfView - z.m_savedFov) * z.m_blend;
        z.m_camera->updateProjectionMatrix();
    }
}

void StepPullRising(float dt) {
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
    s_zoom.m_camera = camera;
}

void CancelCameraEffects() {
    if (s_zoom.m_phase != ZoomPhase::Idle && s_zoom.m_camera != nullptr) {
        s_zoom.m_camera->m_FOV = s_zoom.m_savedFov;
        s_zoom.m_camera->updateProjectionMatrix();
    }
    s_zoom.m_phase = ZoomPhase::Idle;
}

bool RequestCameraZoom(const CameraZoomRequest& request) {
    CameraZoom& z = s_zoom;
    if ((request.m_flags & CameraZoomRequest::ZOOM_OPTIONAL) != 0 && IsOptionImpactEffectOff()) return false;
    if (!(request.m_holdTime >= 0.0f)) return false;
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
    const float r = static_cast<float>(platform::win32::rand()) / 32767.0f * 2.0f - 1.0f;
    if (r < 0.0f) z.m_roll = -z.m_roll;
    return true;
}

bool IsCameraZoomActive() {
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
    s_zoom.m_allowed &= static_cast<uint8_t>(~1u);
}

void SetScreenShakeAmplitude(float frames, float amplitude) {
    if (s_zoom.m_camera == nullptr || (s_zoom.m_allowed & 1) == 0) return;
    s_shake.m_frames = frames;
    s_shake.m_amplitude = amplitude;
}

void GetScreenShake(float* frames, float* amplitude) {
    *frames = s_shake.m_frames;
    *amplitude = s_shake.m_amplitude;
}

void EngageSurroundPull() {
    if ((s_pull.m_engaged & 1) != 0) return;
    s_pull.m_to = 1.0f;
    s_pull.m_t = 0.0f;
    s_pull.m_rate = 0.33333334f;
    s_pull.m_from = s_pull.m_blend;
    s_pull.m_engaged |= 1;
    s_pull.m_phase = PullPhase::Rising;
}

void ReleaseSurroundPull() {
    if ((s_pull.m_engaged & 1) == 0) return;
    s_pull.m_releaseT = 0.0f;
    s_pull.m_releaseRate = 0.33333334f;
    s_pull.m_engaged &= static_cast<uint8_t>(~1u);
    s_pull.m_phase = PullPhase::Releasing;
}

bool IsSurroundPullEngaged() {
    return (s_pull.m_engaged & 1) != 0;
}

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
