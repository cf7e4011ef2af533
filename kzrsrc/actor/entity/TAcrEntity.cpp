/*
 * Gives an actor's entity its shared behaviour, passing work on to the state, control, action,
 * model, physics and effect components, each of which may be absent. CreateEntity picks the class;
 * AssembleComponents then hangs the components into two task sequences and leaves the entity
 * hidden until it is shown. Named requests enter through RequestAction and fall from built-in
 * actions to the action component to a plain motion. The display bits, collision bits and control
 * phase are shared by these paths, and the destructor and Disappear both undo the links to
 * collision, spawner and gimmick.
 */
#include "TAcrEntity.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "AcnManager.h"
#include "AcrMark.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "DamageInfo.h"
#include "SoundRequest.h"
#include "TAtMdl.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EnemyLostParts.h"
#include "EnemySpawn.h"
#include "EntityActionNames.h"
#include "EntityKinds.h"
#include "Gimmick.h"
#include "SkillBarrier.h"
#include "TAcrAcnEffect.h"
#include "TAcrCtrl.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "win32/Win32Crt.h"

namespace {

// One mark stands in for all entities that do not override GetMark, so their callers get a valid
// pointer rather than null; anything written to it would be seen by all of them.
CAcrMark s_nullMark;

// The first row of parameter record 0, or null when there is no asset or no action data. The cells
// used from it here are 0 for body radius, 1 for body height and 2 for the hit group.
const uint8_t* FirstParamRow(const CAcrAsset* asset) {
    CAcnManager* data = nullptr;
    if (asset == nullptr || !asset->GetActionData(&data)) return nullptr;
    return AcnGetRecordRow(data->GetParamRecord(0), 0);
}

// Changes only the suspended bit and keeps the task's other state bits. A null task is accepted
// because entities may lack the component.
void SuspendTask(vor::Task* task, bool suspend) {
    if (task == nullptr) return;
    task->SetState(suspend ? (task->GetState() | vor::TASK_SUSPENDED) : (task->GetState() & ~vor::TASK_SUSPENDED));
}

// The spawner's slot learns that its actor is gone; a free slot stays free.
void ReleaseSpawnSlot(void* record) {
    // The record comes in as a void pointer and is cast unchecked, so only an EnemySpawnRecord may
    // ever be stored as the spawn record.
    if (auto* slot = static_cast<EnemySpawnRecord*>(record)) slot->OnRemoved();
}

}  // namespace

TAcrEntity::TAcrEntity(TActor* actor) : TAcrCore(actor), m_asset(actor != nullptr ? actor->GetAsset() : nullptr) {}

// Cuts the links that lead from other objects to this entity before its members go. If Disappear
// ran earlier, the cleared collision bit and the null spawn record turn those steps into no-ops,
// so the slot is not told twice.
TAcrEntity::~TAcrEntity() {
    UnlinkCatch();
    ExitCollision();
    m_hitGroup = -1;
    ReleaseSpawnSlot(m_spawnRecord);
    m_spawnRecord = nullptr;
    // The record's transform goes back to it; the model goes with this.
    if (m_gimmick != nullptr) m_gimmick->ForgetEntity(this, false);
    if (m_transformLender != nullptr) m_transformLender->ForgetEntity(this, false);
    m_gimmick = nullptr;
    // The sub actor goes with its maker.
    if (TActor* sub = GetSubActor()) sub->Destroy();
    m_subActorHash = 0;
    m_subActor.Set(nullptr);
    // The weapon render belongs to this entity and is deleted with it, while the holding render
    // belongs to whoever holds this entity and is only told to let go.
    delete m_weaponRender;
    // A weapon deleted while held leaves its holder's record.
    if (m_holdingRender != nullptr) m_holdingRender->Release(this);
}

// Goes through the handle on each call instead of keeping an actor pointer, so callers have to
// expect null.
TActor* TAcrEntity::GetSubActor() const {
    TAcrCoreChara* sub = m_subActor.Get();
    return sub != nullptr ? sub->GetActor() : nullptr;
}

CAcrMark* TAcrEntity::GetMark() const {
    return &s_nullMark;
}

// Registers only when the candidate bit is set and the in-group bit is clear. A second call
// therefore registers nothing and returns false, and an entity never made a candidate stays out
// however often it is shown.
bool TAcrEntity::EntryCollision() {
    if ((m_flags & (ENTITY_COLLISION_CANDIDATE | ENTITY_IN_HIT_GROUP)) != ENTITY_COLLISION_CANDIDATE) return false;
    RegisterHitTarget(this);
    m_flags |= ENTITY_IN_HIT_GROUP;
    return true;
}

// The mirror of EntryCollision: both bits must be set. Only the in-group bit is cleared; the
// candidate bit stays, so that a later show can register the entity again.
bool TAcrEntity::ExitCollision() {
    if ((m_flags & (ENTITY_COLLISION_CANDIDATE | ENTITY_IN_HIT_GROUP)) !=
        (ENTITY_COLLISION_CANDIDATE | ENTITY_IN_HIT_GROUP))
        return false;
    UnregisterHitTarget(this);
    m_flags &= ~ENTITY_IN_HIT_GROUP;
    return true;
}

// With no model this and the other motion calls answer false, and the material setters below do
// nothing, so callers need not test for a model first.
bool TAcrEntity::PlayMotion(const CActionRequest& request) {
    return m_model != nullptr && m_model->PlayMotion(request);
}

bool TAcrEntity::PlayMotion(CMotionRequest& request) {
    return m_model != nullptr && m_model->PlayMotion(request);
}

