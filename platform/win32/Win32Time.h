#pragma once
// The high-resolution performance counter (10 MHz), the multimedia millisecond
// timer and Sleep, on a real clock or on a virtual one.
//
// Under the virtual clock every counter or millisecond reading advances time
// by a fixed step and Sleep advances it by the time asked for, so spins,
// polls, retries and time-outs finish at once and give the same readings on
// every run.
#include <cstdint>

#include "win32/Win32Types.h"

namespace platform::win32 {

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD timeGetTime();
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
void Sleep(DWORD milliseconds);

namespace testing {

// Switches clocks. Switching on restarts the virtual clock at 0 with no
// offsets and the default step of 100 microseconds per reading.
void UseVirtualClock(bool on);
bool IsVirtualClock();
// Moves the virtual clock forward.
void AdvanceVirtualClock(uint64_t microseconds);
// How far each counter or millisecond reading moves the virtual clock; 0
// freezes it between explicit advances.
void SetVirtualClockStep(uint64_t microseconds);
// The virtual millisecond timer reads `milliseconds` now and runs on from
// there (wrapping past 2^32 as the real one does).
void SetMillisecondReading(DWORD milliseconds);
// Shifts every later virtual counter reading by `ticks` (negative: backwards).
void JumpCounter(LONGLONG ticks);
// Sticky failures, on either clock, until switched off.
void FailTimeBeginPeriod(bool fail);
void FailQueryPerformanceFrequency(bool fail);
// Periods begun and not yet ended, for the given period.
int OpenTimePeriods(UINT period);

}  // namespace testing
}  // namespace platform::win32
