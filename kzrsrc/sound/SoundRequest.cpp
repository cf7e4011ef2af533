/*
 * Turns cue names and sheet ids into CSound calls and keeps the state that outlives a call: the
 * music ids, the environment sounds, the waiting requests and the tracked slots. Direct plays
 * start at once. Effect requests wait in g_requests, and requests at actors wait in their own
 * queues until UpdateGameSound tests them against the camera. That step moves the effects in
 * hearing into the table, plays it and empties it. Slots handed out through slotOut are tracked so
 * that they can be released later.
 */
#include "SoundRequest.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "FnameTable.h"
#include "OptionSettings.h"

namespace {

constexpr int32_t kEnvironCount = 5;
constexpr int32_t kRequestCount = 32;
constexpr int32_t kTrackedCount = 100;

// An entry whose flags are 0 is free, so assigning SeRequest{} is enough to release it.
enum : uint8_t { REQUEST_IN_USE = 1, REQUEST_3D = 2, REQUEST_DIRECTION = 4 };

struct SeRequest {
    SoundId m_soundId;
    float m_volume;
    float m_position[3];
    float m_direction[3];
    float m_distance;  // from the camera; the nearer of two requests of one sound wins
    // May be null; a request without it plays, but its slot is not tracked.
    int32_t* m_slotOut;
    uint8_t m_flags;
};

// Voice-bearing sheets and their English partners.
struct SheetPartner {
    int32_t m_sheetId;
    const char* m_name;
    int32_t m_partnerId;
    const char* m_partnerName;
};
// RemapSheet searches this by id, GetEnglishPartnerName by name. The effect and music sheets (1, 2
// and 11) have no row, so they play the same in either language.
constexpr SheetPartner kPartners[] = {
    {0, "SYSTEM", 21, "SYSTEM_EN"}, {3, "MOVIE", 22, "MOVIE_EN"},   {4, "ACT_V0", 23, "ACT_V0_EN"},
    {5, "ACT_V1", 24, "ACT_V1_EN"}, {6, "ACT_V2", 25, "ACT_V2_EN"}, {7, "ACT_V3", 26, "ACT_V3_EN"},
    {8, "ACT_V4", 27, "ACT_V4_EN"}, {9, "ACT_V5", 28, "ACT_V5_EN"}, {10, "ACT_V6", 29, "ACT_V6_EN"},
    {12, "EB10", 30, "EB10_EN"},    {19, "EN14", 31, "EN14_EN"},    {20, "EN15", 32, "EN15_EN"},
};

// Each kit category in one of four volume groups.
constexpr int8_t kVolumeGroupOfCategory[32] = {
    0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 1,  // 0-15
    2, 2, 1, 3, 3, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,  // 16-31
};

// The music and environment variables hold sound ids with -1 for none; g_lastMusicSlot alone holds
// a playback slot.
SoundId g_currentBgm = -1;
SoundId g_fieldBgm = -1;
int32_t g_lastMusicSlot = -1;
SoundId g_environ[kEnvironCount] = {-1, -1, -1, -1, -1};
SeRequest g_requests[kRequestCount];
int32_t g_tracked[kTrackedCount];
// Set by PlaySeNow and cleared by the next ProcessSeRequests, so it holds the table back for one
// step however often it was set.
uint8_t g_skipRequests = 0;

// A request at an actor, waiting for the frame's sound step. The name is
// copied: a caller's text need not outlive the frame.
struct ActorRequest {
    char m_cueName[64];
    float m_position[3];
    float m_hearingDistance;
    float m_volume;
    int32_t* m_slotOut;
    bool m_placed;  // plays at its position
};

// Reused from frame to frame.
std::vector<ActorRequest> g_actorEffects;
// Both queues must stay above g_tablesReady: initialisers in one file run from top to bottom, and
// its ResetSeRequests call clears them, which needs constructed vectors.
std::vector<ActorRequest> g_actorVoices;
ActorSoundReaders g_actorReaders{};

// Tracked slots start free (-1) even before the boot resets them.
[[maybe_unused]] const bool g_tablesReady = (ResetSeRequests(), true);

// The cue index a look-up returns, unchecked: a missing name gives cue 0x7FFF,
// which plays nothing.
SoundId MusicId(const char* cueName) {
    // The mask turns -1 (all bits set) into 32767. SHEET_MUSIC is used without RemapSheet because
    // it has no partner.
    return MakeSheetSoundId(SHEET_MUSIC, CSound::FindCue(SHEET_MUSIC, cueName) & 0x7FFF);
}

// Takes the first free entry. With all 100 in use the slot goes unrecorded, and ReleaseTrackedSlot
// will not find it. Tracking -1, when nothing was played, leaves the entry free.
void Track(int32_t slot) {
    for (int32_t& tracked : g_tracked) {
        if (tracked == -1) {
            tracked = slot;
            return;
        }
    }
}

void QueueSeRequest(const char* cueName, float volume, const float* position, const float* direction, float distance,
                    int32_t* slotOut) {
    // The name is resolved now, not when the sound plays. If neither effect sheet has it, the
    // request ends here and slotOut keeps its old value.
    SoundId id = MakeSoundId(SHEET_EFFECT, cueName);
    if (id == -1) id = MakeSoundId(SHEET_EFFECT2, cueName);
    if (id == -1) return;
    SeRequest request{};
    request.m_soundId = id;
    request.m_volume = volume;
    if (position) std::memcpy(request.m_position, position, sizeof(request.m_position));
    if (direction) std::memcpy(request.m_direction, direction, sizeof(request.m_direction));
    request.m_distance = distance;
    request.m_slotOut = slotOut;
    request.m_flags = REQUEST_IN_USE | (position ? REQUEST_3D : 0) | (direction ? REQUEST_DIRECTION : 0);
    // Requests of one sound in a frame fold into the nearest.
    for (SeRequest& entry : g_requests) {
        // Entries fill from the front and a flush frees all of them, so no request of the same
        // sound can lie behind the first free one. When all 32 hold other sounds, the request is
        // dropped.
        if (!(entry.m_flags & REQUEST_IN_USE)) {
            entry = request;
            return;
        }
        if (entry.m_soundId == id) {
            // Replaces the whole entry, slotOut included, so the losing request gets no slot
            // written. With 8.0 stored, a request at 5.0 takes over; a second one at 5.0 changes
            // nothing, as a tie keeps the earlier.
            if (entry.m_distance > distance) entry = request;
            return;
        }
    }
}


bool QueueActorRequest(std::vector<ActorRequest>& queue, const char* cueName, const float position[3],
                       float hearingDistance, float volume, int32_t* slotOut, bool placed) {
    if (cueName == nullptr) return false;
    const size_t length = std::strlen(cueName);
    ActorRequest request{};
    // No cue has a name this long; it could not be found anyway.
    if (length >= sizeof(request.m_cueName)) return false;
    // The extra byte is the terminator; the longest accepted name, 63 characters, fills all 64
    // bytes.
    std::memcpy(request.m_cueName, cueName, length + 1);
    std::memcpy(request.m_position, position, sizeof(request.m_position));
    request.m_hearingDistance = hearingDistance;
    request.m_volume = volume;
    request.m_slotOut = slotOut;
    request.m_placed = placed;
    queue.push_back(request);
    return true;
}

// The actor's position, or a bone's when it has one.
void ActorPosition(const TAcrCoreChara* actor, const char* bone, float out[3]) {
    if (bone != nullptr && g_actorReaders.m_bonePosition != nullptr &&
        g_actorReaders.m_bonePosition(actor, bone, out))
        return;
    // Without a position reader the result is the origin.
    out[0] = out[1] = out[2] = 0.0f;
    if (g_actorReaders.m_position != nullptr) g_actorReaders.m_position(actor, out);
}

// Leaves direction unnormalised, pointing from the first point to the second, with the returned
// distance as its length: from (0,0,0) to (3,0,4) it is (3,0,4) and the result is 5.
float DistanceFrom(const float from[3], const float to[3], float direction[3]) {
    for (int32_t i = 0; i < 3; ++i) direction[i] = to[i] - from[i];
    return std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
}

// The actors' effects in hearing of the camera go to the request table, the
// nearest of one sound winning there; voices in hearing play at once.
void ProcessActorRequests() {
    float camera[3];
    // Without a camera nothing can be judged in hearing, so the waiting requests are discarded
    // instead of turning up late in a later frame.
    if (g_actorReaders.m_cameraPosition == nullptr || !g_actorReaders.m_cameraPosition(camera)) {
        g_actorEffects.clear();
        g_actorVoices.clear();
        return;
    }
    float direction[3];
    for (const ActorRequest& request : g_actorEffects) {
        const float d = DistanceFrom(camera, request.m_position, direction);
        // Written as a negation so that a NaN distance is skipped too. A sound exactly at its
        // hearing distance is not heard.
        if (!(d < request.m_hearingDistance)) continue;
        // The camera distance has decided whether it is heard; an unplaced effect then enters the
        // table with distance 0, so a placed request of the same sound at a positive distance
        // gives way to it.
        if (request.m_placed)
            QueueSeRequest(request.m_cueName, request.m_volume, request.m_position, direction, d, request.m_slotOut);
        else
            QueueSeRequest(request.m_cueName, request.m_volume, nullptr, nullptr, 0.0f, request.m_slotOut);
    }
    g_actorEffects.clear();
    // Voices bypass the request table: two requests of one voice do not fold into the nearer, and
    // PlaySeNow does not hold them back.
    for (const ActorRequest& request : g_actorVoices) {
        const float d = DistanceFrom(camera, request.m_position, direction);
        if (d < request.m_hearingDistance) PlayVoice(request.m_cueName, request.m_volume, request.m_position, direction);
    }
    g_actorVoices.clear();
}

// The listener stands where the camera is, at the height of the player, and
// faces where the camera looks.
void PlaceListener() {
    float rows[12], height = 0.0f;
    // Without a player or a published camera the listener stays where it was last put.
    if (g_actorReaders.m_playerHeight == nullptr || !g_actorReaders.m_playerHeight(&height)) return;
    if (!GetPublishedCameraMatrix(rows)) return;
    // Each row is four floats, so the position starts at rows[8] and the z axis at rows[4]. The
    // camera's own height, rows[9], is replaced: a camera at (10, 50, 20) with the player at
    // height 2 gives (10, 2, 20). The front is the z axis negated, as the camera looks along its
    // negative z.
    const float position[3] = {rows[8], height, rows[10]};
    const float front[3] = {-rows[4], -rows[5], -rows[6]};
    CSound::SetListener(position, front);
}

void ProcessSeRequests() {
    // The held requests stay in the table and play in the next step; requests made meanwhile still
    // fold into them.
    if (g_skipRequests) {
        g_skipRequests = 0;
        return;
    }
    for (SeRequest& entry : g_requests) {
        if (!(entry.m_flags & REQUEST_IN_USE)) continue;
        const int32_t slot = (entry.m_flags & REQUEST_3D)
                                 ? CSound::Play3D(entry.m_soundId, entry.m_position,
                                                  (entry.m_flags & REQUEST_DIRECTION) ? entry.m_direction : nullptr,
                                                  entry.m_volume)
                                 : CSound::PlayEx(entry.m_soundId, entry.m_volume, 0.0f, 1.0f);
        // The result is written even when it is -1, so the owner can tell that nothing was
        // started.
        if (entry.m_slotOut) {
            *entry.m_slotOut = slot;
            Track(slot);
        }
        entry = SeRequest{};
    }
}

using SoundOperation = int32_t (*)(SoundId);

// Works on the sheet that RemapSheet picks, so with an English voice setting sheet 4 means the
// cues of sheet 23. Returns how many cues the operation answered with a value above 0, not the sum
// of its answers.
int32_t ForEachCueOfSheet(int32_t sheetId, SoundOperation operation) {
    const int32_t sheet = RemapSheet(sheetId);
    const int32_t cues = CSound::GetCueCount(sheet);
    int32_t hit = 0;
    for (int32_t cue = 0; cue < cues; ++cue)
        if (operation(MakeSheetSoundId(sheet, cue)) > 0) ++hit;
    return hit;
}

// Testing the id before the remap is enough, since no row of kPartners leads to SHEET_MUSIC.
int32_t ForEachSheetButMusic(SoundOperation operation) {
    int32_t hit = 0;
    for (int32_t sheet = 0; sheet < GetSoundSheetCount(); ++sheet)
        if (sheet != SHEET_MUSIC) hit += ForEachCueOfSheet(sheet, operation);
    return hit;
}

}  // namespace