void TAcrEntity::SetMotionSpeed(float speed, int32_t layer) {
    if (m_model != nullptr) m_model->SetMotionSpeed(speed, layer);
}

bool TAcrEntity::StopLayerMotion() {
    return m_model != nullptr && m_model->StopTrack1();
}

void TAcrEntity::SetMaterialColour(const float colour[4]) {
    if (m_model != nullptr) m_model->SetMaterialColour(colour);
}

void TAcrEntity::SetTintColour(const float colour[4]) {
    if (m_model != nullptr) m_model->BlendMaterialColour(colour);
}

void TAcrEntity::SetAlpha(float alpha) {
    if (m_model != nullptr) m_model->SetAlpha(alpha);
}

void TAcrEntity::SetMaterialParamA(const float colour[4]) {
    if (m_model != nullptr) m_model->SetFresnelColour(colour);
}

void TAcrEntity::SetMaterialParamB(float value) {
    if (m_model != nullptr) m_model->SetRimPower(value);
}

void TAcrEntity::ResetMaterialColour() {
    if (m_model != nullptr) m_model->ResetMaterialColour();
}

void TAcrEntity::ResetMaterialParamA() {
    if (m_model != nullptr) m_model->RestoreFresnel();
}

void TAcrEntity::ResetMaterialParamB() {
    if (m_model != nullptr) m_model->RestoreRim();
}

void TAcrEntity::RefreshModel() {
    if (m_model != nullptr) m_model->RefreshSceneParams();
}

// Accepts just two display states, allowed with or without the main model. An entity that is
// already shown or not allowed is refused, so OnShow does not run twice in a row through here.
bool TAcrEntity::Show(int32_t mode) {
    if (m_display != DISPLAY_ALLOWED && m_display != (DISPLAY_ALLOWED | DISPLAY_MAIN_MODEL)) return false;
    m_display |= DISPLAY_SHOWN;
    const bool answer = OnShow(mode);
    // OnShow has just attached the model, so with the main model switched off it is detached
    // again. The entity still counts as shown and keeps its place in collision.
    if ((m_display & DISPLAY_MAIN_MODEL) == 0) {
        if (m_model != nullptr) m_model->DetachFromScene();
        if (GetActor() != nullptr) GetActor()->ResetMaterials();
    }
    return answer;
}

bool TAcrEntity::OnShow(int32_t) {
    if (m_model != nullptr) {
        m_model->Resume();
        m_model->AttachToScene();
    }
    EntryCollision();
    return true;
}

// Returns false when nothing was shown. The bit is cleared before OnHide, so an override already
// sees the entity as hidden.
bool TAcrEntity::Hide(int32_t mode) {
    if ((m_display & DISPLAY_SHOWN) == 0) return false;
    m_display &= ~DISPLAY_SHOWN;
    return OnHide(mode);
}

// Undoes OnShow in reverse: the model leaves the scene before it is suspended. It does not test
// the shown bit, which lets AssembleComponents call it on an entity that has never been shown.
bool TAcrEntity::OnHide(int32_t) {
    if (m_model != nullptr) {
        m_model->DetachFromScene();
        m_model->Suspend();
    }
    if (GetActor() != nullptr) GetActor()->ResetMaterials();
    ExitCollision();
    return true;
}

// Each phase sets two things: how the model is moved and whether the state task runs. The state
// runs under pad and AI control and is suspended in the quick-time, scripted, held and standby
// phases. A phase with no case changes neither.
void TAcrEntity::OnPhase(int32_t phase) {
    switch (phase) {
    case CONTROL_QTK:
        if (m_model != nullptr) m_model->SetQuickTimeControl();
        SuspendTask(m_state, true);
        break;
    case CONTROL_ANIM:
    case CONTROL_HOLDED:
        if (m_model != nullptr) m_model->SetScriptedControl();
        SuspendTask(m_state, true);
        break;
    case CONTROL_PAD:
        if (m_model != nullptr) m_model->SetFreeControl();
        SuspendTask(m_state, false);
        break;
    case CONTROL_AI:
        // The look kept in bit 0 is applied again: free control for a body the
        // AI walks, frozen (the model's own motion moves it) otherwise.
        SetAlternateLook((m_flags & ENTITY_ALT_LOOK) != 0);
        SuspendTask(m_state, false);
        break;
    // Applies to characters only; for other entities the phase is recorded by SetControlPhase but
    // model control and state task stay as the previous phase left them.
    case CONTROL_PLAYER_AI:
        if (IsChara() && m_model != nullptr) m_model->SetFreeControl();
        if (IsChara()) SuspendTask(m_state, false);
        break;
    case CONTROL_STANDBY:
        if (m_model != nullptr) m_model->SetStandbyControl();
        SuspendTask(m_state, true);
        break;
    default:
        break;
    }
}

int32_t TAcrEntity::GetEffectiveChargeLevel() const {
    return m_ctrl != nullptr ? m_ctrl->GetEffectiveChargeLevel() : 5;
}

// Takes the translation column of the bone matrix. When it returns false, out has not been
// written, so the caller must not read it.
bool TAcrEntity::GetBonePosition(const char* name, float out[3]) const {
    Vectormath::Aos::Matrix4 matrix;
    if (m_model == nullptr || !m_model->GetBoneMatrix(&matrix, name)) return false;
    out[0] = matrix.getElem(3, 0);
    out[1] = matrix.getElem(3, 1);
    out[2] = matrix.getElem(3, 2);
    return true;
}

