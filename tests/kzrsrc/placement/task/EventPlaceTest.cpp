// The event placement: zone shapes (box faces and edges, the cylinder's
// smaller half), condition kinds against the done list, requests made and
// withdrawn as the player moves, the start and point requests, the area
// zones with the published current one, and the party's return points when
// an enemy zone is entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "CustomData.h"
#include "EventPlaceCtrl.h"
#include "GameControl.h"
#include "NameHash.h"
#include "PlacementWriter.h"
#include "ScriptVariables.h"
#include "ShadowSetup.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

// The fixture owns one task tree: m_root owns the placement control and, when a test asks for
// them, the actor manager. The controls work on the fixture's own m_data and m_state, so a test
// can edit the states, done list or kill count between two calls and see the control react.
class EventPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        // The script variables are global and outlive a test, so their values are saved in table
        // order, up to the entry with a null name. TearDown walks the same table with a running
        // index, so both loops must visit the entries in the same order.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        CGameControl::SetPauseFlags(0);
        m_root = new testsupport::EventRecorder;
    }
    void TearDown() override {
        // The tree goes first, while the data and state its controls point to still exist. The
        // party is set up last, after the variables are back, in the same order as in Party().
        delete m_root;
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        CGameControl::InitParty();
    }

    // Turns placement text into a blob, loads it and hangs a new control under the root. The
    // control of an earlier Load is not removed, so a test that loads in a loop deletes the root's
    // children itself. A failed ASSERT here leaves only this helper, not the calling test.
    void Load(const std::string& text) {
        placementtools::PlacementSource source;
        std::string error;
        ASSERT_TRUE(placementtools::ParsePlacementText(text, &source, &error)) << error;
        const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
        ASSERT_TRUE(m_data.LoadEv(ev.data(), static_cast<uint32_t>(ev.size()), "test"));
        // Clears what an earlier Load left, done list included, so a test adds its done entries
        // after Load. The state is then set running, as At() skips the requests otherwise.
        m_state.Reset();
        m_state.m_running = 1;
        m_ctrl = static_cast<TEventPlaceCtrl*>(m_root->AddChild(new TEventPlaceCtrl(&m_data, &m_state)));
    }
    // Reset and one frame of zone tests with the player at the point.
    void At(float x, float y, float z) {
        // The area is updated even when the placement is stopped, the requests only while it runs.
        // States and requests carry over from call to call, so several calls in a row play a walk
        // through the zones.
        const float p[3] = {x, y, z};
        m_ctrl->UpdateArea(p);
        if (m_state.IsRunning()) m_ctrl->UpdateRequests(p);
    }
    // Counts instead of searching, so a record requested twice gives 2 and fails a test that
    // expects 1.
    int32_t RequestsOf(int32_t index) const {
        int32_t n = 0;
        for (const EventRequest& r : m_state.m_requests) n += r.m_eventIndex == index;
        return n;
    }
    // The controlled heroine as an actor of her name, and the party's
    // other three members, each an actor of its own.
    std::vector<TActor*> Party() {
        // Writes the member numbers 0 to 3 into four script variables in a row, starting at
        // $player1, before InitParty sets up the party. The actors are then entered under the
        // names CCharaRef gives for the same numbers, so actors[0] is the one the control follows
        // as the player.
        VariableHandle party("$player1");
        for (int32_t i = 0; i < 4; ++i, party.Advance(1)) party.Set(i);
        CGameControl::InitParty();
        auto* manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        const CHash asset("event_place_asset");
        manager->EntryAsset(asset, 3);
        std::vector<TActor*> actors;
        for (int32_t i = 0; i < 4; ++i)
            actors.push_back(manager->EntryActor(CHash(CCharaRef(i).GetActorName()), asset, 1, -1));
        return actors;
    }

    std::vector<int32_t> m_variables;
    CGameControl m_control;
    testsupport::EventRecorder* m_root = nullptr;
    CPlacementData m_data;
    PlacementState m_state;
    // Not owned: the root deletes it. After DeleteChildren it must not be used until Load or the
    // test sets it again.
    TEventPlaceCtrl* m_ctrl = nullptr;
};

