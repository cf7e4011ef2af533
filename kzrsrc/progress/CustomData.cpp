/*
 * Keeps the players' customisation, from dress-up sets and HP-ups to weapon choices and owned
 * accessories, in one record that is saved and loaded as a block of bytes. CCharaRef and
 * CAccessoryRef are light handles that read and change that record in place. Accessories are
 * stored by name and resolved through the catalogue when a display name is needed, while equipped
 * rings, skills and weapons are found by the owner key held with the item. Loading repairs values
 * used as indices or counts, then passes weapon kinds to the script variables and ownership to the
 * catalogue, whose rows must exist by then.
 */
#include "CustomData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "AccessoryCatalogue.h"
#include "GameControl.h"
#include "ItemData.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "ZodivPrint.h"

namespace {

// Saved byte for byte, so its layout is the save format. It also contains display name pointers,
// which mean nothing after a load and are cleared there.
CustomData s_custom{};

struct CharaTableRow {
    const char* m_actor;
    const char* m_voice;
    const char* m_prefix;
    const char* m_headAsset;
    const char* m_headLow;
    const char* m_headHigh;
};

// The index is the character id, which also indexes the saved characters, so the order must not
// change. Even ids below 8 are base forms, each followed by its "_EVOL" form, which has no voice
// sheet; id 8 has no such partner.
const CharaTableRow kCharaTable[CHARACTER_COUNT] = {
    {"HINATA", "ACT_V0", "Hinata", "HinataHead", "HINATAheadLo", "HINATAheadHi"},
    {"HINATA_EVOL", nullptr, "Hinata", "pl00_evol", "HINATA_EVOLheadLo", "HINATA_EVOLheadHi"},
    {"KAEDE", "ACT_V1", "Kaede", "KaedeHead", "KAEDEheadLo", "KAEDEheadHi"},
    {"KAEDE_EVOL", nullptr, "Kaede", "pl01_evol", "KAEDE_EVOLheadLo", "KAEDE_EVOLheadHi"},
    {"ENA", "ACT_V2", "Ena", "EnaHead", "ENAheadLo", "ENAheadHi"},
    {"ENA_EVOL", nullptr, "Ena", "pl02_evol", "ENA_EVOLheadLo", "ENA_EVOLheadHi"},
    {"MIYU", "ACT_V3", "Miyu", "MiyuHead", "MIYUheadLo", "MIYUheadHi"},
    {"MIYU_EVOL", nullptr, "Miyu", "pl03_evol", "MIYU_EVOLheadLo", "MIYU_EVOLheadHi"},
    {"QUILLA", "ACT_V9", "Quilla", "QuillaHead", "QUILLAheadLo", "QUILLAheadHi"},
};

const CharaTableRow* Row(int32_t id) {
    return id >= 0 && id < CHARACTER_COUNT ? &kCharaTable[id] : nullptr;
}

// Entries refer to a joint by the hash of its bone name. The hash stays 0 until Joint() first
// hands the row out.
struct AccessoryJoint {
    const char* m_bone;
    const char* m_display;
    int32_t m_side;  // +1 right, -1 left, 0 centre
    uint32_t m_hash;
};

// Left must directly follow right, because GetMirrorJoint steps by m_side to reach the partner.
// The last two rows have no display name; GetClothesLength uses them as length marks on clothes.
AccessoryJoint s_joints[JOINT_COUNT] = {
    {"head", "Head", 0, 0},
    {"neck", "Neck", 0, 0},
    {"thorax", "Chest", 0, 0},
    {"uback", "Solar Plexus", 0, 0},
    {"lback", "Stomach", 0, 0},
    {"hip", "Hip", 0, 0},
    {"clavicle_R", "Right Collarbone", 1, 0},
    {"clavicle_L", "Left Collarbone", -1, 0},
    {"shoulder_R", "Right Shoulder", 1, 0},
    {"shoulder_L", "Left Shoulder", -1, 0},
    {"bust_R", "Right Bust", 1, 0},
    {"bust_L", "Left Bust", -1, 0},
    {"elbow_R", "Right Elbow", 1, 0},
    {"elbow_L", "Left Elbow", -1, 0},
    {"hand_R", "Right Hand", 1, 0},
    {"hand_L", "Left Hand", -1, 0},
    {"finger_R02a", "Right Finger", 1, 0},
    {"finger_L02a", "Left Finger", -1, 0},
    {"groin_R", "Right Thigh", 1, 0},
    {"groin_L", "Left Thigh", -1, 0},
    {"knee_R", "Right Knee", 1, 0},
    {"knee_L", "Left Knee", -1, 0},
    {"ankle_R", "Right Ankle", 1, 0},
    {"ankle_L", "Left Ankle", -1, 0},
    {"toe_R", "Right Toe", 1, 0},
    {"toe_L", "Left Toe", -1, 0},
    {"long", nullptr, 0, 0},
    {"short", nullptr, 0, 0},
};

// Go through this function rather than the table, since it fills in the hash on first use.
// Comparing against a row it has not touched would compare with 0.
const AccessoryJoint* Joint(int32_t index) {
    if (index < 0 || index >= JOINT_COUNT) return nullptr;
    AccessoryJoint& joint = s_joints[index];
    if (joint.m_hash == 0) joint.m_hash = vor::CalcNameHash(joint.m_bone);
    return &joint;
}

// A count outside the list (a damaged save) is read as the nearest bound.
int32_t OwnedCount() {
    return std::clamp<int32_t>(s_custom.m_ownedCount, 0, OWNED_ACCESSORY_MAX);
}

// "$hinata_weapon0" .. "$miyu_weapon2" are consecutive: index = heroine x 3 + slot.
void SetWeaponVariable(int32_t id, int32_t slot, int32_t kind) {
    // Both forms of a heroine share her variables: ids 4 and 5 with slot 1 both give 2 * 3 + 1 =
    // 7. Id 8 has none and is ignored.
    if (id < 0 || id >= 8 || slot < 0 || slot > 2) return;
    VariableHandle handle("$hinata_weapon0");
    handle.Advance((id / 2) * 3 + slot);
    handle.Set(kind);
}

// Entries keep rotations in degrees, the unit the menus step in; GetRotation converts on the way
// out.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// Names keep up to 32 bytes, NUL-padded, as the save file holds them.
void CopyAccessoryName(AccessoryEntry& entry, const char* name) {
    // Clearing first removes the tail of a longer old name, and a null name leaves the field
    // empty. The name passed in must not point into this entry, as it would be wiped before the
    // copy.
    std::memset(entry.m_name, 0, sizeof(entry.m_name));
    if (name != nullptr) std::memcpy(entry.m_name, name, strnlen(name, sizeof(entry.m_name)));
}

// A name may fill all 32 bytes without a NUL: it is read as 32 characters.
NameHash AccessoryNameHash(const AccessoryEntry& entry) {
    // The extra zeroed byte ends a name that fills the whole field.
    char name[sizeof(entry.m_name) + 1] = {};
    std::memcpy(name, entry.m_name, sizeof(entry.m_name));
    return vor::CalcNameHash(name);
}

// The entry's display name from the catalogue; a name no catalogue knows any
// more (its additional content is gone) is reported and emptied.
bool ResolveAccessory(AccessoryEntry& entry) {
    entry.m_displayName = FindAccessoryDisplayName(AccessoryNameHash(entry));
    if (entry.m_displayName != nullptr) return true;
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "DLC accessory lost! %.32s\n", entry.m_name);
    // Only the name is emptied. Kind, joint and placement keep their old values, so readers must
    // test the name before trusting them.
    std::memset(entry.m_name, 0, sizeof(entry.m_name));
    return false;
}