// No limit by default: no finite distance is greater than this.
float TAcrEntity::GetSearchRange() const {
    return FLT_MAX;
}

bool TAcrEntity::JoinsCharaCollision() const {
    if (m_controlPhase == CONTROL_HOLDED || m_state == nullptr) return false;
    return m_state->IsPushable();
}

// The type code in the parameters is the default. When the caller asks for the type from data,
// cell 4 of row 87 replaces it, but missing data or a missing row keeps the default. A code with
// no case becomes a TAcrCoreCast.
TAcrEntity* TAcrEntity::CreateEntity(const CActorEntryParam& param) {
    int32_t type = param.m_typeCode;
    CAcnManager* data = nullptr;
    if (param.m_typeFromData != 0 && param.m_asset != nullptr && param.m_asset->GetActionData(&data)) {
        const uint8_t* row = AcnFindRecordRow(data->GetParamRecord(0), 87, 0);
        if (row != nullptr) type = AcnCellInt(row, 4);
    }
    TActor* actor = param.m_createdActor;
    switch (type) {
    case ENTITY_PLAYER: return new TAcrCorePlayer(actor);
    case ENTITY_ENEMY: return new TAcrCoreEnemy(actor);
    case ENTITY_MODEL: return new TAcrCoreModel(actor);
    case ENTITY_PARTS: return new TAcrCoreParts(actor);
    case ENTITY_PHYSICS: return new TAcrCorePhysics(actor);
    case ENTITY_FIELD: return new TAcrCoreField(actor);
    case ENTITY_GIMMICK: return new TAcrCoreGimmick(actor);
    case ENTITY_SUB: return new TAcrCoreSub(actor);
    default: return new TAcrCoreCast(actor);
    }
}

// Hangs components that already exist into the task tree; of the parts, only the two sequences and
// the default strategy are made here. The model is built after the sequences stand and before the
// closing OnHide, which acts on it.
void TAcrEntity::AssembleComponents(const CActorEntryParam& param) {
    m_logic = static_cast<TActorSequence*>(AddChild(new TActorSequence));
    m_view = static_cast<TActorSequence*>(AddChild(new TActorSequence));
    if (m_logic != nullptr) {
        m_logic->AddChild(m_state);
        m_logic->AddChild(m_ctrl);
        m_logic->AddChild(m_action);
    }
    if (m_view != nullptr) {
        m_view->AddChild(m_model);
        m_view->AddChild(m_physics);
        m_view->AddChild(m_effect);
    }
    m_strategy = m_defaultStrategy = static_cast<TAcrStrategy*>(AddChild(new TAcrStrategy(GetActor())));
    AddChild(m_barrier);
    if (const uint8_t* row = FirstParamRow(m_asset)) {
        // Hit groups 0, 5 and 11 never become collision candidates, and neither does a sub entity.
        // For example group 3 on an enemy sets the bit, and it must be set before EntryCollision,
        // which tests it.
        m_hitGroup = AcnCellInt(row, 2);
        if (param.m_typeCode != ENTITY_SUB && m_hitGroup != 0 && m_hitGroup != 5 && m_hitGroup != 11)
            m_flags |= ENTITY_COLLISION_CANDIDATE;
        EntryCollision();
    }
    if (m_model != nullptr) m_model->BuildModel(param);
    // Starts the entity hidden: the base version takes the model out of the scene and reverses the
    // collision entry made just above. The candidate bit survives, so Show brings the entity back
    // into collision.
    OnHide(1);
}

