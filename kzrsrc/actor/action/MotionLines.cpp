// Motion and movement lines.
#include "MotionLines.h"

#include "AcnData.h"
#include "AcnLineAccess.h"
#include "AcnManager.h"
#include "ActorTypes.h"
#include "AtAnimList.h"
#include "AttackHit.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"

// --- the motion line ----------------------------------------------------------------

CAcnLineAnime::CAcnLineAnime(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_motion(data.GetName(0)),
      m_second(data.GetName(1)),
      m_rate(data.GetFloat(2)),
      m_startFrame(data.GetValueAsFloat(4)),
      m_loop(data.GetFlag(3)) {}

bool CAcnLineAnime::OnBegin(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = context->m_entity;
    // Without an entity nothing can play, so the answer is the same as for an unplayable motion:
    // the action ends.
    if (entity == nullptr) return true;
    TAcrState* state = entity->GetState();
    if (state != nullptr) {
        // The rate goes into the state first, then the time scale is updated, and only then is
        // GetActorTimeScale read for the request below. Keep this order.
        state->SetMotionRate(m_rate);
        state->UpdateTimeScale();
    }
    // The request stores pointers to the two hashes, so they must stay alive until PlayMotion has
    // returned.
    char first[32], second[32];
    AcnCellText(m_row, 0, first);
    AcnCellText(m_row, 1, second);
    const CHash motion(first);
    const CHash other(second);
    CMotionRequest play;
    play.m_motion0 = &motion;
    // The second motion is optional: both ACN_NO_NAME and 0 count as none and give a null pointer.
    play.m_motion1 = m_second != ACN_NO_NAME && m_second != 0 ? &other : nullptr;
    play.m_speed = GetActorTimeScale(entity);
    // The motion starts at the context's frame, so an action that begins at frame 12 also plays
    // from 12 and the two counts agree.
    play.m_startFrame = context->m_frame;
    TAcrAction* action = entity->GetAction();
    // The record's blend times go in when there is no action component or the previous action uses
    // blending; otherwise the request keeps its own defaults.
    if (action == nullptr || action->PreviousUsesBlend()) {
        play.m_blendA = record->m_blendIn;
        play.m_blendB = record->m_blendOut;
    }
    play.m_flags = static_cast<uint8_t>(CMotionRequest::FLAG_QUEUED_DEFAULT | (m_loop ? CMotionRequest::FLAG_LOOP : 0));
    entity->StopLayerMotion();
    // A motion the model cannot play ends the action at once.
    if (!entity->PlayMotion(play)) return true;
    // A negative end frame leaves the length to the motion. The value is read only after
    // PlayMotion has succeeded and is written into the record, where OnFrame compares against it.
    if (record->m_endFrame < 0.0f) record->m_endFrame = play.m_endFrame;
    return false;
}

bool CAcnLineAnime::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = context->m_entity;
    // Set again on each frame, so a time scale that changes during the action reaches the running
    // motion.
    if (entity != nullptr) entity->SetMotionSpeed(GetActorTimeScale(entity), 0);
    // A still negative end frame never counts as reached. The end itself does: with an end of 40,
    // frame 40 passes this test.
    if (record->m_endFrame < 0.0f || context->m_frame < record->m_endFrame) return false;
    // A looping motion never ends the action from here. The frame goes back to exactly 0 and the
    // overshoot is dropped: 41.5 with an end of 40 becomes 0, not 1.5.
    if (m_loop) {
        context->m_frame = 0.0f;
        return false;
    }
    // Without the flag the action runs on past its motion's end until something other than this
    // line finishes it.
    return record->HasFlagA(ACN_A_ENDS_WITH_MOTION);
}

// Whatever the action's attack lines left in the hit tables goes with it.
void CAcnLineAnime::OnEnd(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    // The IsChara test is what makes the static_cast below valid; other entities are skipped.
    if (entity != nullptr && entity->IsChara())
        ClearAttackEntriesOf(static_cast<TAcrCoreChara*>(entity), record->m_raw);
}

