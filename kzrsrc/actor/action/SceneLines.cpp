// Part display, severed part, shake, game speed, item, summon and blood
// splash lines.
#include "SceneLines.h"

#include <cstring>

#include "AcnData.h"
#include "AcnManager.h"
#include "BloodStains.h"
#include "CameraEffects.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "Field.h"
#include "FieldManager.h"
#include "GameControl.h"
#include "GameSpeedRequest.h"
#include "GroupChara.h"
#include "ItemCtrl.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrState.h"
#include "TActor.h"
#include "win32/Win32Crt.h"

namespace {

// One null test on the result covers a missing context, a missing entity and an entity that is no
// character. A non-null result also proves that the context is there, which callers rely on when
// they use it next.
TAcrCoreChara* SceneLineChara(const AcnRunContext* context) {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

TAcrModel* SceneLineModel(const AcnRunContext* context) {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    return entity != nullptr ? entity->GetModel() : nullptr;
}

// Does nothing when there is no model, so the lines below can call it without a check of their
// own.
void ShowScenePart(const AcnRunContext* context, const char* part, bool show) {
    if (TAcrModel* model = SceneLineModel(context)) model->SetPartDisplay(part, show, -1);
}

// Asked only when a part display line ends: for kinds outside this list a cut-off action leaves
// the part as it is.
bool IsKindThatRestoresParts(int32_t kind) {
    return kind == 24 || kind == 78 || kind == 79 || kind == 80 || kind == 91 || kind == 92;
}

}  // namespace

// --- part display ------------------------------------------------------------------

CAcnLinePartsDisp::CAcnLinePartsDisp(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_show(data.GetValueAsFloat(0)), m_hide(data.GetValueAsFloat(1)), m_display(data.GetFlag(3)) {
    data.GetText(2, m_part);
    // Forces an end at index 31, whatever the cell's text filled in.
    m_part[31] = 0;
}

// Starts from the opposite of the wanted state: a line that displays its part from the show mark
// on hides it until then.
bool CAcnLinePartsDisp::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    ShowScenePart(context, m_part, !m_display);
    return false;
}

bool CAcnLinePartsDisp::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    // Tests the previous frame, not the current one, so the step that passes the end is still
    // handled: from 39.5 to 40.5 with an end of 40 the marks are still looked at.
    if (record->m_endFrame >= 0.0f && context->m_prevFrame > record->m_endFrame) return false;
    // Marks are tested for being crossed because a frame step can jump over an exact value. If
    // both are crossed in one step, the show mark wins.
    if (context->IsCrossed(m_show))
        ShowScenePart(context, m_part, m_display);
    else if (context->IsCrossed(context->ResolveEnd(m_hide)))
        ShowScenePart(context, m_part, !m_display);
    return false;
}

void CAcnLinePartsDisp::OnEnd(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrCoreChara* chara = SceneLineChara(context);
    // Needs control phase 0 and a show mark above 0; otherwise the part keeps its last state.
    if (chara == nullptr || record->m_controlPhase != 0 || m_show <= 0.0f) return;
    if (!IsKindThatRestoresParts(chara->GetKindId())) return;
    // Puts the part back only if the action was cut short: with an end of 100, stopping at 90
    // restores it and stopping at 97 does not.
    if (context->m_frame < 0.95f * record->m_endFrame) ShowScenePart(context, m_part, !m_display);
}

CAcnLineConditionalPartDisplay::CAcnLineConditionalPartDisplay(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_show(data.GetValue(1) == 1) {
    data.GetText(0, m_part);
    m_part[31] = 0;
    // Each condition takes three cells after the name and the show value: cells 2 to 4, 5 to 7 and
    // 8 to 10.
    for (int32_t i = 0; i < 3; ++i)
        m_conditions[i] = {data.GetValue(2 + 3 * i), data.GetValue(3 + 3 * i), data.GetValue(4 + 3 * i)};
}

// The entity is used without a test in kinds 3 and 5, so the caller must have checked it, as
// OnFrame does. A kind not listed holds, so it does not block the other conditions.
bool CAcnLineConditionalPartDisplay::Holds(const Condition& c, const AcnRunContext* context) const {
    TAcrEntity* entity = context->m_entity;
    switch (c.m_kind) {
    case 2: {
        TAcrCoreChara* chara = SceneLineChara(context);
        EnemySpawnRecord record{};
        if (chara == nullptr || !chara->GetSpawnData(&record)) return false;
        // Both bounds count: 2 and 4 accept spawn numbers 2, 3 and 4. No character or no spawn
        // data fails the condition.
        return record.m_spawnNumber >= c.m_a && record.m_spawnNumber <= c.m_b;
    }
    case 3: {
        // The rate is compared as a whole percentage and cut off, not rounded: 0.5 gives 50 and
        // 0.999 gives 99.
        const int32_t uses = static_cast<int32_t>(entity->GetCounterUsesRate() * 100.0f);
        return uses >= c.m_a && uses <= c.m_b;
    }
    case 4: return context->IsCrossed(static_cast<float>(c.m_a));
    case 5: {
        // Any other value asks for neither state, so the condition holds without looking at the
        // parts.
        if (c.m_b != 0 && c.m_b != 1) return true;
        TAcrState* state = entity->GetState();
        // Parts are numbered from 1: part 1 is bit value 1, part 3 is 4. The mask keeps the shift
        // within 0 to 31, so a 0 picks bit 31 instead of shifting by a negative count.
        const uint32_t bit = 1u << ((c.m_a - 1) & 31);
        const bool broken = state != nullptr && state->ArePartsBroken(bit);
        // Value 1 asks for an unbroken part, 0 for a broken one. Without a state the part counts
        // as unbroken.
        return c.m_b == 1 ? !broken : broken;
    }
    default: return true;
    }
}

// The part starts hidden whatever m_show says.
bool CAcnLineConditionalPartDisplay::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    ShowScenePart(context, m_part, false);
    return false;
}