// The index chooses the action, so the case numbers must stay in step with whoever passes them.
// Where a component is missing, cases such as 15 or 19 still answer true, meaning the action
// counts as handled; an index outside 0 to 42 answers false.
bool TAcrEntity::RunBuiltIn(int32_t index) {
    switch (index) {
    case 0: return RequestShow();
    case 1: return RequestHide();
    case 2: return RequestShowRender();
    case 3: return RequestHideRender();
    case 4:
        // The bit is kept even when the answer is false, so a main model switched on while the
        // entity is hidden stays attached at the next Show.
        m_display |= DISPLAY_MAIN_MODEL;
        if (m_display != 7) return false;
        if (m_model != nullptr) m_model->AttachToScene();
        return true;
    case 5: {
        const bool shown = (m_display & DISPLAY_SHOWN) != 0;
        // Cleared also on a hidden entity, so that the next Show detaches the model again. False
        // only says that there was nothing on screen to take away.
        m_display &= ~DISPLAY_MAIN_MODEL;
        if (!shown) return false;
        if (m_model != nullptr) m_model->DetachFromScene();
        if (GetActor() != nullptr) GetActor()->ResetMaterials();
        return true;
    }
    case 6:
        // Sets the shown bit directly, without the test in Show and without OnShow. Collision is
        // not entered here, unlike an ordinary show.
        m_display |= DISPLAY_SHOWN;
        if (m_model != nullptr) {
            m_model->Resume();
            m_model->AttachToScene();
            m_model->EnableChainWind();
        }
        return true;
    case 7:
        // The counterpart of case 6: the model goes, but the entity stays registered for hits if
        // it was.
        m_display &= ~DISPLAY_SHOWN;
        if (m_model != nullptr) {
            m_model->DetachFromScene();
            m_model->Suspend();
        }
        if (GetActor() != nullptr) GetActor()->ResetMaterials();
        return true;
    case 8:
    case 9:
        if (m_model != nullptr) {
            if (index == 8)
                m_model->ShowModel();
            else
                m_model->HideModel();
        }
        return true;
    case 10:
    case 11:
        if (m_model != nullptr) {
            if (index == 10)
                m_model->EnableTouch();
            else
                m_model->DisableTouch();
        }
        return true;
    case 12:
    case 13:
        if (m_model != nullptr) {
            if (index == 12)
                m_model->ShowTouch();
            else
                m_model->HideTouch();
        }
        return true;
    case 14: return Disappear();
    case 15:
    case 16:
        // Index 15 scales the offset movement to nothing and 16 brings it back to full.
        if (m_model != nullptr) m_model->SetOffsetMoveScale(index == 15 ? 0.0f : 1.0f);
        return true;
    case 17:
    case 18:
        if (m_state != nullptr) {
            if (index == 17)
                m_state->ZeroDamageTakenRate();
            else
                m_state->ResetDamageTakenRate();
        }
        return true;
    case 19:
    case 20:
        if (m_ctrl != nullptr) {
            if (index == 19)
                m_ctrl->HoldThinking();
            else
                m_ctrl->ReleaseThinking();
        }
        return true;
    case 21: return BeforeGameControl();
    case 22: return AfterGameControl();
    case 23: return WaitEventOn();
    case 24: return WaitEventOff();
    // Cases 25 to 33 set the phase at once, with 27 and 28 sharing one phase and 29 accepted
    // without effect. SendPhaseRequest reaches a phase by sending a named action to the actor
    // instead.
    case 25: SetControlPhase(CONTROL_PAD); return true;
    case 26: SetControlPhase(CONTROL_AI); return true;
    case 27:
    case 28: SetControlPhase(CONTROL_PLAYER_AI); return true;
    case 29: return true;
    case 30: SetControlPhase(CONTROL_STANDBY); return true;
    case 31: SetControlPhase(CONTROL_ANIM); return true;
    case 32: SetControlPhase(CONTROL_QTK); return true;
    case 33: SetControlPhase(CONTROL_HOLDED); return true;
    case 34:
        if (m_model != nullptr) m_model->ResetSwing();
        return true;
    case 35:
        if (m_state != nullptr) m_state->SetEmotionNormal();
        // Chain wind, switched on by cases 6 and 37, is switched off again here; case 36 leaves it
        // as it is.
        if (m_model != nullptr) m_model->DisableChainWind();
        return true;
    case 36:
        if (m_state != nullptr) m_state->SetEmotionAngry();
        return true;
    case 37:
        MakeActorBerserk(this);
        if (m_model != nullptr) m_model->EnableChainWind();
        return true;
    case 38: return Purify();
    case 39: return Revive();
    case 40: return EnableDemoBerserk();
    case 41: return DisableDemoBerserk();
    case 42: return CalcCamAlpha();
    default: return false;
    }
}

// Works in the opposite sense to its name's on and off: chain stretch is disabled here and enabled
// again by DisableDemoBerserk.
bool TAcrEntity::EnableDemoBerserk() {
    if (m_model != nullptr) m_model->DisableChainStretch();
    return true;
}

bool TAcrEntity::DisableDemoBerserk() {
    if (m_model != nullptr) m_model->EnableChainStretch();
    return true;
}

bool TAcrEntity::CalcCamAlpha() {
    if (m_model != nullptr) m_model->StartCameraFade();
    return true;
}

// Tries three takers in turn and stops at the first that accepts. False means that there was no
// key or that all of them refused.
bool TAcrEntity::RequestAction(const CActionRequest& request) {
    if (request.m_key == nullptr) return false;
    const int32_t index = FindBuiltinAction(static_cast<NameHash>(request.m_key->m_hash));
    // Showing comes before the action so that what it starts plays on a visible entity. Built-in
    // actions flagged in their table skip this, and a refusal by Show does not stop the request.
    if ((request.m_flags & REQUEST_SHOW_FIRST) != 0 && !IsBuiltinActionFlagged(index)) Show(0);
    if (CallBuiltinAction(index, this, request)) return true;
    if (m_action != nullptr) {
        // Motion offset and rate have to be in place before the action component takes the
        // request. The offset also stays set when the component refuses and the plain motion is
        // tried.
        if (m_model != nullptr) m_model->SetMotionOffset(static_cast<float>(request.m_value));
        m_action->SetRate(request.m_rate);
        if (m_action->RequestAction(request)) return true;
    }
    return PlayMotion(request);
}

// Builds the flag byte from 0x16. With bit0, bit3 and bit4 all true it becomes 0x1F; with all
// three false it becomes 0x06, so bits 1 and 2 are set in either case.
bool TAcrEntity::SendRequest(TAcrEntity* entity, const CHash* key, bool bit0, bool bit3, float rate, bool bit4) {
    if (entity == nullptr) return false;
    CActionRequest request;
    request.m_key = key;
    request.m_rate = rate;
    uint8_t flags = 0x16;
    if (bit0) flags |= 0x01;
    if (bit3) flags |= 0x08;
    if (!bit4) flags &= static_cast<uint8_t>(~0x10);
    request.m_flags = flags;
    return entity->RequestAction(request);
}

// OnPhase runs while m_controlPhase still holds the old phase. CONTROL_NONE is stored without
// touching any component.
void TAcrEntity::SetControlPhase(int32_t phase) {
    if (phase >= CONTROL_QTK && phase < CONTROL_NONE) OnPhase(phase);
    m_controlPhase = phase;
}

