/*
 * Keeps free fixed-size records on a singly linked list whose links lie in the records themselves.
 * addBlock allocates aligned memory, puts a block header at its front and chains the records
 * behind it; addMemory chains memory from the caller, which never enters the block list. absorb
 * moves both lists over from another freelist, and releaseAll frees the blocks and drops the free
 * list, so records still in use from those blocks become invalid.
 */
#include "ZodivFreelist.h"

#include <cstddef>

#include "ZodivMemory.h"

namespace Zodiv {
namespace {

inline uint32_t RoundUpTo8(uint32_t value) {
    // A free record has to hold a pointer, so 0 becomes 8 as well; 20 becomes 24.
    value = (value + 7) & ~uint32_t(7);
    return value == 0 ? 8 : value;
}

// Chains count records in address order and puts the chain in front of `head`.
void* ChainRecords(char* records, uint32_t count, uint32_t recordSize, void* head) {
    // Going from last to first leaves record 0 as the new head, with the old list behind the last
    // record.
    for (uint32_t i = count; i-- > 0;) {
        void* record = records + size_t(i) * recordSize;
        *static_cast<void**>(record) = head;
        head = record;
    }
    return head;
}

}  // namespace

PFreelist::PFreelist(uint32_t recordSize, uint32_t recordsPerBlock, uint32_t alignment, const char* name)
    : m_recordSize(RoundUpTo8(recordSize)),
      m_recordsPerBlock(recordsPerBlock),
      m_alignment(RoundUpTo8(alignment)),
      m_name(name) {}

uint32_t PFreelist::blockHeaderSize() const {
    uint32_t size = sizeof(PFreelistBlock);
    // Keeps the first record aligned: a 24-byte header with alignment 16 takes 32 bytes.
    return (size + m_alignment - 1) / m_alignment * m_alignment;
}

bool PFreelist::addBlock(uint32_t count) {
    if (count == 0) return false;
    size_t header = blockHeaderSize();
    auto* block = static_cast<PFreelistBlock*>(AllocateAlignedMemory(header + size_t(count) * m_recordSize, m_alignment));
    if (block == nullptr) return false;
    block->m_next = m_blocks;
    block->m_records = reinterpret_cast<char*>(block) + header;
    block->m_count = count;
    m_blocks = block;
    m_free = ChainRecords(static_cast<char*>(block->m_records), count, m_recordSize, m_free);
    return true;
}

void PFreelist::free(void* record) {
    if (record == nullptr) return;  // would cut the list off
    *static_cast<void**>(record) = m_free;
    m_free = record;
}

PResult PFreelist::addMemory(void* records, uint32_t count) {
    if (count == 0) return PE_NOERR;
    if (records == nullptr) return PE_NULL_POINTER;
    m_free = ChainRecords(static_cast<char*>(records), count, m_recordSize, m_free);
    return PE_NOERR;
}

PResult PFreelist::absorb(PFreelist& other) {
    if (other.m_recordSize != m_recordSize) return PE_INVALID;
    if (&other == this) return PE_NOERR;
    while (other.m_blocks != nullptr) {
        PFreelistBlock* block = other.m_blocks;
        // Step past the block first, because relinking it overwrites its m_next.
        other.m_blocks = block->m_next;
        block->m_next = m_blocks;
        m_blocks = block;
    }
    while (other.m_free != nullptr) {
        void* record = other.m_free;
        other.m_free = *static_cast<void**>(record);
        free(record);
    }
    return PE_NOERR;
}

void PFreelist::releaseAll() {
    while (m_blocks != nullptr) {
        PFreelistBlock* block = m_blocks;
        m_blocks = block->m_next;
        FreeMemory(block);
    }
    m_free = nullptr;
}

}  // namespace Zodiv
