/*
 * Runs what the heroines do as a party: switching control, gathering and placing partners, the
 * rotation of the twin combination, and the face-off. Requests wait as bits of m_flags and as
 * entries of the member list until Step works them off in a fixed order and empties the list. The
 * rotation is kept as kind ids, with the controlled heroine's kind held apart from those of her
 * partners; SwitchHeroine and KeepRotation trade the two when control moves. One shared group
 * exists between CreatePlayerGroup and DeletePlayerGroup.
 */
#include "PlayerGroup.h"

#include <algorithm>
#include <cmath>

#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "NameHash.h"
#include "RecordData.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TTwinCombination.h"

namespace {

CPlayerRotationGroup* s_group = nullptr;

TAcrCoreChara* Current() {
    return CGroupChara::GetCurrentPlayer();
}

bool IsInGameControl(const TAcrCoreChara* chara) {
    return chara != nullptr && chara->IsInGameControl();
}

bool IsOnGround(const TAcrCoreChara* chara) {
    const TAcrState* state = chara != nullptr ? chara->GetState() : nullptr;
    return state != nullptr && state->IsOnGround();
}

constexpr float kPi = 3.14159265f;

// Into -pi..pi: the two of a face-off look at each other exactly.
float NormaliseAngle(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

}  // namespace

CPlayerRotationGroup* GetPlayerGroup() {
    return s_group;
}

CPlayerRotationGroup* CreatePlayerGroup() {
    if (s_group == nullptr) s_group = new CPlayerRotationGroup;
    return s_group;
}

void DeletePlayerGroup() {
    delete s_group;
    s_group = nullptr;
}

// Compared by kind id, and false whenever no twin combination is active, even if a list is still
// kept.
bool CPlayerRotationGroup::IsRotationMember(const TAcrCoreChara* chara) const {
    if (chara == nullptr || !TTwinCombination::IsActive()) return false;
    const int32_t kind = chara->GetKindId();
    for (int32_t i = 0; i < m_rotationCount && i < MEMBER_SLOTS; ++i)
        if (m_rotationKinds[i] == kind) return true;
    return false;
}

// Setting the count to 0 is enough: the list is read only up to it, and Start clears the old
// kinds.
void CPlayerRotationGroup::EndRotation() {
    m_rotationCount = 0;
    m_controlledKind = 0;
}

void CPlayerRotationGroup::ClearMembers() {
    for (TAcrCoreChara*& member : m_members) member = nullptr;
    m_memberCount = 0;
}

// Once the slots are full, a further member replaces the one in the last slot, so m_memberCount
// stays within MEMBER_SLOTS and the copy in GatherPartners stays in bounds.
void CPlayerRotationGroup::AddMember(TAcrCoreChara* chara) {
    if (m_memberCount < MEMBER_SLOTS) {
        m_members[m_memberCount++] = chara;
    } else {
        m_members[MEMBER_SLOTS - 1] = chara;
    }
}

// Closes the gap in place and keeps the order. The group holds bare pointers, and the face-off
// pair can wait across steps, so a character has to be forgotten before it is destroyed.
void CPlayerRotationGroup::Forget(const TAcrCoreChara* chara) {
    if (chara == nullptr) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < m_memberCount; ++i)
        if (m_members[i] != chara) m_members[kept++] = m_members[i];
    for (int32_t i = kept; i < m_memberCount; ++i) m_members[i] = nullptr;
    m_memberCount = kept;
    if (m_faceOffHeroine == chara) m_faceOffHeroine = nullptr;
    if (m_faceOffOpponent == chara) m_faceOffOpponent = nullptr;
}

// In rotation mode a partner must also be neither busy nor held; one without a controller passes.
bool CPlayerRotationGroup::IsAvailablePartner(const TAcrCoreChara* chara) const {
    if (chara == nullptr || !chara->IsAliveWithPartner()) return false;
    if ((m_flags & GROUP_ROTATION_MODE) == 0) return true;
    const TAcrCtrl* ctrl = chara->GetCtrl();
    return ctrl == nullptr || (!ctrl->IsBusy() && !ctrl->IsHeld());
}

TAcrCoreChara* CPlayerRotationGroup::FindAvailablePartner() const {
    // A switch step of 1 tries next, opposite, previous; any other step tries them in reverse.
    const bool next = m_switchStep == 1;
    const int32_t order[3] = {next ? CGroupChara::PARTY_NEXT : CGroupChara::PARTY_PREVIOUS, CGroupChara::PARTY_OPPOSITE,
                              next ? CGroupChara::PARTY_PREVIOUS : CGroupChara::PARTY_NEXT};
    for (int32_t offset : order) {
        TAcrCoreChara* chara = CGroupChara::GetPartyChara(offset);
        if (IsAvailablePartner(chara)) return chara;
    }
    return nullptr;
}

