// Fuzz target of a placement's data: the bytes are offered as an "enm" and
// as an "ev" blob; what is accepted is used the way the placement uses it
// (fence points of path fences, arena fences built on them, member ids,
// difficulty ranges, zones, event conditions, fence ends).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzQuiet.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "TBarrierCtrl.h"

namespace {

void UseGroups(const CPlacementData& data, const PlacementState& state) {
    volatile uint32_t sink = 0;  // unsigned: the sums may wrap
    for (int32_t i = 0; i < data.GetGroupCount(); ++i) {
        const EnemyPlaceRecord& record = *data.GetGroup(i);
        sink = sink + IsGroupInDifficulty(record, i % 6) + uint32_t(GetRespawnMode(record));
        for (const EnemyPlaceRecord::Member& member : record.m_members) sink = sink + uint32_t(ResolveEnemyId(member.m_enemyId));
        sink = sink + (data.FindGroupByCastId(record.m_castId) != nullptr);
        if (!IsFenceType(record.m_groupType)) continue;
        sink = sink + IsFenceEndMet(record, state, float(i));
        const FencePointRecord* points = data.GetFencePoints(record);
        for (uint32_t p = 0; points != nullptr && p < record.m_fencePointCount; ++p)
            sink = sink + uint32_t(points[p].m_top - points[p].m_bottom);
        TBarrierCtrl fence(nullptr, &record, data.GetEvent(i), points);
        sink = sink + fence.IsNearBox(fence.GetOrigin(), fence.GetOrigin(), 10.0f);
        sink = sink + uint32_t(fence.m_pieceCount) + fence.GetPointAt(0.5f, nullptr, nullptr, nullptr, nullptr);
    }
}

void UseEvents(const CPlacementData& data, const PlacementState& state) {
    volatile uint32_t sink = 0;  // unsigned: the sums may wrap
    for (int32_t i = -1; i <= data.GetEventCount(); ++i) {
        const EventPlaceRecord* record = data.GetEvent(i);
        if (record == nullptr) continue;
        const float points[3][3] = {{record->m_position[0], record->m_position[1], record->m_position[2]},
                                    {0.0f, 0.0f, 0.0f},
                                    {record->m_position[0] + record->m_size[0] * 0.25f, record->m_position[1],
                                     record->m_position[2] - record->m_size[2] * 0.25f}};
        for (const float* point : points) {
            const bool inside = IsInsideZone(*record, point);
            sink = sink + inside + (uint32_t)IsEventConditionMet(*record, state, {inside, (i & 1) != 0});
        }
        sink = sink + IsRequestedAtStart(*record) + static_cast<uint32_t>(GetEventShape(record->m_type));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (fuzzsupport::SilenceEngineOutput(), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    // A copy of exactly the data's size, so reads past it are caught.
    const std::vector<uint8_t> bytes(data, data + size);
    PlacementState state;
    state.m_killCount = 3;
    state.AddDone(DONE_ENEMY_DEAD, 10);
    state.AddDone(DONE_ENEMY_APPEAR, 11);
    CPlacementData placement;
    if (placement.LoadEnm(bytes.data(), uint32_t(bytes.size()), "fuzz")) UseGroups(placement, state);
    if (placement.LoadEv(bytes.data(), uint32_t(bytes.size()), "fuzz")) UseEvents(placement, state);
    return 0;
}
