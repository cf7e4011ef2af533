#pragma once
// Writes file-name tables (".fnm"): groups in order of first appearance,
// each with its entries (name, type, path) in the order they were added.
#include <cstdint>
#include <string>
#include <vector>

namespace zodivtools {

class FnameWriter {
public:
    // Every name and type field is nameLength bytes (1 to 32); longer texts are cut.
    explicit FnameWriter(uint32_t nameLength = 32) : m_nameLength(nameLength) {}

    void add(const std::string& group, const std::string& name, const std::string& type, const std::string& path);
    bool empty() const { return m_groups.empty(); }
    std::vector<uint8_t> write() const;
    bool writeFile(const std::string& path) const;

private:
    struct Entry {
        std::string m_name, m_type, m_path;
    };
    struct Group {
        std::string m_name;
        std::vector<Entry> m_entries;
    };
    uint32_t m_nameLength;
    std::vector<Group> m_groups;
};

}  // namespace zodivtools