// Applying it twice is harmless: the partner ids, 21 to 32, are not themselves in the first
// column, so 4 becomes 23 and 23 stays 23.
int32_t RemapSheet(int32_t sheetId) {
    if (GetOptionVoiceLanguage() == 1) return sheetId;
    for (const SheetPartner& partner : kPartners)
        if (partner.m_sheetId == sheetId) return partner.m_partnerId;
    return sheetId;
}

const char* GetEnglishPartnerName(const char* sheetName) {
    if (!sheetName) return nullptr;
    for (const SheetPartner& partner : kPartners)
        if (std::strcmp(partner.m_name, sheetName) == 0) return partner.m_partnerName;
    return nullptr;
}

int32_t GetSoundSheetCount() {
    return FnameTable::CountUnique(vor::CalcNameHash("SOUND"), false, "ACB");
}

// --- Ids and one-shot plays -------------------------------------------------

SoundId MakeSoundId(int32_t sheetId, const char* cueName) {
    const int32_t sheet = RemapSheet(sheetId);
    const int32_t cue = CSound::FindCue(sheet, cueName);
    // The id carries the remapped sheet, so it can go to CSound as it is.
    return cue < 0 ? -1 : MakeSheetSoundId(sheet, cue);
}

int32_t PlaySheetCue(int32_t sheetId, int32_t cueIndex, float volume, const float* position, const float* direction) {
    const SoundId id = MakeSheetSoundId(RemapSheet(sheetId), cueIndex);
    // A direction without a position is ignored.
    return position ? CSound::Play3D(id, position, direction, volume) : CSound::PlayEx(id, volume, 0.0f, 1.0f);
}

