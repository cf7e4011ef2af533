/*
 * Drives a switchable field actor from a record that outlives it. The record stores a name, not an
 * actor pointer, so each use looks the actor up again and copes with its absence. A touch or a
 * running switch action sets the requested state; Update later commits it to the current state and
 * swaps the collision look. The record also lends its matrix to the actor's mesh, so record and
 * entity point at each other and both links must be cut before either goes.
 */
#include "Gimmick.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ActorEntryHook.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "ScriptVariables.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAtMdl.h"
#include "TActor.h"
#include "AtMesh.h"
#include "TAcrPhysics.h"

namespace {

const CHash kGimmickSwitchOn("switch_on");
const CHash kGimmickSwitchOff("switch_off");
const CHash kGimmickSwitchEnd("switch_end");

TAtMdl* GimmickAtModelOf(TAcrEntity* entity) {
    TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    return model != nullptr ? model->GetAtModel() : nullptr;
}

TAtMdl* GimmickAtModel(TActor* actor) { return GimmickAtModelOf(actor != nullptr ? actor->GetEntity() : nullptr); }

// A non-null transform is filled from the physics matrix before the mesh is pointed at it, so no
// draw sees stale placement. Null points the mesh back at the physics record.
void LendTransform(TAtMdl* model, Zodiv::PWorldMatrix* transform) {
    CAtMesh* mesh = model != nullptr ? model->GetMesh() : nullptr;
    TAcrPhysics* physics = model != nullptr ? model->GetPhysics() : nullptr;
    if (mesh == nullptr || physics == nullptr) return;
    if (transform != nullptr) {
        transform->setMatrix4x3(physics->GetWorldMatrixRecord()->getMatrix());
        mesh->SetWorldMatrix(transform);
    } else {
        mesh->SetWorldMatrix(physics->GetWorldMatrixRecord());
    }
}

TAtFieldMdl* GimmickFieldModel(TActor* actor) { return dynamic_cast<TAtFieldMdl*>(GimmickAtModel(actor)); }

TAcrCoreGimmick* GimmickEntityOfActor(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    return dynamic_cast<TAcrCoreGimmick*>(entity);
}

// The actor must not be null. A missing model counts as ended, otherwise a pending state could
// wait forever.
bool IsGimmickMotionEnd(TActor* actor) {
    TAcrEntity* entity = actor->GetEntity();
    TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    return model == nullptr || model->IsMotionEnd();
}

}  // namespace

void ParseGimmickOrder(const char* entryName, int32_t* order, int32_t* number) {
    *order = CGimmick::ORDER_NONE;
    *number = -1;
    if (entryName == nullptr) return;
    const char* digits = entryName;
    if (const char* before = std::strstr(entryName, "before_")) {
        *order = CGimmick::ORDER_BEFORE;
        digits = before + 7;
    } else if (const char* after = std::strstr(entryName, "after_")) {
        *order = CGimmick::ORDER_AFTER;
        digits = after + 6;
    }
    // A bounded read: a long run of digits must not overflow.
    long value = 0;
    // Nine digits give at most 999999999, which fits int32_t; further digits are ignored.
    // "before_12" gives order 1 and number 12, while "after_0" gives order 2 and leaves the number
    // at -1.
    for (int32_t n = 0; n < 9 && digits[n] >= '0' && digits[n] <= '9'; ++n) value = value * 10 + (digits[n] - '0');
    if (value > 0) *number = static_cast<int32_t>(value);
}

CGimmick::CGimmick() {
    m_container = nullptr;
    m_touchOff = m_touchOn = nullptr;
    Clear();
}

CGimmick::~CGimmick() {
    // The mesh may still read m_transform, so it has to be handed back before the member is
    // destroyed.
    Unbind();
}

void CGimmick::Clear() {
    Unbind();
    std::memset(m_name, 0, sizeof(m_name));
    std::memset(m_actionName, 0, sizeof(m_actionName));
    m_state = m_requested = m_order = 0;
    m_container = nullptr;
    m_slot = m_actSlot = m_number = -1;
    m_attached = 0;
    m_touchOff = m_touchOn = nullptr;
    m_transform.setMatrix4x3(Zodiv::PMatrix4x3::identity());
}

void CGimmick::Unbind() {
    if (m_holder != nullptr) ForgetEntity(m_holder, true);
}

// Calls for an entity other than the holder do nothing. The links are cleared before the mesh is
// touched, and whether the transform was lent is noted first because clearing the lender loses
// that fact.
void CGimmick::ForgetEntity(TAcrEntity* entity, bool restore) {
    if (entity == nullptr || entity != m_holder) return;
    m_holder = nullptr;
    if (entity->m_gimmick == this) entity->m_gimmick = nullptr;
    const bool lent = entity->m_transformLender == this;
    if (lent) entity->m_transformLender = nullptr;
    // A record may go before its actor: the model then draws at the actor's
    // matrix again.
    if (restore && lent) LendTransform(GimmickAtModelOf(entity), nullptr);
}

void CGimmick::KeptBy(TAcrEntity* entity) {
    // Returning early for the same entity matters: Unbind here would take back a transform that is
    // still lent.
    if (entity == m_holder) return;
    Unbind();
    m_holder = entity;
}

