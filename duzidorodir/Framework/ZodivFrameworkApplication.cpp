#include "Framework/ZodivFrameworkApplication.h"

#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "ZodivPrint.h"
#include "win32/Win32Window.h"

namespace Zodiv::PFramework {

float FocusTimeFactor = 1.0f;

namespace {

PApplication* g_application = nullptr;

}  // namespace

PApplication::PApplication() {
    g_application = this;
    ClearSystemData();
}

PApplication::~PApplication() {
    if (g_application == this) g_application = nullptr;
}

PApplication* PApplication::GetApplication() {
    return g_application;
}

void PApplication::setFullScreen(bool fullScreen) {
    if (fullScreen != m_fullScreen) platform::win32::SetForegroundWindow(GetGameWindow());
    m_fullScreen = fullScreen;
}

PResult PApplication::terminate() {
    PResult result = exitScene();
    if (result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during exitScene with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    result = exitApplication();
    if (result != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "App failed during exitApplication with error: \"%s\"\n", GetLastErrorText());
        return result;
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PFramework
