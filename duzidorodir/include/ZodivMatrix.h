#pragma once
// Matrices: the library's Matrix3 and Matrix4, the engine's PMatrix4 and the
// packed affine world matrix PMatrix4x3, and the engine's matrix and
// quaternion helpers. Storage is by columns, each column a 16-byte group; a
// matrix maps a column vector v to c0*v.x + c1*v.y + c2*v.z + c3*v.w.
#include "ZodivVectormath.h"

namespace Vectormath {
namespace Scalar {
namespace Aos {

class Matrix3 {
public:
    float m_elements[12];  // three columns x, y, z, w; the w lanes are kept at 0

    Matrix3() = default;
    Matrix3(const Vector3& c0, const Vector3& c1, const Vector3& c2) {
        setCol0(c0);
        setCol1(c1);
        setCol2(c2);
    }
    explicit Matrix3(float scalar) : Matrix3(Vector3(scalar), Vector3(scalar), Vector3(scalar)) {}
    // The rotation of a unit quaternion.
    explicit Matrix3(const Quat& unitQuat);

    static Matrix3 identity() { return {Vector3::xAxis(), Vector3::yAxis(), Vector3::zAxis()}; }
    static Matrix3 rotationX(float radians);
    static Matrix3 rotationY(float radians);
    static Matrix3 rotationZ(float radians);
    // Rz(z) * Ry(y) * Rx(x): x is applied first.
    static Matrix3 rotationZYX(const Vector3& radians);
    static Matrix3 rotation(float radians, const Vector3& unitAxis);
    static Matrix3 rotation(const Quat& unitQuat) { return Matrix3(unitQuat); }
    static Matrix3 scale(const Vector3& s) {
        return {Vector3(s.getX(), 0.0f, 0.0f), Vector3(0.0f, s.getY(), 0.0f), Vector3(0.0f, 0.0f, s.getZ())};
    }

    Matrix3& setCol0(const Vector3& c) { return setCol(0, c); }
    Matrix3& setCol1(const Vector3& c) { return setCol(1, c); }
    Matrix3& setCol2(const Vector3& c) { return setCol(2, c); }
    Matrix3& setCol(int col, const Vector3& c) {
        float* e = &m_elements[col * 4];
        e[0] = c.getX();
        e[1] = c.getY();
        e[2] = c.getZ();
        e[3] = 0.0f;
        return *this;
    }
    Vector3 getCol0() const { return getCol(0); }
    Vector3 getCol1() const { return getCol(1); }
    Vector3 getCol2() const { return getCol(2); }
    Vector3 getCol(int col) const {
        const float* e = &m_elements[col * 4];
        return {e[0], e[1], e[2]};
    }
    Vector3 getRow(int row) const { return {getElem(0, row), getElem(1, row), getElem(2, row)}; }
    Matrix3& setRow(int row, const Vector3& r) {
        setElem(0, row, r.getX());
        setElem(1, row, r.getY());
        setElem(2, row, r.getZ());
        return *this;
    }
    Matrix3& setElem(int col, int row, float value) {
        m_elements[col * 4 + row] = value;
        return *this;
    }
    float getElem(int col, int row) const { return m_elements[col * 4 + row]; }

    Matrix3 operator+(const Matrix3& m) const {
        return {getCol0() + m.getCol0(), getCol1() + m.getCol1(), getCol2() + m.getCol2()};
    }
    Matrix3 operator-(const Matrix3& m) const {
        return {getCol0() - m.getCol0(), getCol1() - m.getCol1(), getCol2() - m.getCol2()};
    }
    Matrix3 operator-() const { return {-getCol0(), -getCol1(), -getCol2()}; }
    Matrix3 operator*(float s) const { return {getCol0() * s, getCol1() * s, getCol2() * s}; }
    Vector3 operator*(const Vector3& v) const {
        return getCol0() * v.getX() + getCol1() * v.getY() + getCol2() * v.getZ();
    }
    Matrix3 operator*(const Matrix3& m) const {
        return {*this * m.getCol0(), *this * m.getCol1(), *this * m.getCol2()};
    }
    Matrix3& operator*=(const Matrix3& m) { return *this = *this * m; }
    Matrix3& operator*=(float s) { return *this = *this * s; }
};

class Matrix4 {
public:
    float m_elements[16];  // four columns x, y, z, w

