/*
 * Finds the nearest point where a segment crosses a fence, with the crossing solved in the XZ
 * plane. TestSegment resets the record, walks each path-type fence from its origin through its
 * posts and passes the edges to TestEdge, which overwrites the record when a crossing is nearer.
 * The normal is worked out once at the end, from the winning edge.
 */
#include "FenceHit.h"

#include <cfloat>
#include <cmath>

#include "TBarrierCtrl.h"

using Vectormath::Aos::Vector3;

namespace {

// Parameters of both lines within 0..1, widened by the smallest float;
// parallel lines never cross. s is the first line's parameter.
bool IntersectXZ(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, float& s) {
    const float dx = p1.getX() - p0.getX(), dz = p1.getZ() - p0.getZ();
    const float ex = q1.getX() - q0.getX(), ez = q1.getZ() - q0.getZ();
    // Also zero when either line has no XZ length, so a vertical segment or collapsed edge is
    // rejected before the divisions.
    const float denom = dx * ez - dz * ex;
    if (denom == 0.0f) return false;
    const float wx = q0.getX() - p0.getX(), wz = q0.getZ() - p0.getZ();
    s = (wx * ez - wz * ex) / denom;
    const float t = (wx * dz - wz * dx) / denom;
    return s >= -FLT_MIN && s <= 1.0f + FLT_MIN && t >= -FLT_MIN && t <= 1.0f + FLT_MIN;
}

}  // namespace

void CFenceHit::TestEdge(const Vector3& a, const Vector3& b, float top, float bottom) {
    const float y = m_segmentEnd.getY();
    // Only the height of the segment's end counts, and fitting the window at either edge point is
    // enough.
    const bool inWindow = (y >= a.getY() + bottom && y <= a.getY() + top) ||
                          (y >= b.getY() + bottom && y <= b.getY() + top);
    if (!inWindow) return;
    float s;
    if (!IntersectXZ(m_segmentStart, m_segmentEnd, a, b, s)) return;
    const Vector3 crossing = m_segmentStart + (m_segmentEnd - m_segmentStart) * s;
    const float distance = length(crossing - m_segmentStart);
    // A negative distance means nothing is recorded yet; on a tie the earlier edge stays.
    if (m_distance >= 0.0f && !(distance < m_distance)) return;
    m_distance = distance;
    m_crossing = crossing;
    m_edgeStart = a;
    m_edgeEnd = b;
}

bool CFenceHit::TestSegment(const Vector3& from, const Vector3& to, float window) {
    m_distance = -1.0f;
    m_flags = 0;
    m_segmentStart = from;
    m_segmentEnd = to;
    m_window = window;
    const CFenceList* fences = GetFenceList();
    if (fences) {
        for (const TBarrierCtrl* fence : *fences) {
            const int16_t type = fence->m_fenceRecord->m_groupType;
            if (type != TBarrierCtrl::TYPE_PATH_CLOSED && type != TBarrierCtrl::TYPE_PATH_OPEN) continue;
            const uint32_t count = fence->GetPathCount();
            // Skipping empty paths also keeps the posts[0] read after the loop valid.
            if (count == 0 || !fence->IsNearBox(from, to, window)) continue;
            const FencePointRecord* posts = fence->m_pathRecords;
            const Vector3 origin = fence->GetOrigin();
            Vector3 previous = origin;
            for (uint32_t i = 0; i < count; ++i) {
                const Vector3 post = fence->GetPathPoint(posts[i]);
                Vector3 a = previous, b = post;
                // An open fence blocks a little beyond its end posts.
                if (type == TBarrierCtrl::TYPE_PATH_OPEN) {
                    // With the origin at x 0 and a single post at x 4, a becomes -2 and b becomes
                    // 6.
                    if (i == 0) a = post + (origin - post) * 1.5f;
                    if (i + 1 == count) b = previous + (post - previous) * 1.5f;
                }
                TestEdge(a, b, posts[i].m_top * 0.1f, posts[i].m_bottom * 0.1f);
                previous = post;
            }
            if (type == TBarrierCtrl::TYPE_PATH_CLOSED)
                TestEdge(previous, origin, posts[0].m_top * 0.1f, posts[0].m_bottom * 0.1f);
        }
    }
    if (m_distance < 0.0f) return false;
    m_flags |= 1;
    // The edge turned a quarter in the plane, toward the side of the segment's start.
    const Vector3 edge = m_edgeEnd - m_edgeStart;
    Vector3 normal(-edge.getZ(), 0.0f, edge.getX());
    const Vector3 toStart = m_segmentStart - m_edgeStart;
    // An edge along +x gives a +z normal; a start at z -2 from it makes the dot negative, so the
    // normal flips to -z.
    if (normal.getX() * toStart.getX() + normal.getZ() * toStart.getZ() < 0.0f) normal = -normal;
    m_normal = normalize(normal);
    return true;
}
