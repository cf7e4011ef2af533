// The action component: actions run their lines frame by frame in actor time
// and end; requests by name and by combo step are settled once per frame by
// priority and order key, with input windows and links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionTiming.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPad.h"
#include "AtAnimList.h"
#include "ActorTypes.h"
#include "InputCommand.h"
#include "PlayerRings.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TActor.h"

namespace {

// One frame at 60 per second, in seconds. With a time scale of 1, Step(kFrame) moves an action on
// by one frame, so the tests count steps and frames alike.
constexpr float kFrame = 1.0f / 60.0f;

// The comparison is exact, so it suits frames set without arithmetic, such as the 0.0 of the begin
// hook. Frames summed step by step are compared with EXPECT_NEAR instead.
struct AcnTraceEvent {
    std::string m_what;
    float m_frame;
    bool operator==(const AcnTraceEvent& other) const { return m_what == other.m_what && m_frame == other.m_frame; }
};

// Lets gtest print a failing event as "run@12" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const AcnTraceEvent& e) {
    return out << e.m_what << "@" << e.m_frame;
}

// Records what the lines ask of the state, with the frame of the run.
class AcnTraceState : public TAcrState {
public:
    using TAcrState::TAcrState;
    float GetTimeScale() const override { return m_scale; }
    // This hook and the two below differ only in the word they record. The action "side", whose
    // only row is a statechange, shows the pattern: one begin, one run per pass, one end.
    // Returning false, as Log does, does not stop the row from running in later frames.
    bool DispatchTableC(int32_t, const CAcnLine*, AcnActionRecord*, AcnRunContext* c) override {
        return Log("begin", c->m_frame);
    }
    bool DispatchTableD(int32_t, const CAcnLine*, AcnActionRecord*, AcnRunContext* c) override {
        return Log("run", c->m_frame);
    }
    bool DispatchTableE(int32_t, const CAcnLine*, AcnActionRecord*, AcnRunContext* c) override {
        return Log("end", c->m_frame);
    }
    // Keeps every call in order instead of the last value, so a test can match the n-th call with
    // the n-th frame.
    void SetPushable(bool on) override { m_pushable.push_back(on); }
    bool IsHoldingPendingActions() const override { return m_holding; }
    // Hands out the member array itself, so the pointer holds as long as this state does. A test
    // sets the reaction kind by writing to m_damage[0].
    const int32_t* GetDamageMotion() const override { return m_damage; }
    // The speed rate in force when the start hook runs, before the new one.
    void OnActionStart(AcnRunContext* c) override { m_startRates.push_back({c->m_action->m_name, GetActionSpeedRate()}); }
    // The range test comes before the shift, since shifting a 32-bit value by a negative count or
    // by 32 and more is undefined. A slot out of range counts as not broken. For example, m_broken
    // = 2 has only bit 1 set, so slot 1 is broken and slot 0 is whole.
    bool IsPartSlotBroken(int32_t bit) const override { return bit >= 0 && bit < 32 && ((m_broken >> bit) & 1) != 0; }
    float GetBerserkRate() override { return m_berserkRate; }
    bool IsKeepingPendingActions() const override { return m_keeping; }

    bool Log(const char* what, float frame) {
        m_trace.push_back({what, frame});
        return false;
    }

    float m_scale = 1.0f;
    bool m_holding = false;
    bool m_keeping = false;
    int32_t m_damage[4] = {0, 0, 0, 0};
    uint32_t m_broken = 0;
    float m_berserkRate = 0.0f;
    std::vector<AcnTraceEvent> m_trace;
    std::vector<std::pair<NameHash, float>> m_startRates;
    std::vector<bool> m_pushable;
};

// Answers the actor-level time scale from the test entity's state.
class AcnTraceStrategy : public TAcrStrategy {
public:
    using TAcrStrategy::TAcrStrategy;
    // Goes through the entity, so it follows a state swapped in during a test. The owner and its
    // state must be set before the first call; Make sets both.
    float GetTimeScale() const override { return m_owner->GetState()->GetTimeScale(); }
    const TAcrEntity* m_owner = nullptr;
};

// A controller with a pad frame of its own, set by the test.
class AcnFrameCtrl : public TAcrCtrl {
public:
    using TAcrCtrl::TAcrCtrl;
    // A missing command counts as not given. Otherwise the answer comes from this controller's own
    // pad frame, so real pad hardware plays no part in the tests.
    bool TestInputCommand(const CInputCommand* command) override {
        return command != nullptr && command->IsSatisfied(m_frame);
    }
    bool TestStepInput(const AcnComboStep* step) override {
        return step->m_input != nullptr && step->m_input->IsSatisfied(m_frame);
    }
    // Only notes the call and leaves the pad frame as it is. A pressed bit therefore keeps asking
    // in each later frame until the test calls Release.
    void ClearPressMarks(bool attacking) override { m_cleared.push_back(attacking); }
    // Sets a single command bit and nothing else: pressing does not turn into holding by itself.
    // The tests use bit 2 for square pressed, bit 3 for cross pressed and bit 16 for square held.
    void Press(int32_t bit) { CPadFrame::SetCommand(m_frame.m_commands, bit, true); }
    void Release(int32_t bit) { CPadFrame::SetCommand(m_frame.m_commands, bit, false); }

    CPadFrame m_frame = CPadFrame().Cleared();
    std::vector<bool> m_cleared;
};

// Stands in for the actor's entity and answers with whatever parts the test has plugged in. The
// pointers are borrowed: the fixture, or the test that set them, deletes the parts. Until they are
// set, the getters return null.
class AcnTestEntity : public TAcrEntity {
public:
    explicit AcnTestEntity(TActor* actor) : TAcrEntity(actor) {}
    TAcrCtrl* GetCtrl() const override { return m_testCtrl; }
    TAcrState* GetState() const override {
        return m_testStateBase != nullptr ? m_testStateBase : static_cast<TAcrState*>(m_testState);
    }
    TAcrAction* GetAction() const override { return m_testAction; }
    TAcrStrategy* GetStrategy() const override { return m_testStrategy; }
    using TAcrEntity::PlayMotion;
    // The model's part: the motion's length comes back with the request.
    bool PlayMotion(CMotionRequest& request) override {
        m_motions.push_back(static_cast<NameHash>(request.m_motion0->m_hash));
        m_loops.push_back((request.m_flags & CMotionRequest::FLAG_LOOP) != 0);
        // The component takes the action's length from here when the record has none yet. A record
        // given a length by SetEndFrame keeps it: "swing" is still 60 frames long in the timing
        // test although this answers 30.
        request.m_endFrame = m_motionLength;
        // False means the model has no such motion, which makes the component end the action
        // within its begin pass.
        return m_playable;
    }
    bool IsPlayer() const override { return m_player; }
    bool IsCatchable() const override { return m_catchable; }

    AcnFrameCtrl* m_testCtrl = nullptr;
    AcnTraceState* m_testState = nullptr;
    TAcrState* m_testStateBase = nullptr;  // replaces the tracing state when set
    TAcrAction* m_testAction = nullptr;
    TAcrStrategy* m_testStrategy = nullptr;
    std::vector<NameHash> m_motions;
    std::vector<bool> m_loops;
    // Length in frames reported for every motion, whatever its name.
    float m_motionLength = 30.0f;
    bool m_playable = true;
    bool m_player = false;
    bool m_catchable = false;
};

