#pragma once
// Conversions between the engine's vector maths and Bullet's, for the
// physics sources only. Rotations always pass through a quaternion, so any
// scale in a matrix stays out of Bullet.
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btTransform.h>

#include <new>
#include <utility>

#include "ZodivMatrix.h"

namespace Zodiv::PPhysics::PInternal {

// A Bullet object from Bullet's allocator (the engine heap once installed),
// or null when the heap refuses: Bullet's own operator new would hand the
// null on to the constructor. The object's delete frees it the same way.
template <class T, class... Arguments>
T* NewBulletObject(Arguments&&... arguments) {
    static_assert(requires { T::operator new(sizeof(T)); }, "a Bullet class with Bullet's aligned allocator");
    void* block = btAlignedAlloc(sizeof(T), 16);
    return block != nullptr ? new (block) T(std::forward<Arguments>(arguments)...) : nullptr;
}

inline btVector3 ToBullet(const Vectormath::Aos::Vector3& v) {
    return {v.getX(), v.getY(), v.getZ()};
}
inline btVector3 ToBullet(const Vectormath::Aos::Point3& p) {
    return {p.getX(), p.getY(), p.getZ()};
}
inline btQuaternion ToBullet(const Vectormath::Aos::Quat& q) {
    return {q.getX(), q.getY(), q.getZ(), q.getW()};
}
inline Vectormath::Aos::Vector3 FromBullet(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline Vectormath::Aos::Quat FromBullet(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// The rotation of a 4x4 matrix's 3x3 part and its translation.
inline btTransform TransformFromMatrix(const Vectormath::Aos::Matrix4& m) {
    const Vectormath::Aos::Vector4 c0 = m.getCol0(), c1 = m.getCol1(), c2 = m.getCol2();
    const btMatrix3x3 basis(c0.getX(), c1.getX(), c2.getX(), c0.getY(), c1.getY(), c2.getY(), c0.getZ(), c1.getZ(),
                            c2.getZ());
    btQuaternion rotation;
    basis.getRotation(rotation);
    return btTransform(rotation, ToBullet(m.getTranslation()));
}

inline btTransform TransformFromMatrix(const PMatrix4x3& m) {
    return TransformFromMatrix(m.toMatrix4());
}

// Basis (through its quaternion) and origin as a 4x4 matrix.
inline Vectormath::Aos::Matrix4 MatrixFromTransform(const btTransform& t) {
    return Vectormath::Aos::Matrix4(FromBullet(t.getRotation()), FromBullet(t.getOrigin()));
}

}  // namespace Zodiv::PPhysics::PInternal
