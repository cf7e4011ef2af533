/*
 * Loads the item packages one after another, registers their models, and then runs the live items
 * in a fixed array of slots. A drop takes the lowest free slot, and the item's done event gives it
 * back. For a demo the live items are turned into notes, which are dropped again afterwards. Most
 * of the free functions at the end reach the current control through one static pointer, which the
 * constructor sets and the destructor clears.
 */
#include "ItemCtrl.h"

#include <cstdio>

#include "Achievements.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "ItemData.h"
#include "NameHash.h"
#include "ScoreManager.h"
#include "TLoadCatAsset.h"
#include "win32/Win32Debug.h"

namespace {

TItemCtrl* s_currentItemCtrl = nullptr;

constexpr int32_t kHpUpMax = 10;
constexpr float kHealShare = 0.3f;
constexpr float kBerserkStep = 0.5f;

void BreakIfItemDebugged() {
    if (platform::win32::IsDebuggerPresent()) platform::win32::DebugBreak();
}

}  // namespace

TItemCtrl* TItemCtrl::Create(vor::TaskEventCode doneCode) {
    // A second control is still created; its constructor takes over as the current one.
    if (s_currentItemCtrl != nullptr) BreakIfItemDebugged();
    return new TItemCtrl(doneCode);
}

TItemCtrl::TItemCtrl(vor::TaskEventCode doneCode) : m_doneCode(doneCode) {
    // Zero is a valid package slot, so a row without a package needs -1.
    for (AssetRow& row : m_rows) row.m_slot = -1;
    LoadSetting();
    s_currentItemCtrl = this;
    for (int32_t slot = 0; slot < ITEM_PARTY_SLOTS; ++slot)
        m_effects[slot] = static_cast<TEffectItemCtrl*>(AddChild(new TEffectItemCtrl(slot)));
    // One package slot per row, which lets Init use the row index as the slot index.
    m_packages.Resize(ITEM_ASSET_MAX);
}

TItemCtrl::~TItemCtrl() {
    // A newer control may have taken over, and its pointer must survive the end of this one.
    if (s_currentItemCtrl == this) s_currentItemCtrl = nullptr;
    // The items stop their visuals while their models' assets still exist.
    DeleteChildren();
    const ItemActorHooks& hooks = GetItemActorHooks();
    if (m_assetsRegistered != 0 && hooks.m_releaseAsset != nullptr) {
        // Rows without a package, or with a refused one, are passed over.
        for (const AssetRow& row : m_rows)
            if (row.m_slot >= 0 && CCatAssetManager::GetRefusal(m_packages.GetAsset(row.m_slot)) == Zodiv::PE_NOERR)
                hooks.m_releaseAsset(row.m_name);
    }
    // Comes after the asset names are released, as those were registered from these packages.
    m_packages.ReleaseAll();
}

TItemCtrl* TItemCtrl::GetCurrent() {
    return s_currentItemCtrl;
}

void TItemCtrl::LoadSetting() {
    const NameHash group = vor::CalcNameHash("Item");
    const int32_t names = FnameTable::CountUnique(group, false, nullptr);
    if (names > ITEM_ASSET_MAX) BreakIfItemDebugged();
    for (int32_t i = 0; i < ITEM_ASSET_MAX; ++i) {
        const char* name = i < names ? FnameTable::GetUnique(group, i, false, nullptr) : nullptr;
        // Each row is written, and those past the last name become empty, which Init takes as
        // nothing to load. Longer names are cut to 31 characters.
        std::snprintf(m_rows[i].m_name, sizeof m_rows[i].m_name, "%s", name != nullptr ? name : "");
    }
}

// Init is entered again after each load, so its progress lives in fields. Phase 0 means the next
// row is to be started, phase 1 that it was started or skipped. The loader's event 1 makes OnEvent
// return TASK_CREATED, and the loop then goes on with the following row.
int32_t TItemCtrl::Init() {
    for (;;) {
        if (m_loadPhase == 0) {
            // Advanced before the load starts, so the next entry does not load the same row again.
            const int32_t row = m_packageIndex++;
            m_loadPhase = 1;
            if (row < ITEM_ASSET_MAX && m_rows[row].m_name[0] != '\0') {
                const char* path = FnameTable::GetPath(vor::CalcNameHash("Item"), vor::CalcNameHash(m_rows[row].m_name), 0, 0);
                if (path != nullptr) {
                    m_rows[row].m_slot = row;
                    AddChild(new vor::zodiv::TLoadCatAsset(path, m_packages.GetAsset(row), 1, -1, 0));
                    return vor::TASK_WAITING;
                }
            }
        }
        // Rows 0 to 11 are handled in turn; once the index reaches 12 the loading is over.
        if (m_packageIndex < ITEM_ASSET_MAX) {
            m_loadPhase = 0;
            continue;
        }
        // The flag keeps the registration and the done report to a single time.
        if (m_assetsRegistered == 0) {
            RegisterAssets();
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
        }
        return vor::TASK_RUNNING;
    }
}

