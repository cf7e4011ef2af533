// Controllers: a heroine's controller before and across switches between
// pad, AI and partner control, the control-mode rules, turning across the
// wrap point, the sub-weapon charge, and the built-in requests that set the
// control phases and show or hide a character. Compiled on its own: the
// learned-skill table's header and the rings' header share a constant name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "ItemData.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "ScriptVariables.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TPlayerCtrl.h"
#include "TPlayerPartner.h"
#include "TTwinCombination.h"
#include "Task.h"

namespace {

// One frame at 60 frames per second. The frame time is state that the tests share, so a test that
// sets another value puts this one back before it ends.
constexpr float kCtrlFrame = 1.0f / 60.0f;

// Into (-pi, pi].
float WrapAngleForTest(float a) {
    while (a > 3.14159265f) a -= 6.28318531f;
    while (a <= -3.14159265f) a += 6.28318531f;
    // Both ends of the range name one direction, and exactly minus pi comes out as plus pi. An
    // angle such as -3.5 gains one full turn and becomes about 2.783.
    return a;
}

// Runs an empty root task for dt, because the tests call the updates by hand and no real root sets
// a frame time for them. The value outlives the local root: TurnStep and the charge read it long
// after this returns.
void CtrlSetFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

// An asset whose action data names the kind id (and so the kind flags);
// kind -1 gives an asset without action data.
struct CtrlAsset {
    // Writes a parameter chunk that carries kindId, puts the compiled action chunks after it and
    // hands the bytes to the asset. A negative kind returns before that, so the actions text is
    // then ignored.
    explicit CtrlAsset(int32_t kindId, const std::string& actions = "") : m_name("ctrl_asset") {
        CAssetEntryParam param;
        param.m_name = &m_name;
        m_asset = new CAcrAsset(param);
        if (kindId < 0) return;
        std::vector<ActBinChunk> chunks{MakeActBinParam(40, 170, 2, kindId, -1)};
        if (!actions.empty()) {
            ActionDataSource source = ParseActionData(actions);
            // EXPECT and not ASSERT: a fatal assertion returns from the function, which a
            // constructor does not allow. A parse error is reported and the build goes on with the
            // chunks there are.
            EXPECT_EQ(source.m_error, "");
            for (ActBinChunk& chunk : source.m_chunks) chunks.push_back(chunk);
        }
        const std::vector<uint8_t> bytes = WriteActBin(chunks);
        EXPECT_TRUE(m_asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    // The asset belongs to this object, so it has to outlive the actors built from it. The tests
    // declare it before those actors, and locals are destroyed in reverse order.
    ~CtrlAsset() { delete m_asset; }
    // A copy would delete the same asset a second time.
    CtrlAsset(const CtrlAsset&) = delete;
    CtrlAsset& operator=(const CtrlAsset&) = delete;
    // A member and not a local, because the entry parameter is given its address.
    CHash m_name;
    CAcrAsset* m_asset;
};

// Builds one actor of the entity kind given by code. The caller owns it, and the asset stays with
// the caller too. The name is static, so its address holds for as long as the program runs, and
// all test actors share it.
std::unique_ptr<TActor> CtrlBuild(CAcrAsset* asset, int32_t code) {
    static const CHash kName("ctrl_actor");
    CActorEntryParam param;
    param.m_asset = asset;
    param.m_typeCode = code;
    // Makes code decide the kind of entity. That is how one asset with kind id 1 can serve as
    // heroine, enemy, cast or model in these tests.
    param.m_typeFromData = 0;
    std::unique_ptr<TActor> actor(new TActor);
    actor->Build(kName, param);
    return actor;
}

// Gives null when the entity's controller is of another class. The actor must have an entity, as
// that is not checked here. Enemies built by these tests have this controller as well, so it is
// not for heroines alone.
TActorCtrlPlayer* PlayerCtrlOf(TActor* actor) {
    return dynamic_cast<TActorCtrlPlayer*>(actor->GetEntity()->GetCtrl());
}

// Tests the one bit and does not compare the whole state, since the state word carries other bits
// beside the suspension.
bool CtrlSuspended(const vor::Task* task) {
    return (task->GetState() & vor::TASK_SUSPENDED) != 0;
}

// Sends one request and returns the entity's answer, true for accepted. The default flags leave
// out REQUEST_SHOW_FIRST, so that a plain request cannot show a hidden character by the way. The
// request points at the local key, which is good for this call only.
bool CtrlSend(TActor* actor, const char* name, uint8_t flags = REQUEST_FRESH & ~REQUEST_SHOW_FIRST) {
    CHash key(name);
    CActionRequest request;
    request.m_key = &key;
    request.m_flags = flags;
    return actor->GetEntity()->RequestAction(request);
}

// "$hud" for the length of a test.
class CtrlHud {
public:
    // The old value is read in the initializer list, before the body sets the new one. This relies
    // on m_handle being declared ahead of m_saved. Objects nest: an inner one gives the outer
    // one's value back when its scope ends.
    explicit CtrlHud(int32_t value) : m_handle("$hud"), m_saved(m_handle.Get()) { m_handle.Set(value); }
    ~CtrlHud() { m_handle.Set(m_saved); }

private:
    VariableHandle m_handle;
    int32_t m_saved;
};

// The learned-skill table for the length of a test.
class CtrlSkills {
public:
    // Copies the whole table and not single entries, so a test may change any skill without
    // listing it here. The table is shared by the process, and without the copy one test's skills
    // would leak into the next.
    CtrlSkills() : m_saved(*GetItemData()) {}
    ~CtrlSkills() { *GetItemData() = m_saved; }

private:
    ItemData m_saved;
};

// Pins what callers get before the first switch. The outer controller passes each question to a
// shared null controller, so they receive neutral answers (mode 4, no target, no charge) and need
// no check of their own.
TEST(Controller, ANeverSwitchedHeroineAnswersWithTheNullController) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->GetActiveCtrl(), TActorCtrlPlayer::GetNullCtrl());
    EXPECT_EQ(ctrl->GetMode(), 4);
    EXPECT_EQ(ctrl->GetTarget(), nullptr);
    EXPECT_EQ(ctrl->GetChargeLevel(), CHARGE_NONE);
    EXPECT_EQ(ctrl->GetEffectiveChargeLevel(), CHARGE_NONE);
    EXPECT_FALSE(ctrl->IsPadCtrl());
    // Testing for mode 4 asks whether some other mode is set, so in mode 4 itself the answer is
    // false.
    EXPECT_FALSE(ctrl->TestMode(4));
    EXPECT_EQ(ctrl->GetHandle(), nullptr);
    EXPECT_EQ(heroine->GetEntity()->GetControlMode(), 4);
    EXPECT_EQ(heroine->GetEntity()->GetControlPhase(), CONTROL_NONE);
    // Questions that would change something change nothing.
    ctrl->SetMode(2);
    // Reaches the null controller, which is shared. If it kept the value, other characters that
    // were never switched would read it too.
    ctrl->SetChargeLevel(1);
    EXPECT_EQ(ctrl->GetMode(), 4);
    EXPECT_EQ(ctrl->GetChargeLevel(), CHARGE_NONE);

