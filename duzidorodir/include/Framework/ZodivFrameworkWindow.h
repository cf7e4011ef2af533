#pragma once
// The one game window: its class, styles and placement, its window procedure
// (activation and minimising, the hand-over of full screen to the swap chain,
// the close sequence shared with the game, device arrivals, embedding into a
// host window) and the game's view of it.
#include <cstdint>

#include "ZodivResult.h"
#include "win32/Win32WindowTypes.h"

namespace Zodiv::PFramework {

struct PDisplaySettings;

// The window's title: class name, caption and message-box caption.
extern const char* const g_windowTitle;

// The close sequence, shared with the game: 0 running, 1 close requested (the
// game asks its exit question), 2 close confirmed, 3 leaving full screen before
// closing, 4 closing.
extern int32_t CloseState;
// Set by the game when a close needs no question.
extern bool QuitConfirmed;

// Lives in the entry point's frame for the whole run; the window keeps a
// pointer to it as its user data.
struct PWindowRecord {
    PDisplaySettings* m_display;
    platform::win32::HDC m_dc;  // stays null
};

// Flags the window procedure leaves for the message loop and the input devices.
struct PWindowState {
    bool m_minimised = false;
    bool m_hosted = false;
    bool m_wasFullScreen = false;              // full screen when last deactivated
    bool m_fullScreenChangePending = false;    // hand m_fullScreen to the swap chain
    bool m_sizeApplicationPending = false;     // apply the screen-mode size once the
    bool m_sizeApplicationFullScreen = false;  // swap chain reports this state
    bool m_deviceArrived = false;              // re-enumerate devices at the next poll
    int32_t m_hostWindow = 0;                  // from "host=" or the host message
};
PWindowState& GetWindowState();

platform::win32::HWND GetGameWindow();

// Registers the class and creates the window unless the display settings name
// one; 9 when the window cannot be created.
PResult CreateFrameworkWindow(PWindowRecord* record, const char* titleSuffix);
platform::win32::LRESULT WindowProc(platform::win32::HWND window, platform::win32::UINT message,
                                    platform::win32::WPARAM wParam, platform::win32::LPARAM lParam);

// Restyles and re-places the window for the screen mode; nothing in full screen.
void SetWindowStyleAndSize();
void PostCloseRequest();
bool IsGameWindowForeground();
// Icons of the window class, set by the game before the window exists.
void SetWindowIcons(platform::win32::HICON icon, platform::win32::HICON smallIcon);

// (left, top, right, bottom) of the monitor holding the window's centre.
bool GetCurrentMonitorRect(platform::win32::RECT* rect);
// That monitor's size; the desktop-fit size when there is no window or monitor.
void GetCurrentMonitorSize(int32_t* width, int32_t* height);

}  // namespace Zodiv::PFramework
