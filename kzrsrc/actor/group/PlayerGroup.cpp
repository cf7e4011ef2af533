/*
 * Owns the single party group and carries request flags raised through CGroupChara into it;
 * CreatePlayerGroup installs the sink that does this and DeletePlayerGroup takes it out.
 */
#include "PlayerGroup.h"

namespace {

CPlayerRotationGroup* s_group = nullptr;

}  // namespace

CPlayerRotationGroup* GetPlayerGroup() {
    return s_group;
}

namespace {

void TakeRequest(uint8_t flags) {
    if (s_group != nullptr) s_group->AddFlags(flags);
}

}  // namespace

CPlayerRotationGroup* CreatePlayerGroup() {
    if (s_group == nullptr) s_group = new CPlayerRotationGroup;
    if (s_group != nullptr) CGroupChara::SetRequestSink(TakeRequest);
    return s_group;
}

void DeletePlayerGroup() {
    // The sink is removed first, since s_group still points at the old object until the delete is
    // finished.
    CGroupChara::SetRequestSink(nullptr);
    delete s_group;
    s_group = nullptr;
}

void CPlayerRotationGroup::EndRotation() {
    m_rotationCount = 0;
    m_controlledKind = 0;
}

void CPlayerRotationGroup::ClearMembers() {
    for (TAcrCoreChara*& member : m_members) member = nullptr;
    m_memberCount = 0;
}

void CGroupChara::CrossGaugeStep(float) {
    if (s_group == nullptr) return;
    // Members are gathered anew by each frame's requests.
    s_group->ClearMembers();
}
