// The kit's core: allocator, errors, initialisation, the server step, the
// global settings, buses, categories, the bandwidth manager and the voice pool.
#define AL_ALEXT_PROTOTYPES
#include <AL/efx.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/AudioKitState.h"
#include "audio/AudioTesting.h"

namespace platform::audio {
namespace detail {

// Initialize and Finalize assign a fresh Kit to this object, so whatever is stored in it ends with
// the session.
Kit& TheKit() {
    static Kit kit;
    return kit;
}

// Kept apart from Kit so that the allocator, error callback and test switches survive Finalize and
// can be set before Initialize.
Options& TheOptions() {
    static Options options;
    return options;
}

void LogCall(const char* name) {
    Options& options = TheOptions();
    if (options.callLog) options.calls.emplace_back(name);
}

// Without a callback the message is dropped. The full text travels as the error id, which is why
// GetErrorMessage can return the id unchanged.
void ReportError(const std::string& message) {
    if (ErrorCallback callback = TheOptions().errorCallback) callback(message.c_str(), 0, 0, nullptr);
}

void* KitAlloc(size_t size) {
    Options& options = TheOptions();
    void* block = options.alloc ? options.alloc(options.allocObject, uint32_t(size)) : ::operator new(size, std::nothrow);
    // Counted on success alone, so that a failed allocation does not unbalance the live block
    // count.
    if (block) ++options.liveBlocks;
    return block;
}

void KitFree(void* block) {
    // Returning before the count is lowered keeps liveBlocks right when null is freed.
    if (!block) return;
    Options& options = TheOptions();
    --options.liveBlocks;
    if (options.free)
        options.free(options.allocObject, block);
    else
        ::operator delete(block);
}

}  // namespace detail

using namespace detail;

// --- Allocator and errors ---------------------------------------------------

void SetUserAllocator(AllocFunc alloc, FreeFunc free, void* object) {
    LogCall("SetUserAllocator");
    Options& options = TheOptions();
    // KitFree uses whichever free function is set at the time of the call, so the pair should be
    // changed only while no kit block is alive.
    options.alloc = alloc;
    options.free = free;
    options.allocObject = object;
}

void SetErrorCallback(ErrorCallback callback) {
    TheOptions().errorCallback = callback;
}

const char* GetErrorMessage(const char* errorId, uint32_t, uint32_t) {
    return errorId ? errorId : "";
}

// --- Initialisation ---------------------------------------------------------

namespace {

// Compares raw bytes, so any padding counts, and floats match by their bits: 0.0 and -0.0 differ.
bool SameSettings(const KitSettings& a, const KitSettings& b) {
    return std::memcmp(&a, &b, sizeof(KitSettings)) == 0;
}

// Zero means an unsupported layout. Initialize relies on that to refuse, for example, 4 channels
// before an output is opened, even where a real device would be used.
ALCint LoopbackChannels(int32_t channels) {
    switch (channels) {
        case 1: return ALC_MONO_SOFT;
        case 2: return ALC_STEREO_SOFT;
        case 6: return ALC_5POINT1_SOFT;
        default: return 0;
    }
}

// An unset variable and an empty one give the same empty string.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Tries the default device first, unless the mix is wanted in memory or no output exists, and
// falls back to a loopback device. Success leaves device and context set, with loopback telling
// which path was taken; failure leaves no device open.
bool OpenOutput(Kit& kit) {
    ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, LoopbackChannels(kit.channels),
                           ALC_FORMAT_TYPE_SOFT,     ALC_FLOAT_SOFT,
                           ALC_FREQUENCY,            kit.samplingRate,
                           ALC_HRTF_SOFT,            ALC_FALSE,
                           ALC_MAX_AUXILIARY_SENDS,  kMaxBuses - 1,
                           0};
    // OpenAL Soft tries each of its back ends in turn for the default device,
    // and every one that finds nothing prints its errors: where the machine
    // has no output there is nothing to try. A recording needs the mix in
    // memory.
    if (!TheOptions().headless && !RecordingWanted() && testing::HasOutput()) {
        kit.device = alcOpenDevice(nullptr);
        if (kit.device) {
            // Skipping four entries drops the channel and sample type pairs, which describe a
            // loopback buffer, and starts the list at the frequency pair.
            kit.context = alcCreateContext(kit.device, attributes + 4);
            if (kit.context) return true;
            alcCloseDevice(kit.device);
            kit.device = nullptr;
        }
    }
    // No device: mix into memory on the audio clock.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    // The render function is kept in the kit because ExecuteMain pulls each step's samples through
    // it.
    kit.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !kit.render) return false;
    kit.device = openLoopback(nullptr);
    if (!kit.device) return false;
    // The whole list is passed here, since a loopback device has to be told the format it renders.
    // The float type matches the element type of mixBuffer.
    kit.context = alcCreateContext(kit.device, attributes);
    if (!kit.context) {
        alcCloseDevice(kit.device);
        kit.device = nullptr;
        return false;
    }
    kit.loopback = true;
    return true;
}

}  // namespace

