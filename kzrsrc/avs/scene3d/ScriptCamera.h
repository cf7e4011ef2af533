#pragma once
// The camera-clip player of the script 3D host. Attached, it drives the
// world camera from its own placement (as the gameplay camera's controller
// does while that one runs); each frame it plays it turns the clip's
// "camera1" rotation and position channels and its "m_FOV" channel into the
// camera's matrix and field of view.
#include <cstdint>

#include "Animation/ZodivAnimationTimeController.h"
#include "NameHash.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptVariables.h"

namespace Zodiv {
class PCameraPerspective;
}
namespace Zodiv::PAnimation {
class PAnimationChannel;
class PAnimationClip;
}  // namespace Zodiv::PAnimation

class ScriptCamera {
public:
    static constexpr float ATTACHED_FIELD_OF_VIEW = 0.595f;

    ScriptCamera() = default;
    ~ScriptCamera();
    ScriptCamera(const ScriptCamera&) = delete;
    ScriptCamera& operator=(const ScriptCamera&) = delete;

    // Stops, keeps the origin, takes the clip's channels and time range; the
    // camera's matrix starts as the clip camera's (identity without one).
    // False (nothing to play) without a clip or a time range.
    bool Setup(Zodiv::PAnimation::PAnimationClip* clip, const float origin[3], const float* initialMatrix12);
    // From the current time (the start once the end was reached); a start
    // frame shifts the clip so that it plays from that frame.
    void Play(bool loop, int32_t startFrame);
    // One frame: the clock read, "$frame" written, the matrix and field of
    // view from the channels.
    void Update();
    // Playing false, channels cleared.
    void Stop();
    // Stops when it plays the clips of the package of that name.
    void StopIfAnim(const char* name);
    void SetAnimationName(const char* name) { m_nameHash = vor::CalcNameHash(name); }

    // Into the camera's list: the camera takes this placement (the field of
    // view becomes 0.595 on the first attach). Detach gives the camera the
    // placement it had before.
    void Attach(Zodiv::PCameraPerspective* camera);
    void Detach();
    // The field of view and matrix onto the attached camera.
    void ApplyToCamera() const;

    bool IsPlaying() const { return m_playing; }
    bool IsAttached() const { return m_attached != nullptr; }
    bool IsLooping() const { return m_loop; }
    float GetStartTime() const { return m_start; }
    float GetEndTime() const { return m_end; }
    float GetCurrentTime() const { return m_current; }
    float GetFieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float fieldOfView) { m_fieldOfView = fieldOfView; }
    // 12 floats: the matrix's three axes and position, as world matrices keep them.
    const float* GetMatrix() const { return m_matrix.m_matrix.m_elements; }

private:
    Zodiv::PWorldMatrix m_matrix;
    float m_origin[3] = {};
    Zodiv::PAnimation::PTimeScaleOffsetController m_clock;
    VariableHandle m_frame{"$frame"};
    Zodiv::PAnimation::PAnimationClip* m_clip = nullptr;
    Zodiv::PAnimation::PAnimationChannel* m_rotation = nullptr;
    Zodiv::PAnimation::PAnimationChannel* m_position = nullptr;
    Zodiv::PAnimation::PAnimationChannel* m_fieldOfViewChannel = nullptr;
    float m_start = 0.0f;
    float m_end = 0.0f;
    float m_current = 0.0f;
    bool m_playing = false;
    bool m_loop = false;
    bool m_everAttached = false;
    NameHash m_nameHash = 0;
    float m_fieldOfView = ATTACHED_FIELD_OF_VIEW;
    Zodiv::PCameraPerspective* m_attached = nullptr;
    Zodiv::PWorldMatrix* m_previousMatrix = nullptr;
};
