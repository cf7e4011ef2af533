#pragma once
// The gameplay camera: frames the controlled heroine while a stage is played
// by writing a view into a fly controller that it attaches to the world's
// perspective camera. It lives inside the actor manager for the manager's
// whole life and stays inactive, leaving the camera alone, until started.
#include <cstdint>

#include "Scene/ZodivWorldMatrixController.h"

namespace Zodiv {
class PCameraPerspective;
}

// One frame of the view; the camera copies it whole between its previous and
// current frames.
struct CameraFrame {
    Vectormath::Aos::Vector3 m_focus;   // the player's body centre
    Vectormath::Aos::Vector3 m_target;  // the lock-on aim point or a point of a boss
    Vectormath::Aos::Vector3 m_lookAt;
    Vectormath::Aos::Vector3 m_eye;
    float m_yaw;          // of the eye around the orbit centre, radians
    float m_yawOffset;    // lock-on: between the eye and the target line
    float m_pitch;
    float m_height;       // above the orbit centre, at most 400
    float m_heightInput;  // the part set with the right stick, 0 to 400
    float m_verticalLag;  // against the player's vertical movement
    float m_distance;     // horizontal orbit distance of this frame
    uint8_t m_playerFlag;
};

// What the behaviours work on.
struct CameraState {
    Zodiv::PWorldMatrixFlyController m_fly;
    CameraFrame m_previous;  // committed by the last update
    CameraFrame m_current;
    float m_distance;          // from the camera-distance option
    float m_horizontalFactor;  // +1 or -1, from the reverse options
    float m_verticalFactor;
    float m_blendFrames;    // length of a behaviour change
    float m_blendProgress;  // 0 to 1
    float m_holdFrames;     // stick input and smoothing suspended
    int32_t m_bossPhase;    // row of the first boss camera; 5 keeps it off
    int32_t m_fastBlend;
    float m_side;
    uint8_t m_crossed;
    uint8_t m_reaimRequested;
    uint8_t m_smoothingArmed;
};

class CGameCamera {
public:
    // camera: the world's perspective camera, or null for a camera object
    // that never drives anything.
    explicit CGameCamera(Zodiv::PCameraPerspective* camera);
    ~CGameCamera();
    CGameCamera(const CGameCamera&) = delete;
    CGameCamera& operator=(const CGameCamera&) = delete;

    // Gives the world camera its own placement back and cancels a zoom.
    void Stop();
    // The per-frame step, dt in seconds; nothing while inactive or without a
    // camera.
    void Update(float dt);
    // Orbit distance and stick factors from the player's options.
    void RefreshOptions();

    // What the controlled heroine's controller tells the camera each frame:
    // the point followed (her body centre), whether she stands on the ground
    // (off, the eye trails her vertical movement) and whether she guards.
    void SetPlayerFocus(const float point[3]);
    void SetPlayerFlag(uint8_t flag) { m_state.m_current.m_playerFlag = flag; }
    void SetGuardFlag(uint8_t flag) { m_guardFlag = flag; }
    uint8_t GetGuardFlag() const { return m_guardFlag; }
    // The lock-on target changed: the lock-on view turns to the new one.
    void RequestReaim();
    // Starts the view over behind the heroine; fast: the next behaviour
    // change blends five times as fast.
    void ResetView(int32_t fast);
    // The direction the camera looks along, normalised; (0, 0, 1) without a
    // placement.
    void GetForward(float out[3]) const;

    // The "Position" record key at which an AI request of actor kind 24
    // placed its character.
    void SetWarpKey(int32_t key) { m_warpKey = key; }
    int32_t GetWarpKey() const { return m_warpKey; }

    Zodiv::PCameraPerspective* GetCamera() const { return m_camera; }
    bool IsActive() const { return m_active != 0; }
    int32_t GetBehaviourIndex() const { return m_behaviourIndex; }
    const CameraState& GetState() const { return m_state; }

private:
    Zodiv::PCameraPerspective* m_camera;
    int32_t m_behaviourIndex = 0;  // 0 free, 1 lock-on, 2 and 3 boss arenas, 4 pause view
    uint8_t m_active = 0;
    uint8_t m_guardFlag = 0;
    int32_t m_warpKey = 0;
    CameraState m_state;
};

// 12 floats of the camera's world-matrix source: up (x, y, z, right.x),
// forward (x, y, z, right.y), position (x, y, z, right.z); without a source
// (0, 1, 0, 1), (0, 0, 1, 0), (0, 0, 0, 0).
void GetGameCameraInfo(const CGameCamera* camera, float out[12]);
// The same for the gameplay camera that lives now (the no-camera answer
// while none does).
void GetGameCameraInfo(float out[12]);
// The gameplay camera that lives now (the actor manager's), or null.
CGameCamera* GetLiveGameCamera();