int32_t PlaySheetSe(int32_t sheetId, const char* cueName, float volume, const float* position, const float* direction) {
    const int32_t cue = CSound::FindCue(RemapSheet(sheetId), cueName);
    // The index was found in the remapped sheet; PlaySheetCue gets the original id and repeats the
    // remap, so index and sheet match.
    return cue < 0 ? -1 : PlaySheetCue(sheetId, cue, volume, position, direction);
}

int32_t PlaySystemSe(const char* cueName, float volume) {
    return PlaySheetSe(SHEET_SYSTEM, cueName, volume, nullptr, nullptr);
}

int32_t PlaySeAnySheet(const char* cueName, float volume, const float* position, const float* direction) {
    for (int32_t sheet = 0; sheet < GetSoundSheetCount(); ++sheet) {
        const int32_t slot = PlaySheetSe(sheet, cueName, volume, position, direction);
        // A sheet without the cue and a play that got no slot both give -1, and the search goes on
        // either way; the lowest sheet id that plays wins.
        if (slot >= 0) return slot;
    }
    return -1;
}

// The range runs from sheet 4 to the last one, so it also passes sheets that are not voices, such
// as SHEET_EFFECT2.
int32_t PlayVoice(const char* cueName, float volume, const float* position, const float* direction) {
    for (int32_t sheet = SHEET_FIRST_VOICE; sheet < GetSoundSheetCount(); ++sheet) {
        const int32_t slot = PlaySheetSe(sheet, cueName, volume, position, direction);
        if (slot >= 0) return slot;
    }
    return -1;
}

