#include "win32/Win32System.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace platform::win32 {
namespace {

std::atomic<DWORD> g_processorCount{0};

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof(*info));
    info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<void*>(uintptr_t(0x7FFFFFFEFFFF));
    DWORD count = g_processorCount;
    if (count == 0) count = std::thread::hardware_concurrency();
    if (count == 0) count = 1;
    info->dwNumberOfProcessors = count;
    info->dwActiveProcessorMask = count >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
    info->dwProcessorType = 8664;  // PROCESSOR_AMD_X8664
    info->dwAllocationGranularity = 0x10000;
}

namespace testing {

void SetProcessorCount(DWORD count) {
    g_processorCount = count;
}

}  // namespace testing
}  // namespace platform::win32