// The name table is indexed by the phase value, so its order must follow the phase constants.
// Values outside the table, CONTROL_NONE among them, send nothing.
void TAcrEntity::SendPhaseRequest(int32_t phase) {
    static const char* const kPhaseRequests[CONTROL_NONE] = {"ATN_QTK",       "ATN_ANIM",    "ATN_PAD",   "ATN_AI",
                                                             "ATN_PLAYER_AI", "ATN_STANDBY", "ATN_HOLDED"};
    if (phase < CONTROL_QTK || phase >= CONTROL_NONE || GetActor() == nullptr) return;
    CHash key(kPhaseRequests[phase]);
    GetActor()->SendAction(&key, false, false, 1.0f, true);
}

// Keeps one saved phase, so a second call before RestorePhase overwrites the first. Saving while
// the phase is CONTROL_NONE leaves nothing to restore, since that value also marks an empty save.
void TAcrEntity::SaveAndSetPhase(int32_t phase) {
    m_pendingPhase = m_controlPhase;
    // Copies the look from bit 0 to bit 1: low bits 01 become 11, and 10 become 00 because the
    // stale saved bit is dropped first.
    m_flags = static_cast<uint8_t>((m_flags & ~ENTITY_SAVED_ALT_LOOK) | ((m_flags & ENTITY_ALT_LOOK) << 1));
    if (m_physics != nullptr)
        for (int i = 0; i < 3; ++i) m_savedScale[i] = m_physics->GetScale()[i];
    SendPhaseRequest(phase);
}

// The flag is stored even without a model, and the AI phase calls this again with the stored value
// to set the model's control.
void TAcrEntity::SetAlternateLook(bool on) {
    m_flags = static_cast<uint8_t>(on ? (m_flags | ENTITY_ALT_LOOK) : (m_flags & ~ENTITY_ALT_LOOK));
    if (m_model == nullptr) return;
    if (on)
        m_model->SetAiFreeControl();
    else
        m_model->SetFrozenControl();
}

// The old record lets go before the new one takes hold. It is told true, as in Disappear, because
// the model goes on drawing, while the destructor passes false.
void TAcrEntity::SetGimmick(CGimmick* record) {
    if (record == m_gimmick) return;
    if (m_gimmick != nullptr) m_gimmick->ForgetEntity(this, true);
    m_gimmick = record;
    if (record != nullptr) record->KeptBy(this);
}

// Works once per save. When CanRestorePhase refuses, the phase and look stay as they are, yet the
// scale is still put back and the save is used up.
void TAcrEntity::RestorePhase() {
    if (m_pendingPhase == CONTROL_NONE) return;
    if (CanRestorePhase()) {
        // The saved look goes back into the flags before the request: only the
        // AI phase applies it to the model; any other phase sets its own control.
        m_flags = static_cast<uint8_t>((m_flags & ~ENTITY_ALT_LOOK) | ((m_flags & ENTITY_SAVED_ALT_LOOK) >> 1));
        SendPhaseRequest(m_pendingPhase);
    }
    if (m_physics != nullptr)
        m_physics->SetScale(m_savedScale[0], m_savedScale[1], m_savedScale[2]);
    // The sub actor takes on this entity's saved scale, not one of its own.
    if (TAcrCoreChara* sub = m_subActor.Get())
        if (TAcrPhysics* physics = sub->GetPhysics()) physics->SetScale(m_savedScale[0], m_savedScale[1], m_savedScale[2]);
    m_flags &= ~ENTITY_SAVED_ALT_LOOK;
    m_pendingPhase = CONTROL_NONE;
    // Back to unit scale, so that a save made without physics, which stores no scale, leaves 1
    // here and not an older value.
    for (float& s : m_savedScale) s = 1.0f;
}

// Turns the offset to the other entity by minus this one's yaw, giving x to the side, y as plain
// height difference and z ahead. With a yaw of 90 degrees and the other 10 units along world x,
// the result is x 0 and z 10. Missing physics on either side gives all zeros, the same answer as
// standing on one spot.
void TAcrEntity::GetRelativePosition(const TAcrEntity* other, float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    const TAcrPhysics* theirs = other != nullptr ? other->m_physics : nullptr;
    if (m_physics == nullptr || theirs == nullptr) return;
    const float dx = theirs->GetPosition()[0] - m_physics->GetPosition()[0];
    const float dy = theirs->GetPosition()[1] - m_physics->GetPosition()[1];
    const float dz = theirs->GetPosition()[2] - m_physics->GetPosition()[2];
    const float yaw = m_physics->GetRotY();
    out[0] = dx * std::cos(-yaw) + dz * std::sin(-yaw);
    out[1] = dy;
    out[2] = -dx * std::sin(-yaw) + dz * std::cos(-yaw);
}

const uint8_t* TAcrEntity::FindBulletRecord(const uint8_t* row) const {
    return row != nullptr ? FindBulletRecordByKey(AcnCellInt(row, 1)) : nullptr;
}

// Searches the bullet table from the start, so the first record with the key wins. Null covers
// both an unknown key and missing action data.
const uint8_t* TAcrEntity::FindBulletRecordByKey(int32_t key) const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return nullptr;
    const uint8_t* table = data->GetChunk(ACN_BULLET);
    const int32_t count = AcnGetTableCount(table);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = AcnGetTableEntry(table, i);
        if (AcnGetRecordKey(record) == key) return record;
    }
    return nullptr;
}

