/*
 * Checks the vector, point, quaternion and matrix types against results worked out by hand and
 * against identities such as m * inverse(m) = identity. Matrices are stored by column, four floats
 * each, so element (col, row) is at col * 4 + row; the constructors take columns, while FromRows
 * takes the rows as written on paper. Results that may carry rounding go through ExpectNear, and
 * exact ones mostly through EXPECT_EQ. The tests share only constants, so they can run in any
 * order.
 */
#include "VectormathTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace {

using namespace Vectormath::Aos;
using namespace vectormathtest;

// Standard layout is what makes the offsetof checks below well defined, and trivial copying allows
// a bytewise copy. A trivial default constructor means that a plain "Matrix4 m;" leaves its
// elements unset, while "Matrix4()" zeroes them.
template <typename T>
constexpr bool kPlainValue =
    std::is_standard_layout_v<T>&& std::is_trivially_copyable_v<T>&& std::is_trivially_default_constructible_v<T>;

TEST(VectormathLayout, TypesArePlainFloatsAtTheStartOfTheObject) {
    static_assert(kPlainValue<Vector2> && kPlainValue<Vector3> && kPlainValue<Vector4> && kPlainValue<Point3> &&
                  kPlainValue<Quat> && kPlainValue<Matrix3> && kPlainValue<Matrix4> && kPlainValue<Zodiv::PMatrix4> &&
                  kPlainValue<Zodiv::PMatrix4x3>);
    static_assert(offsetof(Vector2, m_elements) == 0 && offsetof(Vector3, m_elements) == 0 &&
                  offsetof(Vector4, m_elements) == 0 && offsetof(Point3, m_elements) == 0 &&
                  offsetof(Quat, m_elements) == 0 && offsetof(Matrix3, m_elements) == 0 &&
                  offsetof(Matrix4, m_elements) == 0 && offsetof(Zodiv::PMatrix4x3, m_elements) == 0);
    // A 3-component vector holds four floats, 16 bytes, and Matrix3 is three such columns, 48
    // bytes. The sizes are those of the arrays, so padding after them in the object is not
    // covered.
    static_assert(sizeof(Vector3::m_elements) == 16 && sizeof(Matrix3::m_elements) == 48 &&
                  sizeof(Zodiv::PMatrix4::m_elements) == 64 && sizeof(Zodiv::PMatrix4x3::m_elements) == 48);

    // Value-initialisation zeroes; the pad lanes of 3-component types stay 0.
    Matrix4 zero = Matrix4();
    for (float e : zero.m_elements) EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(Vector3(1, 2, 3).m_elements[3], 0.0f);
    EXPECT_EQ(Point3(1, 2, 3).m_elements[3], 0.0f);
    // Each column starts at a multiple of 4, so elements 3, 7 and 11 are the pads and element 4 is
    // the x of the second column.
    Matrix3 m(Vector3(1), Vector3(2), Vector3(3));
    EXPECT_EQ(m.m_elements[3], 0.0f);
    EXPECT_EQ(m.m_elements[7], 0.0f);
    EXPECT_EQ(m.m_elements[11], 0.0f);
    EXPECT_EQ(m.m_elements[4], 2.0f);
}

TEST(VectormathLayout, SettersWriteOneComponentAndReturnTheObject) {
    Vector2 v2(1, 2);
    EXPECT_EQ(&v2.setY(5), &v2);
    EXPECT_EQ(v2.getX(), 1.0f);
    EXPECT_EQ(v2.getY(), 5.0f);

    Vector4 v4(1, 2, 3, 4);
    // Chaining works because each setter returns the object itself; y must come through both calls
    // unchanged.
    v4.setX(9).setW(8);
    EXPECT_EQ(v4.m_elements[0], 9.0f);
    EXPECT_EQ(v4.m_elements[1], 2.0f);
    EXPECT_EQ(v4.m_elements[3], 8.0f);

    Quat q(0, 0, 0, 1);
    EXPECT_EQ(&q.setZ(3), &q);
    EXPECT_EQ(q.m_elements[2], 3.0f);

    Matrix4 m = Matrix4::identity();
    m.setElem(3, 1, 7.0f);  // column 3, row 1 is element 13
    EXPECT_EQ(m.m_elements[13], 7.0f);
}