// The character's default accessory of a slot, else its fallback: named,
// resolved, placed and owned. Nothing when neither tree names one.
void PutDefaultAccessory(AccessoryEntry& entry, int32_t slot, int32_t id) {
    const char* name = FindDefaultAccessory(slot, id);
    // A default that is named but has no display name in the catalogue counts as missing, and the
    // fallback takes over.
    if (name == nullptr || FindAccessoryDisplayName(vor::CalcNameHash(name)) == nullptr) {
        name = FindFallbackAccessory(slot, id);
    }
    if (name == nullptr) return;
    CopyAccessoryName(entry, name);
    // The hash is taken from the entry after the copy, so it matches what later look-ups compute
    // from the stored 32 bytes.
    const NameHash hash = AccessoryNameHash(entry);
    entry.m_displayName = FindAccessoryDisplayName(hash);
    entry.m_packageNo = FindAccessoryPackage(hash);
    ApplyAccessoryPlacement(&entry, hash, id);
    UnlockAccessory(hash);
}

}  // namespace

uint32_t GetCustomSaveSize() {
    return sizeof(CustomData);
}

// The destination needs room for GetCustomSaveSize() bytes; LoadCustomData reads the same number
// from its source.
void SaveCustomData(void* destination) {
    std::memcpy(destination, &s_custom, sizeof(CustomData));
}