// An actor of an asset with the given action data, and an entity whose
// controller, state and action component the test holds.
class ActionFixture : public ::testing::Test {
protected:
    // Builds everything from the bottom up: the text is compiled to bytes, the asset reads the
    // bytes, the actor is built on the asset, and the entity and its parts on the actor. Since
    // m_bytes is a member, the compiled data outlives the asset that was given a pointer to it.
    void Make(const std::string& text) {
        std::string error;
        ASSERT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        m_asset = new CAcrAsset(param);
        ASSERT_TRUE(m_asset->SetActionData(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
        ASSERT_TRUE(m_asset->GetActionData(&m_catalogue));
        CActorEntryParam entry;
        entry.m_asset = m_asset;
        entry.m_typeCode = ENTITY_MODEL;
        entry.m_typeFromData = 0;
        m_actor = new TActor;
        m_actor->Build(m_actorName, entry);
        m_entity = new AcnTestEntity(m_actor);
        m_ctrl = new AcnFrameCtrl(m_actor);
        m_state = new AcnTraceState(m_actor);
        // Needs the asset's data to be in place, because the pool is sized from the combos. While
        // this constructor runs, the entity's getters still return null, as the parts are plugged
        // in only further down.
        m_action = new TAcrAction(m_actor, m_entity);
        m_strategy = new AcnTraceStrategy(m_actor);
        m_strategy->m_owner = m_entity;
        m_entity->m_testStrategy = m_strategy;
        m_entity->m_testCtrl = m_ctrl;
        m_entity->m_testState = m_state;
        m_entity->m_testAction = m_action;
    }
    // Table tests call it between cases, so it leaves the pointers empty for the next Make.
    void TearDown() override {
        // Users go before what they use: the action and strategy hold the entity, the parts were
        // built on the actor, and the actor on the asset.
        delete m_action;
        delete m_strategy;
        delete m_state;
        delete m_ctrl;
        delete m_entity;
        delete m_actor;
        delete m_asset;
        // gtest calls TearDown again after a test that has already called it. With the pointers
        // empty, that second round deletes null, which does nothing.
        m_action = nullptr;
        m_strategy = nullptr;
        m_state = nullptr;
        m_ctrl = nullptr;
        m_entity = nullptr;
        m_actor = nullptr;
        m_asset = nullptr;
    }
    // Returns the catalogue's own record, not a copy. That is why SetEndFrame on it changes the
    // action that later runs, and why a test can compare m_context.m_action with it by address.
    AcnActionRecord* Action(const char* name) {
        AcnActionRecord* record = nullptr;
        EXPECT_TRUE(m_catalogue->FindAction(vor::CalcNameHash(name), &record)) << name;
        return record;
    }
    // Gives 0 when nothing is current. An action that has ended but has not yet been taken out by
    // the next Step still counts as current here.
    NameHash Current() const {
        const CAcnProc* current = m_action->GetCurrent();
        return current != nullptr ? current->m_context.m_action->m_name : 0;
    }
    // One whole game frame. The pad is read first, so a combo request made now can be settled by
    // the Step that follows and take over in the same frame. Tests that call Step alone let time
    // pass without reading the pad.
    void Frame() {
        m_action->RequestCombos();
        m_action->Step(kFrame);
    }

    CHash m_assetName{"action_asset"};
    CHash m_actorName{"action_actor"};
    std::vector<uint8_t> m_bytes;
    CAcrAsset* m_asset = nullptr;
    CAcnManager* m_catalogue = nullptr;
    TActor* m_actor = nullptr;
    AcnTestEntity* m_entity = nullptr;
    AcnFrameCtrl* m_ctrl = nullptr;
    AcnTraceState* m_state = nullptr;
    AcnTraceStrategy* m_strategy = nullptr;
    TAcrAction* m_action = nullptr;
};

// The first number after "1.0|1.0" in an anime row is the loop flag: 0 here, 1 in the looping
// records below. The statechange row feeds the trace, and the push row blocks pushing between
// frames 10 and 20.
const char* const kTraceData =
    "chunk Action\n"
    "record walk\n"
    "row anime walk - 1.0|1.0 0 0\n"
    "row statechange 0 5\n"
    "row push 10|10 20|20\n";

TEST_F(ActionFixture, AnActionRunsItsLinesInActorTimeAndEnds) {
    // The scale changes how many steps the 30 frames take: 60 steps at 0.5, 30 at 1 and 15 at 2.
    // All three divide evenly, so the last step lands on frame 30.
    for (float scale : {0.5f, 1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Make(kTraceData);
        EXPECT_EQ(Action("walk")->m_endFrame, -1.0f) << "known once the motion first plays";
        m_state->m_scale = scale;
        ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("walk"), false));
        EXPECT_EQ(Current(), vor::CalcNameHash("walk"));
        EXPECT_EQ(m_entity->m_motions, std::vector<NameHash>{vor::CalcNameHash("walk")});
        EXPECT_EQ(m_entity->m_loops, std::vector<bool>{false});
        EXPECT_EQ(Action("walk")->m_endFrame, 30.0f) << "the motion's length in frames";
        // Begin pass: the begin hook at frame 0, then the frame hooks once just past it.
        ASSERT_EQ(m_state->m_trace.size(), 2u);
        EXPECT_EQ(m_state->m_trace[0], (AcnTraceEvent{"begin", 0.0f}));
        EXPECT_EQ(m_state->m_trace[1].m_what, "run");
        EXPECT_GT(m_state->m_trace[1].m_frame, 0.0f);
        // The begin pass leaves the frame at the smallest positive float, about 1.4e-45, instead
        // of 0. That lets a mark at frame 0 be crossed at once while the frame is still 0 for all
        // other purposes.
        EXPECT_LT(m_state->m_trace[1].m_frame, 1e-30f);
        // Drops what the begin pass recorded, so that entry i of both lists belongs to step i + 1
        // below.
        m_state->m_trace.clear();
        m_state->m_pushable.clear();

        const int32_t frames = static_cast<int32_t>(30.0f / scale);
        // The three extra steps prove that nothing more is traced once the action is over: the
        // size check below would fail on a further run or end.
        for (int32_t i = 0; i < frames + 3; ++i) m_action->Step(kFrame);
        // One run per frame at frames scale, 2 x scale ... up to 30, where the
        // motion ends the action and the end hook runs.
        std::vector<AcnTraceEvent> expected;
        std::vector<bool> pushable;
        for (int32_t i = 1; i <= frames; ++i) {
            // The tiny start value is lost in the sum as soon as a normal step is added, so the
            // result is just the scale times i.
            const float frame = 1.4e-45f + scale * static_cast<float>(i);
            expected.push_back({"run", frame});
            const float previous = frame - scale;
            // Pushing is blocked when the step from previous to frame overlaps the window. At
            // scale 1, the step 9 to 10 is still free because 10 < 10 fails, 10 to 11 and 19 to 20
            // are blocked, and 20 to 21 is free again because 20 > 20 fails.
            pushable.push_back(!(10.0f < frame && 20.0f > previous));
        }
        // The end hook runs in the same step as the last run, so both carry the same frame, 30.
        expected.push_back({"end", expected.back().m_frame});
        ASSERT_EQ(m_state->m_trace.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(m_state->m_trace[i].m_what, expected[i].m_what) << i;
            EXPECT_NEAR(m_state->m_trace[i].m_frame, expected[i].m_frame, 1e-3f) << i;
        }
        // The list is one longer than the frames: its last entry comes from the end hook and is
        // checked on its own.
        EXPECT_EQ(std::vector<bool>(m_state->m_pushable.begin(), m_state->m_pushable.end() - 1), pushable);
        EXPECT_TRUE(m_state->m_pushable.back()) << "the end hook lets others push again";
        // Ended by itself: no current action, the ended one is kept as previous.
        EXPECT_EQ(m_action->GetCurrent(), nullptr);
        ASSERT_NE(m_action->GetPrevious(), nullptr);
        EXPECT_EQ(m_action->GetPrevious()->m_context.m_action, Action("walk"));
        EXPECT_NEAR(m_action->GetPrevious()->m_context.m_total, 30.0f, scale);
        TearDown();
    }
}

TEST_F(ActionFixture, ALoopingMotionWrapsItsFrameAndKeepsCounting) {
    Make("chunk Action\nrecord loop\nrow anime loop - 1.0|1.0 1 0\n");
    // The length is set below the default motion length so that 25 steps pass the end more than
    // once. The frame starts over each time while the total goes on to 25.
    Action("loop")->SetEndFrame(10.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("loop"), false));
    for (int32_t i = 0; i < 25; ++i) m_action->Step(kFrame);
    ASSERT_NE(m_action->GetCurrent(), nullptr);
    EXPECT_TRUE(m_action->IsMotionLooping());
    EXPECT_NEAR(m_action->GetCurrentTotalFrames(), 25.0f, 1e-3f);
    EXPECT_LT(m_action->GetCurrentFrame(), 10.0f);
}

