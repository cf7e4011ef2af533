/*
 * Turns a script's sound commands into cues, music and environment sounds, and follows what it
 * started through child tasks. A voice or a movie sets m_busy and adds a child; the next event to
 * reach OnEvent clears the flag and lets the script go on. Streams get a watcher too, but do not
 * hold the script. Music and environment commands also copy the resulting ids into the shown field
 * state, if there is one, and the "continue" mode plays such ids back.
 */
#include "TAvsSound.h"

#include <cstring>

#include "FieldManager.h"
#include "NameHash.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "TVideo.h"
#include "win32/Win32Crt.h"

namespace {

constexpr int32_t MUSIC_SHEET = 2;
constexpr int32_t DEFAULT_VOICE_SHEET = 3;
const char* const kMissionMusic[] = {"theme_q5_inst", "bgm020", "bgm026", "bgm027", "bgm007_2", "bgm017"};

// Posts 0 to the host once its voice has ended (at once while skipping,
// stopping the voice).
class WaitStreamEnd : public vor::zodiv::ZodivTask {
public:
    explicit WaitStreamEnd(int32_t slot) : m_slot(slot) {}
    int32_t Update() override {
        // Skipping does not return here: it falls through to the post below, so the host is
        // released in the same update.
        if (m_skip.Get() != 0) {
            CSound::StopSlot(m_slot);
        } else if (CSound::IsSlotActive(m_slot)) {
            return vor::TASK_RUNNING;
        }
        if (vor::Task* host = GetParent()) host->PostEvent(0);
        return vor::TASK_FINISHED;
    }

private:
    int32_t m_slot;
    VariableHandle m_skip{"$demoskip"};
};

// Ends with its stream; ending early (skip, or the host going) stops it.
class StreamWatch : public vor::zodiv::ZodivTask {
public:
    explicit StreamWatch(int32_t slot) : m_slot(slot) {}
    // Stopping in the destructor covers each way the task can go, including StartStream setting
    // its state to finished from outside.
    ~StreamWatch() override { CSound::StopSlot(m_slot); }
    int32_t Update() override {
        if (m_skip.Get() != 0 || !CSound::IsSlotActive(m_slot)) return vor::TASK_FINISHED;
        return vor::TASK_RUNNING;
    }

private:
    int32_t m_slot;
    VariableHandle m_skip{"$demoskip"};
};

// A null text matches no word, so optional arguments can be tested directly.
bool Is(const char* text, const char* word) { return text != nullptr && std::strcmp(text, word) == 0; }

}  // namespace

int32_t TAvsSound::Init() { return vor::TASK_WAITING; }

// The code is not looked at: whichever child reports first releases the script.
int32_t TAvsSound::OnEvent(vor::TaskEventCode) {
    m_busy = false;
    return vor::TASK_WAITING;
}

// The key is the hash of a speaker's name, cast back to unsigned for the comparison. The hash of
// "ENA" gives sheet 6; an unknown key gives sheet 3.
int32_t TAvsSound::VoiceSheet(int32_t speakerKey) {
    const auto key = uint32_t(speakerKey);
    if (key == vor::CalcNameHash("HINATA")) return 4;
    if (key == vor::CalcNameHash("KAEDE")) return 5;
    if (key == vor::CalcNameHash("ENA")) return 6;
    if (key == vor::CalcNameHash("MIYU")) return 7;
    return DEFAULT_VOICE_SHEET;
}

void TAvsSound::StartVoice(const char* name, int32_t speakerKey) {
    if (m_skip.Get() != 0 || name == nullptr) return;
    const int32_t sheet = RemapSheet(VoiceSheet(speakerKey));
    const int32_t cue = CSound::FindCue(sheet, name);
    // Leaving before m_busy is set matters: without a watcher no event would come to release the
    // script.
    if (cue < 0) return;
    const SoundId id = MakeSheetSoundId(sheet, cue);
    const int32_t slot = uint32_t(speakerKey) == vor::CalcNameHash("pad") ? CSound::Play(id, 1.0f)
                                                                          : CSound::PlayEx(id, 1.0f, 0.0f, 1.0f);
    AddChild(new WaitStreamEnd(slot));
    m_busy = true;
}

