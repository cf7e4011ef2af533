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

TItem::TItem(int32_t slot, int32_t kind, const float position[3], int32_t amount)
    : m_slot(slot), m_kind(kind), m_amount(amount), m_position{position[0], position[1], position[2]} {}

void TItemCtrl::PostEvent(vor::TaskEventCode code) {
    const int32_t slot = static_cast<int32_t>(code) - ITEM_DONE_CODE;
    if (slot >= 0 && slot < ITEM_SLOT_COUNT) {
        m_items[slot] = nullptr;
        return;
    }
    ZodivTask::PostEvent(code);
}

TItem* TItemCtrl::DropItem(int32_t kind, const float position[3], int32_t amount) {
    if (kind < 1 || kind >= ITEM_KIND_COUNT || m_held != 0 || position == nullptr) return nullptr;
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) {
        if (m_items[slot] != nullptr) continue;
        m_items[slot] = new TItem(slot, kind, position, amount);
        AddChild(m_items[slot]);
        return m_items[slot];
    }
    return nullptr;
}

TItem* TItemCtrl::GetItem(int32_t slot) const {
    return slot >= 0 && slot < ITEM_SLOT_COUNT ? m_items[slot] : nullptr;
}

void DropFieldItem(int32_t kind, const float position[3], int32_t value) {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->DropItem(kind, position, value);
}

bool TryAutoRevive(PlayerStatus* member) {
    if (member == nullptr || TItemCtrl::GetCurrent() == nullptr || CGameControl::IsPracticeMode()) return false;
    if (!IsItemUseAllowed() || GetItemStock(ITEM_REVIVAL) < 1 || member->m_hp > 0.0f) return false;
    if (!UseItemStock(ITEM_REVIVAL)) return false;
    CPlayerStatusRef(member).Heal(member->m_maxHp);
    NotifyScoreItemUse();
    return true;
}
