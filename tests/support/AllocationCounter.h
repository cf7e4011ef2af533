#pragma once
// Counts the heap blocks that operator new hands out on the calling thread,
// so a test can show that a step allocates nothing. The replacement
// operators are defined here: include this header in exactly one source of
// a test executable. Blocks come from malloc, so the sanitizers still see
// every one of them.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testsupport {

// Per thread: other threads of the program (renderer, workers) never
// disturb a count.
inline thread_local int64_t t_allocationCount = 0;

inline int64_t CountAllocations() { return t_allocationCount; }

inline void* CountedAllocate(std::size_t size, std::size_t alignment) {
    ++t_allocationCount;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

}  // namespace testsupport

void* operator new(std::size_t size) {
    void* block = testsupport::CountedAllocate(size, 0);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return testsupport::CountedAllocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* block = testsupport::CountedAllocate(size, static_cast<std::size_t>(alignment));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