TEST_F(ActionFixture, AnActionStartHandsItsSpeedRateToTheStateForThatActionOnly) {
    Make("chunk Action\nrecord fast\nrow anime fast - 1.0|1.0 1 0\nrecord slow\nrow anime slow - 1.0|1.0 1 0\n");
    // The rate waits in the component until the next start, is handed to the state there, and
    // falls back to 1. "slow" starts with no new SetRate and so gets 1 instead of inheriting 3.
    m_action->SetRate(3.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("fast"), false));
    EXPECT_EQ(m_state->GetActionSpeedRate(), 3.0f);
    EXPECT_EQ(m_action->GetNextSpeed(), 1.0f) << "the component's pending rate is used up";
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("slow"), false));
    EXPECT_EQ(m_state->GetActionSpeedRate(), 1.0f);
    const std::vector<std::pair<NameHash, float>> starts = {{vor::CalcNameHash("fast"), 1.0f},
                                                            {vor::CalcNameHash("slow"), 3.0f}};
    EXPECT_EQ(m_state->m_startRates, starts) << "the start hook runs before the rate is handed over";
}

TEST_F(ActionFixture, AMotionTheModelCannotPlayEndsTheActionAtOnce) {
    Make(kTraceData);
    m_entity->m_playable = false;
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("walk"), false));
    // No "run" appears between the two: the frame hooks are skipped when the motion cannot be
    // played, and the end hook still pairs with the begin hook.
    EXPECT_EQ(m_state->m_trace, (std::vector<AcnTraceEvent>{{"begin", 0.0f}, {"end", 0.0f}}));
    m_action->Step(kFrame);
    EXPECT_EQ(m_action->GetCurrent(), nullptr);
}

// A "next" row gives the link frame, the input window and the label that may follow; a "cancel"
// row gives the label an action answers to. So "idle" leads to "a" or "d", "a" leads to "b" from
// frame 14 with input in [6, 16], and "b" leads to "c" from frame 10 with input in [2, 8]. "side"
// has no anime row, and "named" neither link nor cancel rows.
const char* const kComboData =
    "chunk Action\n"
    "record idle\nrow anime idle - 1.0|1.0 1 0\nrow next 0 -1 -1 #5E7165D6\n"
    "record named\nrow anime named\n"
    "record a\nrow anime a\nrow next 14 6 16 combo\nrow cancel #5E7165D6 - - -\n"
    "record b\nrow anime b\nrow next 10 2 8 combo\nrow cancel combo - - -\n"
    "record c\nrow anime c\nrow cancel combo - - -\n"
    "record d\nrow anime d\nrow cancel #5E7165D6 - - -\n"
    "record side\nrow statechange 0 3\n"
    "chunk Combo\n"
    "group\n"
    "branch\nstep #5EF2D4C8 ALL a\nstep #5EF2D4C8 ALL b\nstep #5EF2D4C8 END c\n"
    "branch\nstep #73E73F2B END d\n";

TEST_F(ActionFixture, ARequestByNameBeatsComboRequestsOfTheSameFrame) {
    Make(kComboData);
    for (const char* name : {"idle", "a", "b", "c", "named"}) Action(name)->SetEndFrame(60.0f);
    m_ctrl->Press(2);  // square pressed: the step of branch 0 asks for "a"
    // Called without Step, so that the combo request is still waiting when the request by name
    // arrives.
    m_action->RequestCombos();
    EXPECT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
    // RequestByName settles on the spot, so the result can be checked without a Step. It returns
    // false only for the name that the catalogue lacks, as the last line shows.
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("named"), false));
    EXPECT_EQ(Current(), vor::CalcNameHash("named"));
    EXPECT_EQ(m_action->GetEntry()->m_requests.Count(), 0) << "the other requests were dropped";
    EXPECT_FALSE(m_action->RequestByName(vor::CalcNameHash("missing"), false));
}

TEST_F(ActionFixture, ComboRequestsOfOneFrameAreSettledByOrderKey) {
    Make(kComboData);
    for (const char* name : {"a", "d"}) Action(name)->SetEndFrame(60.0f);
    // Both branch starts asked in one frame: branch 1 ("d" on cross) has the
    // larger order key.
    m_ctrl->Press(2);
    m_ctrl->Press(3);
    Frame();
    EXPECT_EQ(Current(), vor::CalcNameHash("d"));
    EXPECT_EQ(m_ctrl->m_cleared, std::vector<bool>{false}) << "press marks cleared once, told no attack";
}

