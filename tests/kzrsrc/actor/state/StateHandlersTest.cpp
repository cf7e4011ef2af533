// The state ids' handlers: mode conditions and state-change lines made from
// action data reach the mode, wait, begin, per-frame and end handlers of
// their id on real actors; 310 (also written past 309 or negative) is no
// state; the skill gates, the action marks and the flag markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "../ActorsFromText.h"
#include "ActorTypes.h"
#include "HudRecorder.h"
#include "ScriptVariables.h"
#include "StateHandlers.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TaskTestSupport.h"

// The game progress's skills (its header's ring count clashes with the rings').
struct ItemData;
// Declared by hand, so these signatures must be kept in step with their definitions. They stand
// outside the unnamed namespace, since inside it they would name different functions. ItemData
// stays incomplete, so the tests can only pass its pointer along.
bool LearnSkill(int32_t id);
void ResetItemData(ItemData* block);
ItemData* GetItemData();

namespace {

// One action "act" with the given rows, on an actor of the code.
class StateHandlerFixture : public ::testing::Test {
protected:
    // Learned skills outlast a test, so they are reset on both sides of it: before, against what
    // other tests left, and after, for those that follow.
    void SetUp() override { ResetItemData(GetItemData()); }
    void TearDown() override {
        // The actors go first, while the item data and the script variables still hold the values
        // the test gave them.
        m_made.Clear();
        ResetItemData(GetItemData());
        VariableHandle("$mission").Set(0);
        VariableHandle("$mission_condition").Set(0);
    }

    // The actor and the lines of "act" in row order.
    TActor* Make(int32_t code, const std::string& rows) {
        // The parameters are the same for every actor, so a test differs only in its rows and in
        // the entity code.
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 1\nchunk Action\nrecord act\n" + rows;
        TActor* actor = m_made.Make(code, text);
        CAcnManager* catalogue = nullptr;
        EXPECT_TRUE(actor->GetAsset()->GetActionData(&catalogue));
        // Cleared first, so that a failed lookup cannot leave the record of an earlier actor in
        // place. Each Make replaces the record and the context, so Line, State and Step speak of
        // the actor made last.
        m_record = nullptr;
        EXPECT_TRUE(catalogue->FindAction(vor::CalcNameHash("act"), &m_record));
        m_context = AcnRunContext{};
        m_context.m_action = m_record;
        m_context.m_entity = actor->GetEntity();
        return actor;
    }
    // The index counts the rows of the text from 0, and at() throws for a row that is not there.
    const CAcnLine* Line(size_t i) const { return m_record->m_lists[ACN_LIST_ALL].at(i); }
    TAcrState* State() const { return m_context.m_entity->GetState(); }
    // One frame step from prev to frame.
    bool Step(const CAcnLine* line, float prev, float frame) {
        // A handler sees a step as the span from prev to frame and can tell from it whether a
        // moment was passed. The rest of the context stays as it was between steps, marks
        // included. A true result ends the action.
        m_context.m_prevFrame = prev;
        m_context.m_frame = frame;
        return line->OnFrame(m_record, &m_context);
    }

    ActorsFromText m_made{"handler_asset", "handler_actor"};
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};
};

TEST_F(StateHandlerFixture, ModeConditionsReachTheModeAndWaitTests) {
    struct Case {
        const char* m_id;  // as written in the data
        bool m_start;      // CanStart
        bool m_run;        // CanRun
    };
    const Case cases[] = {
        {"57", true, true},  {"2", false, true},    // no handlers: blocks the start, waits on
        {"310", false, false}, {"400", false, false}, {"-1", false, false},  // no state: waits for ever
        {"160", true, false},                     // until flag 21 rises
        {"163", true, true},                      // command 36 is not held
        {"204", false, true}, {"207", false, true},  // skill 24 not learned
        {"166", false, true}, {"295", false, true},  // the heroine's ids do nothing for an enemy
        {"176", true, true}, {"177", false, true},  // combo step 0
        {"85", true, true},  {"12", false, true},  // alive
        {"17", false, false}, {"18", true, true},   // status bit 2, mode and wait alike
    };
    // Every case gets a new enemy, so no flag or combo step carries over. CanStart asks the mode
    // test and CanRun the wait test, and the two may differ: 160 may start at once but then waits,
    // while 2 may not start yet never holds a running action.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.m_id);
        Make(ENTITY_ENEMY, std::string("term Mode ") + c.m_id + "\n");
        const CAcnLine* line = Line(0);
        ASSERT_NE(dynamic_cast<const CTermMode*>(line), nullptr);
        EXPECT_EQ(line->CanStart(&m_context, nullptr), c.m_start);
        EXPECT_EQ(line->CanRun(&m_context, nullptr), c.m_run);
    }
}

