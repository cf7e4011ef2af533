// The enemy placement over a written stage floor and a seeded random source:
// groups spawned by their enemy zones at their spawn points (queued and
// retried over holes), kills and respawns, the group ends and the frame
// between "Enemy Dead" and the finished zone, fences and the checkpoint of
// a fence whose clear is a result. The enemy control is not started: its
// waiting table holds the spawned requests, and the tests play its actors by
// moving them into active slots and marking them defeated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../actor/collision/CollisionTestSupport.h"
#include "EnemyPlaceCtrl.h"
#include "EventPlaceCtrl.h"
#include "GameControl.h"
#include "PlacementWriter.h"
#include "ScriptVariables.h"
#include "TEnemyCtrl.h"
#include "TPlacementSave.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using collisiontest::kEveryone;
using collisiontest::Surface;

// The variables and the two saved blocks these tests touch, put back.
class EnemyPlaceRestore {
public:
    // Copies both saved blocks byte for byte and every variable's value in table order, before the
    // fixture changes them.
    EnemyPlaceRestore() {
        for (int i = 0; i < 2; ++i) std::memcpy(&m_blocks[i], GetPlacementState(i), sizeof(PlacementStateBlock));
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
    }
    // Writes the copies back. The counter pairs values with table entries by position, so this
    // loop must walk the table just as the constructor did.
    ~EnemyPlaceRestore() {
        for (int i = 0; i < 2; ++i) std::memcpy(GetPlacementState(i), &m_blocks[i], sizeof(PlacementStateBlock));
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }

private:
    PlacementStateBlock m_blocks[2];
    std::vector<int32_t> m_variables;
};

// Ground over x and z in -1000..1000 and a platform at height 50 over
// x 2000..3000 that is a wall, not ground; the rest is a hole.
class EnemyPlacement : public collisiontest::CollisionTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since LoadStage below builds on it.
        collisiontest::CollisionTest::SetUp();
        // The two floors differ in their attribute: a downward search over the second one meets a
        // surface, but not one that counts as ground.
        LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND | kEveryone},
                   {kzrtools::StageFloor(2000, -1000, 3000, 1000, 50), COLL_ATTR_WALL | kEveryone}});
        // A fixed seed makes the drawn spawn points and yaws the same on every run.
        platform::win32::srand(74);
        CGameControl::SetPauseFlags(0);
        VariableHandle("$player1").Set(0);
        VariableHandle("$chapter").Set(3);
        VariableHandle("$mission").Set(0);
        VariableHandle("$is_chapter_select_start").Set(0);
        m_root = new testsupport::EventRecorder;
    }
    void TearDown() override {
        // The tasks are deleted before the base fixture takes down the collision stage they search
        // for ground.
        delete m_root;
        CGameControl::SetPauseFlags(0);
        collisiontest::CollisionTest::TearDown();
    }

    // The placement from its text form, loaded, with a running state, one
    // idle event state per record and the two controls, the enemy one started.
    void Load(const std::string& text, int32_t difficulty = 2) {
        // The text is turned into the two binary forms the loader reads, so a test also passes
        // through the real parsing of enemy and event records. An ASSERT that fails in here leaves
        // only this helper, not the test that called it.
        placementtools::PlacementSource source;
        std::string error;
        ASSERT_TRUE(placementtools::ParsePlacementText(text, &source, &error)) << error;
        const std::vector<uint8_t> enm = placementtools::WriteEnmBlob(source);
        const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
        ASSERT_TRUE(m_data.LoadEnm(enm.data(), static_cast<uint32_t>(enm.size()), "test"));
        ASSERT_TRUE(m_data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "test"));
        // Several tests call this once per case with the same state object, so whatever the
        // previous case left must go first.
        m_state.Reset();
        std::snprintf(m_state.m_name, sizeof m_state.m_name, "12");
        m_state.m_difficulty = difficulty;
        m_state.m_running = 1;
        // Both controls keep pointers to m_data and m_state. They belong to the root, so m_place
        // and m_events are valid only until its children are deleted.
        m_place = static_cast<TEnemyPlaceCtrl*>(m_root->AddChild(new TEnemyPlaceCtrl(&m_data, &m_state, 2)));
        m_events = static_cast<TEventPlaceCtrl*>(m_root->AddChild(new TEventPlaceCtrl(&m_data, &m_state)));
        // Requests and tests index this list by event record, so it needs one entry for each
        // before anything is requested.
        m_state.m_eventStates.assign(static_cast<size_t>(m_data.GetEventCount()), PlacementState::EVENT_IDLE);
        // Only the placement itself is started. The enemy control stays idle, so spawned requests
        // remain in its waiting table for the tests to inspect.
        m_place->Start();
    }
    // The length can be chosen so that clock tests can cover a minute in 0.5 s steps.
    void Frame(float seconds = 1.0f / 60.0f) { m_root->RunRoot(seconds); }
    // The zone's request, as the event placement makes it when the player enters.
    void Enter(int32_t eventIndex) { m_events->Request(eventIndex); }
    TEnemyCtrl* Enemies() { return m_place->GetEnemyCtrl(); }
    // The spawned requests waiting in the enemy control, in slot order.
    std::vector<EnemySpawnRecord> Waiting() {
        // Returns copies, so a list taken before Admit is still readable after Admit has cleared
        // the waiting slots.
        std::vector<EnemySpawnRecord> out;
        for (int32_t i = 0; i < ENEMY_WAITING_SLOTS; ++i)
            if (Enemies()->GetWaiting(i)->m_state != SPAWN_FREE) out.push_back(*Enemies()->GetWaiting(i));
        return out;
    }
    // What the started actor control does: every waiting request into the
    // first free active slot; the active slots taken, in order.
    std::vector<int32_t> Admit() {
        // The search position is not moved after a slot is filled. The copied record is no longer
        // free, so the inner loop steps over it on the next round. There must be a free active
        // slot for each waiting request, as the search has no end of its own.
        std::vector<int32_t> slots;
        int32_t next = 0;
        for (int32_t w = 0; w < ENEMY_WAITING_SLOTS; ++w) {
            EnemySpawnRecord& waiting = *Enemies()->GetWaiting(w);
            if (waiting.m_state == SPAWN_FREE) continue;
            while (Enemies()->GetActive(next)->m_state != SPAWN_FREE) ++next;
            EnemySpawnRecord& slot = *Enemies()->GetActive(next);
            slot = waiting;
            // A freshly entered actor starts with these four marks at 0, so its later defeat is
            // counted and it can answer a summon.
            slot.m_engaged = slot.m_killCounted = slot.m_targeted = slot.m_respawned = 0;
            // Frees the waiting slot, so that a member is held in one of the two tables and not in
            // both.
            waiting.Clear();
            slots.push_back(next);
        }
        return slots;
    }
    // Gives the live slot and not a copy: a state written through it is what the placement sees in
    // its next frame.
    EnemySpawnRecord& Active(int32_t slot) { return *Enemies()->GetActive(slot); }
    // Each comparison adds 1 when the type matches and 0 otherwise.
    int32_t Requests(int32_t type) const {
        int32_t n = 0;
        for (const EventRequest& r : m_state.m_requests) n += r.m_type == type;
        return n;
    }

    // Declared first among these members, so it is destroyed last, when the others can no longer
    // write to the variables or blocks.
    EnemyPlaceRestore m_restore;
    CGameControl m_control;
    testsupport::EventRecorder* m_root = nullptr;
    CPlacementData m_data;
    PlacementState m_state;
    TEnemyPlaceCtrl* m_place = nullptr;
    TEventPlaceCtrl* m_events = nullptr;
};

