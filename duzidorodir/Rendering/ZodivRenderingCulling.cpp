// Visibility culling: box-against-frustum tests by clip-space outcodes in
// ring-buffered jobs, per-job sorting and the merge of the sorted runs.
#include "Rendering/ZodivRenderingCulling.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivThread.h"
#include "ZodivThreadPool.h"

namespace Zodiv::PRendering {

using PInternal::PCheckVisibleBoundsJob;
using PInternal::PMergeScratch;
using Vectormath::Aos::Matrix4;

namespace {

// A result block's data: the link to the culler's next result block, then the entries.
struct PResultsHeader {
    PPreprocessRingBufferBlock* m_next;
    // Fills the 8-byte link up to 16 bytes, since the entries start directly behind the header.
    uint64_t m_padding;
};
static_assert(sizeof(PResultsHeader) == 16, "the link keeps the entries 16-aligned");

PResultsHeader* HeaderOf(PPreprocessRingBufferBlock* block) {
    return static_cast<PResultsHeader*>(block->data());
}

// True unless all eight corners of min + size x corner lie outside one clip plane.
bool BoxIsVisible(const Matrix4& clip, const float* min, const float* size) {
    const float* e = clip.m_elements;
    // The matrix is stored by columns, so the transformed minimum corner and three transformed
    // edges are enough: a corner is then a sum of these, without a full matrix product for each of
    // the eight.
    float base[4], axis[3][4];
    for (int r = 0; r < 4; ++r) {
        base[r] = e[r] * min[0] + e[4 + r] * min[1] + e[8 + r] * min[2] + e[12 + r];
        for (int a = 0; a < 3; ++a) axis[a][r] = e[4 * a + r] * size[a];
    }
    // Starts with all six plane bits set and keeps those that every corner so far has in common.
    // Once it is 0 no single plane can reject the box, and the loop stops early.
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
        // One bit per plane of the clip volume, with x, y and z each tested against -w and w. If
        // five corners lie beyond x = w and the other three only beyond y = w, no bit is shared
        // and the box passes, so a box near a frustum corner can be kept although it is outside.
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
    // The fallback needs no extra memory but takes quadratic time in the worst case. It too moves
    // an entry only past strictly greater keys, so both ways keep equal keys in order.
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
    // Merges runs of 1, 2, 4 and so on, changing buffers after each pass. Runs at the end are cut
    // to count. On equal keys the left run goes first, which keeps the sort stable.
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
    // After an odd number of passes the result lies in the scratch: 5 entries take widths 1, 2 and
    // 4, so three passes, and are copied back.
    if (from != first) std::memcpy(first, from, count * sizeof(PVisibleMeshInstance));
}

constexpr uint32_t kDigitBits = 11;
constexpr uint32_t kDigits = 3;  // 33 bits cover the 32-bit keys
constexpr uint32_t kBuckets = 1u << kDigitBits;
constexpr uint32_t kDigitMask = kBuckets - 1;

// An entry of the merge's sort: the key as an unsigned number.
struct PRadixEntry {
    PMeshInstance* m_meshInstance;
    uint32_t m_key;
};

// Unsigned keys in the order of the floats (zero of either sign alike).
uint32_t SortableKey(float key) {
    // Positive floats get the top bit set, negative ones have their bits inverted so that larger
    // magnitudes come first. -2.0 becomes 0x3FFFFFFF, -1.0 becomes 0x407FFFFF and 1.0 becomes
    // 0xBF800000. The assignment turns -0.0 into +0.0, since the two have different bits but must
    // tie.
    if (key == 0.0f) key = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof(bits));
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

}  // namespace

namespace PInternal {

// The radix merge's entries and digit counts. Kept per thread from frame to
// frame, so the merge writes into memory already in this core's cache.
struct PMergeScratch {
    // Appends one job's entries and counts their digits for all three passes at once. That works
    // because a count does not depend on the order of the entries, so later passes need no
    // recount. The vector at least doubles when it grows, and m_count, not its size, says how much
    // is in use.
    void gather(const PVisibleMeshInstance* entries, uint32_t count) {
        if (m_entries.size() < m_count + count) m_entries.resize(std::max<size_t>(m_count + count, 2 * m_entries.size()));
        PRadixEntry* to = m_entries.data() + m_count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = SortableKey(entries[i].m_sortKey);
            to[i] = {entries[i].m_meshInstance, key};
            for (uint32_t digit = 0; digit < kDigits; ++digit) ++m_counts[digit][(key >> (kDigitBits * digit)) & kDigitMask];
        }
        m_count += count;
    }

