/*
 * Lays out a part-display table in two steps. The first turns every part, group and member name
 * into an index in one shared string list; only when that list is complete are the positions of
 * the sections known. The second fills the fixed-size records and appends the string area, whose
 * offsets go into a table reserved earlier.
 */
#include "PartTableWriter.h"

#include <cstring>

namespace zodivtools {

namespace {

// The header is the 4-byte tag and six words, 4 + 6 * 4 = 28. Both records start with name index
// and count: a part adds 16 entries of 4 bytes (72), a group 16 indices of 2 bytes (40).
constexpr uint32_t HEADER_SIZE = 28, PART_RECORD = 72, GROUP_RECORD = 40;
constexpr size_t MAX_ITEMS = 16;

void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }
void Put16(std::vector<uint8_t>& bytes, size_t at, int16_t value) { std::memcpy(&bytes[at], &value, 2); }

// A name shared by a part and a group, or by a member and its part, yields the same index; that
// index is the only link between them.
int32_t StringIndex(std::vector<std::string>& strings, const std::string& name) {
    for (size_t i = 0; i < strings.size(); ++i) {
        if (strings[i] == name) return int32_t(i);
    }
    strings.push_back(name);
    return int32_t(strings.size() - 1);
}

}  // namespace

std::vector<uint8_t> WritePartTable(const std::vector<PartDef>& parts, const std::vector<GroupDef>& groups) {
    std::vector<std::string> strings;
    std::vector<int32_t> partNames, groupNames;
    std::vector<std::vector<int32_t>> members;
    for (const PartDef& part : parts) partNames.push_back(StringIndex(strings, part.m_name));
    for (const GroupDef& group : groups) {
        groupNames.push_back(StringIndex(strings, group.m_name));
        std::vector<int32_t> indices;
        // Members past the limit are cut here already, so their names do not enter the string list
        // through this group.
        for (size_t m = 0; m < group.m_members.size() && m < MAX_ITEMS; ++m)
            indices.push_back(StringIndex(strings, group.m_members[m]));
        members.push_back(indices);
    }
    const uint32_t partsAt = HEADER_SIZE;
    // With 2 parts and 1 group the groups start at 28 + 2 * 72 = 172 and the string offsets at 172
    // + 40 = 212.
    const uint32_t groupsAt = partsAt + uint32_t(parts.size()) * PART_RECORD;
    const uint32_t offsetsAt = groupsAt + uint32_t(groups.size()) * GROUP_RECORD;
    const uint32_t stringsAt = offsetsAt + uint32_t(strings.size()) * 4;
    std::vector<uint8_t> bytes(stringsAt, 0);
    // Four bytes take in the literal's terminating zero.
    std::memcpy(bytes.data(), "SGB", 4);
    Put32(bytes, 4, int32_t(parts.size()));
    Put32(bytes, 8, int32_t(groups.size()));
    Put32(bytes, 12, int32_t(partsAt));
    Put32(bytes, 16, int32_t(groupsAt));
    Put32(bytes, 20, int32_t(offsetsAt));
    Put32(bytes, 24, int32_t(stringsAt));
    for (size_t p = 0; p < parts.size(); ++p) {
        const size_t at = partsAt + p * PART_RECORD;
        const size_t count = parts[p].m_entries.size() < MAX_ITEMS ? parts[p].m_entries.size() : MAX_ITEMS;
        Put32(bytes, at, partNames[p]);
        Put32(bytes, at + 4, int32_t(count));
        for (size_t e = 0; e < count; ++e) {
            Put16(bytes, at + 8 + e * 4, parts[p].m_entries[e].m_segment);
            Put16(bytes, at + 10 + e * 4, parts[p].m_entries[e].m_meshId);
        }
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t at = groupsAt + g * GROUP_RECORD;
        Put32(bytes, at, groupNames[g]);
        Put32(bytes, at + 4, int32_t(members[g].size()));
        for (size_t m = 0; m < members[g].size(); ++m) Put16(bytes, at + 8 + m * 2, int16_t(members[g][m]));
    }
    // Each string behind its length; the offsets point at the text.
    uint32_t cursor = 0;
    std::vector<uint8_t> area;
    for (size_t i = 0; i < strings.size(); ++i) {
        const int16_t length = int16_t(strings[i].size());
        area.push_back(uint8_t(length & 0xFF));
        area.push_back(uint8_t((length >> 8) & 0xFF));
        cursor += 2;
        // Offsets count from the start of the string area and skip the length: "arm" and "leg" get
        // 2 and 2 + 3 + 2 = 7. No terminator or padding follows a string.
        Put32(bytes, offsetsAt + i * 4, int32_t(cursor));
        area.insert(area.end(), strings[i].begin(), strings[i].end());
        cursor += uint32_t(strings[i].size());
    }
    bytes.insert(bytes.end(), area.begin(), area.end());
    return bytes;
}

}  // namespace zodivtools
