/*
 * Captures what the print functions send to the debugger output and compares it character for
 * character. A CapturedOutput is opened before the calls under test, and take() hands over what
 * has come in since the last take(), so a test with several steps empties it between them. Located
 * messages are also read back through the stored last error text. The debugger flag and the
 * current callback outlive a single call, so the tests that change them also see to it that the
 * old state returns. The allocation report is filled by hand and then printed.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZodivPrint.h"
#include "win32/Win32Debug.h"

namespace {

using testsupport::CapturedOutput;

TEST(Print, FormatsAndHandsTextToTheDebuggerOutput) {
    CapturedOutput out;
    Zodiv::PrintTTY(2, "value %d of %s\n", 3, "five");
    // No argument goes with the %d: PrintTTYText passes its text on unformatted, so the percent
    // sign must come out as written.
    Zodiv::PrintTTYText(1, "plain %d text");
    EXPECT_EQ(out.take(), "value 3 of five\nplain %d text");
}

TEST(Print, LongTextIsCutAt16383Characters) {
    CapturedOutput out;
    std::string longText(20000, 'x');
    Zodiv::PrintTTY(2, "%s", longText.c_str());
    // The last 3617 of the 20000 characters are dropped, with no mark to show the cut.
    EXPECT_EQ(out.take(), std::string(16383, 'x'));
}

TEST(Print, AssertionReportEndsInNewlineInsideTheBuffer) {
    CapturedOutput out;
    EXPECT_EQ(Zodiv::ReportAssertionFailure("a.cpp", 42, "count %d", 9), 1);
    EXPECT_EQ(out.take(), "a.cpp(42) : Assertion failed : count 9\n");

    std::string huge(20000, 'm');
    Zodiv::ReportAssertionFailure("b.cpp", 7, "%s", huge.c_str());
    std::string text = out.take();
    ASSERT_EQ(text.size(), 16383u);
    // The newline survives the cut: it is the last of the 16383 characters, so the message gives
    // up one more character for it. The file and line in front stay whole.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("b.cpp(7) : Assertion failed : mmm", 0), 0u);
}

TEST(Print, AssertionBreaksOnlyWithADebuggerAttached) {
    CapturedOutput out;
    // Breaks are counted against this starting value, so those of earlier tests do not matter.
    int before = platform::win32::testing::DebugBreakCount();
    Zodiv::PrintTTY(4, "no debugger\n");
    EXPECT_EQ(platform::win32::testing::DebugBreakCount(), before);
    EXPECT_EQ(out.take(), "no debugger\n");

    // Level 4 breaks and level 3 does not, so the two prints add exactly one. The flag is cleared
    // before the check, or later tests would run as if under a debugger.
    platform::win32::testing::SetDebuggerPresent(true);
    Zodiv::PrintTTY(4, "debugger\n");
    Zodiv::PrintTTY(3, "error is no break\n");
    platform::win32::testing::SetDebuggerPresent(false);
    EXPECT_EQ(platform::win32::testing::DebugBreakCount(), before + 1);
}

TEST(Print, LocatedMessagePrefixesAndKeepsTheLastErrorText) {
    CapturedOutput out;
    Zodiv::PrintLocatedMessageAt("ZodivArray.h", 88, "Zodiv::PArray<void const *,8>::resize",
                                 "Insufficient memory to resize array (%d bytes)", 64);
    const char* expected = "ZodivArray.h(88): Zodiv::PArray<void const *,8>::resize: "
                           "Insufficient memory to resize array (64 bytes)";
    // The stored text has no newline, while the printed line gets one.
    EXPECT_STREQ(Zodiv::GetLastErrorText(), expected);
    EXPECT_EQ(out.take(), std::string(expected) + "\n");

    // A null file and a null function each become "unknown"; the line number 12 is enough to keep
    // the prefix.
    Zodiv::GetReportLocation() = {nullptr, 12, nullptr};
    Zodiv::PrintLocatedMessage("Unnamed object");
    EXPECT_STREQ(Zodiv::GetLastErrorText(), "unknown(12): unknown: Unnamed object");

    Zodiv::GetReportLocation() = {"x.h", 0, "f"};
    Zodiv::PrintLocatedMessage("Duplicate object defined (%s)", "Pad");
    EXPECT_STREQ(Zodiv::GetLastErrorText(), "Duplicate object defined (Pad)");
    out.take();
}

TEST(Print, LocatedMessageTruncatesTo2047Characters) {
    CapturedOutput out;
    std::string huge(5000, 'q');
    Zodiv::PrintLocatedMessageAt("f.h", 1, "g", "%s", huge.c_str());
    // The prefix counts towards the limit: "f.h(1): g: " takes 11 characters, which leaves 2036 of
    // the 5000.
    EXPECT_EQ(std::strlen(Zodiv::GetLastErrorText()), 2047u);
    out.take();
}

// Joins level and text in one string, so a single comparison such as "5:stack" covers both.
struct RecordingCallback : Zodiv::PTTYCallback {
    std::string seen;
    void print(uint32_t level, const char* text) override { seen += std::to_string(level) + ":" + text; }
};

TEST(Print, ReplacedCallbackGetsEverythingAndHandsBackOnDestruction) {
    CapturedOutput out;
    Zodiv::PTTYCallback* previous = *Zodiv::PTTYCallback::GetCurrent();
    {
        // Nothing in this block restores the old callback. The recorder's destruction has to, or
        // the current pointer would name a dead object.
        RecordingCallback recorder;
        *Zodiv::PTTYCallback::GetCurrent() = &recorder;
        Zodiv::PrintTTY(5, "stack");
        EXPECT_EQ(recorder.seen, "5:stack");
    }
    EXPECT_EQ(*Zodiv::PTTYCallback::GetCurrent(), previous);
    Zodiv::PrintTTY(2, "back");
    EXPECT_EQ(out.take(), "back");
}

// The tests never free this array: the report takes the pointer and lets go of it in clear().
Zodiv::PAllocationSummary* Summaries(std::initializer_list<Zodiv::PAllocationSummary> list) {
    auto* array = static_cast<Zodiv::PAllocationSummary*>(std::malloc(sizeof(Zodiv::PAllocationSummary) * list.size()));
    std::copy(list.begin(), list.end(), array);
    return array;
}

TEST(AllocationReport, EmptyListPrintsOnlyTheTotal) {
    CapturedOutput out;
    Zodiv::PAllocationReport report;
    report.print(1);
    EXPECT_EQ(out.take(), "Total 0 bytes in 0 allocations\n");
}

TEST(AllocationReport, SortsByKeyAndSums) {
    CapturedOutput out;
    Zodiv::PAllocationReport report;
    report.m_summaries = Summaries({{"a.cpp", 1, nullptr, 2, 100}, {"b.cpp", 2, "tag", 5, 300}, {"c.cpp", 3, nullptr, 1, 200}});
    report.m_count = 3;
    // Here 2 orders by bytes, largest first: 300, 200, 100. The total adds 2 + 5 + 1 allocations.
    report.print(2);
    EXPECT_EQ(out.take(),
              "b.cpp (2) - 300 bytes in 5 allocations \"tag\"\n"
              "c.cpp (3) - 200 bytes in 1 allocations\n"
              "a.cpp (1) - 100 bytes in 2 allocations\n"
              "Total 600 bytes in 8 allocations\n");
    report.print(3);
    std::string byAllocations = out.take();
    // With 3 the entry with the fewest allocations leads, 1 against 2 and 5.
    EXPECT_EQ(byAllocations.find("c.cpp"), 0u);
    report.clear();
    EXPECT_EQ(report.m_count, 0u);
    EXPECT_EQ(report.m_summaries, nullptr);
}

}  // namespace
