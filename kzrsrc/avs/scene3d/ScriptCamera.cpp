/*
 * Plays a camera clip in two halves. Setup, Play and Update turn the clip into m_matrix and
 * m_fieldOfView, while Attach and ApplyToCamera hand these to a camera. An attached camera points
 * straight at m_matrix, so each Update moves it, but the field of view reaches it only through
 * ApplyToCamera. Setup comes before Play, and because Stop drops the channels, a stopped clip
 * needs Setup again before its keys can move the camera.
 */
#include "ScriptCamera.h"

#include <cmath>
#include <cstring>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "DrawingUtility.h"
#include "GameControl.h"
#include "Scene/ZodivCamera.h"
#include "ZodivMatrix.h"

using Zodiv::PAnimation::PAnimationChannel;
using Zodiv::PAnimation::PTimeController;

namespace {

// The clip's channels on the camera's node and its field of view.
constexpr const char* kCameraNode = "camera1";
constexpr const char* kFieldOfViewTarget = "m_FOV";

// The value of the frame's key, one key a frame; a clip with fewer keys than
// frames is evaluated at the time instead of read past its keys.
// A key holding NaN or an infinity is not taken: out keeps what it held.
bool ChannelValue(const PAnimationChannel* channel, bool byKey, int32_t frame, float time, float out[4]) {
    // Starts from the caller's values, so components the key lacks keep their defaults: a
    // one-component field of view key fills only the first.
    float value[4] = {out[0], out[1], out[2], out[3]};
    bool found = false;
    // A negative frame would turn into a huge unsigned index, so it goes to evaluate instead.
    if (byKey && frame >= 0) {
        if (const float* key = channel->getValueKey(uint32_t(frame))) {
            const uint32_t n = channel->m_keyType != nullptr ? channel->m_keyType->m_componentCount : 1;
            for (uint32_t i = 0; i < n && i < 4; ++i) value[i] = key[i];
            found = true;
        }
    }
    if (!found && channel->evaluate(time, value) != Zodiv::PE_NOERR) return false;
    for (float v : value)
        if (!std::isfinite(v)) return false;
    std::memcpy(out, value, sizeof(value));
    return true;
}

}  // namespace

// The camera must not be left pointing at m_matrix once this object is gone.
ScriptCamera::~ScriptCamera() { Detach(); }

bool ScriptCamera::Setup(Zodiv::PAnimation::PAnimationClip* clip, const float origin[3], const float* initialMatrix12) {
    // Clears the channels of the previous clip, since the new one may not have all three.
    Stop();
    std::memcpy(m_origin, origin, sizeof(m_origin));
    if (initialMatrix12 != nullptr) {
        std::memcpy(m_matrix.m_matrix.m_elements, initialMatrix12, sizeof(m_matrix.m_matrix.m_elements));
    } else {
        m_matrix.m_matrix = Zodiv::PMatrix4x3::identity();
    }
    // Stays null when the range test below fails, which turns Play and Update into no-ops.
    m_clip = nullptr;
    float start = 0.0f, end = 0.0f;
    if (clip == nullptr || clip->getTimeRange(&start, &end) != Zodiv::PE_NOERR) return false;
    m_clip = clip;
    for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
        PAnimationChannel* channel = clip->getAnimationChannel(c);
        const char* target = channel != nullptr ? channel->getTargetName() : nullptr;
        if (target == nullptr || channel->m_keyType == nullptr) continue;
        const uint32_t type = channel->m_keyType->m_typeIndex;
        if (std::strcmp(target, kCameraNode) == 0) {
            if (type == Zodiv::PAnimation::PANIMATION_KEY_ROTATION) m_rotation = channel;
            if (type == Zodiv::PAnimation::PANIMATION_KEY_TRANSLATION) m_position = channel;
        } else if (std::strcmp(target, kFieldOfViewTarget) == 0) {
            m_fieldOfViewChannel = channel;
        }
    }
    m_clock.m_parent = nullptr;
    m_clock.m_scale = 1.0f;
    // Cancels the global time, so the clock reads 0 at this moment.
    m_clock.m_offset = -PTimeController::GetGlobalTime();
    m_start = start;
    m_end = end;
    m_current = start;
    return true;
}