bool Initialize(const InitConfig& config) {
    LogCall("Initialize");
    Kit& kit = TheKit();
    if (kit.initialized) {
        ReportError("E-INIT: the kit is initialised already");
        return false;
    }
    const KitSettings& settings = config.settings;
    // The caller supplies the settings twice, and both copies must agree byte for byte as well as
    // carry the expected header version.
    if (settings.headerVersion != kHeaderVersion || !SameSettings(settings, config.confirm)) {
        ReportError("E-INIT: settings of another header version");
        return false;
    }
    const float frequency = settings.core.serverFrequency;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // The other two frequencies must equal this one exactly.
    if (!(frequency > 0.0f) || settings.output.serverFrequency != frequency ||
        settings.decoderMixer.serverFrequency != frequency) {
        ReportError("E-INIT: the server frequencies differ");
        return false;
    }
    if (!LoopbackChannels(settings.output.outputChannels) || settings.output.outputSamplingRate <= 0 ||
        settings.output.numBuses <= 0 || settings.output.numBuses > kMaxBuses ||
        settings.core.maxCategories <= 0 || settings.core.maxCategories > kMaxCategories) {
        ReportError("E-INIT: unsupported output or limits");
        return false;
    }

    // Starts from a blank state once the settings have been accepted; a refused call has not
    // touched the kit up to this point.
    kit = Kit{};
    kit.config = config;
    kit.channels = settings.output.outputChannels;
    kit.samplingRate = settings.output.outputSamplingRate;
    // Adding a half before the cast rounds to the nearest frame: 48000 Hz at 60 steps gives 800,
    // and 22050 Hz at 60 gives 367.5, which becomes 368.
    kit.framesPerStep = int32_t(float(kit.samplingRate) / frequency + 0.5f);
    if (!OpenOutput(kit)) {
        ReportError("E-INIT: no audio output");
        kit = Kit{};
        return false;
    }
    // OpenAL calls act on the current context, so this has to come before the distance model and
    // listener settings below.
    alcMakeContextCurrent(kit.context);
    // Full volume within the minimum distance, silent from the maximum on.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    // Game units are centimetres (for the Doppler shift and the reverb's air).
    alListenerf(AL_METERS_PER_UNIT, 0.01f);
    // Holds one step of interleaved samples; 800 frames in stereo need 1600 floats. The render
    // call writes framesPerStep frames here, so the two must change together.
    kit.mixBuffer.resize(size_t(kit.framesPerStep) * size_t(kit.channels));
    // The main bus is heard; effect buses wait for their level.
    kit.busLevels[0] = 1.0f;
    for (float& volume : kit.categoryVolumes) volume = 1.0f;
    kit.initialized = true;
    // A real device mixes out of the program's reach, so there is a mix to record only on the
    // loopback path, which OpenOutput takes whenever a recording is wanted.
    if (kit.loopback) BeginRecordedMix(kit.channels, kit.samplingRate);
    return true;
}

// Playbacks and reverbs go first, while the context is still current and their OpenAL objects can
// be deleted. The context is then released, destroyed and followed by its device, as a device with
// a live context cannot be closed. Calling it on a kit that is not up does nothing beyond the log
// entry.
void Finalize() {
    LogCall("Finalize");
    Kit& kit = TheKit();
    if (!kit.initialized) return;
    RetireWhere([](const Playback&, const void*) { return true; }, nullptr);
    DestroyBusReverbs();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(kit.context);
    alcCloseDevice(kit.device);
    kit = Kit{};
}

