/*
 * Turns the stage's actors into one camera view per frame. Each running update reads the subjects,
 * picks one of five behaviours that share a single state, lets it move the current frame and
 * compute an eye, then smooths, shakes and zooms that into the fly controller and keeps the result
 * as the previous frame. The zoom, shake and pull-back live in the effects module, which this code
 * feeds with its camera and steps last. Updates do nothing until the camera is started, and
 * stopping detaches it again. Free functions at the end supply angle and rotation arithmetic.
 */
#include "GameCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CameraEffects.h"
#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// Values other than 1 and 2 fall to the middle distance, so an unknown option still gives a usable
// orbit.
float OrbitDistance(int32_t option) {
    switch (option) {
        case 1: return 291.85367f;
        case 2: return 465.85367f;
        default: return 372.85367f;
    }
}

// The gameplay camera that lives now; the actor manager holds the one.
CGameCamera* s_liveGameCamera = nullptr;
CameraSubjectReader s_subjectReader = nullptr;
// The photo mode's flag and the view it gives back.
bool s_pauseView = false;
CameraFrame s_savedFrame{};
void (*s_planesChanged)() = nullptr;

// Height is left out, so a jump or a raised bone does not change the range.
float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.getX() - b.getX(), dz = a.getZ() - b.getZ();
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void SetCameraSubjectReader(CameraSubjectReader reader) {
    s_subjectReader = reader;
}

void ReadCameraSubjects(CameraSubjects* out) {
    // Copied from a cleared one: clearing in place is a string store, which
    // the camera's first read of it waits for each frame.
    static constexpr CameraSubjects kNobody{};
    *out = kNobody;
    // The reader gets a cleared record and needs to fill in only what it finds.
    if (s_subjectReader != nullptr) s_subjectReader(out);
}

// Only the flag changes here; the next running Update switches the view through ChooseBehaviour.
void SetPauseCameraMode(bool on) {
    s_pauseView = on;
}

bool IsPauseCameraMode() {
    return s_pauseView;
}

void SetCameraPlanesChangedHook(void (*hook)()) {
    s_planesChanged = hook;
}

void SetCameraFarPlane(Zodiv::PCameraPerspective* camera, float farPlane) {
    if (camera == nullptr) return;
    camera->m_farPlane = farPlane;
    // The matrix is rebuilt before the hook runs, so the actors refresh against the new plane.
    camera->updateProjectionMatrix();
    if (s_planesChanged != nullptr) s_planesChanged();
}

CGameCamera::CGameCamera(Zodiv::PCameraPerspective* camera) : m_camera(camera) {
    s_liveGameCamera = this;
    SetCameraEffectsCamera(camera);
    // Must precede the frame setup below, which copies the option's distance out of m_state.
    RefreshOptions();
    CameraFrame& frame = m_state.m_current;
    const Vector3 zero(0.0f);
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
    // Runs first so that the effects are cancelled while this camera can still be the registered
    // one.
    Stop();
    // The zoom must not keep a camera that may go with this object's owner.
    if (GetCameraEffectsCamera() == m_camera) SetCameraEffectsCamera(nullptr);
    // A camera constructed later has already taken over the pointer, which must then stay.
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
    // The length is that of the source array, so the matrix type and the 12 floats of out have to
    // agree.
    std::memcpy(out, source->m_matrix.m_elements, sizeof(source->m_matrix.m_elements));
}

void GetGameCameraInfo(float out[12]) {
    GetGameCameraInfo(s_liveGameCamera, out);
}

CGameCamera* GetGameplayCamera() {
    return s_liveGameCamera;
}

void CGameCamera::SetPlayerFocus(const float point[3]) {
    m_state.m_current.m_focus = Vectormath::Aos::Vector3(point[0], point[1], point[2]);
}

void CGameCamera::RequestReaim() {
    // Index 1 is CAMERA_LOCKON. In another behaviour the request is dropped, not kept for later.
    if (m_behaviourIndex == 1) m_state.m_reaimRequested = 1;
}

void CGameCamera::ResetView(int32_t fast) {
    // The flag lasts until a blend reaches 1. It speeds up a blend already under way; with none
    // under way, the next running Update clears it unless that same Update changes the behaviour.
    m_state.m_fastBlend = fast;
    m_behaviours[m_behaviourIndex]->Reset();
}