int32_t PlaySeNow(SoundId id, float volume) {
    g_skipRequests = 1;
    return CSound::Play(id, volume);
}

// --- Music and environment --------------------------------------------------

int32_t PlayMusic(const char* cueName, float volume) {
    // A null name silences everything, not just the music, and forgets the current, field and
    // environment sounds.
    if (!cueName) {
        g_currentBgm = g_fieldBgm = -1;
        for (SoundId& id : g_environ) id = -1;
        CSound::StopAll();
        return -1;
    }
    // Leaves g_currentBgm alone: StopBgm and keepIfSame still go by the id PlayBgmId stored. The
    // slot kept here is what stops ReleaseTrackedSlot from ending this music.
    g_lastMusicSlot = PlaySheetSe(SHEET_MUSIC, cueName, volume, nullptr, nullptr);
    return g_lastMusicSlot;
}

int32_t PlayBgm(const char* cueName, float volume, bool keepIfSame) {
    return PlayBgmId(MusicId(cueName), volume, keepIfSame);
}

int32_t PlayBgmId(SoundId id, float volume, bool keepIfSame) {
    // Here -1 means the music was left alone, not that it failed. The test compares ids and does
    // not ask whether the sound is still playing.
    if (keepIfSame && id == g_currentBgm) return -1;
    // Runs for the same id as well, so without keepIfSame the track restarts instead of doubling.
    if (g_currentBgm != -1) CSound::StopSound(g_currentBgm);
    g_currentBgm = id;
    g_lastMusicSlot = CSound::PlayEx(id, volume, 0.0f, 1.0f);
    return g_lastMusicSlot;
}

