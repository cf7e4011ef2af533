// The world-matrix update: runs of live nodes cut into ring-buffered jobs.
#include "Scene/ZodivWorldMatrixUpdate.h"

#include <new>

#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"

namespace Zodiv {

static_assert(sizeof(PCommonJobs::PUpdateLocalMatrixJob) == 48, "a world-matrix job is a 48-byte ring record");

namespace PCommonJobs {

void PUpdateLocalMatrixJob::run(void*, uint32_t, uint32_t) {
    for (uint32_t i = 0; i < m_count; ++i) object(i)->updateWorldMatrix();
    m_block->release();  // the job's own record: nothing of it may be read afterwards
}

}  // namespace PCommonJobs

namespace {

// Stands for the last job when waiting: the ring may hand the job's own
// record out again once the job has run.
class PGenerationMarker final : public PThreadPoolJob {
public:
    void run(void*, uint32_t, uint32_t) override {}
};

}  // namespace

void UpdateWorldMatrices(const PWorld& world) {
    UpdateWorldMatrices(world, PThreadPool::GetInstance());
}

void UpdateWorldMatrices(const PWorld& world, PThreadPool* pool) {
    using PCommonJobs::PUpdateLocalMatrixJob;
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    PGenerationMarker last;
    bool madeJob = false;

    for (PWorldInstanceCursor cursor(world, GetTypeDescriptor<PScene::PNode>()); !cursor.atEnd();) {
        const uint32_t run = cursor.run();
        uint8_t* first = static_cast<uint8_t*>(cursor.object());
        const uint32_t objectSize = cursor.list()->m_classDescriptor->m_size;
        cursor.advance(run);

        for (uint32_t done = 0; done < run;) {
            const uint32_t count = run - done < PUpdateLocalMatrixJob::MAX_NODES ? run - done
                                                                                  : PUpdateLocalMatrixJob::MAX_NODES;
            PScene::PNode* node = static_cast<PScene::PNode*>(static_cast<PBase*>(
                static_cast<void*>(first + uint64_t(done) * objectSize)));
            PPreprocessRingBufferBlock* block = ring->tryAllocateBlock(sizeof(PUpdateLocalMatrixJob));
            while (!block && ring->hasMemory()) {
                pool->kick();  // running jobs release their blocks
                SleepMilliseconds(1);
                block = ring->tryAllocateBlock(sizeof(PUpdateLocalMatrixJob));
            }
            if (!block) {
                // A ring that was never given memory would make the update wait
                // forever: such nodes are updated here instead.
                for (uint32_t i = 0; i < count; ++i)
                    reinterpret_cast<PScene::PNode*>(reinterpret_cast<uint8_t*>(node) + uint64_t(i) * objectSize)
                        ->updateWorldMatrix();
            } else {
                PUpdateLocalMatrixJob* job = new (block->data())
                    PUpdateLocalMatrixJob(block, "PUpdateLocalMatrixJob_World", node, count, objectSize);
                pool->addJobAndKick(job);
                last.m_generation = job->m_generation;  // before this thread can reuse the record
                madeJob = true;
            }
            done += count;
        }
    }
    if (madeJob) pool->wait(&last);
}

}  // namespace Zodiv
