/*
 * Joins the enemy catalogue and the enemy actors under one task and hands nearly every call
 * straight to one of the two. The caller lists ids, builds the catalogue and waits: the catalogue
 * reports with the done code plus ENEMY_LOADED_BIT, and this task turns that into the plain done
 * code for its own parent. A file-wide pointer names the current control, which the static calls,
 * the free operations and the motion reload task work on; while it is null they leave the enemies
 * alone.
 */
#include "TEnemyCtrl.h"

#include "RecordData.h"
#include "TEnemyAssetCtrl.h"

namespace {

TEnemyCtrl* s_current = nullptr;

}  // namespace

// Members are initialised in declaration order, so m_assetCtrl has to stay declared before
// m_actorCtrl, which takes it as an argument.
TEnemyCtrl::TEnemyCtrl(vor::TaskEventCode doneCode, bool makeCurrent)
    : m_doneCode(doneCode),
      m_assetCtrl(new TEnemyAssetCtrl(doneCode | ENEMY_LOADED_BIT)),
      m_actorCtrl(new TEnemyActorCtrl(m_assetCtrl)) {
    AddChild(m_assetCtrl);
    AddChild(m_actorCtrl);
    if (makeCurrent) s_current = this;
}

TEnemyCtrl::~TEnemyCtrl() {
    // Another control may have become current since, and its pointer has to survive this
    // destruction.
    if (s_current == this) s_current = nullptr;
}

int32_t TEnemyCtrl::OnEvent(vor::TaskEventCode code) {
    // The bit is tested, not the whole code; an event without it, or one arriving while there is
    // no parent, is dropped.
    if ((code & ENEMY_LOADED_BIT) != 0 && GetParent() != nullptr) GetParent()->PostEvent(m_doneCode);
    return GetState();
}

TEnemyCtrl* TEnemyCtrl::GetCurrent() {
    return s_current;
}

void TEnemyCtrl::SetCurrent(TEnemyCtrl* ctrl) {
    s_current = ctrl;
}

void TEnemyCtrl::AddEnemyId(int32_t id) {
    m_assetCtrl->AddEnemyId(id);
}

void TEnemyCtrl::BuildCatalogue() {
    m_assetCtrl->BuildCatalogue();
}

bool TEnemyCtrl::IsBusy() const {
    return m_assetCtrl->IsBusy();
}

const TEnemyAssetCtrl::OtherNameRecord* TEnemyCtrl::FindByOtherName(const char* otherName) const {
    return m_assetCtrl->FindByOtherName(otherName);
}

void TEnemyCtrl::Start() {
    m_actorCtrl->Start();
}

void TEnemyCtrl::Appear(EnemySpawnRecord& request, int32_t slot) {
    // The request can be a record that GetActive or GetWaiting handed out, so the actor control
    // gets a copy that stays whole.
    const EnemySpawnRecord copy = request;
    m_actorCtrl->AppearEnemy(copy, slot);
    request.Clear();
}

void TEnemyCtrl::Queue(EnemySpawnRecord& request) {
    const EnemySpawnRecord copy = request;
    m_actorCtrl->AddWaiting(copy);
    SetEventFlag(copy.m_spawnNumber);
    request.Clear();
}

void TEnemyCtrl::AppearGroup(int32_t enemyId, const char* name, int32_t count) {
    m_actorCtrl->AppearGroup(enemyId, name, count);
}

EnemySpawnRecord* TEnemyCtrl::GetActive(int32_t slot) {
    return m_actorCtrl->GetActive(slot);
}

EnemySpawnRecord* TEnemyCtrl::GetWaiting(int32_t slot) {
    return m_actorCtrl->GetWaiting(slot);
}

void TEnemyCtrl::CollectAliveGroups(int32_t groups[ENEMY_GROUP_LIST]) const {
    m_actorCtrl->CollectAliveGroups(groups);
}

void TEnemyCtrl::DisappearGroup(int32_t groupId) {
    m_actorCtrl->DisappearGroup(groupId);
}

bool TEnemyCtrl::IsAllDefeated() const {
    return m_actorCtrl->IsAllDefeated();
}

bool TEnemyCtrl::IsAllGone() const {
    return m_actorCtrl->IsAllGone();
}

bool TEnemyCtrl::IsGroupGone(int32_t groupId, int32_t enemyId) const {
    return m_actorCtrl->IsGroupGone(groupId, enemyId);
}

void TEnemyCtrl::ClearActive() {
    m_actorCtrl->ClearActive();
}

void TEnemyCtrl::DisappearActive() {
    m_actorCtrl->DisappearActive();
}

void TEnemyCtrl::SetQtkStagePoint(const QtkStagePoint& point, int32_t index) {
    m_actorCtrl->SetQtkStagePoint(point, index);
}

void TEnemyCtrl::ActiveAllMotRemove() {
    if (s_current != nullptr) s_current->m_assetCtrl->RemoveMot();
}

void TEnemyCtrl::ActiveEnemyHide() {
    if (s_current != nullptr) s_current->m_actorCtrl->HideActive();
}

void TEnemyCtrl::RestartAssetLoad() {
    if (s_current != nullptr) s_current->m_assetCtrl->Restart();
}

void ShowCurrentActive() {
    if (TEnemyCtrl* ctrl = TEnemyCtrl::GetCurrent()) ctrl->GetActorCtrl()->ShowActive();
}

void DisappearCurrentActive() {
    if (TEnemyCtrl* ctrl = TEnemyCtrl::GetCurrent()) ctrl->GetActorCtrl()->DisappearActive();
}

void DisappearCurrentDefeated() {
    if (TEnemyCtrl* ctrl = TEnemyCtrl::GetCurrent()) ctrl->GetActorCtrl()->DisappearDefeated();
}

int32_t TEnemyReLoadMot::Init() {
    TEnemyCtrl::RestartAssetLoad();
    return vor::TASK_RUNNING;
}

// Polls, because a reload after RemoveMot posts no done event of the catalogue; without a current
// control the code goes out at the first update.
int32_t TEnemyReLoadMot::Update() {
    TEnemyCtrl* ctrl = TEnemyCtrl::GetCurrent();
    if (ctrl != nullptr && ctrl->IsBusy()) return vor::TASK_RUNNING;
    if (GetParent() != nullptr) GetParent()->PostEvent(m_doneCode);
    return vor::TASK_FINISHED;
}
