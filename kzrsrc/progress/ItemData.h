#pragma once
// The item block of the player's progress (save section 2): who owns and
// equips which vampire skill, weapon and ring, the consumable stock, the
// learned skills, the shop's seen marks and instalments, and the orbs.
// Owner words: 0 not owned, -1 owned and free, 256 + character x 16 + slot
// equipped. Learned skills: 0 not learned, -1 learned.
#include <cstddef>
#include <cstdint>

enum : int32_t {
    VAMP_SKILL_SLOTS = 18,  // numbers 1 to 17
    WEAPON_COUNT = 35,
    RING_SLOTS = 14,        // numbers 1 to 13
    CONSUMABLE_SLOTS = 9,   // numbers 1 to 8
    SKILL_SLOTS = 103,      // ids 0 to 102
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

// Whether the skill with that id (0 to 102) is learned.
bool HasSkill(int32_t id);

// The save section.
uint32_t GetItemSaveSize();
// Copies the block into the save image.
void SaveItemData(void* destination);
// Copies the block back from a save image; "$mirage" follows the owner of
// vampire skill 4 when it is owned.
void LoadItemData(const void* source);
