/*
 * Keeps two fixed blocks of saved placement progress and converts between them and the live state,
 * whose lists can grow. WritePlacementBlock fills a block: WriteBlock copies the live state, then
 * score, script variables and party are added. Block 0 travels to and from the save image as plain
 * bytes, and ReadBlock holds its raw counts to their capacities on the way back. Enemy records are
 * reached through link pointers, which must be set before either direction.
 */
#include "PlacementState.h"

#include <bit>
#include <cstring>

#include "EnemySpawn.h"
#include "GameControl.h"
#include "SaveState.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "ZodivPrint.h"

static_assert(std::endian::native == std::endian::little, "the block is saved as it lies in memory");

namespace {

// Zero at start-up: the initial state of both blocks.
PlacementStateBlock g_blocks[2];

}  // namespace

PlacementStateBlock* GetPlacementState(int32_t index) {
    if (index < 0) index = GetPlacementSaveType();
    // Tested after the substitution, so a save type outside 0 and 1 also gives null; a caller
    // passing -1 has to check the result.
    if (index < 0 || index > 1) return nullptr;
    return &g_blocks[index];
}

uint32_t GetPlacementStateSize() {
    return sizeof(PlacementStateBlock);
}

void LoadPlacementSection(const void* section) {
    // The caller's buffer must hold GetPlacementStateSize() bytes. Counts arrive here unchecked;
    // ReadBlock bounds them later.
    std::memcpy(&g_blocks[0], section, sizeof(PlacementStateBlock));
}

void SavePlacementSection(void* section) {
    std::memcpy(section, &g_blocks[0], sizeof(PlacementStateBlock));
}

bool IsPlacementStateResumable(int32_t index) {
    const PlacementStateBlock* block = GetPlacementState(index);
    // Just the value 1 counts, so other non-zero words in a loaded block do not resume.
    return block != nullptr && block->m_resumable == 1;
}

void RestorePlacementVariables() {
    const PlacementStateBlock* block = GetPlacementState(-1);
    if (block == nullptr) return;
    // The handle steps from variable to variable, so this walk must keep the order in which
    // WritePlacementBlock stored the values.
    VariableHandle variable("$difficulty");
    for (int32_t value : block->m_variables) {
        variable.Set(value);
        variable.Advance(1);
    }
    VariableHandle player("$player1");
    for (int32_t id : block->m_partyCharaIds) {
        player.Set(id);
        player.Advance(1);
    }
}

// --- the running placement's state --------------------------------------------

namespace {

constexpr const char* SAVE_SOURCE = "kzrsrc/placement/TPlacementSave";

// The list's count into the block, held to its capacity: the block is never
// written past its end.
template <class T>
int32_t SavedCount(const std::vector<T>& list, int32_t capacity, const char* message, int32_t line) {
    const int32_t count = static_cast<int32_t>(list.size());
    // With 70 requests and a capacity of 64 the report gets 70 and 64, and the first 64 entries
    // are saved.
    if (count > capacity) {
        Zodiv::ReportAssertionFailure(SAVE_SOURCE, line, message, count, capacity);
        return capacity;
    }
    return count;
}

template <class T>
void CopyList(T* out, const std::vector<T>& list, int32_t count) {
    // The count must not exceed the list's size, which SavedCount ensures. An empty vector may
    // have a null data pointer, which memcpy must not be given even for zero bytes. Entries past
    // the count keep their old bytes in the block.
    if (count > 0) std::memcpy(out, list.data(), sizeof(T) * size_t(count));
}

int32_t LoadedCount(int32_t count, int32_t capacity) {
    // For a capacity of 256, -3 becomes 0 and 300 becomes 256; a negative count would put the end
    // of the copied range before its start.
    return count < 0 ? 0 : count > capacity ? capacity : count;
}

}  // namespace

void PlacementState::Reset() {
    std::memset(m_name, 0, sizeof m_name);
    m_running = 0;
    m_difficulty = 1;
    m_killCount = 0;
    m_eventStates.clear();
    m_requests.clear();
    m_groups.clear();
    m_done.clear();
    m_guideArrow = nullptr;
    m_guideSet = 0;
    std::memset(m_guidePoint, 0, sizeof m_guidePoint);
    std::memset(m_guideReserved, 0, sizeof m_guideReserved);
    std::memset(m_playerPosition, 0, sizeof m_playerPosition);
    m_playerRotation = 0.0f;
    std::memset(m_playerReserved, 0, sizeof m_playerReserved);
    // The records are not owned here and are just let go. Until new links are set, WriteBlock and
    // ReadBlock skip the enemy slots.
    for (EnemySpawnRecord*& link : m_activeLinks) link = nullptr;
    for (EnemySpawnRecord*& link : m_waitingLinks) link = nullptr;
    for (int32_t& id : m_brokenObjects) id = -1;
}