TEST_F(EnemyPlacement, ConstructionLinksTheEnemySlotsAndTheLoadedCodeGoesToTheParent) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 pos=0,0,0 members=3:1\n");
    // Slots 0 and 199 are checked in both tables: the state must point into the enemy control's
    // own slots and not at copies.
    for (int32_t i : {0, 199}) {
        EXPECT_EQ(m_state.m_activeLinks[i], Enemies()->GetActive(i));
        EXPECT_EQ(m_state.m_waitingLinks[i], Enemies()->GetWaiting(i));
    }
    EXPECT_EQ(Enemies()->GetParent(), m_place);
    EXPECT_NE(TEnemyCtrl::GetCurrent(), Enemies()) << "not made current";
    // The enemy control's report is its event code combined with the loaded bit. The casts turn
    // the two different enumerations into plain integers before they are joined.
    Enemies()->PostEvent(int32_t{TEnemyPlaceCtrl::ENEMIES_LOADED} | int32_t{ENEMY_LOADED_BIT});
    Frame();
    // The root receives 2, the code given to the placement in Load, and not the enemy control's
    // own code.
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{2}));
    EXPECT_EQ(m_place->GetState(), vor::TASK_WAITING) << "waits until started again";
}

TEST_F(EnemyPlacement, EachGroupTypeHasItsSpawnPointAndFacing) {
    // Box turned by 0.5 rad; disc; point facing its rotation even over the hole.
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=1 cond=1,0\n"
         "event type=1300 pos=0,0,0 size=10,10,10 p1=2 cond=1,0\n"
         "event type=1300 pos=0,0,0 size=10,10,10 p1=3 cond=1,0\n"
         "group type=1 cast=1 pos=100,0,-200 rot=0.5 size=400,200,100 members=3:20\n"
         "group type=2 cast=2 pos=-300,0,300 size=200,200,600 members=4:20\n"
         "group type=3 cast=3 pos=5000,70,5000 rot=1.25 members=5:2\n");
    // The three groups want 20 + 20 + 2 = 42 members in one frame. Each finds its place at the
    // first try, so nothing is left in the queue.
    for (int32_t i = 0; i < 3; ++i) Enter(i);
    Frame();
    const std::vector<EnemySpawnRecord> spawned = Waiting();
    ASSERT_EQ(spawned.size(), 42u);
    EXPECT_EQ(m_place->CountQueued(), 0);
    // Sine and cosine of the box's rotation, used below to turn a world offset back into the box's
    // own axes.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    for (const EnemySpawnRecord& e : spawned) {
        SCOPED_TRACE(e.m_name);
        char name[64];
        // The name is made from enemy id, group and member number, so rebuilding it from the
        // record's fields checks that all four agree.
        std::snprintf(name, sizeof name, "Enemy:%d:Group:%d:No:%d", e.m_spawnNumber, e.m_groupKey, e.m_number);
        EXPECT_STREQ(e.m_name, name);
        EXPECT_EQ(e.m_state, SPAWN_ALIVE);
        // The offset from the box's centre at x 100, z -200, hence the plus sign for z.
        const float dx = e.m_position[0] - 100.0f, dz = e.m_position[2] + 200.0f;
        switch (e.m_groupKey) {
        case 1: {
            // Back into the box's frame: within its half sizes.
            EXPECT_LE(std::fabs(dx * c - dz * s), 200.01f);
            // The size is 400 by 100, so the limits are half of that, 200 and 50, with 0.01 for
            // float error.
            EXPECT_LE(std::fabs(dx * s + dz * c), 50.01f);
            EXPECT_FLOAT_EQ(e.m_position[1], 0.0f) << "on the floor";
            break;
        }
        case 2: {
            const float rx = e.m_position[0] + 300.0f, rz = e.m_position[2] - 300.0f;
            // The radius is the mean of two draws across depth and width: at most (300 + 100) / 2.
            EXPECT_LE(std::sqrt(rx * rx + rz * rz), 200.01f);
            break;
        }
        case 3:
            // A point group takes the record's position as it stands. There is no floor at 5000,
            // and the height of 70 is kept.
            EXPECT_EQ(e.m_position[0], 5000.0f);
            EXPECT_EQ(e.m_position[1], 70.0f);
            EXPECT_EQ(e.m_position[2], 5000.0f);
            EXPECT_FLOAT_EQ(e.m_yaw, 1.25f);
            break;
        default: ADD_FAILURE() << "group " << e.m_groupKey;
        }
        if (e.m_groupKey != 3) {
            // Whole degrees with 3.1415 for pi.
            const float degrees = e.m_yaw * 180.0f / 3.1415f;
            // The conversion must use the same rounded constant as the yaw. With a full pi, 359
            // degrees would come back as about 358.989, which is 0.011 off and outside the
            // tolerance of 0.001.
            EXPECT_NEAR(degrees, std::round(degrees), 1e-3f);
            EXPECT_GE(degrees, -0.001f);
            EXPECT_LE(degrees, 359.001f);
        }
    }
}

