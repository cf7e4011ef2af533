/*
 * Does component-wise arithmetic on small float vectors, points and quaternions, nearly all of it
 * inline. Vector3 serves as a displacement and Point3 as a position, and the operators keep them
 * apart: subtracting points gives a vector, moving a point by a vector gives a point, and any
 * other crossing takes an explicit conversion. Setters and compound assignments change the object,
 * while the other operators and the free functions return new values. The free functions build on
 * one another, from dot through lengthSqr and length to normalize, so an edge case in one shows in
 * those above it. Indices and divisors are not checked here.
 */
#pragma once
// The vector-maths value types the engine and the game compute with: plain
// float storage (16-byte groups, 4-byte alignment) so that they can be
// members of reflected classes, loaded from clusters and copied into script
// values byte for byte. The pad lane of Vector3 and Point3 is kept at 0.
// Matrices and the engine's matrix helpers are in ZodivMatrix.h.
#include <cmath>

namespace Vectormath {
namespace Scalar {
namespace Aos {

// The classes name one another in constructors and operators, so they are declared ahead. Matrix3
// stays incomplete in this header, which is enough for the reference parameter of Quat's
// constructor.
class Vector3;
class Vector4;
class Point3;
class Quat;
class Matrix3;

class Vector2 {
public:
    // Two floats and no pad lane, so unlike Vector3 this type takes 8 bytes.
    float m_elements[2];

    // Defaulted, so a plain local `Vector2 v;` holds indeterminate floats, while `Vector2 v{};` is
    // zeroed. The same holds for the other four types.
    Vector2() = default;
    Vector2(float x, float y) : m_elements{x, y} {}
    // Explicit, so that a bare float does not turn into a vector: `v + 1.0f` fails to compile
    // instead of adding 1 to both components.
    explicit Vector2(float scalar) : m_elements{scalar, scalar} {}

    Vector2& setX(float x) {
        m_elements[0] = x;
        return *this;
    }
    Vector2& setY(float y) {
        m_elements[1] = y;
        return *this;
    }
    float getX() const { return m_elements[0]; }
    float getY() const { return m_elements[1]; }
    // The index must be 0 or 1; it goes straight to the array, so anything else is out of bounds.
    Vector2& setElem(int idx, float value) {
        m_elements[idx] = value;
        return *this;
    }
    float getElem(int idx) const { return m_elements[idx]; }
    float& operator[](int idx) { return m_elements[idx]; }
    float operator[](int idx) const { return m_elements[idx]; }

    Vector2 operator+(const Vector2& v) const { return {getX() + v.getX(), getY() + v.getY()}; }
    Vector2 operator-(const Vector2& v) const { return {getX() - v.getX(), getY() - v.getY()}; }
    Vector2 operator*(float s) const { return {getX() * s, getY() * s}; }
    // Divides each component as it is, so a zero divisor gives infinities, or not-a-number where
    // the component is also zero.
    Vector2 operator/(float s) const { return {getX() / s, getY() / s}; }
    Vector2 operator-() const { return {-getX(), -getY()}; }
    // The right side is complete before the assignment starts, so `v += v` and `v -= v` read
    // unchanged operands.
    Vector2& operator+=(const Vector2& v) { return *this = *this + v; }
    Vector2& operator-=(const Vector2& v) { return *this = *this - v; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    Vector2& operator/=(float s) { return *this = *this / s; }
};

class Vector3 {
public:
    float m_elements[4];  // x, y, z and a pad lane kept at 0

    Vector3() = default;
    // The three-component operators below return braced lists that land here, which renews the
    // zero pad in each result whatever the operands' pads held. Making this constructor explicit
    // would stop those returns from compiling.
    Vector3(float x, float y, float z) : m_elements{x, y, z, 0.0f} {}
    explicit Vector3(float scalar) : m_elements{scalar, scalar, scalar, 0.0f} {}
    // Only declared here, because reading p needs the complete Point3; the body follows once all
    // the classes are defined.
    explicit inline Vector3(const Point3& p);

