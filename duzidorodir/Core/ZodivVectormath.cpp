/*
 * Builds rotations as quaternions and as matrices, converts between the two, and works out
 * determinants and inverses. Angles are in radians, and axes and quaternions are taken to be of
 * unit length, since nothing here normalises them. Matrices multiply a column vector on their
 * right, so in a product the right-hand factor acts first. The 4x4 determinant and inverse both
 * start from one set of 2x2 minors, while the affine and orthonormal inverses use only the upper
 * 3x3 part and the translation.
 */
#include "ZodivMatrix.h"

namespace Vectormath {
namespace Scalar {
namespace Aos {

// A rotation applies the quaternion on both sides of the vector, hence half the angle. A quarter
// turn about z gives (0, 0, 0.7071, 0.7071).
Quat Quat::rotation(float radians, const Vector3& unitAxis) {
    float half = radians * 0.5f;
    return {unitAxis * std::sin(half), std::cos(half)};
}

// Shortest arc: half-way between the two vectors. Opposite vectors have no
// unique arc and give not-a-number.
Quat Quat::rotation(const Vector3& unitFrom, const Vector3& unitTo) {
    // With d the cosine of the angle, sqrt(2 + 2d) is twice the cosine of the half angle. The
    // cross product has length sin(angle), so dividing by this root leaves the sine of the half
    // angle. From x to y: d = 0, the root is 1.4142, and the result is (0, 0, 0.7071, 0.7071).
    float cosHalfAngleX2 = std::sqrt(2.0f * (1.0f + dot(unitFrom, unitTo)));
    return {cross(unitFrom, unitTo) * (1.0f / cosHalfAngleX2), cosHalfAngleX2 * 0.5f};
}

Quat Quat::rotationX(float radians) {
    return rotation(radians, Vector3::xAxis());
}
Quat Quat::rotationY(float radians) {
    return rotation(radians, Vector3::yAxis());
}
Quat Quat::rotationZ(float radians) {
    return rotation(radians, Vector3::zAxis());
}

// Reads the quaternion off the largest of w, x, y, z (found from the trace
// and the diagonal) so that the divisor stays well away from zero.
Quat::Quat(const Matrix3& m) {
    auto at = [&m](int row, int col) { return m.getElem(col, row); };
    float trace = at(0, 0) + at(1, 1) + at(2, 2);
    float x, y, z, w;
    // For a rotation the trace is 4ww - 1, so a positive trace puts |w| above one half and s above
    // 2. The identity has trace 3, s = 4 and w = 1.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
        w = 0.25f * s;
        x = (at(2, 1) - at(1, 2)) / s;
        y = (at(0, 2) - at(2, 0)) / s;
        z = (at(1, 0) - at(0, 1)) / s;
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        float s = std::sqrt(1.0f + at(0, 0) - at(1, 1) - at(2, 2)) * 2.0f;  // 4x
        w = (at(2, 1) - at(1, 2)) / s;
        x = 0.25f * s;
        y = (at(0, 1) + at(1, 0)) / s;
        z = (at(0, 2) + at(2, 0)) / s;
    } else if (at(1, 1) > at(2, 2)) {
        // Ties fall through to a later branch. A half turn about the line midway between x and y
        // has the diagonal 0, 0, -1: the x test fails on 0 > 0, this one holds, and x and y both
        // come out as 0.7071.
        float s = std::sqrt(1.0f + at(1, 1) - at(0, 0) - at(2, 2)) * 2.0f;  // 4y
        w = (at(0, 2) - at(2, 0)) / s;
        x = (at(0, 1) + at(1, 0)) / s;
        y = 0.25f * s;
        z = (at(1, 2) + at(2, 1)) / s;
    } else {
        float s = std::sqrt(1.0f + at(2, 2) - at(0, 0) - at(1, 1)) * 2.0f;  // 4z
        w = (at(1, 0) - at(0, 1)) / s;
        x = (at(0, 2) + at(2, 0)) / s;
        y = (at(1, 2) + at(2, 1)) / s;
        z = 0.25f * s;
    }
    *this = Quat(x, y, z, w);
}

// The product turns by q first and then by this quaternion.
Quat Quat::operator*(const Quat& q) const {
    Vector3 a = getXYZ();
    Vector3 b = q.getXYZ();
    return {b * getW() + a * q.getW() + cross(a, b), getW() * q.getW() - dot(a, b)};
}

// Gives q v q* without two full quaternion products; q must be of unit length, as nothing divides
// by its length. For q = (0, 0, 0.7071, 0.7071) and v = x, t is (0, 1.4142, 0) and the result is
// y.
Vector3 rotate(const Quat& q, const Vector3& v) {
    Vector3 axis = q.getXYZ();
    Vector3 t = cross(axis, v) * 2.0f;
    return v + t * q.getW() + cross(axis, t);
}

Quat slerp(float t, const Quat& q0, const Quat& q1) {
    Quat out;
    return *Slerp(&out, t, &q0, &q1, 0.999f);
}

Matrix3::Matrix3(const Quat& q) {
    float x = q.getX(), y = q.getY(), z = q.getZ(), w = q.getW();
    setCol0(Vector3(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)));
    setCol1(Vector3(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)));
    setCol2(Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)));
}

Matrix3 Matrix3::rotationX(float radians) {
    float s = std::sin(radians), c = std::cos(radians);
    return {Vector3::xAxis(), Vector3(0.0f, c, s), Vector3(0.0f, -s, c)};
}

