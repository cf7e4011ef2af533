/*
 * Turns the zone requests in the placement state into enemies and fences, and follows each started
 * group until it ends. A spawn goes from group record to order to the enemy control; an order that
 * finds no ground waits in a fixed queue, which also keeps its group from counting as gone. Each
 * frame Update takes new requests, counts kills, sends respawns, tests the ends and retries the
 * queue. Progress is kept in the shared state, from which Resume rebuilds enemies and fences. The
 * task idles until Start or Resume sets it running.
 */
#include "EnemyPlaceCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GameWorld.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "ScriptVariables.h"
#include "TEnemyCtrl.h"
#include "TPlacementSave.h"
#include "win32/Win32Crt.h"

namespace {

// Both ends are possible: rand() gives 0 to 32767, so the result runs from 0 to 1 inclusive.
float UnitRandom() {
    return static_cast<float>(platform::win32::rand() / 32767.0);
}

// The first free queue entry's first word.
constexpr int32_t kFreeOrder = -1;

void ClearOrder(EnemySpawnOrder& order) {
    std::memset(&order, 0, sizeof order);
    // Index 0 is a real group record, so zeroed memory alone would not read as a free entry.
    order.m_recordIndex = kFreeOrder;
}

// The group's respawn count as the zone's request gives it: modes 5 and 6
// only, and not for groups whose AI value is 1.
int32_t RespawnCountOf(const EnemyPlaceRecord& record, const EventRequest& request) {
    // With a request value of 3, a mode 5 group gets 3 respawns and a mode 2 group gets 0.
    const int32_t mode = GetRespawnMode(record);
    return (mode == 5 || mode == 6) && record.m_aiOrSoundFlags != 1 ? request.m_param4 : 0;
}

bool IsEnemyZone(int32_t type) {
    return type == TEnemyPlaceCtrl::ZONE_BOX || type == TEnemyPlaceCtrl::ZONE_CYLINDER;
}

}  // namespace

TEnemyPlaceCtrl::TEnemyPlaceCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode), m_data(data), m_state(state), m_enemyCtrl(new TEnemyCtrl(ENEMIES_LOADED, false)) {
    AddChild(m_enemyCtrl);
    for (int32_t i = 0; i < PlacementState::ENEMY_SLOTS; ++i) {
        // The state gets pointers to the enemy control's own slots, not copies, so both see the
        // same records. The links are valid only while the enemy control lives.
        m_state->m_activeLinks[i] = m_enemyCtrl->GetActive(i);
        m_state->m_waitingLinks[i] = m_enemyCtrl->GetWaiting(i);
    }
    for (EnemySpawnOrder& order : m_queue) ClearOrder(order);
}

TEnemyPlaceCtrl::~TEnemyPlaceCtrl() {
    // The slots went with the enemy control (children go first).
    for (int32_t i = 0; i < PlacementState::ENEMY_SLOTS; ++i) {
        // The state is not owned here and can outlive this task, so the links must not keep
        // pointing at deleted slots.
        m_state->m_activeLinks[i] = nullptr;
        m_state->m_waitingLinks[i] = nullptr;
    }
    // Another list may have been made current since; only this object's own list is withdrawn.
    if (GetFenceList() == &m_fences) SetFenceList(nullptr);
}

int32_t TEnemyPlaceCtrl::OnEvent(vor::TaskEventCode code) {
    if (code != ENEMIES_LOADED) return GetState();
    if (GetParent() != nullptr) GetParent()->PostEvent(m_doneCode);
    // Loading alone does not start the update: the task goes on waiting until Start or Resume.
    return vor::TASK_WAITING;
}

// A difficulty range of 0 means no difficulty test. The division drops the last decimal digit of
// the combined field, so 25 gives filter 2.
bool TEnemyPlaceCtrl::PassesGroupFilter(const EnemyPlaceRecord& record) const {
    if (record.m_difficultyRange != 0 && !IsGroupInDifficulty(record, m_state->m_difficulty)) return false;
    return !IsExcludedByFilter(record.m_filterAndRespawn / 10, VariableHandle("$player1").Get());
}