    Matrix4() = default;
    Matrix4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3) {
        setCol0(c0);
        setCol1(c1);
        setCol2(c2);
        setCol3(c3);
    }
    // Affine: the 3x3 part, the translation, fourth row (0, 0, 0, 1).
    Matrix4(const Matrix3& upper, const Vector3& translation) {
        setUpper3x3(upper);
        setCol3(Vector4(translation, 1.0f));
    }
    Matrix4(const Quat& unitQuat, const Vector3& translation) : Matrix4(Matrix3(unitQuat), translation) {}
    explicit Matrix4(float scalar) : Matrix4(Vector4(scalar), Vector4(scalar), Vector4(scalar), Vector4(scalar)) {}

    static Matrix4 identity() { return {Vector4::xAxis(), Vector4::yAxis(), Vector4::zAxis(), Vector4::wAxis()}; }
    static Matrix4 rotationX(float radians) { return {Matrix3::rotationX(radians), Vector3(0.0f)}; }
    static Matrix4 rotationY(float radians) { return {Matrix3::rotationY(radians), Vector3(0.0f)}; }
    static Matrix4 rotationZ(float radians) { return {Matrix3::rotationZ(radians), Vector3(0.0f)}; }
    static Matrix4 rotationZYX(const Vector3& radians) { return {Matrix3::rotationZYX(radians), Vector3(0.0f)}; }
    static Matrix4 rotation(float radians, const Vector3& unitAxis) {
        return {Matrix3::rotation(radians, unitAxis), Vector3(0.0f)};
    }
    static Matrix4 rotation(const Quat& unitQuat) { return {Matrix3(unitQuat), Vector3(0.0f)}; }
    static Matrix4 scale(const Vector3& s) { return {Matrix3::scale(s), Vector3(0.0f)}; }
    static Matrix4 translation(const Vector3& t) { return {Matrix3::identity(), t}; }

    Matrix4& setCol0(const Vector4& c) { return setCol(0, c); }
    Matrix4& setCol1(const Vector4& c) { return setCol(1, c); }
    Matrix4& setCol2(const Vector4& c) { return setCol(2, c); }
    Matrix4& setCol3(const Vector4& c) { return setCol(3, c); }
    Matrix4& setCol(int col, const Vector4& c) {
        float* e = &m_elements[col * 4];
        e[0] = c.getX();
        e[1] = c.getY();
        e[2] = c.getZ();
        e[3] = c.getW();
        return *this;
    }
    Vector4 getCol0() const { return getCol(0); }
    Vector4 getCol1() const { return getCol(1); }
    Vector4 getCol2() const { return getCol(2); }
    Vector4 getCol3() const { return getCol(3); }
    Vector4 getCol(int col) const {
        const float* e = &m_elements[col * 4];
        return {e[0], e[1], e[2], e[3]};
    }
    Vector4 getRow(int row) const { return {getElem(0, row), getElem(1, row), getElem(2, row), getElem(3, row)}; }
    Matrix4& setRow(int row, const Vector4& r) {
        for (int col = 0; col < 4; ++col) setElem(col, row, r[col]);
        return *this;
    }
    Matrix4& setElem(int col, int row, float value) {
        m_elements[col * 4 + row] = value;
        return *this;
    }
    float getElem(int col, int row) const { return m_elements[col * 4 + row]; }

    // The 3x3 part goes into x, y, z of columns 0-2 and their w lanes become 0.
    Matrix4& setUpper3x3(const Matrix3& m) {
        setCol0(Vector4(m.getCol0(), 0.0f));
        setCol1(Vector4(m.getCol1(), 0.0f));
        setCol2(Vector4(m.getCol2(), 0.0f));
        return *this;
    }
    Matrix3 getUpper3x3() const { return {getCol0().getXYZ(), getCol1().getXYZ(), getCol2().getXYZ()}; }
    // Translation: x, y, z of column 3 (its w lane untouched).
    Matrix4& setTranslation(const Vector3& t) {
        m_elements[12] = t.getX();
        m_elements[13] = t.getY();
        m_elements[14] = t.getZ();
        return *this;
    }
    Vector3 getTranslation() const { return getCol3().getXYZ(); }