    static Vector3 xAxis() { return {1.0f, 0.0f, 0.0f}; }
    static Vector3 yAxis() { return {0.0f, 1.0f, 0.0f}; }
    static Vector3 zAxis() { return {0.0f, 0.0f, 1.0f}; }

    Vector3& setX(float x) {
        m_elements[0] = x;
        return *this;
    }
    Vector3& setY(float y) {
        m_elements[1] = y;
        return *this;
    }
    Vector3& setZ(float z) {
        m_elements[2] = z;
        return *this;
    }
    float getX() const { return m_elements[0]; }
    float getY() const { return m_elements[1]; }
    float getZ() const { return m_elements[2]; }
    // Meant for indices 0 to 2. Index 3 is still inside the array but overwrites the pad lane, and
    // a byte-wise copy or comparison would then see that value.
    Vector3& setElem(int idx, float value) {
        m_elements[idx] = value;
        return *this;
    }
    float getElem(int idx) const { return m_elements[idx]; }
    // Hands out a reference into the storage, so writing through index 3 changes the pad lane just
    // as setElem does.
    float& operator[](int idx) { return m_elements[idx]; }
    float operator[](int idx) const { return m_elements[idx]; }

    Vector3 operator+(const Vector3& v) const { return {getX() + v.getX(), getY() + v.getY(), getZ() + v.getZ()}; }
    Vector3 operator-(const Vector3& v) const { return {getX() - v.getX(), getY() - v.getY(), getZ() - v.getZ()}; }
    // Lets the vector stand on the left of a point; the result is still a point. The return type
    // is incomplete at this stage, so the definition waits until after Point3.
    inline Point3 operator+(const Point3& p) const;
    Vector3 operator*(float s) const { return {getX() * s, getY() * s, getZ() * s}; }
    Vector3 operator/(float s) const { return {getX() / s, getY() / s, getZ() / s}; }
    Vector3 operator-() const { return {-getX(), -getY(), -getZ()}; }
    Vector3& operator+=(const Vector3& v) { return *this = *this + v; }
    Vector3& operator-=(const Vector3& v) { return *this = *this - v; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    Vector3& operator/=(float s) { return *this = *this / s; }
};

class Vector4 {
public:
    // All four lanes carry data here: w takes part in the arithmetic, in dot and in length, unlike
    // the pad of Vector3.
    float m_elements[4];

    Vector4() = default;
    Vector4(float x, float y, float z, float w) : m_elements{x, y, z, w} {}
    Vector4(const Vector3& xyz, float w) : m_elements{xyz.getX(), xyz.getY(), xyz.getZ(), w} {}
    explicit Vector4(float scalar) : m_elements{scalar, scalar, scalar, scalar} {}
    // A direction (w 0) and a position (w 1).
    explicit Vector4(const Vector3& v) : Vector4(v, 0.0f) {}
    explicit inline Vector4(const Point3& p);
    explicit inline Vector4(const Quat& q);

    static Vector4 xAxis() { return {1.0f, 0.0f, 0.0f, 0.0f}; }
    static Vector4 yAxis() { return {0.0f, 1.0f, 0.0f, 0.0f}; }
    static Vector4 zAxis() { return {0.0f, 0.0f, 1.0f, 0.0f}; }
    static Vector4 wAxis() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    // Leaves w as it was, so a position stays a position when its coordinates are replaced.
    Vector4& setXYZ(const Vector3& v) {
        m_elements[0] = v.getX();
        m_elements[1] = v.getY();
        m_elements[2] = v.getZ();
        return *this;
    }
    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3). A projected
    // value needs its division by w beforehand.
    Vector3 getXYZ() const { return {getX(), getY(), getZ()}; }
    Vector4& setX(float x) {
        m_elements[0] = x;
        return *this;
    }
    Vector4& setY(float y) {
        m_elements[1] = y;
        return *this;
    }
    Vector4& setZ(float z) {
        m_elements[2] = z;
        return *this;
    }
    Vector4& setW(float w) {
        m_elements[3] = w;
        return *this;
    }
    float getX() const { return m_elements[0]; }
    float getY() const { return m_elements[1]; }
    float getZ() const { return m_elements[2]; }
    float getW() const { return m_elements[3]; }
    Vector4& setElem(int idx, float value) {
        m_elements[idx] = value;
        return *this;
    }
    float getElem(int idx) const { return m_elements[idx]; }
    float& operator[](int idx) { return m_elements[idx]; }
    float operator[](int idx) const { return m_elements[idx]; }

