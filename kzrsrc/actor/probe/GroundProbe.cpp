#include "GroundProbe.h"

#include <cfloat>
#include <cmath>

#include "FenceHit.h"
#include "TBarrierCtrl.h"
#include "GameWorld.h"
#include "RayTest.h"

using Vectormath::Aos::Vector3;
using Zodiv::PPhysics::PRaycastResult;

namespace {

Vector3 Horizontal(const Vector3& v) { return Vector3(v.getX(), 0.0f, v.getZ()); }

// The side probes' directions: not exact quarter turns, so each probe's
// push is measured from its own full end (ApplySideProbes).
const float kSin[4] = {std::sin(0.0f), std::sin(1.57f), std::sin(2.0f * 1.57f), std::sin(3.0f * 1.57f)};
const float kCos[4] = {std::cos(0.0f), std::cos(1.57f), std::cos(2.0f * 1.57f), std::cos(3.0f * 1.57f)};

// Where side probe i (direction i % 4) from start ends when nothing shortens it.
Vector3 FullSideEnd(const Vector3& start, int i, float reach) {
    return Vector3(start.getX() + kSin[i & 3] * reach, start.getY(), start.getZ() + kCos[i & 3] * reach);
}

}  // namespace

CGroundProbe::CGroundProbe() {
    for (int i = 0; i < PROBE_COUNT; ++i) m_probeStarts[i] = m_probeEnds[i] = Vector3(0.0f);
    Setup(1.0f, 1.0f);
}

void CGroundProbe::Setup(float radius, float centreHeight) {
    m_radius = radius;
    m_centreHeight = centreHeight;
    m_heightList[0] = 1.0f;
    m_heightList[1] = radius;
    m_heightList[2] = centreHeight;
    for (int k = 0; k < HEIGHT_COUNT; ++k) m_probeHeights[k] = Vector3(0.0f, m_heightList[k], 0.0f);
}

bool CGroundProbe::Counts(uint32_t bits) const {
    if (!(bits & m_attributeMask)) return false;
    if (bits & COLL_ATTR_BARRIER) return true;
    if (bits & COLL_ATTR_CLIFF) {
        const bool onGround = (m_options & OPTION_ON_GROUND) != 0;
        if (m_options & OPTION_PLAYER) return onGround || (bits & COLL_ATTR_WALL);
        return onGround && (m_options & OPTION_GRAVITY);
    }
    return (bits & (COLL_ATTR_GROUND | COLL_ATTR_WALL | COLL_ATTR_ROOF | COLL_ATTR_BARRIER)) != 0;
}

// Every outcome of the cast ends the test, so the limit only decides whether
// there is a cast at all.
uint32_t CGroundProbe::CastClassified(Vector3& out, Vector3& normal, Vector3& from, const Vector3& direction,
                                      uint32_t excluded, int32_t castLimit) const {
    if (castLimit <= 0) return 0;
    PRaycastResult result;
    if (!GameRayTest(from, from + direction, &result, 0)) return 0;
    const uint32_t bits = GetHitAttributes(result);
    if ((bits & excluded) || !Counts(bits)) return 0;
    from = result.m_contactPoint.getXYZ();
    normal = result.m_contactNormal.getXYZ();
    out = from;
    return bits;
}

void CGroundProbe::ResolveMove(const Vector3& start, const Vector3& target, Vector3& reach) {
    m_groundRayLift = 1.1f;
    m_wallBits = 0;
    m_slideVector = Vector3(0.0f);

    const Vector3 up(0.0f, 2.0f * m_centreHeight - m_radius + 1.0f, 0.0f);
    Vector3 from = start, contact(0.0f), normal(0.0f);
    if (CastClassified(contact, normal, from, up, COLL_ATTR_GROUND, 3))
        m_ceilingPoint = start + (contact - start) * 0.95f;
    else
        m_ceilingPoint = start + up;

    const Vector3 q = ResolveWalls(start, target + reach, reach);
    reach.setY(0.0f);
    const Vector3 centre(q.getX() - reach.getX(), target.getY() + reach.getY(), q.getZ() - reach.getZ());
    QueueSideProbes(centre);
    m_stopPosition = centre;
}