    // Its three controllers do not run: the AI never took its own character.
    ASSERT_NE(ctrl->GetAI(), nullptr);
    // The three controllers are different classes, so each needs the cast before they fit into one
    // list.
    for (vor::Task* child : {static_cast<vor::Task*>(ctrl->GetPadCtrl()), static_cast<vor::Task*>(ctrl->GetAI()),
                             static_cast<vor::Task*>(ctrl->GetPartner())})
        EXPECT_TRUE(CtrlSuspended(child));
    // The AI takes its own character in its first run. A full logic sequence that leaves it null
    // therefore proves that the suspended AI was passed over.
    heroine->GetEntity()->RunLogicSequence();
    EXPECT_EQ(ctrl->GetAI()->GetOwnChara(), nullptr);
    EXPECT_NE(ctrl->GetPadCtrl()->GetChargeTask(), nullptr) << "the heroine's kind asks for the charge";
    TActorCtrlAI* ai = nullptr;
    // The AI can be had through this call while the null controller is still the active one.
    EXPECT_TRUE(ctrl->GetAICtrl(&ai));
    EXPECT_EQ(ai, ctrl->GetAI());
}

// The first table sets a start mode, then a second one, and looks at both the answer and the mode
// left over. Mode 3 stands against 0 and 4 but gives way to 2. With kind 22 a request for mode 0
// is dropped. The answer follows the kind and not the outcome: kind 22 answers true for 4 to 0,
// which changes nothing, and for 4 to 2, which does.
TEST(Controller, ModeRulesBySetModeAndTestMode) {
    struct {
        int32_t m_kindId;  // -1: no action data; 22: kind flags with 512
        int32_t m_from;
        int32_t m_set;
        bool m_answer;
        // The mode read back afterwards. Code that needs to know whether its mode was taken has to
        // look at this and not at the answer.
        int32_t m_after;
    } cases[] = {
        {0, 4, 0, false, 0},  {0, 4, 2, false, 2},  {0, 3, 0, false, 3},  {0, 3, 4, false, 3},
        {0, 3, 2, false, 2},  {0, 2, 3, false, 3},  {0, 0, 4, false, 4},  {22, 4, 0, true, 4},
        {22, 2, 0, true, 2},  {22, 4, 2, true, 2},  {22, 3, 0, true, 3},  {22, 3, 2, true, 2},
        {-1, 4, 0, false, 0}, {-1, 3, 0, false, 3}, {-1, 3, 2, false, 2},
    };
    for (const auto& c : cases) {
        CtrlAsset asset(c.m_kindId);
        std::unique_ptr<TActor> actor = CtrlBuild(asset.m_asset, ENTITY_CAST);
        // A controller of its own for each row, beside the one the actor may already have, so that
        // no mode carries over from the row before.
        TActorCtrlInc ctrl(actor.get());
        ctrl.SetMode(c.m_from);
        // Makes sure the start mode was really reached, as SetMode may refuse. Otherwise a row
        // could pass for the wrong reason.
        ASSERT_EQ(ctrl.GetMode(), c.m_from) << "kind " << c.m_kindId << " from " << c.m_from;
        EXPECT_EQ(ctrl.SetMode(c.m_set), c.m_answer) << "kind " << c.m_kindId << " " << c.m_from << "->" << c.m_set;
        EXPECT_EQ(ctrl.GetMode(), c.m_after) << "kind " << c.m_kindId << " " << c.m_from << "->" << c.m_set;
    }

    struct {
        int32_t m_mode;
        int32_t m_test;
        // For 0, 2 and 3 the test is plain equality. For 4 it is the reverse: true in any of the
        // other modes, false in 4.
        bool m_answer;
    } tests[] = {
        {4, 4, false}, {0, 4, true}, {2, 4, true}, {3, 4, true}, {0, 0, true},
        {2, 0, false}, {4, 0, false}, {3, 3, true}, {3, 2, false}, {2, 2, true},
    };
    CtrlAsset asset(0);
    std::unique_ptr<TActor> actor = CtrlBuild(asset.m_asset, ENTITY_CAST);
    TActorCtrlInc ctrl(actor.get());
    for (const auto& t : tests) {
        // Needed because mode 3 does not give way to 0. Without the clear, the row that sets 3
        // would still hold in the next one, and its test for mode 0 would fail.
        ctrl.ClearMode();
        ctrl.SetMode(t.m_mode);
        EXPECT_EQ(ctrl.TestMode(t.m_test), t.m_answer) << "mode " << t.m_mode << " test " << t.m_test;
    }
    ctrl.ClearMode();
    EXPECT_EQ(ctrl.GetMode(), 4);
}

// Checks the step as the wrapped difference times the rate times the share of a 60th of a second
// that has passed, added to the start angle.
TEST(Controller, TheTurnStepTakesTheShortWayAcrossTheWrapPoint) {
    struct {
        float m_to;
        float m_from;
        float m_rate;
        float m_dt;
        // The half turn counts as 3.14 here, not as pi. From 3.0 to -3.0 the short way is 6.28 -
        // 6.0 = 0.28, a quarter of it is 0.07, and the result is 3.07. With the exact pi it would
        // be 3.0708, outside the tolerance of 1e-4. With rate 2 the step from 1.0 to 2.0 stops at
        // 2.0 instead of running on to 3.0.
        float m_expected;
    } cases[] = {
        {1.0f, 0.0f, 0.5f, kCtrlFrame, 0.5f},
        {-3.0f, 3.0f, 0.25f, kCtrlFrame, 3.07f},   // past 3.14, not through 0
        {3.0f, -3.0f, 0.25f, kCtrlFrame, -3.07f},
        {-3.0f, 3.0f, 0.5f, kCtrlFrame, 3.14f},
        {2.0f, 1.0f, 0.0f, kCtrlFrame, 1.0f},      // rate 0 holds
        {2.0f, 1.0f, 2.0f, kCtrlFrame, 2.0f},      // at most one whole step
        {2.0f, 1.0f, 1.0f, kCtrlFrame / 2, 1.5f},  // by the frame time
        {-0.5f, 0.5f, 0.5f, kCtrlFrame, 0.0f},
    };
    CtrlAsset asset(0);
    std::unique_ptr<TActor> actor = CtrlBuild(asset.m_asset, ENTITY_CAST);
    TActorCtrlInc ctrl(actor.get());
    EXPECT_EQ(ctrl.GetTurnRate(), 1.0f);
    EXPECT_EQ(ctrl.GetTurnLimit(), 3.14f);
    for (const auto& c : cases) {
        CtrlSetFrameTime(c.m_dt);
        ctrl.SetTurnRate(c.m_rate);
        const float step = ctrl.TurnStep(c.m_to, c.m_from);
        // 3.14 and -3.14 are one direction.
        const float off = std::fabs(c.m_expected) > 3.13f ? std::fabs(std::fabs(step) - 3.14f)
                                                             : std::fabs(step - c.m_expected);
        EXPECT_LT(off, 1e-4f) << c.m_from << " -> " << c.m_to << " rate " << c.m_rate << ": " << step;
    }
    // The last row but one leaves half a frame behind in this loop's state, so the usual time is
    // set again for whatever runs next.
    CtrlSetFrameTime(kCtrlFrame);
}

// The thresholds are 30, 100, 200, 300 and 400 frames, each reached at the exact number. The upper
// two need skills: with neither, 6000 frames still give level 2; with skill 24 alone, 400 frames
// give 3.
TEST(Controller, ChargeLevelsByHoldTime) {
    CtrlSkills skills;
    GetItemData()->m_skillLearned[24] = 0;
    GetItemData()->m_skillLearned[25] = 0;
    struct {
        float m_frames;
        // Below 30 frames the answer is 5, a number above the real levels 0 to 4. Code that
        // compares levels by size has to sort that case out first.
        int32_t m_none;   // without the charge skills
        int32_t m_one;    // with skill 24
        int32_t m_both;   // with 24 and 25
    } levels[] = {
        {0, 5, 5, 5},   {29.9f, 5, 5, 5}, {30, 0, 0, 0},  {99, 0, 0, 0},   {100, 1, 1, 1}, {199, 1, 1, 1},
        {200, 2, 2, 2}, {299, 2, 2, 2},   {300, 2, 3, 3}, {399, 2, 3, 3}, {400, 2, 3, 4}, {6000, 2, 3, 4},
    };
    for (const auto& l : levels) EXPECT_EQ(ChargeLevelForHold(l.m_frames), l.m_none) << l.m_frames;
    // A learned skill is stored as -1 and an unlearned one as 0. The table is changed between the
    // passes because ChargeLevelForHold reads it at each call.
    GetItemData()->m_skillLearned[24] = -1;
    for (const auto& l : levels) EXPECT_EQ(ChargeLevelForHold(l.m_frames), l.m_one) << l.m_frames;
    GetItemData()->m_skillLearned[25] = -1;
    for (const auto& l : levels) EXPECT_EQ(ChargeLevelForHold(l.m_frames), l.m_both) << l.m_frames;
}

// Drives the charge task directly, without input slot or logic sequence, so one Update is one
// frame of holding. The switch to the pad comes first, because the level is asked of the outer
// controller, which passes the question to the active one.
TEST(Controller, HoldingTheSubButtonRaisesTheChargeFrameByFrame) {
    CtrlSkills skills;
    GetItemData()->m_skillLearned[24] = 0;
    CtrlSetFrameTime(kCtrlFrame);
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ctrl->SwitchToPad();
    TActorCtrlPad* pad = ctrl->GetPadCtrl();
    TBoomHold* charge = pad->GetChargeTask();
    ASSERT_NE(charge, nullptr);
    CActorPad* frame = pad->GetPad();

    frame->SetCommandBit(18, true);  // circle held
    std::vector<int32_t> seen;
    for (int32_t f = 1; f <= 250; ++f) {
        charge->Update();
        // Notes the level just when it changes. The list therefore shows that each level is passed
        // once and in order, with no skip and no fall back.
        if (seen.empty() || seen.back() != ctrl->GetChargeLevel()) seen.push_back(ctrl->GetChargeLevel());
        // The level changes on the frame that completes the count: frame 29 still has none, frame
        // 30 has level 0, frame 100 level 1 and frame 200 level 2.
        const int32_t expected = f < 30 ? CHARGE_NONE : f < 100 ? 0 : f < 200 ? 1 : 2;
        EXPECT_EQ(ctrl->GetChargeLevel(), expected) << "frame " << f;
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{CHARGE_NONE, 0, 1, 2}));
    for (int32_t f = 0; f < 300; ++f) charge->Update();
    EXPECT_EQ(ctrl->GetChargeLevel(), 2) << "no level 3 without the skill";
    // 250 frames from the first loop and 300 from the second. The time keeps counting after the
    // level has reached its cap.
    EXPECT_FLOAT_EQ(charge->GetHoldTime(), 550.0f);
    EXPECT_TRUE(ctrl->IsSubButtonHeld());
    EXPECT_TRUE(ctrl->IsSubButtonHeldAlone());
    frame->SetCommandBit(100, true);  // with another button: no charging
    charge->Update();
    // The other button does not pause the hold, it throws the time away, so charging has to begin
    // again from 0.
    EXPECT_EQ(charge->GetHoldTime(), 0.0f);
    frame->SetCommandBit(100, false);

