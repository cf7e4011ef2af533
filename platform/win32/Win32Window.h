#pragma once
// Window classes and windows: procedure, user data, style, outer rectangle,
// parent, visibility and the minimised state, plus the foreground window and
// device-interface notifications. Creating a window sends WM_NCCREATE,
// WM_CREATE, then WM_SIZE and WM_MOVE; destroying one sends WM_DESTROY (its
// children follow) and WM_NCDESTROY. Nothing is drawn.
//
// The foreground changes through SetForegroundWindow, the testing surface and
// showing a top-level window normally (SW_SHOWNORMAL, SW_RESTORE); none of
// them sends activation messages by itself (tests post them).
#include <cstddef>
#include <string>

#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

constexpr int COLOR_WINDOW = 5;
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(uintptr_t(32512));

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

// Device-interface notifications.
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0x0;
constexpr DWORD DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 0x4;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 0x5;

struct DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
};

// Classes. Names compare case-insensitively; 0 when the class exists already.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HCURSOR LoadCursorA(HINSTANCE instance, const char* cursorName);

// Windows. Sizes and positions are of the outer rectangle.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
LONG GetWindowLongA(HWND window, int index);
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND newParent);
// A top-level window whose class name and caption match (null matches any;
// case-insensitive): this process's own first, then those of other processes
// of this program in the same login session (Win32WindowRegistry.h). Another
// process's window gets a handle of its own here, the same at each call, which
// no other call of this process takes for one of its windows.
HWND FindWindowA(const char* className, const char* windowName);
int GetClassNameA(HWND window, char* buffer, int size);
int GetWindowTextA(HWND window, char* buffer, int size);
BOOL ClientToScreen(HWND window, POINT* point);
// The cursor in screen coordinates; posted mouse moves place it.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
// No device contexts exist: releasing one succeeds for any non-null handle.
int ReleaseDC(HWND window, HDC dc);

HDEVNOTIFY RegisterDeviceNotificationA(void* recipient, void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

namespace testing {

// Destroys every window without messages, forgets classes and the foreground.
void ResetWindows();
size_t WindowCount();
// Class icons and cursor as registered for the window's class.
HICON WindowClassIcon(HWND window, bool small);
HCURSOR WindowClassCursor(HWND window);
HBRUSH WindowClassBackground(HWND window);
// Device-interface notifications registered and not unregistered, and the
// class of the last filter.
size_t DeviceNotificationCount();
GUID LastDeviceNotificationClass();
DWORD LastDeviceNotificationFlags();
// The next registration fails (returns null).
void FailNextRegisterDeviceNotification();
void SetForeground(HWND window);

}  // namespace testing
}  // namespace platform::win32
