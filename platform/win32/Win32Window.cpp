/*
 * Keeps an in-memory model of windows, window classes, the cursor, the foreground window and
 * device notifications. All of it sits in one table behind a mutex that is not recursive. No
 * message is sent while that lock is held, because a window procedure may call back into these
 * functions. A class must be registered before a window is created from it, and it can't be
 * unregistered while a window uses it. Top-level windows are also entered in a live-window
 * registry, and FindWindowA looks for foreign windows when none of its own matches.
 */
#include "win32/Win32Window.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Win32Message.h"
#include "win32/Win32Thread.h"
#include "win32/Win32WindowInternal.h"
#include "win32/Win32WindowRegistry.h"

namespace platform::win32 {

namespace {

// Shared by the class list and by each window created from it, so the windows read the icons,
// cursor and procedure through this one record.
struct WindowClass {
    std::string name;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct Window {
    std::shared_ptr<WindowClass> windowClass;
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    // Null for a top-level window. FindWindowA and the live-window registration depend on this.
    HWND parent = nullptr;
    LONG_PTR userData = 0;
    // Kept apart from the style: WS_MINIMIZE sets it at creation, and afterwards ShowWindow
    // changes it, not a write to GWL_STYLE.
    bool minimised = false;
    // Set once by DestroyWindow and never cleared. The window stays in the table, and its handle
    // stays usable, until its last message has been handled.
    bool destroying = false;
    // The queue of the thread that created the window, fixed at creation.
    std::shared_ptr<detail::MessageQueue> queue;
};

struct WindowTable {
    std::mutex lock;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::map<uintptr_t, Window> windows;
    // Handles given to other processes' windows, from the same numbers as
    // ours so that none names a window of this process.
    std::map<uintptr_t, detail::ForeignWindow> foreign;
    // Goes up by 2 for each window, own or foreign, and is never set back, so a stale handle can't
    // come to name a newer window.
    uintptr_t nextHandle = 0x10010;
    HWND foreground = nullptr;
    POINT cursor{0, 0};
    size_t notifications = 0;
    uintptr_t nextNotification = 0x20000;
    GUID lastNotificationClass{};
    DWORD lastNotificationFlags = 0;
    bool failNextNotification = false;
};

// Built on first use, which also makes it usable from the initialisers of other static objects.
WindowTable& Table() {
    static WindowTable table;
    return table;
}

uintptr_t Key(HWND window) {
    return reinterpret_cast<uintptr_t>(window);
}

// Caller holds the table lock.
Window* Find(WindowTable& t, HWND window) {
    // Map nodes don't move when others are added, so the pointer holds until this window is
    // erased. That can happen as soon as the lock is released, so don't keep it longer.
    auto it = t.windows.find(Key(window));
    return it == t.windows.end() ? nullptr : &it->second;
}

// The caller holds the table lock. Class names match without regard to case, so "Main" and "MAIN"
// are the same class.
std::shared_ptr<WindowClass> FindClass(WindowTable& t, const char* name) {
    for (auto& c : t.classes) {
        if (strcasecmp(c->name.c_str(), name) == 0) return c;
    }
    return nullptr;
}

// Frame thicknesses of the classic metrics: a fixed dialog frame of 3, a
// sizing frame of 8, a single border of 1 and a caption of 23 pixels.
void FrameOf(DWORD style, LONG* side, LONG* caption) {
    *side = 0;
    *caption = 0;
    // The widest frame wins, so the order of the tests matters: a style with both WS_DLGFRAME and
    // WS_BORDER gets 3, not 1.
    if (style & WS_THICKFRAME) {
        *side = 8;
    } else if (style & WS_DLGFRAME) {
        *side = 3;
    } else if (style & WS_BORDER) {
        *side = 1;
    }
    // WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits. Testing for any of them would give
    // a caption to a window that has only a border.
    if ((style & WS_CAPTION) == WS_CAPTION) *caption = 23;
}

// Packs the client size as WM_SIZE carries it, width in the low word and height in the high word.
// An 800 x 600 window with a sizing frame and a caption gives 800 - 16 = 784 by 600 - 16 - 23 =
// 561. A window smaller than its frame gives 0 rather than a negative size.
LPARAM SizeParam(const RECT& outer, DWORD style) {
    LONG side, caption;
    FrameOf(style, &side, &caption);
    LONG w = std::max<LONG>(0, outer.right - outer.left - 2 * side);
    LONG h = std::max<LONG>(0, outer.bottom - outer.top - 2 * side - caption);
    return MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(h));
}

// Returns the number of characters copied, without the terminator. Text that is too long is cut:
// "Window" into a buffer of 4 stores "Win" and returns 3. With no buffer or no room it returns 0
// and writes nothing.
int CopyText(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

}  // namespace

namespace detail {

// Hands out a shared pointer, so a caller can go on using the queue after the window has been
// destroyed.
std::shared_ptr<MessageQueue> WindowQueue(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? w->queue : nullptr;
}

// Copies the pointer out under the lock, so that the procedure itself can be called with the lock
// free.
WNDPROC WindowProcedure(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? w->windowClass->procedure : nullptr;
}

}  // namespace detail

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    // The size must match exactly, and a class needs both a procedure and a name that isn't empty.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0') {
        return 0;
    }
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (FindClass(t, windowClass->lpszClassName)) {
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = windowClass->lpszClassName;
    c->procedure = windowClass->lpfnWndProc;
    c->instance = windowClass->hInstance;
    c->icon = windowClass->hIcon;
    c->smallIcon = windowClass->hIconSm;
    c->cursor = windowClass->hCursor;
    c->background = windowClass->hbrBackground;
    t.classes.push_back(c);
    // The atom comes from the number of classes now in the list: the first one registered gets
    // 0xC001.
    return static_cast<ATOM>(0xC000 + t.classes.size());
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (className == nullptr) return FALSE;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto c = FindClass(t, className);
    if (!c) {
        return FALSE;
    }
    // Windows hold the same shared record as the list, so comparing pointers finds the users of a
    // class. A window being destroyed still counts until it is erased.
    for (auto& [key, w] : t.windows) {
        if (w.windowClass == c) return FALSE;  // still in use
    }
    t.classes.erase(std::find(t.classes.begin(), t.classes.end(), c));
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, const char* cursorName) {
    // System cursors are their resource numbers; there is nothing to load.
    return reinterpret_cast<HCURSOR>(const_cast<char*>(cursorName));
}

// Enters the window in the table first, so that the handle already works inside WM_NCCREATE and
// WM_CREATE. Once both are accepted, the window is made known to other processes and told its size
// and position. An unknown class or parent returns null before any handle is used up.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    HWND handle = nullptr;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto c = className ? FindClass(t, className) : nullptr;
        if (!c) {
            return nullptr;
        }
        if (parent != nullptr && !Find(t, parent)) {
            return nullptr;
        }
        // A default x also replaces y, and a default width also replaces the height, whatever was
        // passed for them.
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
        Window w;
        w.windowClass = c;
        w.caption = windowName ? windowName : "";
        w.style = style;
        w.exStyle = exStyle;
        w.rect = {x, y, x + width, y + height};
        w.parent = parent;
        w.minimised = (style & WS_MINIMIZE) != 0;
        w.queue = detail::CurrentThreadQueue();
        handle = reinterpret_cast<HWND>(t.nextHandle);
        t.nextHandle += 2;
        t.windows.emplace(Key(handle), std::move(w));
    }
    // The fields follow the order of the structure, with height before width and y before x. The
    // values are those after the defaults were replaced.
    CREATESTRUCTA create = {param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                            windowName, className, exStyle};
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // A zero answer to WM_NCCREATE ends creation at once, without WM_CREATE. Either refusal goes
    // through DestroyWindow, so the procedure still gets WM_DESTROY and WM_NCDESTROY and can
    // release what it had set up.
    if (!SendMessageA(handle, WM_NCCREATE, 0, createParam) || SendMessageA(handle, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (parent == nullptr) detail::RegisterLiveWindow(handle, className, windowName ? windowName : "");
    // Read back from the table, as is the style below, because the procedure may have moved,
    // resized or restyled the window during WM_CREATE.
    RECT rect{};
    GetWindowRect(handle, &rect);
    SendMessageA(handle, WM_SIZE, IsIconic(handle) ? SIZE_MINIMIZED : SIZE_RESTORED,
                 SizeParam(rect, static_cast<DWORD>(GetWindowLongA(handle, GWL_STYLE))));
    SendMessageA(handle, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(rect.left), static_cast<WORD>(rect.top)));
    return handle;
}