void LoadCustomData(const void* source) {
    std::memcpy(&s_custom, source, sizeof(CustomData));
    for (CharaCustomData& chara : s_custom.m_characters) {
        // The set indexes the dress-up sets and the HP-ups scale the life.
        if (chara.m_currentSet < 0 || chara.m_currentSet >= ACCESSORY_SETS) chara.m_currentSet = 0;
        chara.m_hpUps = std::clamp<int32_t>(chara.m_hpUps, 0, HP_UP_MAX);
        for (AccessorySet& set : chara.m_sets) {
            // A set name is read as text: one without its end stops at its field.
            set.m_name[sizeof(set.m_name) - 1] = '\0';
            for (AccessoryEntry& entry : set.m_entries) {
                // The pointer came from the run that saved it. Null makes GetDisplayName resolve
                // the name again.
                entry.m_displayName = nullptr;
                // Kinds run from -1 (any slot) up; the menus count from them.
                entry.m_kind = std::max(entry.m_kind, -1);
            }
        }
    }
    // Steps through the four base forms, so the saved choices of the even ids are what the script
    // variables receive.
    for (int32_t id = 0; id < 8; id += 2)
        for (int32_t slot = 0; slot < 3; ++slot)
            SetWeaponVariable(id, slot, s_custom.m_characters[id].m_weaponChoice[slot]);
    // Loading announces no accessory quest.
    SetAccessoryQuestNotices(false);
    // The list in the record is already loaded; this carries it over to the catalogue rows, which
    // a rebuild leaves unowned. The notices must be switched on again afterwards, or later unlocks
    // would stay silent too.
    for (int32_t i = 0; i < OwnedCount(); ++i) MarkAccessoryOwned(s_custom.m_owned[i]);
    SetAccessoryQuestNotices(true);
}

void ResetCustomData() {
    s_custom = CustomData{};
    for (CharaCustomData& chara : s_custom.m_characters) {
        for (int32_t i = 0; i < ACCESSORY_SETS; ++i) {
            AccessorySet& set = chara.m_sets[i];
            const std::string name = "CUSTOM" + std::to_string(i + 1);
            std::memcpy(set.m_name, name.c_str(), name.size() + 1);
            // Zero would be a valid package number, so "no package" has to be written explicitly.
            for (AccessoryEntry& entry : set.m_entries) entry.m_packageNo = -1;
        }
    }
}

// Hands out the live record, not a copy: changes made through the pointer go into the next save,
// and a load or reset rewrites it in place.
CustomData* GetCustomData() {
    return &s_custom;
}

bool IsAccessoryOwned(uint32_t hash) {
    const uint32_t* begin = s_custom.m_owned;
    const uint32_t* end = begin + OwnedCount();
    return std::find(begin, end, hash) != end;
}

