#pragma once
// One worker thread that runs one small job at a time for a save, load or
// delete, so that the frame loop never waits on the disk. The main thread
// posts a job and polls the posted flag once per frame; the worker runs the
// work, hands its result to the completion function and clears the flag.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "win32/Win32Handle.h"

namespace save_data {

class Job {
public:
    using Work = int32_t (*)(void* context);
    using Completion = void (*)(int32_t result, void* context);

    Job() = default;
    // Stops and joins the worker before the lock objects go.
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // Starts the worker with that stack size; false when no thread could be made.
    bool Start(size_t stackSize);
    // Sets the stop flag, wakes the worker and joins it; a running job ends first.
    void Stop();

    // -1 when the worker is not ready; otherwise stores the job and wakes the worker.
    int32_t Post(Work work, Completion completion, void* context);

    bool IsStarted() const { return m_thread != nullptr; }
    bool IsReady() const { return m_ready.load(std::memory_order_acquire) != 0; }
    // A job is waiting or running. Once it reads false, the job's completion
    // has run and what it wrote may be read.
    bool IsPosted() const { return m_posted.load(std::memory_order_acquire) != 0; }

private:
    static platform::win32::DWORD ThreadMain(void* self);
    void Run();

    platform::win32::HANDLE m_thread = nullptr;
    bool m_stop = false;
    // Polled by the main thread without the lock, hence atomic.
    std::atomic<uint8_t> m_ready{0};
    std::atomic<uint8_t> m_posted{0};
    Work m_work = nullptr;
    Completion m_completion = nullptr;
    void* m_context = nullptr;
    std::recursive_mutex m_lock;
    std::condition_variable_any m_signal;
};

}  // namespace save_data
