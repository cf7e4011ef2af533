/*
 * Validates a package image in memory, turns its tables into machine order and then answers
 * lookups in it. Open is the entry: it runs Check, SwapEndian and Check again, and the accessors
 * rely on that, as they test neither offsets nor file indices. A lookup goes from a type id
 * through table C to an index, from there through table A to the block, and through the block's
 * own tables to a file. Nothing is copied, so returned pointers last as long as the image.
 */
#include "CatContainer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ZodivPrint.h"

namespace {

// Words are read and written byte-wise: a corrupt offset need not be aligned.
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Swap32(uint8_t* p) {
    uint32_t v = __builtin_bswap32(Load32(p));
    std::memcpy(p, &v, 4);
}

inline const uint8_t* Bytes(const void* container) {
    return static_cast<const uint8_t*>(container);
}

// Table X (0 = A, 1 = B, 2 = C, 3 = D), entry i.
inline uint32_t TableWord(const void* container, int32_t table, int32_t i, int32_t typeCount) {
    // The tables lie one after another, typeCount words each: with 3 types, entry 1 of table C is
    // at 12 + 4 * (2 * 3 + 1) = 40.
    return Load32(Bytes(container) + CatContainer::HEADER_SIZE + 4 * (size_t(table) * typeCount + i));
}

// Needs the block's file count in machine order, as it sets where each table starts: with 5 files,
// the size of file 2 is at 20 + 4 * (1 * 5 + 2) = 48.
inline const uint8_t* BlockTable(const uint8_t* block, int32_t table, int32_t i) {
    const int32_t n = static_cast<int32_t>(Load32(block + 4));
    return block + CatContainer::BLOCK_HEADER_SIZE + 4 * (size_t(table) * n + i);
}

// Reads words of the container in the order its tables are stored in.
struct Reader {
    const uint8_t* m_bytes;
    size_t m_size;
    bool m_swap;

    uint32_t word(size_t offset) const {
        uint32_t v = Load32(m_bytes + offset);
        return m_swap ? __builtin_bswap32(v) : v;
    }
    // [offset, offset + length) lies inside the container.
    bool holds(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }
};

// The caller must have shown that size bytes from data lie inside the container. Null means no
// error.
const char* CheckLists(const Reader& r, int32_t id, uint64_t data, uint32_t size) {
    if (size < CatContainer::LIST_HEADER_SIZE) return "a shared-cluster list or entry-name table is truncated";
    const int32_t count = static_cast<int32_t>(Load32(r.m_bytes + data));  // file contents: little-endian
    const uint32_t record = id == CatContainer::TYPE_SHARED_LIST ? CatContainer::SHARED_NAME_SIZE
                                                                  : CatContainer::ENTRY_NAME_SIZE;
    if (count < 0) return "a shared-cluster list or entry-name table has a negative count";
    // The size test above keeps the subtraction from wrapping, and the product is taken in 64 bits
    // so that a huge count cannot wrap to a small one. Two shared names need 16 + 2 * 128 = 272
    // bytes.
    if (uint64_t(count) * record > size - CatContainer::LIST_HEADER_SIZE) {
        return "a shared-cluster list or entry-name table is truncated";
    }
    if (id == CatContainer::TYPE_SHARED_LIST) {
        const uint8_t* names = r.m_bytes + data + CatContainer::LIST_HEADER_SIZE;
        for (int32_t k = 0; k < count; ++k) {
            if (std::memchr(names + size_t(k) * record, 0, record) == nullptr) {
                return "a shared cluster path is not terminated";
            }
        }
    }
    return nullptr;
}

}  // namespace

int32_t CatContainer::GetTypeCount(const void* container) {
    return container != nullptr ? static_cast<int32_t>(Load32(Bytes(container) + 4)) : 0;
}

int32_t CatContainer::GetTypeIndex(const void* container, int32_t id) {
    const int32_t count = GetTypeCount(container);
    for (int32_t i = 0; i < count; ++i) {
        // The first match wins, so a later block with the same id is never reached by id; Check
        // relies on this for lists.
        if (static_cast<int32_t>(TableWord(container, 2, i, count)) == id) return i;
    }
    return -1;
}

