#pragma once
// The kit's state shared by its source files; not for callers.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioDescription.h"
#include "audio/AudioKit.h"

namespace platform::audio::detail {

struct Playback {
    int32_t id = 0;
    ALuint voice = 0;  // 0: no voice (nothing audible; finished at once)
    const Acb* acb = nullptr;
    int32_t category = 0;
    Player* player = nullptr;
    Source* source = nullptr;  // 3D placement, null for plain playbacks
    float volume = 1.0f;
    float pitchCents = 0.0f;
    float ratio = 1.0f;
    bool pausedSelf = false;
};

struct Kit {
    bool initialized = false;
    InitConfig config{};
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    int32_t channels = 2;
    int32_t samplingRate = 48000;
    int32_t framesPerStep = 800;
    uint64_t clock = 0;
    std::vector<float> mixBuffer;

    bool acfRegistered = false;
    AcfDescription acf;
    std::vector<std::vector<DspBusEffect>> settingEffects;  // per ACF setting
    int32_t attachedSetting = -1;
    std::vector<DspBusEffect> busEffects;  // of the attached setting
    float busLevels[kMaxBuses] = {};
    // The mixer's reverb of each bus whose attached setting has one
    // (bus b is send b - 1 of every voice); 0 where none.
    ALuint busReverb[kMaxBuses] = {};
    ALuint busSlot[kMaxBuses] = {};
    float categoryVolumes[kMaxCategories] = {};

    int32_t dbasCount = 0;
    VoicePool* voicePool = nullptr;
    std::vector<Playback> playbacks;
    int32_t nextPlaybackId = 0;

    int32_t players = 0, listeners = 0, sources = 0, acbs = 0;
};

// The one kit, and the settings that outlive its initialisation.
Kit& TheKit();

struct Options {
    bool headless = false;
    bool capture = false;
    bool callLog = false;
    std::vector<float> captured;
    std::vector<std::string> calls;
    AllocFunc alloc = nullptr;
    FreeFunc free = nullptr;
    void* allocObject = nullptr;
    ErrorCallback errorCallback = nullptr;
    int32_t liveBlocks = 0;
};
Options& TheOptions();

void LogCall(const char* name);
void ReportError(const std::string& message);

// The 16-bit samples of a wave file as the bank's waves are opened (WAV, FLAC,
// Ogg Vorbis; one or two channels, at most ten minutes).
struct DecodedWave {
    int32_t channels = 0;
    int32_t samplingRate = 0;
    std::vector<int16_t> samples;  // interleaved
};
// False, with the reason, when the file does not decode.
bool DecodeWaveFile(const std::string& hostPath, DecodedWave& wave, std::string& error);

void* KitAlloc(size_t size);
void KitFree(void* block);

template <class T, class... Args>
T* KitNew(Args&&... args) {
    void* block = KitAlloc(sizeof(T));
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}
template <class T>
void KitDelete(T* object) {
    if (!object) return;
    object->~T();
    KitFree(object);
}

// Bus reverbs of the attached setting; voices send to them.
void CreateBusReverbs();
void DestroyBusReverbs();

// Voices: AL sources of the standard voice pool.
ALuint TakeVoice();
void ReturnVoice(ALuint voice);

Playback* FindPlayback(int32_t id);
// Gain, pitch and placement of a playback onto its voice.
void ApplyPlayback(const Playback& playback);
// Plays or pauses the voice as the playback's and its player's pause ask.
void ApplyPause(const Playback& playback);
// Stops the voice and forgets the playback.
void RetirePlayback(size_t index);
void RetireWhere(bool (*match)(const Playback&, const void*), const void* what);
// Drops every playback whose voice has run out.
void RetireEnded();

// The recording of the mix: asked for (the kit mixes through the loopback
// then), its file given the output's format, one server step appended.
bool RecordingWanted();
void BeginRecordedMix(int32_t channels, int32_t samplingRate);
void RecordMix(const float* samples, int32_t frames);

}  // namespace platform::audio::detail
