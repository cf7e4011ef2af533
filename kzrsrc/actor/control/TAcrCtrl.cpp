/*
 * Holds the shared behaviour of the real controllers and the hand-over between them. TActorCtrlInc
 * keeps control mode, turning and the handle cell, and leaves the target to the actor's mark.
 * TActorCtrlPlayer owns pad, AI and partner controllers as child tasks; a switch resets and
 * suspends all three, then makes one active and resumes it. Until the first switch a shared null
 * controller is active, so the forwarding calls always have an object to go to.
 */
#include "TAcrCtrl.h"

#include <algorithm>

#include "AcnManager.h"
#include "EntityKinds.h"
#include "GameMath.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TActorCtrlAI.h"
#include "TPlayerCtrl.h"
#include "TPlayerPartner.h"
#include "Task.h"

namespace {

void SuspendCtrlTask(vor::Task* task, bool suspend) {
    if (task == nullptr) return;
    const int32_t state = task->GetState();
    // Changes just the suspend bit, so other state flags of the task survive.
    task->SetState(suspend ? (state | vor::TASK_SUSPENDED) : (state & ~vor::TASK_SUSPENDED));
}

}  // namespace

bool TAcrCtrl::IsHeld() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->GetControlPhase() == CONTROL_HOLDED;
}

// --- TActorCtrlInc -----------------------------------------------------------

TActorCtrlInc::TActorCtrlInc(TActor* actor) : TAcrCtrl(actor), m_handle(new TActor*(actor)) {}

// Frees the cell, not the actor it points to. Pointers obtained from GetHandle end with this
// controller.
TActorCtrlInc::~TActorCtrlInc() {
    delete m_handle;
}

int32_t TActorCtrlInc::Update() {
    if (GetEntity() == nullptr) return 1;
    // Characters hang on no link yet, so every frame is a free one.
    return UpdateNormal();
}

// The result tells whether the action data carries kind flag 512, not whether the mode changed.
// With that flag, a request for mode 0 is dropped. From mode 3, SetMode(0) changes nothing, but
// SetMode(2) followed by SetMode(0) gets there; ClearMode bypasses these rules.
bool TActorCtrlInc::SetMode(int32_t mode) {
    CAcnManager* data = nullptr;
    bool kind512 = false;
    if (GetActData(&data)) {
        kind512 = CheckKindFlag(data->GetKindFlags(), 512);
        if (kind512 && mode == 0) return kind512;
    }
    // Mode 3 gives way only to mode 2.
    if (m_mode != 3 || mode == 2) m_mode = mode;
    return kind512;
}

// Asking for 4 means "is any mode set". If the controller's own mode does not match, an action
// with any control mode other than 4 still answers true, whichever mode was asked for. IsBusy can
// therefore be true while m_mode is 4.
bool TActorCtrlInc::TestMode(int32_t mode) const {
    if (mode == 4 ? m_mode != 4 : m_mode == mode) return true;
    TAcrAction* action = GetAction();
    return (action != nullptr ? action->GetCurrentControlMode() : 4) != 4;
}

float TActorCtrlInc::TurnStep(float to, float from) const {
    // Scales the rate by frame time: at 1/60 a rate of 0.2 gives 0.2, at 1/30 it gives 0.4. The
    // cap at 1 prevents turning past the goal. The turn limit is not applied here.
    const float t = std::min(vor::GetFrameTime() * 60.0f * m_turnRate, 1.0f);
    return AngleLerp(to, from, t);
}

void TActorCtrlInc::SetTarget(TAcrCoreChara* chara) {
    GetMark()->SetTarget(chara);
}

TAcrCoreChara* TActorCtrlInc::GetTarget() const {
    return GetMark()->GetTarget();
}

// An entity without a state counts as alive; one in another hit group is refused even when alive.
bool TActorCtrlInc::IsTargetable(const TAcrEntity* entity) const {
    if (entity == nullptr) return false;
    const int32_t group = entity->GetHitGroup();
    if (group != 2 && group != 3 && group != 8 && group != 9 && group != 10) return false;
    const TAcrState* state = entity->GetState();
    return state == nullptr || !state->IsDead();
}

// A null handle, an empty cell or an entity that is no character clears the current target.
bool TActorCtrlInc::SetTargetByHandle(TActor** handle) {
    TActor* actor = handle != nullptr ? *handle : nullptr;
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    TAcrCoreChara* chara = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    SetTarget(chara);
    if (handle == nullptr) return false;
    // Reads the target back from the mark, so the answer describes what is really held. A dead
    // target gives false but stays set.
    TAcrCoreChara* target = GetTarget();
    if (target == nullptr) return false;
    TAcrState* state = target->GetState();
    if (state != nullptr && state->IsDead()) return false;
    TAcrCtrl* ctrl = target->GetCtrl();
    return ctrl != nullptr && ctrl->GetHandle() != nullptr;
}

