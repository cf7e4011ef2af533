/*
 * Measures single frequencies with the Goertzel recurrence, which costs one pass over the samples
 * per frequency and needs no full spectrum. ListenToWaveFile slides a window over the file, mixes
 * each new hop to mono with MixDown, and asks ToneStandsOut about each tone, which compares the
 * tone's level with that of its neighbours.
 */
#include "ToneListener.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tools::audio {

double ToneAmplitude(const float* samples, size_t count, float hz, int32_t samplingRate) {
    if (count < 2 || samplingRate <= 0) return 0.0;
    // Goertzel over the windowed samples.
    const double w = 2.0 * std::numbers::pi * double(hz) / double(samplingRate);
    const double c = 2.0 * std::cos(w);
    const double step = 2.0 * std::numbers::pi / double(count - 1);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double window = 0.5 - 0.5 * std::cos(step * double(i));
        windowSum += window;
        const double s0 = double(samples[i]) * window + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push a power near zero below it, which would make the square root NaN.
    const double power = std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2);
    // A sine of amplitude A yields a magnitude of about A times half the window's sum, so this
    // scaling gives back A.
    return 2.0 * std::sqrt(power) / windowSum;
}

bool ToneStandsOut(const float* samples, size_t count, float hz, int32_t samplingRate, double minimum) {
    const double level = ToneAmplitude(samples, count, hz, samplingRate);
    if (level < minimum) return false;
    // A tone at or below the neighbour distance has no lower neighbour above 0 Hz, so only the
    // upper one counts.
    const double below = hz > kToneNeighbour ? ToneAmplitude(samples, count, hz - kToneNeighbour, samplingRate) : 0.0;
    const double above = ToneAmplitude(samples, count, hz + kToneNeighbour, samplingRate);
    // A level of 0.03 passes only if neither neighbour exceeds 0.02.
    return level >= kToneMargin * std::max(below, above);
}

// A sum, not an average: a tone at 0.5 in both stereo channels comes out at 1.0, and levels
// measured on the mix scale likewise.
std::vector<float> MixDown(const float* interleaved, size_t frames, int32_t channels) {
    std::vector<float> mono(frames, 0.0f);
    if (channels <= 0) return mono;
    for (size_t frame = 0; frame < frames; ++frame)
        for (int32_t c = 0; c < channels; ++c) mono[frame] += interleaved[frame * size_t(channels) + size_t(c)];
    return mono;
}

bool ListenToWaveFile(const std::string& path, double from, double to, std::vector<ToneHeard>& tones,
                      WaveFileInfo* info, std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    SF_INFO format{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
    if (!file) return fail(sf_strerror(nullptr));
    if (format.channels <= 0 || format.channels > 8 || format.samplerate <= 0 || format.frames < 0) {
        sf_close(file);
        return fail("not a sound of 1 to 8 channels");
    }
    const int32_t rate = format.samplerate;
    if (info) *info = {format.channels, rate, double(format.frames) / double(rate)};
    // Clears results of an earlier run and keeps only the frequency, so a list can be reused.
    for (ToneHeard& tone : tones) tone = ToneHeard{tone.frequency};

    // At 48000 Hz the window is 9600 frames and the hop 2400, so neighbouring windows share three
    // quarters of their samples.
    const size_t window = size_t(rate) / 5, hop = size_t(rate) / 20;
    const sf_count_t first = sf_count_t(std::max(0.0, from) * rate);
    const sf_count_t end = to > 0.0 ? std::min(format.frames, sf_count_t(to * rate)) : format.frames;
    // A start at or past the end needs no seek: the loop below then doesn't run, and the call
    // succeeds with nothing heard.
    if (first > 0 && first < format.frames && sf_seek(file, first, SEEK_SET) < 0) {
        sf_close(file);
        return fail("cannot seek in the file");
    }
    // A window's worth of mono samples, moved on by one hop at a time.
    std::vector<float> mono;
    std::vector<float> frames(hop * size_t(format.channels));
    sf_count_t at = first;
    while (at < end) {
        const sf_count_t want = std::min<sf_count_t>(sf_count_t(hop), end - at);
        const sf_count_t got = sf_readf_float(file, frames.data(), want);
        if (got <= 0) break;
        const std::vector<float> more = MixDown(frames.data(), size_t(got), format.channels);
        mono.insert(mono.end(), more.begin(), more.end());
        at += got;
        // Nothing is measured until a whole window has been gathered, so a stretch shorter than
        // that reports no tones.
        if (mono.size() < window) continue;
        mono.erase(mono.begin(), mono.end() - std::ptrdiff_t(window));
        // The window ends at the read position, so its middle lies 0.1 s earlier: the first window
        // of a file, ending at 0.2 s, counts as 0.1 s.
        const double centre = double(at) / double(rate) - 0.1;
        for (ToneHeard& tone : tones) {
            const double level = ToneAmplitude(mono.data(), window, tone.frequency, rate);
            // Updated before the test below, so a tone that was never heard can still show a level
            // here.
            tone.loudest = std::max(tone.loudest, level);
            if (!ToneStandsOut(mono.data(), window, tone.frequency, rate, kHeardAmplitude)) continue;
            if (tone.firstSecond < 0.0) tone.firstSecond = centre;
            // Adds the hop and not the window, since windows overlap: three hits in a row count as
            // 0.15 s, not 0.6 s.
            tone.secondsHeard += double(hop) / double(rate);
        }
    }
    sf_close(file);
    return true;
}

}  // namespace tools::audio