TEST_F(EnemyPlacement, AGroupOverAHoleStaysQueuedAndRetriesWithFreshPointsUntilGroundIsFound) {
    // Group 1 is all hole, group 2 stands on a platform that is not ground,
    // group 3's box lies a quarter over the floor (x 0..4000, floor to 1000).
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=1 cond=1,0\n"
         "event type=1300 pos=0,0,0 size=10,10,10 p1=2 cond=1,0\n"
         "event type=1300 pos=0,0,0 size=10,10,10 p1=3 cond=1,0\n"
         "group type=1 cast=1 pos=5000,0,0 size=400,200,400 members=3:2\n"
         "group type=2 cast=2 pos=2500,50,0 size=400,200,400 members=3:2\n"
         "group type=1 cast=3 pos=2000,0,0 size=4000,200,100 members=3:4\n");
    // All three groups are requested together, so members that cannot be placed share the queue
    // with those that can.
    for (int32_t i = 0; i < 3; ++i) Enter(i);
    Frame();
    EXPECT_EQ(m_state.m_groups.size(), 3u) << "the groups started though nothing stands yet";
    EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_APPEAR, 1));
    // Starting is separate from placing: the group state, the appear entry and the taken event
    // come with the request, even while members are still queued.
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_TAKEN);
    const int32_t firstFrame = static_cast<int32_t>(Waiting().size());
    // The groups ask for 2 + 2 + 4 = 8 members. How many of group 3 find the floor in the first
    // frame depends on the draws, so only the sum is checked.
    EXPECT_EQ(m_place->CountQueued() + firstFrame, 8);

    // A point in group 3's box hits the floor with a chance of about one in four, so 200 frames of
    // fresh points are ample for its four members. The loop stops once only the other two groups'
    // four are left.
    for (int32_t frame = 0; frame < 200 && m_place->CountQueued() > 4; ++frame) Frame();
    EXPECT_EQ(m_place->CountQueued(), 4) << "the four over the hole and the wall never spawn";
    for (int32_t q = 0; q < TEnemyPlaceCtrl::QUEUE_SIZE; ++q) {
        const EnemySpawnOrder& order = m_place->GetQueued(q);
        // A negative record index marks an empty queue place, whose other fields mean nothing.
        if (order.m_recordIndex < 0) continue;
        EXPECT_TRUE(order.m_groupId == 1 || order.m_groupId == 2) << order.m_groupId;
    }
    const std::vector<EnemySpawnRecord> spawned = Waiting();
    ASSERT_EQ(spawned.size(), 4u);
    // One bit per member number. Four records that together give 0xF can only be 0, 1, 2 and 3
    // with no repeat.
    int32_t numbers = 0;
    for (const EnemySpawnRecord& e : spawned) {
        EXPECT_EQ(e.m_groupKey, 3);
        EXPECT_LE(e.m_position[0], 1000.0f) << "only where the ray met the floor";
        EXPECT_FLOAT_EQ(e.m_position[1], 0.0f);
        numbers |= 1 << e.m_number;
    }
    EXPECT_EQ(numbers, 0xF) << "members 0 to 3, each once";
    // Groups 1 and 2 have no member in the enemy control at all. Their queued orders must count as
    // members, or a group would be cleared before anyone had appeared.
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 1)) << "members still to be placed are not gone";
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 2));
    EXPECT_EQ(m_state.m_groups.size(), 3u);
}

