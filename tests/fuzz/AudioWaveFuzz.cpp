// Fuzz target of the wave decoder as a registered cue sheet opens its waves:
// the bytes as a file (WAV, FLAC or Ogg Vorbis by their content) read
// through libsndfile into 16-bit samples. Run with a memory limit, so that a
// header asking for much memory shows.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/AudioKitState.h"

namespace {

// One in-memory file for the whole run, rewritten for each input.
int WaveFile() {
    static const int fd = memfd_create("wave", 0);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = WaveFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
    platform::audio::detail::DecodedWave wave;
    std::string error;
    if (platform::audio::detail::DecodeWaveFile("/proc/self/fd/" + std::to_string(fd), wave, error)) {
        // What decoded is whole frames of the channels it claims, at most ten minutes.
        if ((wave.channels != 1 && wave.channels != 2) || wave.samples.empty() ||
            wave.samples.size() % size_t(wave.channels) != 0 ||
            wave.samples.size() / size_t(wave.channels) > size_t(wave.samplingRate) * 600)
            std::abort();
    }
    return 0;
}