// The hit must not be null, but its source row may be; a source of any type other than 1 or 35
// makes no sound.
void TAcrEntity::PlayHitSound(const CDamageInfo* hit, const float toCamera[3], float distance) {
    const uint8_t* source = hit->GetSource();
    int32_t type = 0;
    switch (source != nullptr ? AcnRowType(source) : 0) {
    case 1: type = AcnCellInt(source, 10); break;
    case 35:
        // A non-zero cell 16 names the row's own cue, which wins over the type in cell 3.
        if (AcnCellInt(source, 16) != 0) {
            char cue[32];
            AcnCellText(source, 16, cue);
            RequestSe(cue, 1.0f, hit->GetContactPoint(), toCamera, distance, nullptr);
            return;
        }
        type = AcnCellInt(source, 3);
        break;
    default: return;
    }
    // Only types 1 and 2 have a cue; a type of 3, for instance, stays silent.
    const char* cue = type == 1 ? "124_hit_sword1" : type == 2 ? "156_hit_kick2" : nullptr;
    if (cue != nullptr) RequestSe(cue, 1.0f, hit->GetContactPoint(), toCamera, distance, nullptr);
}

// Starts from the body position less the offset animation's move, and that result stands when
// there is no UI position row of type 36. With the row, the bone from cell 0 replaces it and cells
// 1 to 3 are added: bone height 150, move 20 and cell 2 of 10 give 140.
void TAcrEntity::GetLockOnPoint(float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    if (m_physics != nullptr) m_physics->GetWorldPosition(out);
    float move[3] = {};
    if (m_model != nullptr && m_model->GetAtModel() != nullptr)
        if (const CAtOfsAnim* offset = m_model->GetAtModel()->GetOffsetAnim()) offset->GetMove(move);
    for (int i = 0; i < 3; ++i) out[i] -= move[i];
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return;
    const uint8_t* row = AcnGetRecordRow(AcnGetTableEntry(data->GetChunk(ACN_UI_POSITION), 0), 0);
    if (row == nullptr || AcnRowType(row) != 36) return;
    char bone[32];
    AcnCellText(row, 0, bone);
    Vectormath::Aos::Matrix4 matrix;
    if (m_model != nullptr && m_model->GetBoneMatrix(&matrix, bone)) {
        const Vectormath::Aos::Vector3 t = matrix.getTranslation();
        out[0] = t.getX() - move[0];
        out[1] = t.getY() - move[1];
        out[2] = t.getZ() - move[2];
    }
    // Added even when the bone was not found, in which case the offsets count from the body
    // position.
    for (int i = 0; i < 3; ++i) out[i] += static_cast<float>(AcnCellInt(row, i + 1));
}

// Except for large enemies, keeps just the height of the lock-on point and takes x and z from the
// body, so a bone swaying sideways does not shift the aim.
void TAcrEntity::GetAimPoint(float out[3]) const {
    GetLockOnPoint(out);
    if (IsLargeEnemy() || m_physics == nullptr) return;
    float ground[3];
    m_physics->GetWorldPosition(ground);
    out[0] = ground[0];
    out[2] = ground[2];
}

// Row 44 of an action record carries the bullet key of its attack; a record without it gives null,
// which ReleaseBullets uses as its test.
const uint8_t* TAcrEntity::FindAttackCollision(const uint8_t* record) const {
    return FindBulletRecord(AcnFindRecordRow(record, 44, 0));
}

// False means that no bullet was fired: no record for the row, a shooter that is not a character,
// or a null from FireBullet. The character test must precede the cast below.
bool TAcrEntity::ShootBullet(const uint8_t* row) {
    const uint8_t* record = row != nullptr ? FindBulletRecord(row) : nullptr;
    if (record == nullptr || !IsChara()) return false;
    auto* chara = static_cast<TAcrCoreChara*>(this);
    CAcrMark* mark = GetMark();
    CBullet* bullet = FireBullet(chara, mark != nullptr ? mark->GetTarget() : nullptr, record, row, m_bulletParameter);
    if (bullet == nullptr) return false;
    // With the list full the bullet flies on, followed by no one.
    ListBullet(bullet);
    const TAcrState* state = GetState();
    const TAcrStrategy* strategy = GetStrategy();
    // Describes the shooter as it is at the moment of firing. The byte is gathered from zero and
    // written whole, replacing whatever the bullet's flags held.
    uint8_t flags = 0;
    if (IsActorBerserk(chara)) flags |= BULLET_SHOOTER_BERSERK;
    if (strategy != nullptr && strategy->IsWpnLvFinal()) flags |= BULLET_SHOOTER_FINAL_WEAPON;
    if (state != nullptr && !state->IsOnGround()) flags |= BULLET_SHOOTER_AIRBORNE;
    if (state != nullptr && state->CheckFlag(13)) flags |= BULLET_SHOOTER_FLAG13;
    if (strategy != nullptr && strategy->IsMirage()) flags |= BULLET_SHOOTER_MIRAGE;
    if (state != nullptr && state->CheckFlag(25)) flags |= BULLET_SHOOTER_FLAG25;
    *bullet->GetShooterFlags() = flags;
    return true;
}

// The kind is the key of the bullet's record. Only listed bullets are seen, so one fired while the
// list was full does not count.
bool TAcrEntity::HasBulletOfKind(int32_t kind) const {
    for (int32_t i = 0; i < m_bulletCount; ++i)
        if (m_bullets[i] != nullptr && AcnGetRecordKey(m_bullets[i]->m_record) == kind) return true;
    return false;
}

void TAcrEntity::SetJointScale(const float scale[3], const char* joint) {
    if (m_model != nullptr) m_model->SetJointScale(scale, joint);
}

void TAcrEntity::ResetJointScale(const char* joint) {
    static const float kOne[3] = {1.0f, 1.0f, 1.0f};
    SetJointScale(kOne, joint);
}

