#pragma once
// Writes the accessory catalogue's trees (binary tree documents laid out as
// compiled event scripts) and the additional-content data files that carry
// one list tree each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace accessorytools {

struct Placement {
    int32_t m_kind;  // 18 position, 19 rotation in degrees, 20 scale
    std::array<float, 3> m_value;
    uint32_t m_axes = 7;  // bit a: the component of axis a is written
};

// Placement children under one character's child: that character's overrides.
struct CharacterPlacement {
    int32_t m_character;
    std::vector<Placement> m_placements;
};

struct Accessory {
    int32_t m_kind = 0;  // accessory kind 0-7; the element's kind is one more
    std::string m_name;
    std::string m_displayName;  // empty: the element has none
    int32_t m_joint = 0;  // a bone's name hash, 0 for none
    int32_t m_flag = -1;  // -1: no flag attribute
    std::vector<int32_t> m_characters;  // ids 0-8 who may wear it
    std::vector<Placement> m_placements;  // before the characters' children
    std::vector<CharacterPlacement> m_overrides = {};  // under the children of those characters
};

// A list tree: one top-level element per accessory, in order.
std::vector<uint8_t> WriteAccessoryList(const std::vector<Accessory>& accessories);

// A default tree: one element per character (in order, ids 0 up), each
// naming its slots' accessories (clothes, hairstyle, item 1; empty names
// are left out).
std::vector<uint8_t> WriteAccessoryDefaults(const std::vector<std::array<std::string, 3>>& characters);

// A package an additional-content data file carries: the models of one of
// its accessories, under the accessory's name.
struct DlcPackage {
    std::string m_name;
    std::vector<uint8_t> m_container;  // a package container (PackageWriter)
};

// A data file "dlc/dlc%02d/data%02d.dlc", the whole scrambled: an archive
// directory (a count, then 16-byte records) whose record 0 gives the
// payload's offset (at 4) and length (at 8) and the folder number the file
// is made for (at 16); the records after it name the packages by name hash.
// Then the payload (a list tree), then each package, 16-byte aligned.
std::vector<uint8_t> WriteDlcDataFile(int32_t folder, const std::vector<uint8_t>& payload,
                                      const std::vector<DlcPackage>& packages = {});

}  // namespace accessorytools
