/*
 * Scans the whole command line first and starts at most one recording afterwards, so an overridden
 * option never opens its file.
 */
#include "SoundRecordOption.h"

#include <cstring>

#include "audio/AudioRecording.h"

bool StartSoundRecordingOption(int argc, char** argv, std::string* message) {
    constexpr const char* kOption = "record_sound=";
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument == nullptr || (argument[0] != '-' && argument[0] != '/')) continue;
        // "-record_sound=a.wav" leaves path at "a.wav", inside argv's own string.
        if (std::strncmp(argument + 1, kOption, std::strlen(kOption)) == 0)
            path = argument + 1 + std::strlen(kOption);
    }
    // Null means no option; "-record_sound=" gives an empty path and still tries to start.
    if (path == nullptr) return true;
    std::string reason;
    if (platform::audio::StartRecording(path, &reason)) return true;
    if (message) *message = std::string("cannot record the sound to \"") + path + "\": " + reason;
    return false;
}
