// The running placement's state: its lists and operations, and its way into
// the saved block and back (the enemy slots in their saved form, the party
// and the variables of a checkpoint).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EnemySpawn.h"
#include "GameControl.h"
#include "PlacementState.h"
#include "ScriptVariables.h"
#include "TestSupport.h"

namespace {

// Fills the fields with values that differ from one another, so a field copied into the wrong
// place shows up. -32768 is the lowest 16-bit value and would change if the sign were lost on the
// way.
EventRequest ProgressRequest(int32_t type, int32_t index, int32_t id) {
    EventRequest request{};
    request.m_type = type;
    request.m_eventIndex = index;
    request.m_id = id;
    request.m_param1 = -2;
    request.m_conditionKind = 4;
    request.m_conditionParam = 10;
    request.m_param4 = 12;
    request.m_param5 = -32768;
    request.m_param6 = 3;
    return request;
}

// Clear runs first because the record is declared without an initialiser and some fields are not
// set here. The engaged and targeted flags are set on purpose: the load test shows that neither
// comes back as 1. Just id 9 gets the boss mark, which gives the tests one of each sort.
EnemySpawnRecord ProgressEnemy(const char* name, int32_t id, uint32_t state) {
    EnemySpawnRecord record;
    record.Clear();
    std::snprintf(record.m_name, sizeof record.m_name, "%s", name);
    record.m_bossMark = id == 9 ? 1 : 0;
    record.m_engaged = 1;
    record.m_killCounted = 1;
    record.m_targeted = 1;
    record.m_state = state;
    record.m_spawnNumber = id;
    record.m_groupKey = 10;
    record.m_value = 2;
    record.m_number = 1;
    record.m_actorIndex = 0;
    record.m_reserved = 77;
    record.m_maxHp = 650.0f;
    record.m_hp = 321.5f;
    record.m_yaw = 1.25f;
    record.m_position[0] = 10.0f;
    record.m_position[1] = -2.0f;
    record.m_position[2] = 300.0f;
    return record;
}

// Gives the tests a zeroed block and a set of enemy slots. Script variables belong to the whole
// process, so their values are kept before a test and put back after it.
class PlacementProgress : public ::testing::Test {
protected:
    void SetUp() override {
        m_block = std::make_unique<PlacementStateBlock>();
        std::memset(m_block.get(), 0, sizeof(PlacementStateBlock));
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
    }
    // Values are matched to names by position, which works because both walks go through the table
    // in the same order up to the entry with a null name.
    void TearDown() override {
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }
    // A state holds just pointers to its enemy slots, and they all lead to this fixture's arrays.
    // Linking a second state therefore wipes the enemies of the first, so a block has to be
    // written before that.
    void Link(PlacementState& state) {
        for (int32_t i = 0; i < PlacementState::ENEMY_SLOTS; ++i) {
            m_active[i].Clear();
            m_waiting[i].Clear();
            state.m_activeLinks[i] = &m_active[i];
            state.m_waitingLinks[i] = &m_waiting[i];
        }
    }