void TEnemyPlaceCtrl::RegisterEnemyIds() {
    for (int32_t i = 0; i < m_data->GetGroupCount(); ++i) {
        const EnemyPlaceRecord& record = *m_data->GetGroup(i);
        // Uses the same filter as GetEnemyGroupData, so groups that cannot be started here do not
        // have their enemies loaded. Fences have no members to load.
        if (!IsEnemyGroupType(record.m_groupType) || !PassesGroupFilter(record)) continue;
        for (const EnemyPlaceRecord::Member& member : record.m_members) m_enemyCtrl->AddEnemyId(member.m_enemyId);
    }
    m_enemyCtrl->BuildCatalogue();
}

void TEnemyPlaceCtrl::Start() {
    SetState(vor::TASK_RUNNING);
}

void TEnemyPlaceCtrl::Resume() {
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) {
        EnemySpawnRecord* slot = m_enemyCtrl->GetActive(i);
        if (slot->m_state != SPAWN_ALIVE) continue;
        // Appear gets a copy because it targets the very slot the data comes from; a reference
        // would change under it if the slot were rewritten.
        EnemySpawnRecord copy = *slot;
        m_enemyCtrl->Appear(copy, i);
    }
    // Only fences need rebuilding from the group states, since enemies came back through their
    // slots. The states themselves stay as they are; adding them again would run each group twice.
    for (const EnemyGroupState& group : m_state->m_groups) {
        const EnemyPlaceRecord* record = m_data->GetGroup(group.m_recordIndex);
        if (record != nullptr && IsFenceType(record->m_groupType)) CreateFence(*record, group.m_eventIndex);
    }
    SetState(vor::TASK_RUNNING);
}

// Several records may share a cast id, for example one per difficulty. Enemy groups failing the
// filter are passed over, so the first variant that fits this play is returned.
int32_t TEnemyPlaceCtrl::GetEnemyGroupData(int32_t castId) const {
    for (int32_t i = 0; i < m_data->GetGroupCount(); ++i) {
        const EnemyPlaceRecord& record = *m_data->GetGroup(i);
        if (record.m_castId != castId) continue;
        if (!IsEnemyGroupType(record.m_groupType) || PassesGroupFilter(record)) return i;
    }
    return -1;
}

// The order matters. Clocks advance before the timed ends are tested, and kills are counted before
// the end checks, so a last kill can end its group in the same frame. Respawn orders are also sent
// or queued before a group is judged gone.
int32_t TEnemyPlaceCtrl::Update() {
    if (!m_state->IsRunning()) return GetState();
    const float step = vor::GetFrameTime();
    for (EnemyGroupState& group : m_state->m_groups) group.m_seconds += step;
    StartRequestedGroups();
    CountKillsAndRespawn();
    CheckGroupEnds();
    CheckFenceEnds();
    KeepFences();
    RetryQueue();
    return GetState();
}

void TEnemyPlaceCtrl::StartRequestedGroups() {
    std::vector<EventRequest>& requests = m_state->m_requests;
    // The index moves on only past requests of other types, which are left for others. A handled
    // request is removed, and the next one then stands at the same index.
    for (size_t r = 0; r < requests.size();) {
        const EventRequest request = requests[r];
        if (!IsEnemyZone(request.m_type)) {
            ++r;
            continue;
        }
        const int32_t index = GetEnemyGroupData(request.m_param1);
        // The index may be -1 when no record fits, so this lookup has to answer null for it; the
        // request is then dropped.
        const EnemyPlaceRecord* record = m_data->GetGroup(index);
        if (record == nullptr) {
            m_state->RemoveRequest(static_cast<int32_t>(r));
            continue;
        }
        int32_t kind = 0;
        if (IsEnemyGroupType(record->m_groupType)) {
            SpawnGroup(index, *record);
            kind = 1;
        } else if (IsFenceType(record->m_groupType)) {
            CreateFence(*record, request.m_eventIndex);
            kind = 2;
        }
        if (kind == 0) {
            // Neither a group nor a fence: the request goes without effect.
            m_state->RemoveRequest(static_cast<int32_t>(r));
            continue;
        }
        EnemyGroupState group{};
        group.m_recordIndex = index;
        group.m_kind = kind;
        group.m_eventIndex = request.m_eventIndex;
        group.m_castId = record->m_castId;
        group.m_respawnsLeft = RespawnCountOf(*record, request);
        group.m_zoneParam5 = request.m_param5;
        group.m_respawnMode = GetRespawnMode(*record);
        m_state->m_groups.push_back(group);
        m_state->AddDone(DONE_ENEMY_APPEAR, record->m_castId, request);
        // Requests that come from no event carry index -1, which must not reach the event states.
        if (request.m_eventIndex >= 0 && request.m_eventIndex < static_cast<int32_t>(m_state->m_eventStates.size()))
            m_state->m_eventStates[static_cast<size_t>(request.m_eventIndex)] = PlacementState::EVENT_TAKEN;
        m_state->RemoveRequest(static_cast<int32_t>(r));
    }
}

