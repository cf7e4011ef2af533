/*
 * Gives each thread one queue holding posted messages, messages sent by other threads, and a quit
 * flag. Posting appends under the queue's lock and wakes whoever waits on it; sending across
 * threads also blocks the sender until the owner has run the window procedure and answered.
 * Peeking, getting, waiting and sending all run pending sent messages on the way, which keeps
 * threads that send to each other moving. Window procedures run with no queue lock held, because
 * they may post, send or peek themselves.
 */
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

namespace {

// Replies with 0 to what was sent and not delivered.
void Answer(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
    {
        // The sender's own lock guards the result and the done flag, since the sender tests done
        // under that lock before it sleeps; the answer cannot fall between its test and its wait.
        std::lock_guard<std::mutex> guard(sent->sender->lock);
        sent->result = result;
        sent->done = true;
    }
    sent->sender->arrived.notify_all();
}

// The thread's queue; when the thread ends, senders still waiting on it are
// answered with 0, as nobody will deliver their messages.
struct ThreadQueue {
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    ~ThreadQueue() {
        std::deque<std::shared_ptr<SentMessage>> undelivered;
        {
            std::lock_guard<std::mutex> guard(queue->lock);
            // Set under the same lock SendMessageA takes to queue a message. A sender therefore
            // either sees the flag and returns 0, or its message is in the list swapped out here
            // and gets answered below.
            queue->ended = true;
            undelivered.swap(queue->sent);
        }
        // Runs after the queue's lock is released, as each answer takes the sender's lock and two
        // queue locks are never held together.
        for (const auto& sent : undelivered) Answer(sent, 0);
    }
};

}  // namespace

// Callers share ownership, so a sender or poster still holding the queue can use its lock after
// the thread has ended.
std::shared_ptr<MessageQueue> CurrentThreadQueue() {
    thread_local ThreadQueue thread;
    return thread.queue;
}

void DeliverSentMessages(MessageQueue& queue) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.sent.empty()) return;
            // Taken off the list before its procedure runs: a procedure that peeks or sends
            // re-enters this function and must not deliver the same message twice.
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        // Looked up at delivery, not when sent; if no procedure is found by then, the sender gets
        // 0.
        WNDPROC procedure = WindowProcedure(sent->msg.hwnd);
        const MSG& m = sent->msg;
        Answer(sent, procedure ? procedure(m.hwnd, m.message, m.wParam, m.lParam) : 0);
    }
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
    // A quit ignores the window filter but obeys the number range: WM_QUIT is 0x12, so a filter of
    // 0x100 to 0x105 leaves it waiting.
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
            // The coordinates are signed 16-bit client positions: a low word of 0xFFF6 means x =
            // -10, not 65526.
            POINT cursor{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
            if (ClientToScreen(window, &cursor)) SetCursorPos(cursor.x, cursor.y);
        }
        // Runs on the posting thread, after the cursor has moved and before the message is queued,
        // so the window's thread cannot handle the input ahead of the observer.
        if (InputMessageObserver observer = g_inputObserver.load()) observer(msg);
    }
    detail::Post(*queue, msg);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<detail::MessageQueue> owner = detail::WindowQueue(window);
    WNDPROC procedure = detail::WindowProcedure(window);
    if (!owner || !procedure) return 0;
    std::shared_ptr<detail::MessageQueue> self = detail::CurrentThreadQueue();
    if (owner == self) return procedure(window, message, wParam, lParam);

    // Another thread's window: its owner runs the procedure when it next
    // looks at its queue. The sender waits, answering what is sent to it
    // meanwhile, so that two threads sending to each other go on.
    auto sent = std::make_shared<detail::SentMessage>();
    sent->msg = MSG{window, message, wParam, lParam, 0, {0, 0}};
    sent->sender = self;
    {
        std::lock_guard<std::mutex> guard(owner->lock);
        if (owner->ended) return 0;
        owner->sent.push_back(sent);
    }
    owner->arrived.notify_all();
    std::unique_lock<std::mutex> guard(self->lock);
    // The same condition variable signals posts, sends and answers, so each wake-up checks again
    // what came. A posted message alone just sends the caller back to sleep and stays queued.
    while (!sent->done) {
        if (!self->sent.empty()) {
            guard.unlock();
            detail::DeliverSentMessages(*self);
            guard.lock();
            continue;
        }
        self->arrived.wait(guard);
    }
    return sent->result;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (msg == nullptr) return FALSE;
    auto queue = detail::CurrentThreadQueue();
    // Comes before the search, so a message posted by one of these procedures can be returned by
    // this same peek.
    detail::DeliverSentMessages(*queue);
    std::lock_guard<std::mutex> guard(queue->lock);
    return TakeMatching(*queue, msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr || (window != nullptr && !IsWindow(window))) return -1;
    auto queue = detail::CurrentThreadQueue();
    std::unique_lock<std::mutex> guard(queue->lock);
    for (;;) {
        if (!queue->sent.empty()) {
            guard.unlock();
            detail::DeliverSentMessages(*queue);
            guard.lock();
            // Delivery ran unlocked, so both lists are examined afresh; the lock is then held from
            // the last check until the wait, and no arrival is missed.
            continue;
        }
        if (TakeMatching(*queue, msg, window, filterMin, filterMax, true)) break;
        queue->arrived.wait(guard);
    }
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    return msg != nullptr && IsKeyMessage(msg->message) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) return 0;
    // Going through SendMessageA means a message for another thread's window still runs on its
    // owner, with this thread blocked until it is answered.
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The quit is a flag, not a queue entry: two calls before it is taken yield one WM_QUIT, with the
// later exit code.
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
    while (queue->posted.empty() && !queue->quitPosted) {
        if (!queue->sent.empty()) {
            guard.unlock();
            detail::DeliverSentMessages(*queue);
            guard.lock();
            continue;
        }
        queue->arrived.wait(guard);
    }
    return TRUE;
}

// A post that has already loaded the old observer may still call it after this returns.
void SetInputMessageObserver(InputMessageObserver observer) {
    g_inputObserver.store(observer);
}

UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    std::string key = name;
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    RegisteredMessages& r = Registered();
    std::lock_guard<std::mutex> guard(r.lock);
    // The number advances only for a new name: "Foo" gets 0xC000, "foo" gets 0xC000 again, and
    // "Bar" then gets 0xC001.
    auto [it, added] = r.ids.emplace(key, r.next);
    if (added) ++r.next;
    return it->second;
}

namespace testing {

void PostActivation(HWND window, bool active) {
    // Moved before the post, so the foreground is already set when the procedure sees WM_ACTIVATE.
    SetForeground(active ? window : nullptr);
    PostMessageA(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void PostClose(HWND window) {
    PostMessageA(window, WM_CLOSE, 0, 0);
}

void PostSize(HWND window, WPARAM kind, int width, int height) {
    // Width goes in the low word and height in the high one: 640 by 480 becomes 0x01E00280.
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
    // Looks without removing, so that a quit ends the loop and stays queued for the caller.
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
    // Written even when no quit is waiting; it then holds the last code set, or 0 after a clear.
    if (exitCode) *exitCode = queue->quitCode;
    return queue->quitPosted;
}

void ClearMessageQueue() {
    auto queue = detail::CurrentThreadQueue();
    std::lock_guard<std::mutex> guard(queue->lock);
    // Sent messages are left in place, because their senders are blocked until each one is
    // answered.
    queue->posted.clear();
    queue->quitPosted = false;
    queue->quitCode = 0;
}

}  // namespace testing
}  // namespace platform::win32
