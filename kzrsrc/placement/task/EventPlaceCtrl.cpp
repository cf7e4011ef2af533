/*
 * Tests event records against the player's position, turning those whose condition holds into
 * requests and withdrawing requests whose condition has lapsed. Each update first finds the
 * current area among copied area zones, then, while the placement runs, goes over the records.
 * Records, event states and prepared zones share one index, and an index beyond the states counts
 * as done, so the states must be sized before anything can be requested. The current area is
 * shared by all controls through one pointer, which the shadow volume test reads as well.
 */
#include "EventPlaceCtrl.h"

#include <algorithm>
#include <cstring>

#include "GameControl.h"
#include "ShadowSetup.h"
#include "TActor.h"
#include "TEnemyCtrl.h"

namespace {

// Points into the m_areas of a control and owns nothing, so it must be cleared before that control
// goes. Making or destroying a control clears it, and the next UpdateArea finds the area again.
const EventPlaceRecord* s_currentArea = nullptr;
// Event placements alive: one may be made before the last one goes, and the
// shadow volume stays while any of them lives.
int32_t s_liveControls = 0;

bool IsEnemyZoneType(int32_t type) {
    return type == 1300 || type == 1301;
}

// Requested at the placement's start when their condition kind is 2.
bool IsStartRequestType(int32_t type) {
    return (type >= 900 && type <= 907) || type == 1000 || type == 1001 || type == 1004 || type == 1005 ||
           type == 1300 || type == 1301 || type == 1500 || type == 1501 || type == 3000;
}

}  // namespace

TEventPlaceCtrl::TEventPlaceCtrl(const CPlacementData* data, PlacementState* state) : m_data(data), m_state(state) {
    std::memset(m_areas, 0, sizeof m_areas);
    std::memset(m_areaBoxes, 0, sizeof m_areaBoxes);
    s_currentArea = nullptr;
    // The current area is the stage's shadow volume.
    SetShadowVolumeTest(IsInCurrentArea);
    ++s_liveControls;
}

TEventPlaceCtrl::~TEventPlaceCtrl() {
    s_currentArea = nullptr;
    if (--s_liveControls == 0) SetShadowVolumeTest(nullptr);
}

const EventPlaceRecord* TEventPlaceCtrl::GetCurrentArea() {
    return s_currentArea;
}

bool IsInCurrentArea(const float point[3]) {
    const EventPlaceRecord* area = s_currentArea;
    if (area == nullptr) return true;
    // The same lift as in UpdateArea, so a point and the player are judged at the same height: y =
    // 10 is tested as 15.
    const float raised[3] = {point[0], point[1] + TEventPlaceCtrl::AREA_LIFT, point[2]};
    return IsInsideBox(area->m_position, area->m_rotation, area->m_size, raised);
}

// An index outside the states reads as done, so the start passes skip it: with 3 states, both -1
// and 3 give EVENT_DONE.
int32_t TEventPlaceCtrl::EventState(int32_t index) const {
    const std::vector<int32_t>& states = m_state->m_eventStates;
    return index >= 0 && index < static_cast<int32_t>(states.size()) ? states[static_cast<size_t>(index)]
                                                                     : PlacementState::EVENT_DONE;
}

// Does not look at the old state, so the caller must decide whether the record is due. The list
// entry and the state change together; without the state, the next UpdateRequests would queue the
// record again.
void TEventPlaceCtrl::Request(int32_t index) {
    const EventPlaceRecord* record = m_data->GetEvent(index);
    if (record == nullptr || index >= static_cast<int32_t>(m_state->m_eventStates.size())) return;
    EventRequest request{};
    request.m_type = record->m_type;
    request.m_eventIndex = index;
    request.m_id = record->m_id;
    request.m_param1 = record->m_param1;
    request.m_conditionKind = record->m_conditionKind;
    request.m_conditionParam = record->m_conditionParam;
    request.m_param4 = record->m_param4;
    request.m_param5 = record->m_param5;
    request.m_param6 = record->m_param6;
    m_state->m_requests.push_back(request);
    m_state->m_eventStates[static_cast<size_t>(index)] = PlacementState::EVENT_REQUESTED;
}

void TEventPlaceCtrl::Withdraw(int32_t index) {
    std::vector<EventRequest>& requests = m_state->m_requests;
    // From the back, so that entries moving down to close a gap have already been checked. It goes
    // on after a match, so several requests of one record all go.
    for (int32_t r = static_cast<int32_t>(requests.size()) - 1; r >= 0; --r)
        if (requests[static_cast<size_t>(r)].m_eventIndex == index) m_state->RemoveRequest(r);
    // Idle rather than done, so the record can be requested again once its condition holds.
    if (index >= 0 && index < static_cast<int32_t>(m_state->m_eventStates.size()))
        m_state->m_eventStates[static_cast<size_t>(index)] = PlacementState::EVENT_IDLE;
}