// False means either already owned or no room left. The new count is written from the clamped
// value, so a damaged count of -5 is read as 0 and becomes 1 with this entry.
bool UnlockAccessory(uint32_t hash) {
    const int32_t count = OwnedCount();
    if (IsAccessoryOwned(hash) || count >= OWNED_ACCESSORY_MAX) return false;
    s_custom.m_owned[count] = hash;
    s_custom.m_ownedCount = count + 1;
    MarkAccessoryOwned(hash);
    return true;
}

namespace {

// Needed before making a CCharaRef from outside input: Data() clamps the id, so a bad one would
// otherwise act on the first or last character.
bool IsCharacter(int32_t character) {
    return character >= 0 && character < CHARACTER_COUNT;
}

}  // namespace

int32_t GetCharacterCostume(int32_t character) {
    return IsCharacter(character) ? CCharaRef(character).GetCurrentSetIndex() : -1;
}

void SetCharacterCostume(int32_t character, int32_t set) {
    if (IsCharacter(character) && set >= 0 && set < ACCESSORY_SETS) CCharaRef(character).SetCurrentSetIndex(set);
}

const char* GetCostumeSetName(int32_t character, int32_t set) {
    const AccessorySet* record = IsCharacter(character) ? CCharaRef(character).GetSet(set) : nullptr;
    return record != nullptr ? record->m_name : nullptr;
}

// CHARACTER_COUNT means not found. The table getters answer null for that id, but Data() would
// clamp it to the last character, so test the result first.
int32_t CCharaRef::FindByActorName(const char* name) {
    if (!name) return CHARACTER_COUNT;
    for (int32_t id = 0; id < CHARACTER_COUNT; ++id)
        if (std::strcmp(kCharaTable[id].m_actor, name) == 0) return id;
    return CHARACTER_COUNT;
}

const char* CCharaRef::GetActorName() const { return Row(m_id) ? Row(m_id)->m_actor : nullptr; }
const char* CCharaRef::GetVoiceSheet() const { return Row(m_id) ? Row(m_id)->m_voice : nullptr; }
const char* CCharaRef::GetActionPrefix() const {
    return Row(m_id) ? Row(m_id)->m_prefix : nullptr;
}
const char* CCharaRef::GetHeadAsset() const {
    return Row(m_id) ? Row(m_id)->m_headAsset : nullptr;
}
const char* CCharaRef::GetHeadModel(int32_t level) const {
    if (!Row(m_id)) return nullptr;
    // Level 0 picks the low model; all other levels get the high one.
    return level == 0 ? Row(m_id)->m_headLow : Row(m_id)->m_headHigh;
}

// Clamping means there is a record to refer to for whatever id the handle holds.
CharaCustomData& CCharaRef::Data() const {
    return s_custom.m_characters[std::clamp<int32_t>(m_id, 0, CHARACTER_COUNT - 1)];
}

int32_t CCharaRef::GetCurrentSetIndex() const { return Data().m_currentSet; }
// Stores the index unchecked; SetCharacterCostume is the checked way in. With an index out of
// range GetCurrentSet and GetAccessory return null.
void CCharaRef::SetCurrentSetIndex(int32_t index) { Data().m_currentSet = index; }

AccessorySet* CCharaRef::GetSet(int32_t index) const {
    return index >= 0 && index < ACCESSORY_SETS ? &Data().m_sets[index] : nullptr;
}

AccessorySet* CCharaRef::GetCurrentSet() const {
    return GetSet(Data().m_currentSet);
}

AccessoryEntry* CCharaRef::GetAccessory(int32_t slot) const {
    AccessorySet* set = GetCurrentSet();
    return set && slot >= 0 && slot < ACCESSORY_SLOTS ? &set->m_entries[slot] : nullptr;
}

