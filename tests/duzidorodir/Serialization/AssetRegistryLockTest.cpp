// The asset registry guards its tree with the engine's registry lock, and sets
// that lock up itself when no engine has (or a shut-down has closed it).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Serialization/ZodivAssetReference.h"
#include "ZodivThread.h"
#include "ZodivUtility.h"

namespace {

using namespace Zodiv;

TEST(AssetRegistryLockTest, RegistryReopensAClosedLockAndWorks) {
    // As engine shut-down leaves it.
    GetAssetRegistryLock().destroy();
    ASSERT_FALSE(GetAssetRegistryLock().isInitialised());
    {
        PAssetReference reference("Registry/Lock/One", nullptr, nullptr);
        EXPECT_TRUE(reference.isRegistered());
        EXPECT_TRUE(GetAssetRegistryLock().isInitialised());
        EXPECT_EQ(PAssetReference::Find("registry/lock/one"), &reference);

        GetAssetRegistryLock().destroy();
        EXPECT_EQ(PAssetReference::Find("Registry/Lock/One"), &reference);
        EXPECT_TRUE(GetAssetRegistryLock().isInitialised());
    }
    EXPECT_EQ(PAssetReference::Find("Registry/Lock/One"), nullptr);
    EXPECT_EQ(GetAssetRegistryLock().getLockCount(), 0);
}

TEST(AssetRegistryLockTest, LookUpWaitsWhileTheEngineLockIsHeld) {
    PMutex& lock = GetAssetRegistryLock();
    ASSERT_EQ(lock.initialise(), PE_NOERR);
    PAssetReference reference("Registry/Lock/Held", nullptr, nullptr);

    lock.lockNonRecursive();
    std::atomic<bool> done{false};
    PAssetReference* found = nullptr;
    std::thread finder([&] {
        found = PAssetReference::Find("Registry/Lock/Held");
        done = true;
    });
    // Either the finder queues on the lock, or it got past it (the fault).
    while (lock.getWaiters() == 0 && !done) std::this_thread::yield();
    EXPECT_FALSE(done);
    lock.unlockNonRecursive();
    finder.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(found, &reference);
}

}  // namespace