TEST_F(StateHandlerFixture, Id160WaitsForTheCounterFlagAndSkillIdsForTheirSkill) {
    Make(ENTITY_ENEMY, "term Mode 160\nterm Mode 204\nterm Mode 207\nterm Mode 208\n");
    EXPECT_FALSE(Line(0)->CanRun(&m_context, nullptr));
    State()->SetFlag(STATE_FLAG_COUNTER_READY, true);
    EXPECT_TRUE(Line(0)->CanRun(&m_context, nullptr));
    // The remaining checks rest on this skill, hence the assert. Only 24 is learned, so 208 serves
    // as the counter-check that one skill does not open every gate.
    ASSERT_TRUE(LearnSkill(24));
    EXPECT_TRUE(Line(1)->CanStart(&m_context, nullptr)) << "204 and 207 both need skill 24";
    EXPECT_TRUE(Line(2)->CanStart(&m_context, nullptr));
    EXPECT_FALSE(Line(3)->CanStart(&m_context, nullptr)) << "208 needs 25";
}

TEST(StateHandlerTables, SkillIdsNameTheirSkills) {
    const int32_t pairs[][2] = {{181, 1},   {216, 33},  {217, -1}, {218, -1}, {219, 34}, {224, -1}, {225, 39},
                                {236, 70},  {237, 71},  {238, 50}, {247, 70}, {248, 71}, {249, 59}, {256, 66},
                                {257, -1},  {259, -1},  {260, 69}, {261, 72}, {263, 97}, {264, 98}, {265, 74},
                                {274, 97},  {275, 98},  {276, 83}, {286, 93}, {287, 96}, {288, -1}, {180, -1}};
    // A result of -1 means that no skill gates the id. Several ids may share a skill: 236 and 247
    // both name 70.
    for (const auto& p : pairs) EXPECT_EQ(GetStateSkill(p[0]), p[1]) << p[0];
    int32_t gated = 0;
    // The pairs above are only samples, so the total over all ids, 101, catches an entry gained or
    // lost elsewhere in the table. Gating a further id means changing this sum too.
    for (int32_t id = 0; id < STATE_ID_COUNT; ++id) gated += GetStateSkill(id) >= 0 ? 1 : 0;
    EXPECT_EQ(gated, 36 + 5 + 32 + 28);
}

TEST_F(StateHandlerFixture, StateChangeLinesRunBeginFrameAndEndOfTheirId) {
    struct Case {
        const char* m_row;
        int32_t m_flag;  // the state flag that rises for the time of the line
    };
    const Case cases[] = {
        {"row statechange 0 145", 5},  {"row statechange 0 151", 18}, {"row statechange 0 161", 34},
        {"row statechange 0 162", 35}, {"row statechange 0 165", 23}, {"row statechange 0 288", 26},
        {"row statechange 0 292", 30}, {"row statechange 0 306", 33}, {"row statechange 0 188", 37},
        {"row statechange 0 279", 37}, {"row statechange 0 139", 11}, {"row statechange 0 164", 22},
        {"row statechange 0 289", 27}, {"row statechange 0 290", 28}, {"row statechange 0 140", 10},
    };
    // No frame step is run between begin and end, so these flags must rise and fall in those two
    // handlers alone. Ids 188 and 279 share flag 37, which works here because each case has its
    // own actor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_row);
        Make(ENTITY_ENEMY, std::string(c.m_row) + "\n");
        const CAcnLine* line = Line(0);
        ASSERT_NE(dynamic_cast<const CAcnLineStateChange*>(line), nullptr);
        // False does not mean that nothing happened: the flag is up right after it.
        EXPECT_FALSE(line->OnBegin(m_record, &m_context));
        EXPECT_TRUE(State()->CheckFlag(c.m_flag));
        line->OnEnd(m_record, &m_context);
        EXPECT_FALSE(State()->CheckFlag(c.m_flag));
    }
}