// --- movement -------------------------------------------------------------------

CAcnLineWindowed::CAcnLineWindowed(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_start(AcnNumber(data, 0)), m_end(AcnNumber(data, 1)) {}

// The base takes cells 0 and 1 as the window, so the vector starts at cell 2: x, y, z are cells 2,
// 3, 4.
CAcnLineMoveBase::CAcnLineMoveBase(const CAcnLineData& data)
    : CAcnLineWindowed(data), m_move{AcnNumber(data, 2), AcnNumber(data, 3), AcnNumber(data, 4)} {}

bool CAcnLineMoveBase::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    TAcrModel* model = AcnContextModel(context);
    if (model == nullptr) return false;
    // A scale of 0 or a y of 0 or less gives no positive speed, and then no jump starts.
    const float speed = model->GetOffsetMoveScale() * m_move[1];
    if (speed > 0.0f) model->StartJump(speed);
    return false;
}

// The ring modifier changes the rate in place, the emotion factor is worked out from that changed
// rate, and both are multiplied with the status rate. A ring result of 1.2, an emotion factor of
// 0.5 and a status rate of 1 give 0.6. Without a state the rate is a neutral 1.
float CAcnLineMoveBase::MoveRate(const TAcrState* state) {
    if (state == nullptr) return 1.0f;
    float rate = 1.0f;
    state->ApplyRingModifier2(&rate);
    return rate * state->ApplyEmotionFactor3(rate) * state->GetMoveStatusRate();
}

bool CAcnLineMove::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrModel* model = AcnContextModel(context);
    if (model == nullptr || !context->IsInWindow(m_start, m_end)) return false;
    TAcrState* state = AcnContextState(context);
    TAcrCtrl* ctrl = AcnContextCtrl(context);
    // Stays zero without a controller, so the actor then gets no movement from the stick.
    float tilt[3] = {0.0f, 0.0f, 0.0f};
    if (ctrl != nullptr) ctrl->GetStickTiltVector(tilt);
    const float rate = MoveRate(state);
    const float scale = model->GetOffsetMoveScale();
    // With scale 1, z 10, a forward tilt of 0.5 and rate 1.2 this adds 6.
    model->AddForwardMove(scale * m_move[2] * tilt[2] * rate);
    model->AddSideMove(scale * m_move[0] * tilt[0] * rate);
    // Lines with a take-off speed leave the motion's rate alone, as does an actor in the air.
    if (m_move[1] <= 0.0f && state != nullptr && state->IsOnGround()) {
        // Only the forward tilt counts. Normally a tilt of 0 gives 0.4 and a full tilt of 1 gives
        // 1.0, so the motion never stands still at rest. With the dodge bit a tilt of 0 gives 0.05
        // and 0.4 already gives 1.0.
        const float speed = state->IsDodgeBit() ? tilt[2] / 0.4f * 0.95f + 0.05f : 0.6f * tilt[2] + 0.4f;
        state->SetMotionRate(speed);
        model->SetMotionSpeed(speed, 1);
    }
    return false;
}

bool CAcnLineMoveAuto::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrModel* model = AcnContextModel(context);
    // Compares the current frame directly instead of asking IsInWindow, with the end passed
    // through ResolveEnd first.
    if (model == nullptr || context->m_frame < m_start || context->m_frame > context->ResolveEnd(m_end)) return false;
    const float rate = MoveRate(AcnContextState(context));
    const float scale = model->GetOffsetMoveScale();
    model->AddForwardMove(scale * m_move[2] * rate);
    model->AddSideMove(scale * m_move[0] * rate);
    model->StepAutoMove();
    return false;
}

// --- turning, gravity, pushes -------------------------------------------------------

CAcnLineCorrection::CAcnLineCorrection(const CAcnLineData& data)
    : CAcnLineWindowed(data), m_rate(AcnNumber(data, 2)) {}

