#pragma once
// Counts the heap blocks that operator new hands out on the calling thread,
// so a test can show that a step allocates nothing, and makes a chosen
// nothrow allocation of the thread fail, so a test can see what a step does
// when memory runs out half-way. The counting operators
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

// n > 0: the n-th nothrow allocation from now on this thread answers null,
// once; 0 disarms.
inline thread_local int64_t t_nothrowFailCountdown = 0;
inline void FailNothrowAllocation(int64_t n) { t_nothrowFailCountdown = n; }

// n > 0: the n-th throwing allocation from now on this thread throws
// std::bad_alloc, once; 0 disarms. A test reaches the path of a constructor
// whose allocation fails half-way.
inline thread_local int64_t t_throwingFailCountdown = 0;
inline void FailThrowingAllocation(int64_t n) { t_throwingFailCountdown = n; }
inline bool ThrowingAllocationFails() { return t_throwingFailCountdown > 0 && --t_throwingFailCountdown == 0; }

inline void* CountedAllocate(std::size_t size, std::size_t alignment) {
    ++t_allocationCount;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

inline void* CountedAllocateNothrow(std::size_t size, std::size_t alignment) {
    if (size != 0 && size == t_failingNothrowSize) return nullptr;
    if (t_nothrowFailCountdown > 0 && --t_nothrowFailCountdown == 0) return nullptr;
    return CountedAllocate(size, alignment);
}

}  // namespace testsupport