bool IsInitialized() {
    return TheKit().initialized;
}

// One server step. On loopback it renders a fixed number of frames, so the audio clock advances
// with the number of calls and not with real time. On a real device the mixer runs by itself and
// the step merely retires playbacks.
void ExecuteMain() {
    LogCall("ExecuteMain");
    Kit& kit = TheKit();
    if (!kit.initialized) return;
    if (kit.loopback) {
        kit.render(kit.device, kit.mixBuffer.data(), kit.framesPerStep);
        // Counts frames, not single samples: 60 steps of 800 frames make 48000, one second at
        // 48000 Hz, whatever the channel count.
        kit.clock += uint64_t(kit.framesPerStep);
        Options& options = TheOptions();
        if (options.capture) options.captured.insert(options.captured.end(), kit.mixBuffer.begin(), kit.mixBuffer.end());
        RecordMix(kit.mixBuffer.data(), kit.framesPerStep);
    }
    // Comes after rendering so that a playback that ended within this step can be collected in the
    // same call.
    RetireEnded();
}

// --- Global settings --------------------------------------------------------

bool RegisterAcf(const void* data, uint32_t size) {
    LogCall("RegisterAcf");
    Kit& kit = TheKit();
    if (!kit.initialized) return false;
    // Read into a local object first, so refused data leaves the settings registered earlier
    // untouched.
    AcfDescription acf;
    std::string error;
    if (!ReadAcfDescription(data, size, acf, error)) {
        ReportError("E-ACF: global settings refused: " + error);
        return false;
    }
    kit.acf = std::move(acf);
    kit.acfRegistered = true;
    kit.settingEffects.clear();
    // Builds settingEffects in the same order as acf.busSettings, so that one index from
    // FindSetting serves both. Any change to one list has to be made to the other.
    for (const BusSettingDescription& setting : kit.acf.busSettings) {
        std::vector<DspBusEffect> effects;
        for (const EffectDescription& effect : setting.effects) {
            DspBusEffect entry{effect.bus, effect.kind, {}};
            std::memcpy(entry.parameters, effect.parameters, sizeof(entry.parameters));
            effects.push_back(entry);
        }
        kit.settingEffects.push_back(std::move(effects));
    }
    // Resetting first means a category absent from the new settings returns to full volume and
    // does not keep an older value.
    for (float& volume : kit.categoryVolumes) volume = 1.0f;
    for (const CategoryDescription& category : kit.acf.categories) {
        // The reader accepts ids up to 31, but the kit may be configured for fewer categories;
        // volumes beyond that limit are not applied.
        if (category.id < kit.config.settings.core.maxCategories) kit.categoryVolumes[category.id] = category.volume;
    }
    return true;
}

void UnregisterAcf() {
    LogCall("UnregisterAcf");
    Kit& kit = TheKit();
    DestroyBusReverbs();
    // The index refers to acf.busSettings, which is emptied below, so it has to be dropped along
    // with it.
    kit.attachedSetting = -1;
    kit.busEffects.clear();
    kit.acf = {};
    kit.settingEffects.clear();
    kit.acfRegistered = false;
}

int32_t GetNumDspBusSettings() {
    Kit& kit = TheKit();
    return kit.acfRegistered ? int32_t(kit.acf.busSettings.size()) : 0;
}

// The pointer belongs to the registered settings and ends with them, so a caller that needs the
// name after another RegisterAcf, UnregisterAcf or Finalize must copy it. An empty name is
// reported as null.
const char* GetDspBusSettingName(int32_t index) {
    Kit& kit = TheKit();
    if (index < 0 || index >= GetNumDspBusSettings()) return nullptr;
    const std::string& name = kit.acf.busSettings[size_t(index)].name;
    return name.empty() ? nullptr : name.c_str();
}

