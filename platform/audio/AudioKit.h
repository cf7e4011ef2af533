#pragma once
// The audio kit's sound library: initialisation, the global audio settings
// (ACF), cue sheets (ACB) with their wave banks (AWB), players, playbacks, one
// 3D listener and 3D sources, categories, buses and the server step. Mixing,
// 3D placement and output run on OpenAL Soft; wave data is decoded with
// libsndfile.
//
// Without an audio device (or when asked to run headless) the kit mixes into
// memory through OpenAL Soft's loopback device: each server step renders one
// server period (sampling rate / server frequency frames) on the audio clock,
// so playback ends exactly when the clock passes its end.
//
// All calls come from one thread. Positions are in the game's left-handed
// coordinates (x right, y up, z forward) when the core setting asks for it.
#include <cstddef>
#include <cstdint>

namespace platform::audio {

constexpr uint32_t kHeaderVersion = 0x2100000;

// Playback status.
constexpr int32_t kPlaybackStop = 0;
constexpr int32_t kPlaybackPrep = 1;
constexpr int32_t kPlaybackPlaying = 2;
constexpr int32_t kPlaybackRemoved = 3;
// What the player returns when nothing could start.
constexpr int32_t kInvalidPlaybackId = -1;

// Positioning of a player's next starts and updates.
constexpr int32_t kPanPlain = 0;
constexpr int32_t kPan3d = 1;

struct AudioVector {
    float x, y, z;
};

// --- Allocator and errors ---------------------------------------------------

using AllocFunc = void* (*)(void* object, uint32_t size);
using FreeFunc = void (*)(void* object, void* block);
// Every block the kit allocates comes from this allocator once installed.
void SetUserAllocator(AllocFunc alloc, FreeFunc free, void* object);

// The kit's error reports: a message id and two arguments; the text of the
// message comes from GetErrorMessage.
using ErrorCallback = void (*)(const char* errorId, uint32_t p1, uint32_t p2, uint32_t* parray);
void SetErrorCallback(ErrorCallback callback);
// The text of a reported message (its id is the text itself here).
const char* GetErrorMessage(const char* errorId, uint32_t p1, uint32_t p2);

// --- Initialisation ---------------------------------------------------------

struct CoreConfig {
    int32_t threadModel;        // 0: the server runs on the caller's step
    float serverFrequency;      // server steps per second
    int32_t parameterUpdateInterval;
    int32_t maxVirtualVoices;   // playbacks alive at once
    int32_t maxParameterBlocks;
    int32_t maxVoiceLimitGroups;
    int32_t maxCategories;
    int32_t categoriesPerPlayback;
    int32_t maxSequences;
    int32_t maxTracks;
    int32_t maxTrackItems;
    int32_t maxAisacAutoModulations;
    float maxPitch;             // cents
    int32_t maxFaders;
    int32_t coordinateSystem;   // 0 right-handed, 1 left-handed (the game's)
    void* randomInterface;      // unused: null
    void* fileSystemConfig;     // unused: null
    void* context;              // unused: null
};

struct OutputConfig {
    float serverFrequency;  // must equal the core's
    int32_t numBuses;
    int32_t outputChannels;  // 1, 2 or 6
    int32_t outputSamplingRate;
    int32_t rendererKind;
    int32_t maxRacks;
};

struct DecoderMixerConfig {
    float serverFrequency;  // must equal the core's
    int32_t numMixers;
    int32_t maxPlayers;
    int32_t maxInputChannels;
    int32_t maxSamplingRate;
    int32_t outputChannels;
    int32_t outputSamplingRate;
    int32_t rendererKind;
};

struct KitSettings {
    uint32_t headerVersion;  // kHeaderVersion
    CoreConfig core;
    OutputConfig output;
    DecoderMixerConfig decoderMixer;
};

// The kit wants its settings twice, the copies equal.
struct InitConfig {
    KitSettings settings;
    KitSettings confirm;
};

bool Initialize(const InitConfig& config);
void Finalize();
bool IsInitialized();
// The server step: mixes one server period (headless) and retires ended playbacks.
void ExecuteMain();

// --- Global settings --------------------------------------------------------

bool RegisterAcf(const void* data, uint32_t size);
void UnregisterAcf();
int32_t GetNumDspBusSettings();
// The name of setting index, null when out of range or unnamed.
const char* GetDspBusSettingName(int32_t index);
bool AttachDspBusSetting(const char* name);
void DetachDspBusSetting();

struct DspBusEffect {
    int32_t bus;
    int32_t kind;
    uint8_t parameters[32];
};
struct DspBusSettingInfo {
    const char* name;
    int32_t numEffects;
    const DspBusEffect* effects;  // valid while the ACF is registered
};
bool GetDspBusSettingInfo(const char* name, DspBusSettingInfo* info);

void SetBusVolume(int32_t bus, float level);
// Replaces the parameters of the effect of that kind on the bus, when the
// attached setting put one there.
void SetBusEffectParameters(int32_t bus, int32_t kind, const uint8_t parameters[32]);

float GetCategoryVolume(int32_t categoryId);
void SetCategoryVolume(int32_t categoryId, float volume);

// --- Streaming bandwidth manager and voices ---------------------------------

struct DbasConfig {
    int32_t identifier;
    int32_t maxStreams;
    int32_t maxBps;
    int32_t reserved1;
    int32_t reserved2;
    int32_t maxMana;
};
// Returns the id, or -1.
int32_t CreateDbas(const DbasConfig& config);
void DestroyDbas(int32_t id);

struct StandardVoicePoolConfig {
    int32_t identifier;
    int32_t numVoices;
    int32_t maxChannels;
    int32_t maxSamplingRate;
    bool streamingFlag;
    int32_t rendererKind;
};
struct VoicePool;
VoicePool* CreateStandardVoicePool(const StandardVoicePoolConfig& config);
void DestroyVoicePool(VoicePool* pool);

// --- Cue sheets -------------------------------------------------------------

struct Acb;
// Wave file names of a cue sheet are found in its wave bank: the folder that
// awbPath names (Windows path rules). An empty path gives the sheet no waves.
int32_t CalculateAcbWorkSize(const void* data, uint32_t size, const char* awbPath);
// Null when the kit refuses the data (reported through the error callback).
Acb* LoadAcbData(const void* data, uint32_t size, void* binder, const char* awbPath, void* work, int32_t workSize);
void ReleaseAcb(Acb* acb);
int32_t AcbGetNumCues(const Acb* acb);
int32_t AcbGetCueIndexByName(const Acb* acb, const char* name);

struct CueInfo {
    const char* name;
    int32_t index;
    int32_t lengthMs;  // -1: no length (the cue loops)
    int32_t category;
};
bool AcbGetCueInfoByIndex(const Acb* acb, int32_t index, CueInfo* info);

// --- 3D listener and sources ------------------------------------------------

struct ListenerConfig {
    int32_t reserved;
};
struct Listener;
Listener* CreateListener(const ListenerConfig& config);
void DestroyListener(Listener* listener);
void ListenerSetPosition(Listener* listener, const AudioVector& position);
void ListenerSetOrientation(Listener* listener, const AudioVector& front, const AudioVector& top);
// Distances between listener and sources are multiplied by the factor.
void ListenerSetDistanceFactor(Listener* listener, float factor);
// Accepted for the game's listener updates: the mixer has no focus point,
// which is what level 0 asks for.
void ListenerSetFocusLevel(Listener* listener, float level);
void ListenerUpdate(Listener* listener);

struct SourceConfig {
    int32_t reserved;
};
struct Source;
Source* CreateSource(const SourceConfig& config);
void DestroySource(Source* source);
void SourceResetParameters(Source* source);
void SourceSetPosition(Source* source, const AudioVector& position);
void SourceSetOrientation(Source* source, const AudioVector& direction);
void SourceSetVelocity(Source* source, const AudioVector& velocity);
// Angles in degrees; outside the outer cone the volume is outsideVolume.
void SourceSetConeParameter(Source* source, float innerAngle, float outerAngle, float outsideVolume);
// Full volume up to min, silent from max on.
void SourceSetMinMaxDistance(Source* source, float minDistance, float maxDistance);
// Pushes the parameters to every playback placed by this source.
void SourceUpdate(Source* source);

// --- Players and playbacks --------------------------------------------------

struct PlayerConfig {
    int32_t voiceAllocationMethod;
    int32_t maxPathStrings;
    int32_t maxPath;
    int32_t updatesTime;
};
struct Player;
Player* CreatePlayer(const PlayerConfig& config);
// Stops what the player still plays.
void DestroyPlayer(Player* player);
void PlayerSetCueIndex(Player* player, const Acb* acb, int32_t index);
void PlayerSetPanType(Player* player, int32_t panType);
void PlayerSetStartTime(Player* player, int64_t ms);
void PlayerSetPitch(Player* player, float cents);
void PlayerSetPlaybackRatio(Player* player, float ratio);
void PlayerSetVolume(Player* player, float volume);
void PlayerSet3dListener(Player* player, Listener* listener);
void PlayerSet3dSource(Player* player, Source* source);
// Starts the cue set on the player; its playback id, or kInvalidPlaybackId
// when no cue is set.
int32_t PlayerStart(Player* player);
// Applies the player's current parameters to one of its playbacks.
void PlayerUpdate(Player* player, int32_t playbackId);
void PlayerUpdateAll(Player* player);
// Pauses (or resumes) every playback of the player, and those started later.
void PlayerPause(Player* player, bool pause);

// kPlaybackRemoved for an id that ended, was stopped or never existed.
int32_t PlaybackGetStatus(int32_t playbackId);
void PlaybackStop(int32_t playbackId);
void PlaybackPause(int32_t playbackId, bool pause);
// True once the playback's wave data has run out (also after a stop).
bool PlaybackIsFinished(int32_t playbackId);

}  // namespace platform::audio