TEST_F(ActionFixture, ComboStepsFollowTheirLinksInsideTheirWindows) {
    Make(kComboData);
    for (const char* name : {"idle", "a", "b", "c"}) Action(name)->SetEndFrame(40.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("idle"), false));
    m_action->Step(kFrame);
    // From idle, square starts "a" (its cancel label is the idle's next label).
    m_ctrl->Press(2);
    Frame();
    EXPECT_EQ(Current(), vor::CalcNameHash("a"));
    m_ctrl->Release(2);
    // Square again at frame 7 of "a": inside its input window [6, 16], but
    // "b" may take over only from the link frame 14 on.
    int32_t frame = 1;
    // The Frame that starts "a" leaves it at frame 0, so seven more bring it to frame 7. The next
    // call reads the pad before it steps, which is why the request below carries frame 7.
    for (; frame < 8; ++frame) Frame();
    m_ctrl->Press(2);
    Frame();
    // Pressed for a single Frame, so that just one request for "b" is made; the controller would
    // keep the bit set otherwise.
    m_ctrl->Release(2);
    ASSERT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
    const CAcnProc* pending = m_action->GetEntry()->m_requests.m_head;
    EXPECT_EQ(pending->m_context.m_action, Action("b"));
    EXPECT_TRUE(pending->m_context.HasMark(ACN_MARK_WINDOW_KNOWN));
    EXPECT_TRUE(pending->m_context.HasMark(ACN_MARK_INSIDE_WINDOW));
    // Group and step describe what was running when the request was made, here "a" as step 0, and
    // not the requested "b", which is step 1.
    EXPECT_EQ(pending->m_context.m_requestGroup, 0);
    EXPECT_EQ(pending->m_context.m_requestStep, 0);
    EXPECT_EQ(pending->m_context.m_requestFrame, 7);
    for (++frame; frame < 14; ++frame) {
        Frame();
        EXPECT_EQ(Current(), vor::CalcNameHash("a")) << frame;
    }
    // The fourteenth Frame since "a" began: seven before the press, one with it, five waiting, and
    // this one. The request is kept through all the waiting and needs no second press.
    Frame();
    EXPECT_EQ(Current(), vor::CalcNameHash("b")) << "switched at the link frame";
    EXPECT_EQ(m_action->GetPrevious()->m_context.m_action, Action("a"));
    // Square at frame 1 of "b", before its window [2, 8]: known, not inside.
    m_ctrl->Press(2);
    Frame();
    m_ctrl->Release(2);
    ASSERT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
    pending = m_action->GetEntry()->m_requests.m_head;
    EXPECT_EQ(pending->m_context.m_action, Action("c"));
    EXPECT_TRUE(pending->m_context.HasMark(ACN_MARK_WINDOW_KNOWN));
    // The window only decides this mark. A request made outside it is still kept and still leads
    // to "c" below.
    EXPECT_FALSE(pending->m_context.HasMark(ACN_MARK_INSIDE_WINDOW));
    // It waits for the link frame 10 of "b".
    for (int32_t i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(Current(), vor::CalcNameHash("b"));
    // The tenth Frame since "b" began: one with the press, eight waiting, and this one.
    Frame();
    EXPECT_EQ(Current(), vor::CalcNameHash("c"));
}

TEST_F(ActionFixture, TwoRequestsOfOneGroupPreferTheEarlierRunningStep) {
    Make(kComboData);
    for (const char* name : {"a", "b", "c"}) Action(name)->SetEndFrame(40.0f);
    m_ctrl->Press(2);
    Frame();
    ASSERT_EQ(Current(), vor::CalcNameHash("a"));
    m_ctrl->Release(2);
    // Brings "a" past its link frame 14 with no button pressed, so the request list holds nothing
    // but what is put there by hand below.
    for (int32_t i = 0; i < 20; ++i) Frame();
    // Two combo requests of group 0 compared by hand: the one made while step
    // 0 ran wins over the one made during step 1, whatever their order keys.
    CAcnProc early, late;
    // Arguments are group, branch and step: step 1 of branch 0 is "b" and step 2 is "c".
    early.m_context.m_step = m_catalogue->GetComboStep(0, 0, 1);
    early.m_context.m_priority = ACN_PRIORITY_COMBO;
    early.m_context.m_requestGroup = 0;
    early.m_context.m_requestStep = 0;
    // Copying first keeps group and priority equal, so the two can differ only in the requested
    // step and in the step that was running.
    late.m_context = early.m_context;
    late.m_context.m_step = m_catalogue->GetComboStep(0, 0, 2);
    late.m_context.m_requestStep = 1;
    // Makes sure the test can tell the rules apart. By order key alone "c" would win, so "b" at
    // the end proves that the running step is compared first.
    EXPECT_GT(late.m_context.m_step->m_orderKey, early.m_context.m_step->m_orderKey);
    // Settle both: the request list holds the newest first.
    early.m_context.m_action = early.m_context.m_step->m_action;
    late.m_context.m_action = late.m_context.m_step->m_action;
    early.m_context.m_entity = late.m_context.m_entity = m_entity;
    // Cleared in both contexts alike, so that links cannot favour either request.
    early.m_context.SetMark(ACN_MARK_LINK_CHECK, false);
    late.m_context.SetMark(ACN_MARK_LINK_CHECK, false);
    CAcnEntry* entry = const_cast<CAcnEntry*>(m_action->GetEntry());
    // The list must hold instances of the component's own pool, so two are taken from the free
    // list and only the contexts are copied from the locals. An instance belongs to one list at a
    // time, hence Pop before Push.
    CAcnProc* first = entry->m_free.Pop();
    CAcnProc* second = entry->m_free.Pop();
    first->m_context = late.m_context;
    second->m_context = early.m_context;
    entry->m_requests.Push(first);
    entry->m_requests.Push(second);
    m_action->Settle();
    EXPECT_EQ(Current(), vor::CalcNameHash("b"));
}

TEST_F(ActionFixture, ARepeatedRequestForTheRunningStepIsDroppedUnlessCatchable) {
    Make("chunk Action\nrecord hit\nrow anime hit\n");
    Action("hit")->SetEndFrame(30.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("hit"), false));
    const CAcnProc* first = m_action->GetCurrent();
    // Lets the action grow older than its first frame. An action replaced in the frame it began is
    // not kept as previous, and the last check expects it to be kept.
    m_action->Step(kFrame);
    // True here only says that the request was taken. No switch follows, because the same action
    // is already running.
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("hit"), false));
    EXPECT_EQ(m_action->GetCurrent(), first) << "the same action is running";
    m_entity->m_catchable = true;
    // For a catchable entity the same request starts the action afresh in another instance, and
    // the old one becomes the previous action.
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("hit"), false));
    EXPECT_NE(m_action->GetCurrent(), first);
    EXPECT_EQ(m_action->GetPrevious(), first);
}

TEST_F(ActionFixture, ASecondSwitchInOneFrameDoesNotKeepTheFirstAsPrevious) {
    Make(kComboData);
    for (const char* name : {"idle", "a", "c"}) Action(name)->SetEndFrame(40.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("idle"), false));
    // "idle" must have begun in an earlier frame to be kept as the previous action when "a" takes
    // over.
    m_action->Step(kFrame);
    m_ctrl->Press(2);
    Frame();
    ASSERT_EQ(Current(), vor::CalcNameHash("a"));
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("c"), false));
    EXPECT_EQ(Current(), vor::CalcNameHash("c"));
    EXPECT_EQ(m_action->GetPrevious()->m_context.m_action, Action("idle")) << "\"a\" began this frame";
    // Two instances are in use, "c" as current and "idle" as previous. That of "a" went straight
    // back to the free list.
    EXPECT_EQ(m_action->GetEntry()->m_free.Count(), static_cast<int32_t>(m_action->GetEntry()->m_pool.size()) - 2);
}