namespace {

// Reads the little-endian float at byte 4 * index of the parameter block and forces it into
// low..high: a decay time of 30 becomes 20. Infinities are clamped as well, while NaN, which
// clamping would let through, gives the fallback.
float ParameterFloat(const uint8_t* parameters, int index, float low, float high, float fallback) {
    const uint8_t* p = parameters + 4 * index;
    const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float value;
    std::memcpy(&value, &word, 4);
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// The parameter block onto the mixer's reverb, each value within its range.
void LoadReverb(ALuint reverb, const uint8_t parameters[32]) {
    // The fallbacks are the EFX defaults. A value outside its EFX range would be refused with an
    // error and leave the previous one in force, hence the clamping on every line.
    alEffectf(reverb, AL_REVERB_DECAY_TIME, ParameterFloat(parameters, 0, 0.1f, 20.0f, 1.49f));
    alEffectf(reverb, AL_REVERB_DENSITY, ParameterFloat(parameters, 1, 0.0f, 1.0f, 1.0f));
    alEffectf(reverb, AL_REVERB_DIFFUSION, ParameterFloat(parameters, 2, 0.0f, 1.0f, 1.0f));
    alEffectf(reverb, AL_REVERB_GAIN, ParameterFloat(parameters, 3, 0.0f, 1.0f, 0.32f));
    // The mixer's shelf filters need a gain above zero.
    alEffectf(reverb, AL_REVERB_GAINHF, ParameterFloat(parameters, 4, 0.001f, 1.0f, 0.89f));
    alEffectf(reverb, AL_REVERB_DECAY_HFRATIO, ParameterFloat(parameters, 5, 0.1f, 2.0f, 0.83f));
    alEffectf(reverb, AL_REVERB_REFLECTIONS_GAIN, ParameterFloat(parameters, 6, 0.0f, 3.16f, 0.05f));
    alEffectf(reverb, AL_REVERB_LATE_REVERB_GAIN, ParameterFloat(parameters, 7, 0.0f, 10.0f, 1.26f));
}

// A silent bus has no reverb mixed at all; otherwise its slot holds the
// reverb (set again so that it takes changed parameters) at the bus level.
void ApplyBusLevel(int32_t bus) {
    Kit& kit = TheKit();
    const ALuint slot = kit.busSlot[bus];
    // A bus without a slot keeps its level in busLevels, and CreateBusReverbs applies it when a
    // reverb appears.
    if (!slot) return;
    // The reverb never meets a gain of zero: the mixer's filters refuse it.
    const float level = std::clamp(kit.busLevels[bus], 0.0f, 1.0f);
    // The order differs between the branches on purpose. Going up, the gain is raised before the
    // reverb is put in; going down, the reverb is taken out before the gain drops to zero.
    if (level > 0.0f) {
        alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, level);
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(kit.busReverb[bus]));
    } else {
        alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alAuxiliaryEffectSlotf(slot, AL_EFFECTSLOT_GAIN, 0.0f);
    }
}

// The first match wins if two settings share a name. Null and empty names find nothing, so a
// setting without a name cannot be attached.
int32_t FindSetting(const char* name) {
    if (!name || !*name) return -1;
    for (int32_t i = 0; i < GetNumDspBusSettings(); ++i)
        if (TheKit().acf.busSettings[size_t(i)].name == name) return i;
    return -1;
}
}  // namespace

bool AttachDspBusSetting(const char* name) {
    LogCall("AttachDspBusSetting");
    Kit& kit = TheKit();
    // Looked up before anything is torn down, so an unknown name leaves the current setting
    // attached.
    int32_t index = FindSetting(name);
    if (index < 0) {
        ReportError(std::string("E-DSP: no DSP bus setting ") + (name ? name : "(null)"));
        return false;
    }
    // The old reverbs must go first, because CreateBusReverbs skips a bus that already has one.
    DestroyBusReverbs();
    kit.attachedSetting = index;
    // A copy, so SetBusEffectParameters changes the attached effects while the registered ones
    // stay as read. Attaching the same setting again brings the original parameters back.
    kit.busEffects = kit.settingEffects[size_t(index)];
    CreateBusReverbs();
    return true;
}

void DetachDspBusSetting() {
    LogCall("DetachDspBusSetting");
    Kit& kit = TheKit();
    // Bus levels are kept, so a setting attached later starts at the levels set before.
    DestroyBusReverbs();
    kit.attachedSetting = -1;
    kit.busEffects.clear();
}

