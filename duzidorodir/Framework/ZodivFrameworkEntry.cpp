/*
 * Takes the program from its command line through set-up and the message loop to its exit code.
 * WinMain converts the arguments, starts the application, picks sizes from the settings and then
 * lets the options override them, so the order of those steps decides which value wins. The engine
 * comes up before the window, and the window before the application's initialize, which
 * CreateApplicationWindow calls once the render description is filled in. Shutdown releases the
 * render device before the engine, both after a failed start and after the loop.
 */
#include "Framework/ZodivFrameworkEntry.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/ZodivEngine.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "ZodivPrint.h"
#include "ZodivThreadPool.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32Message.h"
#include "win32/Win32MessageBox.h"
#include "win32/Win32System.h"
#include "win32/Win32Window.h"


namespace Zodiv::PFramework {

using namespace platform::win32;

namespace {

PCommandLineOptions g_options;

struct PResolution {
    const char* m_names[2];
    int32_t m_width;
    int32_t m_height;
    uint8_t m_id;
};

constexpr PResolution RESOLUTIONS[] = {
    {{"480i", "480p"}, 720, 480, 0},
    {{"576i", "576p"}, 720, 576, 1},
    {{"720i", "720p"}, 1280, 720, 2},
    {{"1080i", "1080p"}, 1920, 1080, 3},
};

// Matches case exactly and writes value only on success. For "msaa=4" and the prefix "msaa=" it
// points at the "4" inside the original text, so it lives as long as that text.
bool HasPrefix(const char* text, const char* prefix, const char** value) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    *value = text + n;
    return true;
}

// Names match whatever their case, and the interlaced and progressive forms share a row: "720P"
// gives 1280x720 with id 2. An unknown name prints a message and keeps the current size.
void ParseResolution(const char* value, PDisplaySettings* display) {
    const int32_t oldWidth = display->m_width;
    const int32_t oldHeight = display->m_height;
    const PResolution* found = nullptr;
    for (const PResolution& r : RESOLUTIONS) {
        if (strcasecmp(value, r.m_names[0]) == 0 || strcasecmp(value, r.m_names[1]) == 0) found = &r;
    }
    if (found) {
        display->m_width = found->m_width;
        display->m_height = found->m_height;
        display->m_resolutionId = found->m_id;
    } else {
        PrintTTY(PTTY_MESSAGE, "The window output resolution is unsupported\n");
    }
    if (display->m_width != oldWidth) {
        PrintTTY(PTTY_MESSAGE,
                 "The window width has been changed from %d to %d due to the \"resolution\" command line argument\n",
                 oldWidth, display->m_width);
    }
    if (display->m_height != oldHeight) {
        PrintTTY(PTTY_MESSAGE,
                 "The window height has been changed from %d to %d due to the \"resolution\" command line argument\n",
                 oldHeight, display->m_height);
    }
}

void FreeArguments(char** argv, int argc) {
    for (int i = 0; i < argc; ++i) delete[] argv[i];
    delete[] argv;
}

// Accepts both kinds of slash, so "bin\game.exe" gives "game.exe"; a path without any is returned
// whole, and one ending in a slash gives an empty name.
const char* ProgramFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

// Mode 0 the window-size table row, 1 the full-screen size, 2 the desktop-fit
// size without a frame, anything else 0 x 0.
void TakeWindowSizeFromSettings(PDisplaySettings* display) {
    int32_t width = 0, height = 0;
    switch (GetScreenMode()) {
        case SCREEN_MODE_WINDOW:
            GetWindowSizeForIndex(GetWindowSizeIndex(), &width, &height);
            break;
        case SCREEN_MODE_FULL_SCREEN:
            GetFullScreenSize(&width, &height);
            break;
        case SCREEN_MODE_BORDERLESS:
            GetDesktopFitSize(&width, &height);
            // This function sets the flag but never clears it, so WinMain zeroes it before the
            // call.
            GetDisplayState().m_borderless = 1;
            break;
        default:
            break;
    }
    display->m_width = width;
    display->m_height = height;
}

}  // namespace

