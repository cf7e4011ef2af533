/*
 * Allocates aligned blocks on top of malloc and stores the raw pointer in a word just before each
 * block, where FreeMemory finds it. Blocks from both allocators can therefore go to FreeMemory,
 * but not to free. A per-thread size can be set to make matching requests fail.
 */
#include "ZodivMemory.h"

#include <cstdint>
#include <cstdlib>

#include "ZodivMemoryTesting.h"

namespace Zodiv {
namespace {

// Works by masking, so alignment must be a power of two.
inline uintptr_t RoundUp(uintptr_t value, uintptr_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

thread_local size_t t_failingSize = 0;

inline bool Refused(size_t size) { return t_failingSize != 0 && size == t_failingSize; }

// The word holding the raw pointer: (block - 8) rounded down to a multiple of 8.
inline void** RawSlot(void* block) {
    return reinterpret_cast<void**>((reinterpret_cast<uintptr_t>(block) - 8) & ~uintptr_t(7));
}

}  // namespace

void* AllocateMemory(size_t size) {
    if (size > SIZE_MAX - 24) return nullptr;  // the request would wrap round
    if (Refused(size)) return nullptr;
    // 8 bytes for the slot and up to 15 for rounding: raw 0x1000 gives block 0x1010 and slot
    // 0x1008.
    void* raw = std::malloc(size + 24);
    if (raw == nullptr) return nullptr;
    void* block = reinterpret_cast<void*>(RoundUp(reinterpret_cast<uintptr_t>(raw) + 8, 16));
    *RawSlot(block) = raw;
    return block;
}

void* AllocateAlignedMemory(size_t size, size_t alignment) {
    if (alignment == 0) alignment = 1;
    if (size > SIZE_MAX - alignment - 8) return nullptr;
    if (Refused(size)) return nullptr;
    void* raw = std::malloc(size + alignment + 8);
    if (raw == nullptr) return nullptr;
    void* block = reinterpret_cast<void*>(RoundUp(reinterpret_cast<uintptr_t>(raw) + 8, alignment));
    *RawSlot(block) = raw;
    return block;
}

void FreeMemory(void* block) {
    if (block == nullptr) return;
    std::free(*RawSlot(block));
}

namespace testing {

void FailAllocationsOfSize(size_t size) { t_failingSize = size; }

}  // namespace testing

}  // namespace Zodiv
