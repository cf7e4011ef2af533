// The executable: main() hands the command line to WinMain, as the C runtime
// does on Windows.
#include <cstdio>
#include <string>

#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "GameApplication.h"
#include "GameResources.h"
#include "SoundRecordOption.h"
#include "audio/AudioRecording.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32System.h"

namespace {

// The program's resources come first, as the loader maps them with the
// program; then the one global application, before the entry point runs.
const bool g_resources = (AddGameResources(), true);
GameApplication g_application;

}  // namespace

int main(int argc, char** argv) {
    // Until the exit window exists there is no question to ask: a close is confirmed.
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
