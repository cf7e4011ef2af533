#pragma once
// What tests see of and control in the audio kit: headless mixing, the mixed
// samples, the audio clock, the call log and the live objects.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio::testing {

// The next Initialize mixes through the loopback device even when an audio
// device exists.
void SetHeadless(bool headless);
// Keeps every mixed sample (interleaved floats) until taken. Off by default,
// so a long headless run does not grow.
void SetCapture(bool capture);
std::vector<float> TakeMixedSamples();
int32_t GetOutputChannels();
int32_t GetOutputSamplingRate();
bool IsLoopback();

// Where a machine's sound outputs show: its device folder ("/dev": ALSA's
// playback devices, OSS's "dsp"), the sound server's runtime folder (its
// "native" socket) and a server the environment names. Initialize opens the
// system's default device only when one of them is there.
struct OutputPlaces {
    std::string devices;
    std::string pulseRuntime;
    std::string server;
};
bool HasOutput(const OutputPlaces& places);
// This machine's places.
bool HasOutput();
// Frames mixed since Initialize.
uint64_t GetAudioClock();

// Names of the kit calls that change state, in call order, while enabled.
void SetCallLog(bool enabled);
std::vector<std::string> TakeCallLog();

struct LiveObjects {
    bool initialized;
    bool acfRegistered;
    int32_t dbas;
    int32_t voicePools;
    int32_t players;
    int32_t listeners;
    int32_t sources;
    int32_t acbs;
    int32_t playbacks;
    int32_t blocks;  // blocks taken from the user allocator and not returned
};
LiveObjects GetLiveObjects();

const char* GetAttachedDspBusSetting();  // null when none
float GetBusVolume(int32_t bus);
// False when the attached setting has no effect of that kind on the bus.
bool GetBusEffectParameters(int32_t bus, int32_t kind, uint8_t out[32]);

}  // namespace platform::audio::testing
