// The preprocess ring: carving busy blocks, wrapping, and reclaiming the
// oldest blocks once their owners have let them go.
#include "ZodivPreprocessRingBuffer.h"

#include "ZodivPrint.h"

namespace Zodiv {

PPreprocessRingBuffer* PPreprocessRingBuffer::GetInstance() {
    static PPreprocessRingBuffer s_ring;
    return &s_ring;
}

PResult PPreprocessRingBuffer::setMemory(void* begin, uint32_t size) {
    // Block sizes are rounded to 16, so an aligned start and a size in multiples of 16 keep the
    // block positions in step with the end of the ring.
    if (!begin || (reinterpret_cast<uintptr_t>(begin) & 15) != 0 || size < 32 || (size & 15) != 0)
        return PE_INVALID;
    // The lock is set up once and kept when memory is replaced later.
    if (!m_lock.isInitialised() && m_lock.initialise() != PE_NOERR) return PE_UNKNOWN_ERROR;
    m_lock.lockNonRecursive();
    m_begin = static_cast<uint8_t*>(begin);
    m_end = m_begin + size;
    m_size = size;
    m_tail = m_oldest = m_begin;
    m_last = nullptr;
    m_lock.unlockNonRecursive();
    return PE_NOERR;
}

// Both callers hold the lock. A null m_begin is what makes later allocations return null.
void PPreprocessRingBuffer::forget() {
    m_begin = m_end = m_tail = m_oldest = nullptr;
    m_size = 0;
    m_last = nullptr;
}

void PPreprocessRingBuffer::clearMemory() {
    if (!m_lock.isInitialised()) return;
    m_lock.lockNonRecursive();
    // Drops the memory without waiting for busy blocks, unlike detachMemory.
    forget();
    m_lock.unlockNonRecursive();
}

void PPreprocessRingBuffer::detachMemory() {
    if (!m_lock.isInitialised()) return;
    for (;;) {
        m_lock.lockNonRecursive();
        advanceOldest();
        const bool drained = m_oldest == m_tail;
        if (drained) forget();
        // Unlocked before sleeping so that other threads can use the ring; blocks they allocate
        // meanwhile prolong the wait.
        m_lock.unlockNonRecursive();
        if (drained) return;
        SleepMilliseconds(1);
    }
}

bool PPreprocessRingBuffer::isIdle() {
    if (!m_lock.isInitialised()) return true;
    m_lock.lockNonRecursive();
    // Released blocks are reclaimed only here, so without this step the ring could look occupied.
    advanceOldest();
    const bool idle = m_oldest == m_tail;
    m_lock.unlockNonRecursive();
    return idle;
}

// The tail never catches up with the oldest block: equal means empty.
bool PPreprocessRingBuffer::hasRoom(uint32_t blockBytes) const {
    // With the tail at 64 and the oldest block at 128, 48 bytes fit but 64 do not, as the tail
    // would land on the oldest block.
    if (m_tail < m_oldest && m_tail + blockBytes >= m_oldest) return false;
    // Reaching the end sends the tail to the beginning, which must not be where the oldest block
    // lies.
    if (m_tail + blockBytes >= m_end && m_oldest == m_begin) return false;
    return true;
}

void PPreprocessRingBuffer::advanceOldest() {
    while (m_oldest != m_tail) {
        PPreprocessRingBufferBlock* block = reinterpret_cast<PPreprocessRingBufferBlock*>(m_oldest);
        // Reclaims in ring order, so a released block waits behind an older busy one.
        if (block->isBusy()) break;
        m_oldest = reinterpret_cast<uint8_t*>(block->m_next);
    }
}

// Needs the lock held. Returns null when there is no room even after reclaiming.
PPreprocessRingBufferBlock* PPreprocessRingBuffer::carve(uint32_t blockBytes, uint32_t size) {
    for (;;) {
        if (!hasRoom(blockBytes)) {
            advanceOldest();
            if (!hasRoom(blockBytes)) return nullptr;
        }
        PPreprocessRingBufferBlock* block = reinterpret_cast<PPreprocessRingBufferBlock*>(m_tail);
        // In a 256-byte ring with the tail at 208, a 64-byte block does not fit: 48 bytes become
        // filler, and the loop checks for room again from the beginning.
        if (m_tail + blockBytes > m_end) {
            // Skip the rest of the memory with a filler that is never busy.
            block->m_next = reinterpret_cast<PPreprocessRingBufferBlock*>(m_begin);
            block->m_busy = 0;
            block->m_size = uint32_t(m_end - m_tail);
            m_tail = m_begin;
            continue;
        }
        uint8_t* next = m_tail + blockBytes;
        // After an exact fit the tail wraps at once, so it never rests at m_end.
        if (next == m_end) next = m_begin;
        block->m_next = reinterpret_cast<PPreprocessRingBufferBlock*>(next);
        block->m_size = size;
        block->m_busy = 1;
        m_tail = next;
        m_last = block;
        return block;
    }
}

// The block size with its header; 0 when the ring can never hold it.
static uint32_t BlockBytes(uint32_t size, uint32_t ringSize) {
    if (size > ringSize) return 0;
    const uint32_t blockBytes = ((size + 15u) & ~15u) + uint32_t(sizeof(PPreprocessRingBufferBlock));
    // Strictly smaller, because a block filling the ring would bring the tail back to the oldest
    // block and look empty.
    return blockBytes < ringSize ? blockBytes : 0;
}

PPreprocessRingBufferBlock* PPreprocessRingBuffer::tryAllocateBlock(uint32_t size) {
    if (!m_lock.isInitialised()) return nullptr;
    m_lock.lockNonRecursive();
    const uint32_t blockBytes = m_begin ? BlockBytes(size, m_size) : 0;
    PPreprocessRingBufferBlock* block = blockBytes ? carve(blockBytes, size) : nullptr;
    m_lock.unlockNonRecursive();
    return block;
}

// Waits until there is room, so the calling thread must not be the one that has to release the
// oldest block. Null means no lock, no memory or a size that can never fit.
PPreprocessRingBufferBlock* PPreprocessRingBuffer::allocateBlock(uint32_t size) {
    if (!m_lock.isInitialised()) return nullptr;
    for (;;) {
        m_lock.lockNonRecursive();
        // Worked out afresh on each pass, so a waiting caller gets null if the memory is taken
        // away.
        const uint32_t blockBytes = m_begin ? BlockBytes(size, m_size) : 0;
        PPreprocessRingBufferBlock* block = blockBytes ? carve(blockBytes, size) : nullptr;
        void* oldest = m_oldest;
        m_lock.unlockNonRecursive();
        if (block || !blockBytes) return block;
        PrintTTY(2, "Trying to make space in PPreprocessRingBuffer, waiting on PPreprocessRingBufferBlock %p to be not busy\n",
                 oldest);
        SleepMilliseconds(1);
    }
}

}  // namespace Zodiv
