#pragma once
// Matrix work of the per-frame pose steps (swinging parts, cross-fades),
// inline and four lanes at a time. Each helper does the library operator's
// multiplications and additions in the same order, so results match it bit
// for bit.
#include <cmath>
#include <cstring>

#include "ZodivMatrix.h"

namespace posemath {

typedef float Lanes __attribute__((vector_size(16)));

inline Lanes Load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store(float* p, Lanes v) { std::memcpy(p, &v, sizeof(v)); }

// a * b.
inline Vectormath::Aos::Matrix4 Multiply(const Vectormath::Aos::Matrix4& a, const Vectormath::Aos::Matrix4& b) {
    const Lanes c0 = Load(a.m_elements), c1 = Load(a.m_elements + 4), c2 = Load(a.m_elements + 8),
                c3 = Load(a.m_elements + 12);
    Vectormath::Aos::Matrix4 out;
    for (int j = 0; j < 4; ++j) {
        const float* col = b.m_elements + 4 * j;
        Store(out.m_elements + 4 * j, c0 * col[0] + c1 * col[1] + c2 * col[2] + c3 * col[3]);
    }
    return out;
}

// a * v.
inline Vectormath::Aos::Vector4 Transform(const Vectormath::Aos::Matrix4& a, const Vectormath::Aos::Vector4& v) {
    const Lanes r = Load(a.m_elements) * v.m_elements[0] + Load(a.m_elements + 4) * v.m_elements[1] +
                    Load(a.m_elements + 8) * v.m_elements[2] + Load(a.m_elements + 12) * v.m_elements[3];
    Vectormath::Aos::Vector4 out;
    Store(out.m_elements, r);
    return out;
}

// v / s, the three divisions on four lanes at once.
inline Vectormath::Aos::Vector3 Divide(const Vectormath::Aos::Vector3& v, float s) {
    const float in[4] = {v.getX(), v.getY(), v.getZ(), 0.0f};
    float out[4];
    Store(out, Load(in) / s);
    return {out[0], out[1], out[2]};
}

// The rotation of a unit quaternion (the library's formula).
inline Vectormath::Aos::Matrix3 Rotation(const Vectormath::Aos::Quat& q) {
    const float x = q.getX(), y = q.getY(), z = q.getZ(), w = q.getW();
    return {Vectormath::Aos::Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)),
            Vectormath::Aos::Vector3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)),
            Vectormath::Aos::Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y))};
}

// The rotation's quaternion (x, y, z, w) read off the largest of w, x, y, z
// (the library's formula); at(row, col) reads the rotation's elements.
template <class At>
__attribute__((always_inline)) inline void QuatFromElements(At at, float q[4]) {
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    float x, y, z, w;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (at(2, 1) - at(1, 2)) / s;
        y = (at(0, 2) - at(2, 0)) / s;
        z = (at(1, 0) - at(0, 1)) / s;
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const float s = std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2)) * 2.0f;
        w = (at(2, 1) - at(1, 2)) / s;
        x = 0.25f * s;
        y = (at(0, 1) + at(1, 0)) / s;
        z = (at(0, 2) + at(2, 0)) / s;
    } else if (at(1, 1) > at(2, 2)) {
        const float s = std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2)) * 2.0f;
        w = (at(0, 2) - at(2, 0)) / s;
        x = (at(0, 1) + at(1, 0)) / s;
        y = 0.25f * s;
        z = (at(1, 2) + at(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1)) * 2.0f;
        w = (at(1, 0) - at(0, 1)) / s;
        x = (at(0, 2) + at(2, 0)) / s;
        y = (at(1, 2) + at(2, 1)) / s;
        z = 0.25f * s;
    }
    q[0] = x;
    q[1] = y;
    q[2] = z;
    q[3] = w;
}

// The rotation's quaternion.
inline Vectormath::Aos::Quat QuatOf(const Vectormath::Aos::Matrix3& m) {
    float q[4];
    QuatFromElements([&m](int row, int col) { return m.getElem(col, row); }, q);
    return {q[0], q[1], q[2], q[3]};
}

// Slerp from q0 to q1 along the shorter arc, a straight blend from the
// cosine `tolerance` on (the library's formula).
inline Vectormath::Aos::Quat Slerp(float t, const Vectormath::Aos::Quat& q0, const Vectormath::Aos::Quat& q1,
                                   float tolerance) {
    Vectormath::Aos::Quat from = q0;
    float cosAngle = dot(from, q1);
    if (cosAngle < 0.0f) {
        cosAngle = -cosAngle;
        from = -from;
    }
    float w0, w1;
    if (cosAngle < tolerance) {
        const float angle = std::acos(cosAngle);
        const float k = 1.0f / std::sin(angle);
        w0 = std::sin((1.0f - t) * angle) * k;
        w1 = std::sin(t * angle) * k;
    } else {
        w0 = 1.0f - t;
        w1 = t;
    }
    return from * w0 + q1 * w1;
}

}  // namespace posemath