// Id 19 resumes the previous action: the resume is blocked for the action
// it runs in and the display's hit counter is shown again, once, as it begins.
TEST_F(StateHandlerFixture, AResumeKeepsTheHitCounterShownOnceAndBlocksFurtherResumes) {
    // Has to exist before the line begins, since it counts the resumes sent to the display from
    // then on.
    testsupport::HudRecorder hud;
    // The parameter is 10, and the second step below, from 5 to 12, passes it. A handler that also
    // acted on reaching its frame would show a second resume there.
    Make(ENTITY_PLAYER, "row statechange 10 19\n");
    const CAcnLine* line = Line(0);
    EXPECT_FALSE(line->OnBegin(m_record, &m_context));
    EXPECT_TRUE(m_context.HasMark(ACN_MARK_RESUME_BLOCKED));
    EXPECT_EQ(hud.m_resumes, 1);
    EXPECT_FALSE(Step(line, 0.0f, 5.0f));
    EXPECT_FALSE(Step(line, 5.0f, 12.0f));
    line->OnEnd(m_record, &m_context);
    EXPECT_EQ(hud.m_resumes, 1);
}

TEST_F(StateHandlerFixture, NoStateAndUnnamedIdsChangeNothing) {
    // Different reasons lead to the same silence: 310, 999 and -3 are no state at all, 166 does
    // nothing for an enemy, and the others are in range but have no effect.
    for (const char* id : {"310", "999", "-3", "2", "0", "166", "300"}) {
        SCOPED_TRACE(id);
        Make(ENTITY_ENEMY, std::string("row statechange 5 ") + id + "\n");
        TAcrState* state = State();
        // The flags are compared as whole bytes, so a change to a flag that no one thought to name
        // is caught as well. Five bytes make 40 flags, enough for 37, the highest number in the
        // table of the test above.
        const std::vector<uint8_t> before{state->GetFlagByte(0), state->GetFlagByte(1), state->GetFlagByte(2),
                                          state->GetFlagByte(3), state->GetFlagByte(4), state->GetStatusBits()};
        const CAcnLine* line = Line(0);
        EXPECT_FALSE(line->OnBegin(m_record, &m_context));
        // A hundred steps of one frame run well past the parameter 5, so a handler tied to that
        // frame would show itself.
        for (float f = 0.0f; f < 100.0f; f += 1.0f) EXPECT_FALSE(Step(line, f, f + 1.0f)) << "never ends its action";
        line->OnEnd(m_record, &m_context);
        const std::vector<uint8_t> after{state->GetFlagByte(0), state->GetFlagByte(1), state->GetFlagByte(2),
                                         state->GetFlagByte(3), state->GetFlagByte(4), state->GetStatusBits()};
        EXPECT_EQ(after, before);
    }
}

TEST_F(StateHandlerFixture, ActionMarksFollowTheirPairs) {
    // Pairs (even, odd) -> mark; marks 5 and 6 have no id.
    const int32_t pairs[][2] = {{60, 0}, {62, 1}, {64, 2}, {66, 3}, {68, 4}, {70, 7},
                                {72, 8}, {74, 9}, {76, 10}, {78, 11}, {80, 12}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << "ids " << p[0] << "/" << p[0] + 1);
        const std::string rows = "row statechange 10 " + std::to_string(p[0]) + "\nrow statechange 10 " +
                                 std::to_string(p[0] + 1) + "\n";
        Make(ENTITY_ENEMY, rows);
        TAcrState* state = State();
        const CAcnLine* even = Line(0);
        const CAcnLine* odd = Line(1);
        // Up to 68 the mark is (id - 60) / 2, so 68 gives 4. From 70 on it is two higher, because
        // marks 5 and 6 are skipped: 70 gives 5 + 2 = 7 and 80 gives 12. Both ids of a pair name
        // the same mark.
        EXPECT_EQ(GetStateActionMark(p[0]), p[1]);
        EXPECT_EQ(GetStateActionMark(p[0] + 1), p[1]);
        // Odd: raised at the start, lowered in the step that passes 10.
        odd->OnBegin(m_record, &m_context);
        EXPECT_TRUE(state->HasActionMark(p[1]));
        Step(odd, 9.0f, 9.9f);
        EXPECT_TRUE(state->HasActionMark(p[1]));
        Step(odd, 9.9f, 10.5f);
        EXPECT_FALSE(state->HasActionMark(p[1]));
        // Even: rises at 10 and stays past the end.
        even->OnBegin(m_record, &m_context);
        // The odd line has just lowered the mark on this same state, so a rise from here on can
        // only come from the even line.
        Step(even, 0.0f, 9.5f);
        EXPECT_FALSE(state->HasActionMark(p[1]));
        Step(even, 9.5f, 10.0f);
        EXPECT_FALSE(state->HasActionMark(p[1])) << "10 is not passed until the counter goes beyond it";
        Step(even, 10.0f, 10.5f);
        EXPECT_TRUE(state->HasActionMark(p[1]));
        even->OnEnd(m_record, &m_context);
        EXPECT_TRUE(state->HasActionMark(p[1])) << "until the next action start";
        for (int32_t other : {5, 6}) EXPECT_FALSE(state->HasActionMark(other));
    }
}

