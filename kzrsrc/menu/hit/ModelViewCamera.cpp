/*
 * Drives a scene camera from the pad through two sets of values: targets, which Input and SetFocus
 * change, and current values, which Update eases towards them. Update then builds the placement
 * matrix in m_transform. An attached camera points at that member, so it sees each new matrix
 * without another call.
 */
#include "ModelViewCamera.h"

#include "Pad.h"
#include "Scene/ZodivCamera.h"
#include "ZodivMatrix.h"

namespace {

constexpr uint32_t PAD_L1 = 0x10;
constexpr uint32_t PAD_R1 = 0x20;
constexpr float TURN_RATE = 2.0f;
constexpr float PAN_RATE = 120.0f;
constexpr float EASE = 0.1f;

float Clamp(float value, float low, float high) {
    return value < low ? low : value > high ? high : value;
}

// The step is per call and not scaled by time: from 0 towards 10 the value goes 1, 1.9, 2.71.
void Ease(float* value, float target) {
    *value += (target - *value) * EASE;
}

}  // namespace

void CModelViewCamera::Attach(Zodiv::PCamera* camera) {
    if (camera == nullptr) return;
    // Pair each Attach with a Detach: a second Attach in a row would store this object's own
    // placement as the earlier one. Detach before this object goes, since the camera holds a
    // pointer into it.
    m_previousSource = camera->m_localToWorldMatrix;
    camera->m_localToWorldMatrix = &m_transform;
}

void CModelViewCamera::Detach(Zodiv::PCamera* camera) {
    if (camera == nullptr) return;
    camera->m_localToWorldMatrix = m_previousSource;
}

void CModelViewCamera::Reset(const Focus& focus) {
    // Targets and current values are set together, so the view jumps there without easing.
    m_targetFocus = m_focus = focus;
    for (int32_t i = 0; i < 3; ++i) m_targetAngles[i] = m_angles[i] = 0.0f;
    m_targetPan[0] = m_targetPan[1] = m_pan[0] = m_pan[1] = 0.0f;
    m_zoomTarget = m_targetPan[2] = m_pan[2] = 1.0f;
}

void CModelViewCamera::SetFocus(const Focus& focus) {
    m_targetFocus = focus;
    // Angles and zoom keep their targets, so the user's turn carries over to the new focus.
    m_targetPan[0] = m_targetPan[1] = 0.0f;
}

void CModelViewCamera::Input(float dt) {
    const vor::Pad pad = vor::GetPad(0);
    const float rx = pad.GetRightStickX(), ry = pad.GetRightStickY();
    if (rx != 0.0f || ry != 0.0f) {
        m_targetAngles[0] = Clamp(m_targetAngles[0] + ry * dt * TURN_RATE, PITCH_MIN, PITCH_MAX);
        m_targetAngles[1] += rx * dt * TURN_RATE;
    }
    const float lx = pad.GetLeftStickX(), ly = pad.GetLeftStickY();
    if (ly != 0.0f) m_targetPan[1] = Clamp(m_targetPan[1] - ly * dt * PAN_RATE, -PAN_LIMIT, PAN_LIMIT);
    if (lx != 0.0f) m_targetPan[0] = Clamp(m_targetPan[0] + lx * dt * PAN_RATE, -PAN_LIMIT, PAN_LIMIT);
    // The zoom target moves 1 unit a second, so going from 1.0 to 0.4 takes 0.6 seconds of
    // holding.
    if (pad.IsHeld(PAD_L1)) m_zoomTarget = m_zoomTarget - dt < ZOOM_MIN ? ZOOM_MIN : m_zoomTarget - dt;
    if (pad.IsHeld(PAD_R1)) m_zoomTarget = m_zoomTarget + dt > ZOOM_MAX ? ZOOM_MAX : m_zoomTarget + dt;
}

void CModelViewCamera::Update() {
    // Copied into the third pan element so that the loop below eases the zoom along with the pan.
    m_targetPan[2] = m_zoomTarget;
    for (int32_t i = 0; i < 3; ++i) {
        Ease(&m_angles[i], m_targetAngles[i]);
        Ease(&m_pan[i], m_targetPan[i]);
    }
    Ease(&m_focus.m_offsetX, m_targetFocus.m_offsetX);
    Ease(&m_focus.m_height, m_targetFocus.m_height);
    Ease(&m_focus.m_distance, m_targetFocus.m_distance);

    using namespace Vectormath::Aos;
    const Vector3 angles(m_angles[0], m_angles[1], m_angles[2]);
    Matrix4 rotation;
    MatrixFromEuler(&rotation, &angles);
    const float zoom = m_pan[2];
    // Offset, sideways pan and distance follow the rotated axes and scale with the zoom. Height
    // and vertical pan are added afterwards, unturned and unscaled: with no rotation, no pan,
    // focus (0, 100, 300) and zoom 0.4 the camera stands at (0, 100, 120).
    Vector3 position = rotation.getCol0().getXYZ() * (zoom * (m_focus.m_offsetX + m_pan[0])) +
                       rotation.getCol2().getXYZ() * (zoom * m_focus.m_distance);
    position.setY(position.getY() + m_focus.m_height + m_pan[1]);
    rotation.setTranslation(position);
    m_transform.setMatrix(rotation);
}
