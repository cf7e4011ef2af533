#pragma once
// The orbit camera of the model viewers: while attached it is the scene
// camera's placement. The right stick turns it about its origin (pitch
// stops at -pi/2 and 1.0, yaw turns freely), the left stick pans it by up to
// 25 units each way, L1 and R1 pull it in to 0.4 or push it out to 1.2 of the
// focus distance; every value eases a tenth of the way to its target a frame.
#include <cstdint>

#include "Scene/ZodivWorldMatrix.h"

namespace Zodiv {
class PCamera;
}

class CModelViewCamera {
public:
    // Offset across, height, distance.
    struct Focus {
        float m_offsetX;
        float m_height;
        float m_distance;
    };

    static constexpr float PITCH_MIN = -1.5707963705062866f;
    static constexpr float PITCH_MAX = 1.0f;
    static constexpr float PAN_LIMIT = 25.0f;
    static constexpr float ZOOM_MIN = 0.4f;
    static constexpr float ZOOM_MAX = 1.2f;

    // Makes this the camera's placement, keeping the one it had.
    void Attach(Zodiv::PCamera* camera);
    // Gives the camera its earlier placement back.
    void Detach(Zodiv::PCamera* camera);
    void Reset(const Focus& focus);
    // A new target focus, the pan back to 0; the camera glides there.
    void SetFocus(const Focus& focus);
    // Player 1's pad; dt in seconds.
    void Input(float dt);
    // Once a frame after Input.
    void Update();

    // The placement handed to the camera: three groups of four floats.
    const Zodiv::PWorldMatrix& GetTransform() const { return m_transform; }
    float GetPitchTarget() const { return m_targetAngles[0]; }
    float GetYawTarget() const { return m_targetAngles[1]; }
    float GetZoomTarget() const { return m_zoomTarget; }
    const Focus& GetFocusTarget() const { return m_targetFocus; }
    void GetPanTarget(float* x, float* y) const {
        *x = m_targetPan[0];
        *y = m_targetPan[1];
    }

private:
    Zodiv::PWorldMatrix m_transform;
    float m_angles[3] = {};
    float m_pan[3] = {0.0f, 0.0f, 1.0f};  // pan x, pan y, zoom
    Focus m_focus = {};
    float m_targetAngles[3] = {};
    float m_targetPan[3] = {0.0f, 0.0f, 1.0f};  // pan x, pan y, a copy of the zoom target
    Focus m_targetFocus = {};
    float m_zoomTarget = 1.0f;
    Zodiv::PWorldMatrix* m_previousSource = nullptr;
};
