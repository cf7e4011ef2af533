// The game with a keyboard at it, for the run suites: before the update of
// each frame it presses and releases the keys a schedule names for that
// frame, as key messages to the game window, so that they reach the game
// through the keyboard device and its input log records them as it records
// a player's keys. The schedule: "-keys=<file>", lines "frame scan-code 1|0"
// (DirectInput scan codes; 1 down, 0 up) in frame order; without one it is
// the game alone. "-close=<frame>,<frame>..." asks the window to close
// before the update of each frame named, as its close button does. Its windows are registered in the working folder, so that
// a game running elsewhere on the machine does not count as another copy.
// "-record_sound=<file>" records the mix as the program's option does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "GameApplication.h"
#include "GameResources.h"
#include "SoundRecordOption.h"
#include "audio/AudioRecording.h"
#include "input/InputTesting.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32Message.h"
#include "win32/Win32System.h"

namespace {

struct KeyChange {
    unsigned frame;
    unsigned scanCode;
    unsigned down;
};

std::vector<KeyChange> g_schedule;
size_t g_next = 0;
std::vector<unsigned> g_closes;
size_t g_nextClose = 0;

class KeyboardApplication : public GameApplication {
public:
    Zodiv::PResult update() override {
        for (; g_next < g_schedule.size() && g_schedule[g_next].frame <= getFrameCount(); ++g_next) {
            const KeyChange& change = g_schedule[g_next];
            platform::input::testing::PostKey(Zodiv::PFramework::GetGameWindow(),
                                              static_cast<unsigned char>(change.scanCode), change.down != 0);
        }
        for (; g_nextClose < g_closes.size() && g_closes[g_nextClose] <= getFrameCount(); ++g_nextClose) {
            platform::win32::testing::PostClose(Zodiv::PFramework::GetGameWindow());
        }
        return GameApplication::update();
    }
};

const bool g_resources = (AddGameResources(), true);
KeyboardApplication g_application;

bool ReadSchedule(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    KeyChange change{};
    while (std::fscanf(file, "%u %u %u", &change.frame, &change.scanCode, &change.down) == 3) {
        g_schedule.push_back(change);
    }
    std::fclose(file);
    return true;
}

bool ReadCloses(const char* list) {
    for (const char* p = list; *p != '\0';) {
        char* end = nullptr;
        const unsigned long frame = std::strtoul(p, &end, 10);
        if (end == p || (*end != ',' && *end != '\0')) return false;
        g_closes.push_back(static_cast<unsigned>(frame));
        p = *end == ',' ? end + 1 : end;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-keys=", 6) == 0 && !ReadSchedule(argv[i] + 6)) {
            std::fprintf(stderr, "cannot read the key schedule %s\n", argv[i] + 6);
            return 2;
        }
        if (std::strncmp(argv[i], "-close=", 7) == 0 && !ReadCloses(argv[i] + 7)) {
            std::fprintf(stderr, "cannot read the close frames %s\n", argv[i] + 7);
            return 2;
        }
    }
    Zodiv::PFramework::QuitConfirmed = true;
    std::string message;
    if (!StartSoundRecordingOption(argc, argv, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    platform::win32::SetProcessCommandLine(argc, argv);
    const int status = WinMain(platform::win32::GetModuleHandleA(nullptr), nullptr, argv[0], 1);
    platform::audio::StopRecording();
    return status;
}
