// The program's option "-record_sound=": off unless given, the last one
// counting, and a file that cannot be made refused with the reason for the
// user before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SoundRecordOption.h"
#include "TestSupport.h"
#include "audio/AudioRecording.h"

namespace {

namespace fs = std::filesystem;

// Each test hands Start a list of arguments, which becomes the argc and argv of
// StartSoundRecordingOption, then checks the returned bool, the message, the recorder's state and
// the files on disk. The recorder's state outlives a fixture, so TearDown has to stop it before
// the next test asks IsRecording.
class SoundRecordOption : public ::testing::Test {
protected:
    void TearDown() override { platform::audio::StopRecording(); }

    // The program's arguments, its name first.
    bool Start(std::vector<std::string> arguments, std::string* message) {
        // Inserted before any pointer is taken, since the insertion moves the strings and may
        // reallocate them.
        arguments.insert(arguments.begin(), "kazerin");
        std::vector<char*> argv;
        // The pointers lead into the by-value arguments, which live until the call returns. No
        // null pointer ends the array, so the count alone bounds it.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        return StartSoundRecordingOption(int(argv.size()), argv.data(), message);
    }

    testsupport::TempDir m_dir;
};

TEST_F(SoundRecordOption, IsOffUnlessGivenAndTheLastOneCounts) {
    std::string message;
    // Without its leading dash the third argument is no option, so no.wav must not appear in the
    // working directory.
    EXPECT_TRUE(Start({"-script=job.txt", "-log=input.log", "record_sound=no.wav"}, &message));
    EXPECT_FALSE(platform::audio::IsRecording());
    EXPECT_FALSE(fs::exists("no.wav"));

    const fs::path first = m_dir.path() / "first.wav", last = m_dir.path() / "last.wav";
    EXPECT_TRUE(Start({"-record_sound=" + first.string(), "-script=job.txt", "/record_sound=" + last.string()},
                      &message))
        << message;
    EXPECT_TRUE(platform::audio::IsRecording());
    // The earlier file is not even created: an overridden option leaves nothing on disk.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(last));
}

TEST_F(SoundRecordOption, AFileThatCannotBeMadeIsRefusedWithTheReason) {
    fs::create_directories(m_dir.path() / "folder");
    // An empty reason is found in any message, so the folder case checks only the message's
    // opening.
    const struct {
        std::string argument;
        const char* reason;
    } cases[] = {
        {"-record_sound=" + (m_dir.path() / "missing" / "sound.wav").string(), "No such file or directory"},
        {"-record_sound=" + (m_dir.path() / "folder").string(), ""},
        {"-record_sound=", "no file named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        std::string message;
        EXPECT_FALSE(Start({c.argument}, &message));
        // Searching backwards from position 0 can match only at the very start.
        EXPECT_EQ(message.rfind("cannot record the sound to \"", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_FALSE(platform::audio::IsRecording());
    }
}

}  // namespace
