#pragma once
// The per-frame preprocess ring: busy-flagged blocks carved one after another
// from one block of memory that the application hands over at start-up. A
// block is freed in place by clearing its busy flag; the ring reuses memory
// once every older block has been freed.
#include <cstdint>

#include "ZodivResult.h"
#include "ZodivThread.h"

namespace Zodiv {

// The 16-byte header directly before a block's data.
struct PPreprocessRingBufferBlock {
    PPreprocessRingBufferBlock* m_next;  // the block written after it, or the ring's begin after a wrap
    uint32_t m_busy;                     // cleared by the owner, from any thread
    uint32_t m_size;                     // data bytes; for a wrap filler the bytes skipped

    void* data() { return this + 1; }
    // Stored with release order so that the ring sees the owner's writes done.
    void release() { __atomic_store_n(&m_busy, 0u, __ATOMIC_RELEASE); }
    bool isBusy() const { return __atomic_load_n(&m_busy, __ATOMIC_ACQUIRE) != 0; }
};
static_assert(sizeof(PPreprocessRingBufferBlock) == 16, "a ring block header is 16 bytes");

class PPreprocessRingBuffer {
public:
    static constexpr uint32_t DEFAULT_SIZE = 0x200000;

    // The ring, without memory until the application gives it some.
    static PPreprocessRingBuffer* GetInstance();

    // Start-up: the ring's memory (16-aligned, size a multiple of 16). 5 for a
    // misaligned or too small block, 9 when the lock cannot be made.
    PResult setMemory(void* begin, uint32_t size);
    // Forgets the memory (the caller frees it once no block is in use).
    void clearMemory();
    // Waits, in 1 ms sleeps, until every block has been released, then forgets
    // the memory, which the caller may free at once.
    void detachMemory();
    bool hasMemory() const { return m_begin != nullptr; }
    // Whether every block carved so far has been released (no waiting).
    bool isIdle();
    uint32_t getSize() const { return m_size; }

    // A busy block of at least size data bytes; while the ring is full it
    // waits in 1 ms sleeps for older blocks to be released. Null when the
    // block is not smaller than the ring or the ring has no memory.
    PPreprocessRingBufferBlock* allocateBlock(uint32_t size);
    // The same without waiting: null also when the ring has no room now.
    PPreprocessRingBufferBlock* tryAllocateBlock(uint32_t size);

private:
    PPreprocessRingBuffer() = default;
    bool hasRoom(uint32_t blockBytes) const;
    void advanceOldest();
    void forget();
    // Under the lock: one attempt, wrapping the tail when needed.
    PPreprocessRingBufferBlock* carve(uint32_t blockBytes, uint32_t size);

    PMutex m_lock;
    uint8_t* m_begin = nullptr;
    uint8_t* m_end = nullptr;
    uint32_t m_size = 0;
    uint8_t* m_tail = nullptr;
    uint8_t* m_oldest = nullptr;
    PPreprocessRingBufferBlock* m_last = nullptr;
};

}  // namespace Zodiv

#include "ZodivThreadPool.h"

namespace Zodiv {

// A job whose record lives in a block of the preprocess ring. Its run ends
// by releasing the block, after which the job must not be touched.
class PRingBufferedThreadPoolJob : public PThreadPoolJob {
public:
    explicit PRingBufferedThreadPoolJob(PPreprocessRingBufferBlock* block, const char* name = "Job")
        : PThreadPoolJob(name), m_block(block) {}

    PPreprocessRingBufferBlock* m_block;
};

}  // namespace Zodiv
