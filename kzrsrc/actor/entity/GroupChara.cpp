/*
 * Works out which character stands in which party slot and turns requests into flags on the shared
 * rotation group. A slot, counted from the controlled heroine, leads to a character id, the id to
 * an actor name, and the name to the character. Requests leave through GetPlayerGroup(), which may
 * give null, so the methods test it before they touch the group. They only record what is wanted;
 * the group acts on it in its own step.
 */
#include "GroupChara.h"

#include "AcrMark.h"
#include "ActorEntryHook.h"
#include "CameraEffects.h"
#include "CustomData.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "NameHash.h"
#include "PlayerGroup.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TTwinCombination.h"

namespace {

// The actor name of the party member in that slot; 0 for none.
const char* PartySlotActorName(int32_t slot) {
    // The mask wraps the sum of controlled slot and offset into 0 to 3: with the player in slot 3,
    // offset 2 gives 5, and 5 & 3 is slot 1. A negative id marks an empty slot.
    const int32_t id = CGameControl::GetPartyCharaId(slot & 3);
    return id >= 0 ? CCharaRef(id).GetActorName() : nullptr;
}

NameHash PartySlotName(int32_t slot) {
    const char* name = PartySlotActorName(slot);
    return name != nullptr ? vor::CalcNameHash(name) : 0;
}

NameHash CurrentPlayerName() {
    return PartySlotName(CGameControl::GetPlayerSlot());
}

// The test for 0 keeps an empty party slot from matching an actor whose own hash is 0. A null
// character simply does not match, so registry slots can be passed in unchecked.
bool IsNamed(const TAcrCoreChara* chara, NameHash name) {
    return chara != nullptr && name != 0 && chara->GetActor() != nullptr && chara->GetActor()->GetNameHash() == name;
}

// Borrowed, not owned: the table must stay valid until SetManagerHooks() replaces the pointer.
// Null means that no hooks are installed.
const PartyManagerHooks* s_hooks = nullptr;

// Kinds that never stand in a face-off.
bool IsFaceOffExempt(int32_t kind) {
    return kind == 24 || kind == 31 || kind == 91 || kind == 92;
}

}  // namespace

// IsChara() is asked before the downcast because static_cast checks nothing at run time.
CGroupChara CGroupChara::OfActor(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    return CGroupChara(entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr);
}

TAcrCoreChara* CGroupChara::GetCurrentPlayer() {
    return GetPartyChara(PARTY_CURRENT);
}

TAcrCoreChara* CGroupChara::GetPartyChara(int32_t offset) {
    // The manager's actor tree finds her by name even while she is hidden
    // (switched out) and so out of the registry; without a manager only the
    // registry knows the characters.
    const char* actorName = PartySlotActorName(CGameControl::GetPlayerSlot() + offset);
    if (actorName == nullptr) return nullptr;
    TAcrCoreChara* found = OfActor(FindActorThroughManager(CHash(actorName), 0)).Get();
    // An actor that bears the name but is no player character is passed over, and the registry
    // gets its turn.
    if (found != nullptr && found->IsPlayer()) return found;
    const NameHash name = vor::CalcNameHash(actorName);
    for (int32_t i = 0; i < CHARA_HANDLE_SLOTS; ++i) {
        TAcrCoreChara* chara = CCharaHandle::GetRegistered(i);
        if (IsNamed(chara, name) && chara->IsPlayer()) return chara;
    }
    return nullptr;
}

bool CGroupChara::PlayerHasStateFlag9() {
    const TAcrCoreChara* player = GetCurrentPlayer();
    const TAcrState* state = player != nullptr ? player->GetState() : nullptr;
    return state != nullptr && state->CheckFlag(STATE_FLAG_SOUND_MUTED);
}