bool GetDspBusSettingInfo(const char* name, DspBusSettingInfo* info) {
    int32_t index = FindSetting(name);
    if (index < 0 || !info) return false;
    // Describes the registered parameters, not later changes to the attached copy. The pointers
    // handed out are borrowed and last until the settings are replaced or removed.
    const std::vector<DspBusEffect>& effects = TheKit().settingEffects[size_t(index)];
    info->name = TheKit().acf.busSettings[size_t(index)].name.c_str();
    info->numEffects = int32_t(effects.size());
    info->effects = effects.data();
    return true;
}

void SetBusVolume(int32_t bus, float level) {
    LogCall("SetBusVolume");
    Kit& kit = TheKit();
    if (bus < 0 || bus >= kit.config.settings.output.numBuses) return;
    // Stored as given and clamped only when applied to the slot: a level of 1.5 plays at 1.0, yet
    // GetBusVolume returns 1.5.
    kit.busLevels[bus] = level;
    ApplyBusLevel(bus);
}

void SetBusEffectParameters(int32_t bus, int32_t kind, const uint8_t parameters[32]) {
    LogCall("SetBusEffectParameters");
    Kit& kit = TheKit();
    for (DspBusEffect& effect : kit.busEffects) {
        // Nothing happens unless the attached setting has an effect of this kind on this bus.
        // Matching first also keeps the busReverb index below in range, because the reader admits
        // buses 0 to 7 only.
        if (effect.bus != bus || effect.kind != kind) continue;
        std::memcpy(effect.parameters, parameters, sizeof(effect.parameters));
        if (kind == kEffectKindReverb && kit.busReverb[bus]) {
            LoadReverb(kit.busReverb[bus], effect.parameters);
            // An effect slot works on its own copy of the parameters, so a changed reverb is not
            // heard until it is loaded into the slot again.
            ApplyBusLevel(bus);
        }
    }
}

float GetCategoryVolume(int32_t categoryId) {
    Kit& kit = TheKit();
    if (categoryId < 0 || categoryId >= kMaxCategories) return 0.0f;
    return kit.categoryVolumes[categoryId];
}

void SetCategoryVolume(int32_t categoryId, float volume) {
    LogCall("SetCategoryVolume");
    Kit& kit = TheKit();
    if (!kit.initialized || categoryId < 0 || categoryId >= kit.config.settings.core.maxCategories) return;
    // Negative volumes become zero; values above 1 are kept.
    kit.categoryVolumes[categoryId] = volume < 0.0f ? 0.0f : volume;
    for (const Playback& playback : kit.playbacks)
        if (playback.category == categoryId) ApplyPlayback(playback);
}

// --- Streaming bandwidth manager and voices ---------------------------------

// Wave data is decoded whole when a sheet loads, so the bandwidth manager
// only has to exist.
int32_t CreateDbas(const DbasConfig& config) {
    LogCall("CreateDbas");
    Kit& kit = TheKit();
    if (!kit.initialized || config.maxStreams <= 0 || config.maxBps <= 0) return -1;
    ++kit.dbasCount;
    // The id is the caller's own identifier handed back, not a generated one; -1 marks a refusal.
    return config.identifier;
}

void DestroyDbas(int32_t id) {
    LogCall("DestroyDbas");
    Kit& kit = TheKit();
    if (id >= 0 && kit.dbasCount > 0) --kit.dbasCount;
}

// The list voices names every source of the pool for clean-up, while free is a stack of those not
// in use.
struct VoicePool {
    std::vector<ALuint> voices;
    std::vector<ALuint> free;
};

