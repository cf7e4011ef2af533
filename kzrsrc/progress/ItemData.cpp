/*
 * Keeps the item catalogues read from files and the one block that says what the player owns, has
 * equipped, has seen and can spend. In the owner tables 0 means not owned, -1 owned but free, and
 * a key of 256 or more names the character and slot holding the item. Items therefore have to be
 * bought or granted before an owner can be set. The loaders check the catalogue ids, and the
 * iterators then use those ids as unchecked indexes into the block's tables. Saving and loading
 * copy the block as raw bytes, so its layout is the save format.
 */
#include "ItemData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RecordData.h"
#include "ScriptVariables.h"

namespace {

ItemData s_items{};
ItemRecord s_gems[GEM_ROWS]{};
ItemRecord s_rings[RING_ROWS]{};
ItemRecord s_weapons[WEAPON_ROWS]{};
ItemRecord s_skills[SKILL_ROWS]{};
// Consumables are never owned.
const int32_t s_noOwners[CONSUMABLE_SLOTS]{};

// Indexed by item number. Number 0 is no item; its limit of 0 makes LoadItemData clear that entry.
const int32_t kStockMax[CONSUMABLE_SLOTS] = {0, 10, 5, 5, 1, 1, 9, 3, 9};

// "$mirage" names who holds vampire skill 4: -1 when it is free, else the
// character id of the owner key.
void UpdateMirage(int32_t owner) {
    // The division drops the slot and the mask drops the 256: 290 / 16 is 18, and 18 & 15 is
    // character 2. An owner of 0 would read as character 0, so callers must not pass it for an
    // unowned skill.
    VariableHandle("$mirage").Set(owner < 0 ? -1 : (owner / 16) & 15);
}

// Character 4 in slot 1 gives 256 + 64 + 1 = 321. The base of 256 keeps keys apart from the marks
// 0 and -1. For weapons the slot is the weapon group.
int32_t OwnerKey(int32_t character, int32_t slot) {
    return 256 + character * 16 + slot;
}

struct CatalogueShape {
    const char* m_file;
    ItemRecord* m_rows;
    int32_t m_count;
    int32_t m_minId;
    int32_t m_maxId;
    bool m_idIsRow;  // weapons: the id is the weapon item index
    bool m_valueIsRate;  // weapons: the value scales the wielder's attack
};

bool Refuse(std::string* error, const CatalogueShape& shape, const std::string& why) {
    if (error) *error = std::string(shape.m_file) + ": " + why;
    return false;
}

// Loads all or nothing: the rows are checked in a local copy, so a refused file leaves the former
// catalogue in place.
bool LoadCatalogue(const CatalogueShape& shape, const void* data, size_t size,
                   std::string* error) {
    const size_t expected = size_t(shape.m_count) * sizeof(ItemRecord);
    if (!data || size != expected)
        return Refuse(error, shape,
                      "size " + std::to_string(size) + ", expected " + std::to_string(expected));
    // One buffer serves the four catalogues, so SKILL_ROWS must not be smaller than another row
    // count, or the copy below would overrun it.
    ItemRecord rows[SKILL_ROWS];
    std::memcpy(rows, data, expected);
    for (int32_t i = 0; i < shape.m_count; ++i) {
        const ItemRecord& row = rows[i];
        const std::string where = "row " + std::to_string(i) + ": ";
        // This range is what keeps the iterators and counters inside the owner and seen tables. A
        // weapon's id must also equal its row, because GetWeaponParameter looks up by row.
        if (row.m_id < shape.m_minId || row.m_id > shape.m_maxId ||
            (shape.m_idIsRow && row.m_id != i))
            return Refuse(error, shape, where + "id " + std::to_string(row.m_id) + " out of range");
        if (!std::memchr(row.m_name, 0, sizeof(row.m_name)))
            return Refuse(error, shape, where + "name not terminated");
        // 0 asks for nothing, -1 and -2 stand for cleared chapters, and a positive value is an id
        // in the same catalogue that ShopIterator uses as an index.
        if (row.m_requirement < -2 || row.m_requirement > shape.m_maxId ||
            (row.m_requirement > 0 && row.m_requirement < shape.m_minId))
            return Refuse(error, shape, where + "requirement names no row");
        // A purchase takes the price from the purse: below 0 it would pay.
        if (row.m_price < 0)
            return Refuse(error, shape, where + "price " + std::to_string(row.m_price) + " below 0");
        if (shape.m_valueIsRate && !(std::isfinite(row.m_value) && row.m_value >= 0.0f))
            return Refuse(error, shape, where + "weapon parameter not a finite rate of 0 or more");
    }
    std::memcpy(shape.m_rows, rows, expected);
    return true;
}

// Searches by id because outside the weapons an id need not match its row. The first match wins.
const ItemRecord* FindRow(const ItemRecord* rows, int32_t count, int32_t id) {
    for (int32_t i = 0; i < count; ++i)
        if (rows[i].m_id == id) return &rows[i];
    return nullptr;
}

// Rings and vampire skills search from 1, since number 0 is their answer for none. Weapon 0 is a
// real weapon, so that search starts at 0 and has its own value for none.
template <size_t N>
int32_t FindByOwner(const int32_t (&owners)[N], int32_t first, int32_t key, int32_t none) {
    for (int32_t i = first; i < int32_t(N); ++i)
        if (owners[i] == key) return i;
    return none;
}

// Reads and writes of a table by an id that may be out of range.
template <size_t N>
int32_t ReadAt(const int32_t (&table)[N], int32_t i) {
    return i >= 0 && i < int32_t(N) ? table[i] : 0;
}
template <size_t N>
void WriteAt(int32_t (&table)[N], int32_t i, int32_t value) {
    if (i >= 0 && i < int32_t(N)) table[i] = value;
}

// Adds to both counters without clearing them, so the caller sets them to 0 first. Rows with price
// 0 count in neither.
void CountOwned(const ItemRecord* rows, int32_t count, const int32_t* owners, int32_t* priced,
                int32_t* owned) {
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i].m_price == 0) continue;
        ++*priced;
        if (owners[rows[i].m_id] != 0) ++*owned;
    }
}

}  // namespace