TEST_F(EnemyPlacement, AFullQueueLosesTheOrdersThatCannotBePlaced) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=1 cond=1,0\n"
         "group type=1 cast=1 pos=5000,0,0 size=400,200,400 members=3:20,4:15\n");
    // None of the 20 + 15 = 35 members has ground under its box, so each one needs a queue place.
    // The queue ends exactly full, and an order beyond its size is not turned into a waiting
    // request either.
    Enter(0);
    Frame();
    EXPECT_EQ(m_place->CountQueued(), TEnemyPlaceCtrl::QUEUE_SIZE);
    EXPECT_TRUE(Waiting().empty());
}

TEST_F(EnemyPlacement, TheGroupFilterDecidesWhichRecordOfACastIdSpawns) {
    // Difficulty is passed through Load into the placement state, while the character goes through
    // $player1. The two together select the record.
    struct Case {
        const char* what;
        int32_t difficulty;
        int32_t character;
        int32_t spawnedId;  // 0: none
    };
    // Cast 10 has an easy record (difficulties 1-2), a hard one (3-5) and a
    // record for every difficulty that leaves out characters 0 and 2.
    const Case cases[] = {
        {"easy", 1, 4, 3},
        {"easy's top", 2, 0, 3},
        {"hard", 3, 0, 4},
        {"berserk", 5, 6, 4},
        {"past every range, character 4", 6, 4, 5},
        {"past every range, character 2 filtered", 6, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before Load, so the party's character is in place when the request is handled.
        VariableHandle("$player1").Set(c.character);
        Load("event type=1301 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
             "group type=3 cast=10 difficulty=12 members=3:1\n"
             "group type=3 cast=10 difficulty=35 members=4:1\n"
             "group type=3 cast=10 filter=2 members=5:1\n",
             c.difficulty);
        // The easy case also fits the third record, since character 4 is not left out there, yet
        // id 3 is expected. The first fitting record in file order is the one that spawns.
        Enter(0);
        Frame();
        const std::vector<EnemySpawnRecord> spawned = Waiting();
        if (c.spawnedId == 0) {
            EXPECT_TRUE(spawned.empty());
            // With no fitting record the request is consumed without starting anything. The event
            // stays requested instead of becoming taken, which tells this apart from a group that
            // started.
            EXPECT_TRUE(m_state.m_groups.empty());
            EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_APPEAR, 10)) << "no done entry";
            EXPECT_TRUE(m_state.m_requests.empty()) << "the request is simply removed";
            EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_REQUESTED);
        } else {
            ASSERT_EQ(spawned.size(), 1u);
            EXPECT_EQ(spawned[0].m_spawnNumber, c.spawnedId);
            // The records carry ids 3, 4 and 5 in file order, so the id minus 3 is the index of
            // the chosen record: id 5 means index 2.
            EXPECT_EQ(m_place->GetEnemyGroupData(10), c.spawnedId - 3);
        }
        // Removes this case's controls, so they do not run beside the ones the next Load adds.
        // m_place and m_events point at nothing valid until then.
        m_root->DeleteChildren();
    }
}

TEST_F(EnemyPlacement, TheZoneRequestStartsTheGroupOnceAndVariableIdsAreDrawnPerSlot) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 id=7 p1=10 cond=1,0 p4=2 p5=9\n"
         "event type=900 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 respawn=5 ai=4 members=103:3,0:5,104:0,3:1\n");
    // Both events name cast 10, but only the type 1300 request starts the group. The type 900 one
    // is left in the list.
    Enter(0);
    Enter(1);
    Frame();
    ASSERT_EQ(m_state.m_groups.size(), 1u);
    // A reference into the group list, which holds because no further frame runs in this test.
    const EnemyGroupState& group = m_state.m_groups[0];
    EXPECT_EQ(group.m_kind, 1);
    EXPECT_EQ(group.m_eventIndex, 0);
    EXPECT_EQ(group.m_castId, 10);
    // The zone's p4 supplies the respawn count, which applies here because the group's respawn
    // mode is 5.
    EXPECT_EQ(group.m_respawnsLeft, 2);
    EXPECT_EQ(group.m_zoneParam5, 9);
    EXPECT_EQ(group.m_respawnMode, 5);
    const DoneInfo* appear = m_state.FindDone(DONE_ENEMY_APPEAR, 10);
    ASSERT_NE(appear, nullptr);
    EXPECT_EQ(appear->m_request[0], 7) << "the request's id";
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_TAKEN);
    ASSERT_EQ(m_state.m_requests.size(), 1u) << "a plain zone's request stays";
    EXPECT_EQ(m_state.m_requests[0].m_type, 900);

    const std::vector<EnemySpawnRecord> spawned = Waiting();
    // Of the four member slots, 103:3 gives three enemies and 3:1 gives one. Id 0 gives none
    // despite its count of 5, and 104 gives none because its count is 0.
    ASSERT_EQ(spawned.size(), 4u);
    for (int32_t i = 0; i < 3; ++i) {
        // Id 103 is not spawned as written but replaced by 123 or 128. The next check shows that
        // the choice is made once for the slot and not per member.
        EXPECT_TRUE(spawned[i].m_spawnNumber == 123 || spawned[i].m_spawnNumber == 128);
        EXPECT_EQ(spawned[i].m_spawnNumber, spawned[0].m_spawnNumber) << "one draw for the slot";
        EXPECT_EQ(spawned[i].m_number, i);
        EXPECT_EQ(spawned[i].m_value, 4) << "the AI value";
    }
    EXPECT_EQ(spawned[3].m_spawnNumber, 3);
    EXPECT_EQ(spawned[3].m_number, 0) << "members count from 0 in each slot";
}

