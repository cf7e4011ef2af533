#include "RayProbe.h"

#include "GameWorld.h"
#include "RayTest.h"

using namespace Zodiv::PPhysics;
using Vectormath::Aos::Vector3;

void CRayProbe::Reset() {
    m_result = PRaycastResult();
    m_rayIndex = 0;
    m_state = STATE_IDLE;
    m_flags = 0;
    m_stepParity = 0;
}

bool CRayProbe::Queue(const Vector3& from, const Vector3& to, int32_t group) {
    m_flags &= ~1u;
    m_state = STATE_IDLE;
    PPhysicsWorld* world = GetPhysicsWorld();
    if (!world || world->addAsyncRaycast(from, to, &m_rayIndex, group) != Zodiv::PE_NOERR) return false;
    m_state = STATE_QUEUED;
    m_stepParity = world->m_stepCount & 1;
    return true;
}

void CRayProbe::Poll() {
    if (m_state != STATE_QUEUED) return;
    const PPhysicsWorld* world = GetPhysicsWorld();
    if (!world || (world->m_stepCount & 1) == m_stepParity) return;
    m_state = STATE_POLLED;
    if (world->getAsyncRaycastResult(m_rayIndex, &m_result))
        m_flags |= 1;
    else
        m_flags &= ~1u;
}

// A missed ray leaves the queue's last object in the record: only a hit names a surface.
uint32_t CRayProbe::GetHitAttributes() const {
    return HasHit() ? ::GetHitAttributes(m_result) : 0;
}
