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

// One entry of the lookup table: a segment and the parameter within it, with a rotation stored as
// quaternion x, y, z, w.
ZODIV_CONCRETE_CLASS(PSplineDistanceSample, PBase) {
    ZODIV_MEMBER(m_segmentIndex);
    ZODIV_MEMBER(m_t);
    ZODIV_MEMBER(m_reserved);
    ZODIV_MEMBER(m_rotation);
}

// The samples in m_distanceTable are taken as equally spaced over m_totalLength, so the two belong
// together and must be replaced together. Changing control points, tension or looping makes both
// stale.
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

// The evaluation is written once here, inline, so that the distance queries
// run it without calls; the members below hand it out.

// Zero for a vector without length, where the frame has no direction.
inline Vector3 SafeNormalize(const Vector3& v) {
    const float length = Vectormath::Aos::length(v);
    return length > 0.0f ? v * (1.0f / length) : Vector3(0.0f);
}

// The tangent through a point from its two neighbours: a unit direction
// scaled by (1 - tension), zero where the neighbours coincide.
inline Vector3 TangentBetween(const Vector3& before, const Vector3& after, float tension) {
    // The half cancels out in the division below and only the direction survives. With neighbours
    // 4 apart and tension 0.25, d has length 2 and the result has length 0.75.
    const Vector3 d = (after - before) * 0.5f;
    const float length = Vectormath::Aos::length(d);
    if (length == 0.0f) return Vector3(0.0f);
    return d * ((1.0f - tension) / length);
}

// Neighbour indices are taken in 64 bits: a segment index near either end of
// the 32-bit range (a loaded table's, a script's) must not overflow.
inline Vector3 FetchPoint(const PSpline& spline, int64_t index) {
    const uint32_t count = spline.m_controlPoints.getCount();
    if (count == 0) return Vector3(0.0f);
    const Vector3* points = spline.m_controlPoints.getData();
    if (spline.m_isLoop) {
        // The wrapped value of -1 modulo the count is not the last index in general: 4294967295 %
        // 3 is 0, not 2. So the point before the first needs its own case.
        if (index == -1) return points[count - 1];
        return points[uint32_t(index) % count];
    }
    if (count == 1) return points[0];  // no neighbour to mirror through
    // An open curve gets an imagined point past each end by mirroring. With the first two points
    // at 1 and 3 the one before them is at -1, so the end tangent follows the first chord.
    if (index < 0) return points[0] * 2.0f - points[1];
    if (uint64_t(index) < count) return points[index];
    return points[count - 1] * 2.0f - points[count - 2];
}

// Gathers the four points a segment depends on: its two ends and one neighbour on either side.
// Segment 1 reads points 0 to 3, so moving one point can change up to four segments.
inline PSpline::Segment ReadSegment(const PSpline& spline, int64_t segment) {
    const Vector3 before = FetchPoint(spline, segment - 1);
    PSpline::Segment s;
    s.m_start = FetchPoint(spline, segment);
    s.m_end = FetchPoint(spline, segment + 1);
    const Vector3 after = FetchPoint(spline, segment + 2);
    s.m_startTangent = TangentBetween(before, s.m_end, spline.m_tension);
    s.m_endTangent = TangentBetween(s.m_start, after, spline.m_tension);
    s.m_chord = Vectormath::Aos::length(s.m_end - s.m_start);
    return s;
}

inline Vector3 HermitePoint(const PSpline::Segment& s, float t) {
    // The Hermite weights: at t = 0 only the start counts, at t = 1 only the end, and at 0.5 they
    // are 0.5, 0.125, 0.5 and -0.125. The tangents carry no distance of their own, so the chord
    // length scales them to the size of the segment.
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    return s.m_start * h00 + s.m_startTangent * (h10 * s.m_chord) + s.m_end * h01 + s.m_endTangent * (h11 * s.m_chord);
}

}  // namespace

