#include "ActorThread.h"

#include <chrono>
#include <thread>

#include "TAcrTreeManager.h"
#include "ZodivThread.h"
#include "win32/Win32Handle.h"
#include "win32/Win32Thread.h"

namespace {

// A sleeping thread takes tens of microseconds to wake, about as long as a
// whole pass: the worker looks for the next request a while after a job, and
// the main thread for the job's end a while before it sleeps. Each yields
// now and then, so that a thread sharing its processor is not held up.
constexpr auto kWorkerSpin = std::chrono::microseconds(200);
constexpr auto kWaitSpin = std::chrono::microseconds(500);
constexpr auto kYieldEvery = std::chrono::microseconds(16);
constexpr auto kLockSpin = std::chrono::microseconds(20);

// Asks done() until it first answers true (true) or the limit has passed (false).
template <class Done>
bool SpinUntil(Done done, std::chrono::microseconds limit) {
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    const auto until = now + limit;
    auto yieldAt = now + kYieldEvery;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        now = Clock::now();
        if (now >= until) return false;
        if (now >= yieldAt) {
            std::this_thread::yield();
            yieldAt = Clock::now() + kYieldEvery;
        }
    }
}

// The other side still holds the lock for a moment after it changes the
// flags: a blocking take would often sleep for that moment.
void LockSoon(std::unique_lock<std::recursive_mutex>& guard) {
    if (!SpinUntil([&guard] { return guard.try_lock(); }, kLockSpin)) guard.lock();
}

}  // namespace

CActorThread::CActorThread(const char* name) : m_name(name) {}

CActorThread::~CActorThread() {
    Stop();
}

void CActorThread::Start() {
    if (m_thread == nullptr) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_flags.fetch_or(RUNNING);  // a worker stopped before starts again
        }
        Zodiv::PThreadParameters parameters(&CActorThread::ThreadMain);
        parameters.m_stackSize = 0x8000;
        parameters.m_argument = this;
        parameters.m_name = m_name;
        Zodiv::PThread thread;
        if (thread.create(parameters) != Zodiv::PE_NOERR) {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            Job();
            return;
        }
        m_thread = thread.getHandle();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_flags.fetch_or(WORK);
    }
    m_signal.notify_all();
}

void CActorThread::Wait() {
    // Waiting for the work flag rather than only taking the lock: the worker
    // may not have picked the job up yet when the main thread gets here. The
    // flag is cleared after the job, so seeing it clear is enough: the lock
    // the worker still holds for a moment is not waited for.
    if (SpinUntil([this] { return (m_flags.load(std::memory_order_acquire) & WORK) == 0; }, kWaitSpin)) return;
    std::unique_lock<std::recursive_mutex> guard(m_lock, std::defer_lock);
    LockSoon(guard);
    m_signal.wait(guard, [this] { return (m_flags.load() & WORK) == 0; });
}

void CActorThread::Stop() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_flags.fetch_and(uint8_t(~RUNNING));
    }
    m_signal.notify_all();
    if (m_thread == nullptr) return;
    platform::win32::WaitForSingleObject(m_thread, platform::win32::INFINITE);
    platform::win32::CloseHandle(m_thread);
    m_thread = nullptr;
}

uint32_t CActorThread::ThreadMain(void* self) {
    static_cast<CActorThread*>(self)->Run();
    return 0;
}

void CActorThread::Run() {
    const auto requested = [this] { return (m_flags.load(std::memory_order_acquire) & (WORK | RUNNING)) != RUNNING; };
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    while ((m_flags.load() & RUNNING) != 0) {
        if (!requested()) {
            // Outside the lock, which the start takes to make its request.
            guard.unlock();
            SpinUntil(requested, kWorkerSpin);
            LockSoon(guard);
        }
        m_signal.wait(guard, requested);
        if ((m_flags.load() & WORK) != 0) {
            Job();
            m_flags.fetch_and(uint8_t(~WORK));
            m_signal.notify_all();
        }
    }
}

void CCharaCollisionThread::Job() {
    m_tree->CollideCharaToChara();
}