TEST_F(EnemyPlacement, RespawnModeFiveBringsBackMembers1003To1001AndCountsEveryKillOnce) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0 p4=3\n"
         "group type=3 cast=10 respawn=5 end=0,0 members=3:2\n");
    Enter(0);
    Frame();
    // Holds the active slots of living members, oldest first, so that each round defeats the one
    // that entered earliest.
    std::vector<int32_t> living = Admit();
    ASSERT_EQ(living.size(), 2u);
    std::vector<int32_t> numbers;
    // One defeat a frame; each respawned member enters before the next defeat.
    for (int32_t round = 0; round < 4; ++round) {
        const int32_t slot = living.front();
        living.erase(living.begin());
        // The slot is marked defeated but not freed, so Admit puts the replacement into another
        // slot and this one stays visible to the placement.
        Active(slot).m_state = SPAWN_DIED;
        Frame();
        EXPECT_EQ(m_state.m_killCount, round + 1);
        EXPECT_EQ(Active(slot).m_killCounted, 1);
        // The numbers are read before Admit, which clears the waiting table.
        for (const EnemySpawnRecord& e : Waiting()) numbers.push_back(e.m_number);
        for (int32_t s : Admit()) living.push_back(s);
    }
    // Each new number is 1000 plus the respawns left before it: 3, 2, then 1. The fourth defeat
    // finds the count at 0 and brings nobody back.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1003, 1002, 1001}));
    EXPECT_EQ(m_state.m_groups[0].m_respawnsLeft, 0);
    EXPECT_EQ(m_state.m_groups[0].m_kills, 4);
    // Two members at the start, three respawned and four defeated leave 2 + 3 - 4 = 1.
    EXPECT_EQ(living.size(), 1u);
    // A defeated slot is counted once, however long it stays.
    Frame();
    Frame();
    // The slots still read as died in these two frames. The counted mark set at the first sight
    // keeps the total at 4.
    EXPECT_EQ(m_state.m_killCount, 4);
}

TEST_F(EnemyPlacement, RespawnCountsByModeAndAiValue) {
    struct Case {
        const char* what;
        const char* group;
        int32_t respawnsLeft;
        int32_t respawnedOnDefeat;
    };
    // The zone allows two respawns in all cases, so a count of 0 comes from the mode or the AI
    // value and not from the zone.
    const Case cases[] = {
        {"mode 5", "respawn=5 ai=0", 2, 1},
        {"mode 6 waits for a summon", "respawn=6 ai=0", 2, 0},
        {"no mode", "respawn=4 ai=0", 0, 0},
        {"AI value 1 disables the count", "respawn=5 ai=1", 0, 0},
        {"the tens digit is the filter", "filter=0 respawn=5 ai=2", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The group text of the case is appended to the last line before its line break. End kind
        // 6 keeps the group from being cleared, since its single member is about to fall.
        Load(std::string("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0 p4=2\n"
                         "group type=3 cast=10 end=6,0 members=3:1 ") +
             c.group + "\n");
        Enter(0);
        Frame();
        ASSERT_EQ(m_state.m_groups.size(), 1u);
        EXPECT_EQ(m_state.m_groups[0].m_respawnsLeft, c.respawnsLeft);
        const std::vector<int32_t> slots = Admit();
        Active(slots[0]).m_state = SPAWN_DIED;
        Frame();
        // A defeat in mode 5 is answered in the same frame. Mode 6 holds the same count of 2 but
        // spawns nobody until it is summoned.
        EXPECT_EQ(static_cast<int32_t>(Waiting().size()), c.respawnedOnDefeat);
        m_root->DeleteChildren();
    }
}

TEST_F(EnemyPlacement, ASummonRespawnsOneMemberPerLivingSlotOfAModeSixGroup) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0 p4=3\n"
         "event type=1300 pos=0,0,0 size=10,10,10 p1=11 cond=1,0 p4=3\n"
         "group type=3 cast=10 respawn=6 end=6,0 members=3:2\n"
         "group type=3 cast=11 respawn=5 end=6,0 members=4:1\n");
    Enter(0);
    Enter(1);
    Frame();
    // The members take slots in spawn order: 0 and 1 belong to group 10, and 2 to group 11.
    ASSERT_EQ(Admit().size(), 3u);
    m_place->Summon();
    std::vector<int32_t> numbers;
    // No frame runs between the summon and this loop, so the requests must have been made within
    // the call itself.
    for (const EnemySpawnRecord& e : Waiting()) {
        EXPECT_EQ(e.m_groupKey, 10) << "mode 5 groups do not answer a summon";
        numbers.push_back(e.m_number);
    }
    // Two living slots of group 10 give two members, numbered from the remaining counts 3 and 2.
    // One respawn is left.
    EXPECT_EQ(numbers, (std::vector<int32_t>{1003, 1002}));
    EXPECT_EQ(Active(0).m_respawned, 1);
    Admit();
    // Called directly this time, with the two newcomers admitted, so group 10 has four living
    // slots. The remaining count of 1 is the limit now, and one member comes.
    m_place->RespawnOnSummon();
    numbers.clear();
    for (const EnemySpawnRecord& e : Waiting()) numbers.push_back(e.m_number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1001})) << "one left for four living slots";
    EXPECT_EQ(m_state.m_groups[0].m_respawnsLeft, 0);
}

