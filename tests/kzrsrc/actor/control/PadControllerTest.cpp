// The player's pad controller driven frame by frame from recorded input:
// what it tells the gameplay camera (the point followed, ground and guard
// flags, the view reset on a tap of R3), how lock-on follows the decide
// button, and which enemy is marked as the heroine's target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "AcnLine.h"
#include "ActorTypes.h"
#include "AcnManager.h"
#include "TAcrAction.h"
#include "CameraEffects.h"
#include "TAcrEntity.h"
#include "CustomData.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "AcrMark.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "OptionSettings.h"
#include "../PadLog.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TPlayerCtrl.h"
#include "Task.h"

namespace {

using padlog::PadHold;
using padlog::PadLog;
using padlog::operator+;

constexpr float kPadTraceFrame = 1.0f / 60.0f;

// The heroine's kind: body row, and row 87 whose cell 1 is her height, an
// integer as the sample heroines write it.
const char* const kPadTraceHeroine =
    "chunk Param\nrecord Param\nrow 0 40 170 1 1\nrow 87 0 160\n";
const char* const kPadTraceEnemy = "chunk Param\nrecord Param\nrow 0 40 170 2 5\n";

// The lock-on candidates the test hands out, best first.
std::vector<TAcrEntity*> g_padTraceCandidates;

void PadTraceSelector(TAcrCoreChara*, float nearRange, LockOnCandidates* out) {
    EXPECT_EQ(nearRange, 1000.0f);
    out->m_count = static_cast<int32_t>(std::min<size_t>(g_padTraceCandidates.size(), LockOnCandidates::SLOTS));
    for (int32_t i = 0; i < out->m_count; ++i) out->m_entities[i] = g_padTraceCandidates[size_t(i)];
}

// What the pad controller has said by the end of one frame.
struct PadTraceFrame {
    bool m_lockOn;
    bool m_lockHold;
    TAcrCoreChara* m_target;
    float m_focus[3];
    uint8_t m_playerFlag;
    uint8_t m_guardFlag;
    int32_t m_fastBlend;
};

// A stage in miniature: the party's first heroine under the player's pad,
// enemies with spawn records, a live gameplay camera, "$hud" 1 and the
// player's pad slot fed from a log.
class PadTrace : public ::testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            m_savedParty[i] = handle.Get();
            handle.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
        m_savedHud = VariableHandle("$hud").Get();
        VariableHandle("$hud").Set(1);
        m_savedControlMode = GetOptionControlMode();
        vor::Task clock;
        clock.RunRoot(kPadTraceFrame);
        m_camera = std::make_unique<CGameCamera>(nullptr);
        m_actors = std::make_unique<vor::Task>();
        m_heroine = Make(ENTITY_PLAYER, kPadTraceHeroine, CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName(),
                         CGameControl::GetPartyStatus(0));
        m_heroine->SetControlPhase(CONTROL_PAD);
        m_ctrl = static_cast<TActorCtrlPlayer*>(m_heroine->GetCtrl());
        g_padTraceCandidates.clear();
        SetLockOnSelector(&PadTraceSelector);
        ASSERT_EQ(CGroupChara::GetCurrentPlayer(), m_heroine);
    }
    void TearDown() override {
        SetLockOnSelector(nullptr);
        g_padTraceCandidates.clear();
        m_actors.reset();
        m_assets.clear();
        m_camera.reset();
        SetOptionControlMode(m_savedControlMode);
        VariableHandle("$hud").Set(m_savedHud);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle handle("$player1");
            handle.Advance(i);
            handle.Set(m_savedParty[i]);
        }
        CGameControl::InitParty();
    }

    // A heroine is bound to her party slot's status record.
    TAcrCoreChara* Make(int32_t code, const char* text, const char* name, PlayerStatus* status = nullptr) {
        CHash& assetName = *m_names.emplace_back(std::make_unique<CHash>(name));
        std::vector<uint8_t>& bytes = m_bytes.emplace_back();
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &bytes, &error)) << error;
        CAssetEntryParam param;
        param.m_name = &assetName;
        CAcrAsset* asset = m_assets.emplace_back(std::make_unique<CAcrAsset>(param)).get();
        EXPECT_TRUE(asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
        CActorEntryParam entry;
        entry.m_asset = asset;
        entry.m_typeCode = code;
        entry.m_typeFromData = 0;
        auto* actor = new TActor;
        actor->Build(assetName, entry);
        m_actors->AddChild(actor, ACTOR_LIVE_ID);
        auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
        if (status != nullptr) chara->GetState()->BindPlayerStatus(status);
        if (chara->GetState() != nullptr) chara->GetState()->SetSwitchedOut(false);
        chara->RequestShow();
        return chara;
    }
    TAcrCoreChara* Enemy(float x, float z) {
        TAcrCoreChara* enemy = Make(ENTITY_ENEMY, kPadTraceEnemy, "pad_trace_enemy");
        enemy->SetSpawnRecord(m_records.emplace_back(std::make_unique<EnemySpawnRecord>()).get());
        enemy->GetPhysics()->SetPosition(x, 0.0f, z);
        enemy->SetControlPhase(CONTROL_AI);
        return enemy;
    }
    // The decide button of the pad layout in force.
    static uint32_t Decide() { return GetOptionPadLayout() != 0 ? vor::PAD_L1 : vor::PAD_R1; }
    // Plays the log, one logic sequence per frame, and notes each frame;
    // before each frame the action data's part (a turn-rate request, ...).
    std::vector<PadTraceFrame> Play(const PadLog& log, const std::function<void()>& before = {}) {
        std::vector<PadTraceFrame> trace;
        for (const padlog::PadLogFrame& f : log) {
            m_slot.Apply(f);
            if (before) before();
            m_heroine->RunLogicSequence();
            PadTraceFrame t{};
            t.m_lockOn = m_ctrl->IsLockOn();
            t.m_lockHold = m_heroine->GetState()->IsLockOnHold();
            t.m_target = m_ctrl->GetTarget();
            if (m_camera != nullptr) {
                const CameraState& camera = m_camera->GetState();
                t.m_focus[0] = camera.m_current.m_focus.getX();
                t.m_focus[1] = camera.m_current.m_focus.getY();
                t.m_focus[2] = camera.m_current.m_focus.getZ();
                t.m_playerFlag = camera.m_current.m_playerFlag;
                t.m_guardFlag = m_camera->GetGuardFlag();
                t.m_fastBlend = camera.m_fastBlend;
            }
            trace.push_back(t);
        }
        return trace;
    }

    padlog::PadLogPlayer m_slot;
    std::unique_ptr<CGameCamera> m_camera;
    std::unique_ptr<vor::Task> m_actors;
    std::vector<std::unique_ptr<CHash>> m_names;
    std::vector<std::vector<uint8_t>> m_bytes;
    std::vector<std::unique_ptr<CAcrAsset>> m_assets;
    std::vector<std::unique_ptr<EnemySpawnRecord>> m_records;
    TAcrCoreChara* m_heroine = nullptr;
    TActorCtrlPlayer* m_ctrl = nullptr;
    int32_t m_savedParty[4] = {};
    int32_t m_savedHud = 0;
    int32_t m_savedControlMode = 0;
};

