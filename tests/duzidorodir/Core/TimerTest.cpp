#include <gtest/gtest.h>

#include <vector>

#include "ZodivTimer.h"
#include "win32/Win32Time.h"

namespace {

using namespace Zodiv;
namespace clock = platform::win32::testing;

constexpr double kExact = 1e-9;  // far below one counter tick (100 ns)

// A frozen virtual clock at 0: time moves only when a test moves it.
class PTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock::UseVirtualClock(true);
        clock::SetVirtualClockStep(0);
    }
    void TearDown() override {
        PTimer::EndPeriod();
        clock::FailTimeBeginPeriod(false);
        clock::FailQueryPerformanceFrequency(false);
        clock::UseVirtualClock(false);
    }

    // One reading after moving the clock and, optionally, making the counter jump.
    struct Step {
        uint64_t advanceMicroseconds;
        int64_t counterJumpTicks;
        double expected;
    };
    void runSteps(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            clock::JumpCounter(steps[i].counterJumpTicks);
            clock::AdvanceVirtualClock(steps[i].advanceMicroseconds);
            EXPECT_NEAR(PTimer::GetSystemTime(), steps[i].expected, kExact) << "step " << i;
        }
    }
};

TEST_F(PTimerTest, StartNeedsThePeriodOrTheCounter) {
    struct Case {
        bool periodFails;
        bool frequencyFails;
        PResult expected;
    };
    const Case cases[] = {
        {false, false, PE_NOERR},
        {true, false, PE_NOERR},
        {false, true, PE_NOERR},
        {true, true, PE_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        clock::FailTimeBeginPeriod(c.periodFails);
        clock::FailQueryPerformanceFrequency(c.frequencyFails);
        EXPECT_EQ(PTimer::Start(), c.expected) << c.periodFails << c.frequencyFails;
        EXPECT_EQ(clock::OpenTimePeriods(5), c.periodFails ? 0 : 1);
        PTimer::EndPeriod();  // given back whether or not it was granted
        EXPECT_EQ(clock::OpenTimePeriods(5), 0);
    }
}

TEST_F(PTimerTest, CounterRefinesTheMillisecondTimeWhileTheyAgree) {
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    runSteps({
        {10'500, 0, 0.0105}, {250, 0, 0.01075}, {0, 12'500, 0.012},  // counter 2 ms ahead of the millisecond time 0.010
    });
}

TEST_F(PTimerTest, GapJustAboveTheAgreementTakesTheMillisecondTime) {
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    runSteps({
        {10'000, 20'010, 0.010},  // counter 2.001 ms ahead
        {10'000, 0, 0.020},       // re-based onto the millisecond clock
    });
}

TEST_F(PTimerTest, DriftOf5MillisecondsRebasesLaterCounterReadings) {
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    runSteps({
        {10'000, 0, 0.010},
        {10'000, 50'000, 0.020},  // counter 0.025: the millisecond time wins
        {10'000, 0, 0.030},       // counter shifted back by the 0.005 difference
        {500, 0, 0.0305},         // and used again, finer than a millisecond
    });
}

TEST_F(PTimerTest, MillisecondWrapAddsTwoToThe32Milliseconds) {
    struct Case {
        bool counterAvailable;
    };
    for (Case c : {Case{true}, Case{false}}) {
        clock::UseVirtualClock(true);
        clock::SetVirtualClockStep(0);
        clock::FailQueryPerformanceFrequency(!c.counterAvailable);
        clock::SetMillisecondReading(0xFFFFFFF0);
        ASSERT_EQ(PTimer::Start(), PE_NOERR);
        runSteps({
            {10'000, 0, 0.010},
            {22'000, 0, 0.032},  // the reading is now 0x10
            {1'000, 0, 0.033},
        });
        PTimer::EndPeriod();
    }
}

TEST_F(PTimerTest, ReadingsNeverDecreaseWhenTheCounterJumpsBack) {
    clock::FailTimeBeginPeriod(true);  // counter alone
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    runSteps({
        {10'000, 0, 0.010},
        {1'000, -50'000, 0.010},  // counter at 0.006: the last result stands
        {10'000, 0, 0.016},
    });
}

TEST_F(PTimerTest, CounterJumpingBackFallsBackToMillisecondsAndRecovers) {
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    runSteps({
        {10'000, 0, 0.010},
        {1'000, -50'000, 0.011},  // no increase: millisecond time
        {1'000, 0, 0.012},        // 5 ms behind: drift absorbs it
        {1'000, 0, 0.013},        // counter again
        {300, 0, 0.0133},
    });
}

TEST_F(PTimerTest, GetTimeCountsFromTheEngineStartTime) {
    ASSERT_EQ(PTimer::Start(), PE_NOERR);
    clock::AdvanceVirtualClock(3'000'000);
    PTimer::SetStartTime(PTimer::GetSystemTime());
    EXPECT_NEAR(PTimer::GetStartTime(), 3.0, kExact);
    clock::AdvanceVirtualClock(2'000'000);
    EXPECT_NEAR(PTimer::GetTime(), 2.0, kExact);
}

}  // namespace