// Changes the name, package and mirror setting but leaves kind, joint and placement as they were;
// ApplyAccessoryPlacement is what sets those. The display name is cleared so that it is not
// carried over from the previous accessory.
void CCharaRef::SetAccessory(int32_t slot, const char* name, int32_t packageNo, int32_t mirror) {
    AccessoryEntry* entry = GetAccessory(slot);
    if (!entry) return;
    CopyAccessoryName(*entry, name);
    entry->m_packageNo = packageNo;
    entry->m_mirror = mirror;
    entry->m_displayName = nullptr;
}

void CCharaRef::EnsureDefaultAccessory(int32_t slot) {
    AccessoryEntry* entry = GetAccessory(slot);
    if (entry == nullptr) return;
    // A named accessory the catalogue still knows is kept. Otherwise the resolve has emptied the
    // name, and clothes and hairstyle go on to their defaults while item slots stay empty.
    if (entry->m_name[0] != 0 && ResolveAccessory(*entry)) return;
    if (slot != 0 && slot != 1) return;
    // Clothes bring their item 1 (a hairstyle variant may hang on it).
    if (slot == 0) PutDefaultAccessory(*GetAccessory(2), 2, m_id);
    PutDefaultAccessory(*entry, slot, m_id);
}

int32_t CCharaRef::GetHpUpCount() const { return Data().m_hpUps; }

void CCharaRef::AddHpUp() {
    if (Data().m_hpUps < HP_UP_MAX) ++Data().m_hpUps;
}

// The character keeps no list of its equipment: the ring itself records the key of the slot that
// wears it, and the search runs from that key. Skills and weapons work the same way.
int32_t CCharaRef::GetEquippedRing(int32_t slot) const {
    return FindRingByOwner(GetOwnerKey(slot));
}

int32_t CCharaRef::GetEquippedVampSkill(int32_t slot) const {
    return FindVampSkillByOwner(GetOwnerKey(slot));
}

int32_t CCharaRef::GetEquippedWeapon(int32_t slot) const {
    // The fourth heroine's one weapon group serves both of her first slots.
    if (m_id == 4 && slot == 1) slot = 0;
    return FindWeaponByOwner(GetOwnerKey(slot));
}

bool CCharaRef::EquipRing(int32_t slot, int32_t ring) {
    // Owner -1 frees the old ring before the new one takes the key, so two rings do not share a
    // slot. If the new one is refused, the old one is not put back.
    SetRingOwner(GetEquippedRing(slot), -1);
    return SetRingOwner(ring, GetOwnerKey(slot));
}

bool CCharaRef::EquipVampSkill(int32_t slot, int32_t skill) {
    SetVampSkillOwner(GetEquippedVampSkill(slot), -1);
    return SetVampSkillOwner(skill, GetOwnerKey(slot));
}

bool CCharaRef::EquipWeapon(int32_t slot, int32_t weapon) {
    // Searches by the slot's own key instead of GetEquippedWeapon, which for id 4 turns slot 1
    // into slot 0 and would free the weapon of the wrong slot.
    SetWeaponOwner(FindWeaponByOwner(GetOwnerKey(slot)), -1);
    if (!SetWeaponOwner(weapon, GetOwnerKey(slot))) return false;
    const int32_t kind = GetWeaponKindInGroup(weapon);
    // The choice goes both to the save record and to the script variable, so that a later load can
    // restore the variable. A refused weapon returns above and changes neither.
    if (slot >= 0 && slot < 3) Data().m_weaponChoice[slot] = kind;
    SetWeaponVariable(m_id, slot, kind);
    return true;
}

// Clothes hang on no single bone, so their joint field can carry a length mark instead: 1 for
// "long", 2 for "short", 0 for other joints or a missing entry.
int32_t CCharaRef::GetClothesLength() const {
    const AccessoryEntry* clothes = GetAccessory(0);
    if (!clothes) return 0;
    if (clothes->m_joint == Joint(26)->m_hash) return 1;
    if (clothes->m_joint == Joint(27)->m_hash) return 2;
    return 0;
}