TEST_F(PadTrace, TheCameraFollowsHerBodyCentreAndHearsGroundAndGuard) {
    m_heroine->GetActor()->SetPosition(120.0f, 40.0f, -300.0f);
    std::vector<PadTraceFrame> trace = Play(PadHold(0, 2));
    // Raised by half of her height cell.
    EXPECT_FLOAT_EQ(trace.back().m_focus[0], 120.0f);
    EXPECT_FLOAT_EQ(trace.back().m_focus[1], 40.0f + 80.0f);
    EXPECT_FLOAT_EQ(trace.back().m_focus[2], -300.0f);
    EXPECT_EQ(trace.back().m_playerFlag, 1) << "on the ground";
    EXPECT_EQ(trace.back().m_guardFlag, 0) << "no guard row in her action";
    m_heroine->GetState()->SetFlag(STATE_FLAG_AIRBORNE, true);
    m_heroine->GetActor()->SetPosition(120.0f, 90.0f, -300.0f);
    trace = Play(PadHold(0, 1));
    EXPECT_EQ(trace.back().m_playerFlag, 0) << "in the air";
    EXPECT_FLOAT_EQ(trace.back().m_focus[1], 90.0f + 80.0f);

    // Out of game control she still tells the camera where she is.
    VariableHandle("$hud").Set(0);
    m_heroine->GetActor()->SetPosition(0.0f, 0.0f, 0.0f);
    trace = Play(PadHold(0, 1));
    EXPECT_FLOAT_EQ(trace.back().m_focus[1], 80.0f);
    VariableHandle("$hud").Set(1);

    // Only the party's controlled heroine is followed: her partner under a
    // pad of her own moves nothing.
    TAcrCoreChara* other = Make(ENTITY_PLAYER, kPadTraceHeroine, CCharaRef(CGameControl::GetPartyCharaId(1)).GetActorName(),
                                CGameControl::GetPartyStatus(1));
    other->SetControlPhase(CONTROL_PAD);
    other->GetActor()->SetPosition(999.0f, 0.0f, 0.0f);
    other->RunLogicSequence();
    EXPECT_FLOAT_EQ(m_camera->GetState().m_current.m_focus.getX(), 0.0f);
}

