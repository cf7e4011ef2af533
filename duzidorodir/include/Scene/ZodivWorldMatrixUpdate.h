#pragma once
// The per-frame world-matrix update: every node of the world recomputes its
// world matrix, in jobs of at most 100 contiguous nodes on the job pool.
#include <cstdint>
#include <type_traits>

#include "ZodivPreprocessRingBuffer.h"

namespace Zodiv {

class PWorld;
class PThreadPool;

namespace PScene {
class PNode;
}

namespace PCommonJobs {

// A run of contiguous objects of one class, stepped through by the class's size.
template <class T>
class PProcessObjectBlockThreadPoolJob : public PRingBufferedThreadPoolJob {
public:
    PProcessObjectBlockThreadPoolJob(PPreprocessRingBufferBlock* block, const char* name, T* first, uint32_t count,
                                     uint32_t objectSize)
        : PRingBufferedThreadPoolJob(block, name), m_first(first), m_count(count), m_objectSize(objectSize) {}

    T* object(uint32_t i) const {
        using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
        return reinterpret_cast<T*>(reinterpret_cast<Byte*>(m_first) + uint64_t(i) * m_objectSize);
    }

    T* m_first;
    uint32_t m_count;
    uint32_t m_objectSize;
};

class PUpdateLocalMatrixJob final : public PProcessObjectBlockThreadPoolJob<PScene::PNode> {
public:
    static constexpr uint32_t MAX_NODES = 100;

    using PProcessObjectBlockThreadPoolJob::PProcessObjectBlockThreadPoolJob;
    void run(void* scratch, uint32_t scratchSize, uint32_t workerIndex) override;
};

}  // namespace PCommonJobs

// Returns when every node's world-matrix object holds its new matrix. The
// nodes and their clusters must stay as they are until then.
void UpdateWorldMatrices(const PWorld& world);
// The same on a given pool.
void UpdateWorldMatrices(const PWorld& world, PThreadPool* pool);

}  // namespace Zodiv