PCommandLineOptions& GetCommandLineOptions() {
    return g_options;
}

// Options start with '-' or '/', and their names are case sensitive. Null, anything without that
// first character and unknown options are ignored without a message.
void ParseCommandLineArgument(bool* help, const char* argument, PDisplaySettings* display) {
    if (argument == nullptr || (argument[0] != '-' && argument[0] != '/')) return;
    const char* option = argument + 1;
    const char* value = nullptr;
    if (std::strcmp(option, "h") == 0 || std::strcmp(option, "help") == 0 || std::strcmp(option, "?") == 0) {
        *help = true;
    } else if (HasPrefix(option, "script=", &value)) {
        g_options.m_scriptPath = value;
    } else if (HasPrefix(option, "log=", &value)) {
        g_options.m_logPath = value;
    } else if (HasPrefix(option, "input=", &value)) {
        g_options.m_inputPath = value;
    } else if (HasPrefix(option, "timestep=", &value)) {
        g_options.m_fixedTimeStep = FixedTimeStepFromText(value);
    } else if (HasPrefix(option, "resolution=", &value)) {
        ParseResolution(value, display);
    } else if (HasPrefix(option, "msaa=", &value)) {
        const int32_t previous = display->m_msaaSamples;
        // Text that is not a number becomes 0, which CreateApplicationWindow later turns into 1
        // sample.
        display->m_msaaSamples = std::atoi(value);
        if (display->m_msaaSamples != previous) {
            PrintTTY(PTTY_MESSAGE,
                     "The number of MSAA samples has been changed from %d to %d due to the \"msaa\" command line "
                     "argument\n",
                     previous, display->m_msaaSamples);
        }
    } else if (HasPrefix(option, "vsync=", &value)) {
        // 1 turns vsync off; 0 and anything else leave it on.
        const bool previous = display->m_vsync;
        display->m_vsync = std::atoi(value) != 1;
        if (display->m_vsync != previous) {
            PrintTTY(PTTY_MESSAGE, "V sync has been toggled due to the \"vsync\" command line argument (now %s)\n",
                     display->m_vsync ? "ON" : "OFF");
        }
    } else if (HasPrefix(option, "host=", &value)) {
        g_options.m_hostWindow = std::atoi(value);
        // Copied to the window state because CreateApplicationWindow reads the host from there and
        // not from the options.
        GetWindowState().m_hostWindow = g_options.m_hostWindow;
    }
}

// The window is created first because the render description needs its handle, and the description
// must be complete before initialize. If initialize fails, the application is terminated here; if
// window creation fails, it is not.
PResult CreateApplicationWindow(PWindowRecord* record, char** argv, int argc) {
    PApplication* app = PApplication::GetApplication();
    if (PResult result = CreateFrameworkWindow(record, " (D3D11)"); result != PE_NOERR) return result;
    PRendering::PRenderWindowDescription* description = app->getWindowDescription();
    // A window already set in the display settings takes precedence over the game window.
    description->m_window = record->m_display->m_window ? record->m_display->m_window : GetGameWindow();
    description->m_msaaSamples =
        record->m_display->m_msaaSamples == 0 ? 1u : static_cast<uint32_t>(record->m_display->m_msaaSamples);
    description->m_fullScreen = false;
    description->m_vsync = record->m_display->m_vsync;
    const PWindowState& state = GetWindowState();
    if (state.m_hosted && state.m_hostWindow != 0) {
        // Going through uint32_t keeps a negative number from being sign-extended when pointers
        // are 64 bits wide: -1 becomes 0xFFFFFFFF, with the upper half zero.
        SetParent(GetGameWindow(), reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(state.m_hostWindow))));
    }
    PResult result = app->initialize(argv, argc);
    if (result != PE_NOERR) {
        app->terminate();
        return result;
    }
    return PE_NOERR;
}

// The lock is held for the whole of terminate and let go when the function returns.
PResult ReleaseRenderDevice() {
    PRenderContextLock lock;
    PRendering::PRenderInterface::GetInstance().terminate();
    return PE_NOERR;
}

}  // namespace Zodiv::PFramework

