// The kit's choice of output: the system's default device where the machine
// has a sound output, else the loopback device, chosen without a word.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace {

namespace audio = platform::audio;
namespace fs = std::filesystem;

// The last letter of an ALSA device name decides: pcmC0D0p plays and counts, pcmC0D0c captures and
// does not. A server named by the environment counts without any file.
TEST(AudioOutput, IsSeenInTheDeviceFolderOrTheSoundServersPlaces) {
    testsupport::TempDir dir;
    const struct {
        const char* what;
        std::vector<const char*> files;  // made under the temporary folder
        const char* server;
        bool found;
    } cases[] = {
        {"nothing", {}, "", false},
        {"an ALSA playback device", {"dev/snd/controlC0", "dev/snd/pcmC0D0p"}, "", true},
        {"ALSA capture and control only", {"dev/snd/controlC0", "dev/snd/pcmC0D0c", "dev/snd/timer"}, "", false},
        {"OSS", {"dev/dsp"}, "", true},
        {"a sound server's socket", {"pulse/native"}, "", true},
        {"another program's socket", {"pulse/other", "pipewire-0"}, "", false},
        {"a server the environment names", {}, "unix:/elsewhere/native", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered folder for each case keeps the files of one from being found by the next.
        const fs::path root = dir.path() / std::to_string(n++);
        fs::create_directories(root / "dev");
        for (const char* file : c.files) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file).put('\0');
        }
        EXPECT_EQ(audio::testing::HasOutput({(root / "dev").string(), (root / "pulse").string(), c.server}),
                  c.found);
    }
    // A device folder that does not exist means no output, not an error.
    EXPECT_FALSE(audio::testing::HasOutput({(dir.path() / "none").string(), "", ""}));
}

audio::InitConfig Settings() {
    audio::KitSettings settings = {};
    settings.headerVersion = audio::kHeaderVersion;
    settings.core.serverFrequency = 60.0f;
    settings.core.maxCategories = 4;
    settings.output = {60.0f, 2, 2, 48000, 1, 1};
    settings.decoderMixer.serverFrequency = 60.0f;
    return {settings, settings};
}

// What the process writes to its standard error while this lives.
class CapturedStandardError {
public:
    // Flushing first sends text buffered earlier to the old target. Descriptor 2 then refers to
    // the file by itself, so the extra descriptor can be closed.
    CapturedStandardError() : m_path(m_dir.path() / "stderr.txt") {
        std::fflush(stderr);
        m_saved = dup(2);
        const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~CapturedStandardError() { Restore(); }
    // Ends the capture before reading, so buffered text has reached the file. Later output goes to
    // the real standard error again.
    std::string Take() {
        Restore();
        std::ifstream file(m_path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    // Runs once: m_saved becomes -1, so the destructor does nothing after Take, yet still restores
    // when a failed assertion leaves the test early.
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    // Declared before m_path, which is built from it in the initialiser list.
    testsupport::TempDir m_dir;
    fs::path m_path;
    int m_saved = -1;
};

// Headless mode is switched off so that the loopback device is the kit's own choice. The capture
// starts before Initialize, where a complaint about missing sound would appear.
TEST(AudioOutput, AMachineWithoutSoundMixesThroughTheLoopbackDeviceQuietly) {
    if (audio::testing::HasOutput()) GTEST_SKIP() << "this machine has a sound output";
    audio::testing::SetHeadless(false);
    CapturedStandardError error;
    ASSERT_TRUE(audio::Initialize(Settings()));
    // The device and the clock are read while the kit is initialised and judged after Finalize,
    // when the capture also covers shutdown.
    const bool loopback = audio::testing::IsLoopback();
    audio::ExecuteMain();
    const uint64_t clock = audio::testing::GetAudioClock();
    audio::Finalize();
    EXPECT_EQ(error.Take(), "");
    EXPECT_TRUE(loopback);
    EXPECT_EQ(clock, 800u);  // one server step of 48000 Hz at 60 steps a second
}

}  // namespace
