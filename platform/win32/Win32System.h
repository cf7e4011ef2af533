#pragma once
// System information. The processor count is the machine's unless a test sets one.
#include "win32/Win32Types.h"

namespace platform::win32 {

using DWORD_PTR = uint64_t;

constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
static_assert(sizeof(SYSTEM_INFO) == 48);

void GetSystemInfo(SYSTEM_INFO* info);

namespace testing {

// The processor count GetSystemInfo reports; 0 returns to the machine's.
void SetProcessorCount(DWORD count);

}  // namespace testing
}  // namespace platform::win32
