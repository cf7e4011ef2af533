#pragma once
// The item block of the player's progress (save section 2): who owns and
// equips which vampire skill, weapon and ring, the consumable stock, the
// learned skills, the shop's seen marks and instalments, and the orbs; and the
// four item catalogues the menus and the shop walk.
// Owner words: 0 not owned, -1 owned and free, 256 + character x 16 + slot
// equipped. Learned skills: 0 not learned, -1 learned.
#include <cstddef>
#include <cstdint>
#include <string>

enum : int32_t {
    VAMP_SKILL_SLOTS = 18,  // numbers 1 to 17
    WEAPON_COUNT = 35,
    RING_SLOTS = 14,        // numbers 1 to 13
    CONSUMABLE_SLOTS = 9,   // numbers 1 to 8
    SKILL_SLOTS = 103,      // ids 0 to 102
    WEAPON_NONE = 35,
    GEM_ROWS = 8,
    RING_ROWS = 13,
    WEAPON_ROWS = 35,
    SKILL_ROWS = 98,
    SHOP_WEAPON_ROWS = 33,  // weapons 33 and 34 are never sold
};

struct ItemData {
    int32_t m_vampSkillOwner[VAMP_SKILL_SLOTS];
    int32_t m_reserved[18];
    int32_t m_weaponOwner[WEAPON_COUNT];
    int32_t m_ringOwner[RING_SLOTS];
    int32_t m_stock[CONSUMABLE_SLOTS];
    int32_t m_skillLearned[SKILL_SLOTS];
    int32_t m_weaponSeen[WEAPON_COUNT];
    int32_t m_ringSeen[RING_SLOTS];
    int32_t m_skillSeen[SKILL_SLOTS];
    int32_t m_consumableSeen[CONSUMABLE_SLOTS];
    int32_t m_weaponPaid[WEAPON_COUNT];
    int32_t m_ringPaid[RING_SLOTS];
    int32_t m_skillPaid[SKILL_SLOTS];
    int32_t m_orbs;
};
static_assert(sizeof(ItemData) == 2044);
static_assert(offsetof(ItemData, m_weaponOwner) == 144);
static_assert(offsetof(ItemData, m_ringOwner) == 284);
static_assert(offsetof(ItemData, m_stock) == 340);
static_assert(offsetof(ItemData, m_skillLearned) == 376);
static_assert(offsetof(ItemData, m_weaponSeen) == 788);
static_assert(offsetof(ItemData, m_ringSeen) == 928);
static_assert(offsetof(ItemData, m_skillSeen) == 984);
static_assert(offsetof(ItemData, m_consumableSeen) == 1396);
static_assert(offsetof(ItemData, m_weaponPaid) == 1432);
static_assert(offsetof(ItemData, m_ringPaid) == 1572);
static_assert(offsetof(ItemData, m_skillPaid) == 1628);
static_assert(offsetof(ItemData, m_orbs) == 2040);

// One catalogue row (80 bytes, little-endian) of "System/GemItem.bin",
// "System/RingItem.bin", "System/WeaponItem.bin" and "System/SkillItem.bin".
struct ItemRecord {
    int32_t m_id;
    char m_name[64];        // NUL-terminated text key
    int32_t m_price;        // orbs; 0 = not sold
    int32_t m_requirement;  // 0 none, -1 / -2 chapter 2 / 7 cleared, > 0 row id owned
    float m_value;          // weapons: the weapon parameter
};
static_assert(sizeof(ItemRecord) == 80);

// The four catalogues, which a load copies whole. A file whose size is not
// its table's, whose ids or requirements name no entry of the tables they
// index, whose names are not terminated, whose price is below 0 or whose
// weapon parameter is not a finite rate of 0 or more, is refused (false, with the
// reason in *error) and the catalogue keeps what it held.
bool LoadGemTable(const void* data, size_t size, std::string* error = nullptr);
bool LoadRingTable(const void* data, size_t size, std::string* error = nullptr);
bool LoadSkillTable(const void* data, size_t size, std::string* error = nullptr);
bool LoadWeaponTable(const void* data, size_t size, std::string* error = nullptr);
const ItemRecord* FindGemRow(int32_t id);
const ItemRecord* FindRingRow(int32_t id);
const ItemRecord* FindSkillRow(int32_t id);
const ItemRecord* FindWeaponRow(int32_t id);
// The float of weapon row number index (0 outside the table).
float GetWeaponParameter(int32_t index);