// The order is WM_DESTROY to the window, then its children in full, then WM_NCDESTROY to the
// window, and only then removal from the table. Handlers can therefore still use the handle and
// its user data.
BOOL DestroyWindow(HWND window) {
    std::vector<HWND> children;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = Find(t, window);
        // A handler that calls DestroyWindow again on the same window gets FALSE here instead of
        // recursing without end.
        if (w == nullptr || w->destroying) {
            return FALSE;
        }
        w->destroying = true;
        // The children are collected first because destroying them erases entries from this map
        // and needs the lock. One that is gone by its turn just returns FALSE.
        for (auto& [key, other] : t.windows) {
            if (other.parent == window) children.push_back(reinterpret_cast<HWND>(key));
        }
    }
    SendMessageA(window, WM_DESTROY, 0, 0);
    for (HWND child : children) DestroyWindow(child);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    detail::UnregisterLiveWindow(window);
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.windows.erase(Key(window));
    if (t.foreground == window) t.foreground = nullptr;
    return TRUE;
}

// A procedure that passes on WM_NCCREATE depends on the TRUE here, as 0 would stop creation. For
// WM_CREATE the default 0 is what lets creation continue, since only -1 refuses it.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return 0;
    }
}

// Knows only windows of this process: a foreign handle from FindWindowA gives FALSE. A window
// being destroyed counts until it is erased.
BOOL IsWindow(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return Find(t, window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w && w->minimised ? TRUE : FALSE;
}

// Returns whether the window was visible before the call, not whether the call worked. WM_SIZE is
// sent only when the window enters or leaves the minimised state.
BOOL ShowWindow(HWND window, int command) {
    bool wasVisible = false;
    bool sendSize = false;
    WPARAM kind = SIZE_RESTORED;
    LPARAM size = 0;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = Find(t, window);
        if (w == nullptr) {
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        switch (command) {
            case SW_HIDE:
                w->style &= ~WS_VISIBLE;
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
                w->style |= WS_VISIBLE;
                // Must be read before the flag is overwritten, or a second minimise would send
                // WM_SIZE again. The size stays 0 for a minimised window.
                sendSize = !w->minimised;
                w->minimised = true;
                kind = SIZE_MINIMIZED;
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                w->style |= WS_VISIBLE;
                sendSize = w->minimised;
                w->minimised = false;
                // The rectangle is kept while the window is minimised, so restoring reports the
                // client size it had, or one set meanwhile by SetWindowPos.
                size = SizeParam(w->rect, w->style);
                // Showing a top-level window normally activates it.
                if (w->parent == nullptr) t.foreground = window;
                break;
            default:
                w->style |= WS_VISIBLE;
                break;
        }
    }
    if (sendSize) SendMessageA(window, WM_SIZE, kind, size);
    return wasVisible ? TRUE : FALSE;
}

// Works on a copy of the rectangle, moves it and then resizes it from its new top-left corner. The
// insert-after window is ignored, and a move alone sends no message.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    bool resized = false;
    LPARAM size = 0;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = Find(t, window);
        if (w == nullptr) {
            return FALSE;
        }
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            LONG dx = x - r.left, dy = y - r.top;
            // Shifts both corners, so the size is unchanged: {10, 10, 110, 60} moved to x 30, y 10
            // becomes {30, 10, 130, 60}.
            r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        }
        if (!(flags & SWP_NOSIZE)) {
            resized = width != r.right - r.left || height != r.bottom - r.top;
            r.right = r.left + width;
            r.bottom = r.top + height;
        }
        w->rect = r;
        // A minimised window takes the new rectangle silently. It learns the size from the WM_SIZE
        // that ShowWindow sends on restoring it.
        resized = resized && !w->minimised;
        size = SizeParam(r, w->style);
    }
    if (resized) SendMessageA(window, WM_SIZE, SIZE_RESTORED, size);
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = w->rect;
    return TRUE;
}

