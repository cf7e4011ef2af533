#pragma once
// The gameplay camera: frames the controlled heroine while a stage is played
// by writing a view into a fly controller that it attaches to the world's
// perspective camera. It lives inside the actor manager for the manager's
// whole life and stays inactive, leaving the camera alone, until started.
#include <cstdint>
#include <limits>

#include "CameraBehaviors.h"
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
    // The orbit's direction (sine and cosine) for the yaw m_orbitYaw, left
    // by a behaviour that had it from vectors at hand; the eye takes it
    // while the yaw is that one. NaN: none.
    float m_orbitYaw = std::numeric_limits<float>::quiet_NaN();
    float m_orbitSine = 0.0f;
    float m_orbitCosine = 1.0f;
};

// What the camera reads of the stage's actors each frame. The actor manager,
// which knows them, installs the reader; without one nobody is seen.
struct CameraSubjects {
    // The controlled heroine: her position raised by half her height, and
    // her turn about the vertical axis.
    bool m_player;
    Vectormath::Aos::Vector3 m_playerFocus;
    float m_playerYaw;
    // Her lock-on target: its aim point raised by half the height of her
    // current target; big: a target of body class 8.
    bool m_lockOn;
    Vectormath::Aos::Vector3 m_lockOnPoint;
    bool m_lockOnBig;
    // The first character of hit group 8: its "offset" bone and the height of
    // its base position.
    bool m_boss8;
    Vectormath::Aos::Vector3 m_boss8Offset;
    float m_boss8BaseY;
    // The first character of hit group 9: its "head" bone; resting: its AI
    // in one of its states 25 to 27.
    bool m_boss9;
    Vectormath::Aos::Vector3 m_boss9Head;
    bool m_boss9Resting;
};
using CameraSubjectReader = void (*)(CameraSubjects* out);
void SetCameraSubjectReader(CameraSubjectReader reader);
// Everything false when no reader is installed.
void ReadCameraSubjects(CameraSubjects* out);

enum ECameraBehaviour : int32_t {
    CAMERA_FREE = 0,
    CAMERA_LOCKON = 1,
    CAMERA_BOSS_ARENA = 2,
    CAMERA_BOSS_BRIDGE = 3,
    CAMERA_PAUSE_VIEW = 4,
    CAMERA_BEHAVIOURS = 5,
};

class CGameCamera {
public:
    // camera: the world's perspective camera, or null for a camera object
    // that never drives anything.
    explicit CGameCamera(Zodiv::PCameraPerspective* camera);
    ~CGameCamera();
    CGameCamera(const CGameCamera&) = delete;
    CGameCamera& operator=(const CGameCamera&) = delete;

    // Drives the world camera from now on: the view starts over behind the
    // heroine, and for a second takes no stick input and is not smoothed.
    void Start();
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
    // The first boss's phase: its arena view's row (0 to 4); 5 keeps the
    // arena view off. The boss's AI gives the key of the "Position" record
    // each of its warps goes to.
    void SetBossPhase(int32_t phase) { m_state.m_bossPhase = phase; }
    // Starts the view over behind the heroine; fast: the next behaviour
    // change blends five times as fast.
    void ResetView(int32_t fast);
    // The fly controller's forward axis (its z, pointing back at the eye),
    // normalised; (0, 0, 1) before the first view.
    void GetForward(float out[3]) const;

    Zodiv::PCameraPerspective* GetCamera() const { return m_camera; }
    bool IsActive() const { return m_active != 0; }
    int32_t GetBehaviourIndex() const { return m_behaviourIndex; }
    const CameraState& GetState() const { return m_state; }
    const CCameraBehaviorMirelash& GetBridgeBehaviour() const { return m_bridge; }

private:
    // The behaviour of this frame from the pause view, the bosses and the lock-on.
    int32_t ChooseBehaviour(const CameraSubjects& subjects);
    // The behaviour's eye, smoothed, shaken and zoomed into the fly controller.
    void Commit(const Vectormath::Aos::Vector3& eye, float dt);
    void SmoothFrame();

    Zodiv::PCameraPerspective* m_camera;
    CameraState m_state;
    CCameraBehaviorNormal m_free{&m_state};
    CCameraBehaviorLockon m_lockOn{&m_state};
    CCameraBehaviorTessarok m_arena{&m_state};
    CCameraBehaviorMirelash m_bridge{&m_state};
    CCameraBehaviorNormal m_pauseView{&m_state};
    CCameraBehaviorBase* m_behaviours[CAMERA_BEHAVIOURS] = {&m_free, &m_lockOn, &m_arena, &m_bridge, &m_pauseView};
    int32_t m_behaviourIndex = CAMERA_FREE;
    uint8_t m_active = 0;
    uint8_t m_guardFlag = 0;
};

// 12 floats of the camera's world-matrix source: up (x, y, z, right.x),
// forward (x, y, z, right.y), position (x, y, z, right.z); without a source
// (0, 1, 0, 1), (0, 0, 1, 0), (0, 0, 0, 0).
void GetGameCameraInfo(const CGameCamera* camera, float out[12]);
// The same for the gameplay camera that lives now (the no-camera answer
// while none does).
void GetGameCameraInfo(float out[12]);
// The gameplay camera that lives now (the actor manager's), or null.
CGameCamera* GetGameplayCamera();

// The pause menu's photo mode: the camera shows the scene with its pause
// view, and gives back the view it had when the mode ends.
void SetPauseCameraMode(bool on);
bool IsPauseCameraMode();
// Sets the camera's far plane and has the actors refresh for it.
void SetCameraFarPlane(Zodiv::PCameraPerspective* camera, float farPlane);
// Who refreshes the actors after a change of the camera's planes (the actor
// manager); null: nobody.
void SetCameraPlanesChangedHook(void (*hook)());

// The signed turn from a to b, the shorter way round.
float ShortestAngleDelta(float a, float b);
// v times the rotation part of the column-major 4x4 matrix m, and the same
// with the rotation transposed.
void RotateVector(float out[3], const float v[3], const float m[16]);
void InverseRotateVector(float out[3], const float v[3], const float m[16]);
// The turn (y) and the tilt (x) from one view direction to another, each
// clamped to -limit..limit; z 0, w 1.
void ClampedLookAngles(float out[4], const float from[3], const float to[3], float limit);
