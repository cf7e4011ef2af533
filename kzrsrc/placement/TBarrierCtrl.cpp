/*
 * Turns a fence record into a path of nodes and answers questions about it. BuildPath lays out a
 * circle, a box or a drawn line and stores with the nodes the way to the next one and the share of
 * the length covered; GetPointAt walks these to find a point by fraction. BuildBox separately
 * gathers the bounds of a drawn path for the quick test in IsNearBox. m_fenceRecord must be set
 * before either build.
 */
#include "TBarrierCtrl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using Vectormath::Aos::Vector3;

namespace {

const CFenceList* s_fenceList = nullptr;

// A twentieth of a full turn in radians, so kCirclePoints steps go once round.
constexpr float kCircleStep = 0.3141592f;
constexpr int32_t kCirclePoints = 20;
// Path nodes stand this much above their points.
constexpr float kPathRaise = 30.0f;

struct ShapePoint {
    Vector3 m_position;
    float m_top;
    float m_bottom;
};

}  // namespace

void TBarrierCtrl::BuildPath() {
    const EnemyPlaceRecord& record = *m_fenceRecord;
    const Vector3 origin = GetOrigin();
    const Vector3 size(record.m_size[0], record.m_size[1], record.m_size[2]);
    std::vector<ShapePoint> points;
    if (record.m_groupType == TYPE_CIRCLE || record.m_groupType == TYPE_BOX) {
        const float top = size.getY() / 2.0f, bottom = -size.getY() / 2.0f;
        if (record.m_groupType == TYPE_CIRCLE) {
            for (int32_t k = 0; k < kCirclePoints; ++k) {
                // Point 0 lies at +z and point 5 at -x: with a size of 200 in x, point 5 is 100
                // from the origin.
                const float a = static_cast<float>(k) * kCircleStep;
                points.push_back({origin + mulPerElem(Vector3(-0.5f * std::sin(a), 0.0f, 0.5f * std::cos(a)), size),
                                  top, bottom});
            }
        } else {
            const float corners[4][2] = {{-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}};
            for (const auto& c : corners)
                points.push_back({origin + mulPerElem(Vector3(c[0], 0.0f, c[1]), size), top, bottom});
        }
    } else if (m_pathRecords != nullptr && record.m_fencePointCount > 0) {
        const uint32_t count = GetPathCount();
        points.push_back({origin, 0.0f, 0.0f});
        for (uint32_t i = 0; i < count; ++i) {
            const FencePointRecord& p = m_pathRecords[i];
            // Stored in tenths: 110 and 0 become 11 and 0 and are kept, while 100 and 0 become 10
            // and 0 and get the full-height wall.
            float top = p.m_top / 10.0f, bottom = p.m_bottom / 10.0f;
            // A window too narrow to stand in means a full-height wall.
            if (bottom + 10.0f >= top) {
                top = 1500.0f;
                bottom = -500.0f;
            }
            // Where the wall test has them: turned, not scaled (drawn paths
            // carry no size; a size of 0 would fold the fence into its position).
            points.push_back({GetPathPoint(p), top, bottom});
        }
        // GetPointAt takes a segment's window from the node it starts at, so the origin, which has
        // no point record, borrows the first point's.
        points[0].m_top = points[1].m_top;
        points[0].m_bottom = points[1].m_bottom;
    }
    // Emptied before the early return, so a fence without points ends with no pieces and
    // GetPointAt answers false.
    m_path.clear();
    m_pieceCount = 0;
    if (points.empty()) return;
    if (m_closed) points.push_back(points.front());
    for (const ShapePoint& p : points) {
        FencePathNode node{};
        const Vector3 raised = p.m_position + Vector3(0.0f, kPathRaise, 0.0f);
        node.m_point[0] = raised.getX();
        node.m_point[1] = raised.getY();
        node.m_point[2] = raised.getZ();
        node.m_top = p.m_top;
        node.m_bottom = p.m_bottom;
        m_path.push_back(node);
    }
    float total = 0.0f;
    for (size_t i = 0; i + 1 < m_path.size(); ++i) {
        FencePathNode& node = m_path[i];
        const FencePathNode& next = m_path[i + 1];
        for (int axis = 0; axis < 3; ++axis) node.m_segment[axis] = next.m_point[axis] - node.m_point[axis];
        node.m_length = length(Vector3(node.m_segment[0], node.m_segment[1], node.m_segment[2]));
        total += node.m_length;
    }
    FencePathNode& last = m_path.back();
    // Must come after the segments are taken, since they hold the way to this node's own point.
    for (int axis = 0; axis < 3; ++axis) last.m_point[axis] = m_path.front().m_point[axis];
    last.m_fraction = 1.0f;
    float running = 0.0f;
    for (size_t i = 0; i + 1 < m_path.size(); ++i) {
        running += m_path[i].m_length;
        // A path of no length (all points at one spot) is passed at once.
        m_path[i].m_fraction = total > 0.0f ? running / total : 1.0f;
    }
    // Corrupt sizes (not finite, or paths around the world) stop at a bound
    // rather than overflowing the count.
    const float spans = std::floor(total / PIECE_SPACING);
    const float bound = static_cast<float>(MAX_PIECES);
    // A length of 3.5 spacings gives 4 pieces. A NaN fails both comparisons and gives 1, and
    // anything at or over the bound gives MAX_PIECES + 1.
    m_pieceCount = 1 + (spans >= 0.0f && spans < bound ? static_cast<int32_t>(spans) : spans >= 0.0f ? MAX_PIECES : 0);
}