TEST_F(ActionFixture, SideActionsWithoutMotionRunBesideTheCurrentOne) {
    Make(kComboData);
    Action("idle")->SetEndFrame(30.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("idle"), false));
    // "side" brings no motion, so it does not compete for the current place and "idle" goes on.
    // "idle" has no statechange row, so all the traced events below come from "side".
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("side"), false));
    EXPECT_EQ(Current(), vor::CalcNameHash("idle"));
    for (int32_t i = 0; i < 3; ++i) m_action->Step(kFrame);
    EXPECT_TRUE(m_action->IsRunning(vor::CalcNameHash("idle")));
    EXPECT_EQ(m_state->m_trace.front().m_what, "begin");
    EXPECT_EQ(m_state->m_trace.size(), 5u) << "begin, the first-frame pass and three frames";
}

// The pool has 8 instances with no combos, and also with three groups of 1, 2 and 2 branches. Two
// groups of 3 and 4 branches raise it to 10.
TEST_F(ActionFixture, PoolSizeFollowsTheCombosAndAFullPoolDropsRequests) {
    struct {
        const char* m_combo;
        size_t m_pool;
    } cases[] = {
        {"", 8},
        {"group\nbranch\nstep - END a\ngroup\nbranch\nstep - END a\nbranch\nstep - END a\n"
         "group\nbranch\nstep - END a\nbranch\nstep - END a\n", 8},
        {"group\nbranch\nstep - END a\nbranch\nstep - END a\nbranch\nstep - END a\n"
         "group\nbranch\nstep - END a\nbranch\nstep - END a\nbranch\nstep - END a\nbranch\nstep - END a\n", 10},
    };
    for (const auto& k : cases) {
        Make(std::string("chunk Action\nrecord a\nrow anime a\nchunk Combo\n") + k.m_combo);
        EXPECT_EQ(m_action->GetEntry()->m_pool.size(), k.m_pool);
        TearDown();
    }
    // Every instance taken by pending requests: further ones are refused.
    Make("chunk Action\nrecord a\nrow anime a\nterm PassFrame 1000\n");
    int32_t accepted = 0;
    // Twelve tries are more than the pool holds. Once it is empty Pop gives null, so the count
    // stops at 8.
    for (int32_t i = 0; i < 12; ++i) {
        CAcnEntry* entry = const_cast<CAcnEntry*>(m_action->GetEntry());
        if (CAcnProc* proc = entry->m_free.Pop()) {
            // The instances are parked in the held list instead of being kept in locals, so that
            // DropHeld can give all of them back to the free list.
            entry->m_held.Push(proc);
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 8);
    // "a" exists, so the refusal comes from the empty pool and not from the name.
    EXPECT_FALSE(m_action->RequestByName(vor::CalcNameHash("a"), false));
    m_action->DropHeld();
    EXPECT_EQ(m_action->GetEntry()->m_free.Count(), 8);
}

TEST_F(ActionFixture, TheHitTimerRunsOnlyForPlayers) {
    Make(kTraceData);
    Action("walk")->SetEndFrame(100.0f);
    for (bool player : {false, true}) {
        m_entity->m_player = player;
        ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("walk"), false)) << player;
        // Set in the first round, it lets the request of the second round start "walk" again
        // instead of being dropped as a repeat.
        m_entity->m_catchable = true;
        m_action->MarkHitLanded();
        EXPECT_TRUE(m_action->IsHitRecent());
        m_action->Step(kFrame);
        // For a player the first Step after the hit sets the timer to 0.25 seconds, and only the
        // second begins to count it down. For others it stays at -1, which means not running.
        EXPECT_EQ(m_action->GetHitTimer(), player ? 0.25f : -1.0f);
        m_action->Step(kFrame);
        EXPECT_FLOAT_EQ(m_action->GetHitTimer(), player ? 0.25f - kFrame : -1.0f);
        EXPECT_TRUE(m_action->IsHitRecent()) << "the timer, or the new-hit mark nobody clears";
    }
}

TEST_F(ActionFixture, EndConditionsEndTheActionWhenTheirCommandIsLetGo) {
    // The same end condition is reached in two ways: "charge" names the shared record "held"
    // through a termend row, and "hold" carries the end row itself. Both loop, so only the
    // condition can end them.
    Make(
        "chunk ActionEndTerm\nrecord held\nend EndRelKey #5FFD58E8\n"
        "chunk Action\nrecord charge\nrow anime charge - 1.0|1.0 1 0\nrow termend held\n"
        "record hold\nrow anime hold - 1.0|1.0 1 0\nend EndRelKey #5FFD58E8\n");
    for (const char* name : {"charge", "hold"}) {
        SCOPED_TRACE(name);
        Action(name)->SetEndFrame(100.0f);
        // Must be set before the request: an action with this condition ends on its first frame
        // when the command is not given.
        m_ctrl->Press(16);  // square held
        ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash(name), false));
        for (int32_t i = 0; i < 5; ++i) m_action->Step(kFrame);
        EXPECT_EQ(m_action->GetCurrent()->m_state, CAcnProc::RUNNING);
        m_ctrl->Release(16);
        m_action->Step(kFrame);
        // The step that sees the release marks the action as ended but leaves it current. The
        // following Step takes it out.
        EXPECT_EQ(m_action->GetCurrent()->m_state, CAcnProc::ENDED);
        m_action->Step(kFrame);
        EXPECT_EQ(m_action->GetCurrent(), nullptr);
    }
}

TEST_F(ActionFixture, StopAllEndsTheCurrentActionAndDropsTheRequests) {
    Make(kComboData);
    for (const char* name : {"a", "b"}) Action(name)->SetEndFrame(40.0f);
    m_ctrl->Press(2);
    Frame();
    ASSERT_EQ(Current(), vor::CalcNameHash("a"));
    m_action->SetCurrentControlMode(2);
    EXPECT_EQ(m_action->GetCurrentControlMode(), 2);
    Frame();  // square still pressed: "b" waits for the link frame
    ASSERT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
    // The return value tells whether there was an action to stop: true here, false further down
    // when none is left.
    EXPECT_TRUE(m_action->StopAll());
    EXPECT_EQ(m_action->GetEntry()->m_requests.Count(), 0);
    EXPECT_EQ(m_action->GetCurrent()->m_state, CAcnProc::ENDED);
    // Stopping puts back 4, the mode of a cleared context, in place of the 2 set above.
    EXPECT_EQ(m_action->GetCurrentControlMode(), 4);
    m_ctrl->Release(2);
    m_action->Step(kFrame);
    EXPECT_EQ(m_action->GetCurrent(), nullptr);
    EXPECT_FALSE(m_action->StopAll());
    // The missing instance is "a", which is kept as the previous action after it has ended.
    EXPECT_EQ(m_action->GetEntry()->m_free.Count() + 1, static_cast<int32_t>(m_action->GetEntry()->m_pool.size()))
        << "all but the previous action are free again";
}