    // Released and pressed again: the hold restarts, the level stays.
    frame->SetCommandBit(18, false);
    charge->Update();
    EXPECT_EQ(charge->GetHoldTime(), 0.0f);
    EXPECT_TRUE(ctrl->IsSubButtonReleased());
    frame->SetCommandBit(18, true);
    for (int32_t f = 0; f < 40; ++f) charge->Update();
    EXPECT_FLOAT_EQ(charge->GetHoldTime(), 40.0f);
    // 40 frames alone are worth level 0, yet the earlier 2 stands: holding can raise a level but
    // does not lower it.
    EXPECT_EQ(ctrl->GetChargeLevel(), 2);
    ctrl->ClearChargeLevel();
    EXPECT_EQ(ctrl->GetChargeLevel(), CHARGE_NONE);
    charge->Update();
    // The clear takes the level and leaves the hold time. This update makes it 41 frames, already
    // past 30, so level 0 is back at once without a new press.
    EXPECT_EQ(ctrl->GetChargeLevel(), 0) << "after the clear the held button counts again";
}

// The first InterruptCharge starts the release and sets its length by the level; each further call
// moves it on by one step until the charge is idle again. The level is set directly here, which
// saves hundreds of frames of holding.
TEST(Controller, AChargedThrowReleasesOverItsFrames) {
    CtrlSkills skills;
    GetItemData()->m_skillLearned[24] = -1;
    GetItemData()->m_skillLearned[25] = -1;
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ctrl->SwitchToPad();
    TBoomHold* charge = ctrl->GetPadCtrl()->GetChargeTask();
    ASSERT_NE(charge, nullptr);
    struct {
        int32_t m_level;
        int32_t m_phase;
        int32_t m_frames;  // release steps until idle again
    } cases[] = {{3, 3, 14}, {4, 4, 29}};
    for (const auto& c : cases) {
        ctrl->SetChargeLevel(c.m_level);
        EXPECT_TRUE(ctrl->GetChargeBlinkOn()) << "idle at level " << c.m_level;
        ctrl->InterruptCharge();
        EXPECT_EQ(charge->GetPhase(), c.m_phase);
        EXPECT_EQ(charge->GetReleaseLimit(), c.m_frames);
        EXPECT_TRUE(ctrl->IsChargeReleasing());
        // The release must run on without the level that started it. With the level gone, the
        // blinking of an idle charge seen above is gone as well, which the two checks after the
        // loop rely on.
        ctrl->ClearChargeLevel();
        int32_t steps = 0;
        // The limit of 100 turns a release that never ends into a failed count below instead of a
        // hanging test.
        while (ctrl->IsChargeReleasing() && steps < 100) {
            // The two blink questions are opposites during the release: on at odd counts, off at
            // even ones. Once it is over both are false, so one cannot be worked out by negating
            // the other.
            EXPECT_EQ(ctrl->GetChargeBlinkOn(), (charge->GetReleaseCount() & 1) != 0);
            EXPECT_EQ(ctrl->GetChargeBlinkOff(), (charge->GetReleaseCount() & 1) == 0);
            ctrl->InterruptCharge();
            ++steps;
        }
        // Counts the calls after the one that started the release, so level 3 needs 15 calls in
        // all and level 4 needs 30.
        EXPECT_EQ(steps, c.m_frames) << "level " << c.m_level;
        EXPECT_FALSE(ctrl->GetChargeBlinkOff());
        EXPECT_FALSE(ctrl->GetChargeBlinkOn());
    }
}

// Gives each controller different values, switches away and looks again. The outer controller
// stores none of this: it passes calls to the active child, and a suspended child keeps its own
// target, mode, angles and flags until it is switched back.
TEST(Controller, SwitchingKeepsTheSuspendedControllersState) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    // SetTarget takes a core character while the actor names its plain entity. An enemy's entity
    // is of that class, so the static cast holds.
    auto* foe = static_cast<TAcrCoreChara*>(enemy->GetEntity());
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    TActorCtrlPad* pad = ctrl->GetPadCtrl();
    TActorCtrlAI* ai = ctrl->GetAI();
    TPlayerPartner* partner = ctrl->GetPartner();

    ctrl->SwitchToAI();
    EXPECT_EQ(ctrl->GetActiveCtrl(), ai);
    EXPECT_FALSE(CtrlSuspended(ai));
    EXPECT_TRUE(CtrlSuspended(pad));
    EXPECT_TRUE(CtrlSuspended(partner));
    // From here to the FaceTo call the outer controller is used, so the values land in the AI. The
    // start flag is set on the AI itself.
    ctrl->SetTarget(foe);
    ctrl->HoldThinking();
    ctrl->SetMode(3);
    ctrl->FaceTo(1.25f);
    ai->SetStartFlag(0);

    ctrl->SwitchToPad();
    EXPECT_EQ(ctrl->GetActiveCtrl(), pad);
    EXPECT_TRUE(ctrl->IsPadCtrl());
    EXPECT_TRUE(CtrlSuspended(ai));
    EXPECT_FALSE(CtrlSuspended(pad));
    // Asked of the AI directly, since the outer controller would by now answer for the pad.
    EXPECT_EQ(ai->GetAITarget(), foe);
    EXPECT_TRUE(ai->IsThinkingHeld());
    EXPECT_EQ(ai->GetMode(), 3);
    EXPECT_EQ(ai->GetFacingAngle(), 1.25f);
    EXPECT_EQ(ai->GetStartFlag(), 0);
    EXPECT_EQ(ctrl->GetMode(), 4) << "the pad's own mode";
    ctrl->SetMode(2);
    ctrl->EnableLean();
    pad->SetTurnLimit(2.0f);

    ctrl->SwitchToPartner();
    EXPECT_EQ(ctrl->GetActiveCtrl(), partner);
    EXPECT_FALSE(ctrl->IsPadCtrl());
    EXPECT_EQ(pad->GetMode(), 2);
    EXPECT_EQ(pad->GetTurnLimit(), 2.0f);
    EXPECT_EQ(pad->GetFlags() & PLAYER_CTRL_LEAN, PLAYER_CTRL_LEAN);
    ctrl->RequestPartnerRejoin();
    // The request shows up as flag 24 on the character's state and not in the partner controller.
    EXPECT_TRUE(heroine->GetEntity()->GetState()->CheckFlag(24));

    ctrl->SwitchToAI();
    EXPECT_EQ(ctrl->GetMode(), 3);
    EXPECT_EQ(ctrl->GetFacingAngle(), 1.25f);
    ctrl->ReleaseThinking();
    EXPECT_FALSE(ai->IsThinkingHeld());

    // Lean and the buttons reach all three; facing too.
    ctrl->DisableLean();
    EXPECT_EQ(pad->GetFlags() & PLAYER_CTRL_LEAN, 0);
    // Sets the facing and the target angle together in all three. FaceTo above reached just the
    // active controller.
    ctrl->FaceAllTo(-0.5f);
    for (TAcrCtrl* c : {static_cast<TAcrCtrl*>(pad), static_cast<TAcrCtrl*>(ai), static_cast<TAcrCtrl*>(partner)}) {
        EXPECT_EQ(c->GetFacingAngle(), -0.5f);
        EXPECT_EQ(c->GetTargetAngle(), -0.5f);
    }
    // The mask counts buttons from bit 0, so 1u << 2 is button 2, the same number that GetButton
    // takes.
    ctrl->DisableButtonsByMask(1u << 2);
    EXPECT_FALSE(pad->GetPersonPad().GetButton(2).m_flags & PAD_BUTTON_ENABLED);
    ctrl->EnableButtonsByMask(1u << 2);
    EXPECT_TRUE(pad->GetPersonPad().GetButton(2).m_flags & PAD_BUTTON_ENABLED);
}

// Goes from pad to AI and back twice, first with "$hud" at 1 and then at 0. The pad keeps level 2
// through the first round trip and loses it in the second.
TEST(Controller, TheChargeLevelSurvivesASwitchOnlyInGameControl) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TAcrEntity* e = heroine->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    {
        CtrlHud hud(1);
        e->SetControlPhase(CONTROL_PAD);
        ctrl->SetChargeLevel(2);
        e->SetControlPhase(CONTROL_AI);
        EXPECT_EQ(ctrl->GetChargeLevel(), CHARGE_NONE) << "the AI has no charge";
        e->SetControlPhase(CONTROL_PAD);
        EXPECT_EQ(ctrl->GetChargeLevel(), 2);
    }
    // The inner object is already gone and has put the old value back, so the two do not overlap.
    // The pad still carries level 2 at this point, which gives the next switches something to
    // clear.
    CtrlHud hud(0);
    e->SetControlPhase(CONTROL_AI);
    e->SetControlPhase(CONTROL_PAD);
    EXPECT_EQ(ctrl->GetChargeLevel(), CHARGE_NONE);
}

