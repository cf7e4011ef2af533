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

CameraZoom s_zoom;
ScreenShake s_shake;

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
