#pragma once
// Shared between the window table and the message queues; not for callers.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "win32/Win32Message.h"
#include "win32/Win32WindowTypes.h"

namespace platform::win32::detail {

struct MessageQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<MSG> posted;
    bool quitPosted = false;
    int quitCode = 0;
};

std::shared_ptr<MessageQueue> CurrentThreadQueue();
void Post(MessageQueue& queue, const MSG& msg);

// The queue of the window's owner thread; null for a window that does not exist.
std::shared_ptr<MessageQueue> WindowQueue(HWND window);
// The window's procedure; null for a window that does not exist.
WNDPROC WindowProcedure(HWND window);

}  // namespace platform::win32::detail