TEST_F(ActionFixture, HeldRequestsWaitWhileTheStateHoldsPendingActions) {
    Make(kComboData);
    for (const char* name : {"a", "b"}) Action(name)->SetEndFrame(40.0f);
    m_ctrl->Press(2);
    Frame();
    ASSERT_EQ(Current(), vor::CalcNameHash("a"));
    // While this is set, new combo requests go to the held list instead of the request list, so
    // they cannot be settled.
    m_state->m_holding = true;
    m_action->RequestCombos();
    ASSERT_EQ(m_action->GetEntry()->m_held.Count(), 1);
    EXPECT_EQ(m_action->GetEntry()->m_held.m_head->m_context.m_action, Action("b"));
    // Holding stops and the state keeps them: the next switch hands them on.
    m_state->m_holding = false;
    m_state->m_keeping = true;
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("c"), false));
    EXPECT_EQ(Current(), vor::CalcNameHash("c"));
    EXPECT_EQ(m_action->GetEntry()->m_held.Count(), 0);
    // The request for "b" has moved from the held list to the request list during the switch to
    // "c". Without the state's consent to keep them, other requests are dropped when one by name
    // wins.
    EXPECT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
    m_state->m_holding = true;
    m_action->RequestCombos();
    m_action->DropHeld();
    EXPECT_EQ(m_action->GetEntry()->m_held.Count(), 0);
}

TEST_F(ActionFixture, ThePreviousActionIsResumedThroughTheSpareInstance) {
    Make(kComboData);
    for (const char* name : {"a", "b", "c"}) Action(name)->SetEndFrame(40.0f);
    m_ctrl->Press(2);
    Frame();
    m_ctrl->Release(2);
    m_action->Step(kFrame);  // begun in an earlier frame, "a" becomes the previous action
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("c"), false));
    ASSERT_NE(m_action->GetPrevious(), nullptr);
    ASSERT_EQ(m_action->GetPrevious()->m_context.m_action, Action("a"));
    AcnRunContext marks;
    marks.Clear();
    marks.SetMark(ACN_MARK_INSIDE_WINDOW, true);
    // Gives the component a copy of the previous action to ask combos from, with the marks it
    // should pass on.
    m_action->ResumePrevious(marks);
    m_ctrl->Press(2);
    // The candidate follows "a", the previous action, and not "c", which is running; so square
    // leads to "b".
    m_action->RequestFromSpare();
    ASSERT_EQ(m_action->GetEntry()->m_spare.Count(), 1);
    const CAcnProc* spare = m_action->GetEntry()->m_spare.m_head;
    EXPECT_EQ(spare->m_context.m_action, Action("b"));
    // "a" had run for only one frame, well before its window [6, 16]. The mark therefore comes
    // from the marks handed to ResumePrevious and not from a fresh window test.
    EXPECT_TRUE(spare->m_context.HasMark(ACN_MARK_INSIDE_WINDOW));
    EXPECT_TRUE(spare->m_context.HasMark(ACN_MARK_WINDOW_KNOWN));
    EXPECT_NE(spare->m_context.m_linked, nullptr);
    // Spare requests do not compete until this call moves them to the request list, where the next
    // settling finds them.
    m_action->PromoteSpareRequests();
    EXPECT_EQ(m_action->GetEntry()->m_spare.Count(), 0);
    EXPECT_EQ(m_action->GetEntry()->m_requests.Count(), 1);
}

// One condition row per action; its test asked as the action component asks it.
TEST_F(ActionFixture, ConditionsAnswerForTheActor) {
    // Each case is one row of action data, the values the row may look at, and the expected
    // answer. A row that ignores a value gets 0 for it.
    struct {
        const char* m_row;
        int32_t m_reaction;  // the last hit's reaction kind
        uint32_t m_broken;
        float m_berserk;
        bool m_pass;
    } cases[] = {
        {"term Lottery 0", 0, 0, 0, false},
        {"term Lottery 100", 0, 0, 0, true},
        {"term Lottery -1", 0, 0, 0, true},
        {"term DamAcn 27|27", 30, 0, 0, true},
        {"term DamAcn 27|27", 0, 0, 0, false},
        {"term DamAcn 7|7", 5, 0, 0, true},   // kind 7 is 1; a non-player hit on the ground counts as 1
        {"term DamAcn 12|12", 5, 0, 0, false},
        {"term PartsExist 1|1", 0, 0, 0, true},
        {"term PartsExist 1|1", 0, 1, 0, false},
        {"term PartsLoss 2|2", 0, 2, 0, true},
        {"term Box 2|2", 0, 0, 0, true},
        {"term StartBoom 1|1", 0, 0, 0, true},
        {"term StartBoom 0|0", 0, 0, 0, false},
        {"term TargetThrow 1|1", 0, 0, 0, false},
        {"term TargetThrow 0|0", 0, 0, 0, true},
        {"term GEqualImpurity 0.5", 0, 0, 0.75f, true},
        {"term GEqualImpurity 0.5", 0, 0, 0.25f, false},
        {"term Berserk 0|0", 0, 0, 0, true},   // locked out of drive: not berserk passes a clear flag
        {"term Ecstasy 1|1", 0, 0, 1.0f, false},
        {"term WpnLvFailed", 0, 0, 0, false},
        {"term SecondJump 0|0", 0, 0, 0, true},
        {"term Squash 1|1", 0, 0, 0, true},
        {"term Mode 400|400", 0, 0, 0, false},
        {"term Ground 1|1", 0, 0, 0, true},
        {"term Underground 1|1", 0, 0, 0, false},
        {"term Underground 0|0", 0, 0, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.m_row) + " reaction " + std::to_string(k.m_reaction));
        // Every case gets a fresh catalogue with a single action holding a single row, so its line
        // is the only one in the list.
        Make(std::string("chunk Action\nrecord t\n") + k.m_row + "\n");
        m_state->m_damage[0] = k.m_reaction;
        m_state->m_broken = k.m_broken;
        m_state->m_berserkRate = k.m_berserk;
        AcnActionRecord* record = Action("t");
        ASSERT_EQ(record->m_lists[ACN_LIST_ALL].size(), 1u);
        const CAcnLine* line = record->m_lists[ACN_LIST_ALL][0];
        AcnRunContext context;
        context.Clear();
        context.m_action = record;
        context.m_entity = m_entity;
        // Some conditions are sorted into the start list and asked by CanStart; the others are
        // asked by CanRun. The row's own list decides, so a condition is tested through the call
        // that applies to it. No running action is passed here.
        const bool start = !record->m_lists[ACN_LIST_START].empty();
        EXPECT_EQ(start ? line->CanStart(&context, nullptr) : line->CanRun(&context, nullptr), k.m_pass);
        TearDown();
    }
}

