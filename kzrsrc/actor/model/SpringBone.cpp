/*
 * Lets points chase the animated world positions of their bones as damped springs and writes the
 * result back as displaced, scaled palette matrices. Setup creates the points and makes the object
 * ready; Resume must then set it running, or Step returns at once. The first running step after
 * Setup or RequestReset puts the points on their targets, later ones integrate, and both end with
 * the box clamp and the matrix write. Palette entries are input and output alike, so they must
 * hold the animated pose again before the next step.
 */
#include "SpringBone.h"

#include <algorithm>
#include <new>

#include "SwingChain.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// k (1 + v (2u - 1)): uniform between k (1 - v) and k (1 + v).
float SpringVary(float value, float variation) {
    // Without variation no random number is drawn; a value of 0.2 with variation 0.5 comes out
    // between 0.1 and 0.3.
    if (!(variation > 0.0f)) return value;
    const float u = float(platform::win32::rand()) / 32767.0f;
    return value + value * variation * (2.0f * u - 1.0f);
}

}  // namespace

CSpringParams DefaultSpringParams() {
    CSpringParams params = {};
    params.m_stiffness = 0.2f;
    params.m_damping = 0.5f;
    for (int32_t i = 0; i < 3; ++i) {
        params.m_box[2 * i] = -2.0f;
        params.m_box[2 * i + 1] = 2.0f;
        params.m_scale[i] = 1.0f;
    }
    return params;
}

// m_params points into the object itself, so a memberwise copy would refer to the other object's
// defaults.
CSpringBone::CSpringBone() : m_defaultParams(DefaultSpringParams()) { m_params = &m_defaultParams; }

CSpringBone::~CSpringBone() { Release(); }

void CSpringBone::Setup(const int16_t* bones, int32_t count) {
    // A second Setup is refused because the first one moved the state on.
    if (m_state != STATE_CREATED || bones == nullptr || count <= 0) return;
    m_points = new (std::nothrow) Point[size_t(count)];
    if (m_points == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        m_points[i].m_position = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        m_points[i].m_velocity = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        m_points[i].m_bone = uint16_t(bones[i]);
    }
    m_pointCount = uint16_t(count);
    m_state = STATE_READY;
    m_resetRequest = 1;
}

void CSpringBone::Release() {
    delete[] m_points;
    m_points = nullptr;
    m_pointCount = 0;
    // Neither Setup nor Resume accepts this state, so a released object stays out of use.
    m_state = STATE_NONE;
}

void CSpringBone::Step(Zodiv::PMatrix4* local, Matrix4* palette, const Zodiv::PMatrix4* bind, const int32_t* parents,
                       uint32_t jointCount, const float position[3], const float rotation[3]) {
    if (m_state != STATE_RUNNING || m_pointCount == 0 || palette == nullptr) return;
    const int32_t first = m_points[0].m_bone;
    if (uint32_t(first) >= jointCount) return;
    const int32_t parent = parents != nullptr && parents[first] >= 0 && uint32_t(parents[first]) < jointCount
                               ? parents[first]
                               : -1;
    // The first bone starts from its bind pose under its parent's current pose.
    const Matrix4& above = SwingJointOf(palette, parent, jointCount);
    if (bind != nullptr) palette[first] = above * Matrix4(bind[first]);
    Matrix4 parentInverse = Matrix4::identity();
    // Taken before the write-back, which may move the very matrix that above refers to.
    if (local != nullptr) parentInverse = inverse(above);
    const Matrix4 world = Matrix4::translation(Vector3(position[0], position[1], position[2])) * SwingRotation(rotation);
    const CSpringParams& params = *m_params;

    if (m_resetRequest != 0) {
        for (int32_t i = 0; i < m_pointCount; ++i) {
            Point& point = m_points[i];
            point.m_position = Vector4((world * SwingJointOf(palette, point.m_bone, jointCount)).getTranslation(), 1.0f);
            point.m_velocity = Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        }
        m_resetRequest = 0;
    } else {
        // One draw per step serves all the points, so they vary together.
        const float k = SpringVary(params.m_stiffness, params.m_stiffnessVariation);
        const float c = SpringVary(params.m_damping, params.m_dampingVariation);
        for (int32_t i = 0; i < m_pointCount; ++i) {
            Point& point = m_points[i];
            const Vector3 target = (world * SwingJointOf(palette, point.m_bone, jointCount)).getTranslation();
            // The order is damp, move, then accelerate. With stiffness 0.2 and damping 0.5, a
            // resting point 10 from its target first only gains velocity 2; the next step halves
            // that to 1, moves by 1 and adds 1.8 for the remaining 9.
            point.m_velocity *= c;
            point.m_position = Vector4(point.m_position.getXYZ() + point.m_velocity.getXYZ(), 1.0f);
            point.m_velocity += Vector4(target - point.m_position.getXYZ(), 0.0f) * k;
            point.m_velocity.setW(1.0f);
        }
    }

    for (int32_t i = 0; i < m_pointCount; ++i) {
        Point& point = m_points[i];
        if (uint32_t(point.m_bone) >= jointCount) continue;
        const Matrix4 boneWorld = world * palette[point.m_bone];
        Vector4 l = inverse(boneWorld) * point.m_position;
        bool clamped = false;
        for (int32_t axis = 0; axis < 3; ++axis) {
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires.
            const float v = std::clamp(l[axis], params.m_box[2 * axis], std::max(params.m_box[2 * axis], params.m_box[2 * axis + 1]));
            if (v != l[axis]) clamped = true;
            l[axis] = v;
        }
        // An unclamped point keeps its exact position instead of one rounded by the trip through
        // bone space.
        if (clamped) point.m_position = Vector4((boneWorld * Vector4(l.getXYZ(), 1.0f)).getXYZ(), 1.0f);
        Matrix4& entry = palette[point.m_bone];
        const Vector3 offset = boneWorld.getUpper3x3() * l.getXYZ();
        entry.setTranslation(entry.getTranslation() + offset);
        // Scaling on the right acts along the bone's own axes and leaves its translation alone.
        entry = entry * Matrix4::scale(Vector3(params.m_scale[0], params.m_scale[1], params.m_scale[2]));
    }
    if (local != nullptr) local[first] = parentInverse * palette[first];
}