    std::unique_ptr<PlacementStateBlock> m_block;
    std::vector<int32_t> m_variables;
    EnemySpawnRecord m_active[PlacementState::ENEMY_SLOTS];
    EnemySpawnRecord m_waiting[PlacementState::ENEMY_SLOTS];
};

// Fills the lists and fields with recognisable values, writes the block, reads it into a second
// state and compares. It also pins what is changed on purpose: the running flag, a group's end
// mark, the target flag and the difficulty.
TEST_F(PlacementProgress, ASaveAndLoadGivesBackEveryListWithTheRunningFlagCleared) {
    PlacementState state;
    Link(state);
    std::snprintf(state.m_name, sizeof state.m_name, "12");
    state.m_running = 1;
    state.m_killCount = 17;
    state.AddBrokenObject(5);
    state.AddBrokenObject(9);
    state.m_eventStates = {0, 1, 2, 3, 1};
    state.m_requests = {ProgressRequest(1300, 1, 0), ProgressRequest(700, -1, 4)};
    EnemyGroupState group{};
    group.m_recordIndex = 2;
    group.m_kind = 1;
    group.m_eventIndex = 1;
    group.m_castId = 10;
    group.m_respawnsLeft = 3;
    group.m_seconds = 12.5f;
    group.m_endRecorded = 1;
    group.m_respawnMode = 5;
    state.m_groups = {group, group};
    state.m_groups[1].m_kind = 2;
    state.AddDone(DONE_ENEMY_APPEAR, 10);
    state.AddDone(DONE_DEMO, 35, ProgressRequest(906, 3, 8));
    state.SetGuidePoint(1.0f, 2.0f, 3.0f);
    state.m_guideReserved[11] = 99;
    const float at[3] = {4.0f, 5.0f, 6.0f};
    state.StorePlayerPosition(at, 0.75f);
    state.m_playerReserved[0] = -7;
    m_active[3] = ProgressEnemy("Enemy:3:Group:10:No:1", 3, SPAWN_ALIVE);
    m_waiting[199] = ProgressEnemy("Enemy:9:Group:11:No:0", 9, SPAWN_ALIVE);
    VariableHandle("$difficulty").Set(2);

    WritePlacementBlock(state, *m_block);
    // The block still says running. The flag is dropped on reading, so a loaded placement stays
    // stopped until something starts it.
    EXPECT_EQ(m_block->m_running, 1);
    EXPECT_EQ(m_block->m_eventStateCount, 5);
    EXPECT_EQ(m_block->m_groups[0].m_endRecorded, 0) << "stored as 0";
    EXPECT_EQ(m_block->m_activeEnemies[3].m_record.m_isBoss, 0);
    EXPECT_EQ(m_block->m_waitingEnemies[199].m_record.m_isBoss, 1);
    EXPECT_EQ(m_block->m_activeEnemies[3].m_record.m_secondFlag, 1);
    EXPECT_EQ(m_block->m_variables[0], 2);

    PlacementState back;
    // This also clears the shared slots, so the enemy values checked below can come from nowhere
    // but the block.
    Link(back);
    // These two are set after the link and before the read. The saved form has no place for them,
    // so the read must leave them alone, and a read that cleared the slot first would fail here.
    m_active[3].m_pieceScale = 1.25f;
    m_active[3].m_qtkPoints[0] = 0;
    back.ReadBlock(*m_block);
    EXPECT_STREQ(back.m_name, "12");
    EXPECT_EQ(back.m_running, 0) << "the running flag comes back cleared";
    // The variable was written as 2 and the state's difficulty is one higher, so it reads back as
    // 3.
    EXPECT_EQ(back.m_difficulty, 3);
    EXPECT_EQ(back.m_killCount, 17);
    EXPECT_TRUE(back.IsBroken(5));
    EXPECT_TRUE(back.IsBroken(9));
    EXPECT_FALSE(back.IsBroken(-2));
    EXPECT_EQ(back.m_eventStates, state.m_eventStates);
    ASSERT_EQ(back.m_requests.size(), 2u);
    EXPECT_EQ(std::memcmp(back.m_requests.data(), state.m_requests.data(), 2 * sizeof(EventRequest)), 0);
    ASSERT_EQ(back.m_groups.size(), 2u);
    EXPECT_EQ(back.m_groups[0].m_endRecorded, 0);
    EXPECT_EQ(back.m_groups[1].m_kind, 2);
    EXPECT_EQ(back.m_groups[0].m_respawnMode, 5);
    EXPECT_FLOAT_EQ(back.m_groups[0].m_seconds, 12.5f);
    ASSERT_EQ(back.m_done.size(), 2u);
    EXPECT_EQ(back.m_done[1].m_kind, DONE_DEMO);
    // The done entry keeps the request as an array: index 0 is the id, here 8, and index 5 is the
    // fifth parameter.
    EXPECT_EQ(back.m_done[1].m_request[0], 8);
    EXPECT_EQ(back.m_done[1].m_request[5], -32768);
    EXPECT_EQ(back.m_guideSet, 1);
    EXPECT_FLOAT_EQ(back.m_guidePoint[2], 3.0f);
    EXPECT_EQ(back.m_guideReserved[11], 99);
    EXPECT_FLOAT_EQ(back.m_playerPosition[1], 5.0f);
    EXPECT_FLOAT_EQ(back.m_playerRotation, 0.75f);
    EXPECT_EQ(back.m_playerReserved[0], -7);

    const EnemySpawnRecord& enemy = m_active[3];
    EXPECT_STREQ(enemy.m_name, "Enemy:3:Group:10:No:1");
    EXPECT_EQ(enemy.m_state, SPAWN_ALIVE);
    EXPECT_EQ(enemy.m_spawnNumber, 3);
    EXPECT_EQ(enemy.m_groupKey, 10);
    EXPECT_EQ(enemy.m_value, 2);
    EXPECT_EQ(enemy.m_reserved, 77);
    EXPECT_FLOAT_EQ(enemy.m_hp, 321.5f);
    EXPECT_FLOAT_EQ(enemy.m_yaw, 1.25f);
    EXPECT_FLOAT_EQ(enemy.m_position[2], 300.0f);
    EXPECT_EQ(enemy.m_killCounted, 1);
    EXPECT_EQ(enemy.m_targeted, 0) << "no target after a load";
    EXPECT_EQ(enemy.m_engaged, 0) << "not in the saved form: left as it was";
    EXPECT_FLOAT_EQ(enemy.m_pieceScale, 1.25f) << "left as it was";
    EXPECT_EQ(enemy.m_qtkPoints[0], 0);
    EXPECT_EQ(m_waiting[199].m_bossMark, 1);
    EXPECT_EQ(m_active[0].m_state, SPAWN_FREE);
}

// With the variable set, party slots 2 and 3 are saved as 0 and 4 whatever the live party is.
// Without it the live ids are saved. Slot 0 holds the live id in both cases.
TEST_F(PlacementProgress, WithHideElderTheSavedPartySlotsTwoAndThreeAreZeroAndFour) {
    PlacementState state;
    VariableHandle hide("$hide_elder");
    for (int32_t hidden : {0, 1}) {
        hide.Set(hidden);
        WritePlacementBlock(state, *m_block);
        if (hidden) {
            EXPECT_EQ(m_block->m_partyCharaIds[2], 0);
            EXPECT_EQ(m_block->m_partyCharaIds[3], 4);
            EXPECT_EQ(m_block->m_variables[1], 1) << "the variable after $difficulty";
        } else {
            EXPECT_EQ(m_block->m_partyCharaIds[2], CGameControl::GetPartyCharaId(2));
            EXPECT_EQ(m_block->m_partyCharaIds[3], CGameControl::GetPartyCharaId(3));
        }
        EXPECT_EQ(m_block->m_partyCharaIds[0], CGameControl::GetPartyCharaId(0));
    }
}

// Ids 100 to 163 fill the 64 slots, so the next one is refused with a message and a false return.
// The entries already there stay, and the last of them lands in slot 63 of the block.
TEST_F(PlacementProgress, TheSixtyFifthBrokenObjectIsNotStored) {
    PlacementState state;
    for (int32_t id = 100; id < 164; ++id) ASSERT_TRUE(state.AddBrokenObject(id));
    testsupport::CapturedOutput output;
    EXPECT_FALSE(state.AddBrokenObject(999));
    EXPECT_NE(output.take().find("BrokenObj is FULL!"), std::string::npos);
    EXPECT_FALSE(state.IsBroken(999));
    EXPECT_TRUE(state.IsBroken(163));
    WritePlacementBlock(state, *m_block);
    EXPECT_EQ(m_block->m_brokenObjects[63], 163);
}

// The lists in memory can grow past the block's arrays, so the writer cuts them at capacity and
// stores the cut count: 130 event states become 128 and 300 done entries become 256. Entries past
// the limit are lost, and the message is the sole sign of it.
TEST_F(PlacementProgress, OverlongListsAreReportedAndNeverOverrunTheBlock) {
    PlacementState state;
    state.m_eventStates.assign(130, 1);
    state.m_requests.assign(65, ProgressRequest(900, 0, 0));
    state.m_groups.assign(70, EnemyGroupState{});
    state.m_done.assign(300, DoneInfo{});
    // A marker in the first saved enemy. The state is not linked to any slots here, so the writer
    // has no enemy to put there, and a changed marker would mean the done list ran over.
    m_block->m_activeEnemies[0].m_record.m_enemyId = 0x5A5A;
    testsupport::CapturedOutput output;
    WritePlacementBlock(state, *m_block);
    const std::string text = output.take();
    // Three of the messages share one label, so the numbers tell the lists apart: 65 for requests,
    // 70 for groups and 300 for done entries.
    EXPECT_NE(text.find("iEventStateのサイズが足りません 130 > 128"), std::string::npos) << text;
    EXPECT_NE(text.find("stEventReqInfoのサイズが足りません 65 > 64"), std::string::npos);
    EXPECT_NE(text.find("stEventReqInfoのサイズが足りません 70 > 64"), std::string::npos);
    EXPECT_NE(text.find("stEventReqInfoのサイズが足りません 300 > 256"), std::string::npos);
    EXPECT_NE(text.find("kzrsrc/placement/TPlacementSave"), std::string::npos);
    EXPECT_EQ(m_block->m_eventStateCount, 128);
    EXPECT_EQ(m_block->m_doneCount, 256);
    EXPECT_EQ(m_block->m_activeEnemies[0].m_record.m_enemyId, 0x5A5A) << "nothing ran past the done list";
}

// Counts are clamped at both ends when read: 1000 becomes 128, -5 becomes 0, 0x7FFFFFFF becomes 64
// and 257 becomes 256. Without that the copy loops would run past the block's arrays.
TEST_F(PlacementProgress, CountsOfACorruptBlockAreHeldToTheirCapacities) {
    m_block->m_eventStateCount = 1000;
    m_block->m_requestCount = -5;
    m_block->m_groupCount = 0x7FFFFFFF;
    m_block->m_doneCount = 257;
    m_block->m_activeEnemies[0].m_record.m_state = 99;
    // Fills the last byte of the name, where a terminator belongs. The read puts the zero back, so
    // code that treats the name as a string stops inside the array.
    m_block->m_activeEnemies[0].m_record.m_name[63] = 'x';
    PlacementState state;
    Link(state);
    state.ReadBlock(*m_block);
    EXPECT_EQ(state.m_eventStates.size(), 128u);
    EXPECT_TRUE(state.m_requests.empty());
    EXPECT_EQ(state.m_groups.size(), 64u);
    EXPECT_EQ(state.m_done.size(), 256u);
    EXPECT_EQ(m_active[0].m_state, SPAWN_FREE) << "a state no slot can be in";
    EXPECT_EQ(m_active[0].m_name[63], '\0');
}

// Adding one to INT32_MAX would be signed overflow, which is undefined, so that value stays as it
// is. The lowest value goes up by one like the others.
TEST_F(PlacementProgress, TheSavedDifficultyComesBackOneUpAndHeldAtInt32sTop) {
    // A script may leave any value in "$difficulty" when the block is written.
    const int32_t cases[][2] = {{0, 1}, {2, 3}, {-1, 0}, {INT32_MIN, INT32_MIN + 1}, {INT32_MAX, INT32_MAX}};
    for (const auto& c : cases) {
        m_block->m_variables[0] = c[0];
        PlacementState state;
        Link(state);
        state.ReadBlock(*m_block);
        EXPECT_EQ(state.m_difficulty, c[1]) << c[0];
    }
}

TEST_F(PlacementProgress, ListOperationsKeepTheirOrder) {
    PlacementState state;
    state.m_eventStates.assign(4, PlacementState::EVENT_TAKEN);
    // Casts 10, 11 and 12 get the event indices 1, 2 and 3, and just cast 11 is of kind 1.
    // Finishing the group at list index 1 must therefore mark event 2 as done, and no other.
    for (int32_t cast : {10, 11, 12}) {
        EnemyGroupState group{};
        group.m_castId = cast;
        group.m_kind = cast == 11 ? 1 : 2;
        group.m_eventIndex = cast - 9;
        state.m_groups.push_back(group);
    }
    EXPECT_TRUE(state.AnyEnemyGroupRunning());
    state.FinishGroupState(1);
    EXPECT_EQ(state.m_eventStates[2], PlacementState::EVENT_DONE);
    EXPECT_EQ(state.m_eventStates[1], PlacementState::EVENT_TAKEN);
    ASSERT_EQ(state.m_groups.size(), 2u);
    EXPECT_EQ(state.m_groups[1].m_castId, 12);
    // Two groups are left, but both are of kind 2. The check looks for kind 1, so a list that is
    // not empty can still count as having no enemy group.
    EXPECT_FALSE(state.AnyEnemyGroupRunning());
    state.m_requests = {ProgressRequest(1, 0, 0), ProgressRequest(2, 1, 0), ProgressRequest(3, 2, 0)};
    state.RemoveRequest(0);
    // An index past the end is ignored, so two of the three requests remain and the old second one
    // moves to the front.
    state.RemoveRequest(7);
    ASSERT_EQ(state.m_requests.size(), 2u);
    EXPECT_EQ(state.m_requests[0].m_type, 2);
    state.AddDone(DONE_DEMO, 31);
    // The same kind and parameter may be recorded twice. The search returns the earlier entry,
    // which was added without a request and so holds 0 and not 5.
    state.AddDone(DONE_DEMO, 31, ProgressRequest(906, 0, 5));
    ASSERT_NE(state.FindDone(DONE_DEMO, 31), nullptr);
    EXPECT_EQ(state.FindDone(DONE_DEMO, 31)->m_request[0], 0) << "the first entry";
    EXPECT_EQ(state.FindDone(DONE_DEMO, 32), nullptr);

    state.m_running = 1;
    EXPECT_TRUE(state.IsRunning());
    // The pause flags are shared by the whole process, so they are kept and put back. Flag 8 stops
    // the placement and flag 1 does not, even though the running flag is 1 in both checks.
    const int32_t flags = CGameControl::GetPauseFlags();
    CGameControl::SetPauseFlags(8);
    EXPECT_FALSE(state.IsRunning());
    CGameControl::SetPauseFlags(1);
    EXPECT_TRUE(state.IsRunning());
    CGameControl::SetPauseFlags(flags);

    // Reset refills the broken-object slots with -1 and not 0, since zeroed slots would make
    // object 0 look broken.
    state.Reset();
    EXPECT_EQ(state.m_difficulty, 1);
    EXPECT_TRUE(state.m_groups.empty() && state.m_requests.empty() && state.m_done.empty());
    EXPECT_FALSE(state.IsBroken(0));
    EXPECT_TRUE(state.IsBroken(-1)) << "free slots hold -1";
}

}  // namespace