TEST_F(EnemyPlacement, EnemyDeadComesOneFrameBeforeTheGroupIsFinishedAndItsDemoRequested) {
    // Byte 36 asks for demo 5 + 30 = 35, which was played before.
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 end=0,0 demo=1,5 members=3:2\n");
    // The demo is entered as already played, to show that this does not hold back the request made
    // when the group is finished.
    m_state.AddDone(DONE_DEMO, 35);
    Enter(0);
    Frame();
    const std::vector<int32_t> slots = Admit();
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10)) << "alive members";
    // The two members leave in different ways, one died and one released, and both must count as
    // gone for an end of kind 0.
    Active(slots[0]).m_state = SPAWN_DIED;
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10)) << "one still alive";
    Active(slots[1]).m_state = SPAWN_RELEASED;
    Frame();
    EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
    // The end takes two frames. The first adds the dead entry and sets m_endRecorded; the second
    // removes the group, marks the event done and makes the demo request. For one frame the entry
    // and the group state therefore exist side by side.
    ASSERT_EQ(m_state.m_groups.size(), 1u) << "the group state stays this frame";
    EXPECT_EQ(m_state.m_groups[0].m_endRecorded, 1);
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_TAKEN);
    EXPECT_EQ(Requests(906), 0);
    Frame();
    EXPECT_TRUE(m_state.m_groups.empty());
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_DONE);
    ASSERT_EQ(Requests(906), 1);
    EXPECT_EQ(m_state.m_requests[0].m_param1, 35);
    // The request comes from the group and not from a placed event, so its event index is -1.
    EXPECT_EQ(m_state.m_requests[0].m_eventIndex, -1);
    // The group is looked at again in the frame after its end, so the entries are counted to show
    // that the second pass adds no other.
    int32_t dead = 0;
    for (const DoneInfo& d : m_state.m_done) dead += d.m_kind == DONE_ENEMY_DEAD;
    EXPECT_EQ(dead, 1);
}

TEST_F(EnemyPlacement, EndKindsDecideWhenAGroupIsCleared) {
    struct Case {
        const char* what;
        const char* end;
        int32_t defeated;   // of the three members (ids 3, 3, 4)
        int32_t demoDone;   // a demo played, -1 none
        bool cleared;
    };
    // Pairs of cases stand on either side of a limit: demo 7 against 8 for parameter 7, and two
    // kills against a parameter of 2 or 3.
    const Case cases[] = {
        {"0: all gone", "end=0,0", 3, -1, true},
        {"0: one alive", "end=0,0", 2, -1, false},
        {"1: the demo played", "end=1,7", 0, 7, true},
        {"1: another demo", "end=1,7", 0, 8, false},
        {"3: own kills reached", "end=3,2", 2, -1, true},
        {"3: short of kills", "end=3,3", 2, -1, false},
        {"4: the id-4 member alive", "end=4,4", 1, -1, false},
        {"6: never", "end=6,0", 3, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(std::string("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
                         "group type=3 cast=10 members=3:2,4:1 ") +
             c.end + "\n");
        // Entered before the group starts, so an end of kind 1 also accepts a demo that was played
        // earlier.
        if (c.demoDone >= 0) m_state.AddDone(DONE_DEMO, c.demoDone);
        Enter(0);
        Frame();
        const std::vector<int32_t> slots = Admit();
        ASSERT_EQ(slots.size(), 3u);
        // Members fall in spawn order, the two of id 3 first. One defeat in the kind 4 case
        // therefore leaves the id-4 member standing.
        for (int32_t i = 0; i < c.defeated; ++i) Active(slots[static_cast<size_t>(i)]).m_state = SPAWN_DIED;
        Frame();
        EXPECT_EQ(m_state.IsDone(DONE_ENEMY_DEAD, 10), c.cleared);
        m_root->DeleteChildren();
    }
    // Kind 4: the id-4 member down clears it though two of id 3 live; while
    // it waits to enter it is not gone.
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 members=3:2,4:1 end=4,4\n");
    Enter(0);
    Frame();
    // The enemy control is idle, so the member is still in the waiting table in this second frame
    // and must not be taken for a defeated one.
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10)) << "waiting to enter";
    const std::vector<int32_t> slots = Admit();
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
    // The third slot holds the id-4 member, since ids spawn in the order of the member list: 3, 3,
    // 4.
    Active(slots[2]).m_state = SPAWN_DIED;
    Frame();
    EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
}

