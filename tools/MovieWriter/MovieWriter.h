#pragma once
// Short movies of our own for tests and the sample data: a test pattern of
// four vertical colour bars that move one place every segment, with a sine
// tone, encoded by FFmpeg (MPEG-4 video, 16-bit PCM sound) into an AVI file.
#include <cstdint>
#include <string>
#include <vector>

namespace tools::movie {

struct TestMovie {
    int32_t width = 64;  // a multiple of 4 keeps the bars on whole pixels
    int32_t height = 36;
    int32_t framesPerSecond = 30;
    double seconds = 1.0;
    double segmentSeconds = 0.25;
    float toneHz = 440.0f;  // 0: no sound stream
    double toneSeconds = 0.0;  // > 0: the sound stream ends there, before the pictures
    float toneAmplitude = 0.5f;
    int32_t sampleRate = 48000;
};

struct Rgb {
    uint8_t r, g, b;
};

// Bar k shows palette entry (k + segment) mod 4: red, green, blue, white.
Rgb PatternColour(const TestMovie& movie, int32_t x, double time);

// The AVI file's bytes; empty (with the reason) when it cannot be made.
std::vector<uint8_t> TestMovieBytes(const TestMovie& movie, std::string* error = nullptr);
// False (with the reason) when the file cannot be written.
bool WriteTestMovie(const std::string& path, const TestMovie& movie, std::string* error = nullptr);

}  // namespace tools::movie
