#pragma once
// Visibility culling: a camera's mesh-instance bounds records are tested in
// jobs of at most 100 on the job pool, each job sorting what it found by the
// distance along the view direction, and the jobs' results are merged into
// one array, nearest first. Jobs and results live in the preprocess ring.
#include <cstdint>
#include <utility>

#include "Scene/ZodivWorldMatrixUpdate.h"
#include "ZodivMatrix.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCamera;
class PThreadPool;
}  // namespace Zodiv

namespace Zodiv::PRendering {

class PMeshInstance;
class PMeshInstanceBounds;

// One visible instance and its sort key.
struct PVisibleMeshInstance {
    PMeshInstance* m_meshInstance;
    float m_sortKey;
    uint32_t m_padding;
};
static_assert(sizeof(PVisibleMeshInstance) == 16, "a result entry is 16 bytes");

// What every job of one culler tests and sorts with, and where its results go.
class PCheckVisibleBoundsJobCommon {
public:
    float m_sortVector[3];
    float m_sortOffset;
    const Vectormath::Aos::Matrix4* m_viewProjection;  // the culler's
    PVisibleMeshInstance* m_outputBegin;   // its part of the culler's result block
    PVisibleMeshInstance* m_outputCursor;  // behind its last result once it has run
};

namespace PInternal {

class PCheckVisibleBoundsJob final : public PCommonJobs::PProcessObjectBlockThreadPoolJob<const PMeshInstanceBounds>,
                                     public PCheckVisibleBoundsJobCommon {
public:
    static constexpr uint32_t MAX_RECORDS = 100;

    PCheckVisibleBoundsJob(PPreprocessRingBufferBlock* block, const PMeshInstanceBounds* first, uint32_t count,
                           uint32_t stride, const PCheckVisibleBoundsJobCommon& common)
        : PProcessObjectBlockThreadPoolJob(block, "PCheckVisibleBoundsJob", first, count, stride),
          PCheckVisibleBoundsJobCommon(common) {}

    // Keeps the visible records, then sorts them by key (stable); the record
    // stays in the ring for the culler to read.
    void run(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;

    PCheckVisibleBoundsJob* m_nextJob = nullptr;
};

struct PMergeScratch;

}  // namespace PInternal

class PVisibilityCuller {
public:
    // With a sort flag of 0 or more the keys grow with the distance in front
    // of the camera; below 0 they are the camera-space z. Jobs go to the
    // given pool (null: the engine's).
    PVisibilityCuller(const PCamera* camera, int32_t sortFlag, PThreadPool* pool = nullptr);
    ~PVisibilityCuller() { reset(); }
    PVisibilityCuller(const PVisibilityCuller&) = delete;
    PVisibilityCuller& operator=(const PVisibilityCuller&) = delete;

    // Queues jobs for `count` records `stride` bytes apart. Waits while the
    // ring is full; 13 when the ring has no memory or cannot hold the results.
    PResult addBounds(const PMeshInstanceBounds* first, uint32_t count, uint32_t stride);
    // Waits for every job; the number of visible instances.
    uint32_t waitForJobs();
    // After waitForJobs: the visible instances, nearest first, written from
    // `output` on; (null, null) when none is visible. The jobs and results
    // are released.
    std::pair<PMeshInstance**, PMeshInstance**> collectSorted(PMeshInstance** output);
    // Waits for the jobs still queued and releases every ring block.
    void reset();

private:
    PMeshInstance** mergeByScan(PMeshInstance** out);
    PMeshInstance** mergeByRadix(PMeshInstance** out);
    void releaseResults();

    const PCamera* m_camera;
    PThreadPool* m_pool;
    Vectormath::Aos::Matrix4 m_viewProjection;
    PCheckVisibleBoundsJobCommon m_common;
    PInternal::PCheckVisibleBoundsJob* m_firstJob = nullptr;
    PInternal::PCheckVisibleBoundsJob* m_lastJob = nullptr;
    PPreprocessRingBufferBlock* m_firstResults = nullptr;
    PPreprocessRingBufferBlock* m_lastResults = nullptr;
    // The visible entries gathered in job order while waiting, for the merge.
    PInternal::PMergeScratch* m_scratch = nullptr;
};

}  // namespace Zodiv::PRendering