bool CCharaRef::HasHeadItem() const {
    const AccessoryEntry* item = GetAccessory(2);
    // The name is tested as well because an emptied entry keeps its old kind.
    return item && item->m_name[0] != 0 && item->m_kind == 2;
}

// Cycles through ids 0 to 7, and from 8 goes to 0. Odd ids need a skill, 99 + id / 2, so id 3 asks
// for skill 100. Even ids are accepted at once, so the loop ends within two steps.
void CCharaRef::NextCharacter() {
    for (int32_t step = 0; step < 8; ++step) {
        m_id = m_id >= 7 || m_id < 0 ? 0 : m_id + 1;
        if (m_id % 2 == 0 || HasSkill(99 + m_id / 2)) return;
    }
}

const char* CAccessoryRef::GetName() const {
    if (m_entry == nullptr || m_entry->m_name[0] == 0) return nullptr;
    if (std::memchr(m_entry->m_name, 0, sizeof(m_entry->m_name)) != nullptr) return m_entry->m_name;
    // A name of all 32 bytes has no end in its field: callers get a kept,
    // ended copy (packages and assets may keep the text they were given).
    static auto* names = new std::unordered_set<std::string>;
    // Set elements do not move when the set grows, and the set is not destroyed, so the returned
    // text stays valid. Each distinct name is stored once.
    return names->emplace(m_entry->m_name, sizeof(m_entry->m_name)).first->c_str();
}

// Not const, because a failed resolve empties the entry's name; the next call then returns "None"
// without searching again.
const char* CAccessoryRef::GetDisplayName() {
    if (m_entry == nullptr || m_entry->m_name[0] == 0) return "None";
    if (m_entry->m_displayName == nullptr && !ResolveAccessory(*m_entry)) return "None";
    return m_entry->m_displayName;
}

// An empty entry answers 0, which is also the kind of clothes, so check the name where the
// difference matters.
int32_t CAccessoryRef::GetKind() const {
    return m_entry && m_entry->m_name[0] != 0 ? m_entry->m_kind : 0;
}

int32_t CAccessoryRef::GetJointIndex() const {
    return m_entry ? FindJointIndex(m_entry->m_joint) : JOINT_COUNT;
}

void CAccessoryRef::GetPosition(float out[3]) const {
    for (int32_t i = 0; i < 3; ++i) out[i] = m_entry ? m_entry->m_position[i] : 0.0f;
}

void CAccessoryRef::GetRotation(float out[3]) const {
    for (int32_t i = 0; i < 3; ++i)
        out[i] = m_entry ? m_entry->m_rotation[i] * kDegreesToRadians : 0.0f;
}

void CAccessoryRef::GetScale(float out[3]) const {
    for (int32_t i = 0; i < 3; ++i) out[i] = m_entry ? m_entry->m_scale[i] : 1.0f;
}

// The three mirrored getters belong together as one reflection in x: position and scale flip x,
// while rotation keeps its x angle and flips y and z.
void CAccessoryRef::GetMirroredPosition(float out[3]) const {
    GetPosition(out);
    out[0] = -out[0];
}

void CAccessoryRef::GetMirroredRotation(float out[3]) const {
    GetRotation(out);
    out[1] = -out[1];
    out[2] = -out[2];
}

void CAccessoryRef::GetMirroredScale(float out[3]) const {
    GetScale(out);
    out[0] = -out[0];
}

// Stores the hash, not the index. An index outside the table leaves the joint unchanged, which
// ApplyAccessoryPlacement relies on.
void CAccessoryRef::SetJoint(int32_t jointIndex) {
    if (m_entry && Joint(jointIndex)) m_entry->m_joint = Joint(jointIndex)->m_hash;
}

void CAccessoryRef::SetKind(int32_t kind) {
    if (m_entry) m_entry->m_kind = kind;
}

void CAccessoryRef::SetPositionAxis(int32_t axis, float value) {
    if (m_entry && axis >= 0 && axis < 3) m_entry->m_position[axis] = value;
}

