#pragma once
// Tests reach the paths where the engine heap refuses a block.
#include <cstddef>

namespace Zodiv::testing {

// While size is not 0, every engine heap allocation of exactly that many
// bytes on the calling thread answers null; 0 disarms.
void FailAllocationsOfSize(size_t size);

}  // namespace Zodiv::testing