// Adds the origin of the client area to the point. For a window at (100, 50) with a sizing frame
// and a caption, client (0, 0) becomes (108, 81), as 50 + 8 + 23 = 81.
BOOL ClientToScreen(HWND window, POINT* point) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (w == nullptr || point == nullptr) return FALSE;
    LONG side, caption;
    FrameOf(w->style, &side, &caption);
    point->x += w->rect.left + side;
    point->y += w->rect.top + side + caption;
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) return FALSE;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    *point = t.cursor;
    return TRUE;
}

// Moves only the position held in the table, which GetCursorPos reads back. It isn't limited to
// any screen area.
BOOL SetCursorPos(int x, int y) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.cursor = POINT{x, y};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (w == nullptr || rect == nullptr) return FALSE;
    // Uses the same calculation as WM_SIZE, so both report the same client size for the same
    // rectangle and style.
    LPARAM size = SizeParam(w->rect, w->style);
    *rect = {0, 0, LOWORD(size), HIWORD(size)};
    return TRUE;
}

// The reverse of SizeParam: a client area of 784 x 561 with a sizing frame and a caption grows by
// 16 across and 8 + 23 + 8 = 39 down, to 800 x 600. The menu flag is ignored.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
    if (rect == nullptr) return FALSE;
    LONG side, caption;
    FrameOf(style, &side, &caption);
    rect->left -= side;
    rect->right += side;
    rect->top -= side + caption;
    rect->bottom += side;
    return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
    // Style bits are widened without a sign, so a style with the top bit set stays a positive
    // 32-bit pattern. Other values keep their sign, so user data of -1 is stored as -1.
    LONG_PTR wide = index == GWL_STYLE || index == GWL_EXSTYLE ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                               : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtrA(window, index, wide));
}

