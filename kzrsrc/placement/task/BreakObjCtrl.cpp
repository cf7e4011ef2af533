#include "BreakObjCtrl.h"

#include <cstdio>

#include "PlacementData.h"
#include "PlacementState.h"

TBreakObjCtrl::TBreakObjCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_state(state) {
    for (BreakAssetSlot& slot : m_slots) slot = {0, -1, 0, 0, 0, {}};
    const int32_t events = data != nullptr ? data->GetEventCount() : 0;
    for (int32_t i = 0; i < events; ++i) {
        const int32_t kind = data->GetEvent(i)->m_type;
        if (kind < KIND_FIRST || kind > KIND_LAST) continue;
        BreakAssetSlot* free = nullptr;
        bool known = false;
        for (BreakAssetSlot& slot : m_slots) {
            known = known || slot.m_kind == kind;
            if (free == nullptr && slot.m_kind == 0) free = &slot;
        }
        if (known || free == nullptr) continue;
        free->m_kind = kind;
        std::snprintf(free->m_name, sizeof free->m_name, "break_obj_%03d", kind);
    }
}

int32_t TBreakObjCtrl::Init() {
    // No kind has a package yet, so there is nothing to load or place.
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return vor::TASK_RUNNING;
}

int32_t TBreakObjCtrl::OnEvent(vor::TaskEventCode code) {
    if (code == PACKAGE_LOADED) return vor::TASK_CREATED;
    // A failed load's -1 is no break report.
    if (code > 0 && (code & BREAK_REPORT_BITS) != 0 && m_state != nullptr)
        m_state->AddBrokenObject(code & ~BREAK_REPORT_BITS);
    return GetState();
}

void TBreakObjCtrl::SetVisible(bool) {
    // The objects' actors would be shown or hidden; none exists without packages.
}
