// The audio kit's file system brought up and down as the boot task does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CriFileSystem.h"
#include "audio/AudioFileSystem.h"
#include "audio/AudioTesting.h"

namespace {

namespace audio = platform::audio;

class CriFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // The file system's state is shared by the process, so it is reset before and after each
        // test; neither the log nor a live loader carries over from one to the next.
        audio::testing::ResetFileSystem();
        audio::testing::SetCallLog(true);
        // Throws away what the log holds so far, so that the first list a test takes starts with
        // its own calls.
        audio::testing::TakeCallLog();
    }
    void TearDown() override {
        audio::testing::SetCallLog(false);
        audio::SetErrorCallback(nullptr);
        audio::testing::ResetFileSystem();
    }
};

TEST_F(CriFileSystem, StartsWithTheEngineHeapAndTheTenWordsAndStops) {
    InitCriFileSystem();
    EXPECT_EQ(audio::testing::TakeCallLog(),
              (std::vector<std::string>{"SetFileSystemAllocator", "InitializeFileSystem", "CreateLoader"}));
    const audio::FileSystemConfig config = audio::testing::GetFileSystemConfig();
    // Compared as raw memory, so the order of the words matters as much as their values: ten
    // words, 40 bytes.
    const uint32_t expected[10] = {0, 16, 64, 2, 16, 1, 16, 16, 256, 0x02720000};
    EXPECT_EQ(std::memcmp(&config, expected, sizeof expected), 0);
    EXPECT_EQ(audio::testing::GetLiveLoaders(), 1);
    EXPECT_EQ(audio::testing::GetFileSystemBlocks(), 1) << "the loader lives on the engine heap";

    FinalizeCriFileSystem();
    EXPECT_EQ(audio::testing::TakeCallLog(), (std::vector<std::string>{"DestroyLoader", "FinalizeFileSystem"}));
    EXPECT_EQ(audio::testing::GetLiveLoaders(), 0);
    EXPECT_EQ(audio::testing::GetFileSystemBlocks(), 0);
    EXPECT_FALSE(audio::IsFileSystemInitialized());
}

// The error callback is in place before the file system starts.
TEST_F(CriFileSystem, TheKitsErrorsGoToTheStandardErrorStream) {
    // Must be armed before the start. The one refused start gives two messages, because the set-up
    // goes on to ask for a loader.
    audio::testing::FailNextFileSystemInitialize();
    ::testing::internal::CaptureStderr();
    InitCriFileSystem();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Cri Error E-FS: the file system could not start\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Cri Error E-FS: the file system is not initialised\n"), std::string::npos)
        << "no loader without the file system: " << printed;
    // Shutting down is also done after a start that failed.
    FinalizeCriFileSystem();
}

}  // namespace