void TBarrierCtrl::BuildBox() {
    const uint32_t count = GetPathCount();
    if (count == 0) return;
    // The fence position counts with its own height at both ends of the box.
    const Vector3 origin = GetOrigin();
    m_boxMin = minPerElem(m_boxMin, origin);
    m_boxMax = maxPerElem(m_boxMax, origin);
    for (uint32_t i = 0; i < count; ++i) {
        const FencePointRecord& point = m_pathRecords[i];
        const Vector3 p = GetPathPoint(point);
        m_boxMin = minPerElem(m_boxMin, Vector3(p.getX(), p.getY() + point.m_bottom / 10.0f, p.getZ()));
        m_boxMax = maxPerElem(m_boxMax, Vector3(p.getX(), p.getY() + point.m_top / 10.0f, p.getZ()));
    }
    m_boxValid = 1;
}

bool TBarrierCtrl::GetPointAt(float fraction, Vector3* point, Vector3* direction, float* top, float* bottom) const {
    if (m_path.size() < 2) return false;
    Vector3 p(m_path[0].m_point[0], m_path[0].m_point[1], m_path[0].m_point[2]);
    size_t segment = 0;
    float start = 0.0f;
    for (size_t i = 0; i + 1 < m_path.size(); ++i) {
        const FencePathNode& node = m_path[i];
        const float span = node.m_fraction - start;
        // With segments of 30 and 10 the stored fractions are 0.75 and 1. For 0.9 the first g is
        // capped at 1 and the second is 0.15 / 0.25 = 0.6. At exactly 0.75 the walk goes on, so
        // the second segment's direction counts.
        const float g = span > 0.0f ? std::min((fraction - start) / span, 1.0f) : 1.0f;
        p += Vector3(node.m_segment[0], node.m_segment[1], node.m_segment[2]) * g;
        segment = i;
        start = node.m_fraction;
        if (g < 1.0f) break;
    }
    const FencePathNode& node = m_path[segment];
    const Vector3 d(node.m_segment[0], node.m_segment[1], node.m_segment[2]);
    const float len = length(d);
    if (point) *point = p;
    if (direction) *direction = len > 0.0f ? d / len : Vector3(1.0f, 0.0f, 0.0f);
    if (top) *top = node.m_top;
    if (bottom) *bottom = node.m_bottom;
    return true;
}

float TBarrierCtrl::GetPieceFraction(int32_t i, int32_t n) {
    if (n <= 1) return 0.5f;
    // An odd n puts pieces on both ends: 5 gives 0, 0.25, 0.5, 0.75, 1. An even n stays half a
    // step inside: 4 gives 0.125, 0.375, 0.625, 0.875.
    if (n % 2 != 0) return static_cast<float>(i) / static_cast<float>(n - 1);
    return static_cast<float>(2 * i + 1) / static_cast<float>(2 * n);
}

int32_t TBarrierCtrl::GetMusicNumber() const {
    return m_eventRecord != nullptr ? m_eventRecord->m_param5 : 0;
}

Vector3 TBarrierCtrl::GetOrigin() const {
    return Vector3(m_fenceRecord->m_position[0], m_fenceRecord->m_position[1], m_fenceRecord->m_position[2]);
}

Vector3 TBarrierCtrl::GetPathPoint(const FencePointRecord& point) const {
    // Turns around the y axis, in radians, before the origin is added: at a quarter turn x 10, z 0
    // becomes x 0, z -10.
    const float c = std::cos(m_fenceRecord->m_rotation), s = std::sin(m_fenceRecord->m_rotation);
    return GetOrigin() + Vector3(point.m_x * c + point.m_z * s, point.m_y, -point.m_x * s + point.m_z * c);
}

bool TBarrierCtrl::IsNearBox(const Vector3& start, const Vector3& end, float margin) const {
    // Without bounds nothing can be ruled out. Otherwise true means just that the bounds overlap:
    // with a box ending at 100 and a margin of 20, a segment starting at 120 still counts, one
    // from 121 does not.
    if (!m_boxValid) return true;
    const Vector3 widen(margin, margin, margin);
    const Vector3 low = minPerElem(start, end) - widen, high = maxPerElem(start, end) + widen;
    for (int axis = 0; axis < 3; ++axis)
        if (high[axis] < m_boxMin[axis] || low[axis] > m_boxMax[axis]) return false;
    return true;
}

// Just the pointer is kept, so the list must stay alive until it is replaced or set to null.
void SetFenceList(const CFenceList* fences) {
    s_fenceList = fences;
}

const CFenceList* GetFenceList() {
    return s_fenceList;
}
