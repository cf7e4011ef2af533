// The state ids that move a character: stops (124, 290), the landing of
// 139, closing in on the squash candidate (95), the launch at the marked
// target (134) and the grab of the first attack row (93), on characters
// placed in the hit arena.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "AcnLine.h"
#include "AcnManager.h"
#include "AcrMark.h"
#include "../HitArena.h"
#include "ScriptVariables.h"
#include "StateHandlers.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrStrategy.h"

namespace {

// Every state change of the test in one action "act"; a grab action whose
// first attack row hits in frames 0 to 30 with damage 5.
std::string MoverText() {
    // Action "act" carries one state change row per id, so Line can pick a handler by id alone.
    // The tests call the handlers on those rows themselves; only the grab test also starts its
    // action by a request.
    return HitArenaParam(40, 170, 1, 5, {1}) +
           "chunk Action\nrecord act\nrow statechange 0 124\nrow statechange 0 290\nrow statechange 0 95\n"
           "row statechange 0 139\nrow statechange 0 134\n"
           "record grab\nrow anime grab - 1.0|1.0 1 0\n" +
           HitArenaRow(1, {{0, "0"}, {1, "30"}, {2, "1"}, {10, "1"}, {11, "5.0"}, {15, "2"}, {17, "1.0"}}) +
           "row statechange 0 93\n";
}

// Drives one state change row by hand, without running an action. A test places a character,
// fetches the row with Line, then calls OnBegin, OnFrame and OnEnd, each with a context built by
// Context. Line has to come first, because both the handler calls and Context use the record it
// leaves in m_record.
class MovementHandlerFixture : public testing::Test {
protected:
    void SetUp() override {
        // The value of $hud is kept before it is overwritten, so TearDown can put it back and the
        // 1 set here does not outlast the test.
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
    }
    void TearDown() override { m_hud.Set(m_savedHud); }

    // The state change line of id in the action.
    const CAcnLine* Line(const char* action, int32_t id) {
        m_record = nullptr;
        EXPECT_TRUE(m_kind.GetData()->FindAction(vor::CalcNameHash(action), &m_record));
        for (const CAcnLine* line : m_record->m_lists[ACN_LIST_ALL]) {
            // The list mixes row types: "grab" also has an anime row and an attack row. The cast
            // gives null for those, so only state changes are compared by id, and the first match
            // wins.
            const auto* change = dynamic_cast<const CAcnLineStateChange*>(line);
            if (change != nullptr && change->GetStateId() == id) return line;
        }
        ADD_FAILURE() << "no state change " << id;
        return nullptr;
    }
    // Refills the one m_context member and returns its address, so a result holds only until the
    // next call. The two frames describe one step: (23, 24) is the step that arrives at frame 24.
    AcnRunContext* Context(TAcrCoreChara* chara, float prev, float frame) {
        m_context = AcnRunContext{};
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        m_context.m_prevFrame = prev;
        m_context.m_frame = frame;
        return &m_context;
    }
    static TActorCast* Cast(TAcrCoreChara* chara) { return dynamic_cast<TActorCast*>(chara->GetModel()); }

