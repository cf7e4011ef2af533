/*
 * Checks that captured debug output is collected in call order and that the debugger flag follows
 * what a test sets, with both switched off again afterwards.
 */
#include <gtest/gtest.h>

#include "win32/Win32Debug.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

TEST(Win32Debug, CapturedOutputIsKeptInOrderAndNullIgnored) {
    testing::CaptureDebugOutput(true);
    OutputDebugStringA("one ");
    OutputDebugStringA(nullptr);
    OutputDebugStringA("two");
    EXPECT_EQ(testing::TakeDebugOutput(), "one two");
    // Taking the output also empties it, so a second take finds nothing.
    EXPECT_EQ(testing::TakeDebugOutput(), "");
    testing::CaptureDebugOutput(false);
}

TEST(Win32Debug, NoDebuggerUnlessATestSaysSo) {
    EXPECT_EQ(IsDebuggerPresent(), FALSE);
    testing::SetDebuggerPresent(true);
    EXPECT_EQ(IsDebuggerPresent(), TRUE);
    testing::SetDebuggerPresent(false);
}

}  // namespace
