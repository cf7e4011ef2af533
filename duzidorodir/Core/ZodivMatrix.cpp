/*
 * Wraps Vectormath matrix, vector and quaternion operations in functions that write through an
 * output pointer and return it. Matrices act on column vectors, with the translation in the fourth
 * column. The affine helpers take the bottom row as 0, 0, 0, 1 instead of reading it, while
 * Matrix4Multiply and InvertMatrix use the full 4x4. PMatrix4x3 stores an affine matrix in twelve
 * floats, and converting to it drops the bottom row.
 */
#include "ZodivMatrix.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Every helper computes into a local before it writes, so an output may
// alias an input.

namespace Zodiv {

PMatrix4x3 PMatrix4x3::identity() {
    PMatrix4x3 m;
    // Going through the converter keeps the packed order in one place; the result is 0,1,0,1,
    // 0,0,1,0, 0,0,0,0.
    Matrix4 id = Matrix4::identity();
    return *Matrix4ToMatrix4x3(&m, &id);
}

Matrix4 PMatrix4x3::toMatrix4() const {
    // Undoes Matrix4ToMatrix4x3: the x axis sits in every fourth float (3, 7, 11), and the bottom
    // row is put back as 0, 0, 0, 1.
    const float* e = m_elements;
    return {Vector4(e[3], e[7], e[11], 0.0f), Vector4(e[0], e[1], e[2], 0.0f), Vector4(e[4], e[5], e[6], 0.0f),
            Vector4(e[8], e[9], e[10], 1.0f)};
}

Matrix4* TransposeMatrix4(Matrix4* out, const Matrix4* m) {
    *out = transpose(*m);
    return out;
}

}  // namespace Zodiv

Matrix4* Matrix4Copy(Matrix4* out, const Matrix4* m) {
    *out = *m;
    return out;
}

Matrix4* Matrix4FromColumns(Matrix4* out, const float* xAxis, const float* yAxis, const float* zAxis,
                            const float* translation) {
    *out = Matrix4(Vector4(xAxis[0], xAxis[1], xAxis[2], 0.0f), Vector4(yAxis[0], yAxis[1], yAxis[2], 0.0f),
                   Vector4(zAxis[0], zAxis[1], zAxis[2], 0.0f),
                   Vector4(translation[0], translation[1], translation[2], 1.0f));
    return out;
}

Matrix4* Matrix4Multiply(const Matrix4* a, Matrix4* out, const Matrix4* b) {
    *out = *a * *b;
    return out;
}

Vector4* Matrix4MultiplyVector4(const Matrix4* a, Vector4* out, const Vector4* v) {
    *out = *a * *v;
    return out;
}

// Uses m in full, so it may be a projection, but replaces the bottom row of t with 0, 0, 0, 1.
Matrix4* MultiplyMatrixAffine(Matrix4* out, const Matrix4* m, const Matrix4* t) {
    *out = Matrix4(*m * Vector4(t->getCol0().getXYZ(), 0.0f), *m * Vector4(t->getCol1().getXYZ(), 0.0f),
                   *m * Vector4(t->getCol2().getXYZ(), 0.0f), *m * Vector4(t->getCol3().getXYZ(), 1.0f));
    return out;
}

Matrix4* AffineMultiply(const Matrix4* a, Matrix4* out, const Matrix4* b) {
    Matrix3 upper = a->getUpper3x3();
    *out = Matrix4(upper * b->getUpper3x3(), upper * b->getTranslation() + a->getTranslation());
    return out;
}

Point3* AffineTransformPoint(const Matrix4* a, Point3* out, const Point3* p) {
    Vector3 r = a->getUpper3x3() * Vector3(*p) + a->getTranslation();
    out->setX(r.getX()).setY(r.getY()).setZ(r.getZ());
    return out;
}

// Leaves the translation out, as suits a direction.
Vector3* AffineRotateVector(const Matrix4* a, Vector3* out, const Vector3* v) {
    Vector3 r = a->getUpper3x3() * *v;
    out->setX(r.getX()).setY(r.getY()).setZ(r.getZ());
    return out;
}

// Scales the translation by w, so w = 1 moves a point and w = 0 only rotates a direction.
Vector4* AffineTransformVector4(const Matrix4* a, Vector4* out, const Vector4* v) {
    float w = v->getW();
    Vector3 r = a->getUpper3x3() * v->getXYZ() + a->getTranslation() * w;
    *out = Vector4(r, w);
    return out;
}

Matrix4* AffineInverse(Matrix4* out, const Matrix4* m) {
    *out = affineInverse(*m);
    return out;
}

Matrix4* AffineInverseCopy(Matrix4* out, const Matrix4* m) {
    Matrix4 inv = affineInverse(*m);
    *out = inv;
    return out;
}

Matrix4* InvertMatrix(Matrix4* out, const Matrix4* m) {
    *out = inverse(*m);
    return out;
}

Matrix4* MatrixFromEuler(Matrix4* out, const Vector3* angles) {
    *out = Matrix4::rotationZYX(*angles);
    return out;
}

// Writes just the upper 3x3; the translation and bottom row of out stay, so they must already be
// set.
Matrix4* RotationFromEuler(Matrix4* out, const Vector3* angles) {
    Matrix3 r = Matrix3::rotationZYX(*angles);
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) out->setElem(col, row, r.getElem(col, row));
    }
    return out;
}

Vector4* QuaternionToAxisAngle(Vector4* out, const Quat* q) {
    float w = q->getW();
    float sinSqr = 1.0f - w * w;
    // Near w = 1 or -1 the axis cannot be divided out reliably, so the x axis with angle 0 is
    // returned. Otherwise w = 0.5 gives s = 0.866 and an angle of 2.094 radians.
    if (std::fabs(w) > 1.0f || sinSqr <= 0.0001f) {
        *out = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    float s = std::sqrt(sinSqr);
    *out = Vector4(q->getX() / s, q->getY() / s, q->getZ() / s, 2.0f * std::acos(w));
    return out;
}

Quat* Slerp(Quat* out, float t, const Quat* q0, const Quat* q1, float tolerance) {
    // The caller's q0 is not touched; the shorter arc uses a negated copy.
    Quat from = *q0;
    float cosAngle = dot(from, *q1);
    // A quaternion and its negation are the same rotation, so a dot of -0.2 is handled as 0.2.
    if (cosAngle < 0.0f) {
        cosAngle = -cosAngle;
        from = -from;
    }
    float w0, w1;
    // Close to 1 the sine nears zero and the division breaks down, so linear weights take over;
    // tolerance must not exceed 1.
    if (cosAngle < tolerance) {
        float angle = std::acos(cosAngle);
        float k = 1.0f / std::sin(angle);
        w0 = std::sin((1.0f - t) * angle) * k;
        w1 = std::sin(t * angle) * k;
    } else {
        w0 = 1.0f - t;
        w1 = t;
    }
    *out = from * w0 + *q1 * w1;
    return out;
}

Zodiv::PMatrix4x3* Matrix4ToMatrix4x3(Zodiv::PMatrix4x3* out, const Matrix4* m) {
    const float* e = m->m_elements;
    float packed[12] = {e[4], e[5], e[6], e[0], e[8], e[9], e[10], e[1], e[12], e[13], e[14], e[2]};
    for (int i = 0; i < 12; ++i) out->m_elements[i] = packed[i];
    return out;
}