// Separates the switches that copy the physics yaw into the controller from those that do not.
// SwitchToPadFacing and SwitchToPartner copy it, to facing and target angle alike for the pad;
// SwitchToAI and the plain SwitchToPad leave the child's own angle.
TEST(Controller, ASwitchToThePadOrPartnerKeepsTheFacing) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    heroine->GetEntity()->GetPhysics()->SetRotY(0.75f);
    ctrl->SwitchToPadFacing();
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.75f);
    EXPECT_EQ(ctrl->GetTargetAngle(), 0.75f);
    ctrl->SwitchToAI();
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.0f) << "the AI keeps its own";
    ctrl->SwitchToPartner();
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.75f);
    // A new yaw, so that the 0.75 read after the plain switch can come just from the pad's earlier
    // state and not from the physics.
    heroine->GetEntity()->GetPhysics()->SetRotY(-1.0f);
    ctrl->SwitchToPad();
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.75f) << "the plain switch keeps the pad's angle";
}

// Sends the requests one after another to the same heroine, so each row starts from the phase of
// the row before. For each it checks the stored phase, the controller named by both controller and
// actor, and which tasks are suspended.
TEST(ControlPhases, EachPhaseRequestSwitchesTheController) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TAcrEntity* e = heroine->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    const TAcrCtrl* pad = ctrl->GetPadCtrl();
    const TAcrCtrl* ai = ctrl->GetAI();
    const TAcrCtrl* partner = ctrl->GetPartner();
    struct {
        const char* m_name;
        bool m_answer;
        int32_t m_phase;
        const TAcrCtrl* m_active;
        // Whether the character's state task runs. It does in the pad, AI and partner phases. In
        // the event, animation, standby and held phases it is stopped, although the pad is then
        // the active controller.
        bool m_stateRuns;
    } cases[] = {
        {"ATN_QTK", true, CONTROL_QTK, pad, false},
        {"ATN_ANIM", true, CONTROL_ANIM, pad, false},
        {"ATN_PAD", true, CONTROL_PAD, pad, true},
        {"ATN_AI", true, CONTROL_AI, ai, true},
        {"ATN_PLAYER_AI", true, CONTROL_PLAYER_AI, partner, true},
        {"ATN_STANDBY", true, CONTROL_STANDBY, pad, false},
        {"ATN_APPEAR_PARTNER", true, CONTROL_PLAYER_AI, partner, true},
        {"ATN_DISAPPEAR_PARTNER", true, CONTROL_PLAYER_AI, partner, true},
        {"ATN_HOLDED", true, CONTROL_HOLDED, pad, false},
        {"ATN_AI", true, CONTROL_AI, ai, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CtrlSend(heroine.get(), c.m_name), c.m_answer) << c.m_name;
        EXPECT_EQ(e->GetControlPhase(), c.m_phase) << c.m_name;
        EXPECT_EQ(ctrl->GetActiveCtrl(), c.m_active) << c.m_name;
        // The actor has its own way to name the driver, and it has to agree with the controller's
        // after each switch.
        EXPECT_EQ(heroine->GetActiveCtrl(), c.m_active) << c.m_name << ": the actor names the same one";
        EXPECT_EQ(CtrlSuspended(e->GetState()), !c.m_stateRuns) << c.m_name;
        for (const TAcrCtrl* child : {pad, ai, partner})
            EXPECT_EQ(CtrlSuspended(child), child != c.m_active) << c.m_name;
    }
    // The practice switch holds the AI while it drives.
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_PRACTICE_BEHAVIOR_ON"));
    EXPECT_TRUE(ctrl->GetAI()->IsThinkingHeld());
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_PRACTICE_BEHAVIOR_OFF"));
    EXPECT_FALSE(ctrl->GetAI()->IsThinkingHeld());
}

// Without a pad, AI and partner to choose from, the actor's controller drives
// it itself; an actor without a controller names none.
TEST(ControlPhases, AnActorWithoutAChoiceOfControllersIsDrivenByItsOwn) {
    CtrlAsset plain(-1);
    for (int32_t code : {ENTITY_CAST, ENTITY_SUB, ENTITY_MODEL}) {
        std::unique_ptr<TActor> actor = CtrlBuild(plain.m_asset, code);
        ASSERT_NE(actor->GetEntity()->GetCtrl(), nullptr) << code;
        EXPECT_EQ(actor->GetActiveCtrl(), actor->GetEntity()->GetCtrl()) << code;
    }
    // A field has an entity but that entity has no controller, while the empty actor below has no
    // entity at all. Both lead to null, by different steps.
    std::unique_ptr<TActor> field = CtrlBuild(plain.m_asset, ENTITY_FIELD);
    EXPECT_EQ(field->GetActiveCtrl(), nullptr);
    TActor empty;
    EXPECT_EQ(empty.GetActiveCtrl(), nullptr) << "no entity";
}

// Tells apart what the event phase and the animation phase do beyond choosing a controller: one
// resets the scale, the other marks the bound status.
TEST(ControlPhases, PhaseSideEffectsOfACharacter) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TAcrEntity* e = heroine->GetEntity();
    // Three different values, none of them 1, so an axis that is left out of the reset would show.
    e->GetPhysics()->SetScale(2.0f, 3.0f, 4.0f);
    e->SetControlPhase(CONTROL_QTK);
    EXPECT_EQ(e->GetPhysics()->GetScale()[0], 1.0f);
    EXPECT_EQ(e->GetPhysics()->GetScale()[2], 1.0f);

    EXPECT_EQ(e->GetPhysics()->GetScale()[1], 1.0f);
    // The event phase has just made the scale 1, so it has to be set again before the animation
    // phase can show that it leaves it alone.
    e->GetPhysics()->SetScale(2.0f, 3.0f, 4.0f);
    e->SetControlPhase(CONTROL_ANIM);
    EXPECT_EQ(e->GetPhysics()->GetScale()[0], 2.0f) << "only the event phase resets the scale";

    // The animation phase marks a bound heroine's status as taking no input.
    PlayerStatus status{};
    e->GetState()->BindPlayerStatus(&status);
    // The pad phase comes first, so the mark is seen to go from 0 to 1 on entering the animation
    // phase and not merely on binding.
    e->SetControlPhase(CONTROL_PAD);
    EXPECT_EQ(status.m_qtkReady, 0);
    e->SetControlPhase(CONTROL_ANIM);
    EXPECT_EQ(status.m_qtkReady, 1);
    // The status is a local declared after the heroine and so is destroyed before her. Unbinding
    // keeps her state from holding a pointer to it.
    e->GetState()->BindPlayerStatus(nullptr);
}

// Saves the enemy's AI phase, holds it and brings it back. The target survives because the AI was
// suspended and not reset, and the pending phase returns to CONTROL_NONE, so nothing is left to
// restore a second time.
TEST(ControlPhases, TheTemporaryPhaseReturnsWithItsController) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    auto* target = static_cast<TAcrCoreChara*>(heroine->GetEntity());
    TAcrEntity* e = enemy->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(enemy.get());
    e->SetControlPhase(CONTROL_AI);
    ctrl->SetTarget(target);
    e->SaveAndSetPhase(CONTROL_HOLDED);
    EXPECT_EQ(e->GetControlPhase(), CONTROL_HOLDED);
    EXPECT_EQ(ctrl->GetActiveCtrl(), ctrl->GetPadCtrl());
    EXPECT_TRUE(ctrl->IsHeld());
    // The held phase also stops the state task, and the restore has to start it again, as the end
    // of this part checks.
    EXPECT_TRUE(CtrlSuspended(e->GetState()));
    e->RestorePhase();
    EXPECT_EQ(e->GetControlPhase(), CONTROL_AI);
    EXPECT_EQ(e->GetPendingPhase(), CONTROL_NONE);
    EXPECT_EQ(ctrl->GetActiveCtrl(), ctrl->GetAI());
    EXPECT_EQ(ctrl->GetAI()->GetAITarget(), target);
    EXPECT_FALSE(ctrl->IsHeld());
    EXPECT_FALSE(CtrlSuspended(e->GetState()));

    // A heroine keeps the temporary phase.
    TAcrEntity* p = heroine->GetEntity();
    p->SetControlPhase(CONTROL_PLAYER_AI);
    // The same pair of calls as for the enemy, but here RestorePhase changes nothing: she stays in
    // the animation phase with the pad active. Whoever uses the pair on a heroine has to set her
    // next phase himself.
    p->SaveAndSetPhase(CONTROL_ANIM);
    p->RestorePhase();
    EXPECT_EQ(p->GetControlPhase(), CONTROL_ANIM);
    EXPECT_EQ(PlayerCtrlOf(heroine.get())->GetActiveCtrl(), PlayerCtrlOf(heroine.get())->GetPadCtrl());
}