TEST_F(EventPlacement, BoxFacesAreInsideAndSideEdgesOutsideTurnedOrNot) {
    // A 200 x 100 (height) x 100 box at (0, 0, 0), and the same turned a quarter.
    Load("event type=900 pos=0,0,0 rot=0 size=200,100,100 cond=1,0\n"
         "event type=900 pos=0,0,0 rot=1.5707964 size=200,100,100 cond=1,0\n");
    struct Case {
        const char* what;
        int32_t record;
        float x, y, z;
        bool inside;
    };
    const Case cases[] = {
        {"centre", 0, 0, 0, 0, true},
        {"upper face", 0, 0, 50, 0, true},
        {"lower face", 0, 0, -50, 0, true},
        {"above the band over the floor plan", 0, 0, 50.01f, 0, false},
        {"on the side edge (x)", 0, 100, 0, 0, false},
        {"on the side edge (z)", 0, 0, 0, -50, false},
        {"just inside the side", 0, 99.9f, 0, 49.9f, true},
        {"a corner", 0, 100, 0, 50, false},
        {"turned: along z is the width", 1, 0, 0, 99, true},
        {"turned: along x is the depth", 1, 60, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float p[3] = {c.x, c.y, c.z};
        EXPECT_EQ(IsInsideZone(*m_data.GetEvent(c.record), p), c.inside);
    }
}

// Compares two ways to the same answer: IsInsideZone works from the record, TestZone from the
// control by record index. The expected value is taken from the loaded record, so rounding by the
// text format does not matter.
TEST_F(EventPlacement, ThePreparedZoneTestAgreesWithTheRecordsShapeEverywhere) {
    // Seeded random turned boxes and cylinders, points round and on them. A
    // blob with a NaN is refused; the shape test alone holds no point in one.
    platform::win32::srand(1974);
    // Maps the generator's 0 to 32767 onto low to high, both ends included: for draw(-500, 500), 0
    // gives -500 and 32767 gives 500.
    auto draw = [](float low, float high) {
        return low + (high - low) * static_cast<float>(platform::win32::rand()) / 32767.0f;
    };
    std::string text;
    for (int32_t i = 0; i < 40; ++i) {
        char line[200];
        std::snprintf(line, sizeof line, "event type=%d pos=%g,%g,%g rot=%g size=%g,%g,%g cond=1,0\n",
                      i % 2 == 0 ? 1005 : 1004, draw(-500, 500), draw(-20, 20), draw(-500, 500), draw(-7, 7),
                      draw(1, 400), draw(1, 100), draw(1, 400));
        text += line;
    }
    Load(text);
    m_ctrl->Reset();
    int32_t inside = 0;
    for (int32_t n = 0; n < 4000; ++n) {
        // Takes the zones in turn, so each of the 40 gets 100 points.
        const int32_t i = n % 40;
        const EventPlaceRecord& r = *m_data.GetEvent(i);
        // Near the zone: within its larger half size of the centre.
        const float reach = std::max(r.m_size[0], r.m_size[2]) * 0.6f;
        // The spread goes a little past the zone so that both answers occur: a larger size of 400
        // gives a reach of 240 against a half size of 200, and 60 up or down is more than the
        // largest half height of 50.
        const float p[3] = {r.m_position[0] + draw(-reach, reach), r.m_position[1] + draw(-60, 60),
                            r.m_position[2] + draw(-reach, reach)};
        const bool expected = IsInsideZone(r, p);
        inside += expected ? 1 : 0;
        ASSERT_EQ(m_ctrl->TestZone(i, p), expected) << "record " << i << " at " << p[0] << "," << p[1] << "," << p[2];
    }
    // Two tests that always said no would agree as well, so a fair number of points has to be
    // inside.
    EXPECT_GT(inside, 500) << "the points meet the zones often enough to mean something";
    const float centre[3] = {0, 0, 0};
    // Built by hand, since such a record cannot come through Load. The point asked is the very
    // centre, which a 100 cube would hold at any real angle, so the NaN alone decides the answer.
    EventPlaceRecord turnedNaN{};
    turnedNaN.m_type = 900;
    turnedNaN.m_rotation = std::numeric_limits<float>::quiet_NaN();
    for (float& size : turnedNaN.m_size) size = 100.0f;
    EXPECT_FALSE(IsInsideZone(turnedNaN, centre));
    // The records are 0 to 39, so 40 is the first index past the end and must answer false.
    EXPECT_FALSE(m_ctrl->TestZone(40, centre)) << "past the records";
}

// The smaller of 200 and 80 gives a radius of 40. Offsets of 28 and 28 are 39.6 from the axis and
// inside, 29 and 29 are 41.0 and outside, and exactly 40 is outside. The height is inclusive: 20
// is in, 21 is out. The second record swaps width and depth, so the same cases must hold for both.
TEST_F(EventPlacement, ACylinderTakesTheSmallerHalfAsItsRadius) {
    Load("event type=901 pos=100,0,100 size=200,40,80 cond=1,0\n"
         "event type=1901 pos=100,0,100 size=80,40,200 cond=1,0\n");
    struct Case {
        float dx, dy, dz;
        bool inside;
    };
    const Case cases[] = {
        {39, 0, 0, true}, {0, 0, 39, true},  {41, 0, 0, false}, {0, 0, 41, false}, {28, 0, 28, true},
        {29, 0, 29, false}, {0, 20, 0, true}, {0, 21, 0, false}, {40, 0, 0, false},
    };
    for (int32_t record : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << record << ": " << c.dx << "," << c.dy << "," << c.dz);
            const float p[3] = {100 + c.dx, c.dy, 100 + c.dz};
            EXPECT_EQ(IsInsideZone(*m_data.GetEvent(record), p), c.inside);
        }
    }
}