    // Declared before the arena, so it is destroyed after it and outlives the characters placed
    // from it.
    HitArenaKind m_kind{"mover_kind", MoverText()};
    HitArena m_arena{true};
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST_F(MovementHandlerFixture, StopsEndTheBrakeTheApproachAndTheJumpGrace) {
    for (int32_t id : {124, 290, 95, 134}) {
        SCOPED_TRACE(id);
        TAcrCoreChara* chara = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
        TActorCast* model = Cast(chara);
        ASSERT_NE(model, nullptr);
        chara->GetState()->SetAirborne();
        // The brake, the approach and the jump grace are started beforehand, so that each check
        // after OnBegin sees a phase that was ended and not one that had never run.
        model->StartBrake();
        model->StartApproach();
        model->StartJumpGrace();
        ASSERT_TRUE(model->IsBraking());
        const CAcnLine* line = Line("act", id);
        EXPECT_FALSE(line->OnBegin(m_record, Context(chara, 0.0f, 0.0f)));
        EXPECT_FALSE(model->IsBraking());
        // A timer below zero stands for a phase that is not running, which is why the tests
        // compare with zero and not with one exact value.
        EXPECT_LT(model->GetBrakeTimer(), 0.0f);
        if (id == 134) {
            // The launch stops first, then opens its own phase.
            EXPECT_TRUE(model->IsJumpGraceActive());
            EXPECT_NEAR(model->GetJumpGraceTimer(), 0.6666667f, 1e-6f);
        } else {
            // The approach is checked only for the plain stops here. What 134 does with it is
            // covered by the launch tests further down.
            EXPECT_LT(model->GetApproachTimer(), 0.0f);
            EXPECT_FALSE(model->IsJumpGraceActive());
        }
        line->OnEnd(m_record, Context(chara, 1.0f, 2.0f));
    }
}

TEST_F(MovementHandlerFixture, TheLeanEndsWithALandingStep) {
    struct Case {
        bool m_airborne;
        float m_brake;  // half on the ground, full in the air
    };
    // The same steps run once on the ground and once in the air; only the brake left by OnEnd
    // differs, 0.5 against 1.0.
    for (const Case& c : {Case{false, 0.5f}, Case{true, 1.0f}}) {
        SCOPED_TRACE(c.m_airborne);
        TAcrCoreChara* chara = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
        if (c.m_airborne) chara->GetState()->SetAirborne();
        const CAcnLine* line = Line("act", 139);
        line->OnBegin(m_record, Context(chara, 0.0f, 0.0f));
        // OnBegin leaves no brake running, so the value read after OnEnd was set by the end of the
        // state.
        EXPECT_FALSE(Cast(chara)->IsBraking());
        line->OnEnd(m_record, Context(chara, 0.0f, 1.0f));
        EXPECT_EQ(Cast(chara)->GetBrakeTimer(), c.m_brake);
        EXPECT_FALSE(chara->GetState()->CheckFlag(11));
    }
}

// A squash needs a candidate, and none starts while the effect component is
// busy (her recovery running).
TEST_F(MovementHandlerFixture, NoSquashWhileTheEffectComponentIsBusy) {
    TAcrCoreChara* chara = m_arena.Place(m_kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false);
    // The control phase is set before GetCtrl is called, so the controller under test is the one
    // in use under CONTROL_PAD.
    chara->SetControlPhase(CONTROL_PAD);
    TAcrCoreChara* candidate = m_arena.Place(m_kind, 2, 300.0f, 0.0f, 400.0f);
    TAcrCtrl* ctrl = chara->GetCtrl();
    TAcrAcnEffect* effect = chara->GetEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(ctrl->CanSquash()) << "no candidate";
    ctrl->SetSquashCandidate(candidate);
    // This true result is what gives the later false its meaning: with the candidate already set,
    // only the busy effect component can be refusing.
    EXPECT_TRUE(ctrl->CanSquash());
    // The new task starts running at its first run; a second start retriggers it now.
    effect->StartRecovery();
    effect->StartRecovery();
    ASSERT_TRUE(effect->IsBusy());
    EXPECT_FALSE(ctrl->CanSquash());
    effect->EndRecovery();
    ASSERT_FALSE(effect->IsBusy());
    // The candidate is not set again, so it must have survived the recovery.
    EXPECT_TRUE(ctrl->CanSquash());
}

TEST_F(MovementHandlerFixture, ClosingInFacesTheSquashCandidateForTwentyFourFrames) {
    // The pad controller keeps the squash candidate.
    TAcrCoreChara* chara = m_arena.Place(m_kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false);
    chara->SetControlPhase(CONTROL_PAD);
    // The offset (300, 400) makes a 3-4-5 triangle: distance 500 and unit direction (0.6, 0.8),
    // the numbers behind the checks below.
    TAcrCoreChara* candidate = m_arena.Place(m_kind, 2, 300.0f, 0.0f, 400.0f);
    TActorCast* model = Cast(chara);
    TAcrCtrl* ctrl = chara->GetCtrl();
    const CAcnLine* line = Line("act", 95);
    line->OnBegin(m_record, Context(chara, 0.0f, 0.0f));
    EXPECT_EQ(model->GetPushScale(), 0.0f) << "the body no longer pushes or is pushed";

    // Without a candidate nothing turns or moves.
    line->OnFrame(m_record, Context(chara, 0.0f, 1.0f));
    EXPECT_EQ(model->GetForwardMove(), 0.0f);

    ctrl->SetSquashCandidate(candidate);
    ASSERT_EQ(ctrl->GetSquashCandidate(), candidate);
    // Frame 24 still belongs to the window: the step from 23 to 24 turns and moves her, the one
    // from 24 to 25 does neither.
    EXPECT_FALSE(line->OnFrame(m_record, Context(chara, 23.0f, 24.0f)));
    // Angles are measured from +z towards +x, hence atan2(x, z). Here that is about 0.64 radians,
    // or 37 degrees.
    EXPECT_NEAR(ctrl->GetFacingAngle(), std::atan2(0.6f, 0.8f), 1e-5f);
    const float radii = model->GetCollisionRadius() + Cast(candidate)->GetCollisionRadius();
    // The move covers the distance between centres less both radii, so the bodies end up touching.
    // Two radii of 40, for instance, would leave 500 - 80 = 420.
    EXPECT_NEAR(model->GetForwardMove(), 500.0f - radii, 1e-3f) << "the gap left between the bodies";
    // The request just made must be dropped, or it would still be there when the next step is
    // expected to ask for no move.
    model->ClearMoveRequests();

    // Past frame 24 she keeps her angle and does not move.
    ctrl->FaceTo(1.0f);
    line->OnFrame(m_record, Context(chara, 24.0f, 25.0f));
    EXPECT_EQ(ctrl->GetFacingAngle(), 1.0f);
    EXPECT_EQ(model->GetForwardMove(), 0.0f);

    line->OnEnd(m_record, Context(chara, 25.0f, 26.0f));
    EXPECT_EQ(model->GetPushScale(), 1.0f);
}

TEST_F(MovementHandlerFixture, ALaunchWithoutTargetRisesAlongTheFacing) {
    // The heading is a quarter turn, so the facing direction (sin, cos) is (1, 0) and the approach
    // vector must point along +x.
    TAcrCoreChara* chara = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f, 1.5707964f);
    TActorCast* model = Cast(chara);
    const CAcnLine* line = Line("act", 134);
    EXPECT_FALSE(line->OnBegin(m_record, Context(chara, 0.0f, 0.0f)));
    EXPECT_TRUE(chara->GetState()->CheckFlag(STATE_FLAG_LAUNCH));
    // With no target there is no arc to solve, so the launch uses fixed values that can be
    // compared exactly.
    EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), 1100.0f);
    EXPECT_EQ(chara->GetPhysics()->GetGravityScale(), 0.6f);
    float direction[3];
    model->GetApproachVector(direction);
    EXPECT_NEAR(direction[0], 1.0f, 1e-6f);
    EXPECT_NEAR(direction[2], 0.0f, 1e-6f);
    EXPECT_LT(model->GetApproachTimer(), 0.0f) << "the approach runs from the first frame step";
    EXPECT_FALSE(line->OnFrame(m_record, Context(chara, 0.0f, 1.0f)));
    EXPECT_EQ(model->GetApproachTimer(), 1.0f);
    line->OnEnd(m_record, Context(chara, 1.0f, 2.0f));
    // OnBegin opened the jump grace, as the stop test shows for this id; OnEnd has to close it
    // again.
    EXPECT_FALSE(model->IsJumpGraceActive());
}

