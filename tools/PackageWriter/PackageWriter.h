#pragma once
// Writes asset packages (".cat") and additional-content archives. Files are
// added by type with an optional entry name; the entry-name table follows
// from the names, in the order the reader counts entries (types 0 to 9).
#include <cstdint>
#include <string>
#include <vector>

namespace zodivtools {

class PackageWriter {
public:
    struct Options {
        bool m_bigEndian = false;    // tables big-endian (the flags byte says so)
        bool m_nameOffsets = false;  // blocks carry name offsets to their files' names
    };

    // A file of a type (0-4 cluster files, 5-9 raw data). Empty bytes give a
    // file without data (offset 0, size 0).
    void addFile(int32_t type, const std::vector<uint8_t>& bytes, const char* entryName = nullptr);
    // A type-10 file listing cluster files that several packages share.
    void addSharedClusterList(const std::vector<std::string>& paths);
    // A type block even without files.
    void addType(int32_t type);
    // Entry names fill up to the 32 bytes of their record; the reader keeps 31.
    std::vector<uint8_t> write(const Options& options) const;
    bool writeFile(const std::string& path, const Options& options) const;

private:
    struct File {
        std::vector<uint8_t> m_bytes;
        std::string m_name;
    };
    struct Type {
        int32_t m_id;
        std::vector<File> m_files;
    };
    Type& typeOf(int32_t id);
    std::vector<Type> m_types;  // ascending id
    bool m_named = false;
};

// An additional-content archive: a directory of packages by name hash, then
// the packages, the whole scrambled with the program's value.
class DlcArchiveWriter {
public:
    void addPackage(const char* name, const std::vector<uint8_t>& container);
    std::vector<uint8_t> write() const;
    bool writeFile(const std::string& path) const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_packages;
};

// Writes bytes to a file, making its folders; false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace zodivtools
