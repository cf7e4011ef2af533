#pragma once
// The process entry: command line, settings block, start-up phase, the
// single-copy check, display size, options, engine start, window and
// application, the message loop and the shut-down.
#include <cstdint>

#include "ZodivResult.h"
#include "win32/Win32WindowTypes.h"

namespace Zodiv::PFramework {

struct PDisplaySettings;
struct PWindowRecord;

// Set only by the option parser; read by the application and the test-script layer.
struct PCommandLineOptions {
    const char* m_scriptPath = nullptr;  // into the argument text behind "script="
    const char* m_logPath = nullptr;
    const char* m_inputPath = nullptr;
    float m_fixedTimeStep = 0.0f;  // seconds; 0 real time
    int32_t m_hostWindow = 0;      // 0 not hosted
};
PCommandLineOptions& GetCommandLineOptions();

// One argument; options start with '-' or '/' and compare case-sensitively.
void ParseCommandLineArgument(bool* help, const char* argument, PDisplaySettings* display);
// Creates the window, fills the render window description and initialises
// the application; its result (the application is terminated on failure).
PResult CreateApplicationWindow(PWindowRecord* record, char** argv, int argc);
// Releases the device objects under the render-context lock; 0.
PResult ReleaseRenderDevice();

}  // namespace Zodiv::PFramework

// 0 after a normal run, the usage text or an unsplittable command line; 1
// when start-up fails.
int WinMain(platform::win32::HINSTANCE instance, platform::win32::HINSTANCE previous, char* commandLine,
            int showCommand);