// Trades the newly controlled kind for the one controlled before, which goes to the front. With 1
// controlled and {2, 3} listed, control passing to 2 gives {1, 3}. The count does not change.
void CPlayerRotationGroup::UpdateRotationList(int32_t controlledKind) {
    if (m_controlledKind == controlledKind) return;
    int32_t list[MEMBER_SLOTS] = {m_controlledKind, 0, 0};
    int32_t n = 1;
    for (int32_t i = 0; i < m_rotationCount && i < MEMBER_SLOTS && n < MEMBER_SLOTS; ++i)
        if (m_rotationKinds[i] != controlledKind) list[n++] = m_rotationKinds[i];
    for (int32_t i = 0; i < MEMBER_SLOTS; ++i) m_rotationKinds[i] = i < m_rotationCount ? list[i] : 0;
    m_controlledKind = controlledKind;
}

// Brings back listed partners who are switched out but not dead, handing them to the AI beside the
// controlled heroine. The list is updated first, so that it names the partners and not the heroine
// now in control.
void CPlayerRotationGroup::KeepRotation() {
    TAcrCoreChara* current = Current();
    if (m_rotationCount == 0 || !IsInGameControl(current)) return;
    UpdateRotationList(current->GetKindId());
    for (int32_t offset = CGroupChara::PARTY_NEXT; offset <= CGroupChara::PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* partner = CGroupChara::GetPartyChara(offset);
        TAcrState* state = partner != nullptr ? partner->GetState() : nullptr;
        if (state == nullptr || !state->IsSwitchedOut() || state->IsDead()) continue;
        bool listed = false;
        for (int32_t i = 0; i < m_rotationCount && i < MEMBER_SLOTS; ++i)
            listed = listed || m_rotationKinds[i] == partner->GetKindId();
        if (!listed) continue;
        CGroupChara(partner).Send("ATN_PLAYER_AI");
        partner->WarpBesideIfSwitchedOut(current);
    }
}

// Named members come first; with none named, one available partner is taken. Outside rotation mode
// the warp is the whole job.
void CPlayerRotationGroup::GatherPartners() {
    TAcrCoreChara* current = Current();
    TAcrCoreChara* gathered[MEMBER_SLOTS] = {};
    int32_t count = 0;
    for (int32_t i = 0; i < m_memberCount; ++i) gathered[count++] = m_members[i];
    if (count == 0) {
        gathered[0] = FindAvailablePartner();
        count = gathered[0] != nullptr ? 1 : 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        TAcrCoreChara* member = gathered[i];
        if (member == nullptr) continue;
        member->WarpToIfSwitchedOut(current);
        if ((m_flags & GROUP_ROTATION_MODE) == 0) continue;
        TAcrState* state = member->GetState();
        if (state != nullptr && state->IsSwitchedOut()) {
            CGroupChara(member).Send("ATN_PLAYER_AI");
        } else if (TAcrCtrl* ctrl = member->GetCtrl()) {
            // She follows the controlled heroine as a partner.
            ctrl->SwitchToPartner();
        }
        if (state != nullptr) state->SetFlag(31, true);
    }
}

void CPlayerRotationGroup::PlacePartners() {
    TAcrCoreChara* current = Current();
    if (current == nullptr) return;
    if (m_memberCount == 0) {
        if (TAcrCoreChara* partner = FindAvailablePartner()) current->PlaceActorAtMe(partner->GetActor());
        return;
    }
    for (int32_t i = 0; i < m_memberCount; ++i)
        if (m_members[i] != nullptr) current->PlaceActorAtMe(m_members[i]->GetActor());
}

