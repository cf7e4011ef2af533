/*
 * Debugger output, the presence flag and the break counter live in one state object built on first
 * use. Text goes to the capture buffer or to standard error, decided under the lock, while the
 * flag and the counter are atomics and need no lock.
 */
#include "win32/Win32Debug.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform::win32 {
namespace {

struct DebugState {
    std::mutex lock;
    bool capturing = false;
    std::string captured;
    std::atomic<bool> debuggerPresent{false};
    std::atomic<int> breaks{0};
};

DebugState& State() {
    static DebugState state;
    return state;
}

}  // namespace

void OutputDebugStringA(const char* text) {
    if (text == nullptr) return;
    DebugState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.capturing) {
        s.captured += text;
    } else {
        std::fputs(text, stderr);
    }
}

BOOL IsDebuggerPresent() { return State().debuggerPresent ? TRUE : FALSE; }

// Only counts the call; execution goes on.
void DebugBreak() { ++State().breaks; }

namespace testing {

void CaptureDebugOutput(bool on) {
    DebugState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.capturing = on;
    // Cleared when switching off as well, so captured text must be taken before capturing ends.
    s.captured.clear();
}

std::string TakeDebugOutput() {
    DebugState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string out;
    out.swap(s.captured);
    return out;
}

void SetDebuggerPresent(bool present) { State().debuggerPresent = present; }

int DebugBreakCount() { return State().breaks; }

}  // namespace testing
}  // namespace platform::win32
