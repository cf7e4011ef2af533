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

int32_t TItem::Update() {
    if (m_remove == 0) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(GetDoneCode());
    return vor::TASK_FINISHED;
}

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

void TItemCtrl::HoldItems() {
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) {
        HeldDrop& held = m_heldDrops[slot];
        held = HeldDrop{};
        TItem* item = m_items[slot];
        if (item == nullptr) continue;
        if (!item->IsRemoveRequested()) {
            held.m_kind = item->GetKind();
            for (int32_t i = 0; i < 3; ++i) held.m_position[i] = item->GetPosition()[i];
            held.m_amount = item->GetAmount();
        }
        item->RequestRemove();
    }
    m_held = 1;
}

void TItemCtrl::ReleaseItems() {
    m_held = 0;
    for (HeldDrop& held : m_heldDrops) {
        if (held.m_kind != 0) DropItem(held.m_kind, held.m_position, held.m_amount);
        held = HeldDrop{};
    }
}

void TItemCtrl::RemoveAllItems() {
    for (TItem* item : m_items)
        if (item != nullptr) item->RequestRemove();
}

void HoldItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->HoldItems();
}

void ReleaseItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->ReleaseItems();
}

void RemoveAllItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->RemoveAllItems();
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