TEST_F(StateHandlerFixture, EndFrameAndWindowHandlersFollowTheFrames) {
    Make(ENTITY_ENEMY, "row statechange 30 152\nrow statechange 12 144\nrow statechange 12 147\n");
    const CAcnLine* endAt = Line(0);
    EXPECT_FALSE(endAt->OnBegin(m_record, &m_context));
    // Beginning 152 writes its parameter into the record, which the other two lines share. That is
    // why it must begin before the windows below, whose end is this frame.
    EXPECT_EQ(m_record->m_endFrame, 30.0f);
    EXPECT_FALSE(Step(endAt, 28.0f, 29.5f));
    EXPECT_TRUE(Step(endAt, 29.5f, 30.5f)) << "ends in the step that reaches 30";
    // Flags 4 and 12 follow the window from 12 to the end frame (30 now).
    struct Window {
        float m_prev, m_frame;
        bool m_inside;
    };
    // A step is inside once its frame has passed 12, as long as it did not start beyond 30. So 11
    // to 12.5 counts, and 30 to 31 still does because it starts exactly on the end, while 30.5 to
    // 31.5 is out.
    const Window windows[] = {{0.0f, 11.0f, false}, {11.0f, 12.5f, true}, {20.0f, 21.0f, true},
                              {30.0f, 31.0f, true}, {30.5f, 31.5f, false}};
    for (const Window& w : windows) {
        Step(Line(1), w.m_prev, w.m_frame);
        Step(Line(2), w.m_prev, w.m_frame);
        EXPECT_EQ(State()->CheckFlag(4), w.m_inside) << w.m_prev;
        EXPECT_EQ(State()->CheckFlag(12), w.m_inside) << w.m_prev;
    }
    // The last window left the flag down, so it is raised again first; otherwise the check after
    // the end handler would prove nothing.
    Step(Line(1), 20.0f, 21.0f);
    Line(1)->OnEnd(m_record, &m_context);
    EXPECT_FALSE(State()->CheckFlag(4));
}

TEST_F(StateHandlerFixture, FadeOutUsesOneForAZeroParameterAndEndsWhenGone) {
    struct Case {
        const char* m_param;
        float m_prev, m_frame;
        bool m_ends;
    };
    // Two things must hold together: the fade is complete and the parameter is below the frame.
    // With 0, frame 0.5 is above the parameter but only half faded, and frame 1 meets both. With
    // 10, frame 10 is fully faded but 10 is not below 10, so the end comes one step later, at 11.
    const Case cases[] = {
        {"0", 0.0f, 0.5f, false}, {"0", 0.5f, 1.0f, true},  // divisor 1: gone at frame 1
        {"10", 5.0f, 9.0f, false}, {"10", 9.0f, 10.0f, false},  // gone, but the parameter is not below the frame
        {"10", 10.0f, 11.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_param << " at " << c.m_frame);
        Make(ENTITY_ENEMY, std::string("row statechange ") + c.m_param + " 172\n");
        EXPECT_EQ(Step(Line(0), c.m_prev, c.m_frame), c.m_ends);
    }
}

TEST_F(StateHandlerFixture, CombosTransformationArmourAndDodge) {
    Make(ENTITY_ENEMY, "row statechange 0 176\nrow statechange 0 133\nrow statechange 0 92\nrow statechange 0 107\n"
                       "row statechange 10 4\nrow statechange 0 308\n");
    TAcrState* state = State();
    // Rows count from 0, so Line(3) is 107, Line(4) is 4 and Line(5) is 308.
    Line(4)->OnBegin(m_record, &m_context);
    EXPECT_TRUE(state->IsTransforming());
    Line(4)->OnEnd(m_record, &m_context);
    EXPECT_FALSE(state->IsTransforming());
    Line(3)->OnBegin(m_record, &m_context);
    EXPECT_TRUE(state->IsTurnLocked());
    Line(3)->OnEnd(m_record, &m_context);
    EXPECT_FALSE(state->IsTurnLocked());
    // The mode test of 308 follows this flag, and beginning the state uses it up, so one raising
    // allows one start.
    state->SetFlag(STATE_FLAG_STATE308_PENDING, true);
    EXPECT_TRUE(TestMode(state, 308));
    Line(5)->OnBegin(m_record, &m_context);
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_STATE308_PENDING)) << "308 takes its flag down when it begins";
    EXPECT_FALSE(TestMode(state, 308));
}