void CGameCamera::GetForward(float out[3]) const {
    const Vector3 forward = m_state.m_fly.getDirection();
    out[0] = forward.getX();
    out[1] = forward.getY();
    out[2] = forward.getZ();
}

void CGameCamera::Start() {
    if (m_active != 0) return;
    m_state.m_fastBlend = 0;
    m_behaviours[m_behaviourIndex]->Reset();
    if (m_camera != nullptr) {
        m_camera->m_FOV = 0.7853f;
        m_camera->updateProjectionMatrix();
        // Refused while the controller drives another camera; this one is
        // then left as it is.
        m_state.m_fly.attachCamera(m_camera);
    }
    // Read after the Reset above, so the controller starts from the view the behaviour set up.
    const CameraFrame& f = m_state.m_current;
    m_state.m_fly.setOrbit(Vectormath::Aos::Point3(f.m_lookAt), f.m_pitch, f.m_yaw, f.m_distance);
    m_state.m_previous = m_state.m_current;
    m_state.m_holdFrames = 60.0f;
    m_active = 1;
    SetCameraEffectsCamera(m_camera);
}

void CGameCamera::Stop() {
    // An inactive camera returns before the cancel, so destroying one does not end effects another
    // camera is running.
    if (m_active == 0) return;
    m_active = 0;
    if (m_camera != nullptr && m_state.m_fly.getCamera() == m_camera) m_state.m_fly.detachCamera(m_camera);
    CancelCameraEffects();
}

// The pause view outranks the bosses, and the first boss outranks the second. Besides choosing,
// this may overwrite m_target with a boss point; the switch itself is left to Update.
int32_t CGameCamera::ChooseBehaviour(const CameraSubjects& subjects) {
    const int32_t old = m_behaviourIndex;
    CameraFrame& f = m_state.m_current;
    const int32_t plain = subjects.m_lockOn ? CAMERA_LOCKON : CAMERA_FREE;
    if (s_pauseView) {
        // Taken from m_previous because m_current may already hold this frame's focus and target.
        // Only the entry saves, so later photo mode frames do not overwrite it.
        if (old != CAMERA_PAUSE_VIEW) s_savedFrame = m_state.m_previous;
        return CAMERA_PAUSE_VIEW;
    }
    if (subjects.m_boss8) {
        const Vector3 p = subjects.m_boss8Offset;
        const float d = HorizontalDistance(f.m_focus, p);
        // Entered at 1300, left at 1400: in between the view stays as it was.
        const bool arena = m_state.m_bossPhase != 5 && (old == CAMERA_BOSS_ARENA ? d < 1400.0f : d <= 1300.0f);
        if (arena) {
            f.m_target = p + Vector3(0.0f, 600.0f, 0.0f);
            return CAMERA_BOSS_ARENA;
        }
        // Only the frame that leaves the arena still has the arena as old, so the 1100 lift lasts
        // that one frame; after it the aim drops to the base height.
        if (subjects.m_lockOn && subjects.m_lockOnBig)
            f.m_target = old == CAMERA_BOSS_ARENA ? p + Vector3(0.0f, 1100.0f, 0.0f)
                                                  : Vector3(p.getX(), subjects.m_boss8BaseY, p.getZ());
        return plain;
    }
    if (subjects.m_boss9) {
        f.m_target = subjects.m_boss9Head + Vector3(0.0f, 20.0f, 0.0f);
        if (!subjects.m_boss9Resting) return CAMERA_BOSS_BRIDGE;
        if (old == CAMERA_BOSS_BRIDGE) return CAMERA_LOCKON;
        // A resting boss leads from the bridge view through lock-on to the free view, even without
        // a lock-on target. Lock-on is held until its blend ends: with m_blendFrames at 30 and 60
        // updates a second, about 30 updates.
        if (old == CAMERA_LOCKON) return m_state.m_blendProgress < 1.0f ? CAMERA_LOCKON : CAMERA_FREE;
        return CAMERA_FREE;
    }
    return plain;
}

