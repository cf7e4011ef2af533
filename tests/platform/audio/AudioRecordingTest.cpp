// The mix recorded to a wave file: what the loopback mixed, step by step, in
// the output's channels and rate, readable while it grows and heard again
// by its tones; paths that are no file to write are refused up front.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "AudioWriter.h"
#include "TestSupport.h"
#include "ToneListener.h"
#include "audio/AudioKit.h"
#include "audio/AudioRecording.h"
#include "audio/AudioTesting.h"

namespace {

namespace audio = platform::audio;
namespace fs = std::filesystem;

constexpr int32_t kStep = 800;  // frames of one server step: 48000 Hz at 60 steps a second

// One list for the whole process, because the error callback is a plain function with no object to
// write to. SetUp empties it between tests.
std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

void CollectError(const char* id, uint32_t, uint32_t, uint32_t*) {
    Errors().push_back(id);
}

// The channel count is the one thing that varies, so a test can reopen the kit in another output
// format. The same settings fill both parts of the InitConfig.
audio::InitConfig Settings(int32_t channels) {
    audio::KitSettings settings = {};
    settings.headerVersion = audio::kHeaderVersion;
    settings.core.serverFrequency = 60.0f;
    settings.core.maxCategories = 4;
    settings.core.maxVirtualVoices = 8;
    settings.core.maxPitch = 1200.0f;
    settings.output = {60.0f, 2, channels, 48000, 1, 1};
    settings.decoderMixer.serverFrequency = 60.0f;
    return {settings, settings};
}

// The info starts zeroed because libsndfile wants the format field to be 0 when it opens an
// ordinary file for reading. Samples are interleaved by channel.
struct WaveFile {
    SF_INFO info{};
    std::vector<float> samples;
};

// The file as a reader sees it now.
WaveFile Read(const fs::path& path) {
    WaveFile wave;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wave.info);
    // A file that cannot be opened gives no samples, so the callers' size and frame checks fail
    // instead of this helper.
    if (!file) return wave;
    // Frames times channels: 60 stereo steps are 48000 frames and 96000 floats. sf_readf_float
    // below counts in frames, so it is given the frame count and not this size.
    wave.samples.resize(size_t(wave.info.frames) * size_t(wave.info.channels));
    sf_readf_float(file, wave.samples.data(), wave.info.frames);
    sf_close(file);
    return wave;
}

// Runs the kit on a temporary folder. A test may start a recording, then calls Open, advances the
// mix with Steps and calls Close; TearDown repeats the closing and resets the process-wide
// switches, so a test that stops early does not leak them into the next.
class AudioRecording : public ::testing::Test {
protected:
    void SetUp() override {
        Errors().clear();
        audio::SetErrorCallback(CollectError);
        audio::testing::SetHeadless(true);
    }
    void TearDown() override {
        // Does nothing when the test has closed the kit already. Otherwise the kit is finalised
        // while the recording is still open, as in the tests themselves.
        Close();
        audio::StopRecording();
        audio::testing::SetCapture(false);
        audio::testing::SetHeadless(false);
        audio::SetErrorCallback(nullptr);
    }