TEST_F(StateHandlerFixture, WallAndAirJumpsOncePerFlight) {
    TActor* actor = Make(ENTITY_ENEMY, "row statechange 0 123\nrow statechange 0 124\n");
    TAcrState* state = State();
    TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
    EXPECT_FALSE(TestMode(state, 123)) << "no wall";
    // The wall is set by hand and stays set for the rest of the test. The refusals after the two
    // jumps therefore come from the jumps having been used and not from a lost wall.
    physics->SetSurfaceBits(SURFACE_WALL);
    EXPECT_TRUE(TestMode(state, 123));
    EXPECT_TRUE(TestMode(state, 124));
    Line(0)->OnBegin(m_record, &m_context);
    Line(1)->OnBegin(m_record, &m_context);
    EXPECT_FALSE(TestMode(state, 123)) << "one wall jump";
    EXPECT_FALSE(TestMode(state, 124)) << "one air jump";
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_WALL_JUMP));
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_AIR_JUMP));
}

TEST_F(StateHandlerFixture, MissionConditionSixForbidsId59) {
    // The line is made once, before the variables are set, and still answers differently for each
    // case, so the condition reads them at every call. Condition 6 forbids the start in mission 3
    // but not with mission 0, and condition 5 allows it in the same mission.
    Make(ENTITY_ENEMY, "term Mode 59\n");
    struct Case {
        int32_t m_mission, m_condition;
        bool m_start;
    };
    for (const Case& c : {Case{0, 6, true}, Case{3, 6, false}, Case{3, 5, true}}) {
        VariableHandle("$mission").Set(c.m_mission);
        VariableHandle("$mission_condition").Set(c.m_condition);
        EXPECT_EQ(Line(0)->CanStart(&m_context, nullptr), c.m_start) << c.m_mission << " " << c.m_condition;
    }
}

TEST_F(StateHandlerFixture, MutedMusicComesBackWithinOneSecondAfterTheState) {
    Make(ENTITY_ENEMY, "row statechange 0 138\n");
    TAcrState* state = State();
    Line(0)->OnBegin(m_record, &m_context);
    EXPECT_TRUE(state->CheckFlag(STATE_FLAG_SOUND_MUTED));
    Line(0)->OnEnd(m_record, &m_context);
    EXPECT_FALSE(state->CheckFlag(STATE_FLAG_SOUND_MUTED));
    int32_t restorers = 0;
    // The end handler leaves the work to a task below the state, so the children are walked and
    // counted by type. Exactly one is expected from a single end.
    for (vor::Task* child = state->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        restorers += dynamic_cast<TRestoreBgm*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(restorers, 1) << "a child of the state";

    // 0.3 s frames: 0.3, 0.6, 0.9, then 1.0 and it ends in that frame.
    auto* parent = new testsupport::EventRecorder;
    // A second restorer is run under a plain parent, so that the test alone decides the frame
    // times.
    auto* restore = static_cast<TRestoreBgm*>(parent->AddChild(new TRestoreBgm));
    const float values[] = {0.0f, 0.3f, 0.6f, 0.9f};  // the first run only starts it
    for (float value : values) {
        parent->RunRoot(0.3f);
        // Checked before the value is read, because a restorer that ended early would no longer be
        // there to ask.
        ASSERT_EQ(parent->GetFirstChild(), restore);
        EXPECT_NEAR(restore->GetValue(), value, 1e-5f);
    }
    // The fifth run would bring 0.9 to 1.2, but the value stops at 1 and the task ends in the same
    // run. From here on restore must not be used, only the parent.
    parent->RunRoot(0.3f);
    EXPECT_EQ(parent->GetFirstChild(), nullptr) << "ends when the value reaches exactly 1";
    delete parent;
}

TEST(StateHandlerTables, DispatchersRefuseNoStateAndMissingStates) {
    EXPECT_FALSE(TestMode(nullptr, 57));
    // Made without an owner, which is enough for 57. Its true result also shows that the refusal
    // just before came from the missing state and not from the id.
    TAcrState state(nullptr);
    EXPECT_TRUE(TestMode(&state, 57));
    EXPECT_FALSE(TestMode(&state, STATE_ID_NONE));
    EXPECT_FALSE(TestMode(&state, -1));
    // The table refuses the id by itself, so the range check does not depend on coming through
    // TestMode.
    EXPECT_FALSE(state.DispatchTableA(310)) << "out of range through the group too";
    EXPECT_FALSE(WaitMode(&state, nullptr, nullptr, nullptr)) << "no line: no state";
}

}  // namespace