// Flattened: the camera's own calls of the frame are inlined into it, so that
// its values stay in registers rather than being saved around each call.
[[gnu::flatten]] void CGameCamera::Update(float dt) {
    if (m_camera == nullptr || m_active == 0) return;
    CameraSubjects subjects;
    ReadCameraSubjects(&subjects);
    // Written before the choice, so that a boss point set there wins over the lock-on point.
    if (subjects.m_lockOn) m_state.m_current.m_target = subjects.m_lockOnPoint;
    const int32_t old = m_behaviourIndex;
    const int32_t index = ChooseBehaviour(subjects);
    if (index != old) {
        if (old == CAMERA_PAUSE_VIEW) {
            // Back from the photo mode with the view it interrupted, no blend.
            m_state.m_current = s_savedFrame;
            // Without this copy, smoothing would draw the restored view back towards the photo
            // mode's last one.
            m_state.m_previous = m_state.m_current;
        } else {
            m_behaviours[index]->Enter();
            m_state.m_blendProgress = 0.0f;
        }
        m_behaviourIndex = index;
    }
    RefreshOptions();
    Vector3 eye;
    if (index == CAMERA_FREE || index == CAMERA_PAUSE_VIEW) {
        // The free views by their own type: their frame is one piece of code.
        CCameraBehaviorNormal& follow = index == CAMERA_FREE ? m_free : m_pauseView;
        follow.Update(dt);
        eye = follow.ComputeEye();
    } else {
        CCameraBehaviorBase& behaviour = *m_behaviours[index];
        behaviour.Update(dt);
        eye = behaviour.ComputeEye();
    }
    // Progress advances only after this call, so a smoothed frame that changes behaviour uses
    // factor 0 and shows the last view unchanged.
    Commit(eye, dt);
    // A finished blend stays finished (a step forward only clamps it back).
    if (!(m_state.m_blendProgress == 1.0f && m_state.m_fastBlend == 0 && dt >= 0.0f)) {
        // At 60 updates a second and 30 blend frames each step adds 1/30, so a blend takes half a
        // second; the fast one adds 1/6 and takes about 6 updates.
        m_state.m_blendProgress += dt * 60.0f / m_state.m_blendFrames * (m_state.m_fastBlend != 0 ? 5.0f : 1.0f);
        if (m_state.m_blendProgress >= 1.0f) {
            m_state.m_blendProgress = 1.0f;
            m_state.m_fastBlend = 0;
        }
    }
    if (index == CAMERA_FREE || index == CAMERA_LOCKON)
        AllowCameraZoom();
    else
        DisallowCameraZoom();
    // The photo mode holds zoom and pull-back where they stand.
    StepCameraEffects(index == CAMERA_PAUSE_VIEW ? 0.0f : dt);
}

void CGameCamera::SmoothFrame() {
    if (m_state.m_smoothingArmed != 0) {
        CameraFrame& f = m_state.m_current;
        const CameraFrame& p = m_state.m_previous;
        // A behaviour change holds the last view and lets it go over the
        // blend; after it the eye closes a fifth of the gap per frame.
        const bool blending = m_state.m_blendProgress < 1.0f;
        const float factor = blending ? m_state.m_blendProgress : 0.2f;
        // The previous frame is itself smoothed, so the steps compound: after a blend, a gap of
        // 100 to a resting eye becomes 80, then 64.
        f.m_eye = p.m_eye + (f.m_eye - p.m_eye) * factor;
        f.m_lookAt = p.m_lookAt + (f.m_lookAt - p.m_lookAt) * factor;
        f.m_verticalLag *= blending ? 0.2f : 0.1f;
    }
    // The first call only arms, letting one frame through as computed instead of easing it from an
    // older view.
    m_state.m_smoothingArmed = 1;
}

// Shake and zoom go into the matrix only. The frame copied to m_previous stays free of them, so
// they do not feed into the next smoothing.
void CGameCamera::Commit(const Vector3& eye, float dt) {
    CameraFrame& f = m_state.m_current;
    f.m_eye = eye;
    if (m_state.m_holdFrames > 0.0f)
        m_state.m_holdFrames -= dt * 60.0f;
    else
        SmoothFrame();
    // A shake moves eye and look-at alike: the view shifts without turning.
    Vector3 shake(0.0f);
    const bool shaking = TakeScreenShake(dt, &shake);
    const Matrix4 view = shaking ? ApplyCameraZoom(f.m_eye + shake, f.m_lookAt + shake, f.m_focus)
                                 : ApplyCameraZoom(f.m_eye, f.m_lookAt, f.m_focus);
    const Vector3 focus = shaking ? f.m_focus + shake : f.m_focus, seen = shaking ? eye + shake : eye;
    // A ground-plane cross product around the target, using the unsmoothed eye; its sign tells on
    // which side of the target-to-focus line the eye is. With the target at the origin, focus x 0,
    // z 10 and eye x 2, z 20 give -20, and eye x -2 gives 20: a crossing. A stored 0, as at
    // construction, never counts as one.
    const float side = (focus.getX() - f.m_target.getX()) * (seen.getZ() - f.m_target.getZ()) -
                       (focus.getZ() - f.m_target.getZ()) * (seen.getX() - f.m_target.getX());
    m_state.m_fly.setMatrix(view);
    if ((side > 0.0f && m_state.m_side < 0.0f) || (side < 0.0f && m_state.m_side > 0.0f)) m_state.m_crossed = 1;
    m_state.m_side = side;
    m_state.m_previous = m_state.m_current;
}