bool LoadGemTable(const void* data, size_t size, std::string* error) {
    return LoadCatalogue({"System/GemItem.bin", s_gems, GEM_ROWS, 1, 8, false, false}, data, size, error);
}
bool LoadRingTable(const void* data, size_t size, std::string* error) {
    return LoadCatalogue({"System/RingItem.bin", s_rings, RING_ROWS, 1, 13, false, false}, data, size,
                         error);
}
bool LoadSkillTable(const void* data, size_t size, std::string* error) {
    return LoadCatalogue({"System/SkillItem.bin", s_skills, SKILL_ROWS, 0, SKILL_SLOTS - 1, false, false},
                         data, size, error);
}
bool LoadWeaponTable(const void* data, size_t size, std::string* error) {
    return LoadCatalogue({"System/WeaponItem.bin", s_weapons, WEAPON_ROWS, 0, WEAPON_COUNT - 1, true, true},
                         data, size, error);
}

const ItemRecord* FindGemRow(int32_t id) { return FindRow(s_gems, GEM_ROWS, id); }
const ItemRecord* FindRingRow(int32_t id) { return FindRow(s_rings, RING_ROWS, id); }
const ItemRecord* FindSkillRow(int32_t id) { return FindRow(s_skills, SKILL_ROWS, id); }
const ItemRecord* FindWeaponRow(int32_t id) { return FindRow(s_weapons, WEAPON_ROWS, id); }

float GetWeaponParameter(int32_t index) {
    return index >= 0 && index < WEAPON_ROWS ? s_weapons[index].m_value : 0.0f;
}

// Finds the catalogue by address, so the row must point into one of these tables; a copy of a row
// gives -1. The index does not tell which table it belongs to.
int32_t CItemRef::GetIndex() const {
    if (!m_row) return -1;
    for (const auto& [rows, count] : {std::pair{s_gems, GEM_ROWS}, std::pair{s_rings, RING_ROWS},
                                      std::pair{s_weapons, WEAPON_ROWS},
                                      std::pair{s_skills, SKILL_ROWS}})
        if (m_row >= rows && m_row < rows + count) return int32_t(m_row - rows);
    return -1;
}

