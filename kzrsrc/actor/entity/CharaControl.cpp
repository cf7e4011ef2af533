// A character's side of show, hide and the control phases: who drives it
// (pad, AI, partner) follows the phase, and a hidden character's
// controllers stop.
#include "EntityKinds.h"

#include "GameControl.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"

bool TAcrCoreChara::OnShow(int32_t mode) {
    if (m_model != nullptr) {
        m_model->Resume();
        m_model->AttachToScene();
    }
    if (m_ctrl != nullptr) m_ctrl->ResumeActive();
    if (m_state != nullptr) m_state->SetSwitchedOut(false);
    if (mode == 0 && m_action != nullptr) m_action->StopAll();
    EntryCollision();
    return true;
}

bool TAcrCoreChara::OnHide(int32_t mode) {
    if (m_model != nullptr) {
        m_model->DetachFromScene();
        m_model->Suspend();
    }
    if (m_ctrl != nullptr) m_ctrl->SuspendAll();
    if (m_state != nullptr) m_state->SetSwitchedOut(true);
    if (mode == 0 && m_action != nullptr) m_action->StopAll();
    if (GetActor() != nullptr) GetActor()->ResetMaterials();
    // Hidden for the render only, a character stays in the collision lists.
    if (mode == 0) ExitCollision();
    StopWeaponEffect();
    return true;
}

void TAcrCoreChara::OnPhase(int32_t phase) {
    if (m_ctrl != nullptr) {
        switch (phase) {
        case CONTROL_PAD: m_ctrl->SwitchToPadFacing(); break;
        case CONTROL_AI: m_ctrl->SwitchToAI(); break;
        case CONTROL_PLAYER_AI: m_ctrl->SwitchToPartner(); break;
        case CONTROL_QTK:
        case CONTROL_ANIM:
        case CONTROL_STANDBY:
        case CONTROL_HOLDED: m_ctrl->SwitchToPad(); break;
        default: break;
        }
    }
    TAcrEntity::OnPhase(phase);
    if (phase == CONTROL_QTK && m_physics != nullptr) m_physics->SetScale(1.0f, 1.0f, 1.0f);
    if ((phase == CONTROL_PAD || phase == CONTROL_PLAYER_AI) && m_state != nullptr) m_state->RequestBerserkAction();
    if (phase == CONTROL_STANDBY && m_action != nullptr) m_action->StopAll();
    // A heroine under an animation takes no input (the byte the state's input
    // lock keeps).
    if (phase == CONTROL_ANIM && m_state != nullptr && m_state->GetPlayerStatus() != nullptr)
        CPlayerStatusRef(m_state->GetPlayerStatus()).SetQtkReady(1);
}