TEST(VectormathVectors, PointsAndDirectionsWidenWithTheirW) {
    EXPECT_EQ(Vector4(Point3(1, 2, 3)).getW(), 1.0f);
    EXPECT_EQ(Vector4(Vector3(1, 2, 3)).getW(), 0.0f);
    Matrix4 t = Matrix4::translation(Vector3(10, 20, 30));
    // With w = 1 the translation is added, so z becomes 3 + 30 = 33. The direction on the next
    // line has w = 0 and keeps z = 3.
    Vector4 moved = t * Point3(1, 2, 3);
    Vector4 turned = t * Vector3(1, 2, 3);
    EXPECT_EQ(moved.getXYZ().getZ(), 33.0f);
    EXPECT_EQ(turned.getXYZ().getZ(), 3.0f);
    ExpectNear(Point3(5, 5, 5) - Point3(1, 2, 3), Vector3(4, 3, 2));
}

TEST(VectormathVectors, DotCrossLengthNormalize) {
    Vector3 x = Vector3::xAxis(), y = Vector3::yAxis();
    ExpectNear(cross(x, y), Vector3::zAxis());
    ExpectNear(cross(y, x), -Vector3::zAxis());
    EXPECT_EQ(dot(Vector3(1, 2, 3), Vector3(4, 5, 6)), 32.0f);
    EXPECT_EQ(dot(Vector4(1, 2, 3, 4), Vector4(1, 1, 1, 1)), 10.0f);
    EXPECT_EQ(length(Vector3(3, 4, 12)), 13.0f);
    ExpectNear(normalize(Vector3(0, 3, 4)), Vector3(0, 0.6f, 0.8f));
    // A zero vector gets no special treatment: its length of 0 turns the components into NaN, so
    // callers must rule that input out themselves.
    EXPECT_TRUE(std::isnan(normalize(Vector3(0, 0, 0)).getX()));
    EXPECT_EQ(dist(Point3(1, 1, 1), Point3(4, 5, 1)), 5.0f);
}

// Rows of a 4x4 matrix with an inverse that can be checked by hand: two
// interleaved 2x2 blocks, [[2, 1], [1, 1]] on rows/columns 0 and 2 and
// [[1, 3], [2, 1]] on 1 and 3; determinant 1 x -5.
constexpr float kGeneralRows[4][4] = {{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 1, 0}, {0, 2, 0, 1}};
// Each 2x2 block is inverted on its own: [[2, 1], [1, 1]] gives [[1, -1], [-1, 2]], and [[1, 3],
// [2, 1]] gives [[1, -3], [-2, 1]] / -5 = [[-0.2, 0.6], [0.4, -0.2]].
constexpr float kGeneralInverseRows[4][4] = {{1, 0, -1, 0}, {0, -0.2f, 0, 0.6f}, {-1, 0, 2, 0}, {0, 0.4f, 0, -0.2f}};

TEST(VectormathMatrix, GeneralInverseMatchesTheHandComputedOne) {
    Matrix4 m = FromRows(kGeneralRows);
    EXPECT_NEAR(determinant(m), -5.0f, kEps);
    ExpectNear(inverse(m), FromRows(kGeneralInverseRows));
    ExpectNear(m * inverse(m), Matrix4::identity());
    ExpectNear(inverse(m) * m, Matrix4::identity());
}