    Vector4 operator+(const Vector4& v) const {
        return {getX() + v.getX(), getY() + v.getY(), getZ() + v.getZ(), getW() + v.getW()};
    }
    Vector4 operator-(const Vector4& v) const {
        return {getX() - v.getX(), getY() - v.getY(), getZ() - v.getZ(), getW() - v.getW()};
    }
    // Scales w too, so a position with w 1 multiplied by 2 ends with w 2.
    Vector4 operator*(float s) const { return {getX() * s, getY() * s, getZ() * s, getW() * s}; }
    Vector4 operator/(float s) const { return {getX() / s, getY() / s, getZ() / s, getW() / s}; }
    Vector4 operator-() const { return {-getX(), -getY(), -getZ(), -getW()}; }
    Vector4& operator+=(const Vector4& v) { return *this = *this + v; }
    Vector4& operator-=(const Vector4& v) { return *this = *this - v; }
    Vector4& operator*=(float s) { return *this = *this * s; }
    Vector4& operator/=(float s) { return *this = *this / s; }
};

// A position. It has no scaling and no point-plus-point operator, so a midpoint is taken with
// lerp(0.5f, a, b) or by converting to Vector3 explicitly.
class Point3 {
public:
    float m_elements[4];  // x, y, z and a pad lane kept at 0

    Point3() = default;
    Point3(float x, float y, float z) : m_elements{x, y, z, 0.0f} {}
    explicit Point3(float scalar) : m_elements{scalar, scalar, scalar, 0.0f} {}
    // Explicit so that a displacement is not taken for a position by accident. The pad is written
    // as 0 instead of being copied from v.
    explicit Point3(const Vector3& v) : m_elements{v.getX(), v.getY(), v.getZ(), 0.0f} {}

    Point3& setX(float x) {
        m_elements[0] = x;
        return *this;
    }
    Point3& setY(float y) {
        m_elements[1] = y;
        return *this;
    }
    Point3& setZ(float z) {
        m_elements[2] = z;
        return *this;
    }
    float getX() const { return m_elements[0]; }
    float getY() const { return m_elements[1]; }
    float getZ() const { return m_elements[2]; }
    Point3& setElem(int idx, float value) {
        m_elements[idx] = value;
        return *this;
    }
    float getElem(int idx) const { return m_elements[idx]; }
    float& operator[](int idx) { return m_elements[idx]; }
    float operator[](int idx) const { return m_elements[idx]; }

    // Points differ by vectors; a vector moves a point.
    Vector3 operator-(const Point3& p) const { return {getX() - p.getX(), getY() - p.getY(), getZ() - p.getZ()}; }
    // Gives a point, while subtracting another point gives a vector; the argument type alone picks
    // the overload, so the operand should be a typed value and not a bare braced list.
    Point3 operator+(const Vector3& v) const { return {getX() + v.getX(), getY() + v.getY(), getZ() + v.getZ()}; }
    Point3 operator-(const Vector3& v) const { return {getX() - v.getX(), getY() - v.getY(), getZ() - v.getZ()}; }
    Point3& operator+=(const Vector3& v) { return *this = *this + v; }
    Point3& operator-=(const Vector3& v) { return *this = *this - v; }
};

// Rotation quaternion (x, y, z, w), w the scalar part.
class Quat {
public:
    float m_elements[4];