TEST_F(EnemyPlacement, EndKindFiveClearsAfterParameterTimesSixtySecondsWithMembersAlive) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 end=5,1 members=3:2\n");
    Enter(0);
    // The first frame of 0.5 s only starts the group. Its length is not added to the clock.
    Frame(0.5f);
    Admit();
    // The clock starts with the frame after the start.
    EXPECT_EQ(m_state.m_groups[0].m_seconds, 0.0f);
    // 119 frames of 0.5 s make 59.5 s, and the next one reaches 1 x 60 exactly. Halves add up
    // without rounding in a float, so reaching the limit is enough and it need not be passed.
    for (int32_t frame = 0; frame < 119; ++frame) Frame(0.5f);
    EXPECT_FLOAT_EQ(m_state.m_groups[0].m_seconds, 59.5f);
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 10));
    Frame(0.5f);
    EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_DEAD, 10)) << "60 s";
    EXPECT_EQ(Active(0).m_state, SPAWN_ALIVE) << "its members were alive";
    Frame(0.5f);
    EXPECT_TRUE(m_state.m_groups.empty());
}

TEST_F(EnemyPlacement, NothingRunsWhileThePlacementIsStoppedOrPaused) {
    Load("event type=1300 pos=0,0,0 size=10,10,10 p1=10 cond=1,0\n"
         "group type=3 cast=10 members=3:1\n");
    Enter(0);
    // With the running mark at 0 the request is held in the list rather than dropped.
    m_state.m_running = 0;
    Frame();
    EXPECT_EQ(m_state.m_requests.size(), 1u);
    m_state.m_running = 1;
    // The pause is tried with the placement running again, so it alone must hold the request back.
    // Clearing the flags then lets the same request through.
    CGameControl::SetPauseFlags(8);
    Frame();
    EXPECT_EQ(m_state.m_requests.size(), 1u);
    CGameControl::SetPauseFlags(0);
    Frame();
    EXPECT_TRUE(m_state.m_requests.empty());
}

TEST_F(EnemyPlacement, AFenceEndsByItsConditionAndAResultFenceSavesACheckpointWhenFinished) {
    struct Case {
        const char* resultMode;
        bool saves;
    };
    for (const Case& c : {Case{"result=2", true}, Case{"result=0", false}}) {
        SCOPED_TRACE(c.resultMode);
        // Ends when group 10 has fallen; a path fence with its two points.
        Load(std::string("event type=1301 pos=0,0,0 size=10,10,10 id=4 p1=20 cond=1,0 p5=3\n"
                         "fence type=102 cast=20 end=1,1 members=10 ") +
             c.resultMode +
             "\n"
             "point 10,0,0 top=30\n"
             "point 0,0,10 top=30\n");
        PlacementStateBlock* block = GetPlacementState(-1);
        ASSERT_NE(block, nullptr);
        // Cleared for both cases, so that a value other than 0 at the end can only come from a
        // save made in this one.
        block->m_resumable = 0;
        Enter(0);
        Frame();
        ASSERT_EQ(m_place->GetFences().size(), 1u);
        TBarrierCtrl* fence = m_place->GetFences()[0];
        EXPECT_EQ(fence->GetParent(), m_place);
        EXPECT_EQ(fence->m_castId, 20);
        EXPECT_EQ(fence->GetPathCount(), 2u);
        ASSERT_EQ(m_state.m_groups.size(), 1u);
        // Fences share the list of group states with enemy groups. Kind 2 marks a fence, where an
        // enemy group has kind 1.
        EXPECT_EQ(m_state.m_groups[0].m_kind, 2);
        EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_APPEAR, 20));
        // It rises on its own (no actor manager here, so no pieces).
        for (int32_t i = 0; i < 40 && fence->m_state != TBarrierCtrl::STATE_STANDING; ++i) Frame();
        // The wait above also ends after 40 frames, so the state is checked before the test goes
        // on.
        ASSERT_EQ(fence->m_state, TBarrierCtrl::STATE_STANDING);
        Frame();
        EXPECT_EQ(fence->m_state, TBarrierCtrl::STATE_STANDING) << "group 10 not yet down";

        // The text has no group 10. The fence looks only for the done entry, so adding it by hand
        // stands for the group's defeat.
        m_state.AddDone(DONE_ENEMY_DEAD, 10);
        Frame();
        // The fence may move on within the frame that ends it, so later states pass as well. This
        // relies on the states being numbered in the order they are reached.
        EXPECT_GE(fence->m_state, TBarrierCtrl::STATE_END_REQUESTED);
        // A fence that ends is recorded with the same kind as a defeated group, under its own cast
        // id 20.
        EXPECT_TRUE(m_state.IsDone(DONE_ENEMY_DEAD, 20));
        EXPECT_TRUE(m_place->IsFenceEnding());
        Frame();
        EXPECT_TRUE(m_state.m_groups.empty()) << "finished the frame after";
        EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_DONE);
        // The group state and the fence task end separately: the state is gone a frame after the
        // condition, while the fence stays until it has sunk.
        EXPECT_EQ(m_place->GetFences().size(), 1u) << "the fence sinks on its own";

        // The fence's own sequence reaches its end; the placement removes it.
        for (int32_t i = 0; i < 20 && !m_place->GetFences().empty(); ++i) Frame();
        // The placement has dropped the fence at this point, so the local pointer must not be used
        // any more.
        EXPECT_TRUE(m_place->GetFences().empty());
        EXPECT_TRUE(m_state.IsDone(DONE_FENCE_END, 20));
        EXPECT_FALSE(m_place->IsFenceEnding());
        // The fence's end only starts the save. These frames let it write the block, or show that
        // without a result nothing is written.
        for (int32_t i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(block->m_resumable != 0, c.saves);
        if (c.saves) {
            EXPECT_STREQ(block->m_name, m_state.m_name);
            EXPECT_GE(block->m_doneCount, 3) << "the checkpoint holds the fence's end";
        }
        m_root->DeleteChildren();
    }
}

