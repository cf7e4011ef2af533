#pragma once
// The sound host of a script runner: voices that hold the script until they
// end, sound effects and environment sounds, music in its plain, field,
// continue and jingle forms, streams and movies. While a stage placement
// runs it records the stage's music and environment sounds in the field
// state so that a continue can restore them.
#include <cstdint>
#include <string>

#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsSound : public vor::zodiv::ZodivTask, public avs::avsSoundListener {
public:
    // Never updates: only its watchers run, and their ends arrive as events.
    int32_t Init() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    void StartVoice(const char* name, int32_t speakerKey) override;
    void StartSe(int32_t key, const char* name, float volume, float value) override;
    void StartMusic(const char* name, const char* mode, float volume, float timeMs) override;
    void StartStream(const char* name, float volume, int32_t kind) override;
    void StartMovie(const char* name) override;
    bool IsBusy() override { return m_busy; }

    // The voice sheet of a speaker key.
    static int32_t VoiceSheet(int32_t speakerKey);

private:
    bool m_busy = false;
    std::string m_movie;  // the playing movie's name: the script's text may go first
    VariableHandle m_skip{"$demoskip"};
};