// Ids run in blocks per character, tested from the lowest bound up: 9 is above 8 but within 17, so
// it belongs to character 2.
bool CItemRef::IsWeaponOf(int32_t character) const {
    if (!m_row) return false;
    const int32_t id = m_row->m_id;
    const int32_t owner = id <= 8 ? 0 : id <= 17 ? 2 : id >= 25 ? 6 : 4;
    return owner == character;
}

bool CItemRef::IsSkillOf(int32_t character) const {
    if (!m_row || m_row->m_id == 0) return false;
    const int32_t id = m_row->m_id;
    const int32_t owner = id <= 26 ? 0 : id <= 47 ? 2 : id <= 71 ? 4 : 6;
    return owner == character;
}

int32_t FindRingByOwner(int32_t key) { return FindByOwner(s_items.m_ringOwner, 1, key, 0); }
int32_t FindVampSkillByOwner(int32_t key) {
    return FindByOwner(s_items.m_vampSkillOwner, 1, key, 0);
}
int32_t FindWeaponByOwner(int32_t key) {
    return FindByOwner(s_items.m_weaponOwner, 0, key, WEAPON_NONE);
}

// An unowned ring is refused, and -1 frees an owned one. The ring already holding the key is not
// released: with two on one key, FindRingByOwner sees just the lower number, so free the old one
// first.
bool SetRingOwner(int32_t number, int32_t value) {
    if (number <= 0 || number >= RING_SLOTS || s_items.m_ringOwner[number] == 0) return false;
    s_items.m_ringOwner[number] = value;
    return true;
}

bool SetVampSkillOwner(int32_t number, int32_t value) {
    if (number <= 0 || number >= VAMP_SKILL_SLOTS || s_items.m_vampSkillOwner[number] == 0)
        return false;
    s_items.m_vampSkillOwner[number] = value;
    // Keeps the script variable in step with each change of skill 4's owner.
    if (number == 4) UpdateMirage(value);
    return true;
}

bool SetWeaponOwner(int32_t index, int32_t value) {
    if (index < 0 || index >= WEAPON_COUNT || s_items.m_weaponOwner[index] == 0) return false;
    s_items.m_weaponOwner[index] = value;
    return true;
}

int32_t GetRingOwner(int32_t number) { return ReadAt(s_items.m_ringOwner, number); }
int32_t GetVampSkillOwner(int32_t number) { return ReadAt(s_items.m_vampSkillOwner, number); }
int32_t GetWeaponOwner(int32_t index) { return ReadAt(s_items.m_weaponOwner, index); }

// Changes ownership and quest progress but takes no orbs; payment is up to the caller. A ring
// already owned is refused, so it counts once for the quest.
bool BuyRing(int32_t number) {
    if (number <= 0 || number >= RING_SLOTS || s_items.m_ringOwner[number] != 0) return false;
    s_items.m_ringOwner[number] = -1;
    AddQuestProgress(1, 1);
    return true;
}

bool BuyWeapon(int32_t index) {
    if (index < 0 || index >= WEAPON_COUNT || s_items.m_weaponOwner[index] != 0) return false;
    s_items.m_weaponOwner[index] = -1;
    AddQuestProgress(1, 1);
    return true;
}

bool LearnSkill(int32_t id) {
    if (id < 0 || id >= SKILL_SLOTS || s_items.m_skillLearned[id] != 0) return false;
    s_items.m_skillLearned[id] = -1;
    if (id < 99) AddQuestProgress(2, 1);
    // These skills come with a vampire skill already equipped.
    switch (id) {
    // Replaces whatever owner the entry had. 321 is character 4 in slot 1 and 353 is character 6
    // in slot 1. Skill 4 is not among them, so $mirage needs no update.
    case 67: s_items.m_vampSkillOwner[13] = 321; break;
    case 68: s_items.m_vampSkillOwner[14] = 322; break;
    case 94: s_items.m_vampSkillOwner[16] = 353; break;
    case 95: s_items.m_vampSkillOwner[17] = 354; break;
    default: break;
    }
    return true;
}