// The turn goes through SetRotationY(), while PlaceParty() sets all three angles and so also
// levels pitch and roll.
void CGroupChara::WarpParty(const float position[3], float yaw) {
    static const int32_t kMembers[] = {PARTY_CURRENT, PARTY_NEXT, PARTY_OPPOSITE, PARTY_PREVIOUS};
    for (int32_t offset : kMembers) {
        TAcrCoreChara* chara = offset == PARTY_CURRENT ? GetCurrentPlayer() : GetPartyChara(offset);
        TActor* actor = chara != nullptr ? chara->GetActor() : nullptr;
        if (actor == nullptr) continue;
        actor->SetPosition(position[0], position[1], position[2]);
        actor->SetRotationY(yaw);
    }
    if (CGameCamera* camera = GetGameplayCamera()) camera->ResetView(1);
}

// A null reference or a character without an actor drops the request silently, which lets the
// party loops below wrap an empty slot without testing it.
void CGroupChara::Send(const char* name) const {
    if (m_chara == nullptr || m_chara->GetActor() == nullptr) return;
    const CHash key(name);
    m_chara->GetActor()->SendAction(&key, false, false, 1.0f, false);
}

// Compared by name hash, not by pointer, so no character lookup is needed. If the controlled slot
// is empty the name is 0 and nobody qualifies.
bool CGroupChara::IsCurrentPlayer() const {
    return m_chara != nullptr && m_chara->IsPlayer() && IsNamed(m_chara, CurrentPlayerName());
}

bool CGroupChara::IsPartner() const {
    return m_chara != nullptr && m_chara->IsPlayer() && !IsCurrentPlayer();
}

bool CGroupChara::IsOutsideRotation() const {
    if (m_chara == nullptr || m_chara->IsDead()) return false;
    TAcrCoreChara* current = GetCurrentPlayer();
    if (current == nullptr || current == m_chara) return false;
    const CPlayerRotationGroup* group = GetPlayerGroup();
    // Without a group there is no rotation to belong to, so a living character other than the
    // controlled one is outside it.
    return group == nullptr || !group->IsRotationMember(m_chara);
}

bool CGroupChara::RequestCameraZoom(const CameraZoomRequest& request) const {
    // The leading :: picks the free function; without it the name would find this method again and
    // recurse without end. The identity test comes first, so a partner's request does not reach
    // the camera.
    return IsCurrentPlayer() && ::RequestCameraZoom(request);
}

bool CGroupChara::StartCameraZoom(float holdTime, float slowSpeed, float slowTime) const {
    if (!IsCurrentPlayer()) return false;
    CameraZoomRequest request(holdTime);
    request.m_slowSpeed = slowSpeed;
    request.m_slowTime = slowTime;
    request.m_flags |= CameraZoomRequest::ZOOM_USE_HEIGHT;
    return ::RequestCameraZoom(request);
}

bool CGroupChara::GetReferencePosition(float out[3]) const {
    if (m_chara == nullptr) return false;
    // If no controlled heroine is found during the combination, the code falls through to the
    // partner's own position.
    if (TTwinCombination::IsActive() && IsPartner()) {
        if (TAcrCoreChara* current = GetCurrentPlayer()) return current->GetWorldPosition(out);
    }
    return m_chara->GetWorldPosition(out);
}

namespace {

// A request of the controlled heroine: flags and, when given, the step.
void RequestOfCurrent(const CGroupChara& chara, uint8_t flags, int32_t step) {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr || !chara.IsCurrentPlayer()) return;
    group->AddFlags(flags);
    // Step 0 means that the caller has no direction: the rotation start and end requests pass it
    // and leave the group's earlier step as it was.
    if (step != 0) group->SetSwitchStep(step);
}

}  // namespace

void CGroupChara::RequestSwitchNext() const { RequestOfCurrent(*this, GROUP_SWITCH, 1); }
void CGroupChara::RequestSwitchPrev() const { RequestOfCurrent(*this, GROUP_SWITCH, -1); }
void CGroupChara::RequestGatherNext() const { RequestOfCurrent(*this, GROUP_GATHER, 1); }
void CGroupChara::RequestGatherPrev() const { RequestOfCurrent(*this, GROUP_GATHER, -1); }

