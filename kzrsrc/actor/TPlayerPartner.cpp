#include "TPlayerPartner.h"

#include "TAcrAction.h"
#include "TAcrState.h"
#include "win32/Win32Crt.h"

namespace {

constexpr int32_t kPartnerRejoinFlag = 24;

}  // namespace

TPlayerPartner::TPlayerPartner(TActor* actor) : TPlayerCtrl(actor) {}

void TPlayerPartner::DrawFormationOffset() {
    m_offset[0] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
    m_offset[1] = 0.0f;
    m_offset[2] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
}

int32_t TPlayerPartner::UpdateNormal() {
    // No twin combination runs yet, so the partner only keeps its pad reset.
    m_pad.Reset();
    if (TAcrAction* action = GetAction()) action->RequestCombos();
    ClearMode();
    return 1;
}

void TPlayerPartner::RequestPartnerRejoin() {
    if (TAcrState* state = GetState()) state->SetFlag(kPartnerRejoinFlag, true);
    m_rejoinTimer = 0.0f;
}

void TPlayerPartner::ResetInput() {
    TPlayerCtrl::ResetInput();
    m_partnerFlags &= static_cast<uint8_t>(~PARTNER_FREE);
}
