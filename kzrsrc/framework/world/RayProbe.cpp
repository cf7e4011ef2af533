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
    return Queue(GetPhysicsWorld(), from, to, group);
}

void CRayProbe::Poll() {
    if (m_state != STATE_QUEUED) return;
    Poll(GetPhysicsWorld());
}

// A missed ray leaves the queue's last object in the record: only a hit names a surface.
uint32_t CRayProbe::GetHitAttributes() const {
    return HasHit() ? ::GetHitAttributes(m_result) : 0;
}