Vector3 PSpline::getControlPoint(int32_t index) const { return FetchPoint(*this, index); }

// The same value as the start tangent of the segment with this index.
Vector3 PSpline::getTangent(int32_t index) const {
    return TangentBetween(FetchPoint(*this, int64_t(index) - 1), FetchPoint(*this, int64_t(index) + 1), m_tension);
}

PSpline::Segment PSpline::getSegment(int32_t segment) const { return ReadSegment(*this, segment); }

Vector3 PSpline::Segment::point(float t) const { return HermitePoint(*this, t); }

// A forward difference over 0.01 of the parameter, not the derivative. At t = 1 it looks at 1.01,
// which continues the same cubic beyond the segment's end rather than entering the next one.
Vector3 PSpline::Segment::direction(float t) const {
    return SafeNormalize(HermitePoint(*this, t + 0.01f) - HermitePoint(*this, t));
}

Vector3 PSpline::getSegmentPoint(int32_t segment, float t) const { return HermitePoint(ReadSegment(*this, segment), t); }

Vector3 PSpline::getSegmentDirection(int32_t segment, float t) const { return getSegment(segment).direction(t); }

// A loop has one more segment, from the last point back to the first: four points give four
// segments looped and three open.
uint32_t PSpline::getSegmentCount() const {
    const uint32_t count = m_controlPoints.getCount();
    if (count < 2) return 0;
    return m_isLoop ? count : count - 1;
}

// Measures three straight chords, cut at t = 1/3 and 2/3. Chords cut corners, so apart from
// rounding the result is never longer than the curve itself.
float PSpline::lengthOfSegment(uint32_t segment) const {
    if (m_controlPoints.getCount() < 2) return 0.0f;
    const Segment s = ReadSegment(*this, int32_t(segment));
    const Vector3 a = s.m_start;
    const Vector3 b = HermitePoint(s, 0.33333334f);
    const Vector3 c = HermitePoint(s, 0.6666667f);
    const Vector3 d = s.m_end;
    return Vectormath::Aos::length(b - a) + Vectormath::Aos::length(c - b) + Vectormath::Aos::length(d - c);
}

// Measured anew on each call from the control points; it does not read m_totalLength.
float PSpline::approxLength() const {
    float total = 0.0f;
    const uint32_t segments = getSegmentCount();
    for (uint32_t i = 0; i < segments; ++i) total += lengthOfSegment(i);
    return total;
}

// Turns a distance into a place between two neighbouring samples and blends what they give. The
// results are in the spline's local space; direction and rotationColumn0 may be null when not
// wanted.
void PSpline::lookUp(float distance, Vector3* position, Vector3* direction, Vector3* rotationColumn0) const {
    const uint32_t n = m_distanceTable.getCount();
    // Without a table the distance is ignored and the start of the first segment answers.
    if (n == 0) {
        const Segment first = ReadSegment(*this, 0);
        *position = HermitePoint(first, 0.0f);
        if (direction) *direction = first.direction(0.0f);
        if (rotationColumn0) *rotationColumn0 = Vector3::xAxis();
        return;
    }
    // Outside the curve (or on a curve of no length) the nearest sample answers.
    float s = m_totalLength > 0.0f ? distance / m_totalLength * float(n) : 0.0f;
    // Written as a negation so that a NaN also ends at 0; a plain s < 0 test would let it through.
    if (!(s > 0.0f)) s = 0.0f;
    // With 10 samples over a length of 20, distance 5 gives s = 2.5, so i = 2, j = 3 and f = 0.5.
    // The conversion happens only below n - 1, which keeps a huge s from overflowing. From there
    // on i and j are both the last sample.
    const uint32_t i = s < float(n - 1) ? uint32_t(s) : n - 1;
    const uint32_t j = i + 1 < n ? i + 1 : i;
    float f = s - float(i);
    // Above 1 only past the last sample, where both ends of the blend are the same.
    if (f > 1.0f) f = 1.0f;
    const PSplineDistanceSample& a = m_distanceTable[i];
    const PSplineDistanceSample& b = m_distanceTable[j];
    // Each sample's segment is read once for its point and its direction.
    const Segment segmentA = ReadSegment(*this, int32_t(a.m_segmentIndex));
    const Segment segmentB = ReadSegment(*this, int32_t(b.m_segmentIndex));
    const Vector3 pointA = HermitePoint(segmentA, a.m_t), pointB = HermitePoint(segmentB, b.m_t);
    *position = pointA * (1.0f - f) + pointB * f;
    if (direction) {
        const Vector3 towardsA = SafeNormalize(HermitePoint(segmentA, a.m_t + 0.01f) - pointA);
        const Vector3 towardsB = SafeNormalize(HermitePoint(segmentB, b.m_t + 0.01f) - pointB);
        *direction = towardsA * (1.0f - f) + towardsB * f;
    }
    if (rotationColumn0) {
        const Quat qa(a.m_rotation[0], a.m_rotation[1], a.m_rotation[2], a.m_rotation[3]);
        const Quat qb(b.m_rotation[0], b.m_rotation[1], b.m_rotation[2], b.m_rotation[3]);
        Quat q;
        Slerp(&q, f, &qa, &qb, 0.999f);
        // Only the first column of the quaternion's rotation matrix is worked out, which is all
        // the caller needs. The identity (0, 0, 0, 1) gives the x axis.
        const float x = q.getX(), y = q.getY(), z = q.getZ(), w = q.getW();
        *rotationColumn0 = Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    }
}

