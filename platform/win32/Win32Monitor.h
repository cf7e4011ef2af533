#pragma once
// Monitors of the desktop. The first monitor is the primary one and sits at
// (0, 0); the desktop metrics are its size. One 1920x1080 monitor unless a
// test sets others.
#include <cstddef>

#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
static_assert(sizeof(MONITORINFO) == 40);

HMONITOR MonitorFromPoint(POINT point, DWORD flags);
// Fails unless cbSize is sizeof(MONITORINFO).
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

namespace testing {

// The monitors' rectangles, primary first (its left and top should be 0).
// The work area of each is the whole monitor.
void SetMonitors(const RECT* monitors, size_t count);
// One primary monitor of this size.
void SetDesktopSize(int width, int height);
void ResetMonitors();

}  // namespace testing
}  // namespace platform::win32