int32_t CatContainer::GetTypeId(const void* container, int32_t index) {
    const int32_t count = GetTypeCount(container);
    if (index < 0 || index >= count) return -1;
    return static_cast<int32_t>(TableWord(container, 2, index, count));
}

const uint8_t* CatContainer::FindType(const void* container, int32_t id) {
    const int32_t index = GetTypeIndex(container, id);
    if (index < 0) return nullptr;
    return Bytes(container) + TableWord(container, 0, index, GetTypeCount(container));
}

uint32_t CatContainer::GetTypeOffset(const void* container, int32_t id) {
    const int32_t index = GetTypeIndex(container, id);
    // 0 can stand for a missing type because offset 0 is the header, and Check refuses a block
    // that overlaps it.
    return index < 0 ? 0 : TableWord(container, 0, index, GetTypeCount(container));
}

uint32_t CatContainer::GetTypeWordB(const void* container, int32_t id) {
    const int32_t index = GetTypeIndex(container, id);
    return index < 0 ? 0 : TableWord(container, 1, index, GetTypeCount(container));
}

uint32_t CatContainer::GetTypeFileNum(const void* container, int32_t id) {
    const int32_t index = GetTypeIndex(container, id);
    return index < 0 ? 0 : TableWord(container, 3, index, GetTypeCount(container));
}

int32_t CatContainer::GetFileCount(const void* container, int32_t id) {
    const uint8_t* block = FindType(container, id);
    // Counts by the block's own word, the one Check measures the file tables with; table D is not
    // compared with it.
    return block != nullptr ? static_cast<int32_t>(Load32(block + 4)) : 0;
}

const uint8_t* CatContainer::GetFileData(const void* container, int32_t id, int32_t i) {
    const uint8_t* block = FindType(container, id);
    if (block == nullptr) return nullptr;
    // 0 marks a file without data; as a real offset it would point at the block's own header.
    const uint32_t offset = Load32(BlockTable(block, 0, i));
    return offset != 0 ? block + offset : nullptr;
}

uint32_t CatContainer::GetFileSize(const void* container, int32_t id, int32_t i) {
    const uint8_t* block = FindType(container, id);
    return block != nullptr ? Load32(BlockTable(block, 1, i)) : 0;
}

const char* CatContainer::GetFileName(const void* container, int32_t id, int32_t i) {
    const uint8_t* block = FindType(container, id);
    // The container flag says that blocks have a third table at all, the block flag that this
    // one's entries are names. Without the first, the read would run into whatever follows the
    // sizes.
    if (block == nullptr || !(Bytes(container)[0] & FLAG_NAME_OFFSETS) || !(block[0] & BLOCK_FLAG_NAMES)) {
        return nullptr;
    }
    const uint32_t offset = Load32(BlockTable(block, 2, i));
    return offset != 0 ? reinterpret_cast<const char*>(block + offset) : nullptr;
}

void CatContainer::SwapEndian(void* container) {
    uint8_t* bytes = static_cast<uint8_t*>(container);
    if (bytes[0] & FLAG_LITTLE_ENDIAN) return;
    const bool names = (bytes[0] & FLAG_NAME_OFFSETS) != 0;
    // Order matters from here: the type count places the four tables, table A places the block,
    // and the block's file count places its tables, so each is swapped before it is used.
    Swap32(bytes + 4);
    const int32_t count = GetTypeCount(container);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t table = 0; table < 4; ++table) {
            Swap32(bytes + HEADER_SIZE + 4 * (size_t(table) * count + i));
        }
        uint8_t* block = bytes + TableWord(container, 0, i, count);
        Swap32(block + 4);
        Swap32(block + 8);
        Swap32(block + 12);
        const int32_t n = static_cast<int32_t>(Load32(block + 4));
        for (int32_t k = 0; k < n; ++k) {
            Swap32(block + BLOCK_HEADER_SIZE + 4 * size_t(k));
            Swap32(block + BLOCK_HEADER_SIZE + 4 * (size_t(n) + k));
            // The table is there in each block once the container flag is set, so the block's own
            // name flag is not asked.
            if (names) Swap32(block + BLOCK_HEADER_SIZE + 4 * (2 * size_t(n) + k));
        }
    }
}

