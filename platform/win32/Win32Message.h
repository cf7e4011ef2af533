#pragma once
// The message queue: one per thread, created on first use. Posted messages
// wait in their window's owner-thread queue in order. A message sent to a
// window of the calling thread calls its procedure at once; sent to another
// thread's window, it waits until that thread peeks, gets or waits for
// messages, which runs the procedure there, and the sender is blocked until
// then (answering messages sent to it meanwhile). WM_QUIT comes out once no
// other posted message matches, as on Windows.
#include <cstddef>

#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_DEVICECHANGE events.
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

constexpr WPARAM VK_MENU = 0x12;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// A null window posts to the calling thread's own queue.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure's result, run on the window's thread; 0 for a window
// that does not exist or whose thread has ended.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Filter: a null window takes any message of the thread; min and max 0 take
// every message number.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message arrives; 0 for WM_QUIT, -1 for a bad window filter.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Posts no character messages: the system reads keys, not text.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// Blocks until the calling thread's queue holds a message.
BOOL WaitMessage();
// Ids from 0xC000, one per name (names compare case-insensitively); 0 for an
// empty name.
UINT RegisterWindowMessageA(const char* name);

// Keyboard and mouse messages stand for the hardware's events: whoever stands
// in for the input hardware sees each one as it is posted (a posted mouse move
// also moves the cursor). One observer; null removes it.
using InputMessageObserver = void (*)(const MSG& msg);
void SetInputMessageObserver(InputMessageObserver observer);

namespace testing {

// What the user and the system do to a window, posted to its queue.
void PostActivation(HWND window, bool active);  // also moves the foreground
void PostClose(HWND window);
void PostSize(HWND window, WPARAM kind, int width, int height);
void PostDeviceArrival(HWND window);
void PostLoneAlt(HWND window);  // WM_SYSKEYDOWN then WM_SYSKEYUP of VK_MENU
// What a host program does to embed the window: the registered
// "ZODIVMSG_HOSTHWND" message carrying the host's handle.
void PostHostWindow(HWND window, HWND host);
// Dispatches the calling thread's posted messages (not WM_QUIT); returns how many.
size_t DispatchPostedMessages();
// Messages waiting in the calling thread's queue.
size_t PostedMessageCount();
// Whether WM_QUIT is waiting, and its exit code.
bool QuitPosted(int* exitCode);
// Empties the calling thread's queue and forgets a posted quit.
void ClearMessageQueue();

}  // namespace testing
}  // namespace platform::win32
