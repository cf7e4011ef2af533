#pragma once
// The per-object, evaluable form of an animation network. Built once from
// its root (a target blender): the tree is flattened into a list of data
// sources, consumers before producers, intermediate results are packed into
// as few slot arrays as the buffer optimiser manages, and every node gets its
// places in a persistent buffer and in the per-frame preprocess block. Each
// frame the owner queues the instance on an evaluation queue and a job worker
// runs the kernels and writes the bound targets. The nodes' preprocess runs on
// the main thread when it is queued, or in the job when every node allows it.
#include <cstdint>

#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "Animation/ZodivAnimationVisitors.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivThreadPool.h"
#include "ZodivType.h"
#include "ZodivTypedObject.h"

namespace Zodiv {
class PFreelist;
struct PPreprocessRingBufferBlock;
}  // namespace Zodiv

namespace Zodiv::PAnimation {

class PAnimationEvent;
class PAnimationTargetBlenderController;
struct PAnimationNetworkEvaluationContext;

class PANIThreadPoolJob;

class PAnimationNetworkInstance : public PBase {
    ZODIV_CLASS(PAnimationNetworkInstance);

public:
    PAnimationNetworkInstance() = default;
    // A copy holds the source's members in storage of its own; its nodes are
    // still the source's until relinkDataSources, so it is not evaluated before.
    PAnimationNetworkInstance(const PAnimationNetworkInstance& other);
    PAnimationNetworkInstance& operator=(const PAnimationNetworkInstance& other);
    // Must not run while a job of the instance is in flight.
    virtual ~PAnimationNetworkInstance();
    // An event controller's report of an event its clock passed; nothing here.
    virtual void onAnimationEvent(const PAnimationEvent* event, float previousTime, float currentTime);

    // (Re)builds the instance from its root; binders bind the targets when the
    // set changed since the last binding. 0, or 13 when memory runs out.
    PResult rebuild(PAnimationTargetBlenderController* targetBlender, PAnimationChannelTargetBind* const* binders,
                    uint32_t binderCount);
    // Forgets the network; 0.
    PResult reset();
    // Points a copied instance at its owner's nodes: every list entry equal to
    // from[i] becomes to[i] (null: gone), a target blender equal to fromRoot becomes toRoot,
    // and the evaluation context is built again. A node outside the pairs or gone
    // leaves the instance forgotten (reset). 0, or 13 when memory runs out.
    PResult relinkDataSources(const PAnimationDataSource* const* from, PAnimationDataSource* const* to,
                              uint32_t count, const PAnimationTargetBlenderController* fromRoot,
                              PAnimationTargetBlenderController* toRoot);
    // Prepares this frame's evaluation and hands its job to the pool: 0 (also
    // when nothing is evaluated), 13 when the pool refuses the job, 17 when the
    // network needs more slot elements than the budget holds.
    PResult kickEvaluation();
    // The same without waiting for room in the preprocess ring: 14 while the
    // ring is full, so that the caller can finish evaluations that hold it.
    PResult tryKickEvaluation();
    // The job body, on a worker with its scratch memory.
    void evaluate(void* scratch, uint32_t scratchSize);
    // Waits for the job and gives back the job record and the ring block; 0.
    PResult finishEvaluation();
    uint32_t getSlotArrayElementsRequired() const { return m_slotArrayElementsRequired; }

    // Binds the set's channel targets to the instance list's objects (pairs of
    // object and class) and rebuilds the instance with those binders.
    static PResult bindTargets(PAnimationNetworkInstance* instance, PAnimationTargetBlenderController* targetBlender,
                               PAnimationSet* set, const PArray<PTypedObject, 8>* instances);

    // The process-wide slot-element budget; 0 at start.
    static PResult ReserveSlotArrayElements(uint32_t count);
    static uint32_t GetSlotArrayElementCapacity();
    // The free list of job records; 0 when it exists.
    static PResult InitializeJobPool();
    // Caller storage of count 32-byte records (8-byte aligned) in front of the
    // free list, never freed by it; the list still grows by blocks when they
    // are all in use. The same storage again adds nothing. 0; 1 for null
    // storage; 21 before the module is up.
    static PResult InstallJobRecords(void* records, uint32_t count);
    // The free list of job records (null before the module is up).
    static const PFreelist* GetJobRecordPool();
    // Module shut-down: job records and the budget go.
    static void TerminateJobPool();

    PAnimationSet* getBoundSet() const { return m_boundSet; }
    PANIThreadPoolJob* getJobInFlight() const { return m_job; }

    PArray<PAnimationDataSourceListEntry> m_animationDataSources;
    PArray<PAnimationNetworkInstanceTarget> m_instanceTargetNodes;
    PAnimationTargetBlenderController* m_targetBlender = nullptr;
    uint32_t m_slotArrayElementsRequired = 0;
    PArray<PQWord, 16> m_persistentBuffer;
    uint32_t m_preprocessBufferSize = 0;
    PArray<PAnimationSlotArray> m_slotArrays;

private:
    void copyMembersFrom(const PAnimationNetworkInstance& other);
    PResult resizeDataSourceList(uint32_t count);
    PResult optimiseBuffers();
    PResult buildContext();
    PResult kick(bool waitForRing);
    // Marks the needed nodes and runs their preprocess into the context's block.
    void prepare();

    PAnimationSet* m_boundSet = nullptr;
    PAnimationNetworkEvaluationContext* m_context = nullptr;
    PANIThreadPoolJob* m_job = nullptr;
};

// The job that evaluates one instance; its record comes from the
// "ANIThreadPoolJobs" free list.
class PANIThreadPoolJob : public PFreelistAllocatedThreadPoolJob {
public:
    explicit PANIThreadPoolJob(PAnimationNetworkInstance* instance)
        : PFreelistAllocatedThreadPoolJob("PANIThreadPoolJob"), m_instance(instance) {}
    void run(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;

    PAnimationNetworkInstance* m_instance;
};
static_assert(sizeof(PANIThreadPoolJob) == 32, "job records are 32 bytes");

// A ring of instances over caller storage: while one group evaluates on the
// workers, the next (at most half the capacity) is prepared.
class PAnimationEvaluationQueue {
public:
    PAnimationEvaluationQueue(PAnimationNetworkInstance** storage, uint32_t capacity);
    PAnimationEvaluationQueue(const PAnimationEvaluationQueue&) = delete;
    PAnimationEvaluationQueue& operator=(const PAnimationEvaluationQueue&) = delete;
    ~PAnimationEvaluationQueue() { drain(); }

    // 0, or 13 when the instance could not be prepared.
    PResult enqueue(PAnimationNetworkInstance* instance);
    // Starts the queued group and finishes the one that was running.
    void flush();
    // Afterwards every enqueued instance is evaluated and finished.
    void drain();

    uint32_t getRunningCount() const { return m_runningCount; }
    uint32_t getQueuedCount() const { return m_queuedCount; }

private:
    // Finishes count instances from cell start on and clears their cells.
    void finishGroup(uint32_t start, uint32_t count);
    void startQueued();

    PAnimationNetworkInstance** m_storage;
    uint32_t m_capacity;
    uint32_t m_runningStart = 0;
    uint32_t m_runningCount = 0;
    uint32_t m_queuedStart = 0;
    uint32_t m_queuedCount = 0;
};

// Registers the network instance's reflection.
void RegisterNetworkClasses();

// For copies that link into themselves: a link to the source's part `from`
// becomes one to the copy's own `to`; any other link stays.
template <class T>
T* MovedLink(T* link, const T* from, T* to) {
    return link == from ? to : link;
}

}  // namespace Zodiv::PAnimation
