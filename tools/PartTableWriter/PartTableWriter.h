#pragma once
// Part-display tables ("SGB" entries of actor packages): named parts of
// (segment, mesh id) entries and named groups of parts and groups, laid out
// as the drawing layer reads them: header, part records, group records, the
// string-offset table, then the strings, each behind its 16-bit length.
#include <cstdint>
#include <string>
#include <vector>

namespace zodivtools {

struct PartEntry {
    int16_t m_segment;  // negative: the whole mesh instance
    int16_t m_meshId;
};

struct PartDef {
    std::string m_name;
    std::vector<PartEntry> m_entries;  // at most 16
};

struct GroupDef {
    std::string m_name;
    std::vector<std::string> m_members;  // at most 16 names of groups or parts
};

// Names are stored once each, in first-use order. Entries and members past
// 16 are dropped.
std::vector<uint8_t> WritePartTable(const std::vector<PartDef>& parts, const std::vector<GroupDef>& groups);

}  // namespace zodivtools