TEST_F(PadTrace, SurroundedTheCameraDrawsBack) {
    static bool s_surrounded = false;
    Play(PadHold(0, 1));  // the components' first run sets them up
    SetSurroundJudge([](TActor*) { return s_surrounded; });
    for (bool surrounded : {true, false, true}) {
        s_surrounded = surrounded;
        Play(PadHold(0, 1));
        EXPECT_EQ(IsSurroundPullEngaged(), surrounded);
    }
    SetSurroundJudge(nullptr);
    Play(PadHold(0, 1));
    EXPECT_FALSE(IsSurroundPullEngaged()) << "no judge: never surrounded";
    // Without a camera the controller says nothing about it.
    s_surrounded = true;
    SetSurroundJudge([](TActor*) { return s_surrounded; });
    m_camera.reset();
    Play(PadHold(0, 1));
    EXPECT_FALSE(IsSurroundPullEngaged());
    SetSurroundJudge(nullptr);
}

TEST_F(PadTrace, ABlockedHeroineKeepsAResetPad) {
    // Circle held as input: it reaches her pad unless she is blocked.
    struct {
        const char* m_what;
        std::function<void(bool)> m_block;
    } blockers[] = {
        {"dead", [this](bool on) { m_heroine->GetState()->SetDead(on); }},
        {"out of game control", [](bool on) { VariableHandle("$hud").Set(on ? 0 : 1); }},
        {"before game control",
         [this](bool on) { on ? m_heroine->BeforeGameControl() : m_heroine->AfterGameControl(); }},
        {"state flag 36", [this](bool on) { m_heroine->GetState()->SetFlag(36, on); }},
    };
    for (const auto& blocker : blockers) {
        Play(PadHold(0, 2));
        blocker.m_block(true);
        Play(PadHold(vor::PAD_CIRCLE, 3));
        EXPECT_FALSE(m_ctrl->IsSubButtonHeld()) << blocker.m_what;
        EXPECT_FALSE(m_ctrl->IsButtonHeld(2)) << blocker.m_what;
        blocker.m_block(false);
        Play(PadHold(vor::PAD_CIRCLE, 3));
        EXPECT_TRUE(m_ctrl->IsSubButtonHeld()) << blocker.m_what << ": unblocked";
    }
}

TEST_F(PadTrace, ATapOfR3StartsTheViewOverWhenItIsLetGo) {
    // Held two seconds it is no tap.
    EXPECT_EQ(Play(PadHold(vor::PAD_R3, 130) + PadHold(0, 2)).back().m_fastBlend, 0);
    const PadLog log = PadHold(0, 3) + PadHold(vor::PAD_R3, 4) + PadHold(0, 3);
    const std::vector<PadTraceFrame> trace = Play(log);
    std::vector<int32_t> reset;
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].m_fastBlend != 0) reset.push_back(static_cast<int32_t>(i));
    ASSERT_FALSE(reset.empty());
    EXPECT_EQ(reset.front(), 7) << "the frame R3 is let go";
    EXPECT_FLOAT_EQ(m_camera->GetState().m_blendProgress, 0.0f) << "a fast reset of the free view blends";
}