// Follows one heroine through the display requests. Being allowed, being shown and having the main
// model on are kept apart, and the answer says whether a request changed the display, so most
// steps check the answer, the flags, the scene and the collision lists separately. The order
// matters, as each step starts from the state before it.
TEST(BuiltInRequests, ShowHideAndTheMainModel) {
    CtrlAsset asset(1, "chunk Action\nrecord stance\nrow invincible 0 1000\n");
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TAcrEntity* e = heroine->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    TAcrModel* model = e->GetModel();
    EXPECT_EQ(e->GetDisplayFlags(), DISPLAY_ALLOWED | DISPLAY_MAIN_MODEL) << "hidden after assembly";
    // Makes the AI the active controller, so that its suspension can be watched when the character
    // is hidden and shown.
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_AI"));

    // A weapon kept hidden: no show.
    e->SetDisplayAllowed(false);
    EXPECT_FALSE(CtrlSend(heroine.get(), "ATN_SHOW"));
    EXPECT_EQ(e->GetDisplayFlags(), DISPLAY_MAIN_MODEL);
    EXPECT_FALSE(model->IsInScene());
    e->SetDisplayAllowed(true);

    // The main model off: shown and registered, the model stays out.
    EXPECT_FALSE(CtrlSend(heroine.get(), "ATN_DISBLE_MAIN_MODEL")) << "hidden: only recorded";
    // Accepted although IsShown is false afterwards: the character is displayed, but IsShown also
    // wants the main model on. The second request is refused, which proves that the first one did
    // take.
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_SHOW"));
    EXPECT_FALSE(CtrlSend(heroine.get(), "ATN_SHOW")) << "already shown";
    EXPECT_FALSE(e->IsShown());
    EXPECT_FALSE(model->IsInScene());
    EXPECT_FALSE(CtrlSuspended(ctrl->GetAI())) << "showing resumes the active controller";
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_ENABLE_MAIN_MODEL"));
    EXPECT_TRUE(e->IsShown());
    EXPECT_TRUE(model->IsInScene());
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_DISBLE_MAIN_MODEL"));
    EXPECT_FALSE(model->IsInScene());
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_ENABLE_MAIN_MODEL"));

    // Hiding stops all three controllers; the render-only hide keeps the
    // collision registration.
    EXPECT_TRUE(e->IsInCollisionLists());
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_HIDE_RENDER"));
    EXPECT_TRUE(CtrlSuspended(ctrl->GetAI()));
    EXPECT_TRUE(e->IsInCollisionLists());
    // A render-only hide already counts as hidden, so the full hide is refused on top of it. To
    // leave the collision lists she first has to be shown again, as the next steps do.
    EXPECT_FALSE(CtrlSend(heroine.get(), "ATN_HIDE")) << "already hidden";
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_SHOW_RENDER"));
    EXPECT_FALSE(CtrlSuspended(ctrl->GetAI()));
    // Read after a render-only hide and show, to set it against the full hide that follows, which
    // does take her off the field.
    EXPECT_FALSE(e->GetState()->IsSwitchedOut());
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_HIDE"));
    EXPECT_TRUE(e->GetState()->IsSwitchedOut()) << "a hidden heroine has left the field";
    EXPECT_FALSE(e->IsInCollisionLists());
    EXPECT_FALSE(model->IsInScene());
    for (const vor::Task* child : {static_cast<const vor::Task*>(ctrl->GetPadCtrl()),
                                   static_cast<const vor::Task*>(ctrl->GetAI()),
                                   static_cast<const vor::Task*>(ctrl->GetPartner())})
        EXPECT_TRUE(CtrlSuspended(child));

    // A request with bit 3 shows the hidden character, then starts the
    // action; a name that is nothing is refused but still shows.
    const uint8_t showFirst = REQUEST_FRESH;
    EXPECT_TRUE(CtrlSend(heroine.get(), "stance", showFirst));
    EXPECT_TRUE(e->IsShown());
    EXPECT_TRUE(e->IsInCollisionLists());
    EXPECT_FALSE(CtrlSuspended(ctrl->GetAI()));
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_HIDE"));
    // The show comes before the name is looked up, so a false answer does not mean that nothing
    // changed.
    EXPECT_FALSE(CtrlSend(heroine.get(), "nothing_of_that_name", showFirst));
    EXPECT_TRUE(e->IsShown());
    // Bit 3 on a display request does not show first.
    EXPECT_TRUE(CtrlSend(heroine.get(), "ATN_HIDE", showFirst));
    EXPECT_FALSE(e->IsShown());
}

// Puts stick values into the pad frame by hand and runs PostUpdate, which works out the stick
// angle, the direction codes, the facing and the lean. State flags are switched between the parts,
// because the same tilt turns her at once, by steps or not at all depending on them.
TEST(Controller, ThePadTurnsTheCharacterToTheStick) {
    CtrlSetFrameTime(kCtrlFrame);
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ctrl->SwitchToPad();
    TActorCtrlPad* pad = ctrl->GetPadCtrl();
    heroine->GetEntity()->GetPhysics()->SetRotY(0.5f);
    // Airborne for the first parts. The ground has its own rules for turning, which are tried
    // separately further down.
    heroine->GetEntity()->GetState()->SetFlag(STATE_FLAG_AIRBORNE, true);

    // Centred: no valid angle; it reads the physics yaw and nothing turns.
    pad->GetPad()->SetFrameStick(0.0f, 0.0f, 0.0f);
    pad->PostUpdate(false, nullptr);
    // A value no angle can have, so it is plain that the call writes the physics yaw even when it
    // answers false.
    float angle = -9.0f;
    EXPECT_FALSE(ctrl->GetStickAngle(&angle));
    EXPECT_EQ(angle, 0.5f);
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.0f);
    // The codes follow the layout of a number pad: 5 is the centre, 8 up, 2 down, 4 left and 6
    // right. A negative y is up.
    EXPECT_EQ(pad->GetPad()->m_direction[0], 5);
    EXPECT_EQ(pad->GetPad()->m_direction[1], 5);

    // Tilted under lock-on: the facing takes the stick's angle at once, the
    // screen code follows the stick's dominant axis.
    ctrl->SetLockOn(true);
    struct {
        float m_x;
        float m_y;
        // The larger part of the tilt decides. In the last row both are equal, at 0.5 and -0.5,
        // and the sideways part wins, giving 6 and not 8.
        int32_t m_screen;
    } sticks[] = {{0.0f, -0.7f, 8}, {0.0f, 0.7f, 2}, {-0.7f, 0.2f, 4}, {0.5f, -0.5f, 6}};
    // The lean depends on how far she turned in this update, so the facing from before it has to
    // be kept.
    float previous = ctrl->GetFacingAngle();
    for (const auto& stick : sticks) {
        ctrl->EnableLean();
        pad->GetPad()->SetFrameStick(stick.m_x, stick.m_y, 0.0f);
        pad->PostUpdate(false, nullptr);
        ASSERT_TRUE(ctrl->GetStickAngle(&angle)) << stick.m_x << " " << stick.m_y;
        EXPECT_EQ(ctrl->GetFacingAngle(), angle);
        EXPECT_EQ(pad->GetPad()->m_direction[0], stick.m_screen) << stick.m_x << " " << stick.m_y;
        // The turn is wrapped and then limited to a quarter turn either way, which keeps the lean
        // within 0.7. A turn of 0.785 leans by -0.35, and one of 1.57 or more by -0.7: the lean
        // goes against the turn.
        const float turned = std::fmax(-1.57f, std::fmin(1.57f, WrapAngleForTest(angle - previous)));
        EXPECT_NEAR(ctrl->GetLeanAngle(), -0.7f / 1.57f * turned, 1e-5f);
        EXPECT_LE(std::fabs(ctrl->GetLeanAngle()), 0.7f + 1e-6f);
        // Asked of the entity, the lean is a turn about y by that angle.
        Vectormath::Aos::Matrix4 lean = Vectormath::Aos::Matrix4::identity();
        heroine->GetEntity()->GetLeanMatrix(&lean);
        // Sends the forward direction through the matrix. The last component is 0, so a
        // translation would not count, and atan2 of x and z reads the yaw back.
        const Vectormath::Aos::Vector4 ahead = lean * Vectormath::Aos::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_NEAR(std::atan2(ahead.getX(), ahead.getZ()), ctrl->GetLeanAngle(), 1e-5f);
        EXPECT_EQ(ahead.getY(), 0.0f);
        previous = angle;
    }
    ctrl->DisableLean();
    EXPECT_EQ(ctrl->GetLeanAngle(), 0.0f);
    // Two opposite sticks face opposite ways.
    pad->GetPad()->SetFrameStick(0.0f, -0.7f, 0.0f);
    pad->PostUpdate(false, nullptr);
    const float up = ctrl->GetFacingAngle();
    pad->GetPad()->SetFrameStick(0.0f, 0.7f, 0.0f);
    pad->PostUpdate(false, nullptr);
    // The wrap keeps the check valid whichever side of the half turn the difference falls on. The
    // tolerance leaves room for a half turn taken as 3.14, which is 0.0016 short of pi.
    EXPECT_NEAR(std::fabs(WrapAngleForTest(ctrl->GetFacingAngle() - up)), 3.14159f, 2e-3f);

    // On the ground in guard the stick turns by steps; a turn lock stops
    // every turn.
    heroine->GetEntity()->GetState()->SetFlag(STATE_FLAG_AIRBORNE, false);
    // The pad's own SetTurnRate just files a request for the next normal update. Naming the base
    // class sets the rate that PostUpdate uses right now.
    pad->TActorCtrlInc::SetTurnRate(0.5f);  // the rate itself, not a request
    // Starting from 0 with rate 0.5 and a full frame, one step is exactly half the stick's angle.
    pad->FaceTo(0.0f);
    // This flag is what puts her in guard for the turning rules. The lock-on set earlier is still
    // on, yet the facing now moves by steps.
    heroine->GetEntity()->GetState()->SetFlag(STATE_FLAG_STATE139, true);
    pad->GetPad()->SetFrameStick(0.7f, 0.0f, 0.0f);
    pad->PostUpdate(false, nullptr);
    ASSERT_TRUE(ctrl->GetStickAngle(&angle));
    EXPECT_NEAR(ctrl->GetFacingAngle(), angle * 0.5f, 1e-5f) << "guard: a step, not a jump";
    heroine->GetEntity()->GetState()->SetFlag(STATE_FLAG_STATE139, false);
    pad->FaceTo(0.0f);
    pad->PostUpdate(false, nullptr);
    EXPECT_EQ(ctrl->GetFacingAngle(), angle) << "lock-on on the ground: the stick's angle at once";
    heroine->GetEntity()->GetState()->SetTurnLock(true);
    // Back to 0 while the stick is still tilted. If the lock let anything through, the facing
    // would leave 0.
    pad->FaceTo(0.0f);
    pad->PostUpdate(false, nullptr);
    EXPECT_EQ(ctrl->GetFacingAngle(), 0.0f);
    heroine->GetEntity()->GetState()->SetTurnLock(false);
    EXPECT_FALSE(heroine->GetEntity()->GetState()->IsGuardHeld()) << "no action with a guard row";

    // In mode 0 the character does not turn.
    ctrl->SetMode(0);
    // The stick is moved to a new direction after this, so an unchanged facing comes from the mode
    // and not from an unchanged input.
    const float held = ctrl->GetFacingAngle();
    pad->GetPad()->SetFrameStick(0.0f, -0.7f, 0.0f);
    pad->PostUpdate(false, nullptr);
    EXPECT_EQ(ctrl->GetFacingAngle(), held);
}

