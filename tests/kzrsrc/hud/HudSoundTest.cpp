// The display's sounds through the loopback mix: an emptied weapon gauge
// sounds "055_katana_bright" once, in the frame it reaches 0.
#include <cmath>

#include "AudioWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "HudFixture.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "audio/AudioKit.h"
#include "audio/AudioTesting.h"

namespace hudtest {

namespace audio = platform::audio;

// Adds a sound system with one cue to the display fixture. Headless and capture modes are set
// before CSound is created, and the sound side is taken down before the display's own TearDown.
class HudSound : public HudDisplay {
protected:
    void SetUp() override {
        HudDisplay::SetUp();
        audio::testing::SetHeadless(true);
        audio::testing::SetCapture(true);
        InitCriAtomAllocator();
        ResetSeRequests();
        ASSERT_TRUE(tools::audio::WriteTone((m_dir.path() / "beep.wav").string(),
                                            {440.0f, 0.5f, 4800, 1, 48000, tools::audio::WaveFormat::Wav}));
        zodivtools::FnameWriter table;
        for (int32_t id = 0; id < 24; ++id) {
            const std::string name = "SHEET" + std::to_string(id);
            table.add("SOUND", name, "ACB", "Sound/" + name + ".acb");
        }
        const std::vector<uint8_t> image = table.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Sound.fnm"), Zodiv::PE_NOERR);
        audio::AcfDescription acf;
        acf.categories = {{0, "master", 1.0f}};
        const std::vector<uint8_t> acfBytes = tools::audio::WriteAcf(acf);
        CSound::Create(acfBytes.data(), uint32_t(acfBytes.size()));
        ASSERT_TRUE(CSound::Exists());
        audio::CueSheetDescription sheet;
        // The cue refers to its wave by file name; the directory handed to RegisterSheet below is
        // where beep.wav was written.
        sheet.cues.push_back({0, "055_katana_bright", "beep.wav", false, 100, 0});
        const std::vector<uint8_t> bytes = tools::audio::WriteCueSheet(sheet);
        CSound::RegisterSheet(SHEET_EFFECT, bytes.data(), uint32_t(bytes.size()), m_dir.path().string().c_str());
    }
    void TearDown() override {
        ResetSeRequests();
        CSound::Destroy();
        FnameTable::Free();
        audio::testing::SetCapture(false);
        HudDisplay::TearDown();
    }
    // One game frame: the tree, then the frame's sound step and mix; the
    // loudness of what was mixed.
    double SoundFrame() {
        // The order matters: the tree raises its sound requests, UpdateGameSound passes them on,
        // and CSound::Update mixes them. Taking the samples last credits a sound to the frame that
        // asked for it.
        Frames(1);
        UpdateGameSound();
        CSound::Update();
        const std::vector<float> samples = audio::testing::TakeMixedSamples();
        double sum = 0.0;
        for (float s : samples) sum += double(s) * s;
        // The root mean square of the samples; an empty mix counts as silence and avoids a
        // division by zero.
        return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
    }

    testsupport::TempDir m_dir;
};

TEST_F(HudSound, AnEmptiedWeaponGaugeSoundsOnceInTheFrameItReachesZero) {
    THUD* hud = StartDisplay();
    // Runs one frame before the gauge changes, so that its samples are taken out of the capture
    // and do not count below.
    SoundFrame();
    CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = 0.0f;
    int32_t onsets = 0;
    int32_t onsetFrame = -1;
    bool sounding = false;
    // Only a change from quiet to loud counts as an onset, so a tone lasting several frames counts
    // once. Sixty frames leave thirty after the expected onset in which a repeat would show.
    for (int32_t frame = 1; frame <= 60; ++frame) {
        const bool loud = SoundFrame() > 1e-3;
        if (loud && !sounding) {
            ++onsets;
            onsetFrame = frame;
        }
        sounding = loud;
    }
    EXPECT_EQ(onsets, 1);
    EXPECT_EQ(onsetFrame, 30) << "0.5 of a gauge drains in 30 frames";
    EXPECT_EQ(hud->GetImpl()->m_shownGauge[0], 0.0f);
    // The other weapon's gauge started at 0: it never sounds.
    EXPECT_EQ(hud->GetImpl()->m_shownGauge[1], 0.0f);
}

}  // namespace hudtest
