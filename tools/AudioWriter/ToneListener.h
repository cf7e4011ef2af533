#pragma once
// Hearing the generated tones in a mix: how loud a sine of a given frequency
// is in a stretch of samples, and where in a recorded wave file each of a
// set of tones sounds. The sample data's sounds are sines of their own
// frequencies, so a tone heard is its sound played.
#include <cstdint>
#include <string>
#include <vector>

namespace tools::audio {

// The peak amplitude of a sine of frequency hz in mono samples, measured
// through a Hann window (tones a few hertz apart stay apart over a fifth of
// a second).
double ToneAmplitude(const float* samples, size_t count, float hz, int32_t samplingRate);
// A tone stands out at hz: at least minimum loud, and half as loud again as
// kToneNeighbour Hz on either side, so that noise (loud everywhere) is no
// tone. The margin is small because a beep shorter than the window spreads
// (a 60 ms beep by some 17 Hz) and a sample tone may sound 30 Hz away (the
// 150 Hz splash beside the 180 Hz hit).
constexpr float kToneNeighbour = 25.0f;
constexpr double kToneMargin = 1.5;
bool ToneStandsOut(const float* samples, size_t count, float hz, int32_t samplingRate, double minimum);
// The channels of interleaved frames summed into one.
std::vector<float> MixDown(const float* interleaved, size_t frames, int32_t channels);

struct ToneHeard {
    float frequency = 0.0f;
    double firstSecond = -1.0;  // where it was first heard; -1 never
    double secondsHeard = 0.0;
    double loudest = 0.0;
};
struct WaveFileInfo {
    int32_t channels = 0;
    int32_t samplingRate = 0;
    double seconds = 0.0;
};

// The level a tone must reach to count as heard (-46 dBFS).
constexpr double kHeardAmplitude = 0.005;
// Listens to the wave file from the second from to the second to (to <= 0:
// its end) in windows of 0.2 s every 0.05 s, and fills each tone's record.
// False with the reason when the file cannot be read as sound.
bool ListenToWaveFile(const std::string& path, double from, double to, std::vector<ToneHeard>& tones,
                      WaveFileInfo* info, std::string* error);

}  // namespace tools::audio
