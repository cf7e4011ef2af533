/*
 * Compares vectors, quaternions and matrices float by float within an absolute tolerance, naming
 * the index that differs, and builds matrices from literals written row by row.
 */
#pragma once
// Comparisons shared by the vector-maths suites.
#include <gtest/gtest.h>

#include <cmath>

#include "ZodivMatrix.h"

namespace vectormathtest {

using namespace Vectormath::Aos;

constexpr float kEps = 1e-5f;
inline const float kHalfSqrt2 = std::sqrt(0.5f);

inline void ExpectNear(const Vector3& a, const Vector3& b, float eps = kEps) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

inline void ExpectNear(const Vector4& a, const Vector4& b, float eps = kEps) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

inline void ExpectNear(const Quat& a, const Quat& b, float eps = kEps) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

inline void ExpectNear(const Matrix3& a, const Matrix3& b, float eps = kEps) {
    // Twelve stored floats are compared, three more than the nine of a 3x3 matrix, so the extra
    // ones must match too.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(a.m_elements[i], b.m_elements[i], eps) << "element " << i;
}

inline void ExpectNear(const Matrix4& a, const Matrix4& b, float eps = kEps) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m_elements[i], b.m_elements[i], eps) << "element " << i;
}

// The first index is the row, as on paper: r[0][3] ends in column 3, the x translation for column
// vectors.
inline Matrix4 FromRows(const float (&r)[4][4]) {
    Matrix4 m;
    for (int row = 0; row < 4; ++row) m.setRow(row, Vector4(r[row][0], r[row][1], r[row][2], r[row][3]));
    return m;
}

}  // namespace vectormathtest