    std::vector<PRadixEntry> m_entries;
    std::vector<PRadixEntry> m_spare;
    // Not initialised by construction; waitForJobs clears it before the first gather.
    uint32_t m_counts[kDigits][kBuckets];
    uint32_t m_count = 0;
};

// Writes the visible records close together from m_outputBegin on, then sorts them by key. The
// slice has room for one entry per record, so no bounds check is needed.
void PCheckVisibleBoundsJob::run(void* scratch, uint32_t scratchSize, uint32_t) {
    const Matrix4& viewProjection = *m_viewProjection;
    PVisibleMeshInstance* out = m_outputBegin;
    for (uint32_t i = 0; i < m_count; ++i) {
        const PMeshInstanceBounds* bounds = object(i);
        if (bounds->m_meshInstance == nullptr) continue;
        const float* min = bounds->m_min;
        const float* size = bounds->m_size;
        // Centre of the box, used for the sort key alone; the visibility test works with the
        // corner and the size.
        Vectormath::Aos::Point3 centre(min[0] + 0.5f * size[0], min[1] + 0.5f * size[1], min[2] + 0.5f * size[2]);
        if (bounds->m_worldMatrix != nullptr) {
            // The box is tested in its own space under the combined matrix, but the centre has to
            // be moved to world space because the sort vector expects world points.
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
    // The cursor marks the end of the found entries; waitForJobs takes the number found from it.
    m_outputCursor = out;
    SortByKey(m_outputBegin, uint32_t(out - m_outputBegin), scratch, scratchSize);
}

}  // namespace PInternal

namespace {

// A list rather than a single object, since several cullers on one thread may hold a scratch at
// the same time. A scratch joins the list of the thread that resets its culler.
thread_local std::vector<std::unique_ptr<PMergeScratch>> t_spareScratch;

PMergeScratch* TakeMergeScratch() {
    if (t_spareScratch.empty()) return new PMergeScratch;
    PMergeScratch* scratch = t_spareScratch.back().release();
    t_spareScratch.pop_back();
    return scratch;
}

void GiveBackMergeScratch(PMergeScratch* scratch) { t_spareScratch.emplace_back(scratch); }

}  // namespace

PVisibilityCuller::PVisibilityCuller(const PCamera* camera, int32_t sortFlag, PThreadPool* pool)
    : m_camera(camera), m_pool(pool ? pool : PThreadPool::GetInstance()) {
    // A copy, so later changes to the camera do not reach jobs that are still running.
    m_viewProjection = camera->m_viewProjectionMatrix;
    // The view matrix's third row gives the camera-space z of a world point.
    const Matrix4 view = camera->m_viewMatrix.toMatrix4();
    // Keys are merged in ascending order, so the sign sets the direction. For a flag of 0 or more,
    // view-space z values of -2 and -10 give keys 2 and 10, and the -2 comes first; a negative
    // flag reverses that.
    const float sign = sortFlag >= 0 ? -1.0f : 1.0f;
    m_common.m_sortVector[0] = sign * view.m_elements[2];
    m_common.m_sortVector[1] = sign * view.m_elements[6];
    m_common.m_sortVector[2] = sign * view.m_elements[10];
    m_common.m_sortOffset = sign * view.m_elements[14];
    // Points into the culler itself, which must therefore stay in place until its jobs have
    // finished.
    m_common.m_viewProjection = &m_viewProjection;
    m_common.m_outputBegin = m_common.m_outputCursor = nullptr;
}

// Splits the records into jobs of at most MAX_RECORDS and queues them as it goes. stride is the
// distance between records in bytes. If memory runs out midway, jobs already queued stay linked,
// and reset waits for them and releases them.
PResult PVisibilityCuller::addBounds(const PMeshInstanceBounds* first, uint32_t count, uint32_t stride) {
    if (count == 0) return PE_NOERR;
    if (first == nullptr) return PE_NULL_POINTER;
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    // Sized as if every record were visible, since the jobs fill it without asking for more. The
    // 64-bit sum catches sizes that the 32-bit request below could not express.
    const uint64_t resultBytes = sizeof(PResultsHeader) + uint64_t(count) * sizeof(PVisibleMeshInstance);
    PPreprocessRingBufferBlock* results = resultBytes <= 0xFFFFFFFFu ? ring->allocateBlock(uint32_t(resultBytes))
                                                                     : nullptr;
    if (results == nullptr) return PE_OUT_OF_MEMORY;
    HeaderOf(results)->m_next = nullptr;
    // Linked before any job exists, so an early return further down still leaves the block where
    // releaseResults finds it.
    if (m_lastResults) HeaderOf(m_lastResults)->m_next = results;
    else m_firstResults = results;
    m_lastResults = results;

    auto* output = reinterpret_cast<PVisibleMeshInstance*>(HeaderOf(results) + 1);
    const auto* record = reinterpret_cast<const uint8_t*>(first);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = count - done < PCheckVisibleBoundsJob::MAX_RECORDS ? count - done
                                                                              : PCheckVisibleBoundsJob::MAX_RECORDS;
        PPreprocessRingBufferBlock* block = ring->tryAllocateBlock(sizeof(PCheckVisibleBoundsJob));
        // A full ring may free up once jobs finish, so it is worth waiting; a ring without memory
        // never will, and the loop ends.
        while (block == nullptr && ring->hasMemory()) {
            m_pool->kick();  // queued jobs run meanwhile
            SleepMilliseconds(1);
            block = ring->tryAllocateBlock(sizeof(PCheckVisibleBoundsJob));
        }
        if (block == nullptr) return PE_OUT_OF_MEMORY;
        // Gives this job its own part of the result block, so jobs write side by side without
        // locks.
        m_common.m_outputBegin = m_common.m_outputCursor = output + done;
        auto* job = new (block->data()) PCheckVisibleBoundsJob(
            block, reinterpret_cast<const PMeshInstanceBounds*>(record + uint64_t(done) * stride), n, stride,
            m_common);
        // An earlier job may be running by now, but run does not use m_nextJob, so this thread
        // alone handles the links.
        if (m_lastJob) m_lastJob->m_nextJob = job;
        else m_firstJob = job;
        m_lastJob = job;
        m_pool->addJobAndKick(job);
        done += n;
    }
    return PE_NOERR;
}

// Waits for the jobs in list order, removes those that found nothing and returns the number of
// visible instances, which is the room collectSorted needs in its output.
uint32_t PVisibilityCuller::waitForJobs() {
    // The merge's gathering and counting overlap the jobs still running.
    PMergeScratch* scratch = nullptr;
    // A lone job is already sorted and needs no gathering. The test of m_scratch keeps a second
    // call from gathering the same entries twice; bounds added after a gathering would be missing
    // from it, so add them all before the first wait.
    if (m_scratch == nullptr && m_firstJob != nullptr && m_firstJob->m_nextJob != nullptr) {
        m_scratch = scratch = TakeMergeScratch();
        std::memset(scratch->m_counts, 0, sizeof(scratch->m_counts));
        scratch->m_count = 0;
    }
    uint32_t visible = 0;
    PCheckVisibleBoundsJob* previous = nullptr;
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr;) {
        m_pool->wait(job);
        PCheckVisibleBoundsJob* next = job->m_nextJob;
        const uint32_t found = uint32_t(job->m_outputCursor - job->m_outputBegin);
        // Gathering in list order matters: the stable radix sort turns it into the order of equal
        // keys.
        if (scratch != nullptr && found != 0) scratch->gather(job->m_outputBegin, found);
        // An empty job leaves the list, because mergeByScan reads the first entry of each job
        // without checking that there is one.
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
        // Consumes the entry by moving the job's start. A job whose start meets its cursor is used
        // up; it is unlinked and its block released at once.
        if (++best->m_outputBegin == best->m_outputCursor) {
            if (bestPrevious) bestPrevious->m_nextJob = best->m_nextJob;
            else m_firstJob = best->m_nextJob;
            best->m_block->release();
        }
    }
    m_lastJob = nullptr;
    return out;
}