// The underground window is the running action's row 105, crossed by that
// action's own step, whatever the fresh candidate's frames are.
TEST_F(ActionFixture, TheUndergroundConditionFollowsTheRunningActionsStep) {
    Make("chunk Action\nrecord dig\nrow anime dig - 1.0|1.0 1 0\nrow 105 10 20\n"
         "record inside\nterm Underground 1|1\nrecord outside\nterm Underground 0|0\n");
    // Must lie beyond 25, the highest frame waited for below. The motion loops, so with a shorter
    // length the frame would start over before reaching it and the wait would not end.
    Action("dig")->SetEndFrame(60.0f);
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("dig"), false));
    ASSERT_EQ(Current(), vor::CalcNameHash("dig"));
    // Asks one start condition for a fresh candidate while "dig" runs. The candidate's frames stay
    // as cleared, so the answer can change between calls only through the running action passed as
    // second argument.
    auto test = [this](const char* name) {
        AcnActionRecord* record = Action(name);
        AcnRunContext candidate;
        candidate.Clear();
        candidate.m_action = record;
        candidate.m_entity = m_entity;
        return record->m_lists[ACN_LIST_START][0]->CanStart(&candidate, m_action->GetCurrent());
    };
    // One frame before, one inside and one after the window from 10 to 20, each well away from its
    // edges. "inside" and "outside" must give opposite answers every time.
    const struct {
        float m_frame;
        bool m_crossed;
    } steps[] = {{5.0f, false}, {15.0f, true}, {25.0f, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_frame);
        while (m_action->GetCurrent()->m_context.m_frame < step.m_frame) m_action->Step(kFrame);
        ASSERT_EQ(Current(), vor::CalcNameHash("dig"));
        EXPECT_EQ(test("inside"), step.m_crossed);
        EXPECT_EQ(test("outside"), !step.m_crossed);
    }
}

TEST_F(ActionFixture, AnActionThatNeverGoesAheadStartsOnlyWhenEverythingIsAccepted) {
    Make("chunk Action\nrecord failed\nrow anime failed\nterm WpnLvFailed\n"
         "record held\nrow anime held - 1.0|1.0 1 0\nend EndRelKey #5FFD58E8\n");
    Action("failed")->SetEndFrame(30.0f);
    Action("held")->SetEndFrame(30.0f);
    EXPECT_TRUE(m_action->RequestByName(vor::CalcNameHash("failed"), false)) << "requested";
    EXPECT_EQ(m_action->GetCurrent(), nullptr) << "but never accepted";
    // Accepting everything lets the request pass its failing condition. The request was not
    // dropped when it was turned down, so Settle can start it without asking again.
    m_action->SetAcceptAll(true);
    m_action->Settle();
    EXPECT_EQ(Current(), vor::CalcNameHash("failed"));
    m_action->SetAcceptAll(false);
    // Without its command given, an end condition ends the action on its first frame.
    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("held"), false));
    // The request already runs the begin pass, where the missing command is noticed, so the action
    // has ended before any Step.
    EXPECT_EQ(m_action->GetCurrent()->m_state, CAcnProc::ENDED);
}

TEST(ActionEntity, CharactersAreCatchableOnlyWhenHeldOrInModeZero) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(SampleActionDataSource("heroine"), &bytes, &error)) << error;
    CHash assetName("catch_asset"), actorName("catch_actor");
    CAssetEntryParam param;
    param.m_name = &assetName;
    CAcrAsset* asset = new CAcrAsset(param);
    ASSERT_TRUE(asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    CActorEntryParam entry;
    entry.m_asset = asset;
    entry.m_typeCode = ENTITY_PLAYER;
    TActor* actor = new TActor;
    actor->Build(actorName, entry);
    // Unlike in the fixture, the actor builds its entity and action component itself from the type
    // code, so this covers the real classes.
    TAcrEntity* entity = actor->GetEntity();
    ASSERT_TRUE(entity->IsChara());
    EXPECT_FALSE(entity->IsCatchable());
    entity->SetControlPhase(CONTROL_HOLDED);
    EXPECT_TRUE(entity->IsCatchable());
    // The heroine's own action component runs her actions.
    TAcrAction* action = entity->GetAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetEntry()->m_pool.size(), 8u) << "two branches";
    EXPECT_TRUE(action->IsAction(CHash("attack1")));
    EXPECT_FALSE(action->IsAction(CHash("attack9")));
    // The actor uses the asset, so it goes first.
    delete actor;
    delete asset;
}

TEST(PlayerRings, WornRingsWidenWindowsAndScaleRates) {
    CPlayerRings rings;
    float start = 10.0f, end = 20.0f, rate = 1.0f;
    // With no ring worn the functions return false and leave the values alone; the checks below
    // rely on both.
    EXPECT_FALSE(rings.ApplyAvoidRange(&start, &end));
    EXPECT_FALSE(rings.ApplyPowerRate(&rate));
    EXPECT_EQ(start, 10.0f);
    EXPECT_EQ(rate, 1.0f);
    const int32_t worn[WORN_RING_SLOTS] = {4, 1, 1};  // avoid range, two power rings
    rings.SetRings(worn);
    EXPECT_TRUE(rings.ApplyAvoidRange(&start, &end));
    // The avoid ring moves each edge out by 3 frames: 10 becomes 7 and 20 becomes 23.
    EXPECT_EQ(start, 7.0f);
    EXPECT_EQ(end, 23.0f);
    EXPECT_TRUE(rings.ApplyPowerRate(&rate));
    // Two equal rings multiply instead of adding up: 1.2 x 1.2 = 1.44.
    EXPECT_FLOAT_EQ(rate, 1.44f);
    EXPECT_FALSE(rings.ApplyCoolRange(&start, &end));
    const int32_t runaway[WORN_RING_SLOTS] = {12, 0, 99};
    rings.SetRings(runaway);
    EXPECT_EQ(rings.GetRingNo(2), 0) << "numbers beyond the table wear nothing";
    rate = 0.5f;
    // True means that a fitting ring is worn, not that the value changed: ring 12 leaves 0.5 as it
    // is, while ring 13 below brings it to 0.
    EXPECT_TRUE(rings.ApplyRunawayRate(&rate));
    EXPECT_EQ(rate, 0.5f);
    const int32_t runawayTrue[WORN_RING_SLOTS] = {13, 0, 0};
    rings.SetRings(runawayTrue);
    EXPECT_TRUE(rings.ApplyRunawayRate(&rate));
    EXPECT_EQ(rate, 0.0f);
    const int32_t drain[WORN_RING_SLOTS] = {11, 0, 0};
    rings.SetRings(drain);
    int32_t drained = 0;
    // The drain is random per call, so many calls are counted and only a wide range is checked:
    // 150 to 450 hits of 2000, that is 7.5 to 22.5 percent. The value must agree with the hit flag
    // in every single call.
    for (int32_t i = 0; i < 2000; ++i) {
        float value = 0.0f;
        bool hit = false;
        EXPECT_TRUE(rings.ApplyDrainUp(&value, 300.0f, &hit));
        EXPECT_EQ(value, hit ? 3.0f : 0.0f);
        drained += hit;
    }
    EXPECT_GT(drained, 150);
    EXPECT_LT(drained, 450);
    for (int32_t n = 0; n < RING_COUNT; ++n) ASSERT_NE(GetRing(n), nullptr);
    EXPECT_STREQ(GetRing(8)->GetClassName(), "CRingCoolRange");
    EXPECT_EQ(GetRing(14), nullptr);
}