// Plays beside the current music: it stops nothing and stores neither id nor slot, so StopBgm does
// not know of it.
int32_t PlayMusicCue(const char* cueName, float volume) {
    return CSound::PlayEx(MusicId(cueName), volume, 0.0f, 1.0f);
}

// Just stores the choice; PlayFieldBgm starts it.
SoundId SetFieldBgm(const char* cueName) {
    g_fieldBgm = MusicId(cueName);
    return g_fieldBgm;
}

void SetFieldBgmId(SoundId id) {
    g_fieldBgm = id;
}

int32_t PlayFieldBgm(float volume, bool keepIfSame) {
    if (g_fieldBgm == -1 || (keepIfSame && g_fieldBgm == g_currentBgm)) return -1;
    return PlayBgmId(g_fieldBgm, volume, keepIfSame);
}

void StopBgm() {
    CSound::StopSound(g_currentBgm);
    g_currentBgm = -1;
}

SoundId GetCurrentBgm() {
    return g_currentBgm;
}

SoundId GetFieldBgm() {
    return g_fieldBgm;
}

int32_t GetLastMusicSlot() {
    return g_lastMusicSlot;
}

void AddEnvironSound(const char* cueName) {
    const int32_t cue = CSound::FindCue(SHEET_EFFECT, cueName);
    if (cue >= 0) AddEnvironSoundId(MakeSheetSoundId(SHEET_EFFECT, cue));
}

// Registers without playing. With all five entries taken the sound is ignored, and an id added
// twice takes two entries.
void AddEnvironSoundId(SoundId id) {
    for (SoundId& entry : g_environ) {
        if (entry == -1) {
            entry = id;
            return;
        }
    }
}

void PlayEnvironSounds(float volume) {
    // Stopping first makes a repeated call restart the sounds instead of layering them.
    StopEnvironSounds();
    for (SoundId id : g_environ)
        if (id != -1) CSound::PlayEx(id, volume, 0.0f, 1.0f);
}

// The ids stay registered, so PlayEnvironSounds can start them again.
void StopEnvironSounds() {
    for (SoundId id : g_environ)
        if (id != -1) CSound::StopSound(id);
}

