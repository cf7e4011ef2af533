/*
 * Casts one ray and keeps the straight-line distance from its start to the contact; a miss leaves
 * the cleared state and returns 0.
 */
#include "CollisionProbe.h"

#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"

using Vectormath::Aos::Vector3;

uint8_t CCollisionProbe::Test(const float from[3], const float to[3]) {
    Clear();
    const Vector3 a(from[0], from[1], from[2]);
    const Vector3 b(to[0], to[1], to[2]);
    Zodiv::PPhysics::PRaycastResult result;
    if (!GameRayTest(a, b, &result, 0)) return 0;
    m_hit = true;
    m_distance = Vectormath::Aos::length(result.m_contactPoint.getXYZ() - a);
    return 1;
}
