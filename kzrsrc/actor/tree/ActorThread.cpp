#include "ActorThread.h"

#include "TAcrTreeManager.h"
#include "ZodivThread.h"
#include "win32/Win32Handle.h"
#include "win32/Win32Thread.h"

CActorThread::CActorThread(const char* name) : m_name(name) {}

CActorThread::~CActorThread() {
    Stop();
}

void CActorThread::Start() {
    if (m_thread == nullptr) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_flags |= RUNNING;  // a worker stopped before starts again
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
        m_flags |= WORK;
    }
    m_signal.notify_all();
}

void CActorThread::Wait() {
    // Waiting for the work flag rather than only taking the lock: the worker
    // may not have picked the job up yet when the main thread gets here.
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    m_signal.wait(guard, [this] { return (m_flags & WORK) == 0; });
}

void CActorThread::Stop() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_flags &= ~RUNNING;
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
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    while ((m_flags & RUNNING) != 0) {
        m_signal.wait(guard, [this] { return (m_flags & (WORK | RUNNING)) != RUNNING; });
        if ((m_flags & WORK) != 0) {
            Job();
            m_flags &= ~WORK;
            m_signal.notify_all();
        }
    }
}

void CCharaCollisionThread::Job() {
    m_tree->CollideCharaToChara();
}
