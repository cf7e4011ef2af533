#pragma once
// A headless sound manager over cue sheets written by the project's writers:
// generated tones in a temporary wave bank, mixed through the loopback device.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AudioWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "Sound.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace soundtest {

namespace audio = platform::audio;

// One step of the manager mixes 800 frames (48000 Hz at 60 steps a second).
constexpr int32_t kFramesPerStep = 800;
constexpr int32_t kChannels = 6;  // 5.1: FL FR FC LFE SL SR

inline std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

inline void CollectError(const char* id, uint32_t p1, uint32_t p2, uint32_t*) {
    Errors().push_back(audio::GetErrorMessage(id, p1, p2));
}

// Root mean square of the given channels of interleaved 5.1 frames.
inline double Rms(const std::vector<float>& samples, std::initializer_list<int> channels) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t frame = 0; frame + kChannels <= samples.size(); frame += kChannels) {
        for (int channel : channels) sum += double(samples[frame + size_t(channel)]) * samples[frame + size_t(channel)];
        ++count;
    }
    return count ? std::sqrt(sum / double(count * channels.size())) : 0.0;
}

inline double RmsAll(const std::vector<float>& samples) {
    return Rms(samples, {0, 1, 2, 3, 4, 5});
}

// Runs the manager's frame step n times and returns what was mixed.
inline std::vector<float> Steps(int n) {
    for (int i = 0; i < n; ++i) CSound::Update();
    return audio::testing::TakeMixedSamples();
}

// Where the sounds of the frame are heard: mostly on the left (front and
// surround left), mostly on the right, evenly, or not at all.
enum class HeardAt { Left, Right, Centre, Silent };

// Mixes five steps of what plays (the first one dropped) and stops it all.
inline HeardAt HeardSide(double* level = nullptr) {
    Steps(1);
    const std::vector<float> heard = Steps(4);
    const double left = Rms(heard, {0, 4}), right = Rms(heard, {1, 5}), all = RmsAll(heard);
    if (level) *level = all;
    CSound::StopAll();
    Steps(2);
    if (all < 1e-4) return HeardAt::Silent;
    if (left > 2.0 * right) return HeardAt::Left;
    if (right > 2.0 * left) return HeardAt::Right;
    return std::fabs(left - right) <= 0.1 * (left + right) ? HeardAt::Centre : HeardAt::Silent;
}

// The level of a one-second tone over four steps after its start.
inline double LevelOfSound(SoundId id, float volume = 1.0f) {
    const int32_t slot = CSound::Play(id, volume);
    EXPECT_GE(slot, 0);
    CSound::Update();
    audio::testing::TakeMixedSamples();
    const double level = RmsAll(Steps(4));
    CSound::StopSlot(slot);
    Steps(2);
    return level;
}

// Lists cue sheets in the file-name group "SOUND" (type "ACB"); a sheet's
// position among them is its id.
inline void ListSheets(const std::vector<std::string>& names) {
    zodivtools::FnameWriter table;
    for (const std::string& name : names) table.add("SOUND", name, "ACB", "Sound/" + name + ".acb");
    const std::vector<uint8_t> image = table.write();
    ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
}

struct CueSpec {
    int32_t index;
    const char* name;
    const char* wave;
    bool loop;
    int32_t lengthMs;
    int32_t category;
};

class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        audio::testing::SetHeadless(true);
        audio::testing::SetCapture(true);
        audio::SetErrorCallback(CollectError);
        Errors().clear();
        InitCriAtomAllocator();
        // 100 ms beeps, a one-second tone and a short loop.
        WriteTone("beep.wav", {440.0f, 0.5f, 4800, 1, 48000, tools::audio::WaveFormat::Wav});
        WriteTone("long.flac", {330.0f, 0.5f, 48000, 1, 48000, tools::audio::WaveFormat::Flac});
        WriteTone("loop.ogg", {220.0f, 0.5f, 4800, 2, 48000, tools::audio::WaveFormat::OggVorbis});
    }

    void TearDown() override {
        CSound::Destroy();
        audio::testing::SetCapture(false);
        audio::testing::SetCallLog(false);
        audio::SetErrorCallback(nullptr);
    }

    void WriteTone(const char* name, const tools::audio::Tone& tone) {
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / name).string(), tone));
    }

    static tools::audio::Reverb HallReverb() { return {3.0f, 1.0f, 1.0f, 1.0f, 0.9f, 1.0f, 1.0f, 2.0f}; }
    static tools::audio::Reverb RoomReverb() { return {0.4f, 1.0f, 1.0f, 0.5f, 0.9f, 0.8f, 0.5f, 1.0f}; }

    static std::vector<uint8_t> Acf() {
        audio::AcfDescription acf;
        acf.categories = {{0, "master", 1.0f}, {3, "voice", 0.5f}};
        audio::BusSettingDescription setting{"DspBusSetting_0", {}};
        audio::EffectDescription reverbA{1, audio::kEffectKindReverb, {}}, other{2, 3, {}}, reverbB{1, audio::kEffectKindReverb, {}};
        tools::audio::WriteReverbParameters(HallReverb(), reverbA.parameters);
        tools::audio::WriteReverbParameters(RoomReverb(), reverbB.parameters);
        setting.effects = {reverbA, other, reverbB};
        acf.busSettings = {setting};
        return tools::audio::WriteAcf(acf);
    }

    static std::vector<uint8_t> Sheet(const std::vector<CueSpec>& cues) {
        audio::CueSheetDescription sheet;
        for (const CueSpec& cue : cues) sheet.cues.push_back({cue.index, cue.name, cue.wave, cue.loop, cue.lengthMs, cue.category});
        return tools::audio::WriteCueSheet(sheet);
    }

    // The sheet most tests play from.
    static std::vector<uint8_t> SystemSheet() {
        return Sheet({{0, "001_sys_decision0", "beep.wav", false, 100, 0},
                      {1, "long", "long.flac", false, 1000, 0},
                      {2, "bgm_loop", "loop.ogg", true, -1, 0},
                      {3, "long_voice", "long.flac", false, 1000, 3},
                      {5, "no_wave", "absent.wav", false, 100, 0}});
    }

    void CreateManager() {
        const std::vector<uint8_t> acf = Acf();
        CSound::Create(acf.data(), uint32_t(acf.size()));
        ASSERT_TRUE(CSound::Exists());
    }

    void Register(int32_t sheetId, const std::vector<uint8_t>& bytes) {
        CSound::RegisterSheet(sheetId, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str());
    }

    testsupport::TempDir m_dir;
};

}  // namespace soundtest
