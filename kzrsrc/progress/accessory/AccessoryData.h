#pragma once
// The accessory catalogue: every accessory the game offers, one row each,
// read at boot by TAccessoryData from the package "System/Accessory.cat"
// (blob 0 the default accessories, blob 1 the fallback defaults, blob 2
// the base game's list) and extended by each additional-content data file
// the package scan finds. The trees are binary tree documents: an
// accessory element is of kind 1 to 8 (accessory kind + 1) with its name
// (attribute 0), display name (1), joint (2) and flag (3); its children of
// kinds 9 to 17 are the characters who may wear it.
#include <cstdint>

#include "NameHash.h"
#include "ZodivTask.h"

constexpr int32_t ACCESSORY_TREE_LIMIT = 512;
constexpr int32_t ACCESSORY_CHARACTER_COUNT = 9;

struct AccessoryRow {
    const char* m_name;         // in its tree; "" for the "None" row
    const char* m_displayName;  // in its tree
    int32_t m_owned;
    int32_t m_packageNo;  // -1 the base game, else the additional-content package
    int32_t m_charaMask;  // bit c for character c
    int32_t m_kind;       // -1 only for the "None" row
    int32_t m_flag;
    NameHash m_nameHash;
    int32_t m_textNo;  // 0: the display name is shown
    const uint8_t* m_tree;
    uint32_t m_node;  // the element's offset in its tree
};

// The boot child that builds the catalogue; it tells its parent 0 once the
// package scan has finished, and re-applies the save image's marks on any
// later event. One catalogue exists while the task lives.
class TAccessoryData : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode LOADED = 1;
    static constexpr vor::TaskEventCode LOAD_FAILED = -1;

    TAccessoryData();
    ~TAccessoryData() override;

    // Loads the package into the catalogue's one slot and waits.
    int32_t Init() override;
    // Rebuilds the rows of the base list once after the load, then starts the scan.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};

// Appends a list tree (fewer than 512 held, else ignored) and its rows; the
// scan calls it for each data file with the file's package number.
void AddPackageTree(const uint8_t* tree, uint32_t size, int32_t packageNo);

// Rows, "None" first; 0 and null while no catalogue exists.
int32_t GetAccessoryRowCount();
const AccessoryRow* GetAccessoryRow(int32_t index);
int32_t GetAccessoryTreeCount();
// The package number of the first row with the name hash, -1 when none.
int32_t FindAccessoryPackage(NameHash hash);
// The name of the slot's (0 clothes, 1 hairstyle, 2 item 1) default, or
// fallback, accessory of the character; null when the tree names none.
const char* FindDefaultAccessory(int32_t slot, int32_t character);
const char* FindFallbackAccessory(int32_t slot, int32_t character);

// The rows a dress-up list shows for a slot, character and item category:
// owned rows the character may wear, of the slot's kinds (item slots also
// list "None").
class CAccessoryIterator {
public:
    CAccessoryIterator(int32_t slot, int32_t character, int32_t category);
    // Null at the end.
    const AccessoryRow* Get() const;
    void Next();

private:
    bool Listed(const AccessoryRow& row) const;
    void Skip();

    int32_t m_slot;
    int32_t m_character;
    int32_t m_category;
    int32_t m_index = 0;
};
