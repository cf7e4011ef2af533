#pragma once
// Writers of the audio kit's descriptions (global settings and cue sheets)
// and of generated tones as wave files, for tests and the sample data.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioDescription.h"

namespace tools::audio {

std::vector<uint8_t> WriteAcf(const platform::audio::AcfDescription& acf);
std::vector<uint8_t> WriteCueSheet(const platform::audio::CueSheetDescription& sheet);

struct Reverb {
    float decayTime = 1.49f;
    float density = 1.0f;
    float diffusion = 1.0f;
    float gain = 0.32f;
    float gainHF = 0.89f;
    float decayHFRatio = 0.83f;
    float reflectionsGain = 0.05f;
    float lateGain = 1.26f;
};
// The parameter block of a reverb effect entry.
void WriteReverbParameters(const Reverb& reverb, uint8_t parameters[platform::audio::kEffectParameterBytes]);

enum class WaveFormat { Wav, Flac, OggVorbis };

struct Tone {
    float frequency = 440.0f;  // Hz; 0 gives silence
    float amplitude = 0.5f;    // peak, 0..1
    int32_t frames = 4800;
    int32_t channels = 1;
    int32_t samplingRate = 48000;
    WaveFormat format = WaveFormat::Wav;
};

// A sine tone (the same in every channel) as the bytes of a wave file;
// empty when the format cannot hold it.
std::vector<uint8_t> ToneBytes(const Tone& tone);
// The same written to a file; false when it cannot be written.
bool WriteTone(const std::string& path, const Tone& tone);

// The length of a tone in milliseconds, as a cue of it reports.
int32_t ToneLengthMs(const Tone& tone);

}  // namespace tools::audio