    // The kit with one voice pool, one player and a sheet of one tone.
    void Open(int32_t channels, float hz, int32_t frames) {
        ASSERT_TRUE(audio::Initialize(Settings(channels)));
        m_pool = audio::CreateStandardVoicePool({0, 4, 2, 48000, false, 0});
        ASSERT_NE(m_pool, nullptr);
        // The tone must be on disk before LoadAcbData, which gets this folder along with a sheet
        // that names tone.wav.
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "tone.wav").string(),
                                            {hz, 0.5f, frames, 1, 48000, tools::audio::WaveFormat::Wav}));
        audio::CueSheetDescription sheet;
        // The cue length is in milliseconds, and 48 frames last one at 48000 Hz: 48000 frames give
        // 1000, 4800 give 100.
        sheet.cues.push_back({0, "tone", "tone.wav", false, frames / 48, 0});
        m_sheet = tools::audio::WriteCueSheet(sheet);
        // The kit states how much work memory the sheet needs and the caller provides it. Sheet
        // and work area are members so that they outlive Open and stay valid until Close releases
        // the Acb.
        m_work.resize(size_t(audio::CalculateAcbWorkSize(m_sheet.data(), uint32_t(m_sheet.size()), nullptr)));
        m_acb = audio::LoadAcbData(m_sheet.data(), uint32_t(m_sheet.size()), nullptr, m_dir.path().c_str(),
                                   m_work.data(), int32_t(m_work.size()));
        ASSERT_NE(m_acb, nullptr);
        m_player = audio::CreatePlayer({0, 1, 0, 1});
        // The cue is set but not started, so steps mix silence until a test calls PlayerStart.
        audio::PlayerSetCueIndex(m_player, m_acb, 0);
    }
    // Takes things down in reverse order of use: the player, the sheet it plays from, the voice
    // pool, then the kit. The IsInitialized check lets a test close and reopen, and lets TearDown
    // call this again.
    void Close() {
        if (!audio::IsInitialized()) return;
        audio::DestroyPlayer(m_player);
        audio::ReleaseAcb(m_acb);
        audio::DestroyVoicePool(m_pool);
        audio::Finalize();
        m_player = nullptr;
        m_acb = nullptr;
        m_pool = nullptr;
    }
    // Each call mixes one server step, so n steps add n * 800 frames, however long they really
    // take.
    static void Steps(int32_t n) {
        for (int32_t i = 0; i < n; ++i) audio::ExecuteMain();
    }

    testsupport::TempDir m_dir;
    audio::VoicePool* m_pool = nullptr;
    audio::Acb* m_acb = nullptr;
    audio::Player* m_player = nullptr;
    std::vector<uint8_t> m_sheet;
    std::vector<uint8_t> m_work;
};

