/*
 * Creates the game window, answers its messages and moves it between its windowed, borderless and
 * full-screen forms. Messages enter through WindowProc, which finds the PWindowRecord of the
 * window and passes closing to OnClose and activation to OnActivate, while minimising and device
 * arrival are mainly left as flags in g_windowState. Closing runs in steps kept in CloseState, so
 * a single WM_CLOSE may only start the process. SetWindowIcons has to come before
 * CreateFrameworkWindow, because the icons are read when the window class is registered.
 */
#include "Framework/ZodivFrameworkWindow.h"

#include <algorithm>
#include <cstdlib>

#include "Framework/ZodivFrameworkApplication.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "ZodivPrint.h"
#include "win32/Win32Message.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32System.h"
#include "win32/Win32Window.h"

namespace Zodiv::PFramework {

using namespace platform::win32;

const char* const g_windowTitle = "Kazerin Q5: Tumult";

// Steps of closing: 0 is no request yet, 1 the question has been asked, 2 the exit is agreed, 3
// waiting to leave full screen, 4 destroy the window. In 1 and 3 further close messages are
// ignored unless QuitConfirmed is set.
int32_t CloseState = 0;
bool QuitConfirmed = false;

namespace {

constexpr const char* HOST_WINDOW_MESSAGE = "ZODIVMSG_HOSTHWND";
constexpr const char* SEND_WINDOW_MESSAGE = "ZODIVMSG_SENDHWND";

// Human interface devices: their arrival re-enumerates the pads.
constexpr GUID HID_DEVICE_CLASS = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

PWindowState g_windowState;
HWND g_gameWindow = nullptr;
HICON g_icon = nullptr;
HICON g_smallIcon = nullptr;

// The captioned style has no sizing border, so the player can't drag the window to another size. A
// m_borderless value other than 0 and 1 keeps the style stored last.
DWORD ChooseWindowStyle() {
    PDisplayState& display = GetDisplayState();
    if (display.m_borderless == 0) return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (display.m_borderless == 1) return WS_POPUP | WS_VISIBLE;
    return static_cast<DWORD>(display.m_windowStyle);
}

// The application is terminated while the window and its device context still exist, and a failure
// there is only logged. DestroyWindow sends WM_DESTROY before it returns, so WindowProc clears
// g_gameWindow and posts the quit message within this call.
void CloseWindow(HWND window, PWindowRecord* record) {
    if (PApplication* app = PApplication::GetApplication(); app && app->terminate() != PE_NOERR) {
        PrintTTY(PTTY_ERROR, "PWindowWin32Base::onClose: An error occurred closing the window on Win32.\n");
    }
    ReleaseDC(window, record->m_dc);
    DestroyWindow(window);
}

void OnClose(HWND window, PWindowRecord* record) {
    // A confirmed quit overrides whatever step was reached. The close that is posted after leaving
    // full screen therefore enters case 2 again, finds m_fullScreen false and destroys the window.
    if (QuitConfirmed) CloseState = 2;
    switch (CloseState) {
        case 0:
            CloseState = 1;  // the game asks its exit question
            return;
        case 2: {
            PApplication* app = PApplication::GetApplication();
            if (app && app->m_fullScreen) {
                // The game waits for the swap chain to leave full screen, then
                // sets state 4 and posts the close again.
                app->setFullScreen(false);
                CloseState = 3;
                return;
            }
            CloseState = 4;
            CloseWindow(window, record);
            return;
        }
        case 4:
            CloseWindow(window, record);
            return;
        default:
            return;
    }
}

void OnActivate(WPARAM wParam) {
    PApplication* app = PApplication::GetApplication();
    if (app == nullptr) return;
    if (wParam == 0) {
        // Cleared at each loss of focus, so that a game that was in a window when it lost focus is
        // not switched to full screen on return.
        g_windowState.m_wasFullScreen = false;
        if (!app->m_fullScreen) return;
        // Full screen does not survive losing the foreground; come back to it
        // on return.
        g_windowState.m_wasFullScreen = true;
        app->setFullScreen(false);
        g_windowState.m_fullScreenChangePending = true;
        SetScreenMode(SCREEN_MODE_WINDOW);
        ApplyScreenModeSize();
    } else if (g_windowState.m_wasFullScreen) {
        app->setFullScreen(true);
        g_windowState.m_fullScreenChangePending = true;
        SetScreenMode(SCREEN_MODE_FULL_SCREEN);
        ApplyScreenModeSize();
    }
}

}  // namespace

PWindowState& GetWindowState() {
    return g_windowState;
}

HWND GetGameWindow() {
    return g_gameWindow;
}

void SetWindowIcons(HICON icon, HICON smallIcon) {
    g_icon = icon;
    g_smallIcon = smallIcon;
}

PResult CreateFrameworkWindow(PWindowRecord* record, const char*) {
    // The caption stays the bare title whatever the suffix: the single-copy
    // check looks for a window of exactly that caption.
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = g_icon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Windows accepts a system colour index plus one in place of a brush handle.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    windowClass.lpszClassName = g_windowTitle;
    windowClass.hIconSm = g_smallIcon;
    // If the class is already registered, this call fails and the creation below still finds the
    // class by its name.
    RegisterClassExA(&windowClass);

    DWORD style = ChooseWindowStyle();
    RECT outer = {0, 0, record->m_display->m_width, record->m_display->m_height};
    // Turns the wanted client area into the outer size. If the frame takes 3 pixels at the sides
    // and bottom and 26 at the top, a 1280 by 720 client area gives -3, -26, 1283, 723, which is
    // 1286 by 749.
    AdjustWindowRect(&outer, style, FALSE);
    const int32_t outerWidth = outer.right - outer.left;
    const int32_t outerHeight = outer.bottom - outer.top;

    if (record->m_display->m_window == nullptr) {
        // Centres the window on the primary screen: 1920 wide with an outer width of 1286 gives x
        // = 317. The lower limit of 0 keeps the caption reachable when the window is larger than
        // the screen.
        int32_t x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2);
        int32_t y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2);
        HWND window = CreateWindowExA(0, g_windowTitle, g_windowTitle, style, x, y, outerWidth, outerHeight, nullptr,
                                      nullptr, instance, record);
        if (window == nullptr) {
            PrintTTY(PTTY_ERROR, "Failed to create the game window\n");
            return PE_UNKNOWN_ERROR;
        }
        g_gameWindow = window;
        GetDisplayState().m_windowStyle = static_cast<int32_t>(style);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    }

    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HID_DEVICE_CLASS;
    // With DEVICE_NOTIFY_ALL_INTERFACE_CLASSES Windows ignores the class in the filter, so the
    // arrival of other kinds of device is reported too. A failure is logged and the window is
    // kept.
    if (RegisterDeviceNotificationA(g_gameWindow, &filter, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) == nullptr) {
        PrintTTY(PTTY_ERROR, "Register device notification failed\n");
    }
    return PE_NOERR;
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static UINT hostMessage = 0;
    // Windows gives the same number to every program that registers the same string, which lets
    // the host and the game agree on a message. The number is asked for once and kept.
    if (hostMessage == 0) hostMessage = RegisterWindowMessageA(HOST_WINDOW_MESSAGE);
    if (window == nullptr) return 1;

    // The user data is set only after CreateWindowExA has returned, so WM_CREATE takes the record
    // from the creation parameters. Other messages that arrive during creation find no record and
    // get the default handling.
    PWindowRecord* record = message == WM_CREATE
                                ? static_cast<PWindowRecord*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams)
                                : reinterpret_cast<PWindowRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (record == nullptr) return DefWindowProcA(window, message, wParam, lParam);

    if (message == hostMessage && !g_windowState.m_hosted) {
        g_windowState.m_hosted = true;
        // Handles cross the host boundary as 32-bit numbers.
        g_windowState.m_hostWindow = static_cast<int32_t>(wParam);
        if (g_windowState.m_hostWindow != 0) {
            // Going through uint32_t prevents sign extension in a 64-bit program: 0x80001234 stays
            // that value, where a direct step from the signed number would give
            // 0xFFFFFFFF80001234.
            HWND host = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(wParam)));
            SetParent(window, host);
            SendMessageA(host, RegisterWindowMessageA(SEND_WINDOW_MESSAGE), reinterpret_cast<WPARAM>(window), 0);
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    switch (message) {
        case WM_CREATE:
            g_gameWindow = window;
            ShowWindow(window, SW_SHOWNORMAL);
            // Only -1 would stop the creation here, so 1 lets it go on.
            return 1;
        case WM_DESTROY:
            // Its handle dies with it: no one may reach it as the game window.
            if (window == g_gameWindow) g_gameWindow = nullptr;
            PostQuitMessage(0);
            return 1;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                g_windowState.m_minimised = true;
            } else {
                g_windowState.m_minimised = false;
                // Not reached when minimised, since the client area is then empty and gives no
                // size to work with.
                ApplyScreenModeSize();
            }
            return 1;
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 1;
        case WM_CLOSE:
            OnClose(window, record);
            return 1;
        case WM_ERASEBKGND:
            // A non-zero answer says the background is already erased, so Windows doesn't paint
            // the class brush over the picture.
            return 1;
        case WM_DEVICECHANGE:
            if (wParam == DBT_DEVICEARRIVAL) {
                g_windowState.m_deviceArrived = true;
                return 1;
            }
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Does nothing in full screen. Otherwise a borderless window covers its whole monitor, and other
// modes centre the chosen client size on it. If the monitor can't be found, the primary screen's
// size at 0, 0 is used.
void SetWindowStyleAndSize() {
    PApplication* app = PApplication::GetApplication();
    if (app && app->m_fullScreen) return;
    DWORD style = ChooseWindowStyle();
    GetDisplayState().m_windowStyle = static_cast<int32_t>(style);

    int32_t x = 0, y = 0;
    int32_t width = GetSystemMetrics(SM_CXSCREEN);
    int32_t height = GetSystemMetrics(SM_CYSCREEN);
    RECT monitor;
    if (GetCurrentMonitorRect(&monitor)) {
        x = monitor.left;
        y = monitor.top;
        width = monitor.right - monitor.left;
        height = monitor.bottom - monitor.top;
        if (GetScreenMode() != SCREEN_MODE_BORDERLESS) {
            int32_t clientWidth = 0, clientHeight = 0;
            GetWindowSizeForIndex(GetWindowSizeIndex(), &clientWidth, &clientHeight);
            RECT outer = {0, 0, clientWidth, clientHeight};
            AdjustWindowRect(&outer, style, FALSE);
            const int32_t outerWidth = outer.right - outer.left;
            const int32_t outerHeight = outer.bottom - outer.top;
            // The monitor's own origin is added, so the window stays on the monitor it is on. For
            // a second monitor starting at 1920 and 1920 wide, an outer width of 1286 gives 1920 +
            // 960 - 643 = 2237.
            x = monitor.left + width / 2 - outerWidth / 2;
            y = monitor.top + height / 2 - outerHeight / 2;
            width = outerWidth;
            height = outerHeight;
        }
    }
    SetWindowLongA(g_gameWindow, GWL_STYLE, static_cast<LONG>(style));
    SetWindowPos(g_gameWindow, HWND_NOTOPMOST, x, y, width, height, 0);
    // The captioned style carries no WS_VISIBLE, and writing it replaced the old style bits, so
    // the window has to be shown again.
    ShowWindow(g_gameWindow, SW_SHOW);
}