void TEnemyPlaceCtrl::SpawnGroup(int32_t recordIndex, const EnemyPlaceRecord& record) {
    for (const EnemyPlaceRecord::Member& member : record.m_members) {
        const int32_t enemyId = ResolveEnemyId(member.m_enemyId);
        // An id that resolves to 0 or less marks a member that is not spawned.
        if (enemyId <= 0 || member.m_count == 0) continue;
        for (int32_t i = 0; i < member.m_count; ++i) {
            EnemySpawnOrder order;
            ClearOrder(order);
            order.m_recordIndex = recordIndex;
            order.m_enemyId = enemyId;
            order.m_groupId = record.m_castId;
            // Numbers restart at 0 for each member: a count of 3 gives 0, 1 and 2. The enemy id in
            // the spawn name tells the members apart.
            order.m_number = i;
            order.m_aiValue = record.m_aiOrSoundFlags;
            PlaceOrQueue(order);
        }
    }
}

// The order is tried at once and takes a queue entry only on failure, so entries are used just by
// spawns still looking for ground.
void TEnemyPlaceCtrl::PlaceOrQueue(EnemySpawnOrder& order) {
    if (PlaceAndSpawn(order)) return;
    for (EnemySpawnOrder& entry : m_queue) {
        if (entry.m_recordIndex != kFreeOrder) continue;
        entry = order;
        return;
    }
    // A full queue loses the order.
}

// Box and disc groups draw a random point and drop it to the ground; the other types use the
// record's position and rotation unchanged and need no ray. False leaves the order to be tried
// again with a new point.
bool TEnemyPlaceCtrl::PlaceAndSpawn(EnemySpawnOrder& order) {
    const EnemyPlaceRecord* record = m_data->GetGroup(order.m_recordIndex);
    if (record == nullptr) return false;
    const float* centre = record->m_position;
    const float* size = record->m_size;
    float position[3] = {centre[0], centre[1], centre[2]};
    float yaw = record->m_rotation;
    if (record->m_groupType == GROUP_TYPE_BOX || record->m_groupType == GROUP_TYPE_DISC) {
        float x = 0.0f, z = 0.0f;
        if (record->m_groupType == GROUP_TYPE_BOX) {
            // An offset from the centre along the box's own axis: with a width of 10, a draw of
            // 0.75 gives 2.5. The lines below turn the offset by the record's rotation.
            const float u = UnitRandom() * size[0] - size[0] * 0.5f;
            const float v = UnitRandom() * size[2] - size[2] * 0.5f;
            const float c = std::cos(record->m_rotation), s = std::sin(record->m_rotation);
            x = u * c + v * s;
            z = -u * s + v * c;
        } else {
            const float angle = UnitRandom() * 6.283184f - 3.141592f;
            const float u1 = UnitRandom(), u2 = UnitRandom();
            // The mean of two draws across the full width, each from minus half to plus half. With
            // both sizes 8, draws of 1 and 0.5 give (4 + 0) * 0.5 = 2. A negative radius simply
            // falls on the opposite side. Averaging makes points near the centre more likely than
            // near the rim.
            const float radius = ((u1 * size[2] - size[2] * 0.5f) + (u2 * size[0] - size[0] * 0.5f)) * 0.5f;
            x = radius * std::cos(angle);
            z = -radius * std::sin(angle);
        }
        // Dropped onto the ground from the top of the area over its height.
        using Vectormath::Aos::Vector3;
        // The record's position is the middle of the area's height: centre 2 and height 6 give a
        // ray from 5 down to -1.
        const float top = centre[1] + size[1] * 0.5f;
        const Vector3 from(centre[0] + x, top, centre[2] + z);
        const Vector3 to(centre[0] + x, top - size[1], centre[2] + z);
        Zodiv::PPhysics::PRaycastResult hit;
        if (!RayTestGround(GetPhysicsWorld(), from, to, &hit)) return false;
        // A hit on a surface without the ground attribute counts as a miss, so no enemy is put on
        // it.
        if ((GetHitAttributes(hit) & COLL_ATTR_GROUND) == 0) return false;
        position[0] = hit.m_contactPoint.getX();
        position[1] = hit.m_contactPoint.getY();
        position[2] = hit.m_contactPoint.getZ();
        // A whole number of degrees from 0 to 359, turned into radians; the record's own rotation
        // only orients the box.
        yaw = static_cast<float>(platform::win32::rand() % 360) * 3.1415f / 180.0f;
    }
    order.m_scale[0] = order.m_scale[1] = order.m_scale[2] = 1.0f;
    order.m_yaw = yaw;
    std::memcpy(order.m_position, position, sizeof position);
    char name[EnemySpawnRecord::NAME_SIZE];
    // Enemy 12 of group 3 with number 0 is named "Enemy:12:Group:3:No:0".
    std::snprintf(name, sizeof name, "Enemy:%d:Group:%d:No:%d", order.m_enemyId, order.m_groupId, order.m_number);
    EnemySpawnRecord request =
        EnemySpawnRecord::FromPlacement(name, order.m_enemyId, order.m_groupId, order.m_aiValue, order.m_number,
                                        order.m_yaw, order.m_position);
    // True means that the request was handed over, not that the enemy already stands in the field;
    // CheckGroupEnds therefore looks at the waiting table as well.
    m_enemyCtrl->Queue(request);
    return true;
}