    // Does not give the identity: even value-initialised, all four lanes are 0, which is no
    // rotation. Start from identity() where a neutral rotation is wanted.
    Quat() = default;
    Quat(float x, float y, float z, float w) : m_elements{x, y, z, w} {}
    Quat(const Vector3& xyz, float w) : m_elements{xyz.getX(), xyz.getY(), xyz.getZ(), w} {}
    explicit Quat(const Vector4& v) : m_elements{v.getX(), v.getY(), v.getZ(), v.getW()} {}
    // The rotation of an orthonormal matrix (no scale).
    explicit Quat(const Matrix3& rotation);

    static Quat identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    // Rotation by `radians` about a unit axis.
    static Quat rotation(float radians, const Vector3& unitAxis);
    // Shortest-arc rotation taking one unit vector onto another.
    static Quat rotation(const Vector3& unitFrom, const Vector3& unitTo);
    static Quat rotationX(float radians);
    static Quat rotationY(float radians);
    static Quat rotationZ(float radians);

    // Replaces the vector part only. The result is in general no longer of unit length, so
    // normalize it before using it as a rotation.
    Quat& setXYZ(const Vector3& v) {
        m_elements[0] = v.getX();
        m_elements[1] = v.getY();
        m_elements[2] = v.getZ();
        return *this;
    }
    Vector3 getXYZ() const { return {getX(), getY(), getZ()}; }
    Quat& setX(float x) {
        m_elements[0] = x;
        return *this;
    }
    Quat& setY(float y) {
        m_elements[1] = y;
        return *this;
    }
    Quat& setZ(float z) {
        m_elements[2] = z;
        return *this;
    }
    Quat& setW(float w) {
        m_elements[3] = w;
        return *this;
    }
    float getX() const { return m_elements[0]; }
    float getY() const { return m_elements[1]; }
    float getZ() const { return m_elements[2]; }
    float getW() const { return m_elements[3]; }
    Quat& setElem(int idx, float value) {
        m_elements[idx] = value;
        return *this;
    }
    float getElem(int idx) const { return m_elements[idx]; }
    float& operator[](int idx) { return m_elements[idx]; }
    float operator[](int idx) const { return m_elements[idx]; }