TEST_F(EventPlacement, AZoneOfKindOneIsRequestedWhileThePlayerStandsInItAndWithdrawnWhenHeLeaves) {
    Load("event type=1900 pos=0,0,0 size=100,100,100 id=3 p1=12 cond=1,0 p4=4 p5=-2 p6=6\n"
         "event type=1901 pos=500,0,0 size=100,100,100 p1=13 cond=1,0\n");
    m_ctrl->Reset();
    EXPECT_EQ(m_ctrl->GetState(), vor::TASK_RUNNING);
    At(0, 0, 0);
    ASSERT_EQ(m_state.m_requests.size(), 1u);
    // A reference into the request vector, good only until the vector changes, so it is not used
    // after the next At().
    const EventRequest& r = m_state.m_requests[0];
    EXPECT_EQ(r.m_type, 1900);
    EXPECT_EQ(r.m_eventIndex, 0);
    EXPECT_EQ(r.m_id, 3);
    EXPECT_EQ(r.m_param1, 12);
    EXPECT_EQ(r.m_conditionKind, 1);
    EXPECT_EQ(r.m_param4, 4);
    EXPECT_EQ(r.m_param5, -2) << "sign-extended";
    EXPECT_EQ(r.m_param6, 6);
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_REQUESTED);
    At(10, 0, 10);
    EXPECT_EQ(RequestsOf(0), 1) << "requested once while inside";
    // The zones reach from -50 to 50 and from 450 to 550 along x, so this one frame has to
    // withdraw the first request and make the second.
    At(500, 0, 0);
    EXPECT_EQ(RequestsOf(0), 0) << "withdrawn on leaving";
    EXPECT_EQ(m_state.m_eventStates[0], PlacementState::EVENT_IDLE);
    EXPECT_EQ(RequestsOf(1), 1);
    // Taken and done records are not tested again.
    m_state.m_eventStates[1] = PlacementState::EVENT_TAKEN;
    m_state.m_eventStates[0] = PlacementState::EVENT_DONE;
    // Emptied so that any request found below was made by the two calls that follow. At 0 the
    // player stands in the done zone; 600 is outside both.
    m_state.m_requests.clear();
    At(0, 0, 0);
    At(600, 0, 0);
    EXPECT_TRUE(m_state.m_requests.empty());
}

