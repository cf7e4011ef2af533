#include <gtest/gtest.h>

#include <cmath>

#include "VectormathTest.h"

namespace {

using namespace Vectormath::Aos;
using namespace vectormathtest;

// A matrix whose 16 elements are all different and whose fourth row is not
// (0, 0, 0, 1), so that a helper reading the wrong element or the fourth row
// shows up.
Matrix4 Distinct() {
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m_elements[i] = static_cast<float>(i + 1);
    return m;
}

TEST(MatrixHelpers, CopyColumnsAndTranspose) {
    Matrix4 src = Distinct(), out;
    EXPECT_EQ(Matrix4Copy(&out, &src), &out);
    ExpectNear(out, src, 0.0f);

    const float x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, z[3] = {7, 8, 9}, t[3] = {10, 11, 12};
    Matrix4FromColumns(&out, x, y, z, t);
    ExpectNear(out, Matrix4(Vector4(1, 2, 3, 0), Vector4(4, 5, 6, 0), Vector4(7, 8, 9, 0), Vector4(10, 11, 12, 1)),
               0.0f);

    Matrix4 m = Distinct();
    EXPECT_EQ(Zodiv::TransposeMatrix4(&m, &m), &m);  // in place
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) EXPECT_EQ(m.getElem(col, row), src.getElem(row, col));
    }
}

TEST(MatrixHelpers, FullProducts) {
    // Translation (1, 2, 3) after scale (2, 3, 4).
    Matrix4 t = Matrix4::translation(Vector3(1, 2, 3)), s = Matrix4::scale(Vector3(2, 3, 4)), out;
    EXPECT_EQ(Matrix4Multiply(&t, &out, &s), &out);
    ExpectNear(out, Matrix4(Vector4(2, 0, 0, 0), Vector4(0, 3, 0, 0), Vector4(0, 0, 4, 0), Vector4(1, 2, 3, 1)), 0.0f);

    // Column j of a x b is a times b's column j, fourth rows included.
    Matrix4 a = Distinct(), b = FromRows({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 2}});
    Matrix4 product = a;
    Matrix4Multiply(&product, &product, &b);  // output aliases the first factor
    ExpectNear(product, Matrix4(a.getCol0(), a.getCol2(), a.getCol1(), a.getCol3() * 2.0f), 0.0f);

    Vector4 v(1, 0, -1, 2), r;
    EXPECT_EQ(Matrix4MultiplyVector4(&a, &r, &v), &r);
    ExpectNear(r, a.getCol0() - a.getCol2() + a.getCol3() * 2.0f, 0.0f);
}

TEST(MatrixHelpers, AffineProductsIgnoreTheFourthRows) {
    Matrix4 m = Distinct(), t = Distinct(), out;
    // t's fourth row is taken as (0, 0, 0, 1); m is used whole.
    EXPECT_EQ(MultiplyMatrixAffine(&out, &m, &t), &out);
    Matrix4 tAffine = t;
    tAffine.setRow(3, Vector4(0, 0, 0, 1));
    ExpectNear(out, m * tAffine, 0.0f);

    // Both affine: the result's fourth row is (0, 0, 0, 1) whatever the inputs hold.
    Matrix4 a = Distinct(), b = Distinct();
    Matrix4 aAffine = a, bAffine = b;
    aAffine.setRow(3, Vector4(0, 0, 0, 1));
    bAffine.setRow(3, Vector4(0, 0, 0, 1));
    EXPECT_EQ(AffineMultiply(&a, &out, &b), &out);
    ExpectNear(out, aAffine * bAffine, 0.0f);
    AffineMultiply(&a, &a, &b);  // output aliases an input
    ExpectNear(a, aAffine * bAffine, 0.0f);
}

TEST(MatrixHelpers, AffineTransformsOfPointsAndVectors) {
    // Quarter turn about z, then moved by (10, 20, 30); a junk fourth row.
    Matrix4 m(Matrix3::rotationZ(M_PI / 2), Vector3(10, 20, 30));
    m.setRow(3, Vector4(5, 5, 5, 5));

    Point3 p(1, 2, 3);
    Point3 outP;
    outP.m_elements[3] = 9.0f;
    EXPECT_EQ(AffineTransformPoint(&m, &outP, &p), &outP);
    ExpectNear(Vector3(outP), Vector3(8, 21, 33));
    EXPECT_EQ(outP.m_elements[3], 9.0f);

    Vector3 v(1, 2, 3), outV;
    outV.m_elements[3] = 9.0f;
    AffineRotateVector(&m, &outV, &v);
    ExpectNear(outV, Vector3(-2, 1, 3));
    EXPECT_EQ(outV.m_elements[3], 9.0f);

    Vector4 v4(1, 0, 0, 2), out4;
    AffineTransformVector4(&m, &out4, &v4);
    ExpectNear(out4, Vector4(20, 41, 60, 2));
}

