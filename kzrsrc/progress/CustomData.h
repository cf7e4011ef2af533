#pragma once
// What the player chose for each character (save section 1): ten dress-up
// sets of twelve accessories with their placement, the HP-up count, the
// weapon choice per weapon slot, and the accessories the player owns; the
// fixed character table and the joints accessories attach to.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"

enum : int32_t {
    CHARACTER_COUNT = 9,
    ACCESSORY_SETS = 10,
    ACCESSORY_SLOTS = 12,  // 0 clothes, 1 hairstyle, 2..11 items 1..10
    OWNED_ACCESSORY_MAX = 255,
    HP_UP_MAX = 10,
    JOINT_COUNT = 28,      // 26 bones, then "long" and "short"
    JOINT_BONES = 26,
    ACCESSORY_ACTOR_NAMES = 96,
};

struct AccessoryEntry {
    char m_name[32];             // empty = no accessory
    const char* m_displayName;   // resolved in memory only; cleared on load
    uint32_t m_joint;            // NameHash of the joint's bone name
    int32_t m_packageNo;         // -1 the base game
    int32_t m_kind;
    float m_position[3];
    float m_rotation[3];         // degrees
    float m_scale[3];
    int32_t m_mirror;
    int32_t m_reserved;
};
static_assert(sizeof(void*) == 8, "the entry keeps a 64-bit pointer slot");
static_assert(sizeof(AccessoryEntry) == 96);
static_assert(offsetof(AccessoryEntry, m_joint) == 40);
static_assert(offsetof(AccessoryEntry, m_position) == 52);
static_assert(offsetof(AccessoryEntry, m_mirror) == 88);

struct AccessorySet {
    char m_name[16];  // "CUSTOM1" .. "CUSTOM10"
    AccessoryEntry m_entries[ACCESSORY_SLOTS];
};
static_assert(sizeof(AccessorySet) == 1168);

struct CharaCustomData {
    AccessorySet m_sets[ACCESSORY_SETS];
    int32_t m_currentSet;
    int32_t m_hpUps;
    int32_t m_weaponChoice[3];  // kind within the weapon group per slot
    int32_t m_reserved[3];
};
static_assert(sizeof(CharaCustomData) == 11712);

struct CustomData {
    CharaCustomData m_characters[CHARACTER_COUNT];
    int32_t m_ownedCount;
    uint32_t m_owned[OWNED_ACCESSORY_MAX];  // accessory name hashes
};
static_assert(sizeof(CustomData) == 106432);
static_assert(offsetof(CustomData, m_ownedCount) == 105408);

// The save section.
uint32_t GetCustomSaveSize();
void SaveCustomData(void* destination);
// Copies the section back (a dress-up set outside 0..9 becomes set 0, the
// HP-ups are held within 0..10, accessory kinds at -1 or more), drops every
// resolved pointer, sets the weapon variables from the weapon choices and
// marks the owned accessories in the catalogue (without quest notices).
void LoadCustomData(const void* source);
// The new-game block: every set named and empty, nothing owned.
void ResetCustomData();
CustomData* GetCustomData();
// Adds an accessory to the owned list and marks it owned in the catalogue:
// false when it is owned already or the list is full.
bool UnlockAccessory(uint32_t hash);
bool IsAccessoryOwned(uint32_t hash);

// The costume a character wears is her current dress-up set (0..9); the
// gallery names the sets by the name at the start of each set's record.
// Characters outside 0..8 have none: -1, nothing set, null.
int32_t GetCharacterCostume(int32_t character);
void SetCharacterCostume(int32_t character, int32_t set);
// Null for a set outside 0..9.
const char* GetCostumeSetName(int32_t character, int32_t set);

// One character, by id 0..8.
class CCharaRef {
public:
    explicit CCharaRef(int32_t id) : m_id(id) {}
    int32_t GetId() const { return m_id; }
    bool operator==(const CCharaRef& other) const { return m_id == other.m_id; }

