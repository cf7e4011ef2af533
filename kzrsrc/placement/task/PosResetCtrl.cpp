/*
 * Watches up to ten reset records and moves the party when one of them fires. CheckReset picks the
 * record and leaves the destination and yaw in members; Update then steps m_resetState through
 * fade, warp and fade back, timing each step with m_timer. Records are looked at only while
 * WATCHING, so a running reset cannot be replaced by another. The record pointers are borrowed, so
 * the event data must outlive this control.
 */
#include "PosResetCtrl.h"

#include <cmath>

#include "GameControl.h"
#include "GroupChara.h"
#include "NameHash.h"
#include "PlacementData.h"
#include "PlacementState.h"
#include "TActor.h"
#include "TFade.h"
#include "TPlacementSave.h"

namespace {

// The fields of a reset record.
int32_t ResetMode(const EventPlaceRecord& r) {
    return r.m_param1;
}
int32_t ResetTrigger(const EventPlaceRecord& r) {
    return r.m_conditionKind;
}
int32_t ResetCastId(const EventPlaceRecord& r) {
    return r.m_param6;
}
// The destination is kept in integer fields, so it falls on whole units: x in the condition
// parameter, y in parameter 4, z in parameter 5.
void ResetTarget(const EventPlaceRecord& r, float out[3]) {
    out[0] = static_cast<float>(r.m_conditionParam);
    out[1] = static_cast<float>(r.m_param4);
    out[2] = static_cast<float>(r.m_param5);
}

void PostResetAction(TActor* player, const char* action) {
    const CHash key(action);
    player->PostAction(&key, false, true, 1.0f);
}

}  // namespace

TPosResetCtrl::TPosResetCtrl(const CPlacementData* events, PlacementState* state, const CPlacementData* enemies)
    : m_events(events), m_state(state), m_enemies(enemies) {
    int32_t used = 0;
    for (int32_t i = 0; events != nullptr && i < events->GetEventCount(); ++i) {
        const EventPlaceRecord* record = events->GetEvent(i);
        if (record->m_type != RECORD_TYPE) continue;
        // "TPosResetCtrl::GetEmptyTask : Buffer Over": the list is full and
        // the walk ends.
        if (used == MAX_RESETS) break;
        // The slot number also identifies the record in DONE_POSITION_RESET entries, so changing
        // the order of the records changes which one a saved entry means.
        m_resets[used++] = record;
    }
}

int32_t TPosResetCtrl::GetResetCount() const {
    int32_t n = 0;
    for (const EventPlaceRecord* record : m_resets) n += record != nullptr;
    return n;
}

int32_t TPosResetCtrl::Init() {
    m_resetState = WATCHING;
    return vor::TASK_RUNNING;
}

int32_t TPosResetCtrl::OnEvent(vor::TaskEventCode code) {
    // Going back to the created state makes Init run again, which sets WATCHING.
    return code == 4096 ? vor::TASK_CREATED : GetState();
}

bool TPosResetCtrl::IsGroupDone(int32_t doneKind, int32_t castId) const {
    // A cast id that names no group in the enemy data counts as not done, so its record does not
    // fire.
    if (m_state == nullptr || m_enemies == nullptr || m_enemies->FindGroupByCastId(castId) == nullptr) return false;
    return m_state->IsDone(doneKind, castId);
}

// The first record in slot order that fires wins. Triggers 2 and 3 ignore where the player stands
// and fire once; the others need the player inside the box and can fire again on each visit.
bool TPosResetCtrl::CheckReset() {
    TActor* player = CGameControl::GetPlayerActor();
    if (player == nullptr || m_state == nullptr) return false;
    const float* position = player->GetPosition();
    const float playerYaw = player->GetRotation()[1];
    for (int32_t i = 0; i < MAX_RESETS; ++i) {
        const EventPlaceRecord* record = m_resets[i];
        if (record == nullptr) continue;
        const int32_t trigger = ResetTrigger(*record);
        if (trigger == 2 || trigger == 3) {
            if (m_state->IsDone(DONE_POSITION_RESET, i)) continue;
            if (!IsGroupDone(trigger == 2 ? DONE_ENEMY_DEAD : DONE_FENCE_END, ResetCastId(*record))) continue;
            ResetTarget(*record, m_destination);
            m_destinationYaw = playerYaw;
            // Marked before the warp, so the next check passes it over and the save made after the
            // warp includes it.
            m_state->AddDone(DONE_POSITION_RESET, i);
            return true;
        }
        if (!IsInsideBox(record->m_position, record->m_rotation, record->m_size, position)) continue;
        float target[3];
        ResetTarget(*record, target);
        switch (ResetMode(*record)) {
        case 1:
            for (int32_t k = 0; k < 3; ++k) m_destination[k] = target[k];
            m_destinationYaw = playerYaw;
            return true;
        case 2:
            // Mode 2 moves by an offset: from (10, 0, 5), an offset of (0, 0, -4) leads to (10, 0,
            // 1) with a yaw of about 3.14.
            for (int32_t k = 0; k < 3; ++k) m_destination[k] = position[k] + target[k];
            // Facing along the offset's floor direction; atan2 gives 0 for
            // an offset with no floor part.
            m_destinationYaw = std::atan2(target[0], target[2]);
            return true;
        case 3:
            if (!IsGroupDone(DONE_ENEMY_DEAD, ResetCastId(*record))) continue;
            for (int32_t k = 0; k < 3; ++k) m_destination[k] = target[k];
            m_destinationYaw = playerYaw;
            return true;
        default: continue;
        }
    }
    return false;
}

int32_t TPosResetCtrl::Update() {
    TActor* player = CGameControl::GetPlayerActor();
    // Without a player the current step stands still, timer included.
    if (player == nullptr) return vor::TASK_RUNNING;
    switch (m_resetState) {
    case WATCHING:
        if (!CheckReset()) break;
        TFade::StartFade(1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        PostResetAction(player, "ATN_STANDBY");
        m_timer = 0.0f;
        m_resetState = FADING_OUT;
        break;
    case FADING_OUT:
        m_timer += vor::GetFrameTime();
        if (m_timer < 1.0f) break;
        m_timer = 0.0f;
        // The fade gets its full second first, so the jump is not seen.
        CGroupChara::WarpParty(m_destination, m_destinationYaw);
        m_resetState = WARPED;
        break;
    case WARPED:
        m_timer += vor::GetFrameTime();
        if (m_timer < 1.0f) break;
        TFade::StartFade(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        m_timer = 0.0f;
        PostResetAction(player, "ATN_PAD");
        m_resetState = FADING_IN;
        // Added after the warp, because the save stores the player's position at that time. Its
        // end code 0 has no effect in OnEvent.
        AddChild(new TPlacementSave(0, m_state, false));
        break;
    case FADING_IN:
        m_timer += vor::GetFrameTime();
        if (m_timer >= 1.0f) m_resetState = WATCHING;
        break;
    default: break;
    }
    return vor::TASK_RUNNING;
}