TEST(MatrixHelpers, AffineInverseAndGeneralInverse) {
    // Quarter turn about z, scaled by 2, moved by (1, 2, 3); junk fourth row.
    Matrix4 m(Matrix3::rotationZ(M_PI / 2) * 2.0f, Vector3(1, 2, 3));
    m.setRow(3, Vector4(7, 7, 7, 7));
    Matrix4 expected(Matrix3(Vector3(0, -0.5f, 0), Vector3(0.5f, 0, 0), Vector3(0, 0, 0.5f)), Vector3(-1, 0.5f, -1.5f));
    Matrix4 out;
    EXPECT_EQ(AffineInverse(&out, &m), &out);
    ExpectNear(out, expected);

    Matrix4 inPlace = m;
    EXPECT_EQ(AffineInverseCopy(&inPlace, &inPlace), &inPlace);
    ExpectNear(inPlace, expected);
    inPlace = m;
    AffineInverse(&inPlace, &inPlace);
    ExpectNear(inPlace, expected);

    Matrix4 general = FromRows({{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 1, 0}, {0, 2, 0, 1}});
    Matrix4 inv;
    EXPECT_EQ(InvertMatrix(&inv, &general), &inv);
    ExpectNear(inv, FromRows({{1, 0, -1, 0}, {0, -0.2f, 0, 0.6f}, {-1, 0, 2, 0}, {0, 0.4f, 0, -0.2f}}));
    Matrix4 product;
    Matrix4Multiply(&general, &product, &inv);
    ExpectNear(product, Matrix4::identity());
    InvertMatrix(&general, &general);
    ExpectNear(general, inv);
}

TEST(MatrixHelpers, EulerRotations) {
    Matrix4 out;
    Vector3 zero(0, 0, 0);
    EXPECT_EQ(MatrixFromEuler(&out, &zero), &out);
    ExpectNear(out, Matrix4::identity(), 0.0f);

    struct Case {
        Vector3 angles;
        Vector4 xAxisTo;
    };
    const float q = M_PI / 2;
    const Case cases[] = {
        {Vector3(0, 0, q), Vector4(0, 1, 0, 0)},   // about z: x goes to y
        {Vector3(0, q, 0), Vector4(0, 0, -1, 0)},  // about y: x goes to -z
        {Vector3(q, 0, 0), Vector4(1, 0, 0, 0)},   // about x: x stays
    };
    for (const Case& c : cases) {
        MatrixFromEuler(&out, &c.angles);
        ExpectNear(out * Vector4::xAxis(), c.xAxisTo);
    }

    // x first, then y: columns (0, 0, -1), (1, 0, 0), (0, -1, 0).
    Vector3 xy(q, q, 0);
    MatrixFromEuler(&out, &xy);
    ExpectNear(out, Matrix4(Vector4(0, 0, -1, 0), Vector4(1, 0, 0, 0), Vector4(0, -1, 0, 0), Vector4(0, 0, 0, 1)));

    // RotationFromEuler writes only x, y, z of columns 0-2.
    Matrix4 kept(7.0f);
    EXPECT_EQ(RotationFromEuler(&kept, &xy), &kept);
    ExpectNear(kept, Matrix4(Vector4(0, 0, -1, 7), Vector4(1, 0, 0, 7), Vector4(0, -1, 0, 7), Vector4(7, 7, 7, 7)));
}

