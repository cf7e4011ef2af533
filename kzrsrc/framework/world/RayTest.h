#pragma once
// The game's ray tests against the physics world: closest hits for a
// collision group, the floor under a point, and a test that passes through
// surfaces lacking the wanted collision attributes. A surface's attributes
// are the upper 16 bits of its rigid body's game attribute word.
#include <cstdint>

#include "ZodivVectormath.h"

namespace Zodiv::PPhysics {
class PPhysicsWorld;
class PRaycastResult;
}  // namespace Zodiv::PPhysics
namespace Zodiv::PRendering {
class PMaterial;
}

// Collision attribute bits of a surface, named by material parameters.
enum ECollisionAttribute : uint32_t {
    COLL_ATTR_GROUND = 0x1,
    COLL_ATTR_WALL = 0x2,
    COLL_ATTR_ROOF = 0x4,
    COLL_ATTR_CAM = 0x8,
    COLL_ATTR_HOLD = 0x10,
    COLL_ATTR_WJUMP = 0x20,
    COLL_ATTR_PLAYER = 0x40,
    COLL_ATTR_NONE_PLAYER = 0x80,
    COLL_ATTR_HELL = 0x100,
    COLL_ATTR_CLIFF = 0x200,
    COLL_ATTR_STOP = 0x400,
    COLL_ATTR_BARRIER = 0x800,
    COLL_ATTR_LOSTPARTS = 0x1000,
};
constexpr uint32_t COLL_ATTR_COUNT = 13;
// The parameter name of attribute bit i.
extern const char* const g_collisionAttributeNames[COLL_ATTR_COUNT];

// Closest hit with collision-group index 0; true on a hit, which fills result.
bool RayTestGround(Zodiv::PPhysics::PPhysicsWorld* world, const Vectormath::Aos::Vector3& from,
                   const Vectormath::Aos::Vector3& to, Zodiv::PPhysics::PRaycastResult* result);
bool RayTest(Zodiv::PPhysics::PPhysicsWorld* world, const Vectormath::Aos::Vector3& from,
             const Vectormath::Aos::Vector3& to, Zodiv::PPhysics::PRaycastResult* result, int32_t group);
// On the game world's physics world; false while there is none.
bool GameRayTest(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to,
                 Zodiv::PPhysics::PRaycastResult* result, int32_t group);
// The floor within depth below the point, on the game world.
bool RayTestDown(const Vectormath::Aos::Vector3& point, float depth,
                 Zodiv::PPhysics::PRaycastResult* result = nullptr);
// The first surface along the line whose attributes share a bit with mask:
// out is one unit before it. Surfaces without them are passed through, and
// from is advanced beyond each. Without such a surface out = to, and the
// result is the last cast's hit flag (a body that is not a rigid body stops
// the search with true).
bool RayTestAttributes(Vectormath::Aos::Vector3& out, Vectormath::Aos::Vector3& from,
                       const Vectormath::Aos::Vector3& to, Zodiv::PPhysics::PPhysicsWorld* world, uint32_t mask);
// The attribute bits of the rigid body in the result; 0 for no body or another kind.
uint32_t GetHitAttributes(const Zodiv::PPhysics::PRaycastResult& result);
// The touch material (the low 16 bits of its game attribute word) of the
// rigid body in the result; -1 for no body or another kind.
int32_t GetHitTouchMaterial(const Zodiv::PPhysics::PRaycastResult& result);
// The attribute bits a collision material names: each parameter present,
// inside the parameter buffer and above 0.
uint32_t GetMaterialAttributes(const Zodiv::PRendering::PMaterial* material);
