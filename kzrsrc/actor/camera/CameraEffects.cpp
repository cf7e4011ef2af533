#include "CameraEffects.h"

#include <cstdint>

#include "Scene/ZodivCamera.h"

namespace {

enum class ZoomPhase : uint8_t { Idle, In, Hold, Out };

struct CameraZoom {
    Zodiv::PCameraPerspective* m_camera = nullptr;
    ZoomPhase m_phase = ZoomPhase::Idle;
    float m_savedFov = 0.0f;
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