void CGimmick::HoldModel(TActor* actor) {
    // The entity keeps this record while the transform is lent: the two
    // forget each other whichever goes first, and the mesh never reads a
    // freed transform. Only a gimmick entity takes the record for its hits.
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    if (entity == nullptr) return;
    if (TAcrCoreGimmick* gimmick = GimmickEntityOfActor(actor)) gimmick->SetGimmick(this);
    // The previous lender must let go while it is still named as lender; its restore repoints the
    // mesh, so our own lending has to come last.
    if (entity->m_transformLender != nullptr && entity->m_transformLender != this)
        entity->m_transformLender->ForgetEntity(entity, true);
    KeptBy(entity);
    entity->m_transformLender = this;
    LendTransform(GimmickAtModelOf(entity), &m_transform);
}

TActor* CGimmick::FindActor() const {
    if (m_name[0] == '\0') return nullptr;
    return FindActorThroughManager(CHash(m_name), 0);
}

void CGimmick::Rename(const char* name) {
    const char* text = name != nullptr ? name : "";
    // Only the first 63 characters count, matching what snprintf keeps, so a longer name is not
    // taken for a new one on every call.
    if (std::strncmp(m_name, text, sizeof(m_name) - 1) == 0) return;
    Unbind();
    m_container = nullptr;
    m_slot = m_actSlot = -1;
    m_touchOff = m_touchOn = nullptr;
    std::snprintf(m_name, sizeof(m_name), "%s", text);
}

void CGimmick::SetState(int32_t state) {
    // With both values equal Update finds nothing to commit, so the caller has to apply the look
    // itself.
    m_state = m_requested = state;
}

void CGimmick::RequestState(int32_t state) {
    m_requested = state;
    if (state != STATE_ON) return;
    std::strncpy(m_actionName, "switch_on", sizeof(m_actionName) - 1);
    TActor* actor = FindActor();
    // An actor already in the action is left alone, so a request made by Update does not restart
    // it.
    if (actor != nullptr && !actor->IsAction(kGimmickSwitchOn)) actor->PostAction(&kGimmickSwitchOn, false, true, 1.0f);
}

CGimmickState CGimmick::GetState() const {
    TActor* actor = FindActor();
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    return {m_state, entity != nullptr && entity->IsPhase7() ? 1 : 0};
}

void CGimmick::OnTouched() {
    // Both must be idle: while a switch is pending m_state is still 1, and a second touch must not
    // start it again.
    if (m_requested != STATE_IDLE || m_state != STATE_IDLE) return;
    if (VariableHandle("$barrier_active").Get() != 0) return;
    // ORDER_AFTER plays the action and lets Update change the look when the motion ends; other
    // orders change state and look at once, without starting an action here.
    if (m_order == ORDER_AFTER) {
        RequestState(STATE_ON);
        return;
    }
    SetState(STATE_ON);
    ApplyTouch();
}

void CGimmick::ApplyTouch() {
    // Other states, STATE_ON_BY_EVENT among them, leave the current look in place.
    Zodiv::PCluster* look = m_state == STATE_ON ? m_touchOn : m_state == STATE_OFF ? m_touchOff : nullptr;
    if (look == nullptr) return;
    if (TAtFieldMdl* field = GimmickFieldModel(FindActor())) field->ReplaceCollision(look);
}

void CGimmick::Update() {
    if (m_state == STATE_NONE) return;
    TActor* actor = FindActor();
    if (actor == nullptr) return;

    // The model's node: the actor's world matrix, which carries the
    // animation's root motion (identity without a model).
    TAtMdl* at = GimmickAtModel(actor);
    TAcrPhysics* physics = at != nullptr ? at->GetPhysics() : nullptr;
    m_transform.setMatrix4x3(physics != nullptr ? physics->GetWorldMatrixRecord()->getMatrix()
                                                : Zodiv::PMatrix4x3::identity());

    if (m_requested < STATE_ON || m_requested == STATE_OFF) {
        // Picks up a switch action started elsewhere, so the record follows the actor as well as
        // driving it.
        if (actor->IsAction(kGimmickSwitchOn) || actor->IsMotion(kGimmickSwitchOn)) RequestState(STATE_ON);
    } else if (m_requested == STATE_ON) {
        if (actor->IsAction(kGimmickSwitchOff) || actor->IsMotion(kGimmickSwitchOff)) m_requested = STATE_OFF;
    }

    if (m_requested == m_state) return;
    // Holds the commit while the named action still plays. From state 1 with 2 requested, m_state
    // stays 1 until the switch_on motion ends or the actor leaves that action, then becomes 2 and
    // the on look is applied.
    if (m_actionName[0] != '\0' && actor->IsAction(CHash(m_actionName)) && !IsGimmickMotionEnd(actor)) return;
    m_state = m_requested;
    ApplyTouch();
}

bool CGimmick::Restore() {
    if (m_state != STATE_ON && m_state != STATE_ON_BY_EVENT) return false;
    TActor* actor = FindActor();
    // The look is set directly because ApplyTouch would skip STATE_ON_BY_EVENT.
    if (TAtFieldMdl* field = GimmickFieldModel(actor))
        if (m_touchOn != nullptr) field->ReplaceCollision(m_touchOn);
    // switch_on is posted only if switch_end is not accepted. The result is true even with no
    // actor, since it reports the state and not the actor.
    if (actor != nullptr && !actor->SendAction(&kGimmickSwitchEnd, false, true, 1.0f, true))
        actor->PostAction(&kGimmickSwitchOn, false, true, 200.0f);
    return true;
}