// A catalogue row; every accessor tolerates null.
class CItemRef {
public:
    explicit CItemRef(const ItemRecord* row) : m_row(row) {}
    int32_t GetId() const { return m_row ? m_row->m_id : 0; }
    int32_t GetIndex() const;  // the row number in its catalogue, -1 on null
    const char* GetName() const { return m_row ? m_row->m_name : nullptr; }
    int32_t GetPrice() const { return m_row ? m_row->m_price : 0; }
    bool IsWeaponOf(int32_t character) const;
    bool IsSkillOf(int32_t character) const;

private:
    const ItemRecord* m_row;
};

// Ownership and equipment.
int32_t FindRingByOwner(int32_t key);       // number 1.., 0 none
int32_t FindVampSkillByOwner(int32_t key);  // number 1.., 0 none
int32_t FindWeaponByOwner(int32_t key);     // index, WEAPON_NONE none
bool SetRingOwner(int32_t number, int32_t value);
bool SetVampSkillOwner(int32_t number, int32_t value);
bool SetWeaponOwner(int32_t index, int32_t value);
int32_t GetRingOwner(int32_t number);
int32_t GetVampSkillOwner(int32_t number);
int32_t GetWeaponOwner(int32_t index);
bool BuyRing(int32_t number);
bool BuyWeapon(int32_t index);
bool LearnSkill(int32_t id);
// Whether the skill with that id (0 to 102) is learned.
bool HasSkill(int32_t id);
bool GrantVampSkill(int32_t number);
bool GrantVampSkillToPlayer(int32_t number);

// Stock and orbs.
int32_t GetItemStock(int32_t number);
int32_t GetItemStockMax(int32_t number);
bool UseItemStock(int32_t number);
bool AddItemStock(int32_t number);
bool IsItemUseAllowed();
void AddOrbs(int32_t amount);
int32_t GetOrbs();

// Shop bookkeeping, by row id.
int32_t GetPaidWeapon(int32_t id);
void SetPaidWeapon(int32_t id, int32_t orbs);
int32_t GetPaidRing(int32_t id);
void SetPaidRing(int32_t id, int32_t orbs);
int32_t GetPaidSkill(int32_t id);
void SetPaidSkill(int32_t id, int32_t orbs);
void MarkConsumableSeen(int32_t id);
void MarkRingSeen(int32_t id);
void MarkSkillSeen(int32_t id);
void MarkWeaponSeen(int32_t id);
bool IsConsumableNew(int32_t id);
bool IsRingNew(int32_t id);
bool IsSkillNew(int32_t id);
bool IsWeaponNew(int32_t id);

// Over the rows that have a price: *priced += their count, *owned += the
// count of those owned (learned for skills).
void CountRingsOwned(int32_t* priced, int32_t* owned);
void CountWeaponsOwned(int32_t* priced, int32_t* owned);
void CountSkillsLearned(int32_t* priced, int32_t* owned);

// Walks catalogue rows; Get is null at the end, Next skips invalid rows.
class ItemIterator {
public:
    virtual ~ItemIterator() = default;
    const ItemRecord* Get() const { return m_current < m_end ? m_current : nullptr; }
    void Next();

protected:
    ItemIterator(const ItemRecord* begin, const ItemRecord* end, const int32_t* owners,
                 int32_t key);
    // Stops at the first row owned and free or equipped under the key.
    virtual void SkipInvalid();

    const ItemRecord* m_current;
    const ItemRecord* m_end;
    const int32_t* m_owners;  // indexed by row id
    int32_t m_key;
};

// The rings character's equipment slot may take.
class RingIterator : public ItemIterator {
public:
    RingIterator(int32_t character, int32_t slot);
};

// The weapons of a heroine's weapon group (empty for other characters or
// groups).
class WeaponIterator : public ItemIterator {
public:
    WeaponIterator(int32_t character, int32_t group);
};

// What the shop offers: kind 0 consumables, 1 weapons, 2 skills, 3 rings.
class ShopIterator : public ItemIterator {
public:
    explicit ShopIterator(int32_t kind);
    int32_t GetKind() const { return m_kind; }

protected:
    void SkipInvalid() override;

private:
    int32_t m_kind;
    const int32_t* m_seen;
};

// The save section.
uint32_t GetItemSaveSize();
// Copies the block into the save image.
void SaveItemData(void* destination);
// Copies the block back from a save image, the stock held within 0 and each
// consumable's limit and the orbs at 0 or more; "$mirage" follows the owner of
// vampire skill 4 when it is owned.
void LoadItemData(const void* source);
// The new-game block: every vampire skill owned, the starting equipment,
// nothing else; "$mirage" = 0.
void ResetItemData(ItemData* block);
ItemData* GetItemData();