// SetTurnRate files the rate as a request. UpdateNormal moves the request into the rate and sets
// the request back to 0, so the next update moves that 0 over as well. A caller who wants to keep
// a rate has to ask for it again on each frame.
TEST(Controller, ATurnRateRequestTakesEffectOnTheNextUpdate) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TAcrEntity* e = heroine->GetEntity();
    CtrlHud hud(1);
    e->SetControlPhase(CONTROL_PAD);
    TActorCtrlPad* pad = PlayerCtrlOf(heroine.get())->GetPadCtrl();
    pad->SetTurnRate(0.25f);
    EXPECT_EQ(pad->GetTurnRate(), 1.0f);
    EXPECT_EQ(pad->GetRequestedTurnRate(), 0.25f);
    pad->SetMode(2);
    EXPECT_EQ(pad->UpdateNormal(), 1);
    EXPECT_EQ(pad->GetTurnRate(), 0.25f);
    EXPECT_EQ(pad->GetRequestedTurnRate(), 0.0f);
    EXPECT_EQ(pad->GetMode(), 4) << "each update ends by clearing the mode";
    EXPECT_EQ(pad->UpdateNormal(), 1);
    // A rate of 0 stops the stepwise turn altogether; it does not fall back to the default of 1.
    EXPECT_EQ(pad->GetTurnRate(), 0.0f) << "a request lasts one update";

    // Out of the pad phase nothing happens.
    e->SetControlPhase(CONTROL_AI);
    pad->SetTurnRate(0.5f);
    pad->SetMode(2);
    pad->UpdateNormal();
    // Neither the mode nor the request was used up, so the update went out before touching them. A
    // request filed outside the pad phase is kept.
    EXPECT_EQ(pad->GetMode(), 2);
    EXPECT_EQ(pad->GetRequestedTurnRate(), 0.5f);
}

// A set mode costs the AI one update: it blocks, clears the mode and does nothing else. The update
// after that lifts the block, removes the roll and starts the rhythm of pauses and searches. Their
// lengths vary, so the test checks ranges.
TEST(Controller, TheAIIsBlockedWhileAModeIsSetAndRestsBetweenSearches) {
    // Steps of a tenth of a second make the pauses short enough to count in a few updates.
    CtrlSetFrameTime(0.1f);
    CtrlAsset asset(1);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(enemy.get());
    ctrl->SwitchToAI();
    TActorCtrlAI* ai = ctrl->GetAI();
    ai->Init();
    EXPECT_EQ(ai->GetOwnChara(), enemy->GetEntity());

    ai->SetMode(2);
    // Three different angles, so that the later checks can tell the roll being removed from the
    // whole rotation being reset.
    enemy->GetEntity()->GetPhysics()->SetRotation(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(ai->UpdateNormal(), 1);
    EXPECT_TRUE(ai->IsBlocked());
    EXPECT_EQ(ai->GetMode(), 4) << "blocked, the mode is cleared";
    // A blocked update does not start the rhythm either, which is why the pause is first seen
    // after the next one.
    EXPECT_FALSE(ai->IsResting());
    EXPECT_EQ(ai->UpdateNormal(), 1);
    EXPECT_FALSE(ai->IsBlocked());
    EXPECT_EQ(enemy->GetEntity()->GetPhysics()->GetRotation()[2], 0.0f) << "the roll goes after a block";
    EXPECT_EQ(enemy->GetEntity()->GetPhysics()->GetRotation()[1], 0.2f);

    // The first rhythm step starts a pause of 0.5 to 1 s, then a search
    // window of 2 to 3 s.
    EXPECT_TRUE(ai->IsResting());
    EXPECT_GE(ai->GetRestInterval(), 0.5f);
    EXPECT_LE(ai->GetRestInterval(), 1.0f);
    int32_t frames = 0;
    while (ai->IsResting() && frames < 100) {
        ai->UpdateNormal();
        ++frames;
    }
    EXPECT_GE(frames, 5);
    // One second is 10 updates of 0.1 s, and the eleventh allows for rounding in the sum. The
    // lower bound of 5 belongs to the half second.
    EXPECT_LE(frames, 11);
    // The same value now holds the length of the search window: leaving the pause has drawn a new
    // interval.
    EXPECT_GE(ai->GetRestInterval(), 2.0f);
    EXPECT_LE(ai->GetRestInterval(), 3.0f);
    CtrlSetFrameTime(kCtrlFrame);
}

// Fills the partner's pad with input and shows that one update outside a combination throws it
// away, together with the lock-on and the mode. A combination is then opened for one scope, and
// the same update works through the ring of frames instead.
TEST(Controller, APartnerOutsideATwinCombinationKeepsItsPadReset) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ctrl->SwitchToPartner();
    TPlayerPartner* partner = ctrl->GetPartner();
    CActorPad* pad = partner->GetPad();
    pad->SetCommandBit(2, true);
    pad->SetFrameStick(0.5f, 0.5f, 0.0f);
    ctrl->SetLockOn(true);
    ctrl->SetMode(2);
    EXPECT_TRUE(ctrl->IsCommand(2));
    EXPECT_TRUE(ctrl->IsLockOn());
    EXPECT_EQ(partner->UpdateNormal(), 1);
    // After the reset command bit 0 is the single one set. Bit 84 for the neutral direction is
    // missing, as a reset pad has not been evaluated; it appears inside the combination.
    for (int32_t bit = 0; bit < PAD_COMMAND_BITS; ++bit) EXPECT_EQ(ctrl->IsCommand(bit), bit == 0) << bit;
    EXPECT_FALSE(ctrl->IsLockOn());
    EXPECT_EQ(ctrl->GetMode(), 4);
    EXPECT_FALSE(ctrl->IsPartnerFree());
    EXPECT_EQ(partner->GetPartnerMode(), 0);
    EXPECT_EQ(partner->GetPartnerFlags(), PARTNER_IN_FORMATION);
    TAcrState* state = heroine->GetEntity()->GetState();
    // Raised by hand, to show that the update lowers it on the character's state and not just in
    // the pad.
    state->SetPartnerCommandBit(true);
    partner->UpdateNormal();
    EXPECT_FALSE(state->IsPartnerCommandBit());

    // In a twin combination it steps through its ring of frames and is free
    // while it does not attack.
    {
        // The object's existence is what makes a combination run. It ends with the scope, before
        // the switch to the pad below.
        TTwinCombination twin;
        const int32_t index = partner->GetPartnerPad().GetIndex();
        partner->UpdateNormal();
        EXPECT_EQ(partner->GetPartnerPad().GetIndex(), (index + 1) % PAD_PARTNER_FRAMES);
        EXPECT_TRUE(ctrl->IsPartnerFree());
        EXPECT_TRUE(ctrl->IsCommand(84)) << "its own relative direction: neutral";
        for (int32_t i = 0; i < PAD_PARTNER_FRAMES; ++i) partner->UpdateNormal();
        // As many updates as the ring has frames lead once round, so the index is back where the
        // first one put it.
        EXPECT_EQ(partner->GetPartnerPad().GetIndex(), (index + 1) % PAD_PARTNER_FRAMES);
    }
    ctrl->SwitchToPad();
    EXPECT_FALSE(partner->IsPartnerFree()) << "each switch resets the input and the free flag";
}

