/*
 * Checks that GetSystemInfo reports a page size and the AMD64 architecture, and that
 * SetProcessorCount overrides the processor count.
 */
#include <gtest/gtest.h>

#include "win32/Win32System.h"

namespace {

using namespace platform::win32;
namespace testing = platform::win32::testing;

TEST(Win32SystemInfo, ProcessorCountIsTheMachinesUnlessATestSetsOne) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_GT(info.dwPageSize, 0u);
    EXPECT_EQ(info.u.s.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);

    for (DWORD count : {1u, 4u, 64u}) {
        testing::SetProcessorCount(count);
        GetSystemInfo(&info);
        EXPECT_EQ(info.dwNumberOfProcessors, count);
    }
    // Zero ends the override, which would otherwise outlive this test; the count must still be at
    // least 1.
    testing::SetProcessorCount(0);
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

}  // namespace