void TItemCtrl::RegisterAssets() {
    const ItemActorHooks& hooks = GetItemActorHooks();
    for (const AssetRow& row : m_rows) {
        if (row.m_slot < 0) continue;
        // A refused package is left out: its item registers no asset.
        if (CCatAssetManager::FinishAsset(m_packages.GetAsset(row.m_slot)) != Zodiv::PE_NOERR) continue;
        // A name the actor world already has is not registered twice.
        const bool known = hooks.m_hasAsset != nullptr && hooks.m_hasAsset(row.m_name);
        if (!known && hooks.m_registerAsset != nullptr) hooks.m_registerAsset(row.m_name, &m_packages, row.m_slot);
    }
    m_assetsRegistered = 1;
}

int32_t TItemCtrl::OnEvent(vor::TaskEventCode code) {
    return code == 1 ? vor::TASK_CREATED : GetState();
}

void TItemCtrl::PostEvent(vor::TaskEventCode code) {
    // Undoes TItem::GetDoneCode: codes 0x8000 to 0x809F stand for slots 0 to 159.
    const int32_t slot = static_cast<int32_t>(code) - ITEM_DONE_CODE;
    if (slot >= 0 && slot < ITEM_SLOT_COUNT) {
        m_items[slot] = nullptr;
        return;
    }
    ZodivTask::PostEvent(code);
}

TItem* TItemCtrl::DropItem(int32_t kind, const float position[3], int32_t amount) {
    // The position is tested here because the TItem constructor reads it unchecked.
    if (kind < 1 || kind >= ITEM_KIND_COUNT || m_held != 0 || position == nullptr) return nullptr;
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) {
        if (m_items[slot] != nullptr) continue;
        // The item must get its own array index, since its done code is built from it.
        m_items[slot] = new TItem(slot, kind, position, amount);
        AddChild(m_items[slot]);
        return m_items[slot];
    }
    return nullptr;
}

TItem* TItemCtrl::GetItem(int32_t slot) const {
    return slot >= 0 && slot < ITEM_SLOT_COUNT ? m_items[slot] : nullptr;
}

// Call it once per demo: the old notes are cleared first, and items already marked by an earlier
// call are not noted again.
void TItemCtrl::HoldItems() {
    for (HeldItemDrop& drop : m_heldDrops) drop = HeldItemDrop{};
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) {
        TItem* item = m_items[slot];
        if (item == nullptr) continue;
        // An item that has reached the player, or was already told to go, must not come back after
        // the demo.
        if (!item->IsCollected() && !item->IsMarkedForRemoval()) {
            const float* at = item->GetPosition();
            m_heldDrops[slot] = HeldItemDrop{item->GetKind(), {at[0], at[1], at[2]}, item->GetAmount()};
        }
        item->MarkForRemoval();
    }
    m_held = 1;
}

void TItemCtrl::ReleaseItems() {
    // Has to come first, because DropItem refuses while drops are held.
    m_held = 0;
    // The removed items still hold their slots until their next update, so
    // the drops go after them.
    for (HeldItemDrop& drop : m_heldDrops) {
        // The new item starts its phases afresh from the noted position.
        if (drop.m_kind != 0) DropItem(drop.m_kind, drop.m_position, drop.m_amount);
        drop = HeldItemDrop{};
    }
}

// Only marks the items; each slot becomes free when its item next updates outside a pause.
void TItemCtrl::RemoveAllItems() {
    for (TItem* item : m_items)
        if (item != nullptr) item->MarkForRemoval();
}

TEffectItemCtrl* TItemCtrl::GetEffectCtrl(int32_t partySlot) const {
    return partySlot >= 0 && partySlot < ITEM_PARTY_SLOTS ? m_effects[partySlot] : nullptr;
}

