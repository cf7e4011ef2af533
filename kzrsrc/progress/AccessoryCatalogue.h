#pragma once
// The accessory catalogue: every accessory the game offers, one row each,
// from its trees: the default and fallback accessories of each character,
// the base game's list (tree 0) and one list per additional-content data
// file. The trees are binary tree documents: an accessory element is of kind
// 1 to 8 (accessory kind + 1) with its name (attribute 0), display name (1),
// joint (2) and flag (3); its children of kinds 9 to 17 are the characters
// who may wear it, of kinds 18, 19 and 20 its placement (position, rotation
// in degrees, scale: x, y, z in attributes 4, 5, 6), which a character child
// may override. The boot task TAccessoryData fills it and owns its life.
#include <cstdint>

#include "NameHash.h"

struct AccessoryEntry;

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

// A tree document; its bytes belong to whoever handed it over and must
// outlive the catalogue's use of it.
struct AccessoryTree {
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// Makes the catalogue (only the "None" row) unless one exists; destroying
// it drops every row and tree.
void CreateAccessoryCatalogue();
void DestroyAccessoryCatalogue();
// The package's trees; the rows are rebuilt from the base list, which
// becomes the only list tree.
void SetAccessoryTrees(const AccessoryTree& defaults, const AccessoryTree& fallbacks, const AccessoryTree& baseList);
// Back to the "None" row and the base list's rows (owned marks are lost).
void RebuildAccessoryRows();
// Appends a list tree (fewer than 512 held, else ignored) and its rows; the
// scan calls it for each data file with the file's package number.
void AddPackageTree(const uint8_t* tree, uint32_t size, int32_t packageNo);

// Rows, "None" first; 0 and null while no catalogue exists.
int32_t GetAccessoryRowCount();
const AccessoryRow* GetAccessoryRow(int32_t index);
int32_t GetAccessoryTreeCount();
// The package's base list was handed over (it may list nothing).
bool HasAccessoryBaseList();
// The package number of the first row with the name hash, -1 when none.
int32_t FindAccessoryPackage(NameHash hash);
// The name of the slot's (0 clothes, 1 hairstyle, 2 item 1) default, or
// fallback, accessory of the character; null when the tree names none.
const char* FindDefaultAccessory(int32_t slot, int32_t character);
const char* FindFallbackAccessory(int32_t slot, int32_t character);
// The display name of the accessory in the first list tree whose element
// of that name has one; null when no tree knows it.
const char* FindAccessoryDisplayName(NameHash hash);
// Puts the accessory's catalogue placement into an entry: head joint, no
// offset or rotation and unit scale first, then the kind, joint and
// placement of the first list tree holding it, with the character's own
// overrides where they follow.
void ApplyAccessoryPlacement(AccessoryEntry* entry, NameHash hash, int32_t character);
// The accessory's display text number in the text bank (group 9); 0 when
// its display name is shown instead.
int32_t GetAccessoryTextNo(NameHash hash);
// Marks every row of the accessory owned and counts the base game's owned
// accessories towards quest 9 (the thirty every player starts with do not count).
void MarkAccessoryOwned(NameHash hash);

// What a dress-up list shows of a row; null rows give empty answers.
class CAccessoryRowRef {
public:
    explicit CAccessoryRowRef(const AccessoryRow* row) : m_row(row) {}
    const char* GetName() const { return m_row != nullptr ? m_row->m_name : nullptr; }
    const char* GetDisplayName() const { return m_row != nullptr ? m_row->m_displayName : nullptr; }
    // The text bank's text in the current language when the row has a text
    // number, else the display name.
    const char* GetDisplayText() const;
    int32_t GetPackageNo() const { return m_row != nullptr ? m_row->m_packageNo : -1; }
    int32_t GetFlag() const { return m_row != nullptr ? m_row->m_flag : 0; }

private:
    const AccessoryRow* m_row;
};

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
