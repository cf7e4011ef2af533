#pragma once
// The replacement operators that feed the allocation count. They are
// definitions: include this header in exactly one source of a test
// executable. Blocks come from malloc, so the sanitizers still see every one
// of them.
#include "AllocationCounter.h"

void* operator new(std::size_t size) {
    if (testsupport::ThrowingAllocationFails()) throw std::bad_alloc();
    void* block = testsupport::CountedAllocate(size, 0);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocateNothrow(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocateNothrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (testsupport::ThrowingAllocationFails()) throw std::bad_alloc();
    void* block = testsupport::CountedAllocate(size, static_cast<std::size_t>(alignment));
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocateNothrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return testsupport::CountedAllocateNothrow(size, static_cast<std::size_t>(alignment));
}
// The compiler, seeing only the standard new inlined beside these, takes the
// free for a mismatch; the blocks are the malloc ones made above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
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
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