// The old heroine's lock-on and footing are read before ChangePlayer, because Current() may answer
// with someone else afterwards.
void CPlayerRotationGroup::SwitchHeroine() {
    TAcrCoreChara* old = Current();
    TAcrCtrl* oldCtrl = old != nullptr ? old->GetCtrl() : nullptr;
    const bool lockOn = oldCtrl != nullptr && oldCtrl->IsLockOn();
    m_leaderFlag = IsOnGround(old) ? 1 : 0;
    TAcrCoreChara* chosen = nullptr;
    // Each try moves on from the heroine the last one reached. When none of the three suits,
    // control rests with the last.
    for (int32_t tries = 0; tries < 3; ++tries) {
        CGameControl::ChangePlayer(m_switchStep);
        chosen = Current();
        if (chosen == nullptr || !chosen->IsAliveWithPartner()) continue;
        const bool rotationMode = (m_flags & GROUP_ROTATION_MODE) != 0;
        const TAcrCtrl* ctrl = chosen->GetCtrl();
        if (rotationMode && ctrl != nullptr && (ctrl->IsBusy() || ctrl->IsHeld())) continue;
        break;
    }
    TAcrCoreChara* now = Current();
    if (now == nullptr || now == old) return;
    CGroupChara(old).Send("ATN_PLAYER_AI");
    CGroupChara(now).Send("ATN_PAD");
    if (TAcrCtrl* newCtrl = now->GetCtrl()) {
        if (oldCtrl != nullptr && oldCtrl->GetTarget() != nullptr) newCtrl->SetTarget(oldCtrl->GetTarget());
        newCtrl->SetLockOn(lockOn);
    }
    if (old != nullptr && old->GetMark() != nullptr && old->GetMark()->GetTarget() != nullptr && now->GetMark() != nullptr)
        now->GetMark()->SetTarget(old->GetMark()->GetTarget());
    TAcrAction* action = old != nullptr ? old->GetAction() : nullptr;
    const TAcrState* state = old != nullptr ? old->GetState() : nullptr;
    const bool strong = state != nullptr && (IsActorFinalDrive(state) || IsActorWpnLvFinal(state));
    // Bit 0 records that the old heroine was in her input window and in final drive or at the
    // final weapon level; the other bits are kept.
    m_switchState = static_cast<uint8_t>((m_switchState & ~1u) | (action != nullptr && action->IsInInputWindow() && strong ? 1u : 0u));
    if (m_rotationCount != 0 && old != nullptr) {
        // Set to the old heroine first, so that UpdateRotationList puts her at the front even if
        // KeepRotation last saw another in control.
        m_controlledKind = old->GetKindId();
        UpdateRotationList(now->GetKindId());
    }
}

// The controlled heroine counts too, so the rotation ends once no more than one stands. Step tests
// GROUP_END_ROTATION before it calls this, so the end comes on the next step.
void CPlayerRotationGroup::CheckPartyDown() {
    if (m_rotationCount == 0) return;
    int32_t standing = 0;
    for (int32_t offset = CGroupChara::PARTY_CURRENT; offset <= CGroupChara::PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* chara = CGroupChara::GetPartyChara(offset);
        const TAcrState* state = chara != nullptr ? chara->GetState() : nullptr;
        if (state != nullptr && !state->IsSwitchedOut() && !state->IsDead()) ++standing;
    }
    if (standing <= 1) m_flags |= GROUP_END_ROTATION;
}

// Partners join when available and with a cross gauge of at least 1. With fill, the gauge is
// raised and the dead revived ahead of that test, so that they can pass it.
void CPlayerRotationGroup::Start(bool fill) {
    for (int32_t& kind : m_rotationKinds) kind = 0;
    TAcrCoreChara* current = Current();
    int32_t joined = 0;
    const int32_t slot = CGameControl::GetPlayerSlot();
    for (int32_t offset = CGroupChara::PARTY_NEXT; offset <= CGroupChara::PARTY_PREVIOUS; ++offset) {
        TAcrCoreChara* heroine = CGroupChara::GetPartyChara(offset);
        // The slots wrap at four: slot 3 with an offset of 1 is slot 0.
        CPlayerStatusRef status(CGameControl::GetPartyStatus((slot + offset) & 3));
        if (fill) {
            status.AddCrossGauge(1.0f);
            if (heroine != nullptr && heroine->IsDead() && heroine->GetState() != nullptr) heroine->GetState()->Revive();
        }
        if (!IsAvailablePartner(heroine) || status.GetCrossGauge() < 1.0f) continue;
        CGroupChara(heroine).Send("ATN_PLAYER_AI");
        heroine->WarpBesideIfSwitchedOut(current);
        if (joined < MEMBER_SLOTS) m_rotationKinds[joined++] = heroine->GetKindId();
    }
    if (joined == 0) return;
    m_rotationCount = joined;
    m_controlledKind = current != nullptr ? current->GetKindId() : 0;
    m_leaderFlag = IsOnGround(current) ? 1 : 0;
    // Quest counts go up once per partner who joined; the controlled heroine is not in the list
    // and adds nothing.
    for (int32_t i = 0; i < joined; ++i) {
        const int32_t kind = m_rotationKinds[i];
        if (kind == 1 || kind == 3) AddQuestProgress(17, 1);
        if (kind == 2 || kind == 4) AddQuestProgress(18, 1);
    }
    CPlayerStatusRef(CGameControl::GetPlayerStatus()).AddCrossGauge(1.0f);
}