    Matrix4 operator+(const Matrix4& m) const {
        return {getCol0() + m.getCol0(), getCol1() + m.getCol1(), getCol2() + m.getCol2(), getCol3() + m.getCol3()};
    }
    Matrix4 operator-(const Matrix4& m) const {
        return {getCol0() - m.getCol0(), getCol1() - m.getCol1(), getCol2() - m.getCol2(), getCol3() - m.getCol3()};
    }
    Matrix4 operator-() const { return {-getCol0(), -getCol1(), -getCol2(), -getCol3()}; }
    Matrix4 operator*(float s) const { return {getCol0() * s, getCol1() * s, getCol2() * s, getCol3() * s}; }
    Vector4 operator*(const Vector4& v) const {
        return getCol0() * v.getX() + getCol1() * v.getY() + getCol2() * v.getZ() + getCol3() * v.getW();
    }
    // A direction (w 0) and a position (w 1), the full four rows.
    Vector4 operator*(const Vector3& v) const { return *this * Vector4(v); }
    Vector4 operator*(const Point3& p) const { return *this * Vector4(p); }
    Matrix4 operator*(const Matrix4& m) const {
        return {*this * m.getCol0(), *this * m.getCol1(), *this * m.getCol2(), *this * m.getCol3()};
    }
    Matrix4& operator*=(const Matrix4& m) { return *this = *this * m; }
    Matrix4& operator*=(float s) { return *this = *this * s; }
};

inline Matrix3 operator*(float s, const Matrix3& m) {
    return m * s;
}
inline Matrix4 operator*(float s, const Matrix4& m) {
    return m * s;
}

Matrix3 transpose(const Matrix3& m);
Matrix4 transpose(const Matrix4& m);
float determinant(const Matrix3& m);
float determinant(const Matrix4& m);
// Inverses by cofactors; a singular matrix gives infinities or not-a-number.
Matrix3 inverse(const Matrix3& m);
Matrix4 inverse(const Matrix4& m);
// Inverse of an affine matrix (fourth row taken as 0, 0, 0, 1).
Matrix4 affineInverse(const Matrix4& m);
// Inverse of a rotation-and-translation matrix: the transposed 3x3 part.
Matrix4 orthoInverse(const Matrix4& m);

}  // namespace Aos
}  // namespace Scalar
}  // namespace Vectormath

namespace Zodiv {

// The engine's 4x4 matrix: the same storage as Matrix4, so it is used
// wherever one is taken; a class of its own so that reflection names it.
class PMatrix4 : public Vectormath::Scalar::Aos::Matrix4 {
public:
    PMatrix4() = default;
    PMatrix4(const Vectormath::Scalar::Aos::Matrix4& m) : Matrix4(m) {}

    static PMatrix4 identity() { return Matrix4::identity(); }
};

// An affine transform packed into three 16-byte groups: the Y axis, Z axis
// and translation each fill a group's x, y, z and the X axis is spread over
// the three w lanes:
//   e0-e2 Y axis, e3 X.x, e4-e6 Z axis, e7 X.y, e8-e10 translation, e11 X.z.
class PMatrix4x3 {
public:
    float m_elements[12];

    PMatrix4x3() = default;

    static PMatrix4x3 identity();

    PMatrix4x3& setTranslation(const Vectormath::Scalar::Aos::Vector3& t) {
        m_elements[8] = t.getX();
        m_elements[9] = t.getY();
        m_elements[10] = t.getZ();
        return *this;
    }
    Vectormath::Scalar::Aos::Vector3 getTranslation() const { return {m_elements[8], m_elements[9], m_elements[10]}; }
    // The 4x4 affine matrix with columns (e3, e7, e11, 0), (e0, e1, e2, 0),
    // (e4, e5, e6, 0), (e8, e9, e10, 1).
    Vectormath::Scalar::Aos::Matrix4 toMatrix4() const;
};

// Writes the transpose of m into out (out may be m); returns out.
Vectormath::Scalar::Aos::Matrix4* TransposeMatrix4(Vectormath::Scalar::Aos::Matrix4* out,
                                                   const Vectormath::Scalar::Aos::Matrix4* m);

}  // namespace Zodiv

static_assert(sizeof(Vectormath::Scalar::Aos::Matrix3) == 48 && alignof(Vectormath::Scalar::Aos::Matrix3) == 4);
static_assert(sizeof(Vectormath::Scalar::Aos::Matrix4) == 64 && alignof(Vectormath::Scalar::Aos::Matrix4) == 4);
static_assert(sizeof(Zodiv::PMatrix4) == 64 && alignof(Zodiv::PMatrix4) == 4);
static_assert(sizeof(Zodiv::PMatrix4x3) == 48 && alignof(Zodiv::PMatrix4x3) == 4);

