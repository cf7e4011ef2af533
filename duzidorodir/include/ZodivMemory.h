#pragma once
// The engine's aligned heap. A block is carved from one malloc allocation; the
// raw pointer sits in the 8-byte word just below the block (rounded down to 8).
#include <cstddef>
#include <new>

namespace Zodiv {

// 16-byte aligned block, or null.
void* AllocateMemory(size_t size);
// Block aligned to `alignment` (a power of two), or null.
void* AllocateAlignedMemory(size_t size, size_t alignment);
// Frees a block from either allocation; null is ignored.
void FreeMemory(void* block);

// Base of engine objects and game tasks: their new and delete use the engine
// heap. new returns null on failure (callers report 13) rather than throwing.
class PMemoryBase {
public:
    static void* operator new(size_t size) noexcept { return AllocateMemory(size); }
    static void* operator new[](size_t size) noexcept { return AllocateMemory(size); }
    static void* operator new(size_t size, std::align_val_t align) noexcept {
        return AllocateAlignedMemory(size, static_cast<size_t>(align));
    }
    static void* operator new[](size_t size, std::align_val_t align) noexcept {
        return AllocateAlignedMemory(size, static_cast<size_t>(align));
    }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void* block) noexcept { FreeMemory(block); }
    static void operator delete[](void* block) noexcept { FreeMemory(block); }
    static void operator delete(void* block, std::align_val_t) noexcept { FreeMemory(block); }
    static void operator delete[](void* block, std::align_val_t) noexcept { FreeMemory(block); }
    static void operator delete(void*, void*) noexcept {}
};

}  // namespace Zodiv
