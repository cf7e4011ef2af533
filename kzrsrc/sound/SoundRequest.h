#pragma once
// The game's vocabulary for sound on top of CSound: cues by sheet and name,
// the voice sheets' English partners, music, environment sounds, volume
// groups, and the effect requests of a frame turned into playbacks once per
// frame. Free functions over static state; main thread only.
#include <cstdint>

#include "Sound.h"

class TAcrCoreChara;

// Sheet ids the game relies on.
enum : int32_t {
    SHEET_SYSTEM = 0,
    SHEET_EFFECT = 1,  // searched first by effect requests; environment sounds
    SHEET_MUSIC = 2,
    SHEET_MOVIE = 3,
    SHEET_FIRST_VOICE = 4,
    SHEET_EFFECT2 = 11,  // searched second by effect requests
};

// The sheet to play from: a voice-bearing sheet's English partner unless the
// voice-language option is 1 (Japanese).
int32_t RemapSheet(int32_t sheetId);
// The English partner of a voice-bearing sheet ("ACT_V0" -> "ACT_V0_EN");
// null for any other name.
const char* GetEnglishPartnerName(const char* sheetName);
// How many cue sheets the game knows: the distinct "ACB" names of the
// file-name group "SOUND", whose positions are the sheet ids.
int32_t GetSoundSheetCount();

// Ids and one-shot plays: a slot index, or -1. Positions and directions are
// three floats, or null.
SoundId MakeSoundId(int32_t sheetId, const char* cueName);
int32_t PlaySheetCue(int32_t sheetId, int32_t cueIndex, float volume, const float* position, const float* direction);
int32_t PlaySheetSe(int32_t sheetId, const char* cueName, float volume, const float* position, const float* direction);
int32_t PlaySystemSe(const char* cueName, float volume);
int32_t PlaySeAnySheet(const char* cueName, float volume, const float* position, const float* direction);
int32_t PlayVoice(const char* cueName, float volume, const float* position, const float* direction);
// Plays at once and holds this frame's effect requests until the next frame.
int32_t PlaySeNow(SoundId id, float volume);

// Music and environment.
int32_t PlayMusic(const char* cueName, float volume);
int32_t PlayBgm(const char* cueName, float volume, bool keepIfSame);
int32_t PlayBgmId(SoundId id, float volume, bool keepIfSame);
int32_t PlayMusicCue(const char* cueName, float volume);
SoundId SetFieldBgm(const char* cueName);
void SetFieldBgmId(SoundId id);
int32_t PlayFieldBgm(float volume, bool keepIfSame);
void StopBgm();
SoundId GetCurrentBgm();
SoundId GetFieldBgm();
int32_t GetLastMusicSlot();
void AddEnvironSound(const char* cueName);
void AddEnvironSoundId(SoundId id);
void PlayEnvironSounds(float volume);
void StopEnvironSounds();
void ClearEnvironSounds();
void SetEnvironVolume(float volume);
// The n-th registered environment sound (0 to 4); -1 for none.
SoundId GetEnvironSoundId(int32_t n);

// Stopping, pausing, volumes.
int32_t StopSheetCue(int32_t sheetId, int32_t cueIndex);
int32_t StopSheetSe(int32_t sheetId, const char* cueName);
int32_t StopSe(const char* cueName);
int32_t StopSoundSlot(int32_t slot);
int32_t StopVoice(const char* cueName);
int32_t PauseSheet(int32_t sheetId);
int32_t ResumeSheet(int32_t sheetId);
int32_t StopSheet(int32_t sheetId);
int32_t PauseAllButBgm();
int32_t ResumeAllButBgm();
int32_t StopAllButBgm();
// Scales the categories of a volume group (0-3) from their initial volumes.
void SetVolumeGroup(int32_t group, float scale);
void UpdateSound3D(int32_t slot, const float* position, const float* direction, const float* velocity);

// Requests resolved per frame. The slot index arrives through slotOut when
// the request is played; a tracked slot can be released later.
int32_t RequestSe(const char* cueName, float volume, const float* position, const float* direction, float distance,
                  int32_t* slotOut);
// An effect at an actor: at its "offset" bone for kinds 24 and 31 (its
// position when the model lacks it), else at its position; kinds 42 and 43
// play unplaced. Heard only within hearingDistance of the camera, checked in
// the frame's sound step. A null actor queues a plain request at once.
void RequestActorSe(TAcrCoreChara* actor, const char* cueName, float hearingDistance, int32_t* slotOut, float volume);
// A voice at an actor's "head" bone (its position without one), heard within
// hearingDistance of the camera. A null actor plays the voice at once,
// unplaced.
void RequestActorVoice(TAcrCoreChara* actor, const char* cueName, float hearingDistance, float volume);
// What the requests at actors read of the actors' world; the actors live
// above this library, so the game installs these at boot. A missing reader
// answers as if there were no actor manager, no player or no bone.
struct ActorSoundReaders {
    int32_t (*m_kindId)(const TAcrCoreChara* actor);
    // A bone's world position; false when the model lacks the bone.
    bool (*m_bonePosition)(const TAcrCoreChara* actor, const char* bone, float out[3]);
    void (*m_position)(const TAcrCoreChara* actor, float out[3]);
    // The gameplay camera's position; false while no actor manager lives.
    bool (*m_cameraPosition)(float out[3]);
    // The player actor's height; false while there is none.
    bool (*m_playerHeight)(float* y);
};
void SetActorSoundReaders(const ActorSoundReaders& readers);
// Requests still waiting keep their slot out; an owner that goes away before
// they are played hands its slot out back here, so nothing is written into
// freed storage. The sounds still play, untracked.
void ForgetSlotOut(const int32_t* slotOut);
void ReleaseTrackedSlot(int32_t slot);
void ReleaseTrackedSlots();
void ForgetTrackedSlot(int32_t slot);
bool IsSlotTracked(int32_t slot);
void ResetSeRequests();
// The per-frame step: the actor effects and voices in hearing, the listener
// at the camera (at the player's height), then the request table.
void UpdateGameSound();
// The main camera's world matrix as the game's late task publishes it each
// frame for the listener: three rows of four floats whose first three values
// are the camera's y axis, its z axis and its position. False until one is
// published.
void PublishCameraMatrix(const float rows[12]);
void ForgetCameraMatrix();
bool GetPublishedCameraMatrix(float rows[12]);

// Set while the game holds its sounds paused (a pause menu is open): when
// the window regains the focus, every cue but the music is paused again.
extern uint8_t GameSoundsHeldFlag;