// The engine's matrix and quaternion helpers. Matrices go by pointer, the
// result into an output that is returned; an output may be one of the inputs.
// Nothing validates its input: a singular matrix gives infinities or
// not-a-number, non-unit quaternions give non-unit results.

// out = m.
Vectormath::Aos::Matrix4* Matrix4Copy(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Matrix4* m);
// Columns (x, 0), (y, 0), (z, 0), (translation, 1), 3 floats each.
Vectormath::Aos::Matrix4* Matrix4FromColumns(Vectormath::Aos::Matrix4* out, const float* xAxis, const float* yAxis,
                                             const float* zAxis, const float* translation);
// out = a x b.
Vectormath::Aos::Matrix4* Matrix4Multiply(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Matrix4* out,
                                          const Vectormath::Aos::Matrix4* b);
// out = a.c0 v.x + a.c1 v.y + a.c2 v.z + a.c3 v.w.
Vectormath::Aos::Vector4* Matrix4MultiplyVector4(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Vector4* out,
                                                 const Vectormath::Aos::Vector4* v);
// out = m x t with t's fourth row taken as (0, 0, 0, 1).
Vectormath::Aos::Matrix4* MultiplyMatrixAffine(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Matrix4* m,
                                               const Vectormath::Aos::Matrix4* t);
// out = a x b, both affine; the fourth row of out is (0, 0, 0, 1).
Vectormath::Aos::Matrix4* AffineMultiply(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Matrix4* out,
                                         const Vectormath::Aos::Matrix4* b);
// out.xyz = a applied to the point p; out's pad lane is left as it was.
Vectormath::Aos::Point3* AffineTransformPoint(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Point3* out,
                                              const Vectormath::Aos::Point3* p);
// out.xyz = a's 3x3 part times v; out's pad lane is left as it was.
Vectormath::Aos::Vector3* AffineRotateVector(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Vector3* out,
                                             const Vectormath::Aos::Vector3* v);
// out.xyz = a.c0 v.x + a.c1 v.y + a.c2 v.z + a.c3 v.w; out.w = v.w.
Vectormath::Aos::Vector4* AffineTransformVector4(const Vectormath::Aos::Matrix4* a, Vectormath::Aos::Vector4* out,
                                                 const Vectormath::Aos::Vector4* v);
// Inverse of m's affine part; fourth row (0, 0, 0, 1). Both forms allow out == m.
Vectormath::Aos::Matrix4* AffineInverse(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Matrix4* m);
Vectormath::Aos::Matrix4* AffineInverseCopy(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Matrix4* m);
// General 4x4 inverse by cofactors.
Vectormath::Aos::Matrix4* InvertMatrix(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Matrix4* m);
// Rotation Rz(z) Ry(y) Rx(x) of the angles (x, y, z) in radians, zero translation.
Vectormath::Aos::Matrix4* MatrixFromEuler(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Vector3* angles);
// The same rotation into x, y, z of columns 0-2 only; the rest of out is kept.
Vectormath::Aos::Matrix4* RotationFromEuler(Vectormath::Aos::Matrix4* out, const Vectormath::Aos::Vector3* angles);
// out = (axis x, y, z, angle); (1, 0, 0, 0) when the rotation is too small to
// have a usable axis.
Vectormath::Aos::Vector4* QuaternionToAxisAngle(Vectormath::Aos::Vector4* out, const Vectormath::Aos::Quat* q);
// Spherical interpolation from q0 (t = 0) to q1 (t = 1) along the shorter arc;
// a straight blend once the cosine reaches `tolerance` (callers pass 0.999).
// Not renormalised.
Vectormath::Aos::Quat* Slerp(Vectormath::Aos::Quat* out, float t, const Vectormath::Aos::Quat* q0,
                             const Vectormath::Aos::Quat* q1, float tolerance);
// Packs m into the PMatrix4x3 layout (m's fourth row is dropped).
Zodiv::PMatrix4x3* Matrix4ToMatrix4x3(Zodiv::PMatrix4x3* out, const Vectormath::Aos::Matrix4* m);