bool TAcrEntity::PlayLipSync(const uint8_t* data, uint32_t length) {
    return m_model != nullptr && m_model->StartLipSync(data, length);
}

bool TAcrEntity::SetLipSyncPose(const char* eye, const char* mouth) {
    return m_model != nullptr && m_model->SetFacial(eye, mouth);
}

// Does nothing unless the current action record names an attack bullet. The ownership test keeps a
// pooled bullet that now belongs to another character from being advanced.
void TAcrEntity::ReleaseBullets() {
    if (!IsChara()) return;
    auto* chara = static_cast<TAcrCoreChara*>(this);
    if (FindAttackCollision(chara->GetCurrentActionRecord()) == nullptr) return;
    for (int32_t i = 0; i < m_bulletCount; ++i)
        if (IsOwnBullet(m_bullets[i])) AdvanceWaitingBullet(m_bullets[i], chara);
}

// Lifts the suspension just long enough to run the first child, then suspends the sequence again,
// so each call gives one run and leaves it suspended.
void TAcrEntity::RunLogicSequence() {
    if (m_logic != nullptr && m_logic->GetFirstChild() != nullptr) {
        m_logic->SetState(m_logic->GetState() & ~vor::TASK_SUSPENDED);
        m_logic->GetFirstChild()->Run();
        m_logic->SetState(m_logic->GetState() | vor::TASK_SUSPENDED);
    }
    // Follows the logic run, so motion changes made there are in place before the animation list
    // is updated.
    if (m_model != nullptr && IsShown()) m_model->TryUpdateAnimList();
}

void TAcrEntity::DetachFromHolder() {
    if (m_holdingRender != nullptr)
        m_holdingRender->Release(this);
    else if (m_model != nullptr)
        m_model->DisconnectModel();
}

void TAcrEntity::HideForRemoval() {
    const CHash hide("ATN_HIDE");
    CActionRequest request;
    request.m_key = &hide;
    RequestAction(request);
    // A hide refused (one for the render came first) ends no model line: the
    // props on this actor's bones go back now, not out with it.
    if (m_effect != nullptr) m_effect->ReleaseModelEffects();
    // A prop carried by a bullet goes out of the bullet's hands with it.
    ForgetBulletProp(GetActor());
    if (m_model != nullptr) m_model->RemoveBody();
    // The id is checked first as a cheap filter, and the cast then confirms the type, since the id
    // alone does not prove that the child is a lost part.
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetId() != 1) continue;
        if (auto* piece = dynamic_cast<TEnemyLostParts*>(child)) piece->ReleasePhysics();
    }
}

// Lets go of collision, the spawn slot and the gimmick before killing the actor. Pointers are
// nulled on the way, so the destructor does not report to the slot again.
bool TAcrEntity::Disappear() {
    if (m_state != nullptr) m_state->SetDead(true);
    // Only a player's bullets stop here; those of other entities are left to fly.
    if (IsPlayer()) ClearBullets();
    ExitCollision();
    m_hitGroup = -1;
    ReleaseSpawnSlot(m_spawnRecord);
    m_spawnRecord = nullptr;
    // The model still draws until the actor goes: at its own matrix, so
    // that the record may go first.
    if (m_gimmick != nullptr) m_gimmick->ForgetEntity(this, true);
    if (m_transformLender != nullptr) m_transformLender->ForgetEntity(this, true);
    m_gimmick = nullptr;
    if (GetActor() != nullptr) GetActor()->Kill();
    return true;
}

// Leaves collision before the state handles the hit, whatever the state then answers.
bool TAcrEntity::Kill(CDamageInfo* hit) {
    ExitCollision();
    return m_state != nullptr && m_state->KillByHit(hit);
}

// Reads a whole-number cell as a float. On false, out is left unwritten; GetBodyHeight keeps the
// same rule.
bool TAcrEntity::GetBodyRadius(float* out) const {
    const uint8_t* row = FirstParamRow(m_asset);
    if (row == nullptr) return false;
    *out = static_cast<float>(AcnCellInt(row, 0));
    return true;
}

bool TAcrEntity::GetBodyHeight(float* out) const {
    const uint8_t* row = FirstParamRow(m_asset);
    if (row == nullptr) return false;
    *out = static_cast<float>(AcnCellInt(row, 1));
    return true;
}

// Copies four floats for each vector and sixteen for each matrix, so all arrays must have full
// size even though PushTransform uses three per vector. Without physics nothing is written.
void TAcrEntity::PullTransform(float position[4], float rotation[4], float scale[4], float base[16],
                               float world[16]) const {
    if (m_physics == nullptr) return;
    std::memcpy(position, m_physics->GetPosition(), 16);
    std::memcpy(rotation, m_physics->GetRotation(), 16);
    std::memcpy(scale, m_physics->GetScale(), 16);
    std::memcpy(base, m_physics->GetBaseMatrix(), 64);
    const Vectormath::Aos::Matrix4 matrix = m_physics->GetWorldMatrix();
    std::memcpy(world, matrix.m_elements, 64);
}

// Takes back only position, rotation, scale and base. The world matrix is derived from them, so
// ApplyTransform has to follow before it is up to date.
void TAcrEntity::PushTransform(const float position[4], const float rotation[4], const float scale[4],
                               const float base[16]) {
    if (m_physics == nullptr) return;
    // Mostly what the last pull copied out: values equal to the bit are not
    // stored again, so the lines stay shared with the collision worker,
    // which reads the position on another processor.
    const auto differs = [](const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * 4) != 0; };
    if (differs(m_physics->GetPosition(), position, 3)) m_physics->SetPosition(position[0], position[1], position[2]);
    if (differs(m_physics->GetRotation(), rotation, 3)) m_physics->SetRotation(rotation[0], rotation[1], rotation[2]);
    if (differs(m_physics->GetScale(), scale, 3)) m_physics->SetScale(scale[0], scale[1], scale[2]);
    if (differs(m_physics->GetBaseMatrix(), base, 16)) m_physics->SetBaseMatrix(base);
}

