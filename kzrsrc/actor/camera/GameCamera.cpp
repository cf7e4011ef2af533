#include "GameCamera.h"

#include <cmath>
#include <cstring>

#include "CameraEffects.h"
#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"

namespace {

float OrbitDistance(int32_t option) {
    switch (option) {
        case 1: return 291.85367f;
        case 2: return 465.85367f;
        default: return 372.85367f;
    }
}

}  // namespace

namespace {

// The gameplay camera that lives now; the actor manager holds the one.
CGameCamera* s_liveGameCamera = nullptr;

}  // namespace

CGameCamera::CGameCamera(Zodiv::PCameraPerspective* camera) : m_camera(camera) {
    s_liveGameCamera = this;
    SetCameraEffectsCamera(camera);
    RefreshOptions();
    CameraFrame& frame = m_state.m_current;
    const Vectormath::Aos::Vector3 zero(0.0f);
    frame.m_focus = frame.m_target = frame.m_lookAt = frame.m_eye = zero;
    frame.m_yaw = 0.0f;
    frame.m_yawOffset = -0.25f;
    frame.m_pitch = 0.0f;
    frame.m_height = 100.0f;
    frame.m_heightInput = 100.0f;
    frame.m_verticalLag = 0.0f;
    frame.m_distance = m_state.m_distance;
    frame.m_playerFlag = 0;
    m_state.m_blendFrames = 30.0f;
    m_state.m_blendProgress = 1.0f;
    m_state.m_holdFrames = 0.0f;
    m_state.m_bossPhase = 1;
    m_state.m_fastBlend = 0;
    m_state.m_side = 0.0f;
    m_state.m_crossed = 0;
    m_state.m_reaimRequested = 0;
    m_state.m_smoothingArmed = 0;
    m_state.m_previous = frame;
}

CGameCamera::~CGameCamera() {
    Stop();
    if (s_liveGameCamera == this) s_liveGameCamera = nullptr;
}

void GetGameCameraInfo(const CGameCamera* camera, float out[12]) {
    const Zodiv::PCameraPerspective* driven = camera != nullptr ? camera->GetCamera() : nullptr;
    const Zodiv::PWorldMatrix* source = driven != nullptr ? driven->getLocalToWorldMatrix() : nullptr;
    if (source == nullptr) {
        static const float kNoCamera[12] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
        std::memcpy(out, kNoCamera, sizeof(kNoCamera));
        return;
    }
    std::memcpy(out, source->m_matrix.m_elements, sizeof(source->m_matrix.m_elements));
}

void GetGameCameraInfo(float out[12]) {
    GetGameCameraInfo(s_liveGameCamera, out);
}

CGameCamera* GetLiveGameCamera() {
    return s_liveGameCamera;
}

void CGameCamera::SetPlayerFocus(const float point[3]) {
    m_state.m_current.m_focus = Vectormath::Aos::Vector3(point[0], point[1], point[2]);
}

void CGameCamera::RequestReaim() {
    if (m_behaviourIndex == 1) m_state.m_reaimRequested = 1;
}

void CGameCamera::ResetView(int32_t fast) {
    m_state.m_fastBlend = fast;
    // The free views' timing: a fast reset blends, any other snaps on the
    // next frame. The lock-on view has nothing to reset.
    if (m_behaviourIndex != 0 && m_behaviourIndex != 4) return;
    if (fast != 0) {
        m_state.m_blendProgress = 0.0f;
    } else {
        m_state.m_holdFrames = 1.0f;
        m_state.m_smoothingArmed = 0;
    }
}

void CGameCamera::GetForward(float out[3]) const {
    float info[12];
    GetGameCameraInfo(this, info);
    const float length = std::sqrt(info[4] * info[4] + info[5] * info[5] + info[6] * info[6]);
    for (int32_t i = 0; i < 3; ++i) out[i] = length > 0.0f ? info[4 + i] / length : 0.0f;
}

void CGameCamera::Stop() {
    if (m_active == 0) return;
    m_active = 0;
    if (m_camera != nullptr && m_state.m_fly.getCamera() == m_camera) m_state.m_fly.detachCamera(m_camera);
    CancelCameraEffects();
}

void CGameCamera::Update(float) {
    if (m_camera == nullptr || m_active == 0) return;
}

void CGameCamera::RefreshOptions() {
    m_state.m_distance = OrbitDistance(GetOptionCameraDistance());
    m_state.m_horizontalFactor = GetOptionCameraReverseX() != 0 ? 1.0f : -1.0f;
    m_state.m_verticalFactor = GetOptionCameraReverseY() != 0 ? -1.0f : 1.0f;
}