// Works through the conditions for command bit 75: the drive skill learned, the gauge fixed and
// proxy mode off. One row has them all, and each other row takes away one, so a condition that is
// dropped makes its own row fail.
TEST(Controller, AFixedFullBerserkGaugeAsksForBerserk) {
    CtrlSkills skills;
    CtrlHud hud(1);
    CtrlAsset asset(1);
    struct {
        bool m_driveSkill;
        bool m_fixed;
        bool m_proxyMode;
        bool m_command;
    } cases[] = {
        {true, true, false, true},
        {false, true, false, false},  // no berserk mode without the drive skill
        {true, false, false, false},
        {true, true, true, false},    // not while the proxy stands in
    };
    for (const auto& c : cases) {
        GetItemData()->m_skillLearned[99] = c.m_driveSkill ? -1 : 0;
        // A fresh pair for each row, built after the skill is set, so that no berserk state or
        // proxy mode is carried along.
        std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
        std::unique_ptr<TActor> proxy = CtrlBuild(asset.m_asset, ENTITY_MODEL);
        auto* e = static_cast<TAcrCoreChara*>(heroine->GetEntity());
        PlayerStatus status{};
        status.m_berserkFixed = c.m_fixed;
        e->GetState()->BindPlayerStatus(&status);
        e->AttachProxy(proxy.get());
        if (c.m_proxyMode) e->EnableProxyMode();
        e->SetControlPhase(CONTROL_PAD);
        TActorCtrlPad* pad = PlayerCtrlOf(heroine.get())->GetPadCtrl();
        pad->PostUpdate(false, nullptr);
        EXPECT_EQ(pad->IsCommand(75), c.m_command)
            << c.m_driveSkill << c.m_fixed << c.m_proxyMode;
        // The proxy and the status were declared after the heroine and so go before her. Both ties
        // are cut first, or she would keep pointers to objects that are gone.
        e->DetachProxy();
        e->GetState()->BindPlayerStatus(nullptr);
    }
}

// The player's pad in input slot 0 for the length of a test.
class CtrlPadSlot {
public:
    // Registers the addresses of its own members. That is why it cannot be copied and why the
    // destructor takes them out of the slot again.
    CtrlPadSlot() { vor::RegisterPadSlot(0, &m_game, &m_unmapped, &m_system); }
    ~CtrlPadSlot() { vor::RegisterPadSlot(0, nullptr, nullptr, nullptr); }
    CtrlPadSlot(const CtrlPadSlot&) = delete;
    CtrlPadSlot& operator=(const CtrlPadSlot&) = delete;
    // Works out one frame's edges from the buttons held before and now. Holding circle and then
    // circle with R2 gives R2 alone as pressed; the same value twice gives no press at all.
    void Hold(uint32_t held) {
        m_game.m_pressed = held & ~m_game.m_held;
        m_game.m_released = m_game.m_held & ~held;
        // Has to come after the two lines above, which still need the previous frame's buttons.
        m_game.m_held = held;
        m_unmapped = m_game;
    }

private:
    vor::PadState m_game{};
    vor::PadState m_unmapped{};
    vor::PadState m_system{};
};

// The whole path from the input slot through the logic sequence to the character, where the other
// tests set command bits or call one update. Control mode, "$hud", skills and the lock-on selector
// are shared, so each is put back or given up by the end.
TEST(Controller, ThePadControllerRunsOnThePlayersInput) {
    CtrlSkills skills;
    GetItemData()->m_skillLearned[24] = 0;
    CtrlHud hud(1);
    const int32_t savedMode = GetOptionControlMode();
    SetOptionControlMode(1);  // lock-on toggles
    // The option for the pad layout moves this command to another shoulder button. Reading it
    // keeps the test valid under either setting.
    const uint32_t decide = GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1;
    CtrlSetFrameTime(kCtrlFrame);
    CtrlPadSlot slot;
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    TAcrEntity* e = heroine->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    e->SetControlPhase(CONTROL_PAD);
    // Runs n frames with the same buttons. The slot is filled again before each one, so the press
    // edge lasts a single frame however long the button is held.
    auto frames = [&](uint32_t held, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            slot.Hold(held);
            e->RunLogicSequence();
        }
    };

    // The sub-weapon button, held through the slot, charges.
    frames(vor::PAD_CIRCLE, 60);
    EXPECT_TRUE(ctrl->IsSubButtonHeld());
    // The holds add up to 60, 150 and 210 frames, which fall into levels 0, 1 and 2. The charge
    // goes on across the separate calls because the button is not let go between them.
    EXPECT_EQ(ctrl->GetChargeLevel(), 0);
    frames(vor::PAD_CIRCLE, 90);
    EXPECT_EQ(ctrl->GetChargeLevel(), 1);
    frames(vor::PAD_CIRCLE, 60);
    EXPECT_EQ(ctrl->GetChargeLevel(), 2);
    frames(0, 1);
    EXPECT_FALSE(ctrl->IsSubButtonHeld());
    EXPECT_TRUE(ctrl->IsSubButtonReleased());

    // Lock-on toggles with the decide button; switched on it takes the best
    // candidate, and it drops by itself without a target.
    static TAcrEntity* s_candidate = nullptr;
    // The selector below is a lambda without captures, so it can reach the enemy just through a
    // static. It is set here on each run, since a static's initializer runs once.
    s_candidate = enemy->GetEntity();
    SetLockOnSelector([](TAcrCoreChara*, float, LockOnCandidates* out) {
        out->m_entities[0] = s_candidate;
        out->m_count = 1;
    });
    TAcrState* state = e->GetState();
    frames(decide, 1);
    EXPECT_TRUE(ctrl->IsLockOn());
    EXPECT_EQ(ctrl->GetTarget(), enemy->GetEntity());
    EXPECT_TRUE(state->IsLockOnHold()) << "the press asks for the next target";
    // Frames without the button leave the lock on, so it is the press that switches it and not the
    // holding.
    frames(0, 3);
    EXPECT_TRUE(ctrl->IsLockOn());
    EXPECT_FALSE(state->IsLockOnHold());
    frames(decide, 1);
    EXPECT_FALSE(ctrl->IsLockOn());
    // A frame without the button is needed here. Decide held straight on would give no new press
    // edge, and the lock would not come back.
    frames(0, 1);
    frames(decide, 1);
    EXPECT_TRUE(ctrl->IsLockOn());
    // No button is pressed in the frame that follows, so the lock can go just because the target
    // is missing.
    ctrl->SetTarget(nullptr);
    frames(0, 1);
    EXPECT_FALSE(ctrl->IsLockOn());
    // The selector is shared by the process and still points at this test's enemy, so it is taken
    // out before the test ends.
    SetLockOnSelector(nullptr);

    // R2 held long raises the partner command; on the ground its release
    // lowers it again.
    frames(vor::PAD_R2, 30);
    EXPECT_TRUE(state->IsPartnerCommandBit());
    frames(0, 1);
    EXPECT_FALSE(state->IsPartnerCommandBit());
    frames(vor::PAD_R2, 30);
    state->SetFlag(STATE_FLAG_AIRBORNE, true);
    frames(0, 1);
    EXPECT_TRUE(state->IsPartnerCommandBit()) << "kept in the air";
    // The button is already up, so no new release happens after landing. The command is lowered by
    // an ordinary frame on the ground.
    state->SetFlag(STATE_FLAG_AIRBORNE, false);
    frames(0, 1);
    EXPECT_FALSE(state->IsPartnerCommandBit());

    // Out of game control the pad is reset every frame.
    {
        CtrlHud off(0);
        // The outer scope had the same button charging. With "$hud" at 0 it is not even seen as
        // held.
        frames(vor::PAD_CIRCLE, 5);
        EXPECT_FALSE(ctrl->IsSubButtonHeld());
        // Only what an idle pad evaluates to: the neutral direction (84) and
        // "not circle and triangle together" (101).
        for (int32_t bit = 1; bit < PAD_COMMAND_BITS; ++bit)
            EXPECT_EQ(ctrl->IsCommand(bit), bit == 84 || bit == 101) << bit;
    }
    SetOptionControlMode(savedMode);
}

