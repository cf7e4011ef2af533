// Spline frames at a distance: PSpline::getSplinePointAndRotation beside the
// same work written as a plain loop over raw arrays (control point fetch with
// phantom ends, each sample's segment read once for its point and direction,
// Hermite evaluation, slerp of the two samples, the frame's cross products).
// Goal: the spline within 1.3 times the plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Gameplay/ZodivSpline.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivGameplayWriter.h"

namespace {

using namespace Vectormath::Aos;
using Zodiv::PGameplay::PSpline;
using Zodiv::PGameplay::PSplineDistanceSample;

// A winding open curve of 12 points with a 256-sample table, placed by a turn and a shift.
struct Curve {
    // The spline points at the world matrix inside the same object, so a Curve must not be copied
    // or moved: the copy's spline would still use the first one's matrix.
    PSpline spline;
    Zodiv::PWorldMatrix world;
    Curve() {
        spline.m_controlPoints.resize(12);
        for (uint32_t i = 0; i < 12; ++i)
            spline.m_controlPoints[i] = Vector3(float(i) * 2.0f, std::sin(float(i)) * 1.5f, std::cos(float(i) * 0.7f) * 3.0f);
        spline.m_tension = 0.2f;
        // Built after the points and the tension are set, because the samples are taken from the
        // curve they define.
        zodivtools::BuildSplineDistanceTable(spline, 256);
        world.setMatrix(Matrix4(Matrix3::rotationY(0.4f), Vector3(1.0f, 2.0f, 3.0f)));
        spline.m_localToWorldMatrix = &world;
    }
};

// ---- The plain loop: the same arithmetic on raw floats ----

struct V {
    float x, y, z;
};
inline V Add(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V Mul(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Len(V a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline V Norm(V a) {
    const float l = Len(a);
    return l > 0.0f ? Mul(a, 1.0f / l) : V{0, 0, 0};
}
inline V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// One segment read once: ends, chord-scaled tangents' parts and chord.
struct Seg {
    V p0, p1, m1, m2;
    float chord;
    // Hermite blend of the ends and the chord-scaled tangents. It gives p0 at t = 0 and p1 at t =
    // 1; at t = 0.5 the ends weigh 0.5 each and the tangents 0.125 and -0.125 times the chord.
    V point(float t) const {
        const float t2 = t * t, t3 = t2 * t;
        return Add(Add(Mul(p0, 2 * t3 - 3 * t2 + 1), Mul(m1, (t3 - 2 * t2 + t) * chord)),
                   Add(Mul(p1, -2 * t3 + 3 * t2), Mul(m2, (t3 - t2) * chord)));
    }
};

struct Plain {
    const V* points;
    int32_t count;
    float tension;
    // An index outside the array gives a phantom point, the end mirrored from its neighbour: x
    // values 0 and 2 at the start give -2. At least two points are needed.
    V fetch(int32_t k) const {
        if (k < 0) return Sub(Mul(points[0], 2.0f), points[1]);
        if (k < count) return points[k];
        return Sub(Mul(points[count - 1], 2.0f), points[count - 2]);
    }
    // The tangent has the direction from one neighbour to the other and length 1 - tension, 0.8
    // for the curve here. Coinciding neighbours give zero instead of a division by zero.
    V tangent(V before, V after) const {
        const V d = Mul(Sub(after, before), 0.5f);
        const float l = Len(d);
        return l == 0.0f ? V{0, 0, 0} : Mul(d, (1.0f - tension) / l);
    }
    Seg segment(int32_t i) const {
        const V before = fetch(i - 1), p0 = fetch(i), p1 = fetch(i + 1), after = fetch(i + 2);
        return {p0, p1, tangent(before, p1), tangent(p0, after), Len(Sub(p1, p0))};
    }
};

// Finds the two table samples around the distance, blends their points, directions and rotations,
// and builds a frame from the result, written to out as 16 floats in column order.
void PlainFrame(const Plain& curve, const PSplineDistanceSample* table, uint32_t n, float total, const float* m,
                float distance, float* out) {
    // Distance in units of table samples: with 256 samples, half the length gives 128.
    float s = distance / total * float(n);
    // Written as a negated test so that a NaN, as from 0 / 0 on a curve of no length, also becomes
    // 0.
    if (!(s > 0.0f)) s = 0.0f;
    // Past the last sample both indices stay on it. At the full length s is 256, so i and j are
    // both 255 and f is 1.
    const uint32_t i = s < float(n - 1) ? uint32_t(s) : n - 1, j = i + 1 < n ? i + 1 : i;
    const float f = std::fmin(s - float(i), 1.0f);
    const PSplineDistanceSample &a = table[i], &b = table[j];
    const Seg sa = curve.segment(int32_t(a.m_segmentIndex)), sb = curve.segment(int32_t(b.m_segmentIndex));
    const V pa = sa.point(a.m_t), pb = sb.point(b.m_t);
    const V p = Add(Mul(pa, 1 - f), Mul(pb, f));
    const V d = Add(Mul(Norm(Sub(sa.point(a.m_t + 0.01f), pa)), 1 - f), Mul(Norm(Sub(sb.point(b.m_t + 0.01f), pb)), f));
    // Slerp with tolerance 0.999, not renormalised.
    float q0[4] = {a.m_rotation[0], a.m_rotation[1], a.m_rotation[2], a.m_rotation[3]};
    const float* q1 = b.m_rotation;
    float c = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // A quaternion and its negative are the same rotation, so flipping one makes the blend take
    // the shorter arc.
    if (c < 0) {
        c = -c;
        for (float& e : q0) e = -e;
    }
    float w0 = 1 - f, w1 = f;
    // For nearly equal rotations the sine is close to zero, so the linear weights above are kept
    // and the division is avoided.
    if (c < 0.999f) {
        const float angle = std::acos(c), k = 1.0f / std::sin(angle);
        w0 = std::sin((1 - f) * angle) * k;
        w1 = std::sin(f * angle) * k;
    }
    const float x = q0[0] * w0 + q1[0] * w1, y = q0[1] * w0 + q1[1] * w1, z = q0[2] * w0 + q1[2] * w1,
                w = q0[3] * w0 + q1[3] * w1;
    // The first column of the quaternion's rotation matrix, its turned x axis; the identity gives
    // (1, 0, 0).
    const V r0 = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    // R (the placement's 3x3, columns m[0..2], m[4..6], m[8..10]) applied.
    const auto rotate = [&](V v) {
        return V{m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z};
    };
    const V t = rotate(d), side = rotate(r0);
    // Two cross products make ay and ax perpendicular to the direction. Only these two are
    // normalised; t enters the frame with its blended length.
    const V ay = Norm(Cross(t, side)), ax = Norm(Cross(ay, t));
    const V at = Add(rotate(p), V{m[12], m[13], m[14]});
    const float frame[16] = {ax.x, ax.y, ax.z, 0, ay.x, ay.y, ay.z, 0, t.x, t.y, t.z, 0, at.x, at.y, at.z, 1};
    for (int e = 0; e < 16; ++e) out[e] = frame[e];
}

void BM_SplinePointAndRotation(benchmark::State& state) {
    Curve curve;
    const float length = curve.spline.getLength();
    Matrix4 frame;
    float d = 0.0f;
    for (auto _ : state) {
        curve.spline.getSplinePointAndRotation(d, frame, false);
        benchmark::DoNotOptimize(frame);
        // Both benchmarks walk the same distances, 0.37 apart, and restart once the length is
        // reached. The last step may pass the end, where the lookup stays on the last sample.
        d = d < length ? d + 0.37f : 0.0f;
    }
}
BENCHMARK(BM_SplinePointAndRotation);

void BM_PlainHermiteAndSlerp(benchmark::State& state) {
    Curve curve;
    std::vector<V> points;
    // Copied into plain three-float structs, outside the timed loop, so that the loop reads raw
    // floats and no library vectors.
    for (const Vector3& p : curve.spline.m_controlPoints) points.push_back({p.getX(), p.getY(), p.getZ()});
    const Plain plain{points.data(), int32_t(points.size()), curve.spline.m_tension};
    const Matrix4 placement = curve.world.getMatrix4();
    const float* m = reinterpret_cast<const float*>(&placement);
    const float length = curve.spline.getLength();
    float out[16];
    float d = 0.0f;
    for (auto _ : state) {
        PlainFrame(plain, curve.spline.m_distanceTable.getData(), curve.spline.m_distanceTable.getCount(), length, m, d,
                   out);
        benchmark::DoNotOptimize(out);
        d = d < length ? d + 0.37f : 0.0f;
    }
}
BENCHMARK(BM_PlainHermiteAndSlerp);

}  // namespace

BENCHMARK_MAIN();
