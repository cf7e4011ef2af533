/*
 * Steps a linear congruential generator per thread; from seed 1 the first rand() is 41.
 */
#include "win32/Win32Crt.h"

namespace platform::win32 {

namespace {
thread_local uint32_t t_seed = 1;
}

void srand(uint32_t seed) { t_seed = seed; }

int32_t rand() {
    t_seed = t_seed * 214013u + 2531011u;
    return int32_t((t_seed >> 16) & 0x7FFFu);
}

}  // namespace platform::win32