bool HasSkill(int32_t id) {
    return id >= 0 && id < SKILL_SLOTS && s_items.m_skillLearned[id] != 0;
}

bool GrantVampSkill(int32_t number) {
    if (number <= 0 || number >= VAMP_SKILL_SLOTS || s_items.m_vampSkillOwner[number] != 0)
        return false;
    s_items.m_vampSkillOwner[number] = -1;
    return true;
}

// Takes the first free of three slots. With the new-game owners, character 4 holds 320, so the
// skill gets key 321, while character 0 has all three filled and the result is false. True means a
// free slot was found, even when the number is out of range or not owned and nothing was equipped.
bool GrantVampSkillToPlayer(int32_t number) {
    const int32_t character = VariableHandle("$player1").Get();
    for (int32_t slot = 0; slot < 3; ++slot) {
        const int32_t key = OwnerKey(character, slot);
        if (FindVampSkillByOwner(key) != 0) continue;
        if (number > 0 && number < VAMP_SKILL_SLOTS && s_items.m_vampSkillOwner[number] != 0)
            SetVampSkillOwner(number, key);
        return true;
    }
    return false;
}

int32_t GetItemStock(int32_t number) {
    return number > 0 ? ReadAt(s_items.m_stock, number) : 0;
}

int32_t GetItemStockMax(int32_t number) {
    return number > 0 && number < CONSUMABLE_SLOTS ? kStockMax[number] : 0;
}

bool UseItemStock(int32_t number) {
    // A number out of range also reads as 0, so this test keeps the decrement inside the table as
    // well as above zero.
    if (GetItemStock(number) == 0) return false;
    --s_items.m_stock[number];
    return true;
}

bool AddItemStock(int32_t number) {
    if (number <= 0 || number >= CONSUMABLE_SLOTS || s_items.m_stock[number] >= kStockMax[number])
        return false;
    ++s_items.m_stock[number];
    return true;
}

bool IsItemUseAllowed() {
    return !(VariableHandle("$mission").Get() != 0 &&
             VariableHandle("$mission_condition").Get() == 2);
}

// A negative amount spends, and spending more than is held ends at 0, so the price must be checked
// beforehand. The sum is made in 64 bits: 2147483600 + 100 would overflow 32 and is cut to
// 2147483647. Quest progress counts the gain in full even then.
void AddOrbs(int32_t amount) {
    if (amount > 0) AddQuestProgress(8, amount);
    const int64_t orbs = int64_t(s_items.m_orbs) + amount;
    s_items.m_orbs = int32_t(std::clamp<int64_t>(orbs, 0, INT32_MAX));
}

int32_t GetOrbs() { return s_items.m_orbs; }

int32_t GetPaidWeapon(int32_t id) { return ReadAt(s_items.m_weaponPaid, id); }
void SetPaidWeapon(int32_t id, int32_t orbs) { WriteAt(s_items.m_weaponPaid, id, orbs); }
int32_t GetPaidRing(int32_t id) { return ReadAt(s_items.m_ringPaid, id); }
void SetPaidRing(int32_t id, int32_t orbs) { WriteAt(s_items.m_ringPaid, id, orbs); }
int32_t GetPaidSkill(int32_t id) { return ReadAt(s_items.m_skillPaid, id); }
void SetPaidSkill(int32_t id, int32_t orbs) { WriteAt(s_items.m_skillPaid, id, orbs); }
// For goods the shop lists, a seen mark does more than end the new state: ShopIterator keeps
// showing a seen row without asking for its requirement again.
void MarkConsumableSeen(int32_t id) { WriteAt(s_items.m_consumableSeen, id, 1); }
void MarkRingSeen(int32_t id) { WriteAt(s_items.m_ringSeen, id, 1); }
void MarkSkillSeen(int32_t id) { WriteAt(s_items.m_skillSeen, id, 1); }
void MarkWeaponSeen(int32_t id) { WriteAt(s_items.m_weaponSeen, id, 1); }
bool IsConsumableNew(int32_t id) { return ReadAt(s_items.m_consumableSeen, id) == 0; }
bool IsRingNew(int32_t id) { return ReadAt(s_items.m_ringSeen, id) == 0; }
bool IsSkillNew(int32_t id) { return ReadAt(s_items.m_skillSeen, id) == 0; }
bool IsWeaponNew(int32_t id) { return ReadAt(s_items.m_weaponSeen, id) == 0; }