// Runs last in the update, so an order queued earlier in the frame gets a second random point at
// once. A placed order frees its entry.
void TEnemyPlaceCtrl::RetryQueue() {
    for (EnemySpawnOrder& order : m_queue) {
        if (order.m_recordIndex == kFreeOrder) continue;
        if (PlaceAndSpawn(order)) ClearOrder(order);
    }
}

bool TEnemyPlaceCtrl::HasQueuedMember(int32_t groupId, int32_t enemyId) const {
    for (const EnemySpawnOrder& order : m_queue)
        if (order.m_recordIndex != kFreeOrder && order.m_groupId == groupId && (enemyId < 0 || order.m_enemyId == enemyId))
            return true;
    return false;
}

bool TEnemyPlaceCtrl::IsWaiting(int32_t groupId, int32_t enemyId) const {
    for (int32_t i = 0; i < ENEMY_WAITING_SLOTS; ++i) {
        const EnemySpawnRecord& record = *m_enemyCtrl->GetWaiting(i);
        // In the waiting table SPAWN_ALIVE marks an entry in use, and m_spawnNumber holds the
        // enemy id, not the member's number.
        if (record.m_state == SPAWN_ALIVE && record.m_groupKey == groupId && record.m_spawnNumber == enemyId) return true;
    }
    return false;
}

int32_t TEnemyPlaceCtrl::CountQueued() const {
    int32_t n = 0;
    for (const EnemySpawnOrder& order : m_queue) n += order.m_recordIndex != kFreeOrder ? 1 : 0;
    return n;
}

void TEnemyPlaceCtrl::CreateFence(const EnemyPlaceRecord& record, int32_t eventIndex) {
    // Only the two path types take a point list; every other fence type gets null.
    const FencePointRecord* points = nullptr;
    if ((record.m_groupType == TBarrierCtrl::TYPE_PATH_CLOSED || record.m_groupType == TBarrierCtrl::TYPE_PATH_OPEN) &&
        record.m_fencePointCount > 0)
        points = m_data->GetFencePoints(record);
    TBarrierCtrl* fence = new TBarrierCtrl(m_state, &record, m_data->GetEvent(eventIndex), points);
    // The fence is owned as a child task; m_fences only holds a plain pointer, which KeepFences
    // takes out before the task finishes.
    AddChild(fence);
    m_fences.push_back(fence);
}

// Searches from the back, so if a cast id was started more than once, kills and respawns go to its
// newest state.
int32_t TEnemyPlaceCtrl::FindLastGroupState(int32_t groupId) const {
    for (int32_t i = static_cast<int32_t>(m_state->m_groups.size()) - 1; i >= 0; --i)
        if (m_state->m_groups[static_cast<size_t>(i)].m_castId == groupId) return i;
    return -1;
}

