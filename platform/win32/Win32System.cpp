#include "win32/Win32System.h"

#include <atomic>

#include "win32/Win32Monitor.h"

namespace platform::win32 {
namespace {

std::atomic<LANGID> g_uiLanguage{1033};

int MonitorCount() {
    int count = 0;
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    while (GetMonitorInfoA(reinterpret_cast<HMONITOR>(uintptr_t(count + 1)), &info)) ++count;
    return count;
}

}  // namespace

int GetSystemMetrics(int index) {
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN:
            if (!GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return 0;
            return index == SM_CXSCREEN ? info.rcMonitor.right - info.rcMonitor.left
                                        : info.rcMonitor.bottom - info.rcMonitor.top;
        case SM_CMONITORS:
            return MonitorCount();
        default:
            return 0;
    }
}

LANGID GetUserDefaultUILanguage() {
    return g_uiLanguage;
}

HMODULE GetModuleHandleA(const char* moduleName) {
    static char self;
    return moduleName == nullptr ? reinterpret_cast<HMODULE>(&self) : nullptr;
}

namespace testing {

void SetUserInterfaceLanguage(LANGID language) {
    g_uiLanguage = language;
}

}  // namespace testing
}  // namespace platform::win32