void CPlayerRotationGroup::PlaceFaceOff() {
    TAcrCoreChara* heroine = m_faceOffHeroine;
    TAcrCoreChara* opponent = m_faceOffOpponent;
    // Where they stand: their "root" bones, or their positions for a model
    // without one.
    float from[4] = {}, to[4] = {};
    if (!heroine->GetBonePoint("root", from)) heroine->GetWorldPosition(from);
    if (!opponent->GetBonePoint("root", to)) opponent->GetWorldPosition(to);
    const float dx = to[0] - from[0], dz = to[2] - from[2];
    float d = std::sqrt(dx * dx + dz * dz);
    // At the same x and z there is no direction to face, so nobody is moved or turned; the camera
    // is still reset and the pair dropped.
    if (d > 0.0f) {
        const TAcrModel* heroineModel = heroine->GetModel();
        const TAcrModel* opponentModel = opponent->GetModel();
        float opponentRadius = opponentModel != nullptr ? opponentModel->GetPushRadius() : 0.0f;
        if (opponent->GetKindId() == 80) {
            float body = 0.0f;
            if (opponent->GetBodyRadius(&body)) opponentRadius = body;
        }
        const float least = (heroineModel != nullptr ? heroineModel->GetPushRadius() : 0.0f) + opponentRadius;
        const float ux = dx / d, uz = dz / d;
        // The pair is pushed apart but never pulled together: radii of 50 and 70 turn a distance
        // of 80 into 120 and leave 300 as it is.
        d = std::max(d, least);
        heroine->GetActor()->SnapToGround(from);
        // The opponent is snapped at the heroine's point too; the height this gives is kept when
        // the opponent is moved out by d.
        opponent->GetActor()->SnapToGround(from);
        // The opponent stands d away along the line between them.
        const float* ground = opponent->GetActor()->GetPosition();
        opponent->GetActor()->SetPosition(from[0] + ux * d, ground[1], from[2] + uz * d);
        const float yaw = std::atan2(ux, uz);
        // A yaw of 2 gives 5.14, brought back to about -1.14.
        const float back = NormaliseAngle(yaw + kPi);
        heroine->GetActor()->SetRotationY(yaw);
        opponent->GetActor()->SetRotationY(back);
        if (TAcrCtrl* ctrl = heroine->GetCtrl()) ctrl->FaceAllTo(yaw);
        if (TAcrCtrl* ctrl = opponent->GetCtrl()) ctrl->FaceAllTo(back);
    }
    if (CGameCamera* camera = GetGameplayCamera()) camera->ResetView(1);
    m_faceOffHeroine = m_faceOffOpponent = nullptr;
}

// The order settles requests made together. A start and an end in one step leave the combination
// cancelled, and gathering and placing still use the heroine who was in control before a switch.
void CPlayerRotationGroup::Step(float dt) {
    TAcrCoreChara* current = Current();
    if (CGroupChara::IsAnyPartnerAlive() && IsInGameControl(current) && current->IsShown())
        TTwinCombination::GrowCrossGauges(dt);
    KeepRotation();
    if (m_faceOffHeroine != nullptr && m_faceOffOpponent != nullptr && IsInGameControl(m_faceOffHeroine))
        PlaceFaceOff();
    if ((m_flags & GROUP_START_ROTATION) != 0) {
        m_flags &= static_cast<uint8_t>(~GROUP_START_ROTATION);
        if ((m_flags & GROUP_FILL_GAUGES) != 0) {
            m_flags &= static_cast<uint8_t>(~GROUP_FILL_GAUGES);
            StartRotationFilled();
        } else {
            StartRotation();
        }
        TTwinCombination::StartIfNone();
    }
    if ((m_flags & GROUP_END_ROTATION) != 0) {
        m_flags &= static_cast<uint8_t>(~GROUP_END_ROTATION);
        EndRotation();
        TTwinCombination::Cancel();
    }
    if ((m_flags & GROUP_GATHER) != 0) {
        GatherPartners();
        // Cleared after the gathering, which reads GROUP_ROTATION_MODE. The mode goes with it, so
        // a switch later in this step no longer tests for busy or held heroines.
        m_flags &= static_cast<uint8_t>(~(GROUP_GATHER | GROUP_ROTATION_MODE));
    }
    if ((m_flags & GROUP_PLACE) != 0) {
        m_flags &= static_cast<uint8_t>(~GROUP_PLACE);
        PlacePartners();
    }
    if ((m_flags & GROUP_SWITCH) != 0) {
        m_flags &= static_cast<uint8_t>(~GROUP_SWITCH);
        SwitchHeroine();
    }
    if ((m_flags & GROUP_PARTY_DOWN_CHECK) != 0) {
        m_flags &= static_cast<uint8_t>(~GROUP_PARTY_DOWN_CHECK);
        CheckPartyDown();
    }
    // Members hold for one step; a gathering or placing asked for later needs them added again.
    ClearMembers();
}
