#include "win32/Win32Message.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "win32/Win32Time.h"
#include "win32/Win32Window.h"
#include "win32/Win32WindowInternal.h"

namespace platform::win32 {
namespace detail {

std::shared_ptr<MessageQueue> CurrentThreadQueue() {
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

void Post(MessageQueue& queue, const MSG& msg) {
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.posted.push_back(msg);
    }
    queue.arrived.notify_all();
}

}  // namespace detail

namespace {

struct RegisteredMessages {
    std::mutex lock;
    std::map<std::string, UINT> ids;  // by lower-case name
    UINT next = 0xC000;
};

RegisteredMessages& Registered() {
    static RegisteredMessages registered;
    return registered;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Caller holds the queue lock.
bool TakeMatching(detail::MessageQueue& q, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (remove) q.posted.erase(it);
        return true;
    }
    if (q.quitPosted && (filterMin == 0 && filterMax == 0 ? true : WM_QUIT >= filterMin && WM_QUIT <= filterMax)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
        if (remove) q.quitPosted = false;
        return true;
    }
    return false;
}

std::atomic<InputMessageObserver> g_inputObserver{nullptr};

bool IsKeyMessage(UINT message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

}  // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<detail::MessageQueue> queue =
        window == nullptr ? detail::CurrentThreadQueue() : detail::WindowQueue(window);
    if (!queue) return FALSE;
    MSG msg{window, message, wParam, lParam, 0, {0, 0}};
    if (IsKeyMessage(message) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL)) {
        if (message == WM_MOUSEMOVE && window != nullptr) {
            POINT cursor{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            if (ClientToScreen(window, &cursor)) SetCursorPos(cursor.x, cursor.y);
        }
        if (InputMessageObserver observer = g_inputObserver.load()) observer(msg);
    }
    detail::Post(*queue, msg);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = detail::WindowProcedure(window);
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return FALSE;
    auto queue = detail::CurrentThreadQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    return TakeMatching(*queue, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr || (window != nullptr && !IsWindow(window))) return -1;
    auto queue = detail::CurrentThreadQueue();
    std::unique_lock<std::mutex> guard(queue->lock);
    queue->arrived.wait(guard, [&] { return TakeMatching(*queue, msg, window, filterMin, filterMax, true); });
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    return msg != nullptr && IsKeyMessage(msg->message) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    auto queue = detail::CurrentThreadQueue();
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
    queue->arrived.notify_all();
}

BOOL WaitMessage() {
    auto queue = detail::CurrentThreadQueue();
    std::unique_lock<std::mutex> guard(queue->lock);
    queue->arrived.wait(guard, [&] { return !queue->posted.empty() || queue->quitPosted; });
    return TRUE;
}

void SetInputMessageObserver(InputMessageObserver observer) {
    g_inputObserver.store(observer);
}

UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    std::string key = name;
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    RegisteredMessages& r = Registered();
    std::lock_guard<std::mutex> guard(r.lock);
    auto [it, added] = r.ids.emplace(key, r.next);
    if (added) ++r.next;
    return it->second;
}

namespace testing {

void PostActivation(HWND window, bool active) {
    SetForeground(active ? window : nullptr);
    PostMessageA(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void PostClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

void PostSize(HWND window, WPARAM kind, int width, int height) {
    PostMessageA(window, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

void PostDeviceArrival(HWND window) {
    PostMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
}

void PostLoneAlt(HWND window) {
    // Bit 29 of the key data: the Alt key is down.
    PostMessageA(window, WM_SYSKEYDOWN, VK_MENU, 0x20380001);
    PostMessageA(window, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0380001u));
}

void PostHostWindow(HWND window, HWND host) {
    PostMessageA(window, RegisterWindowMessageA("ZODIVMSG_HOSTHWND"), reinterpret_cast<WPARAM>(host), 0);
}

size_t DispatchPostedMessages() {
    size_t count = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        DispatchMessageA(&msg);
        ++count;
    }
    return count;
}

size_t PostedMessageCount() {
    auto queue = detail::CurrentThreadQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    return queue->posted.size();
}

bool QuitPosted(int* exitCode) {
    auto queue = detail::CurrentThreadQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    if (exitCode) *exitCode = queue->quitCode;
    return queue->quitPosted;
}

void ClearMessageQueue() {
    auto queue = detail::CurrentThreadQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->posted.clear();
    queue->quitPosted = false;
    queue->quitCode = 0;
}

}  // namespace testing
}  // namespace platform::win32
