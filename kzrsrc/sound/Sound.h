#pragma once
// The game's one sound manager over the audio kit. Every call works on the
// global manager and returns its empty result while there is none. Sounds
// are played by SoundId into 32 playback slots; callers get slot indices.
// Main thread only.
#include <cstdint>

namespace platform::audio {
struct Acb;
struct Player;
struct Listener;
struct Source;
struct VoicePool;
}  // namespace platform::audio

// Bits 0-14 cue index, bits 16-26 cue-sheet id; an id with any of bits
// 28-30 set (-1 among them) plays nothing.
using SoundId = int32_t;

constexpr SoundId MakeSheetSoundId(int32_t sheetId, int32_t cueIndex) {
    return ((sheetId << 16) & 0x07FF0000) | (cueIndex & 0x7FFF);
}

// Hands the kit the engine's allocator. Before anything else touches the kit.
void InitCriAtomAllocator();

class CSound {
public:
    static constexpr int32_t SLOT_COUNT = 32;
    static constexpr int32_t STATUS_PLAYING = 2;
    static constexpr int32_t STATUS_ENDED = 3;

    struct CueSheetEntry {
        platform::audio::Acb* m_handle;  // null when the kit refused the data
        void* m_work;
        void* m_acbCopy;
        int32_t m_sheetId;  // -1 after release
        CueSheetEntry* m_next;
    };

    struct SoundSlot {
        int32_t m_playbackId;  // -1: free
        SoundId m_soundId;
        int32_t m_status;
        float m_volume;
        int32_t m_playsRemaining;
        platform::audio::Source* m_source;
        int32_t m_player;  // 0 main, 1 secondary
        int32_t m_requestFlags;  // bit 0: stop at the next Update
    };

    // Set-up and teardown.
    static void Create(const void* acf, uint32_t size);
    static void Destroy();
    static bool Exists();
    static int32_t RegisterSheet(int32_t sheetId, const void* acb, uint32_t size, const char* awbPath);
    static int32_t ReleaseSheet(int32_t sheetId);

    // Cue look-ups.
    static int32_t FindCue(int32_t sheetId, const char* cueName);
    static int32_t GetCueCount(int32_t sheetId);

    // Playing: the slot chosen, or -1.
    static int32_t Play(SoundId id, float volume);
    static int32_t PlayEx(SoundId id, float volume, float value1, float value2);
    // Position and direction: three floats each, or null.
    static int32_t Play3D(SoundId id, const float* position, const float* direction, float volume);

    // The stream flag, marked before the Play of a script's streamed voice
    // (its kind-3 streams); it stays marked while the manager lives. False
    // without a manager.
    static void MarkStream();
    static bool IsStreamMarked();

    // Slots and sounds.
    static int32_t PauseSound(SoundId id);
    static int32_t ResumeSound(SoundId id);
    static int32_t StopSound(SoundId id);
    static int32_t StopAll();
    static int32_t StopSlot(int32_t slot);
    static bool IsSlotActive(int32_t slot);
    static bool SlotPlays(int32_t slot, SoundId id);
    static void SetSlotVolume(int32_t slot, float volume);
    static void SetSoundVolume(SoundId id, float volume);
    static void SetSlot3D(int32_t slot, const float* position, const float* direction, const float* velocity);

    // Listener, distances, categories, effects.
    static void SetListener(const float* position, const float* front);
    static void SetDistance(float distance);
    static void SetCategoryVolume(int32_t categoryId, float volume);
    static float GetInitialCategoryVolume(int32_t categoryId);
    static void SetReverbSetting(int32_t n);

    // Whole-game pause and the frame step.
    static int32_t PauseAll();
    static int32_t ResumeAll();
    static void Update();

    // For inspection: the slot record, null for an index outside 0-31 or
    // without a manager.
    static const SoundSlot* GetSlot(int32_t slot);

private:
    CSound() = default;
    ~CSound() = default;

    static CueSheetEntry* FindSheet(int32_t sheetId);
    static int32_t PrepareCue(SoundId id, platform::audio::Player* player);
    static int32_t FirstFreeSlot();
    static SoundSlot* SlotInUse(int32_t slot);
    template <class Action>
    static int32_t ForEachSlotPlaying(SoundId id, Action action);
    void StartOnSlot(SoundSlot& slot, SoundId id, float volume, int32_t player, float value1, float value2);
    void ApplyVolume(SoundSlot& slot, float volume);
    platform::audio::Player* PlayerOf(int32_t player) const;
    static void FreeSheet(CueSheetEntry* entry);

    uint8_t* m_acfCopy = nullptr;
    CueSheetEntry* m_sheets = nullptr;  // registration order
    platform::audio::Listener* m_listener = nullptr;
    platform::audio::Player* m_player = nullptr;
    platform::audio::Player* m_player2 = nullptr;
    SoundSlot* m_slots = nullptr;
    platform::audio::VoicePool* m_voicePool = nullptr;
    int32_t m_dbasId = -1;
    float m_initialCategoryVolumes[32] = {};
    float m_min3dDistance = 500.0f;
    bool m_streamMarked = false;
};
