/*
 * Runs a worker thread that sleeps on a condition variable until a job is posted or a stop is
 * asked for. The lock guards the single job slot and the stop flag; the worker also holds it while
 * a job runs, so Stop waits for that job before it can even set the flag.
 */
#include "SaveDataJob.h"

#include "win32/Win32Thread.h"

namespace win32 = platform::win32;

namespace save_data {

Job::~Job() {
    Stop();
}

bool Job::Start(size_t stackSize) {
    if (m_thread != nullptr) return true;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_stop = false;
    }
    m_thread = win32::CreateThread(nullptr, stackSize, ThreadMain, this, 0, nullptr);
    return m_thread != nullptr;
}

void Job::Stop() {
    if (m_thread == nullptr) return;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_stop = true;
    }
    m_signal.notify_all();
    win32::WaitForSingleObject(m_thread, win32::INFINITE);
    win32::CloseHandle(m_thread);
    m_thread = nullptr;
    // Cleared only after the join, because the worker sets it again on each turn of its loop.
    m_ready.store(0, std::memory_order_release);
}

int32_t Job::Post(Work work, Completion completion, void* context) {
    if (!IsReady()) return -1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_work = work;
        m_completion = completion;
        m_context = context;
        m_posted.store(1, std::memory_order_release);
    }
    m_signal.notify_all();
    return 0;
}

win32::DWORD Job::ThreadMain(void* self) {
    static_cast<Job*>(self)->Run();
    return 0;
}

void Job::Run() {
    for (;;) {
        std::unique_lock<std::recursive_mutex> guard(m_lock);
        m_ready.store(1, std::memory_order_release);
        m_signal.wait(guard, [this] { return m_posted.load(std::memory_order_relaxed) != 0 || m_stop; });
        // Tested before the stop flag, so a job posted just before Stop still runs.
        if (m_posted.load(std::memory_order_relaxed) != 0) {
            int32_t result = m_work != nullptr ? m_work(m_context) : 0;
            if (m_completion != nullptr) m_completion(result, m_context);
            m_work = nullptr;
            m_completion = nullptr;
            m_context = nullptr;
            // Cleared last: this release store pairs with the acquire in IsPosted and makes the
            // completion's writes visible to the polling thread.
            m_posted.store(0, std::memory_order_release);
        }
        if (m_stop) return;
    }
}

}  // namespace save_data
