// The executable: main() hands the command line to WinMain, as the C runtime
// does on Windows.
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "GameApplication.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32System.h"

namespace {

// The one global application, constructed before the entry point runs.
GameApplication g_application;

}  // namespace

int main(int argc, char** argv) {
    // Until the exit window exists there is no question to ask: a close is confirmed.
    Zodiv::PFramework::QuitConfirmed = true;
    platform::win32::SetProcessCommandLine(argc, argv);
    return WinMain(platform::win32::GetModuleHandleA(nullptr), nullptr, argv[0], 1);
}
