#pragma once
// A named pool of fixed-size records carved from blocks. Records are handed
// out without a heap call except when a block is added; blocks go back to the
// heap only in releaseAll, which invalidates every record still in use.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {

// Header of one block, rounded up to the pool's alignment; the records follow.
struct PFreelistBlock {
    PFreelistBlock* m_next;
    void* m_records;
    uint32_t m_count;
};

class PFreelist {
public:
    void* m_free = nullptr;  // first free record; each free record's first 8 bytes link the next
    uint32_t m_recordSize;
    uint32_t m_recordsPerBlock;  // 0: the pool grows only through addMemory
    uint32_t m_alignment;
    const char* m_name;  // for reports
    PFreelistBlock* m_blocks = nullptr;

    // Record size and alignment are raised to multiples of 8 (at least 8:
    // a free record holds the link to the next).
    PFreelist(uint32_t recordSize, uint32_t recordsPerBlock, uint32_t alignment, const char* name);
    PFreelist(const PFreelist&) = delete;
    PFreelist& operator=(const PFreelist&) = delete;

    // A free record, adding a block of m_recordsPerBlock records when none is
    // left; null when the pool cannot grow (the caller reports 13).
    void* allocate() {
        if (m_free == nullptr) addBlock(m_recordsPerBlock);
        void* record = m_free;
        if (record != nullptr) m_free = *static_cast<void**>(record);
        return record;
    }

    // One more block of count records in front of the free list; false for
    // count 0 or when the heap refuses.
    bool addBlock(uint32_t count);
    // Puts a record back in front of the free list.
    void free(void* record);
    // Caller memory of count records in front of the free list; never freed by
    // the pool. 1 for a null array.
    PResult addMemory(void* records, uint32_t count);
    // Takes over the other pool's blocks and free records; 5 when the record
    // sizes differ (nothing moves).
    PResult absorb(PFreelist& other);
    // Frees every block and empties the free list.
    void releaseAll();

    // Bytes before the first record of a block.
    uint32_t blockHeaderSize() const;
};

static_assert(sizeof(PFreelist) == 40, "free list, three sizes, name, blocks");

}  // namespace Zodiv
