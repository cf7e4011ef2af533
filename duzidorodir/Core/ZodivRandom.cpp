#include "ZodivRandom.h"

namespace Zodiv {
namespace PRandom {

std::atomic<uint32_t> PRandomGenerator::s_counter{0};

float PRandomGenerator::GenerateRandomFloat01() {
    // Atomic so that two callers never take the same count.
    uint32_t c = s_counter.fetch_add(1, std::memory_order_relaxed) + 1u;
    uint32_t h = (c ^ 0xBC602Fu) * 0x9E3779B9u;
    h ^= (h << 6) ^ (h >> 26);
    h *= 0x9E3779B9u;
    uint32_t r = h + ((h << 5) ^ (h >> 12));
    return static_cast<float>(r) * (1.0f / 4294967296.0f);
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PRandomGenerator, PBase, nullptr, nullptr) {
    ZODIV_FUNCTION(GenerateRandomFloat01);
}

}  // namespace PRandom
}  // namespace Zodiv
