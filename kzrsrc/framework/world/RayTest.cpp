/*
 * Casts rays against the physics world and reads the collision attributes of what they meet. The
 * simple tests all end in RayTest, which answers false without a world. RayTestAttributes steps
 * through unwanted surfaces with a RayWalk, which keeps the hits of one cast and answers the
 * following steps from them while they last. HitBody guards the reads of a body's attribute word,
 * and GetMaterialAttributes builds the same kind of bits from a material's parameters.
 */
#include "RayTest.h"

#include <cstring>

#include "GameWorld.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using Vectormath::Aos::Vector3;

// Entry i names bit 1 << i of ECollisionAttribute, so the order is fixed: "hold" is entry 4 and
// bit 0x10.
const char* const g_collisionAttributeNames[COLL_ATTR_COUNT] = {
    "ground", "wall", "roof", "cam", "hold", "wjump", "player", "none_player", "hell", "cliff", "stop", "barrier",
    "lostparts"};

namespace {

// The class descriptor has to confirm a rigid body before the downcast; without an object or a
// descriptor the answer is null.
const PPhysicsRigidBody* HitBody(const PRaycastResult& result) {
    if (!result.m_collisionObject || !result.m_collisionObjectClassDescriptor) return nullptr;
    if (!result.m_collisionObjectClassDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>())) return nullptr;
    return static_cast<const PPhysicsRigidBody*>(result.m_collisionObject);
}

}  // namespace

bool RayTestGround(PPhysicsWorld* world, const Vector3& from, const Vector3& to, PRaycastResult* result) {
    return RayTest(world, from, to, result, 0);
}

bool RayTest(PPhysicsWorld* world, const Vector3& from, const Vector3& to, PRaycastResult* result, int32_t group) {
    return world && world->castRay(from, to, result, group);
}

bool GameRayTest(const Vector3& from, const Vector3& to, PRaycastResult* result, int32_t group) {
    return RayTest(GetPhysicsWorld(), from, to, result, group);
}

bool RayTestDown(const Vector3& point, float depth, PRaycastResult* result) {
    PRaycastResult local;
    return RayTestGround(GetPhysicsWorld(), point, point - Vector3(0.0f, depth, 0.0f), result ? result : &local);
}

void RayWalk::Cast(const Vector3& from) {
    m_cast = true;
    m_from = from;
    m_line = m_to - from;
    m_lineLengthSq = lengthSqr(m_line);
    bool complete = true;
    m_count = m_world ? m_world->castRayHits(from, m_to, 0, m_stops, m_context, m_hits.m_at, kHits, &complete) : 0;
    // Past the last hit kept only a complete list without a final hit knows
    // that nothing more lies on the line.
    const bool open = m_count > 0 && (m_hits.m_at[m_count - 1].m_final || !complete);
    // If the list is incomplete and its last hit lies at 0.6, the line is known up to 0.6; a
    // complete list without a final hit gives 1.
    m_known = open ? m_hits.m_at[m_count - 1].m_fraction : 1.0f;
}

bool RayWalk::Next(const Vector3& from, PRaycastResult* result) {
    if (m_cast) {
        // Where from lies along the last cast's line: a fresh test from there
        // meets the first hit beyond it, or nothing when all is known.
        const float at = m_lineLengthSq > 0.0f ? dot(from - m_from, m_line) / m_lineLengthSq : -1.0f;
        // A point before the last start or past the known part cannot be answered from the list; a
        // line of zero length gives -1 and so casts anew too.
        if (at >= 0.0f && at <= m_known) {
            uint32_t i = 0;
            while (i < m_count && !(m_hits.m_at[i].m_fraction > at)) ++i;
            // A hit on a body that is no mesh is answered by a fresh test.
            if (i < m_count && (m_hits.m_at[i].m_onMesh || at == 0.0f)) {
                *result = m_hits.m_at[i].m_result;
                return true;
            }
            // No kept hit lies ahead and the whole line is known, so the miss needs no cast; with
            // m_known below 1 a new cast looks further.
            if (i == m_count && !(m_known < 1.0f)) {
                result->m_contactPoint.setW(0.0f);
                return false;
            }
        }
    }
    Cast(from);
    if (m_count == 0) {
        result->m_contactPoint.setW(0.0f);
        return false;
    }
    *result = m_hits.m_at[0].m_result;
    return true;
}

namespace {

struct AttributeStop {
    uint32_t m_mask;
};

// Where RayTestAttributes ends: a body that is not a rigid body, or one with the attributes.
bool StopsAttributeTest(const PRaycastResult& hit, void* context) {
    const PPhysicsRigidBody* body = HitBody(hit);
    return body == nullptr || ((body->m_gameAttributes >> 16) & static_cast<AttributeStop*>(context)->m_mask) != 0;
}

}  // namespace

// Going down from y = 10 to 0 with an unwanted surface at 6 and a wanted one at 2, the first hit
// leaves remaining at 10 - (4 + 1) = 5 and moves from to y = 5; the second returns true with out
// at y = 3.
bool RayTestAttributes(Vector3& out, Vector3& from, const Vector3& to, PPhysicsWorld* world, uint32_t mask) {
    if (!world) return false;
    const Vector3 line = to - from;
    float remaining = length(line);
    // A ray whose ends are one point crosses nothing and has no direction.
    if (!(remaining > 0.0f)) {
        out = to;
        return false;
    }
    const Vector3 dir = line / remaining;
    bool hit = false;
    AttributeStop stop{mask};
    RayWalk walk(world, to, StopsAttributeTest, &stop);
    do {
        PRaycastResult result;
        hit = walk.Next(from, &result);
        if (!hit) break;
        const PPhysicsRigidBody* body = HitBody(result);
        if (!body) break;
        const Vector3 contact = result.m_contactPoint.getXYZ();
        if ((body->m_gameAttributes >> 16) & mask) {
            out = contact - dir;
            return true;
        }
        remaining -= length(contact - from) + 1.0f;
        // Stepping one unit past the contact keeps the next test from meeting the same surface
        // again.
        from = contact + dir;
    } while (!(remaining < 0.0f));
    out = to;
    return hit;
}

uint32_t GetHitAttributes(const PRaycastResult& result) {
    const PPhysicsRigidBody* body = HitBody(result);
    return body ? body->m_gameAttributes >> 16 : 0;
}

// A word of 0x00020005 gives material 5 here and attribute bit 0x2 from GetHitAttributes.
int32_t GetHitTouchMaterial(const PRaycastResult& result) {
    const PPhysicsRigidBody* body = HitBody(result);
    return body ? static_cast<int32_t>(body->m_gameAttributes & 0xFFFFu) : -1;
}

uint32_t GetMaterialAttributes(const PRendering::PMaterial* material) {
    if (!material || !material->m_effectVariant || !material->m_parameterBuffer) return 0;
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(material->m_parameterBuffer);
    const uint32_t size = material->m_parameterBuffer->m_parameterBufferSize;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < COLL_ATTR_COUNT; ++i) {
        const PRendering::PShaderParameterDefinition* parameter =
            PRendering::FindShaderParameter(material->m_effectVariant, g_collisionAttributeNames[i]);
        if (!parameter) continue;
        const uint32_t offset = parameter->m_bufferLoc.m_offset;
        // The end is summed in 64 bits so that an offset near the 32-bit limit cannot wrap; an
        // offset of 0 to 3 counts as no parameter.
        if (offset <= 3 || uint64_t(offset) + sizeof(float) > size) continue;
        float value;
        std::memcpy(&value, buffer + offset, sizeof(value));
        if (value > 0.0f) bits |= 1u << i;
    }
    return bits;
}
