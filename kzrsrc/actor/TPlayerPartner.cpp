/*
 * Lets a partner heroine act on the controlled heroine's pad frames while a twin combination runs.
 * UpdateNormal is the entry for a frame: outside a combination, or when the partner is dead, it
 * resets the pad; otherwise it looks for targets and calls PostUpdate itself, which feeds the ring
 * in m_pad and runs the base class's PostUpdateCore on the delayed frame. The free flag in
 * m_partnerFlags links the two halves of its state: UpdateNormal raises it and ResetInput drops
 * it.
 */
#include "TPlayerPartner.h"

#include "EntityKinds.h"
#include "GroupChara.h"
#include "TAcrAction.h"
#include "TAcrState.h"
#include "TTwinCombination.h"
#include "win32/Win32Crt.h"

namespace {

constexpr int32_t kPartnerRejoinFlag = 24;

}  // namespace

TPlayerPartner::TPlayerPartner(TActor* actor) : TPlayerCtrl(actor) {}

void TPlayerPartner::DrawFormationOffset() {
    // A roll of 0 lands on -100 and a roll of 32767 on 100.
    m_offset[0] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
    m_offset[1] = 0.0f;
    m_offset[2] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
}

int32_t TPlayerPartner::UpdateNormal() {
    TAcrState* state = GetState();
    TAcrAction* action = GetAction();
    if (!TTwinCombination::IsActive() || (state != nullptr && state->IsDead())) {
        m_pad.Reset();
        if (state != nullptr) state->SetPartnerCommandBit(false);
    } else {
        TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
        TAcrCtrl* playerCtrl = player != nullptr ? player->GetCtrl() : nullptr;
        SetLockOn(playerCtrl != nullptr && playerCtrl->IsLockOn());
        // Once raised, the flag stays up through later attacks until ResetInput lowers it.
        if ((m_partnerFlags & PARTNER_FREE) == 0 && !(action != nullptr && action->IsAttacking()))
            m_partnerFlags |= PARTNER_FREE;
        SearchTargets();
        ApplyTurnRequest();
        PostUpdate(false, nullptr);
        TAcrState* playerState = player != nullptr ? player->GetState() : nullptr;
        if (state != nullptr) {
            // While the partner is airborne and the player neither guards nor counters, no branch
            // runs and the bit keeps its last value.
            if (playerState != nullptr && playerState->IsGuardOrCounterState())
                state->SetPartnerCommandBit(true);
            else if (state->IsOnGround())
                state->SetPartnerCommandBit(false);
        }
    }
    if (action != nullptr) action->RequestCombos();
    ClearMode();
    return 1;
}

void TPlayerPartner::PostUpdate(bool, CGameCamera*) {
    // The player's frame goes into the ring; the frame acted on now was
    // copied eleven updates ago.
    TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    // Without a player no frame enters the ring, yet the commands are still evaluated.
    if (TAcrCtrl* playerCtrl = player != nullptr ? player->GetCtrl() : nullptr) playerCtrl->CopyPadFrameTo(&m_pad);
    m_pad.EvaluateCommands();
    // Its own movement beside the player (formation, catch-up) comes with the
    // party's logic.
    PostUpdateCore(false, nullptr);
    // The target change, circle and triangle, and L3 and R3 are not repeated.
    for (int32_t bit : {53, 99, 75}) m_pad.SetCommandBit(bit, false);
    m_pad.ApplyDirection();
}

void TPlayerPartner::RequestPartnerRejoin() {
    if (TAcrState* state = GetState()) state->SetFlag(kPartnerRejoinFlag, true);
    m_rejoinTimer = 0.0f;
}

void TPlayerPartner::ResetInput() {
    TPlayerCtrl::ResetInput();
    m_partnerFlags &= static_cast<uint8_t>(~PARTNER_FREE);
}
