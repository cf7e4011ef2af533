#pragma once
// The render-context lock: one process-wide recursive lock around every use of
// the Direct3D 11 device and its immediate context, which is not safe from
// several threads at once. The render thread holds it for a whole batch; the
// main thread and loaders take it between batches.
#include "ZodivResult.h"

namespace Zodiv {

class PMutex;

class PRenderContextLock {
public:
    // The outermost acquisition and release on a thread also construct the
    // render interface, so code that takes the lock first finds it in place.
    PRenderContextLock();
    ~PRenderContextLock();
    PRenderContextLock(const PRenderContextLock&) = delete;
    PRenderContextLock& operator=(const PRenderContextLock&) = delete;

    // One unlock and nothing else, for unwinding through a guarded block.
    void release();

    // The rendering module's start-up: creates the lock's wake-up event; 0 or 9.
    static PResult Initialize();
    // The rendering module's shut-down; harmless without Initialize.
    static void Terminate();
    // The lock itself, for owners that check whether it is held.
    static PMutex& GetMutex();

private:
    PMutex* m_mutex;
};

}  // namespace Zodiv