void TEnemyPlaceCtrl::RespawnMember(const EnemySpawnRecord& slot, int32_t respawnsLeft) {
    EnemySpawnOrder order;
    ClearOrder(order);
    order.m_recordIndex = GetEnemyGroupData(slot.m_groupKey);
    if (order.m_recordIndex < 0) return;
    order.m_enemyId = slot.m_spawnNumber;
    order.m_groupId = slot.m_groupKey;
    order.m_aiValue = slot.m_value;
    // Takes the count from before the decrement: with 3 left the respawns are numbered 1003, 1002
    // and 1001, apart from the first members, which count up from 0.
    order.m_number = respawnsLeft + RESPAWN_NUMBER_BASE;
    PlaceOrQueue(order);
}

// Each dead slot is handled once through two marks: m_respawned for its replacement and
// m_killCounted for the kill. With 2 respawns left and three deaths, the first two slots bring
// back members 1002 and 1001, and the third only adds a kill. Slots without a replacement are
// visited again every frame, so the second mark keeps them from being counted repeatedly.
void TEnemyPlaceCtrl::CountKillsAndRespawn() {
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) {
        EnemySpawnRecord& slot = *m_enemyCtrl->GetActive(i);
        if (slot.m_state <= SPAWN_ALIVE || slot.m_respawned != 0) continue;
        const int32_t g = FindLastGroupState(slot.m_groupKey);
        if (g < 0) continue;
        EnemyGroupState& group = m_state->m_groups[static_cast<size_t>(g)];
        if (group.m_respawnsLeft > 0 && group.m_respawnMode != 6) {
            const int32_t left = group.m_respawnsLeft;
            group.m_respawnsLeft = left - 1;
            slot.m_respawned = 1;
            RespawnMember(slot, left);
        }
        if (slot.m_killCounted == 0) {
            ++m_state->m_killCount;
            ++group.m_kills;
            slot.m_killCounted = 1;
        }
    }
}

// Unlike the respawn on death, this takes living slots too: every occupied slot of a mode 6 group
// uses up one respawn. With three such slots and 2 left, two members come back.
void TEnemyPlaceCtrl::RespawnOnSummon() {
    for (int32_t i = 0; i < ENEMY_ACTIVE_SLOTS; ++i) {
        EnemySpawnRecord& slot = *m_enemyCtrl->GetActive(i);
        if (slot.m_state == SPAWN_FREE) continue;
        const int32_t g = FindLastGroupState(slot.m_groupKey);
        if (g < 0) continue;
        EnemyGroupState& group = m_state->m_groups[static_cast<size_t>(g)];
        if (group.m_respawnsLeft < 1 || group.m_respawnMode != 6) continue;
        const int32_t left = group.m_respawnsLeft;
        group.m_respawnsLeft = left - 1;
        slot.m_respawned = 1;
        RespawnMember(slot, left);
    }
}