Matrix3 Matrix3::rotationY(float radians) {
    float s = std::sin(radians), c = std::cos(radians);
    return {Vector3(c, 0.0f, -s), Vector3::yAxis(), Vector3(s, 0.0f, c)};
}

Matrix3 Matrix3::rotationZ(float radians) {
    float s = std::sin(radians), c = std::cos(radians);
    return {Vector3(c, s, 0.0f), Vector3(-s, c, 0.0f), Vector3::zAxis()};
}

// Equals rotationZ * rotationY * rotationX: a vector is turned about x first, then y, then z.
Matrix3 Matrix3::rotationZYX(const Vector3& radians) {
    float sx = std::sin(radians.getX()), cx = std::cos(radians.getX());
    float sy = std::sin(radians.getY()), cy = std::cos(radians.getY());
    float sz = std::sin(radians.getZ()), cz = std::cos(radians.getZ());
    return {Vector3(cz * cy, sz * cy, -sy), Vector3(cz * sy * sx - sz * cx, cz * cx + sz * sy * sx, cy * sx),
            Vector3(cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx)};
}

Matrix3 Matrix3::rotation(float radians, const Vector3& a) {
    float s = std::sin(radians), c = std::cos(radians), k = 1.0f - c;
    float x = a.getX(), y = a.getY(), z = a.getZ();
    return {Vector3(x * x * k + c, x * y * k + z * s, x * z * k - y * s),
            Vector3(x * y * k - z * s, y * y * k + c, y * z * k + x * s),
            Vector3(x * z * k + y * s, y * z * k - x * s, z * z * k + c)};
}

Matrix3 transpose(const Matrix3& m) {
    return {m.getRow(0), m.getRow(1), m.getRow(2)};
}

Matrix4 transpose(const Matrix4& m) {
    return {m.getRow(0), m.getRow(1), m.getRow(2), m.getRow(3)};
}

// The cofactors of a 3x3 matrix are the cross products of column pairs; they
// are the rows of the adjugate.
float determinant(const Matrix3& m) {
    return dot(m.getCol0(), cross(m.getCol1(), m.getCol2()));
}

// The rows of the adjugate are stored as columns and then transposed; dot(c0, r0) is the
// determinant. The diagonal 2, 4, 5 gives r0 = (20, 0, 0) and determinant 40, so the first element
// is 0.5. A singular matrix yields infinities or not-a-number.
Matrix3 inverse(const Matrix3& m) {
    Vector3 c0 = m.getCol0(), c1 = m.getCol1(), c2 = m.getCol2();
    Vector3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
    float invDet = 1.0f / dot(c0, r0);
    return transpose(Matrix3(r0, r1, r2)) * invDet;
}

namespace {

// The 2x2 minors of the upper and lower row pairs, shared by the 4x4
// determinant and inverse.
struct Minors4 {
    // Both arrays run over the column pairs 01, 02, 03, 12, 13, 23 in that order.
    float s[6];  // rows 0-1
    float c[6];  // rows 2-3
};

Minors4 GetMinors(const Matrix4& m) {
    auto a = [&m](int row, int col) { return m.getElem(col, row); };
    Minors4 n;
    n.s[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    n.s[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    n.s[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    n.s[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    n.s[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    n.s[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    n.c[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    n.c[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    n.c[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    n.c[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    n.c[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    n.c[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    return n;
}

// Laplace expansion along the top two rows: s[i] meets c[5 - i], the minor of the two columns it
// leaves out.
float Determinant(const Minors4& n) {
    return n.s[0] * n.c[5] - n.s[1] * n.c[4] + n.s[2] * n.c[3] + n.s[3] * n.c[2] - n.s[4] * n.c[1] + n.s[5] * n.c[0];
}

}  // namespace

float determinant(const Matrix4& m) {
    return Determinant(GetMinors(m));
}

Matrix4 inverse(const Matrix4& m) {
    auto a = [&m](int row, int col) { return m.getElem(col, row); };
    Minors4 n = GetMinors(m);
    const float* s = n.s;
    const float* c = n.c;
    float k = 1.0f / Determinant(n);
    Matrix4 r;
    auto set = [&r, k](int row, int col, float cofactor) { r.setElem(col, row, cofactor * k); };
    set(0, 0, a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3]);
    set(0, 1, -a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3]);
    set(0, 2, a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3]);
    set(0, 3, -a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3]);
    set(1, 0, -a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1]);
    set(1, 1, a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1]);
    set(1, 2, -a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1]);
    set(1, 3, a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1]);
    set(2, 0, a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0]);
    set(2, 1, -a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0]);
    set(2, 2, a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0]);
    set(2, 3, -a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0]);
    set(3, 0, -a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0]);
    set(3, 1, a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0]);
    set(3, 2, -a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0]);
    set(3, 3, a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0]);
    return r;
}

// Undoing y = Rx + t needs the translation -(inverse of R)t. A scale of 2 with translation 6
// inverts to scale 0.5 and translation -3. The bottom row is not read and must be 0, 0, 0, 1.
Matrix4 affineInverse(const Matrix4& m) {
    Matrix3 inv = inverse(m.getUpper3x3());
    return {inv, -(inv * m.getTranslation())};
}

// The transpose is the inverse only while the columns are perpendicular and of unit length; a
// scale of 2 would stay 2.
Matrix4 orthoInverse(const Matrix4& m) {
    Matrix3 inv = transpose(m.getUpper3x3());
    return {inv, -(inv * m.getTranslation())};
}

}  // namespace Aos
}  // namespace Scalar
}  // namespace Vectormath
