#pragma once
// A deferred ray probe: queued on the game world's physics world for the
// next simulation step and read once that step has run, so a probe costs the
// main thread nothing while the step is in flight.
#include <cstdint>

#include "Physics/ZodivPhysicsWorld.h"

class CRayProbe {
public:
    enum : int32_t { STATE_IDLE = 0, STATE_QUEUED = 1, STATE_POLLED = 2 };

    void Reset();
    // False, and idle, when there is no world or it refuses the ray.
    bool Queue(const Vectormath::Aos::Vector3& from, const Vectormath::Aos::Vector3& to, int32_t group);
    // The end point first: the ray still runs from `from` to `to`, in
    // collision group 0.
    bool Queue(const Vectormath::Aos::Vector3& to, const Vectormath::Aos::Vector3& from) { return Queue(from, to, 0); }
    // The same on a world the caller already holds (a batch of probes asks
    // for the game's world once).
    bool Queue(Zodiv::PPhysics::PPhysicsWorld* world, const Vectormath::Aos::Vector3& from,
               const Vectormath::Aos::Vector3& to, int32_t group) {
        m_flags &= ~1u;
        m_state = STATE_IDLE;
        if (!world || world->addAsyncRaycast(from, to, &m_rayIndex, group) != Zodiv::PE_NOERR) return false;
        m_state = STATE_QUEUED;
        m_stepParity = world->m_stepCount & 1;
        return true;
    }
    // Reads the result once a step has completed since queuing; nothing otherwise.
    void Poll();
    void Poll(const Zodiv::PPhysics::PPhysicsWorld* world) {
        if (m_state != STATE_QUEUED || !world || (world->m_stepCount & 1) == m_stepParity) return;
        m_state = STATE_POLLED;
        if (world->getAsyncRaycastResult(m_rayIndex, &m_result))
            m_flags |= 1;
        else
            m_flags &= ~1u;
    }
    bool IsQueued() const { return m_state == STATE_QUEUED; }
    bool HasHit() const { return (m_flags & 1) != 0; }
    Vectormath::Aos::Vector3 GetHitPoint() const { return m_result.m_contactPoint.getXYZ(); }
    Vectormath::Aos::Vector3 GetHitNormal() const { return m_result.m_contactNormal.getXYZ(); }
    // The hit surface's attribute bits; 0 without a hit.
    uint32_t GetHitAttributes() const;

    Zodiv::PPhysics::PRaycastResult m_result;
    uint32_t m_rayIndex = 0;
    int32_t m_state = STATE_IDLE;
    uint32_t m_flags = 0;
    uint32_t m_stepParity = 0;
};