// Places enemies around a heroine at the origin who faces along z and runs one pad update. That
// makes two searches: a near one for the front target and a longer, narrower one for the aim
// target.
TEST(Controller, TheFrontAndAimTargetsAreTheNearestEnemiesInFront) {
    struct Foe {
        float m_x, m_y, m_z;
    };
    struct {
        std::vector<Foe> m_foes;  // in the order of the actors
        // In rows four and five the same two enemies appear in either order, and the first one
        // wins both times: a later one has to be nearer without being less central. The result can
        // therefore depend on the order of the actors.
        int32_t m_front;          // index, -1 none
        int32_t m_aim;
    } cases[] = {
        {{{0, 0, -100}}, -1, -1},                        // straight behind
        {{{0, 0, 300}}, 0, 0},
        {{{0, 0, 2000}, {0, 0, 300}}, 1, 1},             // a nearer one later replaces the far one
        {{{0, 0, 300}, {100, 0, 150}}, 0, 0},            // nearer but less central: no
        {{{100, 0, 150}, {0, 0, 300}}, 0, 0},            // more central but farther: no
        {{{0, 300, 200}}, 0, 0},
        {{{0, 700, 200}}, 0, -1},                        // too high for the far search
        {{{300, 0, 100}}, 0, -1},                        // wide of the far cone: near only
        {{{300, 0, 300}}, -1, 0},                        // beyond the near reach
        {{{0, 0, 3600}}, -1, -1},
    };
    CtrlAsset asset(1);
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
        const auto& c = cases[n];
        vor::Task actors;
        TActor* heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER).release();
        // The task tree holds the actors in this test, so the unique_ptr gives them up with
        // release(). They are entered under ACTOR_LIVE_ID.
        actors.AddChild(heroine, ACTOR_LIVE_ID);
        std::vector<TAcrEntity*> foes;
        for (const Foe& f : c.m_foes) {
            TActor* enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY).release();
            actors.AddChild(enemy, ACTOR_LIVE_ID);
            EXPECT_TRUE(CtrlSend(enemy, "ATN_SHOW"));
            enemy->GetEntity()->SetAlternateLook(true);  // as the sample enemies' records ask
            enemy->GetEntity()->SetControlPhase(CONTROL_AI);  // as a stage starts them
            enemy->GetEntity()->GetPhysics()->SetPosition(f.m_x, f.m_y, f.m_z);
            foes.push_back(enemy->GetEntity());
        }
        // Set after the enemies are placed, so that the one update below already finds them in
        // position.
        heroine->GetEntity()->SetControlPhase(CONTROL_PAD);
        TActorCtrlPad* pad = PlayerCtrlOf(heroine)->GetPadCtrl();
        pad->UpdateNormal();
        EXPECT_EQ(pad->GetFrontTarget(), c.m_front < 0 ? nullptr : foes[c.m_front]) << "case " << n;
        EXPECT_EQ(pad->GetAimTarget(), c.m_aim < 0 ? nullptr : foes[c.m_aim]) << "case " << n;
        if (!foes.empty()) {
            // An enemy out of the collision pass is no candidate.
            foes[0]->SetControlPhase(CONTROL_HOLDED);
            pad->UpdateNormal();
            // With more than one enemy the next best may take the place of the held one, so null
            // is certain just for the single ones.
            if (c.m_foes.size() == 1) {
                EXPECT_EQ(pad->GetFrontTarget(), nullptr) << "case " << n;
            }
        }
    }
}

// A partner searches only while a twin combination runs, yet stays on the
// field after it: the enemies that search found may be deleted since, and
// what she keeps of them then reads null.
TEST(Controller, APartnersFrontTargetAndSquashCandidateGoWithTheirEnemy) {
    // Finds an enemy in a short combination, deletes it and asks again. The partner does not
    // search any more, so no later search could replace the old pointers; they have to be given up
    // by themselves.
    CtrlAsset asset(1);
    vor::Task actors;
    TActor* heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER).release();
    actors.AddChild(heroine, ACTOR_LIVE_ID);
    TActor* enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY).release();
    actors.AddChild(enemy, ACTOR_LIVE_ID);
    ASSERT_TRUE(CtrlSend(enemy, "ATN_SHOW"));
    enemy->GetEntity()->SetAlternateLook(true);  // as the sample enemies' records ask
    enemy->GetEntity()->SetControlPhase(CONTROL_AI);
    enemy->GetEntity()->GetPhysics()->SetPosition(0.0f, 0.0f, 300.0f);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine);
    ctrl->SwitchToPartner();
    TPlayerPartner* partner = ctrl->GetPartner();
    {
        // One update inside this scope is enough for the search. When the scope closes, the
        // combination is over but the target found is still there, as the next check confirms.
        TTwinCombination twin;
        partner->UpdateNormal();
    }
    ASSERT_EQ(ctrl->GetFrontTarget(), enemy->GetEntity());
    ctrl->SetSquashCandidate(enemy->GetEntity());
    ASSERT_EQ(ctrl->GetSquashCandidate(), enemy->GetEntity());
    ASSERT_TRUE(ctrl->CanSquash());

    // Taken out of the task tree before the delete, so that the parent task is not left with a
    // dead child.
    enemy->Unlink();
    delete enemy;
    partner->UpdateNormal();  // the combination is over: no search
    EXPECT_EQ(ctrl->GetFrontTarget(), nullptr);
    EXPECT_EQ(ctrl->GetSquashCandidate(), nullptr);
    EXPECT_FALSE(ctrl->CanSquash());
}

// A handle is a pointer to the place that holds the actor. SetTargetByHandle sets the target and
// then answers whether it is a good one, so a false answer does not mean that the target stayed as
// it was.
TEST(Controller, TargetsByHandleAndWhoCanBeTargeted) {
    CtrlAsset asset(1);
    std::unique_ptr<TActor> heroine = CtrlBuild(asset.m_asset, ENTITY_PLAYER);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    CtrlAsset bare(-1);
    std::unique_ptr<TActor> cast = CtrlBuild(bare.m_asset, ENTITY_CAST);
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(heroine.get());
    ctrl->SwitchToAI();
    TActorCtrlAI* ai = ctrl->GetAI();
    TActorCtrlAI* foeAI = PlayerCtrlOf(enemy.get())->GetAI();
    TActor** foeHandle = foeAI->GetHandle();
    ASSERT_NE(foeHandle, nullptr);
    EXPECT_EQ(*foeHandle, enemy.get());
    // The AI inside has a handle already, but the outer controller asks its active child, which is
    // still the null controller.
    EXPECT_EQ(PlayerCtrlOf(enemy.get())->GetHandle(), nullptr) << "a never-switched controller has no handle";

    EXPECT_FALSE(ai->SetTargetByHandle(foeHandle)) << "its controller answers with no handle yet";
    EXPECT_EQ(ctrl->GetTarget(), enemy->GetEntity());
    // A null handle is the way to drop a target: it answers false and clears the one set just
    // before.
    EXPECT_FALSE(ai->SetTargetByHandle(nullptr));
    EXPECT_EQ(ctrl->GetTarget(), nullptr);
    // Now the enemy's outer controller has an active child with a handle. This is the one thing
    // that changed, and the same call that failed above succeeds.
    PlayerCtrlOf(enemy.get())->SwitchToAI();
    EXPECT_TRUE(ai->SetTargetByHandle(foeHandle));
    EXPECT_EQ(ai->GetAITarget(), enemy->GetEntity());
    enemy->GetEntity()->GetState()->SetDead(true);
    EXPECT_FALSE(ai->SetTargetByHandle(foeHandle)) << "dead";
    EXPECT_EQ(ctrl->GetTarget(), enemy->GetEntity()) << "the target is still given to the mark";

    // Hit groups 2, 3, 8, 9 and 10 can be targeted while alive.
    std::unique_ptr<TActor> other = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    EXPECT_EQ(other->GetEntity()->GetHitGroup(), 2);
    EXPECT_TRUE(ai->IsTargetable(other->GetEntity()));
    EXPECT_FALSE(ai->IsTargetable(enemy->GetEntity())) << "dead";
    EXPECT_FALSE(ai->IsTargetable(cast->GetEntity())) << "no hit group";
    EXPECT_FALSE(ai->IsTargetable(nullptr));
    // The very enemy that the AI has just accepted, so the refusal comes from the null controller
    // and not from the enemy.
    EXPECT_FALSE(TActorCtrlPlayer::GetNullCtrl()->IsTargetable(other->GetEntity()));
}

// Runs the full logic sequence and reads from each controller's own state whether it was run. The
// AI needs two sequences before it rests, one for its set-up and one for its first step.
TEST(Controller, OnlyTheActiveControllerRunsInTheLogicSequence) {
    CtrlSetFrameTime(kCtrlFrame);
    CtrlAsset asset(1);
    std::unique_ptr<TActor> enemy = CtrlBuild(asset.m_asset, ENTITY_ENEMY);
    TAcrEntity* e = enemy->GetEntity();
    TActorCtrlPlayer* ctrl = PlayerCtrlOf(enemy.get());
    EXPECT_TRUE(CtrlSend(enemy.get(), "ATN_AI"));
    e->RunLogicSequence();  // the AI's first run is its set-up
    EXPECT_EQ(ctrl->GetAI()->GetOwnChara(), e);
    EXPECT_FALSE(ctrl->GetAI()->IsResting());
    e->RunLogicSequence();
    EXPECT_TRUE(ctrl->GetAI()->IsResting()) << "its first step starts a pause";
    // The suspension bit is masked out, since the pad is suspended here. What is left must be the
    // state a task has before its first run.
    EXPECT_EQ(ctrl->GetPadCtrl()->vor::Task::GetState() & ~vor::TASK_SUSPENDED, vor::TASK_CREATED)
        << "the pad never ran";

    // Switched to the pad, the AI stops where it was.
    EXPECT_TRUE(CtrlSend(enemy.get(), "ATN_PAD"));
    // Set on the AI directly while the pad drives. An AI update would clear this mode and raise
    // the block, so both left untouched after two sequences show that it did not run.
    ctrl->GetAI()->SetMode(2);
    e->RunLogicSequence();
    e->RunLogicSequence();
    EXPECT_EQ(ctrl->GetAI()->GetMode(), 2) << "a suspended AI clears no mode";
    EXPECT_FALSE(ctrl->GetAI()->IsBlocked());
}

}  // namespace
