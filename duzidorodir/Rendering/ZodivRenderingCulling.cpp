// Visibility culling: box-against-frustum tests by clip-space outcodes in
// ring-buffered jobs, per-job sorting and the merge of the sorted runs.
#include "Rendering/ZodivRenderingCulling.h"

#include <cstring>
#include <new>

#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivThread.h"
#include "ZodivThreadPool.h"

namespace Zodiv::PRendering {

using PInternal::PCheckVisibleBoundsJob;
using Vectormath::Aos::Matrix4;

namespace {

// A result block's data: the link to the culler's next result block, then the entries.
struct PResultsHeader {
    PPreprocessRingBufferBlock* m_next;
    uint64_t m_padding;
};
static_assert(sizeof(PResultsHeader) == 16, "the link keeps the entries 16-aligned");

PResultsHeader* HeaderOf(PPreprocessRingBufferBlock* block) {
    return static_cast<PResultsHeader*>(block->data());
}

// True unless all eight corners of min + size x corner lie outside one clip plane.
bool BoxIsVisible(const Matrix4& clip, const float* min, const float* size) {
    const float* e = clip.m_elements;
    float base[4], axis[3][4];
    for (int r = 0; r < 4; ++r) {
        base[r] = e[r] * min[0] + e[4 + r] * min[1] + e[8 + r] * min[2] + e[12 + r];
        for (int a = 0; a < 3; ++a) axis[a][r] = e[4 * a + r] * size[a];
    }
    uint32_t common = 0x3F;
    for (uint32_t corner = 0; corner < 8 && common != 0; ++corner) {
        float p[4];
        for (int r = 0; r < 4; ++r) {
            p[r] = base[r];
            if (corner & 1) p[r] += axis[0][r];
            if (corner & 2) p[r] += axis[1][r];
            if (corner & 4) p[r] += axis[2][r];
        }
        const float w = p[3];
        const uint32_t code = (p[0] > w ? 0x1u : 0u) | (p[1] > w ? 0x2u : 0u) | (p[2] > w ? 0x4u : 0u) |
                              (p[0] < -w ? 0x8u : 0u) | (p[1] < -w ? 0x10u : 0u) | (p[2] < -w ? 0x20u : 0u);
        common &= code;
    }
    return common == 0;
}

// Stable merge sort by key, through `scratch` of as many entries; insertion
// sort when there is no such scratch.
void SortByKey(PVisibleMeshInstance* first, uint32_t count, void* scratch, uint32_t scratchSize) {
    if (count < 2) return;
    if (scratch == nullptr || scratchSize < count * sizeof(PVisibleMeshInstance)) {
        for (uint32_t i = 1; i < count; ++i) {
            const PVisibleMeshInstance entry = first[i];
            uint32_t j = i;
            for (; j > 0 && first[j - 1].m_sortKey > entry.m_sortKey; --j) first[j] = first[j - 1];
            first[j] = entry;
        }
        return;
    }
    PVisibleMeshInstance* from = first;
    PVisibleMeshInstance* to = static_cast<PVisibleMeshInstance*>(scratch);
    for (uint32_t width = 1; width < count; width *= 2) {
        for (uint32_t left = 0; left < count; left += 2 * width) {
            const uint32_t middle = left + width < count ? left + width : count;
            const uint32_t end = left + 2 * width < count ? left + 2 * width : count;
            uint32_t a = left, b = middle, out = left;
            while (a < middle && b < end) to[out++] = from[b].m_sortKey < from[a].m_sortKey ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < end) to[out++] = from[b++];
        }
        PVisibleMeshInstance* swap = from;
        from = to;
        to = swap;
    }
    if (from != first) std::memcpy(first, from, count * sizeof(PVisibleMeshInstance));
}

// An entry of the merge's sort: the key as an unsigned number.
struct PRadixEntry {
    PMeshInstance* m_meshInstance;
    uint32_t m_key;
};

// Unsigned keys in the order of the floats (zero of either sign alike).
uint32_t SortableKey(float key) {
    if (key == 0.0f) key = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

}  // namespace

namespace PInternal {

void PCheckVisibleBoundsJob::run(void* scratch, uint32_t scratchSize, uint32_t) {
    const Matrix4& viewProjection = *m_viewProjection;
    PVisibleMeshInstance* out = m_outputBegin;
    for (uint32_t i = 0; i < m_count; ++i) {
        const PMeshInstanceBounds* bounds = object(i);
        if (bounds->m_meshInstance == nullptr) continue;
        const float* min = bounds->m_min;
        const float* size = bounds->m_size;
        Vectormath::Aos::Point3 centre(min[0] + 0.5f * size[0], min[1] + 0.5f * size[1], min[2] + 0.5f * size[2]);
        if (bounds->m_worldMatrix != nullptr) {
            const Matrix4 world = bounds->m_worldMatrix->getMatrix4();
            if (!BoxIsVisible(viewProjection * world, min, size)) continue;
            const Vectormath::Aos::Vector4 placed = world * centre;
            centre = Vectormath::Aos::Point3(placed.getX(), placed.getY(), placed.getZ());
        } else if (!BoxIsVisible(viewProjection, min, size)) {
            continue;
        }
        out->m_meshInstance = bounds->m_meshInstance;
        out->m_sortKey = m_sortOffset + m_sortVector[0] * centre.getX() + m_sortVector[1] * centre.getY() +
                         m_sortVector[2] * centre.getZ();
        out->m_padding = 0;
        ++out;
    }
    m_outputCursor = out;
    SortByKey(m_outputBegin, uint32_t(out - m_outputBegin), scratch, scratchSize);
}

}  // namespace PInternal

PVisibilityCuller::PVisibilityCuller(const PCamera* camera, int32_t sortFlag, PThreadPool* pool)
    : m_camera(camera), m_pool(pool ? pool : PThreadPool::GetInstance()) {
    m_viewProjection = camera->m_viewProjectionMatrix;
    // The view matrix's third row gives the camera-space z of a world point.
    const Matrix4 view = camera->m_viewMatrix.toMatrix4();
    const float sign = sortFlag >= 0 ? -1.0f : 1.0f;
    m_common.m_sortVector[0] = sign * view.m_elements[2];
    m_common.m_sortVector[1] = sign * view.m_elements[6];
    m_common.m_sortVector[2] = sign * view.m_elements[10];
    m_common.m_sortOffset = sign * view.m_elements[14];
    m_common.m_viewProjection = &m_viewProjection;
    m_common.m_outputBegin = m_common.m_outputCursor = nullptr;
}

PResult PVisibilityCuller::addBounds(const PMeshInstanceBounds* first, uint32_t count, uint32_t stride) {
    if (count == 0) return PE_NOERR;
    if (first == nullptr) return PE_NULL_POINTER;
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    const uint64_t resultBytes = sizeof(PResultsHeader) + uint64_t(count) * sizeof(PVisibleMeshInstance);
    PPreprocessRingBufferBlock* results = resultBytes <= 0xFFFFFFFFu ? ring->allocateBlock(uint32_t(resultBytes))
                                                                     : nullptr;
    if (results == nullptr) return PE_OUT_OF_MEMORY;
    HeaderOf(results)->m_next = nullptr;
    if (m_lastResults) HeaderOf(m_lastResults)->m_next = results;
    else m_firstResults = results;
    m_lastResults = results;

    auto* output = reinterpret_cast<PVisibleMeshInstance*>(HeaderOf(results) + 1);
    const auto* record = reinterpret_cast<const uint8_t*>(first);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < PCheckVisibleBoundsJob::MAX_RECORDS ? count - done
                                                                              : PCheckVisibleBoundsJob::MAX_RECORDS;
        PPreprocessRingBufferBlock* block = ring->tryAllocateBlock(sizeof(PCheckVisibleBoundsJob));
        while (block == nullptr && ring->hasMemory()) {
            m_pool->kick();  // queued jobs run meanwhile
            SleepMilliseconds(1);
            block = ring->tryAllocateBlock(sizeof(PCheckVisibleBoundsJob));
        }
        if (block == nullptr) return PE_OUT_OF_MEMORY;
        m_common.m_outputBegin = m_common.m_outputCursor = output + done;
        auto* job = new (block->data()) PCheckVisibleBoundsJob(
            block, reinterpret_cast<const PMeshInstanceBounds*>(record + uint64_t(done) * stride), n, stride,
            m_common);
        if (m_lastJob) m_lastJob->m_nextJob = job;
        else m_firstJob = job;
        m_lastJob = job;
        m_pool->addJobAndKick(job);
        done += n;
    }
    return PE_NOERR;
}

