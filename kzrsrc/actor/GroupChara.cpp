/*
 * Answers party questions by matching characters against the controlled party slot. The slot gives
 * a party id, the id an actor name, and the hash of that name is looked for among the registered
 * characters. Nothing is cached, so a change of slot shows at the next call. The one state kept
 * here is the request sink, a callback shared by the whole class.
 */
#include "GroupChara.h"

#include "AcrMark.h"
#include "CameraEffects.h"
#include "CustomData.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TActor.h"
#include "TTwinCombination.h"

namespace {

// The actor name of the party member in the controlled slot; 0 for none.
NameHash CurrentPlayerName() {
    // The mask keeps the slot within 0 to 3; a slot of 5 would read entry 1.
    const int32_t id = CGameControl::GetPartyCharaId(CGameControl::GetPlayerSlot() & 3);
    const char* name = id >= 0 ? CCharaRef(id).GetActorName() : nullptr;
    return name != nullptr ? vor::CalcNameHash(name) : 0;
}

bool IsNamed(const TAcrCoreChara* chara, NameHash name) {
    // Hash 0 stands for "no name" and is refused, so an empty slot matches nobody.
    return chara != nullptr && name != 0 && chara->GetActor() != nullptr && chara->GetActor()->GetNameHash() == name;
}

CGroupChara::RequestSink s_requestSink = nullptr;

// The group's party-down check request.
constexpr uint8_t kPartyDownCheckRequest = 0x80;

}  // namespace

CGroupChara CGroupChara::OfActor(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    // The type test must come before the cast, since an actor's entity may be of a kind that is
    // not a character.
    return CGroupChara(entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr);
}

TAcrCoreChara* CGroupChara::GetCurrentPlayer() {
    const NameHash name = CurrentPlayerName();
    if (name == 0) return nullptr;
    for (int32_t i = 0; i < CHARA_HANDLE_SLOTS; ++i) {
        TAcrCoreChara* chara = CCharaHandle::GetRegistered(i);
        if (IsNamed(chara, name) && chara->IsPlayer()) return chara;
    }
    return nullptr;
}

bool CGroupChara::IsCurrentPlayer() const {
    return m_chara != nullptr && m_chara->IsPlayer() && IsNamed(m_chara, CurrentPlayerName());
}

bool CGroupChara::IsPartner() const {
    // When the controlled slot has no name, IsCurrentPlayer is false for everyone and each player
    // character counts as a partner.
    return m_chara != nullptr && m_chara->IsPlayer() && !IsCurrentPlayer();
}

bool CGroupChara::RequestCameraZoom(const CameraZoomRequest& request) const {
    // The leading :: reaches the free function; without it the call would find this method and
    // recurse.
    return IsCurrentPlayer() && ::RequestCameraZoom(request);
}

bool CGroupChara::GetReferencePosition(float out[3]) const {
    if (m_chara == nullptr) return false;
    if (TTwinCombination::IsActive() && IsPartner()) {
        // If the controlled heroine is not registered, the partner's own position is used after
        // all.
        if (TAcrCoreChara* current = GetCurrentPlayer()) return current->GetWorldPosition(out);
    }
    return m_chara->GetWorldPosition(out);
}

bool CGroupChara::IsAnyPartnerAlive() {
    // The party heroines other than the controlled one.
    for (int32_t i = 0; i < CHARA_HANDLE_SLOTS; ++i) {
        TAcrCoreChara* chara = CCharaHandle::GetRegistered(i);
        if (chara != nullptr && CGroupChara(chara).IsPartner() && chara->IsAliveWithPartner()) return true;
    }
    return false;
}

bool CGroupChara::CanAnyPartnerAct() {
    // Asks the party data and not the registry, so unlike IsAnyPartnerAlive it needs no live
    // character object.
    return CGameControl::IsOtherPartyMemberAlive();
}

bool CGroupChara::RequestPartyDownCheck() const {
    // The request goes out before the health test and whatever its result. Without a sink it is
    // dropped, but the answer is still worked out.
    if (s_requestSink != nullptr) s_requestSink(kPartyDownCheckRequest);
    const PlayerStatus* current = CGameControl::GetPlayerStatus();
    // A missing status record counts as down, as does health of exactly 0; 0.5 is still up.
    return (current == nullptr || current->m_hp <= 0.0f) && !CGameControl::IsOtherPartyMemberAlive();
}

void CGroupChara::SetRequestSink(RequestSink sink) {
    // Replaces the earlier sink; null turns requests off.
    s_requestSink = sink;
}