TEST(VectormathMatrix, InverseTimesOriginalIsIdentity) {
    const Matrix4 cases[] = {
        Matrix4::identity(),
        Matrix4::scale(Vector3(2, 4, 0.5f)),
        Matrix4(Matrix3::rotationZYX(Vector3(0.3f, -1.1f, 2.0f)), Vector3(5, -6, 7)),
        // A projection-like matrix: fourth row not (0, 0, 0, 1).
        FromRows({{1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.01f, -0.201f}, {0, 0, -1, 0}}),
        FromRows({{4, 7, 2, 3}, {0, 5, 1, 8}, {6, 2, 9, 1}, {3, 3, 3, 4}}),
    };
    for (const Matrix4& m : cases) {
        ExpectNear(m * inverse(m), Matrix4::identity(), 1e-4f);
    }
    // The rotation has determinant 1, so the determinant of the product is that of the scale
    // alone, 1 x 2 x 3 = 6.
    Matrix3 r = Matrix3::rotation(0.7f, normalize(Vector3(1, 2, 3))) * Matrix3::scale(Vector3(1, 2, 3));
    ExpectNear(r * inverse(r), Matrix3::identity());
    EXPECT_NEAR(determinant(r), 6.0f, 1e-4f);
}

// The determinant is 0 and inverse() does not report it; the caller sees it only in the values.
// The check accepts infinity as well as NaN.
TEST(VectormathMatrix, SingularMatrixGivesNonFiniteValues) {
    Matrix4 flat = Matrix4::scale(Vector3(1, 0, 1));
    EXPECT_FALSE(std::isfinite(inverse(flat).getElem(1, 1)));
}

TEST(VectormathMatrix, OrthonormalAndAffineInverse) {
    // Quarter turn about z, moved by (1, 2, 3): the inverse turns back by the
    // transposed rotation and moves by -(R^T t) = (-2, 1, -3).
    Matrix4 m(Matrix3::rotationZ(M_PI / 2), Vector3(1, 2, 3));
    Matrix4 expected(Matrix3(Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)), Vector3(-2, 1, -3));
    ExpectNear(orthoInverse(m), expected);
    ExpectNear(affineInverse(m), expected);
    // The point (1, 0, 0) turns to (0, 1, 0) and moves to (1, 3, 3); the inverse must bring it
    // back with w still 1.
    Vector4 p = orthoInverse(m) * (m * Point3(1, 0, 0));
    ExpectNear(p, Vector4(1, 0, 0, 1));

    // With a uniform scale of 2 only the affine inverse is right.
    Matrix4 scaled(Matrix3::rotationZ(M_PI / 2) * 2.0f, Vector3(1, 2, 3));
    // The transposed rotation is divided by the scale, giving entries of 0.5, and the translation
    // is -(R^T t) / 2 = -(2, -1, 3) / 2 = (-1, 0.5, -1.5).
    Matrix4 scaledInverse(Matrix3(Vector3(0, -0.5f, 0), Vector3(0.5f, 0, 0), Vector3(0, 0, 0.5f)),
                          Vector3(-1, 0.5f, -1.5f));
    ExpectNear(affineInverse(scaled), scaledInverse);
    ExpectNear(affineInverse(scaled) * scaled, Matrix4::identity());
}

TEST(VectormathMatrix, AxisRotationsTurnCounterClockwise) {
    const float q = M_PI / 2;
    ExpectNear(Matrix3::rotationX(q) * Vector3::yAxis(), Vector3::zAxis());
    ExpectNear(Matrix3::rotationY(q) * Vector3::zAxis(), Vector3::xAxis());
    ExpectNear(Matrix3::rotationZ(q) * Vector3::xAxis(), Vector3::yAxis());
    ExpectNear(Matrix3::rotation(q, Vector3::zAxis()), Matrix3::rotationZ(q));
    // Rz Ry Rx: x is applied first.
    Vector3 angles(0.4f, -0.9f, 1.3f);
    ExpectNear(Matrix3::rotationZYX(angles), Matrix3::rotationZ(angles.getZ()) * Matrix3::rotationY(angles.getY()) *
                                                 Matrix3::rotationX(angles.getX()));
    // The transpose of a pure rotation is its inverse, so this fails if the combined matrix picks
    // up any scale or skew.
    ExpectNear(transpose(Matrix3::rotationZYX(angles)) * Matrix3::rotationZYX(angles), Matrix3::identity());
}

