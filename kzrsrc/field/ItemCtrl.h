#pragma once
// The stage's field-item control: it loads the item packages of the
// file-name group "Item" and registers their models, owns the dropped items
// (at most 160), holds drops back while a demo plays, and carries out the
// use of consumables on party members, among them the revival of a fallen
// member with a revival item. The achievement unlock scripts call lives here
// too.
#include <cstdint>

#include "CCatAssetManager.h"
#include "EffectItemCtrl.h"
#include "Item.h"
#include "ZodivTask.h"

struct PlayerStatus;

enum : int32_t {
    ITEM_SLOT_COUNT = 160,
    ITEM_ASSET_MAX = 12,
    ITEM_PARTY_SLOTS = 4,
};

// A drop held back while a demo plays; kind 0 is an empty record.
struct HeldItemDrop {
    int32_t m_kind;
    float m_position[3];
    int32_t m_amount;
};

class TItemCtrl : public vor::zodiv::ZodivTask {
public:
    // Breaks into an attached debugger when one exists already.
    static TItemCtrl* Create(vor::TaskEventCode doneCode);
    // Becomes the current item control; reads the item names, makes the
    // four members' effect controls.
    explicit TItemCtrl(vor::TaskEventCode doneCode = 0);
    // Releases the rows' actor assets; the packages go with their slots.
    ~TItemCtrl() override;
    TItemCtrl(const TItemCtrl&) = delete;
    TItemCtrl& operator=(const TItemCtrl&) = delete;

    static TItemCtrl* GetCurrent();

    // Loads the rows' packages one by one, then registers their models and
    // posts the done code. A package that does not load leaves it waiting.
    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    // 1: a package loaded; the loading goes on.
    int32_t OnEvent(vor::TaskEventCode code) override;
    // An item's end report frees its slot at once; other codes go on.
    void PostEvent(vor::TaskEventCode code) override;

    // The distinct names of the file-name group "Item", in order; only the
    // first 12 are kept.
    void LoadSetting();

    // The first free slot gets an item of the kind (1 to 19) as a child;
    // nothing while drops are held or every slot is taken.
    TItem* DropItem(int32_t kind, const float position[3], int32_t amount);
    TItem* GetItem(int32_t slot) const;
    // Drops are refused while held.
    void SetHeld(bool held) { m_held = held ? 1 : 0; }
    bool IsHeld() const { return m_held != 0; }
    // A demo starts: items not yet collected are noted and all go; drops
    // are held. It ends: the noted items drop again where they were.
    void HoldItems();
    void ReleaseItems();
    void RemoveAllItems();
    const HeldItemDrop& GetHeldDrop(int32_t i) const { return m_heldDrops[i]; }

    // A consumable's effect (use kinds 0 to 7) on the member of a party
    // slot; false when nothing happened.
    bool UseItem(int32_t partySlot, int32_t useKind);
    TEffectItemCtrl* GetEffectCtrl(int32_t partySlot) const;

    const char* GetAssetName(int32_t row) const;
    int32_t GetAssetSlot(int32_t row) const;
    bool AreAssetsRegistered() const { return m_assetsRegistered != 0; }
    CCatAssetManager& GetPackages() { return m_packages; }

private:
    struct AssetRow {
        char m_name[32];
        int32_t m_slot;
    };
    void RegisterAssets();

    uint8_t m_held = 0;
    uint8_t m_assetsRegistered = 0;
    int32_t m_loadPhase = 0;
    int32_t m_packageIndex = 0;
    vor::TaskEventCode m_doneCode;
    AssetRow m_rows[ITEM_ASSET_MAX] = {};
    HeldItemDrop m_heldDrops[ITEM_SLOT_COUNT] = {};
    TEffectItemCtrl* m_effects[ITEM_PARTY_SLOTS] = {};
    TItem* m_items[ITEM_SLOT_COUNT] = {};
    CCatAssetManager m_packages;
};

// A field item of the kind at the position, through the current item
// control; nothing without one.
void DropFieldItem(int32_t kind, const float position[3], int32_t value);
// Through the current item control; nothing (false) without one.
bool UseItem(int32_t partySlot, int32_t useKind);
void HoldItems();
void ReleaseItems();
void SetItemsHeld(bool held);
void RemoveAllItems();

enum : int32_t {
    // The consumable that revives a fallen member.
    ITEM_REVIVAL = 5,
    // Unlocked with the last of the others.
    ACHIEVEMENT_ALL = 43,
};

// A member whose HP is 0 stands up again at full HP for one revival item,
// while an item control exists, out of practice, with items allowed and one
// in stock; the score notes the item. False otherwise.
bool TryAutoRevive(PlayerStatus* member);

// Unlocks achievement n - 1; with it the 44th once all 43 others are.
void AwardAchievement(int32_t n);