    // The fixed character table; 9 (none) when no actor name matches.
    static int32_t FindByActorName(const char* name);
    const char* GetActorName() const;
    const char* GetVoiceSheet() const;  // null for the transformed forms
    const char* GetActionPrefix() const;
    const char* GetHeadAsset() const;
    const char* GetHeadModel(int32_t level) const;  // 0 low, 1 high

    int32_t GetCurrentSetIndex() const;
    void SetCurrentSetIndex(int32_t index);
    AccessorySet* GetCurrentSet() const;
    AccessorySet* GetSet(int32_t index) const;
    AccessoryEntry* GetAccessory(int32_t slot) const;
    void SetAccessory(int32_t slot, const char* name, int32_t packageNo, int32_t mirror);
    // Called before an accessory is loaded: a named entry is resolved in the
    // catalogue (a lost one is reported and emptied); an empty clothes or
    // hairstyle slot then takes the character's default, else its fallback
    // (clothes first fill item 1 the same way), unlocked and placed.
    void EnsureDefaultAccessory(int32_t slot);
    int32_t GetHpUpCount() const;
    void AddHpUp();
    int32_t GetEquippedRing(int32_t slot) const;
    int32_t GetEquippedVampSkill(int32_t slot) const;
    int32_t GetEquippedWeapon(int32_t slot) const;
    bool EquipRing(int32_t slot, int32_t ring);
    bool EquipVampSkill(int32_t slot, int32_t skill);
    bool EquipWeapon(int32_t slot, int32_t weapon);
    int32_t GetClothesLength() const;  // 1 long, 2 short, 0 neither
    bool HasHeadItem() const;
    // Steps to the next selectable character 0..7; a transformed form only
    // once its skill is learned.
    void NextCharacter();
    int32_t GetOwnerKey(int32_t slot) const { return 256 + m_id * 16 + slot; }

private:
    CharaCustomData& Data() const;
    int32_t m_id;
};

// One accessory entry; getters on null give 0, null or the defaults.
class CAccessoryRef {
public:
    explicit CAccessoryRef(AccessoryEntry* entry) : m_entry(entry) {}
    // The entry's name as ended text (a name may fill the field's 32 bytes);
    // null for an empty entry. Code that hands a name on uses this.
    const char* GetName() const;
    // The catalogue's display name, resolved once; "None" for an empty entry
    // and for one no catalogue knows any more, which is reported and emptied.
    const char* GetDisplayName();
    int32_t GetPackageNo() const { return m_entry ? m_entry->m_packageNo : -1; }
    int32_t GetKind() const;
    bool IsKind2() const { return GetKind() == 2; }
    bool IsMirrored() const { return m_entry && m_entry->m_mirror != 0; }
    int32_t GetJointIndex() const;
    void GetPosition(float out[3]) const;
    void GetRotation(float out[3]) const;  // radians
    void GetScale(float out[3]) const;
    void GetMirroredPosition(float out[3]) const;
    void GetMirroredRotation(float out[3]) const;
    void GetMirroredScale(float out[3]) const;
    void SetJoint(int32_t jointIndex);
    void SetKind(int32_t kind);
    void SetPositionAxis(int32_t axis, float value);
    void SetRotationAxis(int32_t axis, float value);
    void SetScaleAxis(int32_t axis, float value);
    float AdjustPosition(int32_t axis, int32_t steps);
    float AdjustRotation(int32_t axis, int32_t steps);
    float AdjustScale(int32_t axis, int32_t steps);

private:
    AccessoryEntry* m_entry;
};

// Joints accessories attach to.
int32_t FindJointIndex(uint32_t hash);  // JOINT_COUNT when none
int32_t NextJoint(int32_t index);       // within the 26 bones
int32_t PrevJoint(int32_t index);
int32_t GetMirrorJoint(int32_t index);
const char* GetJointBoneName(int32_t index);
const char* GetJointDisplayName(int32_t index);
bool IsSidedJoint(int32_t index);
// "clothes", "hairstyle", "item1".. with "_2".."_8" for characters 1..7.
const char* GetAccessoryActorName(int32_t index);
