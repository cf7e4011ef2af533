#pragma once
// The gallery's sound player: reads the music tracks and voice lines of the
// gallery's sound list file (held in the shared package cache), loads the
// voice cue sheets the group names, and plays an entry when the gallery
// asks. When the player leaves after having played another track, the first
// track plays again.
#include <cstdint>
#include <string>

#include "GalleryLists.h"
#include "ZodivTask.h"

class TSoundDataManager;

class TGallerySound : public vor::zodiv::ZodivTask {
public:
    // voicesCode is posted to the parent once the voice sheets are loaded,
    // listsCode once the lists are read.
    TGallerySound(vor::TaskEventCode voicesCode, vor::TaskEventCode listsCode);
    ~TGallerySound() override;

    // One load step: 0 to run again next frame, 2 to wait, 1 when done.
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetTrackCount() const { return int32_t(m_lists.m_tracks.size()); }
    int32_t GetVoiceCount() const { return int32_t(m_lists.m_voices.size()); }
    // Display names; null past the end.
    const char* GetTrackName(int32_t n) const;
    const char* GetVoiceName(int32_t n) const;

    // The track as the current music (kept when it already plays).
    void PlayTrack(int32_t n);
    // Stops the voice that plays, then plays voice n.
    void PlayVoice(int32_t n);
    void StopVoice();

    int32_t GetLastTrack() const { return m_lastTrack; }
    int32_t GetVoiceSlot() const { return m_voiceSlot; }
    int32_t GetStep() const { return m_step; }

private:
    void ReadLists();
    void DropListFile();

    int32_t m_lastTrack = 0;
    int32_t m_voiceSlot = -1;
    int32_t m_step = 0;
    int32_t m_counter = 0;
    vor::TaskEventCode m_listsCode;
    vor::TaskEventCode m_voicesCode;
    std::string m_listName;  // base name of the held list file
    gallery::SoundList m_lists;
    TSoundDataManager* m_voices = nullptr;
};