void CountRingsOwned(int32_t* priced, int32_t* owned) {
    CountOwned(s_rings, RING_ROWS, s_items.m_ringOwner, priced, owned);
}
void CountWeaponsOwned(int32_t* priced, int32_t* owned) {
    CountOwned(s_weapons, WEAPON_ROWS, s_items.m_weaponOwner, priced, owned);
}
void CountSkillsLearned(int32_t* priced, int32_t* owned) {
    CountOwned(s_skills, SKILL_ROWS, s_items.m_skillLearned, priced, owned);
}

// Does not look for the first valid row: called from here, SkipInvalid would run this class's own
// filter even for a shop. Each derived constructor calls it instead.
ItemIterator::ItemIterator(const ItemRecord* begin, const ItemRecord* end, const int32_t* owners,
                           int32_t key)
    : m_current(begin), m_end(end), m_owners(owners), m_key(key) {}

void ItemIterator::Next() {
    if (m_current >= m_end) return;
    ++m_current;
    SkipInvalid();
}

// Stops at what the slot may choose: free items and the one it already holds. For key 256, owners
// -1 and 256 pass while 0 and 290 are skipped.
void ItemIterator::SkipInvalid() {
    for (; m_current < m_end; ++m_current) {
        const int32_t owner = m_owners[m_current->m_id];
        if (owner < 0 || owner == m_key) return;
    }
}

RingIterator::RingIterator(int32_t character, int32_t slot)
    : ItemIterator(s_rings, s_rings + RING_ROWS, s_items.m_ringOwner, OwnerKey(character, slot)) {
    SkipInvalid();
}

namespace {

// First and one-past-last weapon row of a heroine's weapon group.
std::pair<int32_t, int32_t> WeaponRange(int32_t character, int32_t group) {
    static const std::pair<int32_t, int32_t> kRanges[4][3] = {
        {{0, 3}, {3, 6}, {6, 9}},
        {{9, 12}, {12, 15}, {15, 18}},
        {{18, 25}, {0, 0}, {0, 0}},
        {{25, 29}, {29, 33}, {0, 0}},
    };
    // Odd characters are refused because the halving below would give 3 the row of character 2. An
    // empty range makes an iterator that is at its end from the start.
    if (character < 0 || character > 6 || character % 2 != 0 || group < 0 || group > 2)
        return {0, 0};
    return kRanges[character / 2][group];
}

}  // namespace

WeaponIterator::WeaponIterator(int32_t character, int32_t group)
    : ItemIterator(s_weapons + WeaponRange(character, group).first,
                   s_weapons + WeaponRange(character, group).second, s_items.m_weaponOwner,
                   OwnerKey(character, group)) {
    SkipInvalid();
}

namespace {

struct ShopShape {
    const ItemRecord* m_rows;
    int32_t m_count;
    const int32_t* m_owners;
    const int32_t* m_seen;
};

// Gems get an owner table of zeros, so they stay on sale however often they are bought. An unknown
// kind has a count of 0 and lists nothing.
ShopShape ShopOf(int32_t kind) {
    switch (kind) {
    case 0: return {s_gems, GEM_ROWS, s_noOwners, s_items.m_consumableSeen};
    case 1: return {s_weapons, SHOP_WEAPON_ROWS, s_items.m_weaponOwner, s_items.m_weaponSeen};
    case 2: return {s_skills, SKILL_ROWS, s_items.m_skillLearned, s_items.m_skillSeen};
    case 3: return {s_rings, RING_ROWS, s_items.m_ringOwner, s_items.m_ringSeen};
    default: return {s_gems, 0, s_noOwners, s_items.m_consumableSeen};
    }
}

bool ClearedOnSomeDifficulty(int32_t chapter) {
    for (int32_t difficulty = 0; difficulty < 5; ++difficulty)
        if (IsChapterCleared(difficulty, chapter)) return true;
    return false;
}

}  // namespace

