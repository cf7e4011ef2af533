/*
 * Measures seconds since Start by combining the performance counter, which is fine-grained, with
 * the millisecond clock, which checks it. Start records a base for both clocks; GetSystemTime
 * subtracts the bases, compares the two and never returns less than before. Each reading updates
 * the shared g_clock without a lock, so Start comes first and calls must not overlap.
 */
#include "ZodivTimer.h"

#include <cstdint>

#include "win32/Win32Time.h"

namespace Zodiv {
namespace win32 = platform::win32;

namespace {

constexpr win32::UINT kPeriodMilliseconds = 5;
constexpr double kMillisecondWrap = 4294967296.0;  // 2^32 ms
// The largest gap between counter and millisecond time still taken as agreement.
constexpr double kAgreement = double(0.002f);

struct ClockState {
    bool periodAvailable = false;
    bool counterAvailable = false;
    double secondsPerTick = 0.0;
    uint32_t lastMilliseconds = 0;
    uint32_t wrapCount = 0;
    double millisecondBase = 0.0;
    double counterBase = 0.0;
    double drift = 0.0;
    double lastCounterTime = 0.0;
    double lastResult = 0.0;
    double startTime = 0.0;
};

ClockState g_clock;

double ReadCounter() {
    win32::LARGE_INTEGER count{};
    win32::QueryPerformanceCounter(&count);
    return double(count.QuadPart);
}

}  // namespace

PResult PTimer::Start() {
    ClockState& c = g_clock;
    c.periodAvailable = win32::timeBeginPeriod(kPeriodMilliseconds) == win32::TIMERR_NOERROR;
    win32::Sleep(0);
    c.lastMilliseconds = win32::timeGetTime();

    win32::LARGE_INTEGER frequency{};
    c.counterAvailable = win32::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    // Without a counter its readings count for nothing (rather than 1/0 seconds each).
    c.secondsPerTick = c.counterAvailable ? 1.0 / double(frequency.QuadPart) : 0.0;

    c.counterBase = ReadCounter() * c.secondsPerTick;
    // Estimates the wraps so far from the counter: 5,000,000 s is 5e9 ms, which gives 1. The same
    // count goes into millisecondBase, so it cancels out of elapsed time.
    c.wrapCount = c.counterBase > 0.0 ? uint32_t(c.counterBase * 1000.0 / kMillisecondWrap) : 0;
    c.millisecondBase = double(c.wrapCount) * kMillisecondWrap + double(c.lastMilliseconds);

    c.drift = 0.0;
    c.lastCounterTime = 0.0;
    c.lastResult = 0.0;
    return c.periodAvailable || c.counterAvailable ? PE_NOERR : PE_UNSUPPORTED;
}

double PTimer::GetSystemTime() {
    ClockState& c = g_clock;
    uint32_t milliseconds = win32::timeGetTime();
    // A smaller value means the 32-bit clock wrapped: from 4294967290 to 10 is 16 ms. Two wraps
    // between calls, about 49.7 days each, would count as one.
    if (milliseconds < c.lastMilliseconds) ++c.wrapCount;
    c.lastMilliseconds = milliseconds;
    double millisecondTime =
        (double(c.wrapCount) * kMillisecondWrap + double(milliseconds) - c.millisecondBase) / 1000.0;

    double counterTime = ReadCounter() * c.secondsPerTick - c.counterBase - c.drift;
    double increase = counterTime - c.lastCounterTime;
    c.lastCounterTime = counterTime;

    double result;
    if (c.periodAvailable) {
        // With the counter at 10.050 s and the millisecond clock at 10.000 s, the gap exceeds the
        // limit: 10.000 is used and drift grows by 0.050.
        double difference = counterTime - millisecondTime;
        if (increase > 0.0 && difference <= kAgreement && difference >= -kAgreement) {
            result = counterTime;
        } else {
            // Re-base later counter readings onto the millisecond clock.
            if (increase > 0.0) c.drift += difference;
            result = millisecondTime;
        }
    } else {
        result = c.counterAvailable ? counterTime : millisecondTime;
    }

    // Switching between clocks can step back slightly; callers then get the previous time again.
    if (result > c.lastResult) c.lastResult = result;
    return c.lastResult;
}

double PTimer::GetTime() {
    return GetSystemTime() - g_clock.startTime;
}

void PTimer::SetStartTime(double seconds) {
    g_clock.startTime = seconds;
}

double PTimer::GetStartTime() {
    return g_clock.startTime;
}

// Windows expects the same period value that was passed to timeBeginPeriod in Start.
void PTimer::EndPeriod() {
    win32::timeEndPeriod(kPeriodMilliseconds);
}

}  // namespace Zodiv
