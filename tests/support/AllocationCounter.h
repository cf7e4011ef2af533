#pragma once
// Counts the heap blocks that operator new hands out on the calling thread,
// so a test can show that a step allocates nothing. The counting operators
// live in AllocationCountingNew.h, included by exactly one source of the
// test executable; any source may read the count through this header.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testsupport {

// Per thread: other threads of the program (renderer, workers) never
// disturb a count.
inline thread_local int64_t t_allocationCount = 0;

inline int64_t CountAllocations() { return t_allocationCount; }

// While not 0, a nothrow allocation of exactly this many bytes on the calling
// thread fails: a test reaches the out-of-memory path of one allocation.
inline thread_local std::size_t t_failingNothrowSize = 0;

inline void* CountedAllocate(std::size_t size, std::size_t alignment) {
    ++t_allocationCount;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

inline void* CountedAllocateNothrow(std::size_t size, std::size_t alignment) {
    return size != 0 && size == t_failingNothrowSize ? nullptr : CountedAllocate(size, alignment);
}

}  // namespace testsupport