ShopIterator::ShopIterator(int32_t kind)
    : ItemIterator(ShopOf(kind).m_rows, ShopOf(kind).m_rows + ShopOf(kind).m_count,
                   ShopOf(kind).m_owners, 0),
      m_kind(kind), m_seen(ShopOf(kind).m_seen) {
    // Waits for the body because the filter reads m_seen, which is set after the base constructor
    // has run. The key of 0 passed there plays no part in this filter.
    SkipInvalid();
}

// Owned rows and rows with price 0 are left out first, even if seen. An unseen row then needs its
// requirement met: -1 is chapter 2 and -2 chapter 7, cleared on one of the five difficulties, and
// a skill requiring 10 appears once skill 10 is learned.
void ShopIterator::SkipInvalid() {
    for (; m_current < m_end; ++m_current) {
        const ItemRecord& row = *m_current;
        if (m_owners[row.m_id] != 0 || row.m_price == 0) continue;
        if (m_seen[row.m_id] > 0) return;
        const int32_t need = row.m_requirement;
        if (need == 0 || (need == -1 && ClearedOnSomeDifficulty(2)) ||
            (need == -2 && ClearedOnSomeDifficulty(7)) || (need > 0 && m_owners[need] != 0))
            return;
    }
}

uint32_t GetItemSaveSize() {
    return sizeof(ItemData);
}

// The destination must hold at least GetItemSaveSize() bytes.
void SaveItemData(void* destination) {
    std::memcpy(destination, &s_items, sizeof(ItemData));
}

void LoadItemData(const void* source) {
    std::memcpy(&s_items, source, sizeof(ItemData));
    // A stock below 0 would let an item be used from nothing, one above its
    // limit would hold more than the shop sells; orbs below 0 are none.
    for (int32_t number = 0; number < CONSUMABLE_SLOTS; ++number)
        s_items.m_stock[number] = std::clamp(s_items.m_stock[number], 0, kStockMax[number]);
    s_items.m_orbs = std::max(s_items.m_orbs, 0);
    int32_t owner = s_items.m_vampSkillOwner[4];
    // Bit 0x100 is set in the owner keys and also in -1, so a held and a free skill both update
    // the variable. An entry of 0 leaves it as it was.
    if (owner & 0x100) UpdateMirage(owner);
}

void ResetItemData(ItemData* block) {
    *block = ItemData{};
    // Vampire skills start owned but free; the pairs below then equip some of them.
    std::fill(std::begin(block->m_vampSkillOwner), std::end(block->m_vampSkillOwner), -1);
    // Pairs of number and owner key: character 0 starts with skills 2, 5 and 4 in slots 0 to 2,
    // character 2 with 11, 3 and 1, character 4 with 12 and character 6 with 15.
    const std::pair<int32_t, int32_t> kVampSkills[] = {{1, 290}, {2, 256},  {3, 289}, {4, 258},
                                                       {5, 257}, {11, 288}, {12, 320}, {15, 352}};
    for (auto [number, owner] : kVampSkills) block->m_vampSkillOwner[number] = owner;
    const std::pair<int32_t, int32_t> kWeapons[] = {{0, 256},  {3, 257},  {6, 258},  {9, 288},
                                                    {12, 289}, {15, 290}, {18, 320}, {25, 352},
                                                    {29, 353}, {33, 322}, {34, 354}};
    for (auto [index, owner] : kWeapons) block->m_weaponOwner[index] = owner;
    // Matches skill 4's key 258, which is character 0; change both together. It is written even
    // when the block passed in is not the live one.
    VariableHandle("$mirage").Set(0);
}

ItemData* GetItemData() {
    return &s_items;
}