void ClearEnvironSounds() {
    // Must come before the loop, which wipes the ids needed for stopping.
    StopEnvironSounds();
    for (SoundId& id : g_environ) id = -1;
}

SoundId GetEnvironSoundId(int32_t n) {
    return n >= 0 && n < kEnvironCount ? g_environ[n] : -1;
}

void SetEnvironVolume(float volume) {
    for (SoundId id : g_environ)
        if (id != -1) CSound::SetSoundVolume(id, volume);
}

// --- Stopping, pausing, volumes ---------------------------------------------

int32_t StopSheetCue(int32_t sheetId, int32_t cueIndex) {
    return CSound::StopSound(MakeSheetSoundId(RemapSheet(sheetId), cueIndex));
}

int32_t StopSheetSe(int32_t sheetId, const char* cueName) {
    const SoundId id = MakeSoundId(sheetId, cueName);
    return id == -1 ? -1 : CSound::StopSound(id);
}

int32_t StopSe(const char* cueName) {
    return StopSheetSe(SHEET_EFFECT, cueName);
}

int32_t StopSoundSlot(int32_t slot) {
    return CSound::StopSlot(slot);
}

int32_t StopVoice(const char* cueName) {
    const int32_t sheets = GetSoundSheetCount();
    // Sheet 4, the first voice sheet, exists only when there are at least five sheets.
    if (sheets < 5) return -1;
    for (int32_t sheetId = SHEET_FIRST_VOICE; sheetId < sheets; ++sheetId) {
        const int32_t sheet = RemapSheet(sheetId);
        const int32_t cue = CSound::FindCue(sheet, cueName);
        // The first sheet that has the cue settles it, whether or not the voice is playing from
        // there.
        if (cue >= 0) return CSound::StopSound(MakeSheetSoundId(sheet, cue));
    }
    return -1;
}

int32_t PauseSheet(int32_t sheetId) {
    return ForEachCueOfSheet(sheetId, CSound::PauseSound);
}

int32_t ResumeSheet(int32_t sheetId) {
    return ForEachCueOfSheet(sheetId, CSound::ResumeSound);
}

int32_t StopSheet(int32_t sheetId) {
    return ForEachCueOfSheet(sheetId, CSound::StopSound);
}

int32_t PauseAllButBgm() {
    return ForEachSheetButMusic(CSound::PauseSound);
}

int32_t ResumeAllButBgm() {
    return ForEachSheetButMusic(CSound::ResumeSound);
}

int32_t StopAllButBgm() {
    return ForEachSheetButMusic(CSound::StopSound);
}

// Scaling starts from the initial volume, so calls do not add up: 0.5 twice gives half, not a
// quarter. Group 0 covers category 0 alone; group 1 covers 1, 11, 12, 13, 15 and 18.
void SetVolumeGroup(int32_t group, float scale) {
    for (int32_t category = 0; category < 32; ++category) {
        if (kVolumeGroupOfCategory[category] == group)
            CSound::SetCategoryVolume(category, CSound::GetInitialCategoryVolume(category) * scale);
    }
}

void UpdateSound3D(int32_t slot, const float* position, const float* direction, const float* velocity) {
    CSound::SetSlot3D(slot, position, direction, velocity);
}

// --- Requests resolved per frame --------------------------------------------

int32_t RequestSe(const char* cueName, float volume, const float* position, const float* direction, float distance,
                  int32_t* slotOut) {
    // The distance only decides which request of one sound wins; unlike requests at actors, there
    // is no hearing test.
    QueueSeRequest(cueName, volume, position, direction, distance, slotOut);
    // No slot exists until the frame's sound step, so the result carries no information.
    return -1;
}

