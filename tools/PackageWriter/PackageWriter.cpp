/*
 * Builds asset packages and additional-content archives in memory, each as one growing byte
 * vector. Files collect in blocks kept sorted by type id; write() works on a copy of them, adds
 * the entry-name table if a name was given, lays down the header and all block headers, and only
 * then appends the file data and fills in the offsets. The archive writer likewise reserves its
 * directory first, appends the packages behind it and scrambles the result last. Both reach the
 * disk through WriteBytes.
 */
#include "PackageWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CatContainer.h"
#include "DlcImage.h"
#include "NameHash.h"

namespace zodivtools {
namespace {

// Overwrites four bytes that must already exist in out; it never grows the vector. Without swap
// the value keeps the host's byte order.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value, bool swap) {
    if (swap) value = __builtin_bswap32(value);
    std::memcpy(out.data() + at, &value, 4);
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    Put32(out, out.size() - 4, value, false);
}

// Rounds the size up and pads with zeros: at alignment 16 a size of 17 gives (17 + 15) / 16 * 16 =
// 32, while 32 stays 32.
void Align(std::vector<uint8_t>& out, size_t alignment) {
    out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

// A type-10 or type-11 file: count, 12 bytes, fixed-size records.
std::vector<uint8_t> ListFile(const std::vector<std::string>& texts, size_t record) {
    std::vector<uint8_t> file;
    Append32(file, static_cast<uint32_t>(texts.size()));
    file.resize(CatContainer::LIST_HEADER_SIZE, 0);
    for (const std::string& text : texts) {
        const size_t at = file.size();
        file.resize(at + record, 0);
        // A shorter text leaves zeros behind it; one that fills the record has no terminating
        // zero.
        std::memcpy(file.data() + at, text.data(), std::min(text.size(), record));
    }
    return file;
}

}  // namespace

// Finds the block by binary search and inserts an empty one where the id is missing, which keeps
// m_types ascending with one block per id. Such an insertion can move the other blocks, so the
// reference holds only until the next new type.
PackageWriter::Type& PackageWriter::typeOf(int32_t id) {
    auto it = std::lower_bound(m_types.begin(), m_types.end(), id, [](const Type& t, int32_t v) { return t.m_id < v; });
    if (it == m_types.end() || it->m_id != id) it = m_types.insert(it, Type{id, {}});
    return *it;
}

void PackageWriter::addFile(int32_t type, const std::vector<uint8_t>& bytes, const char* entryName) {
    typeOf(type).m_files.push_back(File{bytes, entryName != nullptr ? entryName : ""});
    // An empty name is stored just like a null one, but it still asks for the name table.
    if (entryName != nullptr) m_named = true;
}

void PackageWriter::addSharedClusterList(const std::vector<std::string>& paths) {
    // Paths longer than a record are cut; the reader then refuses the list.
    typeOf(CatContainer::TYPE_SHARED_LIST).m_files.push_back(File{ListFile(paths, CatContainer::SHARED_NAME_SIZE), ""});
}

void PackageWriter::addType(int32_t type) {
    typeOf(type);
}

std::vector<uint8_t> PackageWriter::write(const Options& options) const {
    std::vector<uint8_t> out;
    // The generated name table goes into this copy, so a second write() does not find it among the
    // files and add another.
    std::vector<Type> types = m_types;
    if (m_named) {
        // The entry-name table names every file of types 0 to 9 in the reader's order.
        std::vector<std::string> names;
        for (const Type& type : types) {
            // An unnamed file in this range still gets a record, all zeros, so that the names
            // behind it stay in step with their files.
            if (type.m_id < CatContainer::TYPE_CLUSTER_FIRST || type.m_id > CatContainer::TYPE_RAW_LAST) continue;
            for (const File& file : type.m_files) names.push_back(file.m_name);
        }
        // The first id not below the table's own is either its block or the place where a new one
        // keeps the ids ascending.
        auto it = std::find_if(types.begin(), types.end(), [](const Type& t) { return t.m_id >= CatContainer::TYPE_ENTRY_NAMES; });
        if (it == types.end() || it->m_id != CatContainer::TYPE_ENTRY_NAMES) {
            it = types.insert(it, Type{CatContainer::TYPE_ENTRY_NAMES, {}});
        }
        it->m_files.insert(it->m_files.begin(), File{ListFile(names, CatContainer::ENTRY_NAME_SIZE), ""});
    }

    const bool swap = options.m_bigEndian;
    const uint32_t tables = options.m_nameOffsets ? 3 : 2;
    const uint32_t count = static_cast<uint32_t>(types.size());
    // Four arrays of count words follow the header: block offsets, zeros, type ids and file
    // counts. With 3 types they start 0, 12, 24 and 36 bytes behind it.
    out.assign(CatContainer::HEADER_SIZE + 16 * size_t(count), 0);
    out[0] = uint8_t((swap ? 0 : CatContainer::FLAG_LITTLE_ENDIAN) | (options.m_nameOffsets ? CatContainer::FLAG_NAME_OFFSETS : 0));
    Put32(out, 4, count, swap);

    // First pass: every block header gets its place and its zeroed tables before any file data,
    // because the tables can be filled in only once the data has a position.
    std::vector<size_t> blocks;
    for (uint32_t i = 0; i < count; ++i) {
        Align(out, 4);
        blocks.push_back(out.size());
        const Type& type = types[i];
        const uint32_t n = static_cast<uint32_t>(type.m_files.size());
        out.resize(out.size() + CatContainer::BLOCK_HEADER_SIZE + 4 * size_t(tables) * n, 0);
        // The flag is set only if a file of this type has a name, although the room for the third
        // table is reserved in every block under this option.
        const bool named = options.m_nameOffsets &&
                           std::any_of(type.m_files.begin(), type.m_files.end(), [](const File& f) { return !f.m_name.empty(); });
        out[blocks[i]] = named ? CatContainer::BLOCK_FLAG_NAMES : 0;
        Put32(out, blocks[i] + 4, n, swap);
        const size_t at = CatContainer::HEADER_SIZE + 4 * size_t(i);
        Put32(out, at, static_cast<uint32_t>(blocks[i]), swap);
        Put32(out, at + 4 * size_t(count), 0, swap);
        Put32(out, at + 8 * size_t(count), static_cast<uint32_t>(type.m_id), swap);
        Put32(out, at + 12 * size_t(count), n, swap);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const std::vector<File>& files = types[i].m_files;
        const size_t block = blocks[i];
        const size_t n = files.size();
        for (size_t k = 0; k < n; ++k) {
            const File& file = files[k];
            uint32_t offset = 0;
            // The data is aligned within the whole package, but its offset counts from the start
            // of its block. A file without bytes keeps offset 0 and adds no padding.
            if (!file.m_bytes.empty()) {
                Align(out, 16);
                offset = static_cast<uint32_t>(out.size() - block);
                out.insert(out.end(), file.m_bytes.begin(), file.m_bytes.end());
            }
            Put32(out, block + CatContainer::BLOCK_HEADER_SIZE + 4 * k, offset, swap);
            // The tables stand one behind the other: with 3 files the offsets start at byte 0, the
            // sizes at 12 and the name offsets at 24 behind the block header.
            Put32(out, block + CatContainer::BLOCK_HEADER_SIZE + 4 * (n + k), static_cast<uint32_t>(file.m_bytes.size()), swap);
            if (options.m_nameOffsets && !file.m_name.empty()) {
                const uint32_t name = static_cast<uint32_t>(out.size() - block);
                out.insert(out.end(), file.m_name.begin(), file.m_name.end());
                out.push_back(0);
                Put32(out, block + CatContainer::BLOCK_HEADER_SIZE + 4 * (2 * n + k), name, swap);
            }
        }
    }
    return out;
}

bool PackageWriter::writeFile(const std::string& path, const Options& options) const {
    return WriteBytes(path, write(options));
}

void DlcArchiveWriter::addPackage(const char* name, const std::vector<uint8_t>& container) {
    m_packages.emplace_back(name, container);
}

std::vector<uint8_t> DlcArchiveWriter::write() const {
    std::vector<uint8_t> out;
    Append32(out, static_cast<uint32_t>(m_packages.size()));
    // The whole directory is reserved before the first package, since each record is filled in
    // when its package is appended.
    out.resize(DLC_HEADER_SIZE + DLC_RECORD_SIZE * m_packages.size(), 0);
    for (size_t i = 0; i < m_packages.size(); ++i) {
        Align(out, 16);
        const size_t record = DLC_HEADER_SIZE + DLC_RECORD_SIZE * i;
        Put32(out, record, static_cast<uint32_t>(out.size()), false);
        Put32(out, record + 8, vor::CalcNameHash(m_packages[i].first.c_str()), false);
        out.insert(out.end(), m_packages[i].second.begin(), m_packages[i].second.end());
    }
    // This has to come last: it covers the directory as well as the packages, and nothing can be
    // patched in the clear afterwards.
    DescrambleDlcImage(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

bool DlcArchiveWriter::writeFile(const std::string& path) const {
    return WriteBytes(path, write());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    const std::filesystem::path target(path);
    // The error is not looked at: if the folder is missing afterwards, opening the file fails and
    // the stream's state reports it.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace zodivtools