bool CAcnLineConditionalPartDisplay::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    if (context == nullptr || context->m_entity == nullptr) return false;
    // All three conditions must hold on the same frame. A kind 4 condition holds only on the step
    // that crosses its mark, so the others must be true just then. When one fails, the part is
    // left as it is, not hidden again.
    for (const Condition& c : m_conditions)
        if (!Holds(c, context)) return false;
    ShowScenePart(context, m_part, m_show);
    return false;
}

// --- severed part --------------------------------------------------------------------

CAcnLineLoss::CAcnLineLoss(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mark(data.GetFloat(0)) {
    data.GetText(1, m_action);
    data.GetText(2, m_part);
    m_action[31] = m_part[31] = 0;
}

namespace {

// The actor that stands for the character's severed part, with its entity.
TActor* LossPartActor(const AcnRunContext* context, TAcrCoreChara** part) {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    *part = entity != nullptr ? entity->GetSubEntity() : nullptr;
    // The part entity can be set even when its actor is missing, so callers test the returned
    // actor; if that is not null, the part is not null either.
    return *part != nullptr ? (*part)->GetActor() : nullptr;
}

}  // namespace

bool CAcnLineLoss::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* part = nullptr;
    TActor* linked = LossPartActor(context, &part);
    TActor* own = context != nullptr && context->m_entity != nullptr ? context->m_entity->GetActor() : nullptr;
    // The test of own comes before IsCrossed because a non-null own proves that the context
    // exists.
    if (linked == nullptr || own == nullptr || !context->IsCrossed(m_mark)) return false;
    const CHash action(m_action);
    linked->PostAction(&action, false, true, 1.0f);
    if (part->IsDead()) {
        // A dead part hangs on the body's "offset" bone from now on.
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The part's own transform and base matrix are made neutral, so that its place comes from
        // the bone alone. The transform is applied last, once the connection is made.
        linked->SetPosition(0.0f, 0.0f, 0.0f);
        linked->SetRotation(0.0f, 0.0f, 0.0f);
        linked->SetScale(1.0f, 1.0f, 1.0f);
        linked->SetBaseMatrix(kIdentity);
        const CHash bone("offset");
        own->Connect(linked, &bone, 0);
        linked->ApplyTransform();
    } else {
        // A living part is not connected: it takes the body's position, rotation, scale and matrix
        // once, at the mark, and is free to move on its own from there.
        const float* p = own->GetPosition();
        const float* r = own->GetRotation();
        const float* k = own->GetScale();
        linked->SetPosition(p[0], p[1], p[2]);
        linked->SetRotation(r[0], r[1], r[2]);
        linked->SetScale(k[0], k[1], k[2]);
        linked->SetBaseMatrix(own->GetWorldMatrix());
    }
    return false;
}

void CAcnLineLoss::OnEnd(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrEntity* entity = context != nullptr ? context->m_entity : nullptr;
    if (entity == nullptr) return;
    // Lost when the action ran (nearly) through, back otherwise.
    const CHash part(m_part);
    // With an end of 60 the limit is about 57: stopping at 58 passes true, stopping at 30 passes
    // false.
    if (TAcrState* state = entity->GetState())
        state->SetPartDisplayByName(&part, context->m_frame >= 0.95f * record->m_endFrame);
    TAcrCoreChara* sub = nullptr;
    TActor* linked = LossPartActor(context, &sub);
    // A dead part stays connected to the body as OnFrame left it; only a living one is told to
    // hide.
    if (linked != nullptr && !sub->IsDead()) {
        const CHash hide("ATN_HIDE");
        linked->PostAction(&hide, false, true, 1.0f);
    }
}

// --- camera and speed ------------------------------------------------------------------

CAcnLineScreenShake::CAcnLineScreenShake(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_mark(data.GetValueAsFloat(0)),
      m_frames(data.GetValueAsFloat(1)),
      m_amplitude(data.GetValueAsFloat(2)) {}

bool CAcnLineScreenShake::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    if (context != nullptr && context->IsCrossed(m_mark)) SetScreenShakeAmplitude(m_frames, m_amplitude);
    return false;
}