// The same order as the scan: the entries gathered in job order, sorted by
// key with a stable radix sort of three 11-bit digits, so that equal keys
// keep job order and then their order within the job. Costs a few passes
// over the entries however many jobs there are; the last pass writes the
// instances straight to the output.
PMeshInstance** PVisibilityCuller::mergeByRadix(PMeshInstance** out) {
    // Expects at least one gathered entry, as from[0] is read below; collectSorted comes here with
    // two or more jobs that each found something.
    PMergeScratch& scratch = *m_scratch;
    const uint32_t n = scratch.m_count;
    if (scratch.m_spare.size() < n) scratch.m_spare.resize(n);
    PRadixEntry* from = scratch.m_entries.data();
    PRadixEntry* to = scratch.m_spare.data();
    uint32_t passes[kDigits], passCount = 0;
    for (uint32_t digit = 0; digit < kDigits; ++digit) {
        // One value for all entries: the pass would keep the order.
        if (scratch.m_counts[digit][(from[0].m_key >> (kDigitBits * digit)) & kDigitMask] != n) passes[passCount++] = digit;
    }
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        const uint32_t digit = passes[pass];
        const uint32_t shift = kDigitBits * digit;
        uint32_t* starts = scratch.m_counts[digit];
        // Turns the counts into start positions in place: counts 3, 0, 2 become 0, 3, 3. Each
        // placed entry then advances its bucket's position, which preserves the incoming order
        // within a bucket.
        uint32_t position = 0;
        for (uint32_t bucket = 0; bucket < kBuckets; ++bucket) {
            const uint32_t size = starts[bucket];
            starts[bucket] = position;
            position += size;
        }
        if (pass + 1 == passCount) {
            for (uint32_t i = 0; i < n; ++i) out[starts[(from[i].m_key >> shift) & kDigitMask]++] = from[i].m_meshInstance;
            return out + n;
        }
        for (uint32_t i = 0; i < n; ++i) to[starts[(from[i].m_key >> shift) & kDigitMask]++] = from[i];
        PRadixEntry* swap = from;
        from = to;
        to = swap;
    }
    // Reached when no pass was needed because all keys are equal, so the gathered order is already
    // the result.
    for (uint32_t i = 0; i < n; ++i) *out++ = from[i].m_meshInstance;
    return out;
}

