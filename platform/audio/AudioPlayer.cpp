// Cue sheets with their decoded waves, the 3D listener and sources, players
// and playbacks.
#define AL_ALEXT_PROTOTYPES
#include <AL/efx.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "audio/AudioKitState.h"
#include "win32/Win32Path.h"

namespace platform::audio {

using namespace detail;

// --- Cue sheets -------------------------------------------------------------

struct Acb {
    // Ties a cue's description to the mixer buffer it plays. Cues naming the same wave hold the
    // same buffer name, so a cue does not own its buffer; the sheet's buffer list does.
    struct Cue {
        CueDescription description;
        ALuint buffer = 0;  // 0: the wave is missing; the cue plays silence that ends at once
    };
    // Not changed once LoadAcbData has returned, so the cue pointers from FindIndex and the name
    // pointers handed out in CueInfo hold until ReleaseAcb.
    std::vector<Cue> cues;
    // Each decoded buffer once, however many cues share it, so that ReleaseAcb deletes none twice.
    std::vector<ALuint> buffers;

    // Matches the index the cue carries in its description, not its place in the vector. With
    // duplicate indices the first cue wins; an unknown index gives null.
    const Cue* FindIndex(int32_t index) const {
        for (const Cue& cue : cues)
            if (cue.description.index == index) return &cue;
        return nullptr;
    }
};

namespace detail {

// Reads the file in chunks into one growing interleaved buffer, then trims it to what arrived. On
// failure the wave is left empty and error holds the reason; on success error is not touched.
bool DecodeWaveFile(const std::string& hostPath, DecodedWave& wave, std::string& error) {
    wave = {};
    SF_INFO info{};
    SNDFILE* file = sf_open(hostPath.c_str(), SFM_READ, &info);
    if (!file) {
        error = "wave file unreadable";
        return false;
    }
    // The header's frame count is only a claim: the samples grow with what
    // decodes, a chunk at a time, so a small file cannot ask for much memory.
    // A wave of over ten minutes is no sound effect, cue or voice of this game,
    // and the voices play at most 96000 Hz: together they bound what a small
    // compressed file may decode to.
    const sf_count_t maxFrames = sf_count_t(info.samplerate) * 600;
    // Checked before any sample memory is taken. Only mono and stereo pass, which is what lets
    // DecodeWave choose between just two mixer formats.
    bool usable = (info.channels == 1 || info.channels == 2) && info.samplerate > 0 && info.samplerate <= 96000;
    if (usable) {
        constexpr sf_count_t kChunkFrames = 16384;
        const size_t channels = size_t(info.channels);
        sf_count_t frames = 0;
        for (;;) {
            // The limit is overrun by one frame on purpose, to tell a wave of exactly ten minutes
            // from a longer one. At 48000 Hz maxFrames is 28800000: a longer file reaches 28800001
            // frames, want becomes 0, the loop ends and the length test below refuses it.
            const sf_count_t want = std::min(kChunkFrames, maxFrames + 1 - frames);
            if (want <= 0) break;
            wave.samples.resize(size_t(frames + want) * channels);
            // The offset and the sizes count samples, while want and got count frames; a stereo
            // frame is two samples.
            const sf_count_t got = sf_readf_short(file, wave.samples.data() + size_t(frames) * channels, want);
            if (got <= 0) break;
            frames += got;
        }
        // The last chunk was sized for want frames but may have brought fewer, or none, so the
        // unfilled tail is cut off.
        wave.samples.resize(size_t(frames) * channels);
        usable = frames > 0 && frames <= maxFrames;
    }
    // Closed before the verdict is looked at, so both outcomes release the file.
    sf_close(file);
    if (!usable) {
        wave = {};
        error = "wave data unusable";
        return false;
    }
    wave.channels = info.channels;
    wave.samplingRate = info.samplerate;
    return true;
}

}  // namespace detail

namespace {

// Decodes one wave file of the bank into a mixer buffer; 0 when it cannot.
ALuint DecodeWave(const std::string& awbPath, const std::string& wave) {
    win32::MappedPath path = win32::MapPath(awbPath + "/" + wave);
    if (path.kind != win32::MappedPath::Kind::File) {
        ReportError("E-WAVE: wave file missing: " + wave);
        return 0;
    }
    DecodedWave decoded;
    std::string error;
    if (!DecodeWaveFile(path.host, decoded, error)) {
        ReportError("E-WAVE: " + error + ": " + wave);
        return 0;
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // The mixer copies the samples during this call, so the decoded wave may go out of scope on
    // return.
    alBufferData(buffer, decoded.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, decoded.samples.data(),
                 ALsizei(decoded.samples.size() * sizeof(int16_t)), decoded.samplingRate);
    // One check covers both calls above, as the mixer keeps its first error until it is read.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        ReportError("E-WAVE: wave data unusable: " + wave);
        return 0;
    }
    return buffer;
}

// Rounds up to a multiple of the alignment, which must be a power of two for the mask to work.
// With alignment 8, 0x1003 becomes 0x100A & ~7 = 0x1008, and 0x1008 stays as it is.
uintptr_t AlignUp(uintptr_t value, uintptr_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

namespace {

// As the kit does, the work area is sized from the sheet itself: a record
// per cue beside the sheet's own. Bytes that are no sheet need no cues.
int32_t AcbWorkSize(const CueSheetDescription& sheet) {
    // The extra alignof(Acb) pays for the bytes LoadAcbData may skip to align the object: at most
    // alignof(Acb) - 1, so the Acb still fits when work starts at any address.
    return int32_t(sizeof(Acb) + alignof(Acb) + sheet.cues.size() * sizeof(Acb::Cue));
}

}  // namespace

int32_t CalculateAcbWorkSize(const void* data, uint32_t size, const char*) {
    CueSheetDescription sheet;
    std::string error;
    // Unreadable data is not reported here: it is sized as a sheet without cues, and LoadAcbData
    // reports the refusal when it reads the same bytes.
    if (data == nullptr || !ReadCueSheetDescription(data, size, sheet, error)) sheet = {};
    return AcbWorkSize(sheet);
}

// Checks the work area, reads the sheet, builds the Acb inside the work area, then decodes each
// distinct wave. A missing or bad wave does not fail the load; its cues just get buffer 0.
Acb* LoadAcbData(const void* data, uint32_t size, void*, const char* awbPath, void* work, int32_t workSize) {
    LogCall("LoadAcbData");
    Kit& kit = TheKit();
    if (!kit.initialized) return nullptr;
    // The smallest size any sheet needs, tested before the data is read; the exact size can only
    // be tested once the number of cues is known.
    if (!work || workSize < int32_t(sizeof(Acb) + alignof(Acb))) {
        ReportError("E-ACB: work area too small");
        return nullptr;
    }
    CueSheetDescription sheet;
    std::string error;
    if (!ReadCueSheetDescription(data, size, sheet, error)) {
        ReportError("E-ACB: cue sheet refused: " + error);
        return nullptr;
    }
    if (workSize < AcbWorkSize(sheet)) {
        ReportError("E-ACB: work area too small");
        return nullptr;
    }
    void* at = reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(work), alignof(Acb)));
    // Built in the caller's memory, so that memory must stay in place until ReleaseAcb, and the
    // pointer returned may differ from work.
    Acb* acb = new (at) Acb;
    const std::string bank = awbPath ? awbPath : "";
    // Cues that share a wave share its buffer; a sheet may hold tens of
    // thousands of cues, so the decoded waves are found by name.
    std::unordered_map<std::string, ALuint> decoded;
    acb->cues.reserve(sheet.cues.size());
    for (CueDescription& description : sheet.cues) {
        Acb::Cue cue;
        // The description is moved out of the sheet, so from here on the wave name has to be read
        // from cue.description.
        cue.description = std::move(description);
        if (!bank.empty()) {
            const auto found = decoded.find(cue.description.wave);
            if (found != decoded.end()) {
                cue.buffer = found->second;
            } else {
                cue.buffer = DecodeWave(bank, cue.description.wave);
                // Only waves that decoded are remembered. A wave that failed is tried and reported
                // again for each further cue that names it.
                if (cue.buffer) {
                    acb->buffers.push_back(cue.buffer);
                    decoded.emplace(cue.description.wave, cue.buffer);
                }
            }
        }
        acb->cues.push_back(std::move(cue));
    }
    ++kit.acbs;
    return acb;
}

void ReleaseAcb(Acb* acb) {
    LogCall("ReleaseAcb");
    if (!acb) return;
    Kit& kit = TheKit();
    // Must come before the buffers are deleted: the mixer refuses to delete a buffer that a voice
    // still has attached. It also leaves no playback pointing at the sheet.
    RetireWhere([](const Playback& playback, const void* what) { return playback.acb == what; }, acb);
    if (!acb->buffers.empty()) alDeleteBuffers(ALsizei(acb->buffers.size()), acb->buffers.data());
    // Only the destructor runs; the memory is the caller's work area and is left for the caller to
    // free.
    acb->~Acb();
    --kit.acbs;
}

int32_t AcbGetNumCues(const Acb* acb) {
    return acb ? int32_t(acb->cues.size()) : 0;
}

// Returns the index the cue carries, ready for PlayerSetCueIndex, not its position in the sheet.
// The first cue of that name wins; -1 when there is none.
int32_t AcbGetCueIndexByName(const Acb* acb, const char* name) {
    if (!acb || !name) return -1;
    for (const Acb::Cue& cue : acb->cues)
        if (cue.description.name == name) return cue.description.index;
    return -1;
}

bool AcbGetCueInfoByIndex(const Acb* acb, int32_t index, CueInfo* info) {
    const Acb::Cue* cue = acb ? acb->FindIndex(index) : nullptr;
    if (!cue || !info) return false;
    // Points into the sheet's own string and is valid until ReleaseAcb.
    info->name = cue->description.name.c_str();
    info->index = cue->description.index;
    info->lengthMs = cue->description.lengthMs;
    info->category = cue->description.category;
    return true;
}

// --- 3D listener and sources ------------------------------------------------

struct Listener {
    AudioVector position{0, 0, 0};
    // Looks along the game's forward axis. In left-handed coordinates ToMixer turns it into (0, 0,
    // -1), the mixer's own default front.
    AudioVector front{0, 0, 1};
    AudioVector top{0, 1, 0};
    float distanceFactor = 1.0f;
    float focusLevel = 0.0f;
};

// The setters only store values here. Voices get them when ApplyPlayback runs for a playback
// placed by this source, at its start or through SourceUpdate, ListenerUpdate or a player update.
struct Source {
    AudioVector position{0, 0, 0};
    AudioVector direction{0, 0, 0};
    AudioVector velocity{0, 0, 0};
    // Both cone angles at 360 degrees cover every direction, so a source is not directional until
    // a cone is set.
    float innerAngle = 360.0f;
    float outerAngle = 360.0f;
    float outsideVolume = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
};

namespace {

// The first listener created takes this place, and each ListenerUpdate hands it to the listener
// updated. It is null when that listener is destroyed, even if others exist.
Listener* g_listener = nullptr;  // the one whose values the mixer hears with

// The mixer is right-handed; the game's left-handed z is mirrored.
void ToMixer(const AudioVector& v, ALfloat out[3]) {
    const bool leftHanded = TheKit().config.settings.core.coordinateSystem == 1;
    out[0] = v.x;
    out[1] = v.y;
    // Positions, directions, velocities and the listener's axes all have to pass through here;
    // mirroring some and not others would swap sides or reverse motion. A game point (1, 2, 3)
    // becomes (1, 2, -3).
    out[2] = leftHanded ? -v.z : v.z;
}

float DistanceFactor() {
    // A factor of zero or less counts as 1, as does having no listener, so ApplyPlayback can
    // divide by the result.
    return g_listener && g_listener->distanceFactor > 0.0f ? g_listener->distanceFactor : 1.0f;
}

}  // namespace

Listener* CreateListener(const ListenerConfig&) {
    LogCall("CreateListener");
    Kit& kit = TheKit();
    if (!kit.initialized) return nullptr;
    Listener* listener = KitNew<Listener>();
    if (!listener) return nullptr;
    ++kit.listeners;
    if (!g_listener) g_listener = listener;
    return listener;
}

void DestroyListener(Listener* listener) {
    LogCall("DestroyListener");
    if (!listener) return;
    // Clears the pointer before the memory goes, because DistanceFactor reads through it for every
    // 3D playback.
    if (g_listener == listener) g_listener = nullptr;
    --TheKit().listeners;
    KitDelete(listener);
}

void ListenerSetPosition(Listener* listener, const AudioVector& position) {
    LogCall("ListenerSetPosition");
    if (listener) listener->position = position;
}

void ListenerSetOrientation(Listener* listener, const AudioVector& front, const AudioVector& top) {
    LogCall("ListenerSetOrientation");
    if (!listener) return;
    listener->front = front;
    listener->top = top;
}

void ListenerSetDistanceFactor(Listener* listener, float factor) {
    LogCall("ListenerSetDistanceFactor");
    if (listener) listener->distanceFactor = factor;
}

void ListenerSetFocusLevel(Listener* listener, float level) {
    LogCall("ListenerSetFocusLevel");
    if (listener) listener->focusLevel = level;
}

// Hands the stored position and axes to the mixer; until then the listener setters change nothing
// audible.
void ListenerUpdate(Listener* listener) {
    LogCall("ListenerUpdate");
    Kit& kit = TheKit();
    if (!listener || !kit.initialized) return;
    g_listener = listener;
    ALfloat position[3], orientation[6];
    ToMixer(listener->position, position);
    ToMixer(listener->front, orientation);
    // The mixer takes the orientation as six floats, front first and then up.
    ToMixer(listener->top, orientation + 3);
    alListenerfv(AL_POSITION, position);
    alListenerfv(AL_ORIENTATION, orientation);
    // The distance factor scales the source distances of every 3D playback.
    for (const Playback& playback : kit.playbacks)
        if (playback.source) ApplyPlayback(playback);
}

Source* CreateSource(const SourceConfig&) {
    LogCall("CreateSource");
    Kit& kit = TheKit();
    if (!kit.initialized) return nullptr;
    Source* source = KitNew<Source>();
    if (source) ++kit.sources;
    return source;
}

void DestroySource(Source* source) {
    LogCall("DestroySource");
    if (!source) return;
    // Playbacks placed by it keep playing where they are.
    for (Playback& playback : TheKit().playbacks)
        if (playback.source == source) playback.source = nullptr;
    // By now no playback refers to the source, so later updates cannot read it after it is freed.
    --TheKit().sources;
    KitDelete(source);
}

void SourceResetParameters(Source* source) {
    LogCall("SourceResetParameters");
    // Back to the defaults of the struct, position included; voices hear of it at the next
    // SourceUpdate.
    if (source) *source = Source{};
}

void SourceSetPosition(Source* source, const AudioVector& position) {
    LogCall("SourceSetPosition");
    if (source) source->position = position;
}

void SourceSetOrientation(Source* source, const AudioVector& direction) {
    LogCall("SourceSetOrientation");
    if (source) source->direction = direction;
}

void SourceSetVelocity(Source* source, const AudioVector& velocity) {
    LogCall("SourceSetVelocity");
    if (source) source->velocity = velocity;
}

void SourceSetConeParameter(Source* source, float innerAngle, float outerAngle, float outsideVolume) {
    LogCall("SourceSetConeParameter");
    if (!source) return;
    source->innerAngle = innerAngle;
    source->outerAngle = outerAngle;
    source->outsideVolume = outsideVolume;
}

void SourceSetMinMaxDistance(Source* source, float minDistance, float maxDistance) {
    LogCall("SourceSetMinMaxDistance");
    if (!source) return;
    source->minDistance = minDistance;
    source->maxDistance = maxDistance;
}

void SourceUpdate(Source* source) {
    LogCall("SourceUpdate");
    if (!source) return;
    for (const Playback& playback : TheKit().playbacks)
        if (playback.source == source) ApplyPlayback(playback);
}

// --- Players ----------------------------------------------------------------

struct Player {
    const Acb* acb = nullptr;
    int32_t cueIndex = -1;
    // Read when a cue starts: a 3D start takes the player's source, a plain one takes none.
    // Changing it later does not move playbacks already running.
    int32_t panType = kPanPlain;
    int64_t startTimeMs = 0;
    float pitchCents = 0.0f;
    float ratio = 1.0f;
    float volume = 1.0f;
    Listener* listener = nullptr;
    Source* source = nullptr;
    // Kept on the player as well as applied to its voices, so that a cue started while the player
    // is paused waits.
    bool paused = false;
};

Player* CreatePlayer(const PlayerConfig&) {
    LogCall("CreatePlayer");
    Kit& kit = TheKit();
    if (!kit.initialized) return nullptr;
    Player* player = KitNew<Player>();
    if (player) ++kit.players;
    return player;
}

void DestroyPlayer(Player* player) {
    LogCall("DestroyPlayer");
    if (!player) return;
    // Runs before the player is freed, since ApplyPause reads the pause flag through each
    // playback's player pointer.
    RetireWhere([](const Playback& playback, const void* what) { return playback.player == what; }, player);
    --TheKit().players;
    KitDelete(player);
}

void PlayerSetCueIndex(Player* player, const Acb* acb, int32_t index) {
    LogCall("PlayerSetCueIndex");
    if (!player) return;
    // The cue is looked up only in PlayerStart, so a wrong index is reported there and not here.
    player->acb = acb;
    player->cueIndex = index;
}

void PlayerSetPanType(Player* player, int32_t panType) {
    LogCall("PlayerSetPanType");
    if (player) player->panType = panType;
}

void PlayerSetStartTime(Player* player, int64_t ms) {
    LogCall("PlayerSetStartTime");
    if (player) player->startTimeMs = ms < 0 ? 0 : ms;
}

void PlayerSetPitch(Player* player, float cents) {
    LogCall("PlayerSetPitch");
    if (player) player->pitchCents = cents;
}

void PlayerSetPlaybackRatio(Player* player, float ratio) {
    LogCall("PlayerSetPlaybackRatio");
    if (player) player->ratio = ratio;
}

void PlayerSetVolume(Player* player, float volume) {
    LogCall("PlayerSetVolume");
    if (player) player->volume = volume;
}

void PlayerSet3dListener(Player* player, Listener* listener) {
    LogCall("PlayerSet3dListener");
    if (player) player->listener = listener;
}

void PlayerSet3dSource(Player* player, Source* source) {
    LogCall("PlayerSet3dSource");
    if (player) player->source = source;
}

// Copies the player's parameters into a new playback, gives it a voice if it can and starts it
// unless the player is paused. Later changes to the player's volume, pitch or ratio reach the
// playback only through PlayerUpdate or PlayerUpdateAll.
int32_t PlayerStart(Player* player) {
    LogCall("PlayerStart");
    Kit& kit = TheKit();
    if (!kit.initialized || !player) return kInvalidPlaybackId;
    const Acb::Cue* cue = player->acb ? player->acb->FindIndex(player->cueIndex) : nullptr;
    if (!cue) {
        ReportError("E-PLAY: no such cue");
        return kInvalidPlaybackId;
    }
    Playback playback;
    playback.id = kit.nextPlaybackId;
    // Ids wrap from the largest int32_t back to 0, so they never turn negative and never equal
    // kInvalidPlaybackId.
    kit.nextPlaybackId = kit.nextPlaybackId == 0x7FFFFFFF ? 0 : kit.nextPlaybackId + 1;
    playback.acb = player->acb;
    playback.category = cue->description.category;
    playback.player = player;
    playback.source = player->panType == kPan3d ? player->source : nullptr;
    playback.volume = player->volume;
    playback.pitchCents = player->pitchCents;
    playback.ratio = player->ratio;
    // A playback beyond the kit's limits, or of a cue without a wave, is
    // given an id but ends at once.
    const bool withinLimit = int32_t(kit.playbacks.size()) < kit.config.settings.core.maxVirtualVoices;
    // Stays 0 when the cue has no wave, the list is full or no voice could be taken. With
    // maxVirtualVoices at 32, a start that finds 32 playbacks listed gets no voice. Voiceless
    // playbacks count too until they are retired.
    if (cue->buffer && withinLimit) playback.voice = TakeVoice();
    if (playback.voice) {
        // Puts a reused voice back into the initial state. The mixer takes a new buffer only on a
        // voice that is not playing or paused, and ApplyPause starts voices from initial but not
        // from stopped.
        alSourceRewind(playback.voice);
        alSourcei(playback.voice, AL_BUFFER, ALint(cue->buffer));
        alSourcei(playback.voice, AL_LOOPING, cue->description.loop ? AL_TRUE : AL_FALSE);
        // Set before the voice plays, so the mixer keeps the offset and begins there: 1500 ms
        // becomes 1.5 s.
        if (player->startTimeMs > 0) alSourcef(playback.voice, AL_SEC_OFFSET, float(player->startTimeMs) / 1000.0f);
        ApplyPlayback(playback);
        // Starts the voice. Parameters go first so that no sound is mixed with the voice's former
        // gain, pitch or place.
        ApplyPause(playback);
    }
    kit.playbacks.push_back(playback);
    return playback.id;
}

void PlayerUpdate(Player* player, int32_t playbackId) {
    LogCall("PlayerUpdate");
    Playback* playback = FindPlayback(playbackId);
    // An id that has ended, or that belongs to another player, is ignored. Only volume, pitch and
    // ratio are renewed; cue, category and source stay as they were at the start.
    if (!player || !playback || playback->player != player) return;
    playback->volume = player->volume;
    playback->pitchCents = player->pitchCents;
    playback->ratio = player->ratio;
    ApplyPlayback(*playback);
}

void PlayerUpdateAll(Player* player) {
    LogCall("PlayerUpdateAll");
    if (!player) return;
    for (Playback& playback : TheKit().playbacks) {
        if (playback.player != player) continue;
        playback.volume = player->volume;
        playback.pitchCents = player->pitchCents;
        playback.ratio = player->ratio;
        ApplyPlayback(playback);
    }
}

void PlayerPause(Player* player, bool pause) {
    LogCall("PlayerPause");
    if (!player) return;
    player->paused = pause;
    for (const Playback& playback : TheKit().playbacks)
        if (playback.player == player) ApplyPause(playback);
}

// --- Playbacks --------------------------------------------------------------

namespace detail {

Playback* FindPlayback(int32_t id) {
    // Covers kInvalidPlaybackId, so the result of a failed start can be passed on without a check.
    if (id < 0) return nullptr;
    for (Playback& playback : TheKit().playbacks)
        if (playback.id == id) return &playback;
    return nullptr;
}

// Sets every parameter anew on each call, so it can be repeated at any time and leaves nothing
// behind from the voice's last use. It neither starts nor stops the voice.
void ApplyPlayback(const Playback& playback) {
    const ALuint voice = playback.voice;
    if (!voice) return;
    const Kit& kit = TheKit();
    const float category = kit.categoryVolumes[playback.category];
    // The mixer refuses a negative gain, so the product is held at 0 or above.
    alSourcef(voice, AL_GAIN, std::max(0.0f, playback.volume * category));
    const float maxCents = kit.config.settings.core.maxPitch;
    const float cents = std::clamp(playback.pitchCents, -maxCents, maxCents);
    // 1200 cents are one octave, a doubling: 1200 cents (if maxPitch allows them) with a ratio of
    // 1.5 give 2 * 1.5 = 3. The ratio is applied after the clamp, so maxPitch does not limit it.
    const float pitch = std::exp2(cents / 1200.0f) * playback.ratio;
    // The mixer needs a positive pitch; zero, negative or non-finite results play at normal speed
    // instead.
    alSourcef(voice, AL_PITCH, pitch > 0.0f && std::isfinite(pitch) ? pitch : 1.0f);
    // Every voice feeds the effect buses; their levels decide what is heard.
    for (int32_t bus = 1; bus < kMaxBuses; ++bus)
        alSource3i(voice, AL_AUXILIARY_SEND_FILTER, kit.busSlot[bus] ? ALint(kit.busSlot[bus]) : AL_EFFECTSLOT_NULL,
                   bus - 1, AL_FILTER_NULL);
    if (const Source* source = playback.source) {
        ALfloat position[3], direction[3], velocity[3];
        ToMixer(source->position, position);
        ToMixer(source->direction, direction);
        ToMixer(source->velocity, velocity);
        const float factor = DistanceFactor();
        alSourcei(voice, AL_SOURCE_RELATIVE, AL_FALSE);
        alSourcefv(voice, AL_POSITION, position);
        alSourcefv(voice, AL_DIRECTION, direction);
        alSourcefv(voice, AL_VELOCITY, velocity);
        alSourcef(voice, AL_CONE_INNER_ANGLE, source->innerAngle);
        alSourcef(voice, AL_CONE_OUTER_ANGLE, source->outerAngle);
        alSourcef(voice, AL_CONE_OUTER_GAIN, source->outsideVolume);
        // Rather than multiplying each distance by the factor, the limits are divided by it, which
        // compares the same. With factor 2, limits of 10 and 100 become 5 and 50, and positions go
        // to the mixer unscaled.
        const float minDistance = std::max(0.0f, source->minDistance / factor);
        alSourcef(voice, AL_REFERENCE_DISTANCE, minDistance);
        // Keeps the maximum from falling below the minimum when a source is set up the wrong way
        // round.
        alSourcef(voice, AL_MAX_DISTANCE, std::max(minDistance, source->maxDistance / factor));
        alSourcef(voice, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
        // Plain: at the listener, no attenuation.
        const ALfloat zero[3] = {0, 0, 0};
        // Relative to the listener, a zero position is the listener itself wherever it moves. All
        // the placement is reset because the voice may have served a 3D playback before.
        alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcefv(voice, AL_POSITION, zero);
        alSourcefv(voice, AL_DIRECTION, zero);
        alSourcefv(voice, AL_VELOCITY, zero);
        alSourcef(voice, AL_ROLLOFF_FACTOR, 0.0f);
    }
}

// Compares what is asked for with the voice's state and acts only on a difference. A voice not yet
// started stays initial while paused and plays on resume; a stopped one is left alone, so resuming
// never replays a sound that has ended.
void ApplyPause(const Playback& playback) {
    if (!playback.voice) return;
    // Either pause is enough to hold the voice; both must be lifted before it plays.
    const bool paused = playback.pausedSelf || (playback.player && playback.player->paused);
    ALint state = AL_STOPPED;
    alGetSourcei(playback.voice, AL_SOURCE_STATE, &state);
    if (paused && state == AL_PLAYING) alSourcePause(playback.voice);
    if (!paused && (state == AL_INITIAL || state == AL_PAUSED)) alSourcePlay(playback.voice);
}

void RetirePlayback(size_t index) {
    std::vector<Playback>& playbacks = TheKit().playbacks;
    ReturnVoice(playbacks[index].voice);
    // Moves the later playbacks down by one, so indices past this one shift and pointers from
    // FindPlayback no longer hold.
    playbacks.erase(playbacks.begin() + std::ptrdiff_t(index));
}

void RetireWhere(bool (*match)(const Playback&, const void*), const void* what) {
    std::vector<Playback>& playbacks = TheKit().playbacks;
    // Walks from the back, because each removal shifts only entries that have already been looked
    // at.
    for (size_t i = playbacks.size(); i-- > 0;)
        if (match(playbacks[i], what)) RetirePlayback(i);
}

namespace {
// A voice that is paused or not yet started is not stopped and so has not ended. A playback
// without a voice has ended from the start.
bool Ended(const Playback& playback) {
    if (!playback.voice) return true;
    ALint state = AL_STOPPED;
    alGetSourcei(playback.voice, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}
}  // namespace

void RetireEnded() {
    RetireWhere([](const Playback& playback, const void*) { return Ended(playback); }, nullptr);
}

}  // namespace detail

int32_t PlaybackGetStatus(int32_t playbackId) {
    Playback* playback = FindPlayback(playbackId);
    // An ended playback may still be listed until RetireEnded runs; it is reported as removed
    // already.
    if (!playback || Ended(*playback)) return kPlaybackRemoved;
    // Also the answer for a paused playback; the prep and stop values are not returned here.
    return kPlaybackPlaying;
}

void PlaybackStop(int32_t playbackId) {
    LogCall("PlaybackStop");
    std::vector<Playback>& playbacks = TheKit().playbacks;
    for (size_t i = 0; i < playbacks.size(); ++i) {
        if (playbacks[i].id == playbackId) {
            RetirePlayback(i);
            // Ends the search at once, since the removal has changed the list being walked.
            return;
        }
    }
}

void PlaybackPause(int32_t playbackId, bool pause) {
    LogCall("PlaybackPause");
    if (Playback* playback = FindPlayback(playbackId)) {
        // Kept apart from the player's pause, so resuming the player does not resume a playback
        // that was paused by itself.
        playback->pausedSelf = pause;
        ApplyPause(*playback);
    }
}

bool PlaybackIsFinished(int32_t playbackId) {
    Playback* playback = FindPlayback(playbackId);
    return !playback || Ended(*playback);
}

}  // namespace platform::audio