void PlacementState::AddDone(int32_t kind, int32_t param) {
    AddDone(kind, param, EventRequest{});
}

void PlacementState::AddDone(int32_t kind, int32_t param, const EventRequest& request) {
    // Scripts can end a demo or a talk window again and again: the list
    // holds what the save holds.
    if (m_done.size() >= size_t(PlacementStateBlock::DONE_CAPACITY)) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "DoneInfo is FULL!\n");
        return;
    }
    // Cleared first because the entry is saved byte for byte, its unused tail included.
    DoneInfo done{};
    done.m_kind = kind;
    done.m_param = param;
    // The order here is the saved order; the request's type and event index are left out.
    const int32_t fields[7] = {request.m_id,     request.m_param1, request.m_conditionKind, request.m_conditionParam,
                               request.m_param4, request.m_param5, request.m_param6};
    std::memcpy(done.m_request, fields, sizeof fields);
    m_done.push_back(done);
}

// Gives the earliest match, since AddDone does not filter duplicates. The pointer goes into
// m_done, so a later AddDone, Reset or ReadBlock can leave it dangling.
const DoneInfo* PlacementState::FindDone(int32_t kind, int32_t param) const {
    for (const DoneInfo& done : m_done)
        if (done.m_kind == kind && done.m_param == param) return &done;
    return nullptr;
}

void PlacementState::RemoveRequest(int32_t i) {
    // Later requests move down by one, so a loop that removes at i must look at i again.
    if (i >= 0 && i < static_cast<int32_t>(m_requests.size())) m_requests.erase(m_requests.begin() + i);
}

void PlacementState::RemoveGroupState(int32_t i) {
    if (i >= 0 && i < static_cast<int32_t>(m_groups.size())) m_groups.erase(m_groups.begin() + i);
}

void PlacementState::FinishGroupState(int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(m_groups.size())) return;
    // Read before the removal, which destroys the entry. An event index outside the list, such as
    // -1, marks no event, but the group still goes.
    const int32_t event = m_groups[static_cast<size_t>(i)].m_eventIndex;
    if (event >= 0 && event < static_cast<int32_t>(m_eventStates.size())) m_eventStates[static_cast<size_t>(event)] = EVENT_DONE;
    RemoveGroupState(i);
}

bool PlacementState::AnyEnemyGroupRunning() const {
    for (const EnemyGroupState& group : m_groups)
        if (group.m_kind == 1) return true;
    return false;
}

bool PlacementState::IsRunning() const {
    if (CGameControl::IsPauseFlag(2) || CGameControl::IsPauseFlag(8)) return false;
    return m_running != 0;
}

bool PlacementState::AddBrokenObject(int32_t id) {
    for (int32_t& slot : m_brokenObjects) {
        // -1 marks a free slot and so cannot serve as an id: IsBroken(-1) is true while a slot is
        // free. The same id added twice takes two slots.
        if (slot != -1) continue;
        slot = id;
        return true;
    }
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "BrokenObj is FULL!\n");
    return false;
}

bool PlacementState::IsBroken(int32_t id) const {
    for (int32_t slot : m_brokenObjects)
        if (slot == id) return true;
    return false;
}

void PlacementState::SetGuidePoint(float x, float y, float z) {
    m_guideSet = 1;
    m_guidePoint[0] = x;
    m_guidePoint[1] = y;
    m_guidePoint[2] = z;
}

void PlacementState::StorePlayerPosition(const float position[3], float rotationY) {
    // The size is taken from the member: the parameter is really a pointer, and its sizeof would
    // be that of a pointer.
    std::memcpy(m_playerPosition, position, sizeof m_playerPosition);
    m_playerRotation = rotationY;
}

