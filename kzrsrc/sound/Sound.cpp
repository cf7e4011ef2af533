/*
 * Plays cues through the audio kit and follows them in a fixed table of 32 slots. Create builds
 * the one global manager, RegisterSheet adds the cue data that sound ids refer to, and a play call
 * takes a free slot and starts a playback on a shared player. Stop calls leave a flag in the slot;
 * Update acts on it and frees slots whose playback has ended. Without regular Update calls the
 * slots run out, since nothing else gives a used one back.
 */
#include "Sound.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ZodivMemory.h"
#include "audio/AudioKit.h"

namespace audio = platform::audio;

namespace {

CSound* g_sound = nullptr;

constexpr int32_t kStopRequested = 1;
constexpr float kMax3dDistance = 30000.0f;

void* AllocateForKit(void*, uint32_t size) {
    return Zodiv::AllocateAlignedMemory(size, 4);
}

void FreeForKit(void*, void* block) {
    Zodiv::FreeMemory(block);
}

// Fields not set here stay zero. The mixer's output channels and sampling rate repeat those of the
// output, 6 and 48000, so change them together. The limit of 32 categories matches the size of
// m_initialCategoryVolumes.
audio::KitSettings KitSettings() {
    audio::KitSettings settings{};
    settings.headerVersion = audio::kHeaderVersion;
    audio::CoreConfig& core = settings.core;
    core.threadModel = 0;
    core.serverFrequency = 60.0f;
    core.parameterUpdateInterval = 1;
    core.maxVirtualVoices = 64;
    core.maxParameterBlocks = 1024;
    core.maxVoiceLimitGroups = 16;
    core.maxCategories = 32;
    core.categoriesPerPlayback = 4;
    core.maxSequences = 16;
    core.maxTracks = 32;
    core.maxTrackItems = 32;
    core.maxAisacAutoModulations = 0;
    core.maxPitch = 2400.0f;
    core.maxFaders = 4;
    core.coordinateSystem = 1;
    audio::OutputConfig& output = settings.output;
    output.serverFrequency = 60.0f;
    output.numBuses = 8;
    output.outputChannels = 6;
    output.outputSamplingRate = 48000;
    output.rendererKind = 1;
    output.maxRacks = 8;
    audio::DecoderMixerConfig& mixer = settings.decoderMixer;
    mixer.serverFrequency = 60.0f;
    mixer.numMixers = 1;
    mixer.maxPlayers = 64;
    mixer.maxInputChannels = 2;
    mixer.maxSamplingRate = 48000;
    mixer.outputChannels = 6;
    mixer.outputSamplingRate = 48000;
    mixer.rendererKind = 2;
    return settings;
}

bool HasNaN(const float* v) {
    return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}

audio::AudioVector Vec(const float* v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

// Create does not call this, so start-up has to do it before Create reaches audio::Initialize.
void InitCriAtomAllocator() {
    audio::SetUserAllocator(AllocateForKit, FreeForKit, nullptr);
}

// --- Set-up and teardown ----------------------------------------------------

void CSound::Create(const void* acf, uint32_t size) {
    // A second Create is ignored: the first settings data stays in force until Destroy.
    if (g_sound) return;
    void* block = Zodiv::AllocateMemory(sizeof(CSound));
    if (!block) return;
    // The object sits in an engine block, so it is ended by an explicit destructor call and
    // FreeMemory, as below and in Destroy, not by delete.
    CSound* sound = new (block) CSound;
    sound->m_acfCopy = static_cast<uint8_t*>(Zodiv::AllocateAlignedMemory(size ? size : 1, 4));
    sound->m_slots = static_cast<SoundSlot*>(Zodiv::AllocateAlignedMemory(sizeof(SoundSlot) * SLOT_COUNT, 4));
    if (!sound->m_acfCopy || !sound->m_slots) {
        Zodiv::FreeMemory(sound->m_acfCopy);
        Zodiv::FreeMemory(sound->m_slots);
        sound->~CSound();
        Zodiv::FreeMemory(block);
        return;
    }
    // The slots are marked free before the manager becomes visible; their sources follow once the
    // kit is running.
    for (int32_t i = 0; i < SLOT_COUNT; ++i) sound->m_slots[i] = {-1, 0, STATUS_ENDED, 1.0f, 0, nullptr, 0, 0};
    g_sound = sound;
    if (size) std::memcpy(sound->m_acfCopy, acf, size);

    const audio::InitConfig config{KitSettings(), KitSettings()};
    audio::Initialize(config);
    // The kit is given the copy, not the caller's buffer, and Destroy frees that copy after
    // UnregisterAcf and Finalize.
    audio::RegisterAcf(sound->m_acfCopy, size);
    for (int32_t i = 0; i < audio::GetNumDspBusSettings(); ++i) {
        if (const char* name = audio::GetDspBusSettingName(i)) audio::AttachDspBusSetting(name);
    }
    // Eight times the bit rate of a 2-channel 48000 Hz stream (432,000).
    sound->m_dbasId = audio::CreateDbas({0, 4, 3456000, 0, 0, 4});
    sound->m_voicePool = audio::CreateStandardVoicePool({0, 32, 6, 96000, true, 2});
    const audio::PlayerConfig playerConfig{0, 1, 0, 1};
    sound->m_player = audio::CreatePlayer(playerConfig);
    sound->m_player2 = audio::CreatePlayer(playerConfig);
    sound->m_listener = audio::CreateListener({});
    audio::ListenerSetDistanceFactor(sound->m_listener, 1.0f);
    audio::ListenerUpdate(sound->m_listener);
    for (int32_t i = 0; i < SLOT_COUNT; ++i) sound->m_slots[i].m_source = audio::CreateSource({});
    // Read once the settings data is registered and before a caller can change a volume, so the
    // starting levels can be given back later.
    for (int32_t i = 0; i < 32; ++i) sound->m_initialCategoryVolumes[i] = audio::GetCategoryVolume(i);
    audio::PlayerUpdateAll(sound->m_player);
    audio::PlayerUpdateAll(sound->m_player2);
}

void CSound::Destroy() {
    CSound* sound = g_sound;
    if (!sound) return;
    // Sheets go while the kit still runs, because FreeSheet calls ReleaseAcb. The head moves on
    // before its entry is freed, so the loop does not read freed memory.
    while (CueSheetEntry* entry = sound->m_sheets) {
        sound->m_sheets = entry->m_next;
        FreeSheet(entry);
    }
    audio::DestroyPlayer(sound->m_player);
    audio::DestroyPlayer(sound->m_player2);
    audio::DestroyVoicePool(sound->m_voicePool);
    audio::DestroyListener(sound->m_listener);
    for (int32_t i = 0; i < SLOT_COUNT; ++i) audio::DestroySource(sound->m_slots[i].m_source);
    if (sound->m_dbasId != -1) audio::DestroyDbas(sound->m_dbasId);
    audio::DetachDspBusSetting();
    audio::UnregisterAcf();
    audio::Finalize();
    Zodiv::FreeMemory(sound->m_acfCopy);
    Zodiv::FreeMemory(sound->m_slots);
    sound->~CSound();
    Zodiv::FreeMemory(sound);
    g_sound = nullptr;
}

bool CSound::Exists() {
    return g_sound != nullptr;
}

// Returns 0 on success and failure alike; a look-up such as GetCueCount shows whether the sheet is
// there. An id registered twice gives two entries: FindSheet finds the older, and releasing that
// one uncovers the newer.
int32_t CSound::RegisterSheet(int32_t sheetId, const void* acb, uint32_t size, const char* awbPath) {
    CSound* sound = g_sound;
    if (!sound) return 0;
    // The caller's buffer is the shared load buffer, reused by the next load.
    // The kit sizes its work from the sheet's bytes: they are copied first.
    void* copy = Zodiv::AllocateAlignedMemory(size ? size : 1, 4);
    if (!copy) return 0;
    if (size) std::memcpy(copy, acb, size);
    void* entryBlock = Zodiv::AllocateMemory(sizeof(CueSheetEntry));
    const int32_t workSize = audio::CalculateAcbWorkSize(copy, size, awbPath);
    void* work = workSize > 0 ? Zodiv::AllocateAlignedMemory(size_t(workSize), 4) : nullptr;
    // A work size of 0 or less counts as a failure, just like a block that could not be allocated.
    if (!entryBlock || !work) {
        Zodiv::FreeMemory(copy);
        Zodiv::FreeMemory(entryBlock);
        Zodiv::FreeMemory(work);
        return 0;
    }
    CueSheetEntry* entry = new (entryBlock) CueSheetEntry{nullptr, work, copy, sheetId, nullptr};
    entry->m_handle = audio::LoadAcbData(copy, size, nullptr, awbPath, work, workSize);
    // Walks to the last link to keep registration order. With an empty list, tail is the address
    // of m_sheets and the new entry becomes the head.
    CueSheetEntry** tail = &sound->m_sheets;
    while (*tail) tail = &(*tail)->m_next;
    *tail = entry;
    return 0;
}

// The handle was loaded from the copy and the work block, so it is released before they are freed.
// The caller has already unlinked the entry.
void CSound::FreeSheet(CueSheetEntry* entry) {
    if (entry->m_handle) audio::ReleaseAcb(entry->m_handle);
    Zodiv::FreeMemory(entry->m_work);
    Zodiv::FreeMemory(entry->m_acbCopy);
    entry->m_sheetId = -1;
    Zodiv::FreeMemory(entry);
}

// Gives -1 without a manager, 0 for an unknown id and 1 after freeing the first match. The link is
// the pointer that leads to the entry, so the head is unlinked the same way as the others.
int32_t CSound::ReleaseSheet(int32_t sheetId) {
    CSound* sound = g_sound;
    if (!sound) return -1;
    for (CueSheetEntry** link = &sound->m_sheets; *link; link = &(*link)->m_next) {
        CueSheetEntry* entry = *link;
        if (entry->m_sheetId != sheetId) continue;
        *link = entry->m_next;
        FreeSheet(entry);
        return 1;
    }
    return 0;
}

CSound::CueSheetEntry* CSound::FindSheet(int32_t sheetId) {
    for (CueSheetEntry* entry = g_sound ? g_sound->m_sheets : nullptr; entry; entry = entry->m_next)
        if (entry->m_sheetId == sheetId) return entry;
    return nullptr;
}

// --- Cue look-ups -----------------------------------------------------------

int32_t CSound::FindCue(int32_t sheetId, const char* cueName) {
    CueSheetEntry* entry = FindSheet(sheetId);
    return entry ? audio::AcbGetCueIndexByName(entry->m_handle, cueName) : -1;
}

int32_t CSound::GetCueCount(int32_t sheetId) {
    CueSheetEntry* entry = FindSheet(sheetId);
    return entry ? audio::AcbGetNumCues(entry->m_handle) : 0;
}

// --- Playing ----------------------------------------------------------------

int32_t CSound::PrepareCue(SoundId id, audio::Player* player) {
    if (!g_sound || (id & 0x70000000)) return -1;
    CueSheetEntry* entry = FindSheet((id >> 16) & 0x7FF);
    if (!entry) return -1;
    if (!player) player = g_sound->m_player;
    const int32_t cueIndex = id & 0x7FFF;
    audio::PlayerSetCueIndex(player, entry->m_handle, cueIndex);
    audio::CueInfo info{};
    // A cue without a length loops.
    return audio::AcbGetCueInfoByIndex(entry->m_handle, cueIndex, &info) && info.lengthMs < 0 ? 1 : 0;
}

audio::Player* CSound::PlayerOf(int32_t player) const {
    return player == 1 ? m_player2 : m_player;
}

// Playbacks share the player, so the volume is passed on to this one by its playback id. The slot
// keeps the value for a restart in Update.
void CSound::ApplyVolume(SoundSlot& slot, float volume) {
    audio::Player* player = PlayerOf(slot.m_player);
    audio::PlayerSetVolume(player, volume);
    audio::PlayerUpdate(player, slot.m_playbackId);
    slot.m_volume = volume;
}

// Here value1 is the pitch and value2 the playback ratio. A refused cue leaves the slot untouched.
// The count of plays is left to the caller, because Update restarts a sound through here in the
// middle of its count.
void CSound::StartOnSlot(SoundSlot& slot, SoundId id, float volume, int32_t playerIndex, float value1, float value2) {
    audio::Player* player = PlayerOf(playerIndex);
    if (PrepareCue(id, player) == -1) return;
    // Play3D leaves the main player in 3D panning, so a plain sound has to set it back before it
    // starts.
    audio::PlayerSetPanType(player, audio::kPanPlain);
    audio::PlayerSetStartTime(player, 0);
    audio::PlayerSetPitch(player, value1);
    audio::PlayerSetPlaybackRatio(player, value2);
    slot.m_playbackId = audio::PlayerStart(player);
    slot.m_soundId = id;
    slot.m_player = playerIndex;
    slot.m_requestFlags = 0;
    ApplyVolume(slot, volume);
}

// Gives the lowest free index. With all 32 in use the answer stays -1 until an Update finds an
// ended playback.
int32_t CSound::FirstFreeSlot() {
    if (!g_sound) return -1;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (g_sound->m_slots[i].m_playbackId == -1) return i;
    return -1;
}

int32_t CSound::Play(SoundId id, float volume) {
    return PlayEx(id, volume, 0.0f, 1.0f);
}

int32_t CSound::PlayEx(SoundId id, float volume, float value1, float value2) {
    const int32_t index = FirstFreeSlot();
    if (index < 0) return -1;
    SoundSlot& slot = g_sound->m_slots[index];
    g_sound->StartOnSlot(slot, id, volume, 0, value1, value2);
    // One play: the Update that sees the playback ended counts this down to 0 and frees the slot.
    slot.m_playsRemaining = 1;
    return index;
}

int32_t CSound::Play3D(SoundId id, const float* position, const float* direction, float volume) {
    const int32_t index = FirstFreeSlot();
    if (index < 0) return -1;
    CSound& sound = *g_sound;
    SoundSlot& slot = sound.m_slots[index];
    // The index comes back although nothing started; the slot keeps playback id -1, so
    // IsSlotActive answers false.
    if (PrepareCue(id, sound.m_player) == -1) return index;
    // The source belongs to the slot and still holds the values of its previous sound. After the
    // reset, a null or NaN vector leaves the default in place.
    audio::SourceResetParameters(slot.m_source);
    if (position && !HasNaN(position)) audio::SourceSetPosition(slot.m_source, Vec(position));
    if (direction && !HasNaN(direction)) audio::SourceSetOrientation(slot.m_source, Vec(direction));
    // A full cone: the direction has no audible effect.
    audio::SourceSetConeParameter(slot.m_source, 360.0f, 360.0f, 0.0f);
    // The near distance is read at the start, so a later SetDistance does not reach sounds already
    // playing.
    audio::SourceSetMinMaxDistance(slot.m_source, sound.m_min3dDistance, kMax3dDistance);
    audio::SourceUpdate(slot.m_source);
    audio::PlayerSetPanType(sound.m_player, audio::kPan3d);
    audio::PlayerSet3dListener(sound.m_player, sound.m_listener);
    audio::PlayerSet3dSource(sound.m_player, slot.m_source);
    slot.m_playbackId = audio::PlayerStart(sound.m_player);
    slot.m_soundId = id;
    slot.m_player = 0;
    slot.m_requestFlags = 0;
    sound.ApplyVolume(slot, volume);
    slot.m_playsRemaining = 1;
    return index;
}

void CSound::MarkStream() {
    if (g_sound) g_sound->m_streamMarked = true;
}

bool CSound::IsStreamMarked() {
    return g_sound != nullptr && g_sound->m_streamMarked;
}

// --- Slots and sounds -------------------------------------------------------

CSound::SoundSlot* CSound::SlotInUse(int32_t slot) {
    // Stale or -1 indices are accepted and give null. A freed index is handed out again, so a
    // caller that keeps one can ask SlotPlays whether its sound still holds the slot.
    if (!g_sound || slot < 0 || slot >= SLOT_COUNT) return nullptr;
    SoundSlot& record = g_sound->m_slots[slot];
    return record.m_playbackId != -1 ? &record : nullptr;
}

const CSound::SoundSlot* CSound::GetSlot(int32_t slot) {
    if (!g_sound || slot < 0 || slot >= SLOT_COUNT) return nullptr;
    return &g_sound->m_slots[slot];
}

// Applies the action to every slot in use that plays the sound; how many.
template <class Action>
int32_t CSound::ForEachSlotPlaying(SoundId id, Action action) {
    int32_t count = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        SoundSlot* slot = SlotInUse(i);
        if (!slot || slot->m_soundId != id) continue;
        action(*slot);
        ++count;
    }
    return count;
}

// Acts on the playbacks directly, unlike a stop, which waits for Update.
int32_t CSound::PauseSound(SoundId id) {
    return ForEachSlotPlaying(id, [](SoundSlot& slot) { audio::PlaybackPause(slot.m_playbackId, true); });
}

int32_t CSound::ResumeSound(SoundId id) {
    return ForEachSlotPlaying(id, [](SoundSlot& slot) { audio::PlaybackPause(slot.m_playbackId, false); });
}

// Returns how many slots were marked; the playbacks run on until an Update finds them playing and
// stops them.
int32_t CSound::StopSound(SoundId id) {
    return ForEachSlotPlaying(id, [](SoundSlot& slot) { slot.m_requestFlags |= kStopRequested; });
}

// The 1 says that a manager exists, even when no slot was in use.
int32_t CSound::StopAll() {
    if (!g_sound) return 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (SoundSlot* slot = SlotInUse(i)) slot->m_requestFlags |= kStopRequested;
    return 1;
}

int32_t CSound::StopSlot(int32_t slot) {
    SoundSlot* record = SlotInUse(slot);
    if (!record) return 0;
    record->m_requestFlags |= kStopRequested;
    return 1;
}

bool CSound::IsSlotActive(int32_t slot) {
    SoundSlot* record = SlotInUse(slot);
    if (!record) return false;
    // The slot is inactive when the last status read is not playing, no plays are left and the kit
    // reports the end. A sound just started has one play left, so it counts as active before
    // Update has read its status.
    return !(record->m_status != STATUS_PLAYING && record->m_playsRemaining <= 0 &&
             audio::PlaybackIsFinished(record->m_playbackId));
}

bool CSound::SlotPlays(int32_t slot, SoundId id) {
    SoundSlot* record = SlotInUse(slot);
    return record && record->m_soundId == id;
}

void CSound::SetSlotVolume(int32_t slot, float volume) {
    SoundSlot* record = SlotInUse(slot);
    if (!record) return;
    audio::PlayerSetPanType(g_sound->m_player, audio::kPanPlain);
    g_sound->ApplyVolume(*record, volume);
}

void CSound::SetSoundVolume(SoundId id, float volume) {
    ForEachSlotPlaying(id, [volume](SoundSlot& slot) { g_sound->ApplyVolume(slot, volume); });
}

// A null argument leaves that part of the source as it was. SourceUpdate comes last, after the new
// values are set.
void CSound::SetSlot3D(int32_t slot, const float* position, const float* direction, const float* velocity) {
    SoundSlot* record = SlotInUse(slot);
    if (!record || (!position && !direction && !velocity)) return;
    if (position) audio::SourceSetPosition(record->m_source, Vec(position));
    if (direction) audio::SourceSetOrientation(record->m_source, Vec(direction));
    if (velocity) audio::SourceSetVelocity(record->m_source, Vec(velocity));
    audio::SourceUpdate(record->m_source);
}

// --- Listener, distances, categories, effects -------------------------------

void CSound::SetListener(const float* position, const float* front) {
    if (!g_sound || !position || !front || HasNaN(position) || HasNaN(front)) return;
    // A zero front gives no direction to face, so the listener keeps its old position and
    // orientation.
    if (front[0] == 0.0f && front[1] == 0.0f && front[2] == 0.0f) return;
    audio::Listener* listener = g_sound->m_listener;
    audio::ListenerSetPosition(listener, Vec(position));
    audio::ListenerSetOrientation(listener, Vec(front), {0.0f, 1.0f, 0.0f});
    audio::ListenerSetFocusLevel(listener, 0.0f);
    audio::ListenerUpdate(listener);
}

void CSound::SetDistance(float distance) {
    if (g_sound) g_sound->m_min3dDistance = distance;
}

void CSound::SetCategoryVolume(int32_t categoryId, float volume) {
    if (g_sound) audio::SetCategoryVolume(categoryId, volume);
}

// The level saved in Create, whatever SetCategoryVolume has done since; 0 for an index outside 0
// to 31.
float CSound::GetInitialCategoryVolume(int32_t categoryId) {
    if (!g_sound || categoryId < 0 || categoryId >= 32) return 0.0f;
    return g_sound->m_initialCategoryVolumes[categoryId];
}

// A negative n silences buses 1 to 3. Otherwise n counts from 0 through the effects of kind 5, and
// the chosen one's parameters go to those buses. With no match, nothing changes.
void CSound::SetReverbSetting(int32_t n) {
    if (!g_sound) return;
    for (int32_t i = 0; i < audio::GetNumDspBusSettings(); ++i) {
        const char* name = audio::GetDspBusSettingName(i);
        audio::DspBusSettingInfo info{};
        if (!name || !audio::GetDspBusSettingInfo(name, &info)) continue;
        if (n < 0) {
            for (int32_t bus = 1; bus <= 3; ++bus) audio::SetBusVolume(bus, 0.0f);
            continue;
        }
        int32_t seen = 0;
        for (int32_t e = 0; e < info.numEffects; ++e) {
            const audio::DspBusEffect& effect = info.effects[e];
            if (effect.kind != 5) continue;
            // With kinds 5, 2, 5 and n = 1, the first 5 raises seen to 1 and is passed over, the 2
            // is skipped and the last 5 matches. The count restarts for each setting, so with
            // several matches the last setting's parameters remain.
            if (seen++ != n) continue;
            uint8_t parameters[32];
            std::memcpy(parameters, effect.parameters, sizeof(parameters));
            for (int32_t bus = 1; bus <= 3; ++bus) audio::SetBusVolume(bus, 1.0f);
            for (int32_t bus = 1; bus <= 3; ++bus) audio::SetBusEffectParameters(bus, 5, parameters);
            break;
        }
    }
}

// --- Whole-game pause and the frame step ------------------------------------

int32_t CSound::PauseAll() {
    if (!g_sound) return 0;
    audio::PlayerPause(g_sound->m_player, true);
    return 1;
}

int32_t CSound::ResumeAll() {
    if (!g_sound) return 0;
    audio::PlayerPause(g_sound->m_player, false);
    return 1;
}

void CSound::Update() {
    CSound* sound = g_sound;
    if (!sound) return;
    // The kit's own step runs before the statuses are read below.
    audio::ExecuteMain();
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        SoundSlot& slot = sound->m_slots[i];
        if (slot.m_playbackId == -1) continue;
        slot.m_status = audio::PlaybackGetStatus(slot.m_playbackId);
        if (slot.m_status == STATUS_PLAYING) {
            // A stop asked for earlier than the playing state waits in the flag until then.
            // Clearing the flag sends the stop once, and zero plays left keeps the sound from
            // restarting. The slot stays in use until a later Update reads the ended status.
            if (slot.m_requestFlags & kStopRequested) {
                audio::PlaybackStop(slot.m_playbackId);
                slot.m_requestFlags &= ~kStopRequested;
                slot.m_playsRemaining = 0;
            }
        } else if (slot.m_status == STATUS_ENDED) {
            // The sound ended while a stop was still pending, so it must not start again.
            if (slot.m_requestFlags & kStopRequested) slot.m_playsRemaining = 0;
            // From 1 the count drops to 0 and the slot is freed; from 2 it drops to 1 and the
            // sound starts again in the same slot with its saved volume and player.
            if (slot.m_playsRemaining > 0) --slot.m_playsRemaining;
            if (slot.m_playsRemaining > 0)
                sound->StartOnSlot(slot, slot.m_soundId, slot.m_volume, slot.m_player, 0.0f, 1.0f);
            else
                slot.m_playbackId = -1;
        }
    }
}