// Each row gives a condition, at most one done entry and the player's place, and runs on two zone
// types to show that the answer does not hang on the type. Rows that differ in one point belong
// together: kind 4 holds with a dead entry and not with one that only appeared, and kind 10 fails
// outside although its group is dead.
TEST_F(EventPlacement, ConditionKindsAgainstTheDoneList) {
    struct Case {
        const char* what;
        int32_t kind;
        int32_t param;
        int32_t doneKind;  // an entry (doneKind, param) exists; -1 none
        bool playerInside;
        bool requested;
    };
    const Case cases[] = {
        {"0 never", 0, 0, -1, true, false},
        {"1 inside", 1, 0, -1, true, true},
        {"9 outside", 9, 0, -1, false, false},
        {"2 always", 2, 0, -1, false, true},
        {"4 group dead, anywhere", 4, 10, DONE_ENEMY_DEAD, false, true},
        {"4 group only appeared", 4, 10, DONE_ENEMY_APPEAR, false, false},
        {"5 demo played", 5, 31, DONE_DEMO, false, true},
        {"6 inside and dead", 6, 10, DONE_ENEMY_DEAD, true, true},
        {"10 dead but outside", 10, 10, DONE_ENEMY_DEAD, false, false},
        {"11 appeared, alive, inside", 11, 10, DONE_ENEMY_APPEAR, true, true},
        {"12 talk window shown", 12, 3, DONE_TALK_WINDOW, false, true},
        {"13 fence ended", 13, 20, DONE_FENCE_END, false, true},
        {"7 no enemy control: never", 7, 10, DONE_ENEMY_APPEAR, true, false},
        {"14 never", 14, 0, -1, true, false},
        {"negative never", -1, 0, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[160];
        for (const char* shape : {"1005", "1004"}) {
            std::snprintf(text, sizeof text, "event type=%s pos=0,0,0 size=100,100,100 cond=%d,%d\n", shape, c.kind,
                          c.param);
            Load(text);
            m_ctrl->Reset();
            // Has to come after Load, which resets the state and would drop the entry.
            if (c.doneKind >= 0) m_state.AddDone(c.doneKind, c.param);
            At(c.playerInside ? 0.0f : 900.0f, 0, 0);
            EXPECT_EQ(RequestsOf(0), c.requested ? 1 : 0) << shape;
            // Removes this row's control before the next Load adds its own; m_ctrl is stale until
            // then.
            m_root->DeleteChildren();
        }
    }
    // Kind 3: the placement's kills.
    Load("event type=3000 pos=0,0,0 size=10,10,10 cond=3,5\n");
    m_ctrl->Reset();
    // The player stays far outside the zone, so the count alone decides: 4 kills are too few for a
    // parameter of 5, and 5 are enough.
    m_state.m_killCount = 4;
    At(900, 0, 0);
    EXPECT_EQ(RequestsOf(0), 0);
    m_state.m_killCount = 5;
    At(900, 0, 0);
    EXPECT_EQ(RequestsOf(0), 1);
}

TEST_F(EventPlacement, AnotherReaderAsksAConditionWithItsOwnKindAndParameter) {
    // A trap record: no shape, its own condition fields are not the ones asked.
    Load("event type=1100 pos=0,0,0 size=100,100,100 cond=2,0\n");
    m_ctrl->Reset();
    m_state.AddDone(DONE_ENEMY_DEAD, 10);
    m_state.AddDone(DONE_DEMO, 31);
    const EventPlaceRecord& trap = *m_data.GetEvent(0);
    struct Case {
        int32_t kind, parameter;
        bool inside, holds;
    };
    // The trap's own condition is kind 2, which always holds, so each false row shows that the
    // kind and parameter passed in are used and not the record's. Group 11 fails because the done
    // entry must match in number as well as in kind.
    const Case cases[] = {{4, 10, false, true}, {4, 11, false, false}, {5, 31, false, true}, {1, 0, false, false},
                          {1, 0, true, true},   {6, 10, false, false}, {0, 0, true, false}, {2, 0, false, true},
                          {8, 10, false, false}};
    for (const Case& c : cases)
        EXPECT_EQ(m_ctrl->CheckCondition(trap, c.inside, c.kind, c.parameter), c.holds)
            << c.kind << "," << c.parameter << (c.inside ? " inside" : "");
}

// The player stands in the middle of all three and each condition is met, so only the type can
// hold a request back. The last record repeats the first one's condition and is requested, which
// shows that the condition itself works.
TEST_F(EventPlacement, ARecordWithoutShapeIsNeverRequestedByItsCondition) {
    Load("event type=1100 pos=0,0,0 size=100,100,100 cond=4,10\n"
         "event type=1600 pos=0,0,0 size=100,100,100 cond=2,0\n"
         "event type=1301 pos=0,0,0 size=100,100,100 cond=4,10\n");
    m_ctrl->Reset();
    m_state.AddDone(DONE_ENEMY_DEAD, 10);
    At(0, 0, 0);
    EXPECT_EQ(RequestsOf(0), 0) << "a trap record";
    EXPECT_EQ(RequestsOf(1), 0) << "an area zone is a box but never a request";
    EXPECT_EQ(RequestsOf(2), 1);
}

TEST_F(EventPlacement, PointRecordsAreRequestedAtResetAndResumeAndKindTwoAtTheStart) {
    Load("event type=700 cond=0,0\n"           // 0 start point
         "event type=1002 id=5\n"              // 1 warp destination
         "event type=1800\n"                   // 2 quick-time point
         "event type=1000 size=10,10,10 cond=2,0\n"  // 3 exit, kind 2
         "event type=1900 size=10,10,10 cond=2,0\n"  // 4 talk window: not a start type
         "event type=902 size=10,10,10 cond=1,0\n"   // 5 kind 1
         "event type=1003\n"                   // 6 warp destination, done before
         "event type=1501 size=10,10,10 cond=2,0\n"  // 7 guide point, kind 2
         "event type=3000 size=10,10,10 cond=2,0\n"  // 8 plain zone, kind 2, taken
         "event type=4000 size=10,10,10 cond=2,0\n");  // 9 reset zone: not a start type
    // Record 0 is requested although its condition is kind 0, which never holds in a zone: point
    // records do not go through their condition. The kind 2 records wait for TakeStartRequests.
    m_ctrl->Reset();
    ASSERT_EQ(m_state.m_eventStates.size(), 10u);
    std::vector<int32_t> requested;
    for (const EventRequest& r : m_state.m_requests) requested.push_back(r.m_eventIndex);
    EXPECT_EQ(requested, (std::vector<int32_t>{0, 1, 2, 6}));

    m_state.m_requests.clear();
    m_state.m_eventStates.assign(10, PlacementState::EVENT_IDLE);
    m_state.m_eventStates[6] = PlacementState::EVENT_DONE;
    m_state.m_eventStates[8] = PlacementState::EVENT_TAKEN;
    // Set to waiting first, so that the running state checked below can only come from Resume.
    m_ctrl->SetState(vor::TASK_WAITING);
    m_ctrl->Resume();
    EXPECT_EQ(m_ctrl->GetState(), vor::TASK_RUNNING);
    requested.clear();
    for (const EventRequest& r : m_state.m_requests) requested.push_back(r.m_eventIndex);
    EXPECT_EQ(requested, (std::vector<int32_t>{0, 1, 2})) << "not the done one";

    m_state.m_requests.clear();
    // Only 3 and 7 pass: 4 and 9 are not start types, 5 is kind 1 and 8 is already taken. The
    // point records are not requested again.
    m_ctrl->TakeStartRequests();
    requested.clear();
    for (const EventRequest& r : m_state.m_requests) requested.push_back(r.m_eventIndex);
    EXPECT_EQ(requested, (std::vector<int32_t>{3, 7}));
}

TEST_F(EventPlacement, AreaZonesAreCollectedAtTheStartAndTheOneThePlayerIsInIsPublished) {
    std::string text;
    // Seventeen area zones along x, 100 wide; the last is never kept.
    for (int32_t i = 0; i < 17; ++i)
        text += "event type=1600 pos=" + std::to_string(i * 100) + ",0,0 size=100,20,100 id=" + std::to_string(i) + "\n";
    text += "event type=1600 pos=0,0,0 size=100,20,100 id=99\n";
    Load(text);
    // This test does not call Reset, so it fills in one state per record itself. Record 17 is done
    // and must be left out of the areas.
    m_state.m_eventStates.assign(18, PlacementState::EVENT_IDLE);
    m_state.m_eventStates[17] = PlacementState::EVENT_DONE;
    m_ctrl->TakeStartRequests();
    EXPECT_EQ(m_ctrl->GetAreaCount(), TEventPlaceCtrl::AREA_CAPACITY);
    EXPECT_EQ(m_ctrl->GetArea(15).m_id, 15);
    EXPECT_EQ(TEventPlaceCtrl::GetCurrentArea(), nullptr);
    const float anywhere[3] = {12345, 0, 0};
    EXPECT_TRUE(IsInCurrentArea(anywhere)) << "no current area";

    // With the raise, y = 5 is tested at 10, on the upper face and inside, and 5.5 at 10.5,
    // outside; -15 is tested at -10, on the lower face. x = 1610 lies in record 16, which found no
    // room among the 16 kept areas, so no area is current there.
    struct Case {
        float x, y;
        int32_t area;  // -1 none
    };
    // The player is raised by 5: the band is -10..10, so the feet go from -15 to 5.
    const Case cases[] = {{10, 0, 0}, {210, 0, 2}, {210, 5, 2}, {210, 5.5f, -1}, {210, -15, 2}, {1610, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        At(c.x, c.y, 0);
        const EventPlaceRecord* area = TEventPlaceCtrl::GetCurrentArea();
        if (c.area < 0) {
            EXPECT_EQ(area, nullptr);
        } else {
            ASSERT_NE(area, nullptr);
            EXPECT_EQ(area->m_id, c.area);
        }
    }
    At(210, 0, 0);
    // The point at x = 20 is inside area 0, but only the current area, 2, counts. y = 6 would be
    // within the band as it stands; it is refused because the raise of 5 applies here too and
    // gives 11.
    const float inside[3] = {220, 0, 10}, outside[3] = {20, 0, 10}, high[3] = {220, 6, 10};
    EXPECT_TRUE(IsInCurrentArea(inside));
    EXPECT_FALSE(IsInCurrentArea(outside));
    EXPECT_FALSE(IsInCurrentArea(high));
    // The current area is the stage's shadow volume.
    EXPECT_TRUE(IsInShadowRange(inside));
    EXPECT_FALSE(IsInShadowRange(outside));
    // Rebuilt at the next start; gone with the control.
    m_state.m_eventStates[1] = PlacementState::EVENT_TAKEN;
    // With record 1 taken, the later ones move up: area 2 comes to index 1 and record 16 now fits,
    // so the count stays at 16.
    m_ctrl->TakeStartRequests();
    EXPECT_EQ(m_ctrl->GetAreaCount(), TEventPlaceCtrl::AREA_CAPACITY);
    EXPECT_EQ(m_ctrl->GetArea(1).m_id, 2);
    // Makes an area current again, so that the null below comes from deleting the control.
    At(210, 0, 0);
    m_root->DeleteChildren();
    EXPECT_EQ(TEventPlaceCtrl::GetCurrentArea(), nullptr);
    EXPECT_TRUE(IsInShadowRange(outside)) << "no stage, no shadow volume";
}

// The next placement's control is made before the last one's goes: the
// shadow volume stays until the last control is gone.
TEST_F(EventPlacement, TheShadowVolumeStaysWhileAnotherPlacementRuns) {
    Load("event type=1600 pos=0,0,0 size=100,20,100 id=1\n");
    m_state.m_eventStates.assign(1, PlacementState::EVENT_IDLE);
    TEventPlaceCtrl* old = m_ctrl;
    // Both controls are alive here and share the same data and state. The old one is deleted only
    // after the new one has taken its start requests, so its end must not clear what the new one
    // needs.
    TEventPlaceCtrl* next = static_cast<TEventPlaceCtrl*>(m_root->AddChild(new TEventPlaceCtrl(&m_data, &m_state)));
    next->TakeStartRequests();
    old->Unlink();
    delete old;
    // At() works through m_ctrl, which still points to the deleted control until this line.
    m_ctrl = next;
    const float inside[3] = {10, 0, 10}, outside[3] = {500, 0, 10};
    At(10, 0, 0);
    ASSERT_NE(TEventPlaceCtrl::GetCurrentArea(), nullptr);
    EXPECT_TRUE(IsInShadowRange(inside));
    EXPECT_FALSE(IsInShadowRange(outside)) << "the running placement's area still bounds the shadows";
    m_root->DeleteChildren();
    EXPECT_TRUE(IsInShadowRange(outside)) << "no placement, no shadow volume";
}

// Records are searched in file order and -1 means no match. At x = 0 both 5000 boxes hold the
// point and the first wins with 7; x = 100 is past its half size of 50 but within the second's
// 150, giving 8; x = 200 is outside both.
TEST_F(EventPlacement, FindZoneParamAnswersTheFirstBoxOfTheType) {
    Load("event type=5000 pos=0,0,0 size=100,100,100 p1=7\n"
         "event type=5000 pos=0,0,0 size=300,100,300 p1=8\n"
         "event type=5001 pos=0,0,0 size=300,100,300 p1=9\n");
    struct Case {
        int32_t type;
        float x;
        int32_t param;
    };
    for (const Case& c : {Case{5000, 0, 7}, Case{5000, 100, 8}, Case{5000, 200, -1}, Case{5001, 0, 9},
                          Case{5002, 0, -1}}) {
        const float p[3] = {c.x, 0, 0};
        EXPECT_EQ(m_ctrl->FindZoneParam(c.type, p), c.param) << c.type << " at " << c.x;
    }
}

// Here the frames come from RunRoot and not from At(), so the control has to find the player's
// position itself. The large area zone covers each place the player goes to.
TEST_F(EventPlacement, TheUpdateFollowsThePlayerActorAndAnEnemyZonePullsThePartysReturnPoints) {
    Load("event type=1300 pos=0,0,0 size=100,100,100 p1=10 cond=1,0\n"
         "event type=1600 pos=0,0,0 size=1000,100,1000\n"
         "event type=900 pos=300,0,0 size=100,100,100 cond=1,0\n");
    m_ctrl->Reset();
    m_ctrl->TakeStartRequests();
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_TRUE(m_state.m_requests.empty()) << "no player actor: nothing changes";
    EXPECT_EQ(TEventPlaceCtrl::GetCurrentArea(), nullptr);

    const std::vector<TActor*> party = Party();
    for (TActor* actor : party) ASSERT_NE(actor, nullptr);
    party[0]->SetPosition(300, 0, 0);
    // A value unlike any position used below, so a return point that was moved can be told from
    // one left alone.
    const float start[4] = {-50, -50, -50, 0};
    for (TActor* actor : party) actor->SetReturnPosition(start);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(RequestsOf(2), 1);
    EXPECT_EQ(RequestsOf(0), 0);
    ASSERT_NE(TEventPlaceCtrl::GetCurrentArea(), nullptr);
    EXPECT_EQ(party[1]->GetReturnPosition()[0], -50.0f) << "a plain zone leaves them";

    // Stopped: the area still follows, the requests do not.
    m_state.m_running = 0;
    // The player has left zone 2 for zone 0, but while stopped the old request stays and no new
    // one is made. The next running frame catches up on both without a further move.
    party[0]->SetPosition(0, 0, 10);
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(RequestsOf(2), 1);
    EXPECT_EQ(RequestsOf(0), 0);
    m_state.m_running = 1;
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(RequestsOf(0), 1);
    EXPECT_EQ(RequestsOf(2), 0);
    // Only the first member was moved, yet all four get the return point. z = 10 is where the
    // player stands; the zone's centre would give 0.
    for (TActor* actor : party) {
        EXPECT_EQ(actor->GetReturnPosition()[0], 0.0f);
        EXPECT_EQ(actor->GetReturnPosition()[2], 10.0f);
    }
}

}  // namespace