void TEventPlaceCtrl::PrepareBoxes() {
    const int32_t count = m_data->GetEventCount();
    m_zones.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const EventPlaceRecord& record = *m_data->GetEvent(i);
        ZoneEntry& zone = m_zones[static_cast<size_t>(i)];
        zone.m_shape = static_cast<uint8_t>(GetEventShape(record.m_type));
        zone.m_box = MakeZoneBox(record.m_position, record.m_rotation, record.m_size);
        // A circle round the corners, a little wider: outside it no edge test can pass.
        float reach = 0.0f;
        for (int c = 0; c < 4; ++c) {
            const float dx = zone.m_box.m_x[c] - record.m_position[0], dz = zone.m_box.m_z[c] - record.m_position[2];
            reach = std::max(reach, dx * dx + dz * dz);
        }
        // Squared, to spare a root per test. Corners 30 and 40 away on the two axes give 2500,
        // kept as 2503.5; the factor grows with the zone, and the added 1 leaves some margin even
        // for a box of no size.
        zone.m_reach2 = reach * 1.001f + 1.0f;
    }
}

// The states are sized before the point records are requested; the other way round, each index
// beyond them would read as done and be skipped.
void TEventPlaceCtrl::Reset() {
    m_state->m_eventStates.assign(static_cast<size_t>(m_data->GetEventCount()), PlacementState::EVENT_IDLE);
    PrepareBoxes();
    RequestPointEvents();
    SetState(vor::TASK_RUNNING);
}

// Leaves the stored event states as they are, which keeps taken and done records from coming back.
// The boxes belong to this object and not to the state, so they are made again.
void TEventPlaceCtrl::Resume() {
    PrepareBoxes();
    RequestPointEvents();
    SetState(vor::TASK_RUNNING);
}

void TEventPlaceCtrl::RequestPointEvents() {
    for (int32_t i = 0; i < m_data->GetEventCount(); ++i) {
        const int32_t state = EventState(i);
        if (state == PlacementState::EVENT_TAKEN || state == PlacementState::EVENT_DONE) continue;
        // The condition is not asked here. A request still waiting at the next UpdateRequests has
        // to pass TestPrepared or is withdrawn.
        if (IsStartPointEvent(m_data->GetEvent(i)->m_type)) Request(i);
    }
}

// Needs the event states in place: with none, every record reads as done and not even the area
// zones are collected.
void TEventPlaceCtrl::TakeStartRequests() {
    m_areaCount = 0;
    for (int32_t i = 0; i < m_data->GetEventCount(); ++i) {
        const int32_t state = EventState(i);
        if (state == PlacementState::EVENT_TAKEN || state == PlacementState::EVENT_DONE) continue;
        const EventPlaceRecord& record = *m_data->GetEvent(i);
        if (record.m_type == AREA_TYPE) {
            // Past the sixteenth the zones are not kept.
            if (m_areaCount < AREA_CAPACITY) {
                // Box and record go in at the same index, because UpdateArea tests box i and
                // publishes record i.
                m_areaBoxes[m_areaCount] = MakeZoneBox(record.m_position, record.m_rotation, record.m_size);
                m_areas[m_areaCount++] = record;
            }
        } else if (IsStartRequestType(record.m_type) && record.m_conditionKind == 2) {
            Request(i);
        }
    }
}

// Looks at neither condition nor event state, and the point is not raised. Where zones overlap,
// the first in record order wins. A parameter that is itself -1 cannot be told from no match.
int32_t TEventPlaceCtrl::FindZoneParam(int32_t type, const float point[3]) const {
    for (int32_t i = 0; i < m_data->GetEventCount(); ++i) {
        const EventPlaceRecord& record = *m_data->GetEvent(i);
        if (record.m_type == type && IsInsideBox(record.m_position, record.m_rotation, record.m_size, point))
            return record.m_param1;
    }
    return -1;
}

bool TEventPlaceCtrl::TestZone(int32_t index, const float point[3]) const {
    const EventPlaceRecord* record = m_data->GetEvent(index);
    if (record == nullptr) return false;
    if (index < static_cast<int32_t>(m_zones.size()))
        return TestPrepared(*record, m_zones[static_cast<size_t>(index)], point);
    ZoneEntry zone;
    zone.m_shape = static_cast<uint8_t>(GetEventShape(record->m_type));
    zone.m_box = MakeZoneBox(record->m_position, record->m_rotation, record->m_size);
    // A negative reach makes TestPrepared skip the circle and go straight to the box.
    zone.m_reach2 = -1.0f;
    return TestPrepared(*record, zone, point);
}

