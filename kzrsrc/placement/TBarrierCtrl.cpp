#include "TBarrierCtrl.h"

#include <cfloat>
#include <cmath>

using Vectormath::Aos::Vector3;

namespace {

const CFenceList* s_fenceList = nullptr;

}  // namespace

TBarrierCtrl::TBarrierCtrl(const EnemyPlaceRecord* fence, const FencePointRecord* pathRecords)
    : m_fenceRecord(fence),
      m_pathRecords(fence->m_groupType == TYPE_PATH_CLOSED || fence->m_groupType == TYPE_PATH_OPEN ? pathRecords
                                                                                                    : nullptr),
      m_boxMin(FLT_MAX, FLT_MAX, FLT_MAX),
      m_boxMax(-FLT_MAX, -FLT_MAX, -FLT_MAX) {
    m_closed = fence->m_groupType == TYPE_PATH_OPEN ? 0 : 1;
    m_castId = fence->m_castId;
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

Vector3 TBarrierCtrl::GetOrigin() const {
    return Vector3(m_fenceRecord->m_position[0], m_fenceRecord->m_position[1], m_fenceRecord->m_position[2]);
}

Vector3 TBarrierCtrl::GetPathPoint(const FencePointRecord& point) const {
    const float c = std::cos(m_fenceRecord->m_rotation), s = std::sin(m_fenceRecord->m_rotation);
    return GetOrigin() + Vector3(point.m_x * c + point.m_z * s, point.m_y, -point.m_x * s + point.m_z * c);
}

bool TBarrierCtrl::IsNearBox(const Vector3& start, const Vector3& end, float margin) const {
    if (!m_boxValid) return true;
    const Vector3 widen(margin, margin, margin);
    const Vector3 low = minPerElem(start, end) - widen, high = maxPerElem(start, end) + widen;
    for (int axis = 0; axis < 3; ++axis)
        if (high[axis] < m_boxMin[axis] || low[axis] > m_boxMax[axis]) return false;
    return true;
}

void SetFenceList(const CFenceList* fences) {
    s_fenceList = fences;
}

const CFenceList* GetFenceList() {
    return s_fenceList;
}