    // Plain component sums, not a composition of rotations. lerp is built from these, and their
    // results are in general not of unit length.
    Quat operator+(const Quat& q) const {
        return {getX() + q.getX(), getY() + q.getY(), getZ() + q.getZ(), getW() + q.getW()};
    }
    Quat operator-(const Quat& q) const {
        return {getX() - q.getX(), getY() - q.getY(), getZ() - q.getZ(), getW() - q.getW()};
    }
    // Hamilton product: (a * b) rotates by b first, then by a.
    Quat operator*(const Quat& q) const;
    Quat operator*(float s) const { return {getX() * s, getY() * s, getZ() * s, getW() * s}; }
    Quat operator/(float s) const { return {getX() / s, getY() / s, getZ() / s, getW() / s}; }
    // For a unit quaternion this is the same rotation, since the two sign changes cancel in q v
    // q*. Code comparing rotations must therefore accept both signs.
    Quat operator-() const { return {-getX(), -getY(), -getZ(), -getW()}; }
    Quat& operator+=(const Quat& q) { return *this = *this + q; }
    Quat& operator-=(const Quat& q) { return *this = *this - q; }
    // Multiplies on the right, so after `a *= b` the rotation b acts first and the old a second.
    // To append a rotation after a, write `a = b * a`.
    Quat& operator*=(const Quat& q) { return *this = *this * q; }
    Quat& operator*=(float s) { return *this = *this * s; }
};

// Conversions declared before their target types were complete.
inline Vector3::Vector3(const Point3& p) : m_elements{p.getX(), p.getY(), p.getZ(), 0.0f} {}
// Forwards to the point's own operator, so both operand orders give the same point.
inline Point3 Vector3::operator+(const Point3& p) const {
    return p + *this;
}
inline Vector4::Vector4(const Point3& p) : m_elements{p.getX(), p.getY(), p.getZ(), 1.0f} {}
inline Vector4::Vector4(const Quat& q) : m_elements{q.getX(), q.getY(), q.getZ(), q.getW()} {}

// A member operator needs the vector on its left, so these free versions allow `2.0f * v`. Each
// forwards to the member and gives the same result.
inline Vector2 operator*(float s, const Vector2& v) {
    return v * s;
}
inline Vector3 operator*(float s, const Vector3& v) {
    return v * s;
}
inline Vector4 operator*(float s, const Vector4& v) {
    return v * s;
}
inline Quat operator*(float s, const Quat& q) {
    return q * s;
}

// Free functions over the value types.
inline float dot(const Vector2& a, const Vector2& b) {
    return a.getX() * b.getX() + a.getY() * b.getY();
}
inline float dot(const Vector3& a, const Vector3& b) {
    return a.getX() * b.getX() + a.getY() * b.getY() + a.getZ() * b.getZ();
}
// Includes w, so for two positions with w 1 the result is one more than the dot product of their
// coordinates.
inline float dot(const Vector4& a, const Vector4& b) {
    return a.getX() * b.getX() + a.getY() * b.getY() + a.getZ() * b.getZ() + a.getW() * b.getW();
}
// For unit quaternions this is the cosine of half the angle between the two rotations. Both 1 and
// -1 mean the same rotation, and a negative value means the two lie on opposite halves of the
// sphere.
inline float dot(const Quat& a, const Quat& b) {
    return a.getX() * b.getX() + a.getY() * b.getY() + a.getZ() * b.getZ() + a.getW() * b.getW();
}
// Order matters, as swapping a and b flips the sign. With a = (1, 0, 0) and b = (0, 1, 0) only the
// last term is nonzero, 1 * 1 - 0 * 0, giving (0, 0, 1). Parallel inputs give a zero vector, which
// must not go straight into normalize.
inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.getY() * b.getZ() - a.getZ() * b.getY(), a.getZ() * b.getX() - a.getX() * b.getZ(),
            a.getX() * b.getY() - a.getY() * b.getX()};
}

// Skips the square root, so it is the cheaper choice for comparing lengths; the limit must then be
// squared as well.
inline float lengthSqr(const Vector2& v) {
    return dot(v, v);
}
inline float lengthSqr(const Vector3& v) {
    return dot(v, v);
}
inline float lengthSqr(const Vector4& v) {
    return dot(v, v);
}
inline float length(const Vector2& v) {
    return std::sqrt(lengthSqr(v));
}
inline float length(const Vector3& v) {
    return std::sqrt(lengthSqr(v));
}
inline float length(const Vector4& v) {
    return std::sqrt(lengthSqr(v));
}
// Quaternion norm is the squared length, as in the usual quaternion algebra.
inline float norm(const Quat& q) {
    return dot(q, q);
}
inline float length(const Quat& q) {
    return std::sqrt(norm(q));
}

// A zero vector normalises to not-a-number; callers that may hold one test first.
inline Vector2 normalize(const Vector2& v) {
    return v * (1.0f / length(v));
}
// Takes one division and three products: (3, 0, 4) has length 5, so it is scaled by 0.2 to about
// (0.6, 0, 0.8). Since length squares the components, extreme inputs fail in float: at 1e20 the
// square overflows to infinity and the result is zero.
inline Vector3 normalize(const Vector3& v) {
    return v * (1.0f / length(v));
}
inline Vector4 normalize(const Vector4& v) {
    return v * (1.0f / length(v));
}
inline Quat normalize(const Quat& q) {
    return q * (1.0f / length(q));
}

// The difference of the points is a vector, whose squared length is taken: (1, 2, 3) and (4, 6, 3)
// differ by (3, 4, 0), giving 25 here and 5 from dist.
inline float distSqr(const Point3& a, const Point3& b) {
    return lengthSqr(b - a);
}
inline float dist(const Point3& a, const Point3& b) {
    return length(b - a);
}

// t is not clamped, so values outside 0 to 1 extrapolate. At t = 0 finite inputs give a; at t = 1
// rounding in b - a can leave the result slightly off b.
inline Vector3 lerp(float t, const Vector3& a, const Vector3& b) {
    return a + (b - a) * t;
}
inline Vector4 lerp(float t, const Vector4& a, const Vector4& b) {
    return a + (b - a) * t;
}
// Stays within the point rules: b - a is a vector, and the scaled vector then moves a.
inline Point3 lerp(float t, const Point3& a, const Point3& b) {
    return a + (b - a) * t;
}
inline Quat lerp(float t, const Quat& a, const Quat& b) {
    return a + (b - a) * t;
}

inline Vector3 mulPerElem(const Vector3& a, const Vector3& b) {
    return {a.getX() * b.getX(), a.getY() * b.getY(), a.getZ() * b.getZ()};
}
inline Vector4 mulPerElem(const Vector4& a, const Vector4& b) {
    return {a.getX() * b.getX(), a.getY() * b.getY(), a.getZ() * b.getZ(), a.getW() * b.getW()};
}
// A zero in b gives infinity or not-a-number in that component alone.
inline Vector3 divPerElem(const Vector3& a, const Vector3& b) {
    return {a.getX() / b.getX(), a.getY() / b.getY(), a.getZ() / b.getZ()};
}
inline Vector3 absPerElem(const Vector3& v) {
    return {std::fabs(v.getX()), std::fabs(v.getY()), std::fabs(v.getZ())};
}
// fmin and fmax return the other operand when one is not-a-number, so such a component is dropped
// here instead of spreading.
inline Vector3 minPerElem(const Vector3& a, const Vector3& b) {
    return {std::fmin(a.getX(), b.getX()), std::fmin(a.getY(), b.getY()), std::fmin(a.getZ(), b.getZ())};
}
inline Vector3 maxPerElem(const Vector3& a, const Vector3& b) {
    return {std::fmax(a.getX(), b.getX()), std::fmax(a.getY(), b.getY()), std::fmax(a.getZ(), b.getZ())};
}
// Goes through Vector3 to share the code above, with explicit conversions both ways. Folding this
// and maxPerElem over a set of points gives the corners of its bounding box.
inline Point3 minPerElem(const Point3& a, const Point3& b) {
    return Point3(minPerElem(Vector3(a), Vector3(b)));
}
inline Point3 maxPerElem(const Point3& a, const Point3& b) {
    return Point3(maxPerElem(Vector3(a), Vector3(b)));
}

// Reverses the rotation of a unit quaternion. For other lengths the inverse also needs a division
// by norm(q).
inline Quat conj(const Quat& q) {
    return {-q.getX(), -q.getY(), -q.getZ(), q.getW()};
}
// Rotates v by the unit quaternion q (q v q*).
Vector3 rotate(const Quat& q, const Vector3& v);
// Spherical interpolation with the engine's tolerance 0.999 (see Slerp in ZodivMatrix.h).
Quat slerp(float t, const Quat& q0, const Quat& q1);

// Byte-wise copies rely on these sizes and alignments, so a virtual function, an extra member or a
// SIMD-aligned member would stop the build here.
static_assert(sizeof(Vector2) == 8 && alignof(Vector2) == 4);
static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 4);
static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 4);
static_assert(sizeof(Point3) == 16 && alignof(Point3) == 4);
static_assert(sizeof(Quat) == 16 && alignof(Quat) == 4);

}  // namespace Aos
}  // namespace Scalar

// The library's types also go by their shorter, platform-neutral name.
namespace Aos = Scalar::Aos;

}  // namespace Vectormath
