#include "CameraEffects.h"

#include <cstdint>

#include "Scene/ZodivCamera.h"

namespace {

enum class ZoomPhase : uint8_t { Idle, In, Hold, Out };

struct CameraZoom {
    Zodiv::PCameraPerspective* m_camera = nullptr;
    ZoomPhase m_phase = ZoomPhase::Idle;
    float m_savedFov = 0.0f;
};

CameraZoom s_zoom;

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