const char* CatContainer::Check(const void* container, size_t size, bool tablesLittleEndian) {
    if (container == nullptr || size < HEADER_SIZE) return "the header is truncated";
    const Reader r{Bytes(container), size, !tablesLittleEndian};
    const bool names = (r.m_bytes[0] & FLAG_NAME_OFFSETS) != 0;
    const uint32_t tables = names ? 3 : 2;
    const int32_t count = static_cast<int32_t>(r.word(4));
    if (count < 0) return "the type count is negative";
    // Taken in 64 bits, since 16 times a large count overflows 32. Two types give 12 + 32 = 44.
    const uint64_t headerEnd = HEADER_SIZE + 16 * uint64_t(count);
    if (!r.holds(0, headerEnd)) return "the type tables are truncated";

    // Regions that a swap rewrites must not overlap, or one swap would undo
    // another and leave offsets that were never checked.
    struct Region {
        uint64_t m_begin, m_end;
    };
    std::vector<Region> regions;
    regions.reserve(size_t(count) + 1);
    regions.push_back({0, headerEnd});
    bool listSeen[2] = {false, false};
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t block = r.word(HEADER_SIZE + 4 * size_t(i));
        if (!r.holds(block, BLOCK_HEADER_SIZE)) return "a type block lies outside the package";
        const int32_t n = static_cast<int32_t>(r.word(block + 4));
        if (n < 0) return "a type block has a negative file count";
        // With 3 files and names this is 20 + 4 * 3 * 3 = 56 bytes from the block start, without
        // names 44.
        const uint64_t end = block + BLOCK_HEADER_SIZE + 4 * uint64_t(tables) * uint64_t(n);
        if (!r.holds(block, end - block)) return "a type block's file tables are truncated";
        regions.push_back({block, end});

        const int32_t id = static_cast<int32_t>(r.word(HEADER_SIZE + 4 * (2 * size_t(count) + i)));
        const bool blockNames = names && (r.m_bytes[block] & BLOCK_FLAG_NAMES);
        // Only the first block of an id is ever looked up.
        const bool listBlock = (id == TYPE_SHARED_LIST || id == TYPE_ENTRY_NAMES) && !listSeen[id - TYPE_SHARED_LIST];
        if (listBlock) listSeen[id - TYPE_SHARED_LIST] = true;
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t offset = r.word(block + BLOCK_HEADER_SIZE + 4 * size_t(k));
            const uint32_t length = r.word(block + BLOCK_HEADER_SIZE + 4 * (size_t(n) + k));
            if (offset != 0 && !r.holds(block + offset, length)) return "a file lies outside the package";
            if (blockNames) {
                const uint32_t name = r.word(block + BLOCK_HEADER_SIZE + 4 * (2 * size_t(n) + k));
                // The one-byte test comes first: it keeps the length given to memchr from wrapping
                // below zero.
                if (name != 0 && (!r.holds(block + name, 1) ||
                                  std::memchr(r.m_bytes + block + name, 0, size - (block + name)) == nullptr)) {
                    return "a file name lies outside the package or is not terminated";
                }
            }
            // Each list of type 10 is examined, but of type 11 just file 0, the one that holds the
            // table.
            if (listBlock && (id == TYPE_SHARED_LIST || k == 0) && offset != 0) {
                if (const char* error = CheckLists(r, id, block + offset, length)) return error;
            }
        }
    }
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) { return a.m_begin < b.m_begin; });
    // Once sorted by start, comparing neighbours is enough. A region may begin exactly where the
    // last one ends.
    for (size_t i = 1; i < regions.size(); ++i) {
        if (regions[i].m_begin < regions[i - 1].m_end) return "type tables overlap";
    }
    return nullptr;
}

Zodiv::PResult CatContainer::Open(void* container, size_t size, const char* path) {
    const bool littleEndian = container != nullptr && size > 0 && (Bytes(container)[0] & FLAG_LITTLE_ENDIAN);
    const char* error = Check(container, size, littleEndian);
    if (error == nullptr) {
        SwapEndian(container);
        // File ranges are not among the compared regions, so a file may share bytes with a table
        // and the swap may change its contents. The second pass therefore tests the bytes the
        // accessors will see. For a little-endian image it repeats the first.
        error = Check(container, size, true);
    }
    if (error == nullptr) return Zodiv::PE_NOERR;
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Package %s is corrupt: %s\n", path != nullptr ? path : "", error);
    return Zodiv::PE_CORRUPT;
}