void RequestActorSe(TAcrCoreChara* actor, const char* cueName, float hearingDistance, int32_t* slotOut, float volume) {
    if (actor == nullptr) {
        QueueSeRequest(cueName, volume, nullptr, nullptr, 0.0f, slotOut);
        return;
    }
    const int32_t kind = g_actorReaders.m_kindId != nullptr ? g_actorReaders.m_kindId(actor) : 0;
    float position[3];
    // The position is read now and copied into the request, so the actor need not live until the
    // sound step, and the sound does not follow it.
    ActorPosition(actor, kind == 24 || kind == 31 ? "offset" : nullptr, position);
    QueueActorRequest(g_actorEffects, cueName, position, hearingDistance, volume, slotOut, kind != 42 && kind != 43);
}

void RequestActorVoice(TAcrCoreChara* actor, const char* cueName, float hearingDistance, float volume) {
    if (actor == nullptr) {
        PlayVoice(cueName, volume, nullptr, nullptr);
        return;
    }
    float position[3];
    ActorPosition(actor, "head", position);
    QueueActorRequest(g_actorVoices, cueName, position, hearingDistance, volume, nullptr, true);
}

void SetActorSoundReaders(const ActorSoundReaders& readers) {
    g_actorReaders = readers;
}

void ForgetSlotOut(const int32_t* slotOut) {
    if (slotOut == nullptr) return;
    for (SeRequest& entry : g_requests)
        if (entry.m_slotOut == slotOut) entry.m_slotOut = nullptr;
    // g_actorVoices needs no pass, as its requests are queued with a null slotOut.
    for (ActorRequest& request : g_actorEffects)
        if (request.m_slotOut == slotOut) request.m_slotOut = nullptr;
}

void ReleaseTrackedSlot(int32_t slot) {
    for (int32_t& tracked : g_tracked) {
        // Free entries hold -1, so releasing -1 would otherwise match one of them.
        if (tracked != slot || slot == -1) continue;
        // Music keeps playing when an action lets go of its slot.
        const bool music = CSound::SlotPlays(slot, g_currentBgm) || CSound::SlotPlays(slot, g_fieldBgm) ||
                           slot == g_lastMusicSlot;
        if (!music) CSound::StopSlot(slot);
        // The entry is freed for music too, which plays on but is no longer tracked.
        tracked = -1;
        return;
    }
}

void ReleaseTrackedSlots() {
    for (int32_t tracked : g_tracked)
        if (tracked != -1) ReleaseTrackedSlot(tracked);
}

// Gives up the entry without stopping the sound.
void ForgetTrackedSlot(int32_t slot) {
    for (int32_t& tracked : g_tracked) {
        if (tracked == slot && slot != -1) {
            tracked = -1;
            return;
        }
    }
}

bool IsSlotTracked(int32_t slot) {
    for (int32_t tracked : g_tracked)
        if (tracked == slot && slot != -1) return true;
    return false;
}

// Drops waiting requests and tracking but stops nothing that is already playing.
void ResetSeRequests() {
    for (SeRequest& entry : g_requests) entry = SeRequest{};
    for (int32_t& tracked : g_tracked) tracked = -1;
    g_actorEffects.clear();
    g_actorVoices.clear();
}

// The order matters: the actor step fills the table that the last step plays and empties, so
// running it later would delay those effects by a frame. The listener is placed before the table's
// sounds start.
void UpdateGameSound() {
    ProcessActorRequests();
    PlaceListener();
    ProcessSeRequests();
}

namespace {

// Meaningful only while g_cameraPublished is set; ForgetCameraMatrix leaves the old values in
// place.
float g_cameraRows[12] = {};
bool g_cameraPublished = false;

}  // namespace

void PublishCameraMatrix(const float rows[12]) {
    for (int32_t i = 0; i < 12; ++i) g_cameraRows[i] = rows[i];
    g_cameraPublished = true;
}

void ForgetCameraMatrix() {
    g_cameraPublished = false;
}

// On false the caller's rows are left untouched, so the result must be checked before they are
// read.
bool GetPublishedCameraMatrix(float rows[12]) {
    if (!g_cameraPublished) return false;
    for (int32_t i = 0; i < 12; ++i) rows[i] = g_cameraRows[i];
    return true;
}

uint8_t GameSoundsHeldFlag = 0;
