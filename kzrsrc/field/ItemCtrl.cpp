#include "ItemCtrl.h"

#include "GameControl.h"
#include "ItemData.h"
#include "ScoreManager.h"

namespace {

TItemCtrl* s_currentItemCtrl = nullptr;

}  // namespace

TItemCtrl::TItemCtrl() {
    s_currentItemCtrl = this;
}

TItemCtrl::~TItemCtrl() {
    if (s_currentItemCtrl == this) s_currentItemCtrl = nullptr;
}

TItemCtrl* TItemCtrl::GetCurrent() {
    return s_currentItemCtrl;
}

bool TryAutoRevive(PlayerStatus* member) {
    if (member == nullptr || TItemCtrl::GetCurrent() == nullptr || CGameControl::IsPracticeMode()) return false;
    if (!IsItemUseAllowed() || GetItemStock(ITEM_REVIVAL) < 1 || member->m_hp > 0.0f) return false;
    if (!UseItemStock(ITEM_REVIVAL)) return false;
    CPlayerStatusRef(member).Heal(member->m_maxHp);
    NotifyScoreItemUse();
    return true;
}
