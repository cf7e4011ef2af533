/*
 * Answers system queries from the machine (page size, processors), from the monitor list (screen
 * size, monitor count) and from fixed numbers. Two atomics hold the processor count and language
 * that tests may change while other threads ask. Screen metrics are fetched anew on each call, so
 * they follow a changed desktop at once.
 */
#include "win32/Win32System.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "win32/Win32Monitor.h"

namespace platform::win32 {
namespace {

std::atomic<DWORD> g_processorCount{0};
std::atomic<LANGID> g_uiLanguage{1033};

// Relies on monitor handles running 1, 2, 3 without gaps: the first one refused ends the count.
int MonitorCount() {
    int count = 0;
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    while (GetMonitorInfoA(reinterpret_cast<HMONITOR>(uintptr_t(count + 1)), &info)) ++count;
    return count;
}

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr) return;
    // Fields not set below, such as the processor level and revision, read as 0.
    std::memset(info, 0, sizeof(*info));
    info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<void*>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<void*>(uintptr_t(0x7FFFFFFEFFFF));
    DWORD count = g_processorCount;
    // The library may return 0 when it cannot tell, hence the last resort of 1.
    if (count == 0) count = std::thread::hardware_concurrency();
    if (count == 0) count = 1;
    info->dwNumberOfProcessors = count;
    // One bit per processor, so 8 give 0xFF. Counts from 64 up are handled apart because shifting
    // a 64-bit value by 64 is undefined.
    info->dwActiveProcessorMask = count >= 64 ? ~DWORD_PTR(0) : (DWORD_PTR(1) << count) - 1;
    info->dwProcessorType = 8664;  // PROCESSOR_AMD_X8664
    info->dwAllocationGranularity = 0x10000;
}

int GetSystemMetrics(int index) {
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN:
            // With an empty monitor list the handle is null, GetMonitorInfoA refuses it and the
            // size is 0.
            if (!GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return 0;
            return index == SM_CXSCREEN ? info.rcMonitor.right - info.rcMonitor.left
                                        : info.rcMonitor.bottom - info.rcMonitor.top;
        case SM_CMONITORS:
            return MonitorCount();
        // The window frames' classic metrics: sizing, dialog and single-line frames, caption.
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 8;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CYCAPTION:
            return 23;
        // Icons at the classic 96 dots per inch.
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        default:
            return 0;
    }
}

LANGID GetUserDefaultUILanguage() { return g_uiLanguage; }

HMODULE GetModuleHandleA(const char* moduleName) {
    // Only its address matters: never null and the same on every call, so LoadImageA can compare
    // against it.
    static char self;
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(&self) : nullptr;
}

namespace testing {

void SetProcessorCount(DWORD count) { g_processorCount = count; }
void SetUserInterfaceLanguage(LANGID language) { g_uiLanguage = language; }

}  // namespace testing
}  // namespace platform::win32