TEST_F(ActionFixture, ACoolRangeRingMakesTheWholeActionItsInputWindow) {
    Make(kComboData);
    Action("a")->SetEndFrame(60.0f);
    m_ctrl->Press(2);
    Frame();
    m_ctrl->Release(2);
    ASSERT_EQ(Current(), vor::CalcNameHash("a"));
    EXPECT_FALSE(m_action->IsInInputWindow()) << "frame 0 lies before the window [6, 16]";
    // A real player state is needed because the rings belong to it. It replaces the tracing state
    // only for the one question below; the action and its frame stay the same, so the rings alone
    // change the answer.
    TAcrPlayerState* player = new TAcrPlayerState(m_actor);
    const int32_t cool[WORN_RING_SLOTS] = {8, 0, 0};
    player->GetRings().SetRings(cool);
    AcnTraceState* plain = m_state;
    m_entity->m_testState = nullptr;
    TAcrState* saved = m_entity->m_testStateBase;
    m_entity->m_testStateBase = player;
    EXPECT_TRUE(m_action->IsInInputWindow());
    // The entity must be given its old state back before the player state is deleted, or it would
    // be left with a pointer to a deleted object.
    m_entity->m_testStateBase = saved;
    m_entity->m_testState = plain;
    delete player;
}

// What the action timing display is asked to draw.
struct TimingBarRecorder : CActionTimingBars {
    struct Bar {
        float m_from, m_to, m_total;
        int32_t m_colour, m_row;
    };
    void DrawRangeBar(float from, float to, float total, int32_t colour, int32_t row) override {
        m_bars.push_back({from, to, total, colour, row});
    }
    void DrawFrameMarker(float time, float total) override {
        // Markers share the Bar type: the time is stored in m_from and the total in m_to, and the
        // rest is unused. The checks on m_marks read them in that way.
        m_marks.push_back({time, total, 0, 0, 0});
    }
    std::vector<Bar> m_bars;
    std::vector<Bar> m_marks;
};

const char* const kTimingData =
    "chunk Action\n"
    "record swing\nrow anime swing\n"
    "row attack 20|20 30|30 1 0 0 0 0 0 0 0 4 0 0 0 0 7 0 0 0 0 0 0 0 0 0 0 1\n"
    "row next 14 6 16 #66DB31C3\n"  // the link label: a chain from frame 14
    "record walk\nrow anime walk\nrow push 10|10 20|20\n";

TEST_F(ActionFixture, TimingBarsShowTheRunningActionsPhasesWindowsAndTime) {
    Make(kTimingData);
    for (const char* name : {"swing", "walk"}) Action(name)->SetEndFrame(60.0f);
    TimingBarRecorder idle;
    m_action->DrawDebugBars(&idle);
    EXPECT_TRUE(idle.m_bars.empty() && idle.m_marks.empty()) << "no action runs";

    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("walk"), false));
    // "walk" is really running here, so this covers the case of an action with only a push row:
    // not even the time marker is drawn.
    for (int32_t i = 0; i < 5; ++i) m_action->Step(kFrame);
    TimingBarRecorder walking;
    m_action->DrawDebugBars(&walking);
    EXPECT_TRUE(walking.m_bars.empty() && walking.m_marks.empty()) << "no attack or input window to show";

    ASSERT_TRUE(m_action->RequestByName(vor::CalcNameHash("swing"), false));
    ASSERT_EQ(Current(), vor::CalcNameHash("swing"));
    // Frame 25 lies inside the attack window and past both the link frame and the input window.
    // The bars show the whole action, so all four are still expected.
    for (int32_t i = 0; i < 25; ++i) m_action->Step(kFrame);
    TimingBarRecorder swing;
    m_action->DrawDebugBars(&swing);
    // Red up to the link frame, blue after it, the attack window in yellow,
    // the input window in cyan on the second row.
    const TimingBarRecorder::Bar expected[] = {
        {0.0f, 14.0f, 60.0f, 0, 0}, {14.0f, 60.0f, 60.0f, 2, 0}, {20.0f, 30.0f, 60.0f, 3, 0}, {6.0f, 16.0f, 60.0f, 4, 1}};
    // Stops the test on a wrong count, because the loop below indexes both lists by position.
    ASSERT_EQ(swing.m_bars.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_FLOAT_EQ(swing.m_bars[i].m_from, expected[i].m_from) << i;
        EXPECT_FLOAT_EQ(swing.m_bars[i].m_to, expected[i].m_to) << i;
        EXPECT_FLOAT_EQ(swing.m_bars[i].m_total, expected[i].m_total) << i;
        EXPECT_EQ(swing.m_bars[i].m_colour, expected[i].m_colour) << i;
        EXPECT_EQ(swing.m_bars[i].m_row, expected[i].m_row) << i;
    }
    ASSERT_EQ(swing.m_marks.size(), 1u);
    EXPECT_NEAR(swing.m_marks[0].m_from, 25.0f, 0.01f) << "the marker at the current frame";
    EXPECT_FLOAT_EQ(swing.m_marks[0].m_to, 60.0f);
}

TEST(ActionRunContext, MarksAndWindowsAreCrossedAsTheFramesPass) {
    // A window is hit when start < frame and end > previous. The step 9 to 10 misses [10, 20], 19
    // to 20 hits it, 20 to 21 misses, and 5 to 25 hits by jumping across. An end of -1 leaves the
    // window open. In the last case the frame has gone back from 25 to 12, and 20 > 25 fails.
    struct {
        float m_start, m_end, m_previous, m_frame;
        bool m_hit;
    } windows[] = {
        {10, 20, 9, 10, false},  {10, 20, 10, 11, true}, {10, 20, 19, 20, true},  {10, 20, 20, 21, false},
        {10, 20, 5, 25, true},   {5, 5, 4.5f, 5.5f, true}, {5, 5, 5.5f, 6, false}, {15, 5, 14, 16, false},
        {0, -1, 0, 1, true},     {10, 20, 25, 12, false},
    };
    for (const auto& w : windows) {
        AcnRunContext c;
        c.Clear();
        c.m_prevFrame = w.m_previous;
        c.m_frame = w.m_frame;
        AcnActionRecord record;
        record.m_endFrame = 30.0f;
        c.m_action = &record;
        EXPECT_EQ(c.IsInWindow(w.m_start, w.m_end), w.m_hit) << w.m_start << " " << w.m_end << " " << w.m_previous;
    }
    AcnRunContext c;
    c.Clear();
    c.m_prevFrame = 0.0f;
    c.m_frame = 1.4e-45f;
    EXPECT_TRUE(c.IsCrossed(0.0f)) << "a mark at 0 fires in the begin pass";
    c.m_prevFrame = 9.0f;
    // A mark fires when it is at or after the previous frame and before the new one. With steps 9
    // to 10 and 10 to 11, a mark at 10 fires only in the second, so it is neither missed nor fired
    // twice.
    c.m_frame = 10.0f;
    EXPECT_FALSE(c.IsCrossed(10.0f)) << "reached exactly: it fires in the next frame";
    EXPECT_TRUE(c.IsCrossed(9.0f));
    EXPECT_EQ(c.m_controlMode, 4);
    // No step was running when the request was made; 0 would mean the first step of a branch.
    EXPECT_EQ(c.m_requestStep, -1);
}

}  // namespace