void ScriptCamera::Play(bool loop, int32_t startFrame) {
    if (m_clip == nullptr) return;
    // For a clip already playing only the loop flag changes; its position stays.
    if (!m_playing) {
        const float global = PTimeController::GetGlobalTime();
        if (startFrame != 0) {
            // The clip moves by the start frame on the clock's own reading.
            m_clock.m_offset = m_clock.getTime() - float(startFrame) / 60.0f + m_start - global;
        } else {
            // Resumes where the clip stood, or begins again once the end was reached: stopped at 2
            // seconds of 5, the clock reads 2 again.
            const float from = m_current >= m_end ? m_start : m_current;
            m_clock.m_offset = from - global;
        }
    }
    m_playing = true;
    m_loop = loop;
}

void ScriptCamera::Update() {
    if (!m_playing || m_clip == nullptr) return;
    m_current = m_clock.getTime();
    if (m_current >= m_end) {
        if (m_loop) {
            m_current = m_start;
            // Restarts exactly at the start; time that ran past the end is dropped.
            m_clock.m_offset = m_start - PTimeController::GetGlobalTime();
        } else {
            m_current = m_end;
            // The code below still runs for this last frame, so the camera comes to rest on the
            // end pose.
            m_playing = false;
        }
    }
    // Rounds down to a whole frame: 0.99 seconds is 59.4, so frame 59.
    const int32_t frame = int32_t(m_current * 60.0f);
    m_frame.Set(frame);
    // At the normal speed the clip holds one key a frame; slowed, it is evaluated.
    const bool byKey = CGameControl::GetTimeScale() == 1.0f;
    // Without channels, or when a value is refused, the camera stands at the origin given to
    // Setup, unrotated.
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (m_position != nullptr) ChannelValue(m_position, byKey, frame, m_current, position);
    if (m_rotation != nullptr) ChannelValue(m_rotation, byKey, frame, m_current, rotation);
    if (m_fieldOfViewChannel != nullptr) {
        // Begins with the current angle, which also stays when the clip's value is refused.
        float fieldOfView[4] = {m_fieldOfView, 0.0f, 0.0f, 0.0f};
        // A view needs an angle between 0 and a half turn.
        if (ChannelValue(m_fieldOfViewChannel, byKey, frame, m_current, fieldOfView) && fieldOfView[0] > 0.0f &&
            fieldOfView[0] < 3.14159f)
            m_fieldOfView = fieldOfView[0];
    }
    for (int32_t i = 0; i < 3; ++i) position[i] += m_origin[i];
    Vectormath::Aos::Matrix4 matrix;
    vor::zodiv::QuatToMatrix(&matrix, rotation, position);
    m_matrix.setMatrix(matrix);
}

void ScriptCamera::Stop() {
    m_playing = false;
    m_rotation = nullptr;
    m_position = nullptr;
    m_fieldOfViewChannel = nullptr;
}

void ScriptCamera::StopIfAnim(const char* name) {
    // A hash of 0 means no package name was set, and then nothing matches.
    if (m_nameHash != 0 && m_nameHash == vor::CalcNameHash(name)) Stop();
}

void ScriptCamera::Attach(Zodiv::PCameraPerspective* camera) {
    if (camera == nullptr || m_attached == camera) return;
    // Gives the former camera its own matrix back before m_previousMatrix is overwritten.
    Detach();
    m_attached = camera;
    m_previousMatrix = camera->m_localToWorldMatrix;
    // The camera borrows this matrix until Detach, and the saved one must still exist by then.
    camera->m_localToWorldMatrix = &m_matrix;
    if (!m_everAttached) m_fieldOfView = ATTACHED_FIELD_OF_VIEW;
    m_everAttached = true;
}

void ScriptCamera::Detach() {
    if (m_attached == nullptr) return;
    // Whoever took the camera since keeps it.
    if (m_attached->m_localToWorldMatrix == &m_matrix) m_attached->m_localToWorldMatrix = m_previousMatrix;
    m_attached = nullptr;
    m_previousMatrix = nullptr;
}

void ScriptCamera::ApplyToCamera() const {
    if (m_attached == nullptr) return;
    m_attached->m_FOV = m_fieldOfView;
    // The projection is computed from the angle, so a new angle shows only after this call.
    m_attached->updateProjectionMatrix();
}