// Returns 0 for an unknown window and for an index it doesn't handle, which can't be told apart
// from a stored 0.
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (w == nullptr) {
        return 0;
    }
    switch (index) {
        case GWL_STYLE:
            return w->style;
        case GWL_EXSTYLE:
            return w->exStyle;
        case GWLP_USERDATA:
            return w->userData;
        default:
            return 0;
    }
}

// Returns the value replaced. A new style takes effect in later calls, for visibility and frame
// sizes, but no message is sent and the rectangle stays as it is.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (w == nullptr) {
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
        case GWL_STYLE:
            previous = w->style;
            w->style = static_cast<DWORD>(value);
            break;
        case GWL_EXSTYLE:
            previous = w->exStyle;
            w->exStyle = static_cast<DWORD>(value);
            break;
        case GWLP_USERDATA:
            previous = w->userData;
            w->userData = value;
            break;
        default:
            break;
    }
    return previous;
}

HWND GetParent(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? w->parent : nullptr;
}

// Null means either that the call was refused or that the window was top-level before. The
// rectangle isn't converted to the new parent.
HWND SetParent(HWND window, HWND newParent) {
    HWND previous = nullptr;
    // Copied under the lock because the registration below runs after it is released, when the
    // window's record may no longer be touched.
    std::string className, caption;
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        Window* w = Find(t, window);
        if (w == nullptr || (newParent != nullptr && (!Find(t, newParent) || newParent == window))) {
            return nullptr;
        }
        previous = w->parent;
        w->parent = newParent;
        className = w->windowClass->name;
        caption = w->caption;
    }
    // Only top-level windows are seen by other processes.
    if (newParent == nullptr) {
        detail::RegisterLiveWindow(window, className, caption);
    } else {
        detail::UnregisterLiveWindow(window);
    }
    return previous;
}

