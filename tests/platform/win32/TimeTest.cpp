/*
 * Checks the performance counter, the millisecond clock, Sleep and the timer periods, on the real
 * clock once and otherwise on a virtual clock that the tests move by hand. The virtual clock is
 * advanced in microseconds, while the counter shows ten ticks for each and timeGetTime whole
 * milliseconds. Its state is shared by the process, so the fixture sets it up before each test and
 * switches it off afterwards.
 */
#include <gtest/gtest.h>

#include "win32/Win32Time.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

// Uses EXPECT because ASSERT cannot stand in a function that returns a value.
LONGLONG Counter() {
    LARGE_INTEGER count{};
    EXPECT_EQ(QueryPerformanceCounter(&count), TRUE);
    return count.QuadPart;
}

// Each test that needs it gets a fresh, frozen virtual clock.
class Win32VirtualTime : public ::testing::Test {
protected:
    void SetUp() override {
        testing::UseVirtualClock(true);
        testing::SetVirtualClockStep(0);
    }
    // Clears both failure switches too, since a test may end with one still on.
    void TearDown() override {
        testing::FailTimeBeginPeriod(false);
        testing::FailQueryPerformanceFrequency(false);
        testing::UseVirtualClock(false);
    }
};

TEST(Win32Time, RealClockRunsAtTenMegahertzAndNeverGoesBack) {
    ASSERT_FALSE(testing::IsVirtualClock());
    LARGE_INTEGER frequency{};
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    LONGLONG first = Counter();
    Sleep(1);
    EXPECT_GE(Counter(), first);
    EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
}

// 2500 us read as 25,000 ticks and, cut down, 2 ms. Sleep(10) makes 12,500 us: 12 ms and 125,000
// ticks.
TEST_F(Win32VirtualTime, ReadingsAdvanceByTheStepAndSleepByItsTime) {
    EXPECT_EQ(Counter(), 0);
    EXPECT_EQ(timeGetTime(), 0u);
    testing::AdvanceVirtualClock(2500);  // 2.5 ms
    EXPECT_EQ(Counter(), 25'000);
    EXPECT_EQ(timeGetTime(), 2u);
    Sleep(10);
    EXPECT_EQ(timeGetTime(), 12u);
    EXPECT_EQ(Counter(), 125'000);

    // The step is added after a reading: the first still shows 125,000, the next 1000 ticks more.
    testing::SetVirtualClockStep(100);
    EXPECT_EQ(Counter(), 125'000);
    EXPECT_EQ(Counter(), 126'000);
    testing::SetVirtualClockStep(1000);
    DWORD start = timeGetTime();
    while (timeGetTime() - start < 5000) {
    }  // a spin on the virtual clock ends by itself
}

// 32 ms is 0x20, so 0xFFFFFFF0 wraps to 0x10. The counter shows all 39,000 us.
TEST_F(Win32VirtualTime, MillisecondReadingCanBeSetAndWraps) {
    testing::AdvanceVirtualClock(7000);
    testing::SetMillisecondReading(0xFFFFFFF0);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    testing::AdvanceVirtualClock(32'000);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(Counter(), 390'000);  // the counter is not moved by it
}

// Jumps are in ticks and may take the counter below zero: 10,000 + 50,000 - 80,000. The
// millisecond reading ignores them.
TEST_F(Win32VirtualTime, CounterJumpsBothWays) {
    testing::AdvanceVirtualClock(1000);
    testing::JumpCounter(50'000);
    EXPECT_EQ(Counter(), 60'000);
    testing::JumpCounter(-80'000);
    EXPECT_EQ(Counter(), -20'000);
    EXPECT_EQ(timeGetTime(), 1u);
}

// Switching on while already on drops the elapsed time, the jump and the set reading.
TEST_F(Win32VirtualTime, SwitchingOnRestartsTheVirtualClock) {
    testing::AdvanceVirtualClock(5000);
    testing::JumpCounter(3);
    testing::SetMillisecondReading(77);
    testing::UseVirtualClock(true);
    testing::SetVirtualClockStep(0);
    EXPECT_EQ(Counter(), 0);
    EXPECT_EQ(timeGetTime(), 0u);
}

// Begins are counted per period, and each needs its own end. A refused begin opens nothing, and a
// failed frequency query overwrites the caller's 1 with 0.
TEST_F(Win32VirtualTime, PeriodsAndFrequencyFailWhenATestAsks) {
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(testing::OpenTimePeriods(5), 2);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);  // never begun
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);

    testing::FailTimeBeginPeriod(true);
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOCANDO);
    EXPECT_EQ(testing::OpenTimePeriods(5), 0);

    testing::FailQueryPerformanceFrequency(true);
    LARGE_INTEGER frequency{};
    frequency.QuadPart = 1;
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), FALSE);
    EXPECT_EQ(frequency.QuadPart, 0);
    testing::FailQueryPerformanceFrequency(false);
    EXPECT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
}

}  // namespace