TEST_F(EnemyPlacement, FenceEndKindsAndTheMissingFence) {
    struct Case {
        const char* what;
        const char* end;
        float seconds;
        int32_t kills;
        bool ends;
    };
    // Parameters are limits to reach: 2.5 s is enough for 2 but not for 3, and two kills are
    // enough for 2. Kind 0 gets plenty of both and still does not end.
    const Case cases[] = {
        {"1 with parameter 0: at once", "end=1,0", 0.0f, 0, true},
        {"4: seconds reached", "end=4,2", 2.5f, 0, true},
        {"4: seconds short", "end=4,3", 2.5f, 0, false},
        {"5: total kills", "end=5,2", 0.0f, 2, true},
        {"0: never", "end=0,0", 9.0f, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(std::string("event type=1301 pos=0,0,0 size=10,10,10 p1=20 cond=1,0\n"
                         "fence type=100 cast=20 pos=0,0,0 size=100,100,100 ") +
             c.end + "\n");
        m_state.m_killCount = c.kills;
        Enter(0);
        // A frame of no length starts the fence without moving its clock, so the following frame
        // brings exactly the seconds of the case.
        Frame(0.0f);
        Frame(c.seconds);
        EXPECT_EQ(m_state.IsDone(DONE_ENEMY_DEAD, 20), c.ends);
        m_root->DeleteChildren();
    }
    // A fence whose task has left the list never records its end.
    Load("event type=1301 pos=0,0,0 size=10,10,10 p1=20 cond=1,0\n"
         "fence type=101 cast=20 size=100,100,100 end=5,1\n");
    Enter(0);
    Frame();
    ASSERT_EQ(m_place->GetFences().size(), 1u);
    // Puts the fence at its end by hand, without its condition having been met, and the placement
    // takes it out of its list in the next frame.
    m_place->GetFences()[0]->m_state = TBarrierCtrl::STATE_FINISHED;
    Frame();
    EXPECT_TRUE(m_place->GetFences().empty());
    // This meets the condition of the fence, one kill in all, but only after the fence has gone.
    // No end is recorded and the group state stays.
    m_state.m_killCount = 1;
    Frame();
    Frame();
    EXPECT_FALSE(m_state.IsDone(DONE_ENEMY_DEAD, 20));
    EXPECT_EQ(m_state.m_groups.size(), 1u);
}

TEST_F(EnemyPlacement, ResumeBringsBackAliveEnemiesAndStartedFences) {
    Load("event type=1301 pos=0,0,0 size=10,10,10 p1=20 cond=1,0\n"
         "fence type=100 cast=20 size=100,100,100 end=0,0\n");
    // Builds by hand what a checkpoint would bring back: a started group of kind 2 that refers to
    // fence record 0 but has no fence task yet.
    EnemyGroupState fence{};
    fence.m_recordIndex = 0;
    fence.m_kind = 2;
    fence.m_castId = 20;
    m_state.m_groups.push_back(fence);
    // A restored slot: alive in slot 7 (its actor is made again there).
    const float at[3] = {1, 2, 3};
    Active(7) = EnemySpawnRecord::FromPlacement("Enemy:3:Group:10:No:0", 3, 10, 0, 0, 0.5f, at);
    Active(8) = EnemySpawnRecord::FromPlacement("Enemy:3:Group:10:No:1", 3, 10, 0, 1, 0.5f, at);
    // The second slot differs from the first in its member number and in being dead, so the pair
    // shows which state is brought back.
    Active(8).m_state = SPAWN_DIED;
    // Load left the placement started. Setting it to waiting first makes the running state below a
    // result of Resume.
    m_place->SetState(vor::TASK_WAITING);
    m_place->Resume();
    EXPECT_EQ(m_place->GetState(), vor::TASK_RUNNING);
    EXPECT_STREQ(Active(7).m_name, "Enemy:3:Group:10:No:0");
    EXPECT_EQ(Active(7).m_state, SPAWN_ALIVE);
    EXPECT_EQ(Active(8).m_state, SPAWN_DIED) << "only the alive come back";
    // No request was made and no frame has run, so this fence was made by Resume from the group
    // state alone.
    ASSERT_EQ(m_place->GetFences().size(), 1u);
    EXPECT_EQ(m_place->GetFences()[0]->m_castId, 20);
}

}  // namespace
