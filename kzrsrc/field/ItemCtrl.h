#pragma once
// The stage's field-item control: one exists while a stage offers items;
// it keeps the consumables' effects on the party, among them the revival
// of a fallen member with a revival item.
#include <cstdint>

#include "ZodivTask.h"

struct PlayerStatus;

enum : int32_t {
    ITEM_SLOT_COUNT = 160,
    // Item kinds 1 to 19 drop; 0 is none.
    ITEM_KIND_COUNT = 20,
    // An item's end report to its control: this plus its slot.
    ITEM_DONE_CODE = 0x8000,
};

// One dropped field item: its kind, where it dropped and its amount. It
// tells its control when it ends (done code ITEM_DONE_CODE + slot).
class TItem : public vor::zodiv::ZodivTask {
public:
    TItem(int32_t slot, int32_t kind, const float position[3], int32_t amount);
    int32_t GetSlot() const { return m_slot; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetAmount() const { return m_amount; }
    const float* GetPosition() const { return m_position; }
    int32_t GetDoneCode() const { return ITEM_DONE_CODE + m_slot; }
    // The item goes on its next update, telling its control.
    void RequestRemove() { m_remove = 1; }
    bool IsRemoveRequested() const { return m_remove != 0; }
    int32_t Update() override;

private:
    uint8_t m_remove = 0;
    int32_t m_slot;
    int32_t m_kind;
    int32_t m_amount;
    float m_position[3];
};

class TItemCtrl : public vor::zodiv::ZodivTask {
public:
    // Becomes the current item control.
    TItemCtrl();
    ~TItemCtrl() override;
    TItemCtrl(const TItemCtrl&) = delete;
    TItemCtrl& operator=(const TItemCtrl&) = delete;

    static TItemCtrl* GetCurrent();

    // No item package is loaded yet: the control runs at once, so that its
    // items run.
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }

    // An item's end report frees its slot at once; other codes go on.
    void PostEvent(vor::TaskEventCode code) override;
    // The first free slot gets an item of the kind (1 to 19) as a child;
    // nothing while drops are held or every slot is taken.
    TItem* DropItem(int32_t kind, const float position[3], int32_t amount);
    TItem* GetItem(int32_t slot) const;
    // Drops are refused while held (a demo plays).
    void SetHeld(bool held) { m_held = held ? 1 : 0; }
    bool IsHeld() const { return m_held != 0; }
    // A demo starts: every live item is remembered and goes, and drops are
    // held. It ends: drops are taken again and the remembered items drop anew.
    void HoldItems();
    void ReleaseItems();
    // Every live item goes.
    void RemoveAllItems();

private:
    struct HeldDrop {
        int32_t m_kind;  // 0: empty
        float m_position[3];
        int32_t m_amount;
    };

    TItem* m_items[ITEM_SLOT_COUNT] = {};
    HeldDrop m_heldDrops[ITEM_SLOT_COUNT] = {};
    uint8_t m_held = 0;
};

// A field item of the kind at the position, through the current item
// control; nothing without one.
void DropFieldItem(int32_t kind, const float position[3], int32_t value);
// The same three on the current item control; nothing without one.
void HoldItems();
void ReleaseItems();
void RemoveAllItems();

enum : int32_t {
    // The consumable that revives a fallen member.
    ITEM_REVIVAL = 5,
};

// A member whose HP is 0 stands up again at full HP for one revival item,
// while an item control exists, out of practice, with items allowed and one
// in stock; the score notes the item. False otherwise.
bool TryAutoRevive(PlayerStatus* member);