const char* TItemCtrl::GetAssetName(int32_t row) const {
    return row >= 0 && row < ITEM_ASSET_MAX ? m_rows[row].m_name : nullptr;
}

int32_t TItemCtrl::GetAssetSlot(int32_t row) const {
    return row >= 0 && row < ITEM_ASSET_MAX ? m_rows[row].m_slot : -1;
}

// Does not touch the stock, so the caller has to spend the item when this returns true. Each case
// tests its conditions before changing the member.
bool TItemCtrl::UseItem(int32_t partySlot, int32_t useKind) {
    PlayerStatus* status = CGameControl::GetPartyStatus(partySlot);
    if (status == nullptr) return false;
    CPlayerStatusRef member(status);
    const float hp = member.GetHp();
    const float maxHp = member.GetMaxHp();
    switch (useKind) {
        case 0:
            if (hp <= 0.0f || hp >= maxHp) return false;
            // Heals 30 percent of the maximum: 300 for a member with 1000.
            member.Heal(kHealShare * maxHp);
            return true;
        case 1:
        case 2:
        case 3: {
            TEffectItemCtrl* effects = GetEffectCtrl(partySlot);
            if (hp <= 0.0f || effects == nullptr) return false;
            // Use kinds 1 to 3 start effects 0 to 2.
            return effects->Start(useKind - 1);
        }
        case 4:
            // The reverse of the other cases: it works only on a fallen member.
            if (hp > 0.0f) return false;
            member.Heal(maxHp);
            return true;
        case 5:
            if (hp <= 0.0f || !(member.GetBerserkGauge() > 0.0f)) return false;
            member.AddBerserkGauge(-kBerserkStep);
            return true;
        case 6:
            if (hp <= 0.0f) return false;
            // Outside berserk it raises the gauge by 0.5; during berserk it heals like use kind 0
            // and is refused at full HP.
            if (!member.IsBerserk()) {
                member.AddBerserkGauge(kBerserkStep);
                return true;
            }
            if (hp >= maxHp) return false;
            member.Heal(kHealShare * maxHp);
            return true;
        case 7: {
            const int32_t character = CGameControl::GetPartyCharaId(partySlot);
            if (hp <= 0.0f || character < 0) return false;
            CCharaRef chara(character);
            if (chara.GetHpUpCount() >= kHpUpMax) return false;
            chara.AddHpUp();
            member.SetHpUpLevel(chara.GetHpUpCount());
            // Reads the maximum again, since the level just set may have changed it and maxHp
            // holds the earlier value.
            member.Heal(member.GetMaxHp());
            return true;
        }
        default:
            return false;
    }
}

void DropFieldItem(int32_t kind, const float position[3], int32_t value) {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->DropItem(kind, position, value);
}

bool UseItem(int32_t partySlot, int32_t useKind) {
    TItemCtrl* control = TItemCtrl::GetCurrent();
    return control != nullptr && control->UseItem(partySlot, useKind);
}

void HoldItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->HoldItems();
}

void ReleaseItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->ReleaseItems();
}

// Unlike HoldItems, this only blocks or allows new drops and leaves the items on the field alone.
void SetItemsHeld(bool held) {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->SetHeld(held);
}

void RemoveAllItems() {
    if (TItemCtrl* control = TItemCtrl::GetCurrent()) control->RemoveAllItems();
}

bool TryAutoRevive(PlayerStatus* member) {
    if (member == nullptr || TItemCtrl::GetCurrent() == nullptr || CGameControl::IsPracticeMode()) return false;
    if (!IsItemUseAllowed() || GetItemStock(ITEM_REVIVAL) < 1 || member->m_hp > 0.0f) return false;
    // Spending comes after all the other tests, so a refused revival costs nothing, and before the
    // heal, so a failed spend leaves the member down.
    if (!UseItemStock(ITEM_REVIVAL)) return false;
    CPlayerStatusRef(member).Heal(member->m_maxHp);
    NotifyScoreItemUse();
    return true;
}

void AwardAchievement(int32_t n) {
    // Callers count from 1: n = 1 unlocks index 0.
    UnlockAchievement(n - 1);
    // Checks indices 0 to 42 and stops at the first one still locked.
    for (int32_t i = 0; i < ACHIEVEMENT_ALL; ++i)
        if (!IsAchievementUnlocked(i)) return;
    UnlockAchievement(ACHIEVEMENT_ALL);
}
