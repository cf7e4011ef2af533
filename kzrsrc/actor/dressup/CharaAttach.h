#pragma once
// A playable character put together from her dress-up set and her weapons:
// accessories hung on their joints' bones with their placements (a mirrored
// one twice, on both sides), the head model on "head", and the weapon
// models on the bones of a fixed table. The packages come from the shared
// package cache; the release operations give the references back.
#include <cstdint>

struct AccessoryEntry;
class TActor;

// One row of the weapon table: the two values go to ConnectWeapon as they are.
struct WeaponAttachRow {
    const char* m_model;
    int32_t m_instance;
    int32_t m_first;
    int32_t m_second;
    const char* m_bone;
};

// The rows used by a character (her list is her heroine's: ids c and c + 1
// share one); none for character 8 and ids outside 0..7.
int32_t GetWeaponAttachRows(int32_t character, const WeaponAttachRow** rows);

// A parts actor of the accessory named actorName on the entry's joint bone,
// placed by the entry (rotation in radians); a mirrored entry on a sided
// joint makes a second actor of the same name on the opposite bone.
// "ATN_SHOW" goes to each when show is set. The first actor, or null.
TActor* AttachAccessory(TActor* actor, AccessoryEntry* entry, const char* actorName, bool show);
// Every row of the character's list whose model is registered: the weapon
// actor "%s_id%d%s" (model, instance, "evol" for odd ids) on its bone.
// The last connection's result; false when nothing was attached.
bool AttachCharaWeapons(TActor* actor, int32_t character);
// The character's actor with her set's accessories, her head (low or high)
// and, with the flag, her weapons.
TActor* CreateCharaActor(int32_t character, int32_t headLevel, bool weapons);
// Registers the hairstyle variant for the clothes' length (and the head
// item), on "head" with long clothes and "thorax" with short ones.
void LoadHairstyle(int32_t character, bool headItem, bool reload);
// Hides or shows the character's head item and swaps the hairstyle variant.
void SetHeadItemVisible(const char* actorName, bool hide);

// The berserk look on or off. Characters 0..7 swap the colour textures of
// their body, head and hairstyle ("ATR_DSTCOL" and "ATR_SRCCOL" of each
// package); character 8 changes her body model ("pl04_01" when on, else her
// clothes), her actor made again where the old one stood, in the same action.
// Then the emotion action ("ATN_EMO_BERSERK" or "ATN_EMO_NORMAL"). Nothing
// without her actor or body asset.
void ChangeBerserkLook(int32_t character, bool on);
// What the boot installs so that the party's berserk switch reaches the look.
void InstallBerserkLook();

// The packages of the character's current set (a package other users still
// hold stays), the assets of the last references, her head and her weapons.
void ReleaseCharaAccessories(int32_t character);
// What the gallery calls it when it changes a character's costume.
inline void ReleaseCharacterAccessories(int32_t character) { ReleaseCharaAccessories(character); }
void ReleaseCharaHead(int32_t character);
void ReleaseWeaponModels(int32_t character);
