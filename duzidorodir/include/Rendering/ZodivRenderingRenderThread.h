#pragma once
// The render thread, "ZodivEngineRenderThread": the only thread that plays
// render commands on the device. Renderers queue batches into 16 slots; the
// thread plays them in order, each under the render-context lock. The main
// thread meets it through the bounded queue, a one-frame present token and
// waiting until idle.
#include <atomic>
#include <cstdint>

#include "Rendering/ZodivRenderingRenderCommand.h"
#include "ZodivResult.h"
#include "ZodivThread.h"

namespace Zodiv::PRendering {

class PRenderPassStateCache;

// One place of the render thread's queue: a batch and the event that tells
// the thread it is there.
struct PRenderQueueSlot {
    PRenderCommand* m_first = nullptr;
    uint8_t* m_end = nullptr;
    PEvent m_event;
    PSemaphore* m_blockSemaphore = nullptr;
};

// One group of draws whose dynamic geometry is generated together into one
// of the render interface's two dynamic buffer sets.
struct PDynamicGeometryJobSet {
    static constexpr uint32_t MAX_JOBS = 32;
    struct Entry {
        PGeometry::PDynamicMesh* m_mesh;
        void* m_job;
    };
    uint8_t m_setIndex = 0;
    bool m_jobsStarted = false;
    PRenderCommand* m_stop = nullptr;  // the first command the set does not cover
    Entry m_jobs[MAX_JOBS];
    uint32_t m_jobCount = 0;
};

class PRenderThread {
public:
    static constexpr uint32_t SLOT_COUNT = 16;
    static constexpr uint32_t SYNC_EVENT_COUNT = 4;

    enum : int32_t { STATE_NOT_INITIALISED = 0, STATE_RUNNING = 1, STATE_STOPPING = 2 };

    static PRenderThread& GetInstance();

    // 0 at once when running; failures of the OS objects are returned (9).
    PResult initialize();
    // Waits until idle, wakes and joins the thread, closes its objects.
    // Nothing when already stopping.
    void terminate();

    // Waits for a free slot; the batch is played in queue order.
    PResult queueBatch(PRenderCommand* first, uint8_t* end, PSemaphore* blockSemaphore);
    void waitForPresentToken();
    // Returns once every batch queued before has been played; at once when not running.
    PResult waitUntilIdle();
    // Played by the thread after executing a present.
    void releasePresentToken();

    // Applies a pass with explicit parameter rows through the state cache of
    // the batch being played (for callbacks that draw with passes); 21
    // outside a batch.
    PResult applyPassWithRows(PShaderPassD3D11* pass, uint8_t* const rows[4], PEffectVariant* effectVariant);

    int32_t getState() const { return m_state.load(); }
    // Batches played since start; for tests and diagnostics.
    uint32_t getPlayedBatchCount() const { return m_playedBatches.load(); }

private:
    using Slot = PRenderQueueSlot;

    static uint32_t ThreadEntry(void* argument);
    // The slot events and the two semaphores; those never made are skipped.
    void closeQueueObjects();
    void run();
    void playBatch(PRenderCommand* first, const uint8_t* end);
    // Draws and dispatches through the batch's cache; each releases its
    // reference list once played or skipped.
    void playDraw(PRenderCommand& command, PRenderPassStateCache& cache, PRenderInterface& ri);
    void playDispatch(const PRenderCommand& command, PRenderPassStateCache& cache, PRenderInterface& ri);
    void executeStateCommand(const PRenderCommand& command);
    // Starts the generation of the draws from `from` on that need it, up to
    // 32 jobs, placing their blocks in the set's dynamic buffers; the set's
    // stop command is where it stopped.
    void prepareDynamicGeometryJobs(PDynamicGeometryJobSet& set, PRenderCommand* from, const uint8_t* end);
    // Waits for the set's jobs, uploads its buffers; its stop command.
    PRenderCommand* finishDynamicGeometryJobs(PDynamicGeometryJobSet& set);
    int acquireSyncEvent();
    void releaseSyncEvent(int index);
    static void SignalSyncEvent(PRenderCallbackArguments* arguments);

    PThread m_thread;
    bool m_threadCreated = false;
    std::atomic<int32_t> m_state{STATE_NOT_INITIALISED};
    Slot m_slots[SLOT_COUNT];
    uint32_t m_readIndex = 0;   // render thread only
    uint32_t m_writeIndex = 0;  // the queueing thread only
    PSemaphore m_freeSlots;
    PSemaphore m_presentToken;
    PEvent m_syncEvents[SYNC_EVENT_COUNT];
    std::atomic<uint32_t> m_syncMask{0};
    std::atomic<uint32_t> m_playedBatches{0};
    // Render thread only: the cache of the batch being played, and pairs of
    // records that alternate so the cache's last one stays intact.
    PRenderPassStateCache* m_stateCache = nullptr;
    PRenderDrawRecord m_passRecords[2] = {};
    uint32_t m_passToggle = 0;
    uint32_t m_nextJobSet = 0;  // the dynamic-geometry set the next batch starts with
};

}  // namespace Zodiv::PRendering