// The three times are divided by 60, so a cell value of 30 is kept as 0.5. Whether the height is
// used is stored apart from its value, so a height of 0 can still be asked for.
CAcnLineCameraZoom::CAcnLineCameraZoom(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_mark(data.GetValueAsFloat(0)),
      m_inTime(data.GetValueAsFloat(1) / 60.0f),
      m_holdTime(data.GetValueAsFloat(2) / 60.0f),
      m_outTime(data.GetValueAsFloat(3) / 60.0f),
      m_distance(data.GetValueAsFloat(4)),
      m_height(data.GetValueAsFloat(5)),
      m_roll(data.GetFloat(6)),
      m_fieldOfView(data.GetFloat(7)),
      m_slowSpeed(data.GetFloat(8)),
      m_useHeight(data.HasName(5)) {}

// Builds the request in a local and copies it out whole, so nothing the caller had in it survives.
// The hold time serves twice, as the hold and as the length of the slow-down. Without a height of
// its own the line leaves the request's default height and flag untouched.
void CAcnLineCameraZoom::MakeRequest(CameraZoomRequest* out) const {
    CameraZoomRequest request(m_holdTime);
    request.m_distance = m_distance;
    request.m_roll = m_roll;
    request.m_fieldOfView = m_fieldOfView;
    request.m_inTime = m_inTime;
    request.m_outTime = m_outTime;
    request.m_slowTime = m_holdTime;
    request.m_slowSpeed = m_slowSpeed;
    if (m_useHeight) {
        request.m_height = m_height;
        request.m_flags |= CameraZoomRequest::ZOOM_USE_HEIGHT;
    }
    *out = request;
}

bool CAcnLineCameraZoom::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = SceneLineChara(context);
    // The order matters: the group is built from the character only after the null test. Partners
    // never move the camera.
    if (chara == nullptr || !context->IsCrossed(m_mark) || CGroupChara(chara).IsPartner()) return false;
    CameraZoomRequest request(0.0f);
    MakeRequest(&request);
    RequestCameraZoom(request);
    return false;
}

// Cells 0 and 1 are a start and an end, and the length is their difference over 60: 20 and 50 give
// 0.5 seconds.
CAcnLineGameSpeedScale::CAcnLineGameSpeedScale(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_mark(data.GetValueAsFloat(0)),
      m_speed(data.GetFloat(2)),
      m_seconds(static_cast<float>(data.GetValue(1) - data.GetValue(0)) / 60.0f) {}

bool CAcnLineGameSpeedScale::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    // The request carries its own length, so the line needs no OnEnd to bring the speed back.
    if (context != nullptr && context->IsCrossed(m_mark)) RequestGameSpeedChange(m_speed, m_seconds, true);
    return false;
}

// --- items ------------------------------------------------------------------------------

CAcnLineSummons::CAcnLineSummons(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mark(data.GetValueAsFloat(0)) {}

bool CAcnLineSummons::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    if (context->IsCrossed(m_mark)) TField::SummonEnemies(TFieldManager::GetCurrentField());
    return false;
}

CAcnLineItem::CAcnLineItem(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mark(data.GetValueAsFloat(0)) {}

// Expects a roll from 0 to 99: 0 to 4 give kind 13 (5 rolls), 5 to 51 kind 9 (47 rolls) and 52 to
// 99 kind 12 (48 rolls).
int32_t CAcnLineItem::ItemKindOfRoll(int32_t roll) {
    if (roll < 5) return 13;
    return roll < 52 ? 9 : 12;
}

bool CAcnLineItem::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = SceneLineChara(context);
    if (chara == nullptr || !context->IsCrossed(m_mark) || CGameControl::IsPracticeMode()) return false;
    // The roll is drawn before the bone is looked up, so the random sequence moves on even when
    // nothing is dropped.
    const int32_t kind = ItemKindOfRoll(platform::win32::rand() % 100);
    float at[4];
    // A model without this bone drops nothing.
    if (chara->GetBonePoint("en10_joint_itembox", at)) DropFieldItem(kind, at, 0);
    return false;
}

// --- blood splash ------------------------------------------------------------------------

CAcnLineProgramEffect::CAcnLineProgramEffect(const CAcnLineData& data)
    : CAcnLine(data.GetRow()),
      m_kind(data.GetValue(0)),
      m_mark(data.GetValueAsFloat(1)),
      m_offset{data.GetFloat(4), data.GetFloat(5), data.GetFloat(6)} {
    data.GetText(3, m_bone);
    m_bone[31] = 0;
}

bool CAcnLineProgramEffect::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = SceneLineChara(context);
    // Only kind 2 does anything here; rows of other kinds pass without effect.
    if (chara == nullptr || m_kind != 2 || !context->IsCrossed(m_mark)) return false;
    float at[4];
    if (!chara->GetBonePoint(m_bone, at)) return false;
    // The offset is added along the axes of the returned point and is not turned with the bone: a
    // height of 10 and an offset of 1.5 give 11.5. The fourth value is 1 because this is a
    // position; the up direction below has 0.
    const float position[4] = {at[0] + m_offset[0], at[1] + m_offset[1], at[2] + m_offset[2], 1.0f};
    float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    vor::zodiv::SpawnBloodSplash(position, up, 30.0f, kWhite);
    return false;
}
