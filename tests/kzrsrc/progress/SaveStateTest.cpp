// The small global state of saving.
#include <gtest/gtest.h>

#include "SaveState.h"

namespace {

// Valid slots are 0 to 19, and a refused number leaves the last good one. The slot found at the
// start is put back for other tests.
TEST(SaveState, SlotsOutsideTheTwentyAreIgnored) {
    const int32_t before = GetSaveSlot();
    SetSaveSlot(19);
    EXPECT_EQ(GetSaveSlot(), 19);
    SetSaveSlot(20);
    SetSaveSlot(-1);
    EXPECT_EQ(GetSaveSlot(), 19);
    SetSaveSlot(0);
    EXPECT_EQ(GetSaveSlot(), 0);
    SetSaveSlot(before);
}

// The lock does not nest: a second take fails even for the caller that holds it.
TEST(SaveState, TheLockHasOneHolder) {
    ASSERT_FALSE(IsSaveLocked());
    EXPECT_TRUE(TryTakeSaveLock());
    EXPECT_FALSE(TryTakeSaveLock());
    EXPECT_TRUE(IsSaveLocked());
    ReleaseSaveLock();
    EXPECT_FALSE(IsSaveLocked());
    EXPECT_TRUE(TryTakeSaveLock());
    ReleaseSaveLock();

    SetSlotDeletedFlag(1);
    EXPECT_EQ(GetSlotDeletedFlag(), 1);
    SetSlotDeletedFlag(0);
}

}  // namespace