TEST_F(PadTrace, LockOnByTheDecideButtonUnderEachOption) {
    TAcrCoreChara* enemy = Enemy(0.0f, 300.0f);
    g_padTraceCandidates = {enemy};
    const uint32_t decide = Decide();
    struct {
        int32_t m_option;
        PadLog m_log;
        std::vector<bool> m_lockOn;
        std::vector<bool> m_hold;  // the request for the next target
    } cases[] = {
        // Held: on while the button is held.
        {0, PadHold(0, 1) + PadHold(decide, 3) + PadHold(0, 2),
         {false, true, true, true, false, false},
         {false, true, false, false, false, false}},
        // Toggled by each press.
        {1, PadHold(decide, 1) + PadHold(0, 2) + PadHold(decide, 2) + PadHold(0, 1),
         {true, true, true, false, false, false},
         {true, false, false, true, false, false}},
        // Any other option leaves it as it was.
        {2, PadHold(decide, 2) + PadHold(0, 1), {false, false, false}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SetOptionControlMode(c.m_option);
        m_ctrl->SetLockOn(false);
        m_ctrl->SetTarget(enemy);
        const std::vector<PadTraceFrame> trace = Play(c.m_log);
        ASSERT_EQ(trace.size(), c.m_lockOn.size());
        for (size_t i = 0; i < trace.size(); ++i) {
            EXPECT_EQ(trace[i].m_lockOn, c.m_lockOn[i]) << "option " << c.m_option << " frame " << i;
            EXPECT_EQ(trace[i].m_lockHold, c.m_hold[i]) << "option " << c.m_option << " frame " << i;
        }
    }
    // Toggled on, a lost target drops lock-on by itself.
    SetOptionControlMode(1);
    g_padTraceCandidates.clear();
    m_ctrl->SetLockOn(true);
    m_ctrl->SetTarget(nullptr);
    EXPECT_FALSE(Play(PadHold(0, 1)).back().m_lockOn);
}

TEST_F(PadTrace, TheLockOnTargetComesFromTheCandidatesAndMovesOnWhenAsked) {
    SetOptionControlMode(1);  // toggled
    TAcrCoreChara* a = Enemy(0.0f, 300.0f);
    TAcrCoreChara* b = Enemy(100.0f, 300.0f);
    TAcrCoreChara* c = Enemy(-100.0f, 300.0f);
    CAcrMark* mark = m_heroine->GetMark();
    const PadLog tapL3 = PadHold(vor::PAD_L3, 2) + PadHold(0, 1);
    struct {
        const char* m_what;
        std::vector<TAcrEntity*> m_candidates;
        PadLog m_log;
        TAcrCoreChara* m_target;
        TAcrCoreChara* m_shown;  // in the focus mark
    } steps[] = {
        {"lock-on off: no target, the best one shown", {a, b, c}, PadHold(0, 2), nullptr, a},
        {"locked on: the best one", {a, b, c}, PadHold(Decide(), 1) + PadHold(0, 1), a, a},
        {"kept while nothing asks", {c, b, a}, PadHold(0, 3), a, a},
        {"L3 asks for the next: the first after it that is not the old one", {a, b, c}, tapL3, b, b},
        {"asked again with the old one best", {b, a, c}, tapL3, a, a},
        {"the old one further down: the best", {c, a, b}, tapL3, c, c},
        {"a single candidate stays", {c}, tapL3, c, c},
        {"no candidate: no target", {}, tapL3, nullptr, nullptr},
    };
    for (const auto& step : steps) {
        g_padTraceCandidates = step.m_candidates;
        const std::vector<PadTraceFrame> trace = Play(step.m_log);
        EXPECT_EQ(trace.back().m_target, step.m_target) << step.m_what;
        EXPECT_EQ(mark->GetSelection(), step.m_shown) << step.m_what;
    }
    EXPECT_TRUE(m_ctrl->IsLockOn());
    Play(PadHold(0, 1));
    EXPECT_FALSE(m_ctrl->IsLockOn()) << "toggled on without a target it drops on the next frame";
    // Out of lock-on the target goes at once.
    g_padTraceCandidates = {a};
    Play(PadHold(Decide(), 1) + PadHold(0, 1));
    EXPECT_EQ(m_ctrl->GetTarget(), a);
    Play(PadHold(Decide(), 1) + PadHold(0, 1));
    EXPECT_FALSE(m_ctrl->IsLockOn());
    EXPECT_EQ(m_ctrl->GetTarget(), nullptr);
    EXPECT_EQ(static_cast<const EnemySpawnRecord*>(a->GetSpawnRecord())->m_targeted, 0);
}

TEST_F(PadTrace, TheControlledHeroinesTargetIsMarkedOnItsSpawnRecord) {
    TAcrCoreChara* first = Enemy(0.0f, 300.0f);
    TAcrCoreChara* second = Enemy(100.0f, 300.0f);
    auto targeted = [](TAcrCoreChara* enemy) {
        return static_cast<const EnemySpawnRecord*>(enemy->GetSpawnRecord())->m_targeted;
    };
    m_ctrl->SwitchToPad();
    m_ctrl->SetTarget(first);
    EXPECT_EQ(targeted(first), 1);
    EXPECT_TRUE(first->IsPulsing()) << "the target pulses";
    m_ctrl->SetTarget(second);
    EXPECT_EQ(targeted(first), 0);
    EXPECT_EQ(targeted(second), 1);
    EXPECT_FALSE(first->IsPulsing());
    EXPECT_TRUE(second->IsPulsing());
    m_ctrl->SetTarget(nullptr);
    EXPECT_EQ(targeted(second), 0);
    EXPECT_FALSE(second->IsPulsing());

    // A partner marks nothing.
    TAcrCoreChara* other = Make(ENTITY_PLAYER, kPadTraceHeroine, CCharaRef(CGameControl::GetPartyCharaId(1)).GetActorName(),
                                CGameControl::GetPartyStatus(1));
    auto* otherCtrl = static_cast<TActorCtrlPlayer*>(other->GetCtrl());
    otherCtrl->SwitchToPad();
    otherCtrl->SetTarget(first);
    EXPECT_EQ(otherCtrl->GetTarget(), first);
    EXPECT_EQ(targeted(first), 0);
    EXPECT_FALSE(first->IsPulsing());
}

TEST_F(PadTrace, OnTheGroundTurningToTheStickEveryTiltIsAhead) {
    // Lock-on off, turn rate above 0: whichever way the stick leans, both
    // direction codes are 8 and the command "ahead" (87) is set.
    SetOptionControlMode(0);
    const auto turning = [this] { m_ctrl->SetTurnRate(0.5f); };
    const float tilts[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (const auto& tilt : tilts) {
        Play(PadHold(0, 2) + PadHold(0, 12, tilt[0], tilt[1]), turning);
        CActorPad* pad = m_ctrl->GetPadCtrl()->GetPad();
        EXPECT_EQ(pad->m_direction[0], 8) << tilt[0] << " " << tilt[1];
        EXPECT_EQ(pad->m_direction[1], 8) << tilt[0] << " " << tilt[1];
        EXPECT_TRUE(m_ctrl->IsCommand(87)) << tilt[0] << " " << tilt[1];
    }
    // Without a turn the relative code is the stick's own direction in her
    // frame: she faces the camera, so the screen's left is her right.
    Play(PadHold(0, 12, -1.0f, 0.0f));
    EXPECT_EQ(m_ctrl->GetPadCtrl()->GetPad()->m_direction[0], 4);
    EXPECT_EQ(m_ctrl->GetPadCtrl()->GetPad()->m_direction[1], 6);
    EXPECT_FALSE(m_ctrl->IsCommand(87));
    EXPECT_TRUE(m_ctrl->IsCommand(85));
}

TEST_F(PadTrace, TheMoveLineMovesHerAsFarAsTheStickLeans) {
    // Forward 12 and sideways 3 a frame at full lean in frames 5 to 20; the
    // hop takes off at 300.
    const std::string kind = std::string(kPadTraceHeroine) +
                             "chunk Action\nrecord run\nrow move 5 20 3.0 0 12.0\n"
                             "record hop\nrow move 0 0 0 300.0 0\n";
    TAcrCoreChara* heroine = Make(ENTITY_PLAYER, kind.c_str(), "pad_trace_runner");
    heroine->SetControlPhase(CONTROL_PAD);
    TAcrModel* model = heroine->GetModel();
    ASSERT_NE(model, nullptr);
    CAcnManager* data = nullptr;
    ASSERT_TRUE(heroine->GetActData(&data));
    AcnActionRecord* run = nullptr;
    AcnActionRecord* hop = nullptr;
    ASSERT_TRUE(data->FindAction(vor::CalcNameHash("run"), &run));
    ASSERT_TRUE(data->FindAction(vor::CalcNameHash("hop"), &hop));
    ASSERT_EQ(run->m_lists[ACN_LIST_FRAME].size(), 1u);
    const CAcnLine* line = run->m_lists[ACN_LIST_FRAME][0];
    const float k = model->GetOffsetMoveScale();
    TAcrCtrl* ctrl = heroine->GetCtrl();
    ASSERT_TRUE(ctrl->IsPadCtrl());
    struct {
        float m_tilt;
        float m_frame;  // the frame the step reaches from one before
        bool m_dodge;
        bool m_airborne;
        float m_forward;
        float m_rate;  // the motion rate afterwards; 0: unchanged
    } cases[] = {
        {1.0f, 10.0f, false, false, 12.0f, 1.0f},
        {0.5f, 10.0f, false, false, 6.0f, 0.7f},
        {0.0f, 10.0f, false, false, 0.0f, 0.4f},
        {0.0f, 10.0f, true, false, 0.0f, 0.05f},
        {0.2f, 10.0f, true, false, 2.4f, 0.2f / 0.4f * 0.95f + 0.05f},
        {1.0f, 10.0f, false, true, 12.0f, 0.0f},  // in the air the motion keeps its rate
        {1.0f, 4.0f, false, false, 0.0f, 0.0f},   // before the window
        {1.0f, 22.0f, false, false, 0.0f, 0.0f},  // after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_tilt) + " at " + std::to_string(c.m_frame));
        // Leaning back counts as much as leaning forward.
        static_cast<TActorCtrlPlayer*>(ctrl)->GetPadCtrl()->GetPad()->SetFrameStick(0.0f, c.m_tilt, 0.0f);
        heroine->GetState()->SetDodgeBit(c.m_dodge);
        heroine->GetState()->SetFlag(STATE_FLAG_AIRBORNE, c.m_airborne);
        heroine->GetState()->SetMotionRate(7.0f);
        model->ClearMoveRequests();
        AcnRunContext context;
        context.Clear();
        context.m_action = run;
        context.m_entity = heroine;
        context.m_prevFrame = c.m_frame - 1.0f;
        context.m_frame = c.m_frame;
        EXPECT_FALSE(line->OnFrame(run, &context));
        EXPECT_NEAR(model->GetForwardMove(), k * c.m_forward, 1e-4f);
        EXPECT_NEAR(model->GetSideMove(), 0.0f, 1e-6f) << "the pad leans her forward only";
        EXPECT_NEAR(heroine->GetState()->GetMotionRate(), c.m_rate != 0.0f ? c.m_rate : 7.0f, 1e-4f);
    }
    heroine->GetState()->SetFlag(STATE_FLAG_AIRBORNE, false);
    // The take-off speed is given as the action begins.
    AcnRunContext context;
    context.Clear();
    context.m_action = hop;
    context.m_entity = heroine;
    for (const CAcnLine* begin : hop->m_lists[ACN_LIST_BEGIN]) EXPECT_FALSE(begin->OnBegin(hop, &context));
    EXPECT_FLOAT_EQ(heroine->GetPhysics()->GetVerticalVelocity(), 300.0f * k);
}

}  // namespace
