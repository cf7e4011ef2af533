#pragma once
// The engine's script-callable random numbers: a hash of a process-wide
// counter, so every run sees the same sequence.
#include <atomic>
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivReflectBase.h"

namespace Zodiv {
namespace PRandom {

// Reflected as "PRandomGenerator": no objects, one script function.
class PRandomGenerator : public PBase {
    ZODIV_CLASS(PRandomGenerator);

public:
    PRandomGenerator() = delete;

    // A float in [0, 1] (1.0 itself when the hash rounds up to 2^32).
    static float GenerateRandomFloat01();

    // Calls made so far; it is never reseeded and wraps after 2^32 calls.
    static std::atomic<uint32_t> s_counter;
};

}  // namespace PRandom
}  // namespace Zodiv
