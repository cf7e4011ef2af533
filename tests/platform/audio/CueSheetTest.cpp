// Cue sheets registered with the kit: cues that share a wave share its one
// decoded buffer, found by the wave's name, so a sheet of many cues registers
// in time proportional to its cues.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "AudioWriter.h"
#include "TestSupport.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace cuesheettest {

namespace audio = platform::audio;

std::vector<std::string>& Errors() {
    static std::vector<std::string> errors;
    return errors;
}

void CollectError(const char* id, uint32_t, uint32_t, uint32_t*) {
    Errors().push_back(id);
}

audio::InitConfig Settings() {
    audio::KitSettings settings = {};
    settings.headerVersion = audio::kHeaderVersion;
    settings.core.serverFrequency = 60.0f;
    settings.core.maxCategories = 4;
    settings.core.maxVirtualVoices = 8;
    settings.core.maxPitch = 1200.0f;
    settings.output = {60.0f, 2, 2, 48000, 1, 1};
    settings.decoderMixer.serverFrequency = 60.0f;
    return {settings, settings};
}

// Comparing each cue's wave name with every earlier one costs 32,768 cues of a
// 200-character wave name tens of seconds under the sanitizers. A sheet four
// times as large then takes sixteen times as long, where a map takes four: a
// slow or busy machine may be slow at both sizes, but not only at the larger.
TEST(CueSheet, ManyCuesOfOneWaveRegisterInTimeInProportionToTheirCount) {
    Errors().clear();
    audio::SetErrorCallback(CollectError);
    audio::testing::SetHeadless(true);
    ASSERT_TRUE(audio::Initialize(Settings()));
    testsupport::TempDir dir;
    const std::string wave = std::string(196, 'w') + ".wav";
    ASSERT_TRUE(tools::audio::WriteTone((dir.path() / wave).string(),
                                        {440.0f, 0.5f, 480, 1, 48000, tools::audio::WaveFormat::Wav}));
    // Seconds taken to register a sheet of this many cues of the one wave.
    auto registering = [&](int32_t cues) {
        audio::CueSheetDescription description;
        for (int32_t i = 0; i < cues; ++i) description.cues.push_back({i, "cue" + std::to_string(i), wave, false, 10, 0});
        const std::vector<uint8_t> sheet = tools::audio::WriteCueSheet(description);
        std::vector<uint8_t> work(size_t(audio::CalculateAcbWorkSize(sheet.data(), uint32_t(sheet.size()), nullptr)));
        const auto start = std::chrono::steady_clock::now();
        audio::Acb* acb = audio::LoadAcbData(sheet.data(), uint32_t(sheet.size()), nullptr, dir.path().c_str(),
                                             work.data(), int32_t(work.size()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(acb, nullptr);
        if (acb == nullptr) return seconds;
        EXPECT_EQ(audio::AcbGetNumCues(acb), cues);
        EXPECT_EQ(audio::AcbGetCueIndexByName(acb, ("cue" + std::to_string(cues - 1)).c_str()), cues - 1);
        audio::ReleaseAcb(acb);
        return seconds;
    };
    constexpr int32_t kCues = 32768;
    const double quarter = registering(kCues / 4);
    const double whole = registering(kCues);
    // Quick enough outright, or growing no faster than the sheet (with room
    // for a busy machine): the quadratic form is neither.
    EXPECT_TRUE(whole < 2.0 || whole < 10.0 * quarter)
        << "registering grows faster than the sheet: " << quarter << " s for " << kCues / 4 << " cues, " << whole
        << " s for " << kCues;
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    audio::Finalize();
    audio::testing::SetHeadless(false);
    audio::SetErrorCallback(nullptr);
}

}  // namespace cuesheettest
