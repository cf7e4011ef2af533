// The audio kit's file system brought up and down as the boot task does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CriFileSystem.h"
#include "audio/CriFs.h"

namespace {

namespace audio = platform::audio;

TEST(CriFileSystem, StartsWithTheEngineHeapAndTheTenWordsAndStops) {
    audio::testing::ResetFs();
    InitCriFileSystem();
    EXPECT_EQ(audio::testing::FsCallLog(),
              (std::vector<std::string>{"criFs_SetUserMallocFunction", "criFs_SetUserFreeFunction",
                                        "criFs_InitializeLibrary", "criFsLoader_Create"}));
    const audio::CriFsConfig config = audio::testing::FsConfig();
    const uint32_t expected[10] = {0, 16, 64, 2, 16, 1, 16, 16, 256, 0x02720000};
    EXPECT_EQ(std::memcmp(&config, expected, sizeof expected), 0);
    EXPECT_EQ(audio::testing::LiveLoaders(), 1);
    EXPECT_EQ(audio::testing::UserBlocksOutstanding(), 1) << "the loader lives on the engine heap";

    FinalizeCriFileSystem();
    EXPECT_EQ(audio::testing::LiveLoaders(), 0);
    EXPECT_EQ(audio::testing::UserBlocksOutstanding(), 0);
    EXPECT_EQ(audio::criFs_IsInitialized(), audio::CRI_FALSE);
    audio::testing::ResetFs();
}

TEST(CriFileSystem, TheKitsErrorsGoToTheStandardErrorStream) {
    audio::testing::ResetFs();
    InitCriFileSystem();
    ::testing::internal::CaptureStderr();
    const audio::CriFsConfig config = audio::testing::FsConfig();
    EXPECT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), audio::CRIERR_UNSAFE_FUNCTION_CALL);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cri Error criFs_InitializeLibrary: the library is already initialized.\n"),
              std::string::npos)
        << printed;
    FinalizeCriFileSystem();
    EXPECT_EQ(audio::criFs_IsInitialized(), audio::CRI_FALSE);
    audio::criErr_SetCallback(nullptr);
    audio::testing::ResetFs();
}

}  // namespace