// --- TActorCtrlPlayer --------------------------------------------------------

TAcrCtrl* TActorCtrlPlayer::GetNullCtrl() {
    // Built without an actor: its answers never need one.
    static TAcrCtrl s_null(nullptr);
    return &s_null;
}

// The children start suspended, and m_active remains the null controller until one of the SwitchTo
// methods is called.
TActorCtrlPlayer::TActorCtrlPlayer(TActor* actor) : TAcrCtrl(actor), m_active(GetNullCtrl()) {
    m_pad = static_cast<TActorCtrlPad*>(AddChild(new TActorCtrlPad(actor)));
    m_ai = static_cast<TActorCtrlAI*>(AddChild(new TActorCtrlAI(actor)));
    m_partner = static_cast<TPlayerPartner*>(AddChild(new TPlayerPartner(actor)));
    SuspendChildren();
}

template <typename F>
void TActorCtrlPlayer::ForAll(F&& f) {
    TAcrCtrl* all[3] = {m_pad, m_ai, m_partner};
    for (TAcrCtrl* ctrl : all)
        if (ctrl != nullptr) f(ctrl);
}

// Goes to the inactive controllers too, so the mask still holds after a switch; the single-button
// EnableButton and DisableButton reach the active one only.
void TActorCtrlPlayer::EnableButtonsByMask(uint32_t mask) {
    ForAll([mask](TAcrCtrl* c) { c->EnableButtonsByMask(mask); });
}

void TActorCtrlPlayer::DisableButtonsByMask(uint32_t mask) {
    ForAll([mask](TAcrCtrl* c) { c->DisableButtonsByMask(mask); });
}

void TActorCtrlPlayer::DisableLean() {
    ForAll([](TAcrCtrl* c) { c->DisableLean(); });
}

void TActorCtrlPlayer::ClearChargeLevel() {
    ForAll([](TAcrCtrl* c) { c->ClearChargeLevel(); });
}

void TActorCtrlPlayer::FaceAllTo(float angle) {
    ForAll([angle](TAcrCtrl* c) { c->FaceTo(angle); });
}

void TActorCtrlPlayer::ResetInput() {
    ForAll([](TAcrCtrl* c) { c->ResetInput(); });
}

// Gives the owned AI even when it is not active. The out pointer is always written, with null if
// there is no AI.
bool TActorCtrlPlayer::GetAICtrl(TActorCtrlAI** out) const {
    *out = m_ai;
    return m_ai != nullptr;
}

void TActorCtrlPlayer::SuspendAll() {
    // Input is reset before suspending, so no controller wakes up later with old presses. m_active
    // is kept, which lets ResumeActive continue with the same one.
    ForAll([](TAcrCtrl* c) { c->ResetInput(); });
    ForAll([](TAcrCtrl* c) { SuspendCtrlTask(c, true); });
}

void TActorCtrlPlayer::ResumeActive() {
    // The null controller is shared by all actors and is no child task of this one, so its state
    // is left alone.
    if (m_active != GetNullCtrl()) SuspendCtrlTask(m_active, false);
    if (TAcrModel* model = GetModel()) model->ResetMoveSpeedScale();
}

// With a null controller everything stays suspended and m_active keeps its old value. Otherwise
// m_active has to be set before ResumeActive, which wakes whatever it points to.
void TActorCtrlPlayer::SwitchTo(TAcrCtrl* ctrl, bool keepFacing) {
    SuspendAll();
    if (ctrl == nullptr) return;  // that controller could not be built
    m_active = ctrl;
    ResumeActive();
    // The new controller keeps the character facing where it faced.
    if (keepFacing)
        if (TAcrPhysics* physics = GetPhysics()) m_active->FaceTo(physics->GetRotY());
}

void TActorCtrlPlayer::SwitchToPad() {
    SwitchTo(m_pad, false);
}

void TActorCtrlPlayer::SwitchToPadFacing() {
    SwitchTo(m_pad, true);
}

void TActorCtrlPlayer::SwitchToAI() {
    SwitchTo(m_ai, false);
}

void TActorCtrlPlayer::SwitchToPartner() {
    SwitchTo(m_partner, true);
}
