#pragma once
// Bullet's allocations made to fail one at a time, for the physics suite
// alone (the only one that sees Bullet's headers).
#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstddef>

#include "Physics/ZodivPhysicsUtility.h"
#include "ZodivMemory.h"

namespace physicstest {

// While it lives, Bullet's first allocation of exactly `size` bytes is
// refused, as an engine heap out of memory refuses it; every other one comes
// from the engine heap as usual.
class RefusedBulletAllocation {
public:
    explicit RefusedBulletAllocation(size_t size) {
        s_size = size;
        s_refused = 0;
        btAlignedAllocSetCustomAligned(Allocate, Free);
    }
    ~RefusedBulletAllocation() {
        s_size = 0;
        Zodiv::PPhysics::InstallBulletAllocator();
    }
    RefusedBulletAllocation(const RefusedBulletAllocation&) = delete;
    RefusedBulletAllocation& operator=(const RefusedBulletAllocation&) = delete;
    static int refused() { return s_refused; }

private:
    static void* Allocate(size_t size, int alignment) {
        size_t refused = size;
        if (size != 0 && s_size.compare_exchange_strong(refused, 0)) {
            ++s_refused;
            return nullptr;
        }
        return Zodiv::AllocateAlignedMemory(size, size_t(alignment));
    }
    static void Free(void* block) { Zodiv::FreeMemory(block); }
    static inline std::atomic<size_t> s_size{0};
    static inline std::atomic<int> s_refused{0};
};

}  // namespace physicstest
