/*
 * Serves two clocks behind one set of calls: CLOCK_MONOTONIC, or a microsecond count that moves on
 * when it is read, slept on or advanced. One shared state holds the switch, the count, its offsets
 * and the forced failures. Counter and millisecond readings draw on the same virtual count, so
 * each kind moves the other forward. Atomics carry the clock values, while a mutex guards the map
 * of open timer periods.
 */
#include "win32/Win32Time.h"

#include <time.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace platform::win32 {
namespace {

constexpr LONGLONG kCounterFrequency = 10'000'000;  // ticks per second
constexpr uint64_t kDefaultStepMicroseconds = 100;

struct TimeState {
    std::atomic<bool> virtualClock{false};
    std::atomic<uint64_t> virtualMicroseconds{0};
    std::atomic<uint64_t> stepMicroseconds{kDefaultStepMicroseconds};
    std::atomic<int64_t> millisecondOffset{0};
    std::atomic<int64_t> counterOffset{0};
    std::atomic<bool> failBeginPeriod{false};
    std::atomic<bool> failFrequency{false};
    std::mutex periodLock;
    std::map<UINT, int> openPeriods;
};

TimeState& State() {
    static TimeState state;
    return state;
}

uint64_t RealMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

// The virtual time of this reading; the clock then moves on by one step.
uint64_t ReadVirtualMicroseconds() {
    TimeState& s = State();
    return s.virtualMicroseconds.fetch_add(s.stepMicroseconds.load());
}

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) return FALSE;
    TimeState& s = State();
    if (s.virtualClock) {
        // One microsecond is 10 ticks, so with the default step and nothing else moving the clock,
        // the first readings are 0, 1000 and 2000 ticks, plus any offset from JumpCounter.
        count->QuadPart = LONGLONG(ReadVirtualMicroseconds()) * (kCounterFrequency / 1'000'000) + s.counterOffset;
    } else {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        count->QuadPart = LONGLONG(now.tv_sec) * kCounterFrequency + now.tv_nsec / 100;
    }
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) return FALSE;
    if (State().failFrequency) {
        frequency->QuadPart = 0;
        return FALSE;
    }
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

DWORD timeGetTime() {
    TimeState& s = State();
    if (!s.virtualClock) return DWORD(RealMicroseconds() / 1000);
    // The count is in microseconds, so ten default steps pass before the millisecond changes. The
    // cast to DWORD wraps: a sum of 4294967296 reads as 0.
    return DWORD(int64_t(ReadVirtualMicroseconds() / 1000) + s.millisecondOffset);
}

MMRESULT timeBeginPeriod(UINT period) {
    TimeState& s = State();
    if (period == 0 || s.failBeginPeriod) return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> guard(s.periodLock);
    ++s.openPeriods[period];
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
    TimeState& s = State();
    std::lock_guard<std::mutex> guard(s.periodLock);
    auto found = s.openPeriods.find(period);
    // Ended periods stay in the map with a count of 0, so an absent entry and a zero count both
    // mean there is no begin left to match.
    if (found == s.openPeriods.end() || found->second == 0) return TIMERR_NOCANDO;
    --found->second;
    return TIMERR_NOERROR;
}

void Sleep(DWORD milliseconds) {
    TimeState& s = State();
    if (s.virtualClock) {
        // Widening first keeps the product from overflowing 32 bits, which it would from 4294968
        // ms up.
        s.virtualMicroseconds += uint64_t(milliseconds) * 1000;
        std::this_thread::yield();  // let the threads being waited for move on
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace testing {

void UseVirtualClock(bool on) {
    TimeState& s = State();
    if (on) {
        s.virtualMicroseconds = 0;
        s.stepMicroseconds = kDefaultStepMicroseconds;
        s.millisecondOffset = 0;
        s.counterOffset = 0;
    }
    // The switch is set last, so a thread that sees the virtual clock come on also sees the reset
    // values.
    s.virtualClock = on;
}

bool IsVirtualClock() {
    return State().virtualClock;
}

void AdvanceVirtualClock(uint64_t microseconds) {
    State().virtualMicroseconds += microseconds;
}

void SetVirtualClockStep(uint64_t microseconds) {
    State().stepMicroseconds = microseconds;
}

void SetMillisecondReading(DWORD milliseconds) {
    TimeState& s = State();
    // With the clock at 5000 microseconds, asking for 100 stores an offset of 95, and the next
    // reading gives 5 + 95 = 100.
    s.millisecondOffset = int64_t(milliseconds) - int64_t(s.virtualMicroseconds / 1000);
}

void JumpCounter(LONGLONG ticks) {
    State().counterOffset += ticks;
}

void FailTimeBeginPeriod(bool fail) {
    State().failBeginPeriod = fail;
}

void FailQueryPerformanceFrequency(bool fail) {
    State().failFrequency = fail;
}

int OpenTimePeriods(UINT period) {
    TimeState& s = State();
    std::lock_guard<std::mutex> guard(s.periodLock);
    auto found = s.openPeriods.find(period);
    return found == s.openPeriods.end() ? 0 : found->second;
}

}  // namespace testing
}  // namespace platform::win32