VoicePool* CreateStandardVoicePool(const StandardVoicePoolConfig& config) {
    LogCall("CreateStandardVoicePool");
    Kit& kit = TheKit();
    // One pool exists at a time; a second request returns null until the first is destroyed.
    if (!kit.initialized || kit.voicePool || config.numVoices <= 0 || config.maxChannels <= 0) return nullptr;
    VoicePool* pool = KitNew<VoicePool>();
    if (!pool) return nullptr;
    pool->voices.resize(size_t(config.numVoices));
    alGenSources(config.numVoices, pool->voices.data());
    if (alGetError() != AL_NO_ERROR) {
        ReportError("E-VOICE: the mixer refused the voices");
        KitDelete(pool);
        return nullptr;
    }
    // Filled backwards because TakeVoice takes from the end: voices 1, 2, 3 are stored as 3, 2, 1,
    // so voice 1 is handed out first.
    pool->free.assign(pool->voices.rbegin(), pool->voices.rend());
    kit.voicePool = pool;
    return pool;
}

void DestroyVoicePool(VoicePool* pool) {
    LogCall("DestroyVoicePool");
    Kit& kit = TheKit();
    if (!pool) return;
    // Playbacks lose their voices with the pool.
    RetireWhere([](const Playback& playback, const void*) { return playback.voice != 0; }, nullptr);
    // Has to follow the retiring above, so that no playback is left holding the name of a deleted
    // source.
    alDeleteSources(ALsizei(pool->voices.size()), pool->voices.data());
    if (kit.voicePool == pool) kit.voicePool = nullptr;
    KitDelete(pool);
}

namespace detail {

// Gives each effect bus of the attached setting at most one reverb, taken from the first reverb
// entry for that bus. Bus 0 is the main bus and gets none, and buses beyond the configured number
// are skipped. A failure on one bus is reported and the loop goes on with the next.
void CreateBusReverbs() {
    Kit& kit = TheKit();
    for (const DspBusEffect& effect : kit.busEffects) {
        const int32_t bus = effect.bus;
        if (effect.kind != kEffectKindReverb || bus <= 0 || bus >= kit.config.settings.output.numBuses ||
            kit.busReverb[bus])
            continue;
        ALuint reverb = 0, slot = 0;
        alGenEffects(1, &reverb);
        alEffecti(reverb, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        LoadReverb(reverb, effect.parameters);
        alGenAuxiliaryEffectSlots(1, &slot);
        // One check covers all the calls above, since OpenAL holds on to the first error until it
        // is read.
        if (alGetError() != AL_NO_ERROR) {
            ReportError("E-DSP: the mixer has no reverb");
            alDeleteAuxiliaryEffectSlots(1, &slot);
            alDeleteEffects(1, &reverb);
            continue;
        }
        kit.busReverb[bus] = reverb;
        kit.busSlot[bus] = slot;
        ApplyBusLevel(bus);
    }
    // Existing playbacks are applied again now that the slots have changed; without this, sounds
    // already playing would not follow the new setting.
    for (const Playback& playback : kit.playbacks) ApplyPlayback(playback);
}

// May be called with no reverbs present, as absent slots are skipped. It goes through every voice
// of the pool, idle ones included, and clears all seven sends, the number OpenOutput asks for.
void DestroyBusReverbs() {
    Kit& kit = TheKit();
    // A slot that a voice still sends to cannot go.
    if (kit.voicePool) {
        for (ALuint voice : kit.voicePool->voices)
            for (ALint send = 0; send < kMaxBuses - 1; ++send)
                alSource3i(voice, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, send, AL_FILTER_NULL);
    }
    for (int32_t bus = 0; bus < kMaxBuses; ++bus) {
        if (kit.busSlot[bus]) alDeleteAuxiliaryEffectSlots(1, &kit.busSlot[bus]);
        if (kit.busReverb[bus]) alDeleteEffects(1, &kit.busReverb[bus]);
        kit.busSlot[bus] = kit.busReverb[bus] = 0;
    }
    // Discards any error raised here, such as one for a send the device did not grant, so that the
    // next alGetError check does not blame its own calls for it.
    alGetError();
}

// Returns 0 when there is no pool or every voice is taken; the caller has to treat 0 as no voice.
ALuint TakeVoice() {
    VoicePool* pool = TheKit().voicePool;
    if (!pool || pool->free.empty()) return 0;
    ALuint voice = pool->free.back();
    pool->free.pop_back();
    return voice;
}

void ReturnVoice(ALuint voice) {
    VoicePool* pool = TheKit().voicePool;
    if (!pool || !voice) return;
    // The source is stopped first because OpenAL refuses to change the buffer of one that is
    // playing. Detaching the buffer lets it be deleted while the voice waits in the pool.
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, 0);
    pool->free.push_back(voice);
}

}  // namespace detail