// Without a matrix the local space of the curve is taken as world space.
Matrix4 PSpline::getWorldMatrix() const {
    return m_localToWorldMatrix ? m_localToWorldMatrix->getMatrix4() : Matrix4::identity();
}

// Writes the translation column only; the rotation already in the matrix is kept.
void PSpline::getSplinePoint(float distance, Matrix4& matrix) const {
    Vector3 position;
    lookUp(distance, &position, nullptr, nullptr);
    const Vector4 world = getWorldMatrix() * Vector4(position, 1.0f);
    matrix.setElem(3, 0, world.getX());
    matrix.setElem(3, 1, world.getY());
    matrix.setElem(3, 2, world.getZ());
}

void PSpline::getSplinePointAndRotation(float distance, Matrix4& matrix, bool keepUpright) const {
    // Only the rotation's first column reaches the frame, and only a free one.
    Vector3 position, direction, rotationColumn0;
    lookUp(distance, &position, &direction, keepUpright ? nullptr : &rotationColumn0);
    const Matrix4 world = getWorldMatrix();
    // Directions go through the upper 3x3 part alone, so the translation cannot shift them; the
    // position below is transformed with w = 1 to receive it.
    const Matrix3 r = world.getUpper3x3();
    const Vector3 t = r * direction;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    Vector3 x, y, z;
    if (keepUpright) {
        // The y axis stays world up and z is the travel direction flattened to the ground. For t =
        // (0.6, 0.8, 0), x becomes (0, 0, -1) and z becomes (1, 0, 0).
        x = SafeNormalize(Vectormath::Aos::cross(up, t));
        z = SafeNormalize(Vectormath::Aos::cross(x, up));
        y = up;
    } else {
        const Vector3 side = r * rotationColumn0;  // first column of R times the rotation
        // The side vector need not be at right angles to the curve: y is taken perpendicular to
        // both, and x is then rebuilt from y and t.
        y = SafeNormalize(Vectormath::Aos::cross(t, side));
        x = SafeNormalize(Vectormath::Aos::cross(y, t));
        z = t;
    }
    const Vector4 at = world * Vector4(position, 1.0f);
    matrix = Matrix4(Vector4(x, 0.0f), Vector4(y, 0.0f), Vector4(z, 0.0f), Vector4(at.getX(), at.getY(), at.getZ(), 1.0f));
}

}  // namespace Zodiv::PGameplay