bool CAcnLineCorrection::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCtrl* ctrl = AcnContextCtrl(context);
    if (ctrl != nullptr && context->IsInWindow(m_start, m_end)) ctrl->SetTurnRate(m_rate);
    return false;
}

CAcnLineGravityScale::CAcnLineGravityScale(const CAcnLineData& data)
    : CAcnLineWindowed(data), m_scale(AcnNumber(data, 2)) {}

bool CAcnLineGravityScale::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrPhysics* physics = AcnContextPhysics(context);
    if (physics != nullptr && context->IsInWindow(m_start, m_end)) physics->SetGravityScale(m_scale);
    return false;
}

void CAcnLineGravityScale::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    TAcrPhysics* physics = AcnContextPhysics(context);
    if (physics != nullptr && physics->GetGravityScale() == 0.0f) physics->SetGravityScale(1.0f);
}

CAcnLinePush::CAcnLinePush(const CAcnLineData& data)
    : CAcnLineAttackBase(data.GetRow()), m_start(data.GetValueAsFloat(0)), m_end(data.GetValueAsFloat(1)) {}

bool CAcnLinePush::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    // Written on every frame in both directions, so leaving the window makes the actor pushable
    // again without a separate test for the edge.
    if (TAcrState* state = AcnContextState(context)) state->SetPushable(!context->IsInWindow(m_start, m_end));
    return false;
}

// An action cut off inside its window gets no later frame to undo the setting, so it is undone
// here.
void CAcnLinePush::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrState* state = AcnContextState(context)) state->SetPushable(true);
}

CAcnLinePush2::CAcnLinePush2(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mode(data.GetValue(0)) {}

bool CAcnLinePush2::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrModel* model = AcnContextModel(context)) {
        if (m_mode != 0)
            model->ClearModelFlag0();
        else
            model->SetModelFlag0();
    }
    return false;
}

// Tests the same mode as OnBegin and writes the opposite value. The earlier state of the bit is
// not saved: after mode 0 it is clear, whatever it was before.
void CAcnLinePush2::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrModel* model = AcnContextModel(context)) {
        if (m_mode != 0)
            model->SetModelFlag0();
        else
            model->ClearModelFlag0();
    }
}

// --- catches, input, relays -----------------------------------------------------

bool CAcnLineMarionette::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    if (entity != nullptr && AcnCellInt(m_row, 0) == 0) entity->ReleaseCatch();
    return false;
}

bool CAcnLineNeglectInput::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCtrl* ctrl = AcnContextCtrl(context);
    if (ctrl == nullptr) return false;
    // Like the push line, it sets the button on each frame for both sides of the window, so no
    // edge can be missed.
    if (context->IsInWindow(m_start, m_end))
        ctrl->DisableButton(18);
    else
        ctrl->EnableButton(18);
    return false;
}

// Gives the buttons back even when the action stops inside the window; without this they would
// stay masked.
void CAcnLineNeglectInput::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrCtrl* ctrl = AcnContextCtrl(context)) ctrl->EnableButton(18);
}

bool CAcnLineActionLink::OnBegin(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    TActor* self = entity != nullptr ? entity->GetActor() : nullptr;
    if (self == nullptr) return false;
    // The record knows its name by hash only.
    CHash key("");
    // The hash made from the empty text is replaced by the record's, so the request can name the
    // action without its text. The request points at this local, which must outlive the walk
    // below.
    key.m_hash = record->m_name;
    CActionRequest request;
    request.m_key = &key;
    request.m_rate = 1.0f;
    request.m_flags = REQUEST_FRESH;
    // Leaving out self keeps the action from requesting itself again; actors without an entity
    // have nothing to ask.
    self->ForEachConnected([self, &request](TActor* actor) {
        if (actor != self && actor->GetEntity() != nullptr) actor->GetEntity()->RequestAction(request);
    });
    return false;
}
