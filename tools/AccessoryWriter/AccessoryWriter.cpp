/*
 * Turns accessory descriptions into binary script trees and packs such a tree, with model
 * packages, into a scrambled data file. Both tree writers build their nodes on a local
 * ScriptWriter and serialise it through Finish. The kind of a node tells what it stands for:
 * accessories or slots from 1, characters from 9, placements from 18. The data file writer takes a
 * finished tree as its payload, fills in the directory while the image is still plain and
 * scrambles the whole as its last step.
 */
#include "AccessoryWriter.h"

#include <algorithm>

#include "AvsScriptWriter.h"
#include "DlcImage.h"

namespace accessorytools {

namespace {

constexpr int32_t ROOT_KIND = 0;
constexpr int32_t FIRST_CHARACTER_KIND = 9;

// Axes 0 to 2 become attributes 4 to 6, and an axis whose bit is clear gets none: a mask of 5
// writes attributes 4 and 6. A mask of 0 still adds the node.
void AddPlacements(avstools::ScriptWriter& writer, int parent, const std::vector<Placement>& placements) {
    for (const Placement& placement : placements) {
        const int child = writer.AddNode(parent, placement.m_kind);
        for (int32_t axis = 0; axis < 3; ++axis) {
            if (placement.m_axes & (1u << axis)) writer.AddFloat(child, 4 + axis, placement.m_value[size_t(axis)]);
        }
    }
}

std::vector<uint8_t> Finish(const avstools::ScriptWriter& writer) {
    std::vector<uint8_t> bytes;
    writer.Write(bytes, nullptr);
    return bytes;
}

// Overwrites four existing bytes, lowest first; the caller must have sized the buffer.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteAccessoryList(const std::vector<Accessory>& accessories) {
    avstools::ScriptWriter writer;
    const int root = writer.AddRoot(ROOT_KIND);
    for (const Accessory& accessory : accessories) {
        const int node = writer.AddNode(root, accessory.m_kind + 1);
        writer.AddText(node, 0, accessory.m_name);
        // An attribute is left out when its field holds the value for "none". A flag of 0 is a
        // real value and is written.
        if (!accessory.m_displayName.empty()) writer.AddText(node, 1, accessory.m_displayName);
        if (accessory.m_joint != 0) writer.AddInt(node, 2, accessory.m_joint);
        if (accessory.m_flag >= 0) writer.AddInt(node, 3, accessory.m_flag);
        AddPlacements(writer, node, accessory.m_placements);
        for (int32_t character : accessory.m_characters) {
            const int child = writer.AddNode(node, FIRST_CHARACTER_KIND + character);
            // Overrides are looked up from the permitted characters, so one for a character not in
            // m_characters is never written. Several for the same character all land under its one
            // child, in order.
            for (const CharacterPlacement& own : accessory.m_overrides) {
                if (own.m_character == character) AddPlacements(writer, child, own.m_placements);
            }
        }
    }
    return Finish(writer);
}

std::vector<uint8_t> WriteAccessoryDefaults(const std::vector<std::array<std::string, 3>>& characters) {
    avstools::ScriptWriter writer;
    const int root = writer.AddRoot(ROOT_KIND);
    for (size_t character = 0; character < characters.size(); ++character) {
        const int node = writer.AddNode(root, FIRST_CHARACTER_KIND + int32_t(character));
        for (int32_t slot = 0; slot < 3; ++slot) {
            const std::string& name = characters[character][size_t(slot)];
            // Skipping keeps the slot's number: names "a", "", "b" give nodes of kinds 1 and 3.
            if (name.empty()) continue;
            writer.AddText(writer.AddNode(node, slot + 1), 1, name);
        }
    }
    return Finish(writer);
}

std::vector<uint8_t> WriteDlcDataFile(int32_t folder, const std::vector<uint8_t>& payload,
                                      const std::vector<DlcPackage>& packages) {
    // The directory's record 0 is the payload's (its offset at 4, its
    // length at 8, no name, the folder at 16); the packages' records follow.
    const size_t headerSize = DLC_HEADER_SIZE + DLC_RECORD_SIZE * (1 + packages.size());
    std::vector<uint8_t> bytes(headerSize + payload.size(), 0);
    PutInt(bytes, 0, int32_t(1 + packages.size()));
    PutInt(bytes, 4, int32_t(headerSize));
    PutInt(bytes, 8, int32_t(payload.size()));
    PutInt(bytes, 16, folder);
    std::copy(payload.begin(), payload.end(), bytes.begin() + ptrdiff_t(headerSize));
    for (size_t i = 0; i < packages.size(); ++i) {
        // Rounds up to the next multiple of 16, 100 to 112, before the size is recorded as the
        // package's offset.
        bytes.resize((bytes.size() + 15) / 16 * 16, 0);
        const size_t record = DLC_HEADER_SIZE + DLC_RECORD_SIZE * (1 + i);
        PutInt(bytes, record, int32_t(bytes.size()));
        // Only the offset and the name hash are set in a package's record; its other bytes keep
        // the zeros of the allocation.
        PutInt(bytes, record + 8, int32_t(vor::CalcNameHash(packages[i].m_name.c_str())));
        bytes.insert(bytes.end(), packages[i].m_container.begin(), packages[i].m_container.end());
    }
    // Must stay last: it changes the whole image in place, directory included, so a plain value
    // put in afterwards would not match the rest.
    DescrambleDlcImage(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

}  // namespace accessorytools