bool TEventPlaceCtrl::TestPrepared(const EventPlaceRecord& record, const ZoneEntry& zone, const float point[3]) const {
    const ZoneShape shape = static_cast<ZoneShape>(zone.m_shape);
    // Area zones are boxes but never requests.
    if (record.m_type == AREA_TYPE || shape == ZoneShape::None) return false;
    EventConditionContext context;
    switch (record.m_conditionKind) {
    case 1: case 6: case 7: case 9: case 10: case 11:
        // Only these kinds ask where the player is.
        if (shape == ZoneShape::Cylinder) {
            context.m_inside = IsInsideCylinder(record.m_position, record.m_size, point);
        } else {
            // The circle ignores height and only spares the box test: with a reach of 2503.5, a
            // player 60 away on x gives 3600 and is outside at once.
            const float dx = point[0] - record.m_position[0], dz = point[2] - record.m_position[2];
            context.m_inside =
                (zone.m_reach2 < 0.0f || dx * dx + dz * dz <= zone.m_reach2) && IsInsideZoneBox(zone.m_box, point);
        }
        break;
    case 2: case 3: case 4: case 5: case 8: case 12: case 13: break;
    // A kind not listed, such as 0 or 14, fails here without reaching IsEventConditionMet.
    default: return false;
    }
    // Only kinds 7 and 8 ask; the enemy control's answer walks its slots.
    if (record.m_conditionKind == 7 || record.m_conditionKind == 8)
        context.m_noEnemyAlive = m_enemyCtrl != nullptr && m_enemyCtrl->IsAllDefeated();
    return IsEventConditionMet(record, *m_state, context);
}

bool TEventPlaceCtrl::CheckCondition(const EventPlaceRecord& record, bool inside, int32_t kind,
                                     int32_t parameter) const {
    // Works on a copy, so the placement's record keeps its own condition. Kind and parameter must
    // fit 16 bits, or the condition asked would differ from the one given.
    EventPlaceRecord asked = record;
    asked.m_conditionKind = static_cast<int16_t>(kind);
    asked.m_conditionParam = static_cast<int16_t>(parameter);
    EventConditionContext context;
    context.m_inside = inside;
    // Without an enemy control the flag stays false, so a missing control does not count as all
    // enemies defeated.
    if (kind == 7 || kind == 8) context.m_noEnemyAlive = m_enemyCtrl != nullptr && m_enemyCtrl->IsAllDefeated();
    return IsEventConditionMet(asked, *m_state, context);
}

// Cleared first, so leaving every zone leaves no current area. Where zones overlap, the one
// collected first wins.
void TEventPlaceCtrl::UpdateArea(const float player[3]) {
    s_currentArea = nullptr;
    const float raised[3] = {player[0], player[1] + AREA_LIFT, player[2]};
    for (int32_t i = 0; i < m_areaCount; ++i) {
        if (IsInsideZoneBox(m_areaBoxes[i], raised)) {
            s_currentArea = &m_areas[i];
            return;
        }
    }
}

void TEventPlaceCtrl::UpdateRequests(const float player[3]) {
    const int32_t count = std::min(m_data->GetEventCount(), static_cast<int32_t>(m_state->m_eventStates.size()));
    if (count <= 0) return;
    if (static_cast<int32_t>(m_zones.size()) != m_data->GetEventCount()) PrepareBoxes();
    const EventPlaceRecord* records = m_data->GetEvent(0);
    // Holds only while nothing in the loops resizes m_eventStates; Request adds to m_requests
    // alone.
    int32_t* states = m_state->m_eventStates.data();
    // Withdrawals come first: when the player steps from one zone into another within a frame, the
    // old request is gone before the new one is added. Taken and done records are touched by
    // neither pass.
    for (int32_t i = 0; i < count; ++i) {
        if (states[i] != PlacementState::EVENT_REQUESTED) continue;
        if (!TestPrepared(records[i], m_zones[static_cast<size_t>(i)], player)) Withdraw(i);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (states[i] != PlacementState::EVENT_IDLE) continue;
        const EventPlaceRecord& record = records[i];
        if (!TestPrepared(record, m_zones[static_cast<size_t>(i)], player)) continue;
        Request(i);
        // Reached only when a record goes from idle to requested, so standing in the zone does not
        // move the return points every frame.
        if (!IsEnemyZoneType(record.m_type)) continue;
        // Entering an enemy zone pulls the party's return points to the player.
        const float at[4] = {player[0], player[1], player[2], 0.0f};
        for (TActor* actor : {CGameControl::GetPlayerActor(), CGameControl::GetNextPlayerActor(),
                              CGameControl::GetPrevPlayerActor(), CGameControl::GetOppositePlayerActor()})
            if (actor != nullptr) actor->SetReturnPosition(at);
    }
}

int32_t TEventPlaceCtrl::Update() {
    TActor* player = CGameControl::GetPlayerActor();
    // Without a player the last area and requests stay as they were.
    if (player == nullptr) return GetState();
    const float* p = player->GetPosition();
    const float position[3] = {p[0], p[1], p[2]};
    UpdateArea(position);
    // The area is kept up to date even while the placement is not running, since IsInCurrentArea
    // depends on it.
    if (m_state->IsRunning()) UpdateRequests(position);
    return GetState();
}