void CGameCamera::RefreshOptions() {
    m_state.m_distance = OrbitDistance(GetOptionCameraDistance());
    // The two factors run in opposite senses: both options off give -1 and 1, both on give 1 and
    // -1.
    m_state.m_horizontalFactor = GetOptionCameraReverseX() != 0 ? 1.0f : -1.0f;
    m_state.m_verticalFactor = GetOptionCameraReverseY() != 0 ? -1.0f : 1.0f;
}

float ShortestAngleDelta(float a, float b) {
    // From 3 to -3 the direct turn is -6 and the other way round 0.283, which is returned. Only
    // one full turn is taken off, so the result is the shortest for inputs up to one and a half
    // turns apart.
    const float d = b - a;
    float e = 6.2831855f - std::fabs(d);
    if (b > a) e = -e;
    return std::fabs(e) > std::fabs(d) ? d : e;
}

void RotateVector(float out[3], const float v[3], const float m[16]) {
    // Collected in r first, so out may be the same array as v. The translation in m[12] to m[14]
    // is not applied.
    float r[3];
    for (int32_t i = 0; i < 3; ++i) r[i] = v[0] * m[i] + v[1] * m[4 + i] + v[2] * m[8 + i];
    for (int32_t i = 0; i < 3; ++i) out[i] = r[i];
}

void InverseRotateVector(float out[3], const float v[3], const float m[16]) {
    float r[3];
    // Dots v with each column, which undoes RotateVector only for unit, perpendicular columns; a
    // matrix scaled by 2 would return v four times as long.
    for (int32_t i = 0; i < 3; ++i) r[i] = v[0] * m[4 * i] + v[1] * m[4 * i + 1] + v[2] * m[4 * i + 2];
    for (int32_t i = 0; i < 3; ++i) out[i] = r[i];
}

namespace {

// The difference, a turn of 6.28 either way when that is shorter, clamped.
float WrappedClampedDelta(float from, float to, float limit) {
    // From 3 to -3 gives -6, then 0.28 after the added turn; a limit of 0.2 cuts that to 0.2. The
    // limit must not be negative, since std::clamp needs its low bound at or below the high one.
    float d = to - from;
    if (std::fabs(d + 6.28f) < std::fabs(d)) d += 6.28f;
    if (std::fabs(d - 6.28f) < std::fabs(d)) d -= 6.28f;
    return std::clamp(d, -limit, limit);
}

// Zero looks along -z, and -x gives a quarter turn. The length of v does not matter.
float LookYaw(const float v[3]) {
    return std::atan2(-v[0], -v[2]);
}

// With the vector's own yaw, the second argument is its horizontal length, so (0, 1, -1) at yaw 0
// tilts up by 0.785. Another yaw would shorten that length and distort the tilt.
float LookPitch(const float v[3], float yaw) {
    return std::atan2(v[1], -(v[0] * std::sin(yaw) + v[2] * std::cos(yaw)));
}

}  // namespace

void ClampedLookAngles(float out[4], const float from[3], const float to[3], float limit) {
    const float yawFrom = LookYaw(from), yawTo = LookYaw(to);
    // Written while from and to are still needed for the tilt, so out must not overlap them.
    out[1] = WrappedClampedDelta(yawFrom, yawTo, limit);
    out[0] = WrappedClampedDelta(LookPitch(from, yawFrom), LookPitch(to, yawTo), limit);
    out[2] = 0.0f;
    out[3] = 1.0f;
}