TEST_F(MovementHandlerFixture, ALaunchAimsAtTheMarkedTargetWithinTheHeightStep) {
    struct Case {
        float m_targetY;
        // Differs from the target's height only when the step cuts it: from the ground, 1000 is
        // lowered to 400, while 300 and -300 pass unchanged.
        float m_aimY;  // the height the arc is solved for
        float m_shortest, m_slack;
    };
    // The target straight ahead is never "above" (id 162 passes): step 400.
    const Case cases[] = {
        {0.0f, 0.0f, 0.33333334f, 100.0f},
        {300.0f, 300.0f, 0.41666666f, 0.0f},
        {1000.0f, 400.0f, 0.41666666f, 0.0f},
        {-300.0f, -300.0f, 0.6666667f, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_targetY);
        TAcrCoreChara* chara = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
        // The twin starts from the same spot as the launched character, so equal inputs to the
        // jump solver must give equal results.
        TAcrCoreChara* twin = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
        // Offset (600, 800) is 1000 away on the ground, which gives the unit direction (0.6, 0.8)
        // whatever the target's height.
        TAcrCoreChara* target = m_arena.Place(m_kind, 2, 600.0f, c.m_targetY, 800.0f);
        CAcrMark* mark = chara->GetMark();
        // The mark has to be set before OnBegin, which latches the target and solves the arc in
        // that one call.
        mark->SetTarget(target);
        const CAcnLine* line = Line("act", 134);
        line->OnBegin(m_record, Context(chara, 0.0f, 0.0f));
        EXPECT_EQ(mark->GetLatched(), target) << "the approach steers by the latched target";
        float direction[3];
        Cast(chara)->GetApproachVector(direction);
        EXPECT_NEAR(direction[0], 0.6f, 1e-5f);
        EXPECT_NEAR(direction[2], 0.8f, 1e-5f);
        EXPECT_NEAR(chara->GetCtrl()->GetFacingAngle(), std::atan2(0.6f, 0.8f), 1e-5f);
        // The same arc as a jump solved by hand for the expected aim.
        float aim[3];
        target->GetAimPoint(aim);
        // Only the height is replaced; x and z stay those of the target's aim point, so the cut
        // affects the rise and not the heading.
        aim[1] = c.m_aimY;
        twin->JumpToHeight(aim, c.m_shortest, c.m_slack);
        // Exact equality also pins the shortest time and the slack in the table: other values
        // given to the solver would generally change the arc.
        EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), twin->GetPhysics()->GetVerticalVelocity());
        EXPECT_EQ(chara->GetPhysics()->GetGravityScale(), twin->GetPhysics()->GetGravityScale());
        EXPECT_EQ(chara->GetPhysics()->GetFallTime(), twin->GetPhysics()->GetFallTime());
    }
}