// Rotations whose matrix can be written down, one per branch of the
// matrix-to-quaternion conversion (positive trace, then the largest of the
// x, y and z diagonal entries).
struct QuatMatrixCase {
    const char* name;
    Quat q;
    Matrix3 m;
};

TEST(VectormathQuat, MatrixFromQuaternionAndBack) {
    const float h = kHalfSqrt2;
    const QuatMatrixCase cases[] = {
        {"identity", Quat::identity(), Matrix3::identity()},
        {"quarter turn about z", Quat(0, 0, h, h), Matrix3(Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1))},
        {"quarter turn about x", Quat(h, 0, 0, h), Matrix3(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0))},
        {"half turn about x", Quat(1, 0, 0, 0), Matrix3(Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1))},
        {"half turn about y", Quat(0, 1, 0, 0), Matrix3(Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1))},
        {"half turn about z", Quat(0, 0, 1, 0), Matrix3(Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, 1))},
        // A third of a turn about (1, 1, 1) cycles the axes x -> y -> z -> x.
        {"axis cycle", Quat(0.5f, 0.5f, 0.5f, 0.5f), Matrix3(Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0))},
    };
    for (const QuatMatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(Matrix3(c.q), c.m);
        // q and -q describe the same rotation, so this direct comparison also fixes which sign the
        // conversion returns. The half turns have trace -1 and w = 0, which is why the largest
        // diagonal entry has to decide there.
        ExpectNear(Quat(c.m), c.q);
    }
}

TEST(VectormathQuat, RoundTripKeepsTheRotationUpToSign) {
    for (int i = 0; i < 64; ++i) {
        Vector3 axis = normalize(Vector3(std::sin(i * 1.3f), std::cos(i * 0.7f), std::sin(i * 2.9f) + 0.1f));
        // Angles run from -6 to 6.6 radians, so some pass half a turn and give q a negative w. The
        // axes come from fixed formulas, not random numbers, so a failure repeats on every run.
        Quat q = Quat::rotation(-6.0f + i * 0.2f, axis);
        Quat back = Quat(Matrix3(q));
        // The conversion may return -q for q, which is the same rotation. A negative dot product
        // reveals that, and the flip makes the components comparable.
        if (dot(back, q) < 0.0f) back = -back;
        ExpectNear(back, q, 1e-5f);
    }
}

TEST(VectormathQuat, ProductAndRotateAgreeWithMatrices) {
    Quat a = Quat::rotation(0.8f, normalize(Vector3(1, -2, 0.5f)));
    Quat b = Quat::rotationY(-1.4f);
    // Quaternion and matrix products must compose in the same order, with b applied first.
    // Swapping the factors on one side only would fail here, because the two axes differ.
    ExpectNear(Matrix3(a * b), Matrix3(a) * Matrix3(b));
    Vector3 v(3, -1, 2);
    ExpectNear(rotate(a, v), Matrix3(a) * v);
    ExpectNear(Quat::rotationZ(M_PI / 2), Quat(0, 0, kHalfSqrt2, kHalfSqrt2));
    // This overload takes two unit vectors and gives the rotation that carries the first onto the
    // second.
    ExpectNear(rotate(Quat::rotation(Vector3::xAxis(), Vector3::zAxis()), Vector3::xAxis()), Vector3::zAxis());
    // The conjugate is the inverse only for a unit quaternion, which a is because its axis is
    // normalised.
    ExpectNear(a * conj(a), Quat::identity());
}

TEST(VectormathQuat, SlerpHalfWayIsHalfTheAngle) {
    // Half of a quarter turn is pi/4, and a quaternion stores the sine and cosine of half its
    // angle, hence pi/8 in the expected value.
    Quat q = slerp(0.5f, Quat::identity(), Quat::rotationZ(M_PI / 2));
    ExpectNear(q, Quat(0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)));
}

}  // namespace
