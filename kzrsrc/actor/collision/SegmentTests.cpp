/*
 * Finds where two segments, or a segment and a point, come nearest, by solving for a parameter
 * along each and clamping it to 0..1. The capsule test reduces to the segment test and a
 * comparison with the summed radii. Nothing is kept between calls.
 */
#include "SegmentTests.h"

#include <algorithm>

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

float SegmentClosestPoints(const Vector4& startA, const Vector4& endA, const Vector4& startB, const Vector4& endB,
                           Vector4* pointA, Vector4* pointB, float* s, float* t, float* distance) {
    const Vector3 p1 = startA.getXYZ(), p2 = startB.getXYZ();
    const Vector3 d1 = endA.getXYZ() - p1, d2 = endB.getXYZ() - p2, r = p1 - p2;
    const float a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
    float sa = 0.0f, tb = 0.0f;
    if (a <= 0.0f && e <= 0.0f) {
        // Two points.
    } else if (a <= 0.0f) {
        // With A a single point, t is the projection of r on B.
        tb = Clamp01(f / e);
    } else {
        const float c = dot(d1, r);
        if (e <= 0.0f) {
            sa = Clamp01(-c / a);
        } else {
            const float b = dot(d1, d2), denom = a * e - b * b;
            // Parallel segments: any s will do; take the start of A.
            sa = denom > 0.0f ? Clamp01((b * f - c * e) / denom) : 0.0f;
            tb = (b * sa + f) / e;
            // A nearest point past an end of B is pinned to that end and s is solved again for it:
            // t = 1.4 becomes 1, and s becomes (b - c) / a.
            if (tb < 0.0f) {
                tb = 0.0f;
                sa = Clamp01(-c / a);
            } else if (tb > 1.0f) {
                tb = 1.0f;
                sa = Clamp01((b - c) / a);
            }
        }
    }
    const Vector3 c1 = p1 + d1 * sa, c2 = p2 + d2 * tb;
    const float d = length(c1 - c2);
    if (pointA) *pointA = Vector4(c1, 1.0f);
    if (pointB) *pointB = Vector4(c2, 1.0f);
    if (s) *s = sa;
    if (t) *t = tb;
    if (distance) *distance = d;
    return d;
}

bool CapsuleDistanceTest(const CCapsule& a, const CCapsule& b, Vector4* pointA, Vector4* pointB, float* s, float* t,
                         float* distance) {
    const float d = SegmentClosestPoints(a.m_start, a.m_end, b.m_start, b.m_end, pointA, pointB, s, t, distance);
    // Touching capsules count as a hit, and so does a NaN distance, because the comparison is
    // negated.
    return !(d > a.m_radius + b.m_radius);
}

void ClosestPointOnSegment(Vector4& out, const Vector4& start, const Vector4& end, const Vector4& point) {
    const Vector3 a = start.getXYZ(), d = end.getXYZ() - a;
    const float dd = dot(d, d);
    // A segment of zero length gives its start.
    const float t = dd > 0.0f ? Clamp01(dot(point.getXYZ() - a, d) / dd) : 0.0f;
    out = Vector4(a + d * t, 1.0f);
}
