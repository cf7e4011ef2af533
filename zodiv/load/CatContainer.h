#pragma once
// The asset package container (".cat"): typed files (engine cluster files,
// raw data, shared-cluster lists, the entry-name table) behind a header of
// four type tables. Tables may be big-endian; they are swapped in place once
// after loading. File contents are never swapped.
//
// Header: flags byte (bit 0 tables little-endian, bit 1 blocks carry name
// offsets), 3 reserved, type count T, 4 reserved, then tables A (block
// offsets), B (unused), C (type ids), D (file counts), T words each.
// Type block: flags byte (bit 0 has names), 3 reserved, file count n, two
// unused words, 4 reserved, then n data offsets, n sizes and, with container
// flag bit 1, n name offsets, all from the block start.
#include <cstddef>
#include <cstdint>

#include "ZodivResult.h"

class CatContainer {
public:
    enum : uint8_t {
        FLAG_LITTLE_ENDIAN = 0x1,
        FLAG_NAME_OFFSETS = 0x2,
        BLOCK_FLAG_NAMES = 0x1,
    };
    static constexpr uint32_t HEADER_SIZE = 12;
    static constexpr uint32_t BLOCK_HEADER_SIZE = 20;

    // Type ids and what their files hold.
    static constexpr int32_t TYPE_CLUSTER_FIRST = 0;   // 0-4: one engine cluster file each
    static constexpr int32_t TYPE_CLUSTER_LAST = 4;
    static constexpr int32_t TYPE_RAW_FIRST = 5;       // 5-9: raw data files
    static constexpr int32_t TYPE_RAW_LAST = 9;
    static constexpr int32_t TYPE_SHARED_LIST = 10;    // lists of shared cluster files
    static constexpr int32_t TYPE_ENTRY_NAMES = 11;    // the entry-name table, in file 0
    static constexpr int32_t TYPE_ID_COUNT = 12;

    // Type 10 and 11 files: a 32-bit count, 12 bytes not read, then records.
    static constexpr uint32_t LIST_HEADER_SIZE = 16;
    static constexpr uint32_t SHARED_NAME_SIZE = 128;  // NUL-terminated cluster file path
    static constexpr uint32_t ENTRY_NAME_SIZE = 32;    // NUL-padded; 31 characters count

    // Accessors over a container whose tables are in this machine's order. A
    // type is found by its id through table C.
    static int32_t GetTypeCount(const void* container);
    static int32_t GetTypeIndex(const void* container, int32_t id);
    static int32_t GetTypeId(const void* container, int32_t index);
    static const uint8_t* FindType(const void* container, int32_t id);
    static uint32_t GetTypeOffset(const void* container, int32_t id);
    static uint32_t GetTypeWordB(const void* container, int32_t id);
    static uint32_t GetTypeFileNum(const void* container, int32_t id);
    static int32_t GetFileCount(const void* container, int32_t id);
    // File accessors do not check i; the caller keeps it below the file count.
    static const uint8_t* GetFileData(const void* container, int32_t id, int32_t i);
    static uint32_t GetFileSize(const void* container, int32_t id, int32_t i);
    static const char* GetFileName(const void* container, int32_t id, int32_t i);

    // Swaps big-endian tables in place; a little-endian container is left
    // alone. The flags byte keeps its value, so swap exactly once.
    static void SwapEndian(void* container);

    // Whether size bytes hold a container whose every table, block, file,
    // name and list lies inside them, with tables read in the given order.
    // Null when it does; else what is wrong.
    static const char* Check(const void* container, size_t size, bool tablesLittleEndian);

    // A loaded image made ready for the accessors: checked in its own byte
    // order, swapped, checked again. 0, or 6 with the reason printed (level 3)
    // after the path.
    static Zodiv::PResult Open(void* container, size_t size, const char* path);
};
