#pragma once
// Shared between the window table and the message queues; not for callers.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "win32/Win32Message.h"
#include "win32/Win32WindowTypes.h"

namespace platform::win32::detail {

struct MessageQueue;

// A message sent from another thread: the owner of the window calls its
// procedure and hands the result back to the waiting sender.
struct SentMessage {
    MSG msg;
    std::shared_ptr<MessageQueue> sender;
    LRESULT result = 0;
    bool done = false;  // under the sender's queue lock
};

struct MessageQueue {
    std::mutex lock;
    std::condition_variable arrived;  // posted or sent messages, or a reply
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPosted = false;
    int quitCode = 0;
    bool ended = false;  // the owner thread is gone: nothing sent is delivered
};

std::shared_ptr<MessageQueue> CurrentThreadQueue();
void Post(MessageQueue& queue, const MSG& msg);
// Runs the procedures of the messages other threads sent to this queue's
// windows, and answers their senders. Called by the queue's own thread.
void DeliverSentMessages(MessageQueue& queue);

// The queue of the window's owner thread; null for a window that does not exist.
std::shared_ptr<MessageQueue> WindowQueue(HWND window);
// The window's procedure; null for a window that does not exist.
WNDPROC WindowProcedure(HWND window);

}  // namespace platform::win32::detail