int WinMain(platform::win32::HINSTANCE, platform::win32::HINSTANCE, char*, int) {
    using namespace Zodiv;
    using namespace Zodiv::PFramework;
    using namespace platform::win32;

    int argc = 0;
    WCHAR** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) return 0;
    char** argv = new char*[static_cast<size_t>(argc)]();
    for (int i = 0; i < argc; ++i) {
        // The length leaves out the terminator, so the conversion does not write one and it is
        // added by hand. For "abc" the first call returns 3, the buffer takes 4 bytes and index 3
        // gets the zero.
        const int length = static_cast<int>(std::char_traits<char16_t>::length(wide[i]));
        const int n = WideCharToMultiByte(CP_ACP, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
        // An argument that converts to nothing becomes an empty string.
        argv[i] = new char[static_cast<size_t>(n > 0 ? n : 0) + 1];
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide[i], length, argv[i], n, nullptr, nullptr);
        argv[i][n > 0 ? n : 0] = '\0';
    }
    // The argument list is a single block, so one LocalFree releases the array and all its
    // strings; it must wait until the loop has converted them.
    LocalFree(wide);

    PrepareSystemData();

    PApplication* app = PApplication::GetApplication();
    const PResult started = app->startUp();
    // Searched before CreateApplicationWindow makes this process's own window, which the same
    // search could otherwise match.
    const bool otherCopy = FindWindowA(g_windowTitle, g_windowTitle) != nullptr;
    if (started != PE_NOERR || otherCopy) {
        char text[128];
        // The other copy is named even if startUp failed as well. The second text has no
        // placeholder, so the title argument is simply ignored there.
        snprintf(text, sizeof(text), otherCopy ? "Another copy of %s is already running!" : "Failed to start game",
                 g_windowTitle);
        MessageBoxA(GetGameWindow(), text, g_windowTitle, MB_OK);
        FreeArguments(argv, argc);
        return 1;
    }

    // Must come before TakeWindowSizeFromSettings, which reads the sizes stored here. The options
    // are parsed after both, so -resolution replaces the size from the settings.
    ChooseDisplaySizes();
    GetDisplayState().m_borderless = 0;
    TakeWindowSizeFromSettings(&app->m_display);

    bool help = false;
    if (argc > 1) {
        for (int i = 0; i < argc; ++i) ParseCommandLineArgument(&help, argv[i], &app->m_display);
    }
    if (help) {
        PrintTTY(PTTY_MESSAGE,
                 "Usage: %s -resolution=<resolution> -msaa=<msaa> -vsync<vsync> -host=<host> "
                 "-script=<C:\\script.txt>\n",
                 ProgramFileName(argc > 0 ? argv[0] : ""));
        PrintTTY(PTTY_MESSAGE, "-? -help\n");
        PrintTTY(PTTY_MESSAGE, "\n");
        // Help leaves before the engine or a window exists, so only the arguments need freeing.
        FreeArguments(argv, argc);
        return 0;
    }
    // Copied after parsing, so a -timestep option is already in place.
    app->m_fixedTimeStep = GetCommandLineOptions().m_fixedTimeStep;

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // With one processor the worker thread count is left as it is.
    if (info.dwNumberOfProcessors > 1) SetWorkerThreadCount(info.dwNumberOfProcessors);

    PWindowRecord record = {&app->m_display, nullptr};
    // The window is attempted only if the engine came up. Either failure takes the same clean-up
    // path and gives exit code 1.
    if (InitializeEngine() != PE_NOERR || CreateApplicationWindow(&record, argv, argc) != PE_NOERR) {
        ReleaseRenderDevice();
        TerminateEngine();
        FreeArguments(argv, argc);
        return 1;
    }

    InitializeFrameTimer();
    MSG msg;
    // PM_NOREMOVE leaves any message in the queue for the loop; the call also makes sure that this
    // thread has a message queue.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    RunMessageLoop();

    ReleaseRenderDevice();
    TerminateEngine();
    // The strings were handed to initialize, so they stay alive until the loop and the shutdown
    // calls are over.
    FreeArguments(argv, argc);
    return app->m_exitCode;
}