void TAvsSound::StartSe(int32_t key, const char* name, float volume, float) {
    // An empty text is given, not absent: only a missing name stops the sounds.
    if (name == nullptr) {
        StopAllButBgm();
        return;
    }
    // Tested after the null name, so that stopping the sounds still works during a skip.
    if (m_skip.Get() != 0) return;
    // With this key the name is first taken as a command word; any other text is the name of a
    // sound to add.
    if (uint32_t(key) == vor::CalcNameHash("environ")) {
        FieldState* stage = TFieldManager::GetShownFieldState();
        if (Is(name, "play")) {
            PlayEnvironSounds(volume);
        } else if (Is(name, "stop")) {
            StopEnvironSounds();
        } else if (Is(name, "reset")) {
            // The -1 written into the field state marks an empty entry, which "continue" passes
            // over.
            ClearEnvironSounds();
            if (stage != nullptr)
                for (int32_t& id : stage->m_environmentIds) id = -1;
        } else {
            AddEnvironSound(name);
            PlayEnvironSounds(volume);
            if (stage != nullptr)
                for (int32_t i = 0; i < 5; ++i) stage->m_environmentIds[i] = GetEnvironSoundId(i);
        }
        return;
    }
    // A leading minus stops a sound: "-door" stops "door".
    if (name[0] == '-') {
        StopSe(name + 1);
        return;
    }
    // A negative result means no system sound was played, and the name goes on to RequestSe.
    if (PlaySystemSe(name, volume) < 0) RequestSe(name, volume, nullptr, nullptr, 0.0f, nullptr);
}

// Unlike voices and effects, music does not test the skip variable, so the music state is kept up
// to date while a scene is skipped. An unknown mode does nothing.
void TAvsSound::StartMusic(const char* name, const char* mode, float volume, float) {
    FieldState* stage = TFieldManager::GetShownFieldState();
    if (mode == nullptr) {
        if (name == nullptr) {
            StopBgm();
            return;
        }
        // The shift drops the low eight bits and the remainder picks one of the six names: 5000 >>
        // 8 is 19, 19 % 6 is 1, which gives "bgm020".
        if (Is(name, "Mission")) name = kMissionMusic[(platform::win32::rand() >> 8) % 6];
        const int32_t result = PlayBgm(name, volume, true);
        if (stage != nullptr) stage->m_lastMusicId = GetCurrentBgm();
        if (result >= 0) VariableHandle("$bgm_play_back").Set(result);
    } else if (Is(mode, "fieldBGM")) {
        if (name == nullptr) return;
        if (Is(name, "play")) {
            PlayFieldBgm(volume, true);
            if (stage != nullptr) stage->m_lastMusicId = GetCurrentBgm();
        } else {
            // This only sets the field music and its id in the state; a later "play" starts it.
            SetFieldBgm(name);
            if (stage != nullptr) stage->m_musicId = GetFieldBgm();
        }
    } else if (Is(mode, "continue")) {
        const FieldState* saved = GetFieldState();
        if (saved == nullptr) return;
        // m_musicId is the field's own music, m_lastMusicId the one last started; they can differ,
        // so both are put back.
        SetFieldBgmId(saved->m_musicId);
        for (int32_t id : saved->m_environmentIds)
            if (id >= 0) AddEnvironSoundId(id);
        PlayEnvironSounds(1.0f);
        PlayBgmId(saved->m_lastMusicId, 1.0f, false);
    } else if (Is(mode, "jingle")) {
        // A jingle goes straight to the music sheet as a cue and leaves m_lastMusicId alone, so a
        // continue does not bring it back.
        const int32_t cue = name != nullptr ? CSound::FindCue(MUSIC_SHEET, name) : -1;
        if (cue >= 0) CSound::PlayEx(MakeSheetSoundId(MUSIC_SHEET, cue), volume, 0.0f, 1.0f);
    }
}

// The kind chooses the action: -1 stops the named sound, 1 does nothing, 3 plays it marked as a
// stream, and other values play it through PlayEx.
void TAvsSound::StartStream(const char* name, float volume, int32_t kind) {
    if (name == nullptr) {
        for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            child->SetState(vor::TASK_FINISHED);
        // A voice or movie that was cut off never reports.
        m_busy = false;
        return;
    }
    if (m_skip.Get() != 0) return;
    const int32_t sheet = RemapSheet(DEFAULT_VOICE_SHEET);
    const int32_t cue = CSound::FindCue(sheet, name);
    if (cue < 0 || kind == 1) return;
    const SoundId id = MakeSheetSoundId(sheet, cue);
    if (kind == -1) {
        CSound::StopSound(id);
        return;
    }
    int32_t slot = -1;
    if (kind == 3) {
        CSound::MarkStream();
        slot = CSound::Play(id, volume);
    } else {
        slot = CSound::PlayEx(id, volume, 0.0f, 1.0f);
    }
    // m_busy stays as it was: the script runs on while the stream plays.
    AddChild(new StreamWatch(slot));
}

void TAvsSound::StartMovie(const char* name) {
    // A std::string cannot be assigned from null, hence the fallback text.
    m_movie = name != nullptr ? name : "";
    AddChild(new TVideo(m_movie.c_str()));
    m_busy = true;
}
