// The executable: main() hands the command line to WinMain, as the C runtime
// does on Windows.
#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32System.h"

namespace {

// The one global application, until the game brings its own.
Zodiv::PFramework::PApplication g_application;

}  // namespace

int main(int argc, char** argv) {
    // Without the game there is no exit question to ask: a close is confirmed.
    Zodiv::PFramework::QuitConfirmed = true;
    platform::win32::SetProcessCommandLine(argc, argv);
    return WinMain(platform::win32::GetModuleHandleA(nullptr), nullptr, argv[0], 1);
}