void PlacementState::WriteBlock(PlacementStateBlock& block) const {
    std::memcpy(block.m_name, m_name, sizeof block.m_name);
    block.m_name[sizeof block.m_name - 1] = '\0';
    block.m_running = m_running != 0 ? 1 : 0;
    block.m_killCount = m_killCount;
    std::memcpy(block.m_brokenObjects, m_brokenObjects, sizeof block.m_brokenObjects);

    block.m_eventStateCount = SavedCount(m_eventStates, PlacementStateBlock::EVENT_STATE_CAPACITY,
                                         "iEventStateのサイズが足りません %d > %d\n", 0);
    CopyList(block.m_eventStates, m_eventStates, block.m_eventStateCount);
    block.m_requestCount = SavedCount(m_requests, PlacementStateBlock::REQUEST_CAPACITY,
                                      "stEventReqInfoのサイズが足りません %d > %d\n", 0);
    CopyList(block.m_requests, m_requests, block.m_requestCount);
    block.m_groupCount = SavedCount(m_groups, PlacementStateBlock::GROUP_CAPACITY,
                                    "stEventReqInfoのサイズが足りません %d > %d\n", 0);
    for (int32_t i = 0; i < block.m_groupCount; ++i) {
        block.m_groups[i] = m_groups[static_cast<size_t>(i)];
        block.m_groups[i].m_endRecorded = 0;
    }
    block.m_doneCount = SavedCount(m_done, PlacementStateBlock::DONE_CAPACITY,
                                   "stEventReqInfoのサイズが足りません %d > %d\n", 0);
    CopyList(block.m_done, m_done, block.m_doneCount);

    for (int32_t i = 0; i < ENEMY_SLOTS; ++i) {
        // A null link leaves the block's record for that slot as it was.
        if (m_activeLinks[i] != nullptr) m_activeLinks[i]->ToSaved(block.m_activeEnemies[i].m_record);
        if (m_waitingLinks[i] != nullptr) m_waitingLinks[i]->ToSaved(block.m_waitingEnemies[i].m_record);
    }

    block.m_guidePoint[0] = m_guideSet;
    // Floats go into the integer words as bit patterns; an assignment would convert them and turn
    // 2.5 into 2.
    std::memcpy(&block.m_guidePoint[1], m_guidePoint, sizeof m_guidePoint);
    std::memcpy(&block.m_guidePoint[4], m_guideReserved, sizeof m_guideReserved);
    std::memcpy(&block.m_player[0], m_playerPosition, sizeof m_playerPosition);
    std::memcpy(&block.m_player[3], &m_playerRotation, sizeof m_playerRotation);
    std::memcpy(&block.m_player[4], m_playerReserved, sizeof m_playerReserved);
}

void PlacementState::ReadBlock(const PlacementStateBlock& block) {
    std::memcpy(m_name, block.m_name, sizeof m_name);
    m_name[sizeof m_name - 1] = '\0';
    m_running = 0;
    // Index 0 is "$difficulty" itself: a saved 2 gives difficulty 3.
    m_difficulty = DifficultyOf(block.m_variables[0]);
    m_killCount = block.m_killCount;
    std::memcpy(m_brokenObjects, block.m_brokenObjects, sizeof m_brokenObjects);

    const int32_t events = LoadedCount(block.m_eventStateCount, PlacementStateBlock::EVENT_STATE_CAPACITY);
    m_eventStates.assign(block.m_eventStates, block.m_eventStates + events);
    const int32_t requests = LoadedCount(block.m_requestCount, PlacementStateBlock::REQUEST_CAPACITY);
    m_requests.assign(block.m_requests, block.m_requests + requests);
    const int32_t groups = LoadedCount(block.m_groupCount, PlacementStateBlock::GROUP_CAPACITY);
    m_groups.assign(block.m_groups, block.m_groups + groups);
    for (EnemyGroupState& group : m_groups) group.m_endRecorded = 0;
    const int32_t done = LoadedCount(block.m_doneCount, PlacementStateBlock::DONE_CAPACITY);
    m_done.assign(block.m_done, block.m_done + done);

    m_guideSet = block.m_guidePoint[0];
    std::memcpy(m_guidePoint, &block.m_guidePoint[1], sizeof m_guidePoint);
    std::memcpy(m_guideReserved, &block.m_guidePoint[4], sizeof m_guideReserved);
    std::memcpy(m_playerPosition, &block.m_player[0], sizeof m_playerPosition);
    std::memcpy(&m_playerRotation, &block.m_player[3], sizeof m_playerRotation);
    std::memcpy(m_playerReserved, &block.m_player[4], sizeof m_playerReserved);

    for (int32_t i = 0; i < ENEMY_SLOTS; ++i) {
        // Writes into the linked records, so the links must already point at the slots to be
        // filled.
        if (m_activeLinks[i] != nullptr) m_activeLinks[i]->FromSaved(block.m_activeEnemies[i].m_record);
        if (m_waitingLinks[i] != nullptr) m_waitingLinks[i]->FromSaved(block.m_waitingEnemies[i].m_record);
    }
}

void WritePlacementBlock(const PlacementState& state, PlacementStateBlock& block) {
    state.WriteBlock(block);
    static_assert(sizeof(ScoreBlock) == sizeof(PlacementStateBlock::m_scoreRecord));
    if (const ScoreBlock* score = GetScoreBlock()) std::memcpy(block.m_scoreRecord, score, sizeof block.m_scoreRecord);
    VariableHandle variable("$difficulty");
    for (int32_t& value : block.m_variables) {
        value = variable.Get();
        variable.Advance(1);
    }
    for (int32_t slot = 0; slot < 4; ++slot) block.m_partyCharaIds[slot] = CGameControl::GetPartyCharaId(slot);
    // Has to follow the loop, whose ids it replaces. RestorePlacementVariables then hands 0 and 4
    // to "$player3" and "$player4".
    if (VariableHandle("$hide_elder").Get() != 0) {
        block.m_partyCharaIds[2] = 0;
        block.m_partyCharaIds[3] = 4;
    }
}