uint32_t PVisibilityCuller::waitForJobs() {
    uint32_t visible = 0;
    PCheckVisibleBoundsJob* previous = nullptr;
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr;) {
        m_pool->wait(job);
        PCheckVisibleBoundsJob* next = job->m_nextJob;
        const uint32_t found = uint32_t(job->m_outputCursor - job->m_outputBegin);
        if (found == 0) {
            if (previous) previous->m_nextJob = next;
            else m_firstJob = next;
            if (m_lastJob == job) m_lastJob = previous;
            job->m_block->release();
        } else {
            visible += found;
            previous = job;
        }
        job = next;
    }
    return visible;
}

// Repeatedly the job whose next entry has the smallest key, the earlier job
// on equal keys; a job that runs out leaves the list.
PMeshInstance** PVisibilityCuller::mergeByScan(PMeshInstance** out) {
    while (m_firstJob != nullptr) {
        PCheckVisibleBoundsJob* best = m_firstJob;
        PCheckVisibleBoundsJob* bestPrevious = nullptr;
        PCheckVisibleBoundsJob* previous = m_firstJob;
        for (PCheckVisibleBoundsJob* job = m_firstJob->m_nextJob; job != nullptr; job = job->m_nextJob) {
            if (job->m_outputBegin->m_sortKey < best->m_outputBegin->m_sortKey) {
                best = job;
                bestPrevious = previous;
            }
            previous = job;
        }
        *out++ = best->m_outputBegin->m_meshInstance;
        if (++best->m_outputBegin == best->m_outputCursor) {
            if (bestPrevious) bestPrevious->m_nextJob = best->m_nextJob;
            else m_firstJob = best->m_nextJob;
            best->m_block->release();
        }
    }
    m_lastJob = nullptr;
    return out;
}

