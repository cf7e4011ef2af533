/*
 * Collects file-name entries under named groups in memory, then lays them out as one byte table
 * that can be returned or saved. A table is four 32-bit words (group count, two zeros, name
 * length) followed by each group's name, entry count and entries. Adding and writing are separate,
 * so a table can be written, extended and written again.
 */
#include "FnameWriter.h"

#include <algorithm>
#include <cstring>

#include "FnameTable.h"
#include "PackageWriter.h"

namespace zodivtools {
namespace {

void Append32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    std::memcpy(out.data() + out.size() - 4, &value, 4);
}

// A NUL-padded field of length bytes.
void AppendField(std::vector<uint8_t>& out, const std::string& text, size_t length) {
    // The resize zero-fills the field before the copy, which gives the padding; a text of exactly
    // length bytes or more leaves no NUL.
    const size_t at = out.size();
    out.resize(at + length, 0);
    std::memcpy(out.data() + at, text.data(), std::min(text.size(), length));
}

}  // namespace

void FnameWriter::add(const std::string& group, const std::string& name, const std::string& type,
                      const std::string& path) {
    // Entries join an existing group wherever it stands, so adding to a, b, a yields a with two
    // entries, then b.
    auto it = std::find_if(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.m_name == group; });
    if (it == m_groups.end()) it = m_groups.insert(m_groups.end(), Group{group, {}});
    it->m_entries.push_back(Entry{name, type, path});
}

std::vector<uint8_t> FnameWriter::write() const {
    std::vector<uint8_t> out;
    Append32(out, static_cast<uint32_t>(m_groups.size()));
    Append32(out, 0);
    Append32(out, 0);
    Append32(out, m_nameLength);
    for (const Group& group : m_groups) {
        AppendField(out, group.m_name, m_nameLength);
        Append32(out, static_cast<uint32_t>(group.m_entries.size()));
        for (const Entry& entry : group.m_entries) {
            Append32(out, 0);
            AppendField(out, entry.m_name, m_nameLength);
            AppendField(out, entry.m_type, m_nameLength);
            // The path keeps its NUL: one byte fewer than the field.
            AppendField(out, entry.m_path.substr(0, FnameTable::PATH_SIZE - 1), FnameTable::PATH_SIZE);
        }
    }
    return out;
}

bool FnameWriter::writeFile(const std::string& path) const {
    return WriteBytes(path, write());
}

}  // namespace zodivtools