// The order matters: the body's world matrix is worked out first, then the model follows the body,
// and last the hierarchy below the model is updated.
void TAcrEntity::ApplyTransform() {
    if (m_physics != nullptr) m_physics->UpdateWorldMatrix();
    if (m_model != nullptr) {
        m_model->FollowBody();
        m_model->UpdateTransformHierarchy();
    }
}

// The list only refers to bullets and does not own them. False means a null bullet or a full list.
bool TAcrEntity::ListBullet(CBullet* bullet) {
    if (bullet == nullptr || m_bulletCount >= BULLET_LIST_SIZE) return false;
    m_bullets[m_bulletCount++] = bullet;
    return true;
}

// Packs the list in place, keeping its order. With three entries and the middle one finished, the
// third moves to slot 1, slot 2 is nulled and the count becomes 2. Writing never overtakes
// reading, because kept cannot exceed i.
void TAcrEntity::UpdateBullets() {
    // Live bullets are launched by this character again, at its target;
    // the others leave the list.
    TAcrCoreChara* chara = IsChara() ? static_cast<TAcrCoreChara*>(this) : nullptr;
    TAcrCoreChara* target = m_ctrl != nullptr ? m_ctrl->GetTarget() : nullptr;
    int32_t kept = 0;
    // The held weapon (a thrown one's flying copy) rides the live bullets;
    // asked for once, and only when a bullet flies, since asking makes it.
    TActor* rider = nullptr;
    bool riderAsked = false;
    for (int32_t i = 0; i < m_bulletCount; ++i) {
        if (!IsBulletActive(m_bullets[i])) continue;
        // A bullet that went back to the pool and was fired again by another
        // character this frame is no longer ours.
        if (!IsOwnBullet(m_bullets[i])) continue;
        if (chara != nullptr) RebindBullet(m_bullets[i], chara, target);
        if (!riderAsked) {
            riderAsked = true;
            FindHeldWeapon(&rider);
        }
        // Runs for each live bullet, so with several in the air the weapon ends up at the last one
        // in the list.
        if (rider != nullptr) {
            float at[3];
            GetBulletPosition(m_bullets[i], at);
            const float* angles = m_bullets[i]->m_orientation;
            rider->SetPosition(at[0], at[1], at[2]);
            rider->SetRotation(angles[0], angles[1], angles[2]);
        }
        m_bullets[kept++] = m_bullets[i];
    }
    for (int32_t i = kept; i < m_bulletCount; ++i) m_bullets[i] = nullptr;
    m_bulletCount = kept;
}

// An entry without an owner counts as ours, but a null entry does not.
bool TAcrEntity::IsOwnBullet(const CBullet* bullet) const {
    // An entry whose bullet went back to the pool and was fired again by
    // another character before this entity's update is stale; an owner
    // forgotten since the last hit pass is still ours.
    const TAcrEntity* owner = bullet != nullptr ? bullet->m_owner : nullptr;
    return bullet != nullptr && (owner == nullptr || owner == this);
}

// Stops only bullets that are active and still ours; stale entries are just dropped, because
// stopping them would end another character's shot.
void TAcrEntity::ClearBullets() {
    for (int32_t i = 0; i < m_bulletCount; ++i) {
        if (IsBulletActive(m_bullets[i]) && IsOwnBullet(m_bullets[i])) StopBullet(m_bullets[i]);
        m_bullets[i] = nullptr;
    }
    m_bulletCount = 0;
}

void TAcrEntity::ShowWeapon() {
    if (m_weaponRender != nullptr) m_weaponRender->ShowThrowWeapon();
}

void TAcrEntity::HideWeapon() {
    if (m_weaponRender != nullptr) m_weaponRender->HideThrowWeapon();
}

// Compares another entity with the best candidate so far and overwrites it only when every test
// passes. The comparisons are strict, so an equal one does not displace the earlier choice, and a
// rejected one leaves the candidate untouched.
bool TAcrEntity::TestTargetCandidate(CTargetCandidate* candidate, const TAcrEntity* other) const {
    if (candidate == nullptr || other == nullptr) return false;
    float r[3];
    GetRelativePosition(other, r);
    if (std::fabs(r[1]) > 1000.0f) return false;
    // Applies only to entities ahead, which must also be nearer along z than the candidate; for
    // those behind, this test is skipped.
    if (r[2] > 0.0f && !(candidate->m_z > r[2])) return false;
    const float d = std::fabs(r[0]) + std::fabs(r[2]);
    if (!(candidate->m_x > d)) return false;
    // The z part is counted twice, once within d. For an offset of 300, 0, 400, d is 700 and e is
    // the root of 650000, about 806, where the straight distance would be 500.
    const float e = std::sqrt(d * d + r[1] * r[1] + r[2] * r[2]);
    if (!(e < candidate->m_distance)) return false;
    // Stores the sum of the side and forward distances, not the plain x offset, since the next
    // comparison is made against that sum.
    candidate->m_x = d;
    candidate->m_y = r[1];
    candidate->m_z = r[2];
    candidate->m_distance = e;
    return true;
}