// The same order as the scan: the jobs' entries, in job order, sorted by key
// with a stable radix sort, so that equal keys keep job order and then their
// order within the job. Costs a few passes over the entries however many
// jobs there are, which keeps the merge small beside the jobs themselves.
PMeshInstance** PVisibilityCuller::mergeByRadix(void* scratch, uint32_t count, PMeshInstance** out) {
    PRadixEntry* from = static_cast<PRadixEntry*>(scratch);
    PRadixEntry* to = from + count;
    // The counts of all four digits in the one pass that gathers the entries.
    uint32_t starts[4][256] = {};
    uint32_t n = 0;
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr;) {
        for (const PVisibleMeshInstance* entry = job->m_outputBegin; entry != job->m_outputCursor; ++entry) {
            const uint32_t key = SortableKey(entry->m_sortKey);
            from[n++] = {entry->m_meshInstance, key};
            for (uint32_t digit = 0; digit < 4; ++digit) ++starts[digit][(key >> (8 * digit)) & 0xFF];
        }
        PCheckVisibleBoundsJob* next = job->m_nextJob;
        job->m_block->release();
        job = next;
    }
    m_firstJob = m_lastJob = nullptr;
    for (uint32_t digit = 0; digit < 4; ++digit) {
        const uint32_t shift = 8 * digit;
        if (starts[digit][(from[0].m_key >> shift) & 0xFF] == n) continue;  // one value for all: order kept
        uint32_t position = 0;
        for (uint32_t& start : starts[digit]) {
            const uint32_t size = start;
            start = position;
            position += size;
        }
        for (uint32_t i = 0; i < n; ++i) to[starts[digit][(from[i].m_key >> shift) & 0xFF]++] = from[i];
        PRadixEntry* swap = from;
        from = to;
        to = swap;
    }
    for (uint32_t i = 0; i < n; ++i) *out++ = from[i].m_meshInstance;
    return out;
}

std::pair<PMeshInstance**, PMeshInstance**> PVisibilityCuller::collectSorted(PMeshInstance** output) {
    uint32_t jobs = 0, entries = 0;
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr; job = job->m_nextJob) {
        ++jobs;
        entries += uint32_t(job->m_outputCursor - job->m_outputBegin);
    }
    // A ring with no room for the sort's two copies now still merges, by scanning.
    const uint64_t scratchBytes = 2 * uint64_t(entries) * sizeof(PRadixEntry);
    PPreprocessRingBufferBlock* scratch =
        jobs > 1 && scratchBytes <= 0xFFFFFFFFu
            ? PPreprocessRingBuffer::GetInstance()->tryAllocateBlock(uint32_t(scratchBytes))
            : nullptr;
    PMeshInstance** out;
    if (scratch != nullptr) {
        out = mergeByRadix(scratch->data(), entries, output);
        scratch->release();
    } else {
        out = mergeByScan(output);
    }
    releaseResults();
    if (out == output) return {nullptr, nullptr};
    return {output, out};
}

void PVisibilityCuller::releaseResults() {
    for (PPreprocessRingBufferBlock* block = m_firstResults; block != nullptr;) {
        PPreprocessRingBufferBlock* next = HeaderOf(block)->m_next;
        block->release();
        block = next;
    }
    m_firstResults = m_lastResults = nullptr;
}

void PVisibilityCuller::reset() {
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr;) {
        m_pool->wait(job);
        PCheckVisibleBoundsJob* next = job->m_nextJob;
        job->m_block->release();
        job = next;
    }
    m_firstJob = m_lastJob = nullptr;
    releaseResults();
}

}  // namespace Zodiv::PRendering