// Call after waitForJobs, which drops the empty jobs and fills the scratch. If a single job is
// left, the scan just copies its entries even when a scratch exists. The output holds instance
// pointers, not entries, so it outlives the blocks released here; without results both pointers
// are null.
std::pair<PMeshInstance**, PMeshInstance**> PVisibilityCuller::collectSorted(PMeshInstance** output) {
    uint32_t jobs = 0;
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr && jobs < 2; job = job->m_nextJob) ++jobs;
    PMeshInstance** out = jobs > 1 && m_scratch != nullptr ? mergeByRadix(output) : mergeByScan(output);
    reset();  // the jobs have run: this only gives their blocks back
    if (out == output) return {nullptr, nullptr};
    return {output, out};
}

void PVisibilityCuller::releaseResults() {
    for (PPreprocessRingBufferBlock* block = m_firstResults; block != nullptr;) {
        // The link lies inside the block, so it must be read before the release.
        PPreprocessRingBufferBlock* next = HeaderOf(block)->m_next;
        block->release();
        block = next;
    }
    m_firstResults = m_lastResults = nullptr;
}

void PVisibilityCuller::reset() {
    for (PCheckVisibleBoundsJob* job = m_firstJob; job != nullptr;) {
        // A running job still writes to its own block and to the result blocks, so it has to
        // finish before either is released. That is also why releaseResults comes last.
        m_pool->wait(job);
        PCheckVisibleBoundsJob* next = job->m_nextJob;
        job->m_block->release();
        job = next;
    }
    m_firstJob = m_lastJob = nullptr;
    if (m_scratch != nullptr) GiveBackMergeScratch(m_scratch);
    m_scratch = nullptr;
    releaseResults();
}

}  // namespace Zodiv::PRendering
