// The waves of a registered cue sheet: a header's frame count is a claim the
// decoder does not trust with memory.
#include <sys/resource.h>

#include <cstdint>
#include <fstream>

#include "SoundFixture.h"

namespace soundtest {
namespace {

using SoundWaves = SoundFixture;

// A FLAC file written by the tone writer whose stream header claims another
// sampling rate and frame count; cut after the header when headerOnly.
std::vector<uint8_t> ClaimingFlac(const tools::audio::Tone& tone, uint32_t rate, uint64_t frames, bool headerOnly) {
    std::vector<uint8_t> bytes = tools::audio::ToneBytes(tone);
    // "fLaC", a block header, then the stream information: two block and two
    // frame sizes (10 bytes), then rate:20 channels-1:3 bits-1:5 frames:36.
    constexpr size_t kPacked = 18, kHeaderEnd = 42;
    EXPECT_GE(bytes.size(), kHeaderEnd);
    uint64_t packed = 0;
    for (size_t i = 0; i < 8; ++i) packed = packed << 8 | bytes[kPacked + i];
    packed = (packed & (uint64_t(0xff) << 36)) | uint64_t(rate) << 44 | (frames & ((uint64_t(1) << 36) - 1));
    for (size_t i = 0; i < 8; ++i) bytes[kPacked + i] = uint8_t(packed >> (56 - 8 * i));
    if (headerOnly) bytes.resize(kHeaderEnd);
    return bytes;
}

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(SoundWaves, AHeadersFrameCountSizesNothing) {
    using tools::audio::WaveFormat;
    const tools::audio::Tone stereo{330.0f, 0.5f, 4800, 2, 48000, WaveFormat::Flac};
    const tools::audio::Tone mono{330.0f, 0.5f, 4800, 1, 48000, WaveFormat::Flac};
    const struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool audible;
    } cases[] = {
        // Ten minutes at the highest rate the format holds: 1.5 GB of samples.
        {"a bare header at 655350 Hz", ClaimingFlac(stereo, 655350, 655350ull * 600, true), false},
        {"a bare header claiming ten minutes", ClaimingFlac(stereo, 48000, 48000ull * 600, true), false},
        {"a tone claiming ten minutes", ClaimingFlac(mono, 48000, 48000ull * 600, false), true},
    };
    CreateManager();
    int32_t sheet = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wave = "claim" + std::to_string(sheet) + ".flac";
        std::ofstream(m_dir.path() / wave, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        Errors().clear();
        const long before = PeakResidentKb();
        Register(sheet, Sheet({{0, "claim", wave.c_str(), false, 100, 0}}));
        EXPECT_LT(PeakResidentKb() - before, 32 * 1024) << "kB more at the peak";
        ASSERT_EQ(CSound::GetCueCount(sheet), 1);
        EXPECT_EQ(LevelOfSound(MakeSheetSoundId(sheet, 0)) > 0.01, c.audible);
        if (c.audible) {
            EXPECT_TRUE(Errors().empty());
        } else {
            EXPECT_EQ(Errors(), std::vector<std::string>{"E-WAVE: wave data unusable: " + wave});
        }
        ++sheet;
    }
}

}  // namespace
}  // namespace soundtest