// Timeline: 10 silent steps, then the tone starts, 50 steps, a look at the growing file, and 20
// more steps. That makes 80 steps, or 64000 frames. Recording and capture are both switched on
// before Open so that they hold the same steps from the first one.
TEST_F(AudioRecording, TheFileHoldsEveryStepOfTheMixAsTheLoopbackMixedIt) {
    const fs::path path = m_dir.path() / "mix.wav";
    std::string error;
    ASSERT_TRUE(audio::StartRecording(path.c_str(), &error)) << error;
    EXPECT_TRUE(audio::IsRecording());
    audio::testing::SetCapture(true);
    // Not headless, yet a recording needs the mix in memory.
    audio::testing::SetHeadless(false);
    Open(2, 440.0f, 48000);
    EXPECT_TRUE(audio::testing::IsLoopback());
    Steps(10);
    ASSERT_GE(audio::PlayerStart(m_player), 0);
    Steps(50);
    EXPECT_EQ(audio::GetRecordedFrames(), 60u * kStep);

    // The header is up to date while the recording runs.
    const WaveFile growing = Read(path);
    // The recording is still running here, so this passes only if the header's frame count is kept
    // current and the data has been written out.
    EXPECT_EQ(growing.info.frames, 60 * kStep);
    EXPECT_EQ(growing.info.channels, 2);
    EXPECT_EQ(growing.info.samplerate, 48000);
    EXPECT_EQ(growing.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    Steps(20);
    Close();
    audio::StopRecording();
    EXPECT_FALSE(audio::IsRecording());
    const std::vector<float> mixed = audio::testing::TakeMixedSamples();
    const WaveFile wave = Read(path);
    ASSERT_EQ(wave.samples.size(), mixed.size());
    ASSERT_EQ(wave.info.frames, 80 * kStep);
    // Sample for sample, to 16 bits.
    double worst = 0.0, loudest = 0.0;
    for (size_t i = 0; i < mixed.size(); ++i) {
        worst = std::max(worst, double(std::fabs(wave.samples[i] - mixed[i])));
        loudest = std::max(loudest, double(std::fabs(mixed[i])));
    }
    // One step of a 16-bit sample is 1/32768, about 0.00003; the extra 1e-6 leaves room for
    // floating-point rounding.
    EXPECT_LE(worst, 1.0 / 32768.0 + 1e-6);
    // Without this, two silent mixes would match each other and pass.
    EXPECT_GT(loudest, 0.1) << "the tone was mixed";
    EXPECT_TRUE(Errors().empty());

    // Heard again: silence first, the tone from the tenth step on.
    std::vector<tools::audio::ToneHeard> tones = {{440.0f}, {880.0f}};
    tools::audio::WaveFileInfo info;
    // With an end of 0.0 the listener covers the whole file, as the tone at 10/60 s is found and
    // the length is 64000 / 48000 = 1.333 s.
    ASSERT_TRUE(tools::audio::ListenToWaveFile(path.string(), 0.0, 0.0, tones, &info, &error)) << error;
    EXPECT_NEAR(info.seconds, 80.0 / 60.0, 1e-9);
    EXPECT_NEAR(tones[0].firstSecond, 10.0 / 60.0, 0.1);
    // The bounds are 0.967 to 1.367 s. The wave itself lasts 48000 frames, one second.
    EXPECT_NEAR(tones[0].secondsHeard, 70.0 / 60.0, 0.2);
    EXPECT_LT(tones[1].firstSecond, 0.0) << "no tone where none played";
    // Only before the tone started, nothing.
    ASSERT_TRUE(tools::audio::ListenToWaveFile(path.string(), 0.0, 0.15, tones, &info, &error)) << error;
    // Listening stops at 0.15 s, before the tone's start at 10/60 = 0.167 s. The same list is
    // passed again, so the earlier result has to be overwritten.
    EXPECT_LT(tones[0].firstSecond, 0.0);
}

// A recording outlives Finalize: 3 steps, a restart and 4 more give 7 * 800 = 5600 frames in one
// file. No player is started, so silent steps count as well. StartRecording also takes a null
// error pointer.
TEST_F(AudioRecording, LaterInitialisationsAppendWhileTheFormatStays) {
    const fs::path path = m_dir.path() / "twice.wav";
    ASSERT_TRUE(audio::StartRecording(path.c_str(), nullptr));
    Open(2, 440.0f, 4800);
    Steps(3);
    Close();
    Open(2, 440.0f, 4800);
    Steps(4);
    Close();
    EXPECT_EQ(Read(path).info.frames, 7 * kStep);
    // Another channel count ends the recording with a report; the file keeps what it had.
    Open(6, 440.0f, 4800);
    Steps(2);
    Close();
    EXPECT_FALSE(audio::IsRecording());
    // Two steps are mixed after the format changed, yet there is one report: the recording ends at
    // the first mismatch and does not complain again.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("E-RECORD"), std::string::npos) << Errors()[0];
    EXPECT_EQ(Read(path).info.frames, 7 * kStep);
}

TEST_F(AudioRecording, PathsThatAreNoFileToWriteAreRefusedUpFront) {
    fs::create_directories(m_dir.path() / "folder");
    const std::string fifo = (m_dir.path() / "pipe").string();
    // Opening a pipe for writing normally blocks until a reader comes, so a recorder that simply
    // opened the path would hang this test rather than fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path kept = m_dir.path() / "kept.txt";
    // The temporary stream closes at the end of the statement, so the four bytes are on disk
    // before the size checks.
    std::ofstream(kept) << "kept";
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"no name", ""},
        {"a folder", (m_dir.path() / "folder").string()},
        {"a pipe (no wait for a reader)", fifo},
        {"in a missing folder", (m_dir.path() / "missing" / "mix.wav").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(audio::StartRecording(c.path.c_str(), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(audio::IsRecording());
    }
    std::string error;
    EXPECT_FALSE(audio::StartRecording(nullptr, &error));

    // One at a time; an existing file is emptied only when the recording starts.
    ASSERT_TRUE(audio::StartRecording((m_dir.path() / "first.wav").c_str(), &error)) << error;
    EXPECT_FALSE(audio::StartRecording(kept.c_str(), &error));
    // The refused second start must leave these four bytes alone, so the running recording has to
    // be noticed before the file is opened for truncation.
    EXPECT_EQ(fs::file_size(kept), 4u);
    audio::StopRecording();
    ASSERT_TRUE(audio::StartRecording(kept.c_str(), &error)) << error;
    // Zero bytes, not a header: the kit is not initialised yet, and no header is written before
    // there is a mix.
    EXPECT_EQ(fs::file_size(kept), 0u);
    audio::StopRecording();
    // Off: nothing is written, the kit mixes as before.
    Open(2, 440.0f, 4800);
    Steps(2);
    EXPECT_EQ(audio::GetRecordedFrames(), 0u);
    EXPECT_EQ(fs::file_size(kept), 0u);
}

}  // namespace

namespace {

// A sine of amplitude a from the second start for the given seconds, added
// into mono samples at 48000 Hz.
void AddTone(std::vector<float>& samples, float hz, float a, double start, double seconds) {
    // 0.2 seconds are 9600 frames, the whole buffer used below. The loop also stops at the end of
    // the samples, so a tone that runs past it is cut.
    const size_t first = size_t(start * 48000.0), count = size_t(seconds * 48000.0);
    for (size_t i = first; i < first + count && i < samples.size(); ++i)
        samples[i] += a * float(std::sin(2.0 * M_PI * double(hz) * double(i) / 48000.0));
}

// Covers both kinds of mistake: a short or masked tone that should be heard, and neighbours, faint
// tones, noise or silence that should not. Over 0.2 s, 150, 180 and 220 Hz make 30, 36 and 44
// whole cycles.
TEST(ToneListener, ATonePlayedStandsOutOfAFifthOfASecondAndNothingElseDoes) {
    struct Case {
        const char* what;
        float hz;
        std::vector<std::tuple<float, float, double, double>> tones;  // hz, amplitude, start, seconds
        bool noise;
        bool heard;
    };
    const Case cases[] = {
        {"a steady tone", 220.0f, {{220.0f, 0.4f, 0.0, 0.2}}, false, true},
        {"a 60 ms beep in the middle", 880.0f, {{880.0f, 0.5f, 0.07, 0.06}}, false, true},
        {"a 200 ms hit beside a 150 Hz splash and the music",
         180.0f,
         {{180.0f, 0.5f, 0.0, 0.2}, {150.0f, 0.5f, 0.0, 0.2}, {220.0f, 0.8f, 0.0, 0.2}},
         false,
         true},
        {"the splash and the music without the hit",
         180.0f,
         {{150.0f, 0.5f, 0.0, 0.2}, {220.0f, 0.8f, 0.0, 0.2}},
         false,
         false},
        {"another sample tone 100 Hz off", 1100.0f, {{1000.0f, 0.5f, 0.0, 0.2}}, false, false},
        {"a quiet tone", 220.0f, {{220.0f, 0.002f, 0.0, 0.2}}, false, false},
        {"loud noise", 220.0f, {}, true, false},
        {"silence", 220.0f, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> samples(9600, 0.0f);
        for (const auto& [hz, a, start, seconds] : c.tones) AddTone(samples, hz, a, start, seconds);
        if (c.noise) {
            // A fixed seed makes the noise the same on each run, so this case cannot fail by
            // chance. The unsigned multiplication wraps, as the generator needs.
            uint32_t state = 12345u;
            for (float& s : samples) {
                state = state * 1664525u + 1013904223u;
                // The upper 24 bits run from 0 to 16777215; taking off 8388608 and dividing by it
                // gives -1 up to just under 1, halved to an amplitude of 0.5.
                s += float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
            }
        }
        EXPECT_EQ(tools::audio::ToneStandsOut(samples.data(), samples.size(), c.hz, 48000,
                                              tools::audio::kHeardAmplitude),
                  c.heard)
            << tools::audio::ToneAmplitude(samples.data(), samples.size(), c.hz, 48000);
    }
}

}  // namespace