TEST(MatrixHelpers, QuaternionToAxisAngle) {
    const float h = kHalfSqrt2;
    struct Case {
        const char* name;
        Quat q;
        Vector4 expected;
    };
    // The smallest w still below the threshold 1 - w^2 <= 0.0001.
    const float nearOne = std::sqrt(1.0f - 0.00005f);
    const Case cases[] = {
        {"identity", Quat(0, 0, 0, 1), Vector4(1, 0, 0, 0)},
        {"quarter turn about z", Quat(0, 0, h, h), Vector4(0, 0, 1, M_PI / 2)},
        {"half turn about y", Quat(0, 1, 0, 0), Vector4(0, 1, 0, M_PI)},
        {"negative w", Quat(0, 0, -h, -h), Vector4(0, 0, -1, 3 * M_PI / 2)},  // same turn as above
        {"tiny angle", Quat(0.007f, 0, 0, nearOne), Vector4(1, 0, 0, 0)},
        {"w past one", Quat(0.3f, 0.3f, 0, 1.5f), Vector4(1, 0, 0, 0)},
        {"w minus one", Quat(0, 0, 0, -1), Vector4(1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector4 out;
        EXPECT_EQ(QuaternionToAxisAngle(&out, &c.q), &out);
        ExpectNear(out, c.expected);
    }
}

TEST(MatrixHelpers, SlerpEndsAndArcs) {
    const Quat q0 = Quat::rotationX(0.4f), q1 = Quat::rotationY(1.2f);
    Quat out;
    EXPECT_EQ(Slerp(&out, 0.0f, &q0, &q1, 0.999f), &out);
    ExpectNear(out, q0);
    Slerp(&out, 1.0f, &q0, &q1, 0.999f);
    ExpectNear(out, q1);

    // A negative dot product takes the shorter arc from -q0, and leaves the
    // caller's q0 as it was.
    const Quat far = -q1;
    Quat from = q0;
    Slerp(&out, 0.0f, &from, &far, 0.999f);
    ExpectNear(out, -q0);
    ExpectNear(from, q0, 0.0f);

    // q1 = -q0: every t gives q1.
    const Quat opposite = -q0;
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        Slerp(&out, t, &q0, &opposite, 0.999f);
        ExpectNear(out, opposite);
    }

    // Nearly equal quaternions blend straight and are not renormalised.
    const Quat a(0, 0, 0, 1), b(0, 0, 0.04f, 0.9992f);
    Slerp(&out, 0.5f, &a, &b, 0.999f);
    ExpectNear(out, Quat(0, 0, 0.02f, 0.9996f));

    // Half way between identity and a quarter turn is an eighth turn.
    const Quat id = Quat::identity(), quarter = Quat::rotationZ(M_PI / 2);
    Slerp(&out, 0.5f, &id, &quarter, 0.999f);
    ExpectNear(out, Quat(0, 0, std::sin(M_PI / 8), std::cos(M_PI / 8)));
}

TEST(Matrix4x3, PackingLayoutAndRoundTrip) {
    // Columns (1, 2, 3, w), (4, 5, 6, w), (7, 8, 9, w), (10, 11, 12, w) with
    // a junk fourth row.
    Matrix4 m = FromRows({{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}, {13, 14, 15, 16}});
    Zodiv::PMatrix4x3 packed;
    EXPECT_EQ(Matrix4ToMatrix4x3(&packed, &m), &packed);
    const float expected[12] = {4, 5, 6, 1, 7, 8, 9, 2, 10, 11, 12, 3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(packed.m_elements[i], expected[i]) << "element " << i;

    Matrix4 affine = m;
    affine.setRow(3, Vector4(0, 0, 0, 1));
    ExpectNear(packed.toMatrix4(), affine, 0.0f);

    ExpectNear(packed.getTranslation(), Vector3(10, 11, 12), 0.0f);
    EXPECT_EQ(&packed.setTranslation(Vector3(-1, -2, -3)), &packed);
    EXPECT_EQ(packed.m_elements[8], -1.0f);
    EXPECT_EQ(packed.m_elements[9], -2.0f);
    EXPECT_EQ(packed.m_elements[10], -3.0f);
    EXPECT_EQ(packed.m_elements[11], 3.0f);
}

TEST(Matrix4x3, IdentityAndEngineMatrix) {
    Zodiv::PMatrix4x3 id = Zodiv::PMatrix4x3::identity();
    const float expected[12] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(id.m_elements[i], expected[i]) << "element " << i;
    ExpectNear(id.toMatrix4(), Matrix4::identity(), 0.0f);

    // The engine matrix goes wherever a Matrix4 is taken.
    Zodiv::PMatrix4 p = Zodiv::PMatrix4::identity();
    Matrix4 t = Matrix4::translation(Vector3(1, 2, 3));
    Matrix4Multiply(&p, &p, &t);
    ExpectNear(p, t, 0.0f);
}

}  // namespace
