/*
 * Answers monitor queries from a list of rectangles behind one mutex. MonitorFromPoint hands out a
 * position in that list as a handle, and GetMonitorInfoA checks it against the current list. A
 * handle thus names a place: once the list is replaced, an old one refers to whatever stands there
 * now, or fails.
 */
#include "win32/Win32Monitor.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace platform::win32 {
namespace {

struct Monitors {
    std::mutex lock;
    std::vector<RECT> rects{RECT{0, 0, 1920, 1080}};
};

Monitors& State() {
    static Monitors monitors;
    return monitors;
}

// Handles are 1-based indices, so that null stays "no monitor".
HMONITOR HandleOf(size_t index) {
    return reinterpret_cast<HMONITOR>(index + 1);
}

// Right and bottom edges lie outside, so of two monitors meeting at x = 1920 only the right one
// holds that column.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Measured to the nearest pixel inside, hence the - 1: for columns 0 to 1919, both x = -1 and x =
// 1920 are 1 away. The squares need 64 bits once a distance passes 46340.
int64_t DistanceSquared(const RECT& r, POINT p) {
    int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - (r.right - 1) : 0);
    int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - (r.bottom - 1) : 0);
    return dx * dx + dy * dy;
}

}  // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    Monitors& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    for (size_t i = 0; i < m.rects.size(); ++i) {
        if (Contains(m.rects[i], point)) return HandleOf(i);
    }
    if (m.rects.empty() || flags == MONITOR_DEFAULTTONULL) return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(0);
    size_t nearest = 0;
    for (size_t i = 1; i < m.rects.size(); ++i) {
        // Strictly less, so on a tie the earlier monitor wins.
        if (DistanceSquared(m.rects[i], point) < DistanceSquared(m.rects[nearest], point)) nearest = i;
    }
    return HandleOf(nearest);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(MONITORINFO)) return FALSE;
    Monitors& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    size_t index = reinterpret_cast<uintptr_t>(monitor);
    if (index == 0 || index > m.rects.size()) return FALSE;
    info->rcMonitor = m.rects[index - 1];
    info->rcWork = m.rects[index - 1];
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

namespace testing {

void SetMonitors(const RECT* monitors, size_t count) {
    Monitors& m = State();
    std::lock_guard<std::mutex> guard(m.lock);
    m.rects.assign(monitors, monitors + count);
}

void SetDesktopSize(int width, int height) {
    RECT primary{0, 0, width, height};
    // SetMonitors takes the lock itself; holding it here too would deadlock, as std::mutex is not
    // recursive.
    SetMonitors(&primary, 1);
}

void ResetMonitors() {
    SetDesktopSize(1920, 1080);
}

}  // namespace testing
}  // namespace platform::win32