// A group ends in two passes. The first records it as done and removes its remaining enemies; the
// next frame, if the condition still holds, the demo request is added and the group state is
// finished. The done entry is thus visible for a frame while the group state still exists.
void TEnemyPlaceCtrl::CheckGroupEnds() {
    int32_t alive[ENEMY_GROUP_LIST];
    // Unused entries stay at -1, so they match no real cast id.
    std::fill(alive, alive + ENEMY_GROUP_LIST, -1);
    m_enemyCtrl->CollectAliveGroups(alive);
    for (size_t i = 0; i < m_state->m_groups.size();) {
        EnemyGroupState& group = m_state->m_groups[i];
        const EnemyPlaceRecord* record = m_data->GetGroup(group.m_recordIndex);
        if (record == nullptr || !IsEnemyGroupType(record->m_groupType)) {
            ++i;
            continue;
        }
        const bool listed = std::find(alive, alive + ENEMY_GROUP_LIST, group.m_castId) != alive + ENEMY_GROUP_LIST;
        // Members still to be placed (over a hole) are not gone.
        const bool gone = !listed && !HasQueuedMember(group.m_castId, -1) && group.m_respawnsLeft <= 0;
        // The meaning of the parameter depends on the end kind: a demo, a number of kills, an
        // enemy id or a time.
        const int32_t p = record->m_endParameter;
        bool cleared = false;
        switch (record->m_endKind) {
        case 0:
        case 2: cleared = gone; break;
        case 1: cleared = gone || m_state->IsDone(DONE_DEMO, p); break;
        // With p at 5 the fifth kill ends the group even if others are alive; DisappearGroup then
        // removes them.
        case 3: cleared = gone || group.m_kills >= p; break;
        case 4:
            // The enemy of the id has not gone while it waits to enter.
            cleared = gone || (m_enemyCtrl->IsGroupGone(group.m_castId, p) && !HasQueuedMember(group.m_castId, p) &&
                               !IsWaiting(group.m_castId, p));
            break;
        // The parameter is multiplied by 60: a value of 2 ends the group when its clock reaches
        // 120, whether or not enemies remain.
        case 5: cleared = group.m_seconds >= static_cast<float>(p) * 60.0f; break;
        default: break;
        }
        if (!cleared) {
            ++i;
            continue;
        }
        if (group.m_endRecorded == 0) {
            m_state->AddDone(DONE_ENEMY_DEAD, group.m_castId);
            group.m_endRecorded = 1;
            m_enemyCtrl->DisappearGroup(group.m_castId);
            ++i;
            continue;
        }
        // The frame after: the demo it asks for, then the group is finished.
        if (record->m_demoRequest == 1) {
            EventRequest demo{};
            demo.m_type = DEMO_REQUEST_TYPE;
            demo.m_eventIndex = -1;
            // A mode value of 4 asks for demo 34.
            demo.m_param1 = record->m_demoOrResultMode + 30;
            m_state->m_requests.push_back(demo);
        }
        // The index is not advanced, as the finished state leaves the list and the next one moves
        // into its place.
        m_state->FinishGroupState(static_cast<int32_t>(i));
    }
}

// Follows the same two passes as the group ends: first the done entry and the fence's end request,
// then the group state is finished a frame later. The fence plays its end on its own, and
// KeepFences collects it.
void TEnemyPlaceCtrl::CheckFenceEnds() {
    for (size_t i = 0; i < m_state->m_groups.size();) {
        EnemyGroupState& group = m_state->m_groups[i];
        const EnemyPlaceRecord* record = m_data->GetGroup(group.m_recordIndex);
        if (record == nullptr || !IsFenceType(record->m_groupType) ||
            !IsFenceEndMet(*record, *m_state, group.m_seconds)) {
            ++i;
            continue;
        }
        auto fence = std::find_if(m_fences.begin(), m_fences.end(),
                                  [&](const TBarrierCtrl* f) { return f->m_castId == record->m_castId; });
        if (fence == m_fences.end()) {
            ++i;
            continue;
        }
        // Tested before the end is requested, so RequestEnd is called once per group state.
        if (group.m_endRecorded != 0) {
            m_state->FinishGroupState(static_cast<int32_t>(i));
            continue;
        }
        m_state->AddDone(DONE_ENEMY_DEAD, record->m_castId);
        group.m_endRecorded = 1;
        (*fence)->RequestEnd();
        ++i;
    }
}

void TEnemyPlaceCtrl::KeepFences() {
    // Worked out anew each frame from the fences still listed, so it drops to 0 by itself when the
    // last ending fence is gone.
    m_fenceEnding = 0;
    for (auto it = m_fences.begin(); it != m_fences.end();) {
        TBarrierCtrl* fence = *it;
        if (fence->m_state != TBarrierCtrl::STATE_FINISHED) {
            ++it;
            continue;
        }
        // Leaves the list before its task is set to finished, so no pointer to a deleted fence
        // stays behind. Erasing does not delete the fence, which is why it can still be read
        // below.
        it = m_fences.erase(it);
        // The save is a child of this control, not of the fence, so it does not end with the
        // fence.
        if (fence->m_fenceRecord->m_demoOrResultMode == 2) AddChild(new TPlacementSave(0, m_state, false));
        fence->SetState(vor::TASK_FINISHED);
    }
    for (const TBarrierCtrl* fence : m_fences)
        if (fence->m_state >= TBarrierCtrl::STATE_END_REQUESTED && fence->m_state < TBarrierCtrl::STATE_FINISHED)
            m_fenceEnding = 1;
}