void CGroupChara::RequestRotationGather(bool next) const {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr || group->GetRequestCount() >= 3) return;
    RequestOfCurrent(*this, GROUP_GATHER | GROUP_ROTATION_MODE, next ? 1 : -1);
}

void CGroupChara::RequestRotationStart() const { RequestOfCurrent(*this, GROUP_START_ROTATION, 0); }
void CGroupChara::RequestRotationEnd() const { RequestOfCurrent(*this, GROUP_END_ROTATION, 0); }

void CGroupChara::RequestRotationEndNow() {
    if (CPlayerRotationGroup* group = GetPlayerGroup()) group->AddFlags(GROUP_END_ROTATION);
}

void CGroupChara::RequestRotationStartFilled() {
    if (CPlayerRotationGroup* group = GetPlayerGroup())
        group->AddFlags(GROUP_FILL_GAUGES | GROUP_START_ROTATION | GROUP_PLACE);
}

void CGroupChara::AddMember() const {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr) return;
    group->AddFlags(GROUP_PLACE);
    group->AddMember(m_chara);
}

// Unlike AddMember() this also asks for a switch and raises the request count, which
// IsRequestPending() reads and RequestRotationGather() limits. No step is set here.
void CGroupChara::AddMemberAndSwitch() const {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr) return;
    group->AddFlags(GROUP_PLACE | GROUP_SWITCH);
    group->AddMember(m_chara);
    group->RaiseRequestCount();
}

// True comes back whether or not the count was reset, so the result cannot tell a caller which it
// was.
bool CGroupChara::ClearRequests() const {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group != nullptr && IsCurrentPlayer()) group->ClearRequestCount();
    return true;
}

bool CGroupChara::IsRequestPending() {
    const CPlayerRotationGroup* group = GetPlayerGroup();
    return group != nullptr && group->GetRequestCount() > 0;
}

bool CGroupChara::GetSwitchState() {
    const CPlayerRotationGroup* group = GetPlayerGroup();
    return group != nullptr && (group->GetSwitchState() & 1) != 0;
}

bool CGroupChara::GetLeaderFlag() {
    const CPlayerRotationGroup* group = GetPlayerGroup();
    return group != nullptr && group->GetLeaderFlag();
}

void CGroupChara::RegisterFaceOff() const {
    CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr || m_chara == nullptr) return;
    if (m_chara->IsPlayer()) {
        group->SetFaceOffHeroine(m_chara);
    } else if (m_chara->IsBoss() && !m_chara->IsSub() && !IsFaceOffExempt(m_chara->GetKindId())) {
        group->SetFaceOffOpponent(m_chara);
    }
}

bool CGroupChara::ChangeSpeed(float scale, float duration, bool optional) const {
    if (!IsCurrentPlayer() || s_hooks == nullptr || s_hooks->m_changeSpeed == nullptr) return false;
    // This hook is optional: without it no speed change is taken to be running. Only m_changeSpeed
    // is required, and its own answer goes back to the caller.
    if (s_hooks->m_isSpeedChanging != nullptr && s_hooks->m_isSpeedChanging()) return false;
    return s_hooks->m_changeSpeed(scale, duration, optional);
}

void CGroupChara::ReviveSwitchedOut() const {
    if (!IsCurrentPlayer()) return;
    for (int32_t offset = PARTY_NEXT; offset <= PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* partner = GetPartyChara(offset);
        TAcrState* state = partner != nullptr ? partner->GetState() : nullptr;
        // Partners who are not switched out keep flags 1, 2 and 25 as they are.
        if (state == nullptr || !state->IsSwitchedOut()) continue;
        state->SetSwitchedOut(false);
        for (int32_t flag : {1, 2, 25}) state->SetFlag(flag, false);
    }
}

void CGroupChara::WaitEventOnAll() {
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset)
        CGroupChara(GetPartyChara(offset)).Send("ATN_WAIT_EVENT_ON");
}

