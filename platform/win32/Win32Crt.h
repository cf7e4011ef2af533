#pragma once
// The C runtime's random numbers as the system relies on them: RAND_MAX is
// 32767 and a seed gives the sequence the Windows runtime gives, one seed
// per thread (1 until the thread seeds it).
#include <cstdint>

namespace platform::win32 {

constexpr int32_t CRT_RAND_MAX = 32767;

void srand(uint32_t seed);
// 0 to 32767.
int32_t rand();

}  // namespace platform::win32