void PostCloseRequest() {
    // Posting returns at once; the close is handled later by the message loop, not inside the
    // caller.
    PostMessageA(g_gameWindow, WM_CLOSE, 0, 0);
}

bool IsGameWindowForeground() {
    return GetForegroundWindow() == g_gameWindow;
}

// The monitor is the one under the window's centre, so a window lying across two belongs to the
// one with its middle. A centre outside every monitor falls back to the primary. On failure rect
// is left as it was.
bool GetCurrentMonitorRect(RECT* rect) {
    if (rect == nullptr) return false;
    RECT window = {};
    GetWindowRect(g_gameWindow, &window);
    POINT centre = {window.left + (window.right - window.left) / 2, window.top + (window.bottom - window.top) / 2};
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    HMONITOR monitor = MonitorFromPoint(centre, MONITOR_DEFAULTTOPRIMARY);
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return false;
    *rect = info.rcMonitor;
    return true;
}

// Starts from the stored desktop size and replaces it only when a window exists and its monitor
// can be read. Either pointer may be null.
void GetCurrentMonitorSize(int32_t* width, int32_t* height) {
    int32_t w, h;
    GetDesktopFitSize(&w, &h);
    RECT monitor;
    if (g_gameWindow != nullptr && GetCurrentMonitorRect(&monitor)) {
        w = std::abs(monitor.right - monitor.left);
        h = std::abs(monitor.bottom - monitor.top);
    }
    if (width) *width = w;
    if (height) *height = h;
}

}  // namespace Zodiv::PFramework
