#pragma once
// The game's ray tests against the physics world: closest hits for a
// collision group, the floor under a point, and a test that passes through
// surfaces lacking the wanted collision attributes. A surface's attributes
// are the upper 16 bits of its rigid body's game attribute word.
#include <cstdint>

#include "Physics/ZodivPhysicsWorld.h"
#include "ZodivVectormath.h"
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
// Ray tests of collision-group index 0 along one line, each from a point
// further on: Next(from) answers as RayTestGround(world, from, to) does, for
// a from on the line from the start to to and past the hits answered before
// it. The hits of one cast answer while they last; a point past them casts
// again. A later answer can differ from a fresh test's by rounding only (its
// point is taken along the whole line). Stops: the hits at which the caller
// ends its walk; a cast looks no further than the first of them.
class RayWalk {
public:
    RayWalk(Zodiv::PPhysics::PPhysicsWorld* world, const Vectormath::Aos::Vector3& to,
            Zodiv::PPhysics::PRayStopTest stops, void* context)
        : m_world(world), m_to(to), m_stops(stops), m_context(context) {}
    bool Next(const Vectormath::Aos::Vector3& from, Zodiv::PPhysics::PRaycastResult* result);

private:
    static constexpr uint32_t kHits = 8;
    void Cast(const Vectormath::Aos::Vector3& from);

    Zodiv::PPhysics::PPhysicsWorld* m_world;
    Vectormath::Aos::Vector3 m_to;
    Zodiv::PPhysics::PRayStopTest m_stops;
    void* m_context;
    bool m_cast = false;
    // The last cast: its start, its line and the hits it kept; everything
    // along the line is known up to m_known (a fraction of it).
    Vectormath::Aos::Vector3 m_from;
    Vectormath::Aos::Vector3 m_line;
    float m_lineLengthSq = 0.0f;
    float m_known = 0.0f;
    uint32_t m_count = 0;
    // Written by the casts before they are read: a walk (one a ray test) does
    // not clear them first.
    union Hits {
        Hits() {}
        Zodiv::PPhysics::PRayHit m_at[kHits];
    } m_hits;
};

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