TEST_F(MovementHandlerFixture, AMirageCloneIsNotLaunched) {
    TAcrCoreChara* chara = m_arena.Place(m_kind, 2, 0.0f, 0.0f, 0.0f);
    chara->SetStrategy(new TAcrStrategyMirage(chara->GetActor()));
    ASSERT_TRUE(chara->GetStrategy()->IsMirage());
    const CAcnLine* line = Line("act", 134);
    line->OnBegin(m_record, Context(chara, 0.0f, 0.0f));
    // The frame step is run as well, since that is where an ordinary launch sets the approach
    // timer to 1. For the clone it must stay below zero.
    line->OnFrame(m_record, Context(chara, 0.0f, 1.0f));
    EXPECT_FALSE(chara->GetState()->CheckFlag(STATE_FLAG_LAUNCH));
    EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), 0.0f);
    EXPECT_LT(Cast(chara)->GetApproachTimer(), 0.0f);
}

TEST_F(MovementHandlerFixture, TheGrabHitsTheTargetInReachAndInFront) {
    struct Case {
        const char* m_name;
        float m_x, m_z;
        float m_prev, m_frame;
        bool m_hit;
    };
    // The cone is taken between the aim points: the heroine's is 200 up, so
    // a target 300 away on the ground lies some 20 degrees below her.
    const float c50 = std::cos(50.0f * 3.14159265f / 180.0f), s50 = std::sin(50.0f * 3.14159265f / 180.0f);
    // Sine gives x and cosine gives z, as 0 degrees is +z: 65 degrees at 300 is about (272, 127).
    // With the 20 degree drop included, the angles off her facing grow to about 53 and 67, and the
    // cone's limit lies between them.
    const float c65 = std::cos(65.0f * 3.14159265f / 180.0f), s65 = std::sin(65.0f * 3.14159265f / 180.0f);
    // Each miss differs from "ahead" in one respect: angle, side, distance or frame. The step from
    // 40 to 41 lies past the attack row's frames 0 to 30.
    const Case cases[] = {
        {"ahead", 0.0f, 300.0f, 10.0f, 11.0f, true},
        {"50 degrees off", 300.0f * s50, 300.0f * c50, 10.0f, 11.0f, true},
        {"65 degrees off", 300.0f * s65, 300.0f * c65, 10.0f, 11.0f, false},
        {"behind", 0.0f, -300.0f, 10.0f, 11.0f, false},
        {"beyond the search range", 0.0f, 3600.0f, 10.0f, 11.0f, false},
        {"after the window", 0.0f, 300.0f, 40.0f, 41.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* heroine = m_arena.Place(m_kind, 1, 0.0f, 0.0f, 0.0f, 0.0f, false);
        TAcrCoreChara* target = m_arena.Place(m_kind, 2, c.m_x, 0.0f, c.m_z);
        // Far more HP than the row's damage of 5, so a hit shows as a drop.
        target->GetState()->SetHp(100.0f);
        const CHash grab("grab");
        // The request puts the heroine into the grab action, whose first attack row is the one
        // OnBegin must pick up as the carried object.
        ASSERT_TRUE(TAcrEntity::SendRequest(heroine, &grab, false, false, 1.0f, true));
        heroine->GetCtrl()->SetTarget(target);
        ASSERT_EQ(heroine->GetCtrl()->GetTarget(), target);
        const CAcnLine* line = Line("grab", 93);
        line->OnBegin(m_record, Context(heroine, 0.0f, 0.0f));
        const void* carried = heroine->GetState()->GetCarriedObject();
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried, heroine->GetAttackRow(0));
        // Read after OnBegin, so a drop can only come from the single OnFrame call.
        const float before = target->GetState()->GetHp();
        EXPECT_FALSE(line->OnFrame(m_record, Context(heroine, c.m_prev, c.m_frame)));
        EXPECT_EQ(target->GetState()->GetHp() < before, c.m_hit);
        EXPECT_EQ(heroine->GetState()->GetCarriedObject() == nullptr, c.m_hit) << "the hit uses the carried row up";
        line->OnEnd(m_record, Context(heroine, c.m_frame, c.m_frame + 1.0f));
        // On a miss the row is still carried up to here, so OnEnd has to release it; after a hit
        // it is already gone and OnEnd must cope with that.
        EXPECT_EQ(heroine->GetState()->GetCarriedObject(), nullptr);
        EXPECT_FALSE(heroine->GetState()->IsCarriedObject(carried));
    }
}

}  // namespace