// --- Testing ----------------------------------------------------------------

namespace testing {

void SetHeadless(bool headless) {
    TheOptions().headless = headless;
}

void SetCapture(bool capture) {
    TheOptions().capture = capture;
    // Switching capture off also throws away samples not yet taken, so TakeMixedSamples has to
    // come first.
    if (!capture) TheOptions().captured.clear();
}

std::vector<float> TakeMixedSamples() {
    // Hands over the samples and leaves the store empty, so each call returns what was mixed since
    // the last one.
    return std::exchange(TheOptions().captured, {});
}

int32_t GetOutputChannels() {
    return TheKit().channels;
}

int32_t GetOutputSamplingRate() {
    return TheKit().samplingRate;
}

// The sound server's folder is found as its client library finds it.
bool HasOutput() {
    std::string pulseRuntime = Variable("PULSE_RUNTIME_PATH");
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    // An explicit runtime path wins. Otherwise the folder is derived, so an XDG_RUNTIME_DIR of
    // "/run/user/1000" gives "/run/user/1000/pulse".
    if (pulseRuntime.empty() && !runtime.empty()) pulseRuntime = runtime + "/pulse";
    return HasOutput({"/dev", pulseRuntime, Variable("PULSE_SERVER")});
}

bool HasOutput(const OutputPlaces& places) {
    // A named server counts as an output without being contacted, so opening the device can still
    // fail; OpenOutput then falls back to loopback.
    if (!places.server.empty()) return true;
    if (!places.pulseRuntime.empty() && Exists(places.pulseRuntime + "/native")) return true;
    if (Exists(places.devices + "/dsp")) return true;
    DIR* sound = opendir((places.devices + "/snd").c_str());
    if (sound == nullptr) return false;
    bool playback = false;
    // ALSA's playback devices are "pcmC<card>D<device>p"; capture ones end in 'c'.
    while (const dirent* entry = readdir(sound)) {
        const std::string name = entry->d_name;
        // "pcmC0D0p" counts, "pcmC0D0c" is a capture device, and "controlC0" fails the prefix
        // test. The prefix also guarantees that back() has a character to read.
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') playback = true;
    }
    closedir(sound);
    return playback;
}

bool IsLoopback() {
    return TheKit().loopback;
}

uint64_t GetAudioClock() {
    return TheKit().clock;
}

void SetCallLog(bool enabled) {
    TheOptions().callLog = enabled;
    // Turning the log off drops the calls gathered so far, so they must be taken before that.
    if (!enabled) TheOptions().calls.clear();
}

std::vector<std::string> TakeCallLog() {
    return std::exchange(TheOptions().calls, {});
}

LiveObjects GetLiveObjects() {
    Kit& kit = TheKit();
    // Filled by position, so the order here has to follow the field order of LiveObjects.
    return {kit.initialized, kit.acfRegistered, kit.dbasCount, kit.voicePool ? 1 : 0, kit.players, kit.listeners,
            kit.sources, kit.acbs, int32_t(kit.playbacks.size()), TheOptions().liveBlocks};
}

const char* GetAttachedDspBusSetting() {
    Kit& kit = TheKit();
    return kit.attachedSetting < 0 ? nullptr : kit.acf.busSettings[size_t(kit.attachedSetting)].name.c_str();
}

float GetBusVolume(int32_t bus) {
    return bus >= 0 && bus < kMaxBuses ? TheKit().busLevels[bus] : 0.0f;
}

bool GetBusEffectParameters(int32_t bus, int32_t kind, uint8_t out[32]) {
    // Reads the attached copy, so it shows changes made through SetBusEffectParameters. Where
    // nothing matches, out is left unwritten.
    for (const DspBusEffect& effect : TheKit().busEffects) {
        if (effect.bus == bus && effect.kind == kind) {
            std::memcpy(out, effect.parameters, sizeof(effect.parameters));
            return true;
        }
    }
    return false;
}

}  // namespace testing

}  // namespace platform::audio
