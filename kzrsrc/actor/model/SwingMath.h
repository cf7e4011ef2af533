#pragma once
// The matrix work of the swinging parts' per-frame steps, inline and four
// lanes at a time. Each helper does the library operator's multiplications
// and additions in the same order, so results match it bit for bit.
#include <cstring>

#include "ZodivMatrix.h"

namespace swingmath {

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

// The rotation of a unit quaternion (the library's formula).
inline Vectormath::Aos::Matrix3 Rotation(const Vectormath::Aos::Quat& q) {
    const float x = q.getX(), y = q.getY(), z = q.getZ(), w = q.getW();
    return {Vectormath::Aos::Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)),
            Vectormath::Aos::Vector3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)),
            Vectormath::Aos::Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y))};
}

}  // namespace swingmath