Vector3 CGroundProbe::ResolveWalls(const Vector3& start, const Vector3& end, const Vector3& reach) {
    Vector3 result = end;
    const Vector3 d = Horizontal(end - start);
    bool found = false;
    float nearest = 0.0f;
    uint32_t bits = 0;
    Vector3 hit(0.0f), hitNormal(0.0f), rayStart(0.0f), rayEnd(0.0f);
    // Without standing fences the fence test finds nothing; it is skipped.
    const bool fenced = (m_attributeMask & COLL_ATTR_BARRIER) && HasFences();
    for (int k = 0; k < HEIGHT_COUNT; ++k) {
        Vector3 s = start + m_probeHeights[k];
        if (s.getY() > m_ceilingPoint.getY()) s.setY(m_ceilingPoint.getY());
        Vector3 e = s + d;
        // A standing fence shortens the ray; it is the wall when the stage has none before it.
        CFenceHit fence;
        const bool crossed = fenced && fence.TestSegment(s, e, m_radius);
        if (crossed) e = fence.m_crossing;
        Vector3 from = s, contact(0.0f), normal(0.0f);
        uint32_t b = CastClassified(contact, normal, from, e - s, k == 0 ? uint32_t(COLL_ATTR_GROUND) : 0u, 3);
        if (!b && crossed) {
            b = COLL_ATTR_BARRIER;
            contact = fence.m_crossing;
            normal = fence.m_normal;
        }
        if (!b) continue;
        const float distance = length(contact - s);
        if (found && !(distance < nearest)) continue;
        found = true;
        nearest = distance;
        bits = b;
        hit = contact;
        hitNormal = normal;
        rayStart = s;
        rayEnd = e;
    }
    m_wallBits = bits;
    if (!found) return result;

    const Vector3 n = Horizontal(hitNormal);
    float a = dot(Horizontal(rayStart - hit), n);
    if (a == 0.0f) a = FLT_MIN;
    const float f = std::fmin(m_radius, std::fabs(a)) / std::fabs(a);
    const Vector3 back = hit + (rayStart - hit) * f + reach;
    result = Vector3(back.getX(), hit.getY() + reach.getY(), back.getZ());
    const float g = dot(Horizontal(result - rayEnd), n);
    m_slideVector = Horizontal(n * g + (rayEnd - result));
    return result;
}

void CGroundProbe::QueueSideProbes(const Vector3& centre) {
    const float r = (m_options & OPTION_PLAYER) ? m_radius * 1.5f : m_radius;
    m_sideReach = r;
    const float x = centre.getX(), z = centre.getZ(), ceiling = m_ceilingPoint.getY();
    m_probeStarts[SLIDE_PROBE] = centre;
    m_probeEnds[SLIDE_PROBE] = centre + m_slideVector;
    for (int k = 0; k < HEIGHT_COUNT; ++k) {
        float y = centre.getY() + m_heightList[k];
        if (y > ceiling) y = ceiling;
        for (int i = 0; i < 4; ++i) {
            m_probeStarts[k * 4 + i] = Vector3(x, y, z);
            m_probeEnds[k * 4 + i] = FullSideEnd(m_probeStarts[k * 4 + i], i, r);
        }
    }
    // A probe that crosses a standing fence ends at the crossing, queued and stored.
    if ((m_attributeMask & COLL_ATTR_BARRIER) && HasFences()) [[unlikely]] {
        for (int i = 0; i < PROBE_COUNT; ++i) {
            CFenceHit fence;
            if (fence.TestSegment(m_probeStarts[i], m_probeEnds[i], m_radius)) m_probeEnds[i] = fence.m_crossing;
        }
    }
    // The world is asked for once; the slide probe goes first.
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    m_probes[SLIDE_PROBE].Queue(world, m_probeStarts[SLIDE_PROBE], m_probeEnds[SLIDE_PROBE], 0);
    for (int i = 0; i < SLIDE_PROBE; ++i) m_probes[i].Queue(world, m_probeStarts[i], m_probeEnds[i], 0);
    m_options |= OPTION_SIDE_PROBES_QUEUED;
}

bool CGroundProbe::HasFences() {
    const CFenceList* fences = GetFenceList();
    return fences != nullptr && !fences->empty();
}

void CGroundProbe::ApplySideProbes(Vector3& movement) {
    if (!(m_options & OPTION_SIDE_PROBES_QUEUED)) return;
    const Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    bool waiting = false;
    for (CRayProbe& probe : m_probes) {
        probe.Poll(world);
        waiting = waiting || probe.IsQueued();
    }
    if (waiting) return;
    m_options &= uint8_t(~OPTION_SIDE_PROBES_QUEUED);
    // Summed in probe order on a local copy: the caller's vector could
    // alias the factor, which would be read again after every probe.
    const float factor = m_pushFactor;
    Vector3 sum = movement;
    for (int i = 0; i < PROBE_COUNT; ++i) {
        Vector3 e = m_probeEnds[i];
        const CRayProbe& probe = m_probes[i];
        if (probe.HasHit() && Counts(probe.GetHitAttributes())) e = probe.GetHitPoint();
        // A side probe pushes by what it falls short of its full reach, so
        // that unblocked ones cancel exactly: summed from their starts, the
        // four turns of 1.57 would leave a resting body creeping along +x
        // and -z every step. The slide probe carries what it covers.
        const Vector3 from = i == SLIDE_PROBE ? m_probeStarts[i] : FullSideEnd(m_probeStarts[i], i, m_sideReach);
        sum += (e - from) * factor;
    }
    movement = sum;
}

void CGroundProbe::Prefetch() const {
    // The set is read back once a frame, long after the other characters'
    // steps have pushed it out of the cache.
    const char* p = reinterpret_cast<const char*>(this);
    for (size_t at = 0; at < sizeof(*this); at += 64) __builtin_prefetch(p + at);
}

void CGroundProbe::CancelSideProbes() {
    m_options &= uint8_t(~OPTION_SIDE_PROBES_QUEUED);
    for (CRayProbe& probe : m_probes) probe.Reset();
}
