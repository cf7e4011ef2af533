// Splines: Hermite segments through control points and the equal-distance lookup.
#include "Gameplay/ZodivSpline.h"

#include <cmath>

#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingMatrixArgument.h"

namespace Zodiv::PGameplay {

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

ZODIV_CONCRETE_CLASS(PSplineDistanceSample, PBase) {
    ZODIV_MEMBER(m_segmentIndex);
    ZODIV_MEMBER(m_t);
    ZODIV_MEMBER(m_reserved);
    ZODIV_MEMBER(m_rotation);
}

ZODIV_CONCRETE_CLASS(PSpline, PBase) {
    ZODIV_MEMBER(m_controlPoints, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_eulers, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_localToWorldMatrix, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_isLoop, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_tension, PCLASSMEMBER_READ_ONLY);
    // Written with the curve by its writer, which measures it.
    ZODIV_MEMBER(m_totalLength, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_distanceTable, PCLASSMEMBER_HIDDEN);
    ZODIV_SCRIPT_METHOD(approxLength);
    ZODIV_SCRIPT_METHOD(getLength);
    ZODIV_SCRIPT_METHOD(lengthOfSegment);
    ZODIV_SCRIPT_METHOD(getIsLooped);
    ZODIV_SCRIPT_METHOD(getControlPointCount);
    ZODIV_SCRIPT_METHOD(getSegmentCount);
    ZODIV_SCRIPT_METHOD(getSplinePointAndRotation);
    ZODIV_SCRIPT_METHOD(getSplinePoint);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

namespace {

// Zero for a vector without length, where the frame has no direction.
Vector3 SafeNormalize(const Vector3& v) {
    const float length = Vectormath::Aos::length(v);
    return length > 0.0f ? v / length : Vector3(0.0f);
}

}  // namespace

Vector3 PSpline::getControlPoint(int32_t index) const {
    const uint32_t count = m_controlPoints.getCount();
    if (count == 0) return Vector3(0.0f);
    const Vector3* points = m_controlPoints.getData();
    if (m_isLoop) {
        if (index == -1) return points[count - 1];
        return points[uint32_t(index) % count];
    }
    if (count == 1) return points[0];  // no neighbour to mirror through
    if (index < 0) return points[0] * 2.0f - points[1];
    if (uint32_t(index) < count) return points[index];
    return points[count - 1] * 2.0f - points[count - 2];
}

Vector3 PSpline::getTangent(int32_t index) const {
    const Vector3 d = (getControlPoint(index + 1) - getControlPoint(index - 1)) / 2.0f;
    const float length = Vectormath::Aos::length(d);
    if (length == 0.0f) return Vector3(0.0f);
    return d * ((1.0f - m_tension) / length);
}

Vector3 PSpline::getSegmentPoint(int32_t segment, float t) const {
    const Vector3 p0 = getControlPoint(segment);
    const Vector3 p1 = getControlPoint(segment + 1);
    const Vector3 m1 = getTangent(segment);
    const Vector3 m2 = getTangent(segment + 1);
    const float chord = Vectormath::Aos::length(p1 - p0);
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    return p0 * h00 + m1 * (h10 * chord) + p1 * h01 + m2 * (h11 * chord);
}

Vector3 PSpline::getSegmentDirection(int32_t segment, float t) const {
    return SafeNormalize(getSegmentPoint(segment, t + 0.01f) - getSegmentPoint(segment, t));
}

uint32_t PSpline::getSegmentCount() const {
    const uint32_t count = m_controlPoints.getCount();
    if (count < 2) return 0;
    return m_isLoop ? count : count - 1;
}

float PSpline::lengthOfSegment(uint32_t segment) const {
    if (m_controlPoints.getCount() < 2) return 0.0f;
    const int32_t i = int32_t(segment);
    const Vector3 a = getControlPoint(i);
    const Vector3 b = getSegmentPoint(i, 0.33333334f);
    const Vector3 c = getSegmentPoint(i, 0.6666667f);
    const Vector3 d = getControlPoint(i + 1);
    return Vectormath::Aos::length(b - a) + Vectormath::Aos::length(c - b) + Vectormath::Aos::length(d - c);
}

float PSpline::approxLength() const {
    float total = 0.0f;
    const uint32_t segments = getSegmentCount();
    for (uint32_t i = 0; i < segments; ++i) total += lengthOfSegment(i);
    return total;
}

void PSpline::lookUp(float distance, Vector3* position, Vector3* direction, Matrix3* rotation) const {
    const uint32_t n = m_distanceTable.getCount();
    if (n == 0) {
        *position = getSegmentPoint(0, 0.0f);
        *direction = getSegmentDirection(0, 0.0f);
        *rotation = Matrix3::identity();
        return;
    }
    // Outside the curve (or on a curve of no length) the nearest sample answers.
    float s = m_totalLength > 0.0f ? distance / m_totalLength * float(n) : 0.0f;
    if (!(s > 0.0f)) s = 0.0f;
    const uint32_t i = s < float(n - 1) ? uint32_t(s) : n - 1;
    const uint32_t j = i + 1 < n ? i + 1 : i;
    float f = s - float(i);
    if (f > 1.0f) f = 1.0f;
    const PSplineDistanceSample& a = m_distanceTable[i];
    const PSplineDistanceSample& b = m_distanceTable[j];
    const int32_t segmentA = int32_t(a.m_segmentIndex), segmentB = int32_t(b.m_segmentIndex);
    *position = getSegmentPoint(segmentA, a.m_t) * (1.0f - f) + getSegmentPoint(segmentB, b.m_t) * f;
    *direction = getSegmentDirection(segmentA, a.m_t) * (1.0f - f) + getSegmentDirection(segmentB, b.m_t) * f;
    const Quat qa(a.m_rotation[0], a.m_rotation[1], a.m_rotation[2], a.m_rotation[3]);
    const Quat qb(b.m_rotation[0], b.m_rotation[1], b.m_rotation[2], b.m_rotation[3]);
    Quat q;
    Slerp(&q, f, &qa, &qb, 0.999f);
    *rotation = Matrix3(q);
}

Matrix4 PSpline::getWorldMatrix() const {
    return m_localToWorldMatrix ? m_localToWorldMatrix->getMatrix4() : Matrix4::identity();
}

void PSpline::getSplinePoint(float distance, Matrix4& matrix) const {
    Vector3 position, direction;
    Matrix3 rotation;
    lookUp(distance, &position, &direction, &rotation);
    const Vector4 world = getWorldMatrix() * Vector4(position, 1.0f);
    matrix.setElem(3, 0, world.getX());
    matrix.setElem(3, 1, world.getY());
    matrix.setElem(3, 2, world.getZ());
}

void PSpline::getSplinePointAndRotation(float distance, Matrix4& matrix, bool keepUpright) const {
    Vector3 position, direction;
    Matrix3 rotation;
    lookUp(distance, &position, &direction, &rotation);
    const Matrix4 world = getWorldMatrix();
    const Matrix3 r = world.getUpper3x3();
    const Vector3 t = r * direction;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Vector3 x, y, z;
    if (keepUpright) {
        x = SafeNormalize(Vectormath::Aos::cross(up, t));
        z = SafeNormalize(Vectormath::Aos::cross(x, up));
        y = up;
    } else {
        const Vector3 side = (r * rotation).getCol0();
        y = SafeNormalize(Vectormath::Aos::cross(t, side));
        x = SafeNormalize(Vectormath::Aos::cross(y, t));
        z = t;
    }
    const Vector4 at = world * Vector4(position, 1.0f);
    matrix = Matrix4(Vector4(x, 0.0f), Vector4(y, 0.0f), Vector4(z, 0.0f), Vector4(at.getX(), at.getY(), at.getZ(), 1.0f));
}

}  // namespace Zodiv::PGameplay