void CGroupChara::WaitEventOffAll() {
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset)
        CGroupChara(GetPartyChara(offset)).Send("ATN_WAIT_EVENT_OFF");
}

void CGroupChara::EnableAllButtons() {
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset)
        if (TAcrCoreChara* chara = GetPartyChara(offset)) chara->EnableButtons(0xFFFFFFFFu);
}

// All four receive the controlled heroine's place, not their own. If it cannot be read, no return
// position changes.
void CGroupChara::SetPartyReturnPosition() {
    TAcrCoreChara* current = GetCurrentPlayer();
    // GetWorldPosition() is elsewhere given room for three floats, so it fills x, y and z and the
    // fourth stays 1.
    float point[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (current == nullptr || !current->GetWorldPosition(point)) return;
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset)
        if (TAcrCoreChara* chara = GetPartyChara(offset)) chara->GetActor()->SetReturnPosition(point);
}

void CGroupChara::PlaceParty(const float position[3], float yaw) {
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* chara = GetPartyChara(offset);
        if (chara == nullptr) continue;
        chara->GetActor()->SetPosition(position[0], position[1], position[2]);
        chara->GetActor()->SetRotation(0.0f, yaw, 0.0f);
    }
    if (CGameCamera* camera = GetGameplayCamera()) camera->ResetView(1);
}

bool CGroupChara::StartRotationEffect() {
    const CPlayerRotationGroup* group = GetPlayerGroup();
    if (group == nullptr || !group->HasRotation()) return false;
    TAcrCoreChara* ready[4] = {};
    int32_t count = 0;
    for (int32_t offset = PARTY_CURRENT; offset <= PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* chara = GetPartyChara(offset);
        TAcrState* state = chara != nullptr ? chara->GetState() : nullptr;
        if (state == nullptr || state->IsHoldFlag() || state->IsSwitchedOut()) continue;
        ready[count++] = chara;
    }
    // The group's count leaves out one heroine: with a rotation count of 2, exactly 3 must be
    // ready. The test stands before the effects, so with 2 or 4 ready nobody shows the start and
    // no sound plays.
    if (count != group->GetRotationCount() + 1) return false;
    for (int32_t i = 0; i < count; ++i)
        if (TAcrAcnEffect* effect = ready[i]->GetEffect()) effect->PlayTwinStart();
    RequestSe("n_gun3", 1.0f, nullptr, nullptr, 0.0f, nullptr);
    return true;
}

bool CGroupChara::IsAnyPartnerAlive() {
    for (int32_t offset = PARTY_NEXT; offset <= PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* chara = GetPartyChara(offset);
        if (chara != nullptr && chara->IsAliveWithPartner()) return true;
    }
    return false;
}

bool CGroupChara::CanAnyPartnerAct() {
    return CGameControl::IsOtherPartyMemberAlive();
}

// The flag is raised before the answer is worked out and for any caller, since no identity check
// is made. A missing status counts as down, as does health of exactly 0.
bool CGroupChara::RequestPartyDownCheck() const {
    if (CPlayerRotationGroup* group = GetPlayerGroup()) group->AddFlags(GROUP_PARTY_DOWN_CHECK);
    const PlayerStatus* current = CGameControl::GetPlayerStatus();
    return (current == nullptr || current->m_hp <= 0.0f) && !CGameControl::IsOtherPartyMemberAlive();
}

void CGroupChara::CrossGaugeStep(float dt) {
    if (CPlayerRotationGroup* group = GetPlayerGroup()) group->Step(dt);
}

// Passing null takes the hooks away, and ChangeSpeed() then refuses. The pointer is stored without
// a copy of the table.
void CGroupChara::SetManagerHooks(const PartyManagerHooks* hooks) {
    s_hooks = hooks;
}

const PartyManagerHooks* CGroupChara::GetManagerHooks() {
    return s_hooks;
}