void CAccessoryRef::SetRotationAxis(int32_t axis, float value) {
    if (m_entry && axis >= 0 && axis < 3) m_entry->m_rotation[axis] = value;
}

void CAccessoryRef::SetScaleAxis(int32_t axis, float value) {
    if (m_entry && axis >= 0 && axis < 3) m_entry->m_scale[axis] = value;
}

// One step is 0.5 and the result stops at the limits: 99.8 plus one step is 100.3 and becomes 100.
// The new value is stored and returned.
float CAccessoryRef::AdjustPosition(int32_t axis, int32_t steps) {
    if (!m_entry || axis < 0 || axis > 2) return 0.0f;
    float& v = m_entry->m_position[axis];
    return v = std::clamp(v + float(steps) * 0.5f, -100.0f, 100.0f);
}

float CAccessoryRef::AdjustRotation(int32_t axis, int32_t steps) {
    if (!m_entry || axis < 0 || axis > 2) return 0.0f;
    float& v = m_entry->m_rotation[axis];
    // One step is one degree, and the angle stops at the ends instead of wrapping: 359 plus one
    // step stays 359.
    return v = std::clamp(v + float(steps), -359.0f, 359.0f);
}

float CAccessoryRef::AdjustScale(int32_t axis, int32_t steps) {
    if (!m_entry || axis < 0 || axis > 2) return 0.0f;
    float& v = m_entry->m_scale[axis];
    // The lower bound keeps the scale above zero: 1.0 with -200 steps would be -1.0 and becomes
    // 0.01.
    return v = std::clamp(v + float(steps) * 0.01f, 0.01f, 3.0f);
}

// Going through Joint() makes sure each hash is filled in before it is compared. JOINT_COUNT means
// unknown, an index Joint() answers with null.
int32_t FindJointIndex(uint32_t hash) {
    for (int32_t i = 0; i < JOINT_COUNT; ++i)
        if (Joint(i)->m_hash == hash) return i;
    return JOINT_COUNT;
}

// Wraps within the first JOINT_BONES rows, so menus do not reach the rows after them. An index out
// of range restarts at 0, and in PrevJoint at the last bone.
int32_t NextJoint(int32_t index) {
    return index >= JOINT_BONES - 1 || index < 0 ? 0 : index + 1;
}

int32_t PrevJoint(int32_t index) {
    return index <= 0 || index >= JOINT_BONES ? JOINT_BONES - 1 : index - 1;
}

// Index 6, "clavicle_R", has side +1 and gives 7; index 7 has side -1 and gives 6. Centre joints
// and unknown indices come back unchanged.
int32_t GetMirrorJoint(int32_t index) {
    const AccessoryJoint* joint = Joint(index);
    return joint ? index + joint->m_side : index;
}

const char* GetJointBoneName(int32_t index) {
    return Joint(index) ? Joint(index)->m_bone : nullptr;
}

const char* GetJointDisplayName(int32_t index) {
    return Joint(index) ? Joint(index)->m_display : nullptr;
}

bool IsSidedJoint(int32_t index) {
    return Joint(index) && Joint(index)->m_side != 0;
}

// The index counts slots within characters: id * ACCESSORY_SLOTS + slot. Slot 3 is "item2" for id
// 0 and "item2_2" for id 1. Names are built on first request and kept in a static array, so the
// returned pointers stay valid.
const char* GetAccessoryActorName(int32_t index) {
    static std::string names[ACCESSORY_ACTOR_NAMES];
    if (index < 0 || index >= ACCESSORY_ACTOR_NAMES) return nullptr;
    std::string& name = names[index];
    if (name.empty()) {
        const int32_t slot = index % ACCESSORY_SLOTS;
        const int32_t id = index / ACCESSORY_SLOTS;
        name = slot == 0 ? "clothes" : slot == 1 ? "hairstyle" : "item" + std::to_string(slot - 1);
        if (id > 0) name += "_" + std::to_string(id + 1);
    }
    return name.c_str();
}