// Searches this process first, in handle order, so the oldest match wins. A null name matches
// anything, and windows that are children or being destroyed are skipped.
HWND FindWindowA(const char* className, const char* windowName) {
    {
        WindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        for (auto& [key, w] : t.windows) {
            if (w.parent != nullptr || w.destroying) continue;
            if (className != nullptr && strcasecmp(w.windowClass->name.c_str(), className) != 0) continue;
            if (windowName != nullptr && strcasecmp(w.caption.c_str(), windowName) != 0) continue;
            return reinterpret_cast<HWND>(key);
        }
    }
    // The search among foreign windows runs without the table lock, which is taken again below to
    // give out a handle.
    detail::ForeignWindow found{};
    if (!detail::FindForeignWindow(className, windowName, &found)) return nullptr;
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // A foreign window found before keeps its handle, so repeated searches return equal values
    // that callers can compare.
    for (auto& [key, other] : t.foreign) {
        if (other == found) return reinterpret_cast<HWND>(key);
    }
    const uintptr_t key = t.nextHandle;
    t.nextHandle += 2;
    t.foreign.emplace(key, found);
    return reinterpret_cast<HWND>(key);
}

// Gives the name in the spelling used at registration, which may differ in case from the one
// passed to CreateWindowExA.
int GetClassNameA(HWND window, char* buffer, int size) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? CopyText(w->windowClass->name, buffer, size) : 0;
}

int GetWindowTextA(HWND window, char* buffer, int size) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? CopyText(w->caption, buffer, size) : 0;
}

HWND GetForegroundWindow() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.foreground;
}

// Accepts only windows of this process, and leaves the current foreground window in place when it
// refuses.
BOOL SetForegroundWindow(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!Find(t, window)) return FALSE;
    t.foreground = window;
    return TRUE;
}

// No device context is tracked here: the result only tells whether one was passed.
int ReleaseDC(HWND, HDC dc) {
    return dc != nullptr ? 1 : 0;
}

HDEVNOTIFY RegisterDeviceNotificationA(void* recipient, void* filter, DWORD flags) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // A requested failure is used up by the next call, even if its arguments would have been
    // refused anyway.
    if (t.failNextNotification) {
        t.failNextNotification = false;
        return nullptr;
    }
    auto* header = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
    // The filter must describe a device interface and be at least as large as the full structure,
    // since the class GUID is read from it.
    if (recipient == nullptr || header == nullptr || header->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
        return nullptr;
    }
    ++t.notifications;
    t.lastNotificationClass = header->dbcc_classguid;
    t.lastNotificationFlags = flags;
    return reinterpret_cast<HDEVNOTIFY>(t.nextNotification++);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // The count is unsigned, so the zero check keeps it from wrapping round.
    if (notification == nullptr || t.notifications == 0) return FALSE;
    --t.notifications;
    return TRUE;
}

namespace testing {

// Drops everything without sending messages, so window procedures don't see their windows go. The
// handle and notification counters keep running, so old handles don't come back to life in the
// next test.
void ResetWindows() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Runs with the table lock held, so UnregisterLiveWindow must not call anything that takes
    // this lock.
    for (auto& [key, w] : t.windows) detail::UnregisterLiveWindow(reinterpret_cast<HWND>(key));
    t.windows.clear();
    t.foreign.clear();
    t.classes.clear();
    t.foreground = nullptr;
    t.cursor = POINT{0, 0};
    t.notifications = 0;
    t.lastNotificationClass = {};
    t.lastNotificationFlags = 0;
    t.failNextNotification = false;
}

size_t WindowCount() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.windows.size();
}

HICON WindowClassIcon(HWND window, bool small) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    if (!w) return nullptr;
    return small ? w->windowClass->smallIcon : w->windowClass->icon;
}

HCURSOR WindowClassCursor(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? w->windowClass->cursor : nullptr;
}

HBRUSH WindowClassBackground(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    Window* w = Find(t, window);
    return w ? w->windowClass->background : nullptr;
}

size_t DeviceNotificationCount() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.notifications;
}

// Set by the last successful registration, and kept when that registration is ended.
GUID LastDeviceNotificationClass() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.lastNotificationClass;
}

DWORD LastDeviceNotificationFlags() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.lastNotificationFlags;
}

// Stays armed until the next registration attempt or until ResetWindows.
void FailNextRegisterDeviceNotification() {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.failNextNotification = true;
}

// Unlike SetForegroundWindow, this takes any value, so a test can put a foreign window or none in
// front.
void SetForeground(HWND window) {
    WindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.foreground = window;
}

}  // namespace testing
}  // namespace platform::win32
