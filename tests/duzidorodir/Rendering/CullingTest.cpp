// Visibility culling: which records a camera sees, the order they come out
// in, how records are cut into jobs, and the ring the jobs live in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "Rendering/ZodivRenderingCulling.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;

// Runs every job at once, noting how many records each one got.
class RecordingPool final : public PThreadPoolImmediate {
public:
    // The cast is unchecked, so this pool may be given nothing but the culler's visibility jobs.
    // The count is read before the base call, because that call runs the job to its end.
    void addJobAndKick(PThreadPoolJob* job) override {
        m_counts.push_back(static_cast<PRendering::PInternal::PCheckVisibleBoundsJob*>(job)->m_count);
        PThreadPoolImmediate::addJobAndKick(job);
    }
    // Counts are kept in the order the jobs were kicked and are not cleared between culls, so
    // compare them after a single cull.
    std::vector<uint32_t> m_counts;
};

// The fixture owns the camera, the pool and the instance slots, while the ring is a process-wide
// singleton over a static buffer. A test may shrink the ring, because the next SetUp hands it the
// full 65536 bytes again.
class Culling : public ::testing::Test {
protected:
    // At the origin looking down -z: 90 degrees each way, near 1, far 100.
    void SetUp() override {
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_ring, sizeof(s_ring)), PE_NOERR);
        // Half of this angle has a tangent of 1, so the frustum's half width equals the depth; the
        // expected results below rest on that.
        m_camera.m_FOV = 1.5707964f;
        m_camera.m_aspect = 1.0f;
        m_camera.m_nearPlane = 1.0f;
        m_camera.setFarPlane(100.0f);
        m_camera.updateViewMatrices();
        ASSERT_EQ(m_pool.initialize(), PE_NOERR);  // its scratch sorts the jobs' results
    }
    void TearDown() override { PPreprocessRingBuffer::GetInstance()->clearMemory(); }

    // The i-th stand-in instance: only its address is ever used.
    PMeshInstance* instance(uint32_t i) { return reinterpret_cast<PMeshInstance*>(&m_instances[i]); }
    // Without a world matrix the box is taken in world space as it stands; with one it is local
    // and the matrix places it. The record holds the matrix's address, so the matrix must outlive
    // the cull.
    PMeshInstanceBounds box(uint32_t i, Vectormath::Aos::Vector3 min, Vectormath::Aos::Vector3 size,
                            PWorldMatrix* world = nullptr) {
        PMeshInstanceBounds bounds;
        bounds.m_meshInstance = instance(i);
        bounds.m_worldMatrix = world;
        const float lo[3] = {min.getX(), min.getY(), min.getZ()};
        const float extent[3] = {size.getX(), size.getY(), size.getZ()};
        bounds.setMinAndSize(lo, extent);
        return bounds;
    }
    // Runs one whole cull: queue the records, wait, then collect. The wait comes before the
    // collection because its count sizes the output array. A sortFlag of 1 gives nearest first, -1
    // farthest first.
    std::vector<PMeshInstance*> cull(const std::vector<PMeshInstanceBounds>& records, int32_t sortFlag,
                                     PThreadPool* pool) {
        PVisibilityCuller culler(&m_camera, sortFlag, pool);
        EXPECT_EQ(culler.addBounds(records.data(), uint32_t(records.size()), sizeof(PMeshInstanceBounds)), PE_NOERR);
        const uint32_t visible = culler.waitForJobs();
        // The extra slot keeps data() non-null when nothing is visible, so the null checks below
        // show that the culler returns a null range and does not echo the pointer it was given.
        std::vector<PMeshInstance*> output(visible + 1, nullptr);
        auto [begin, end] = culler.collectSorted(output.data());
        if (visible == 0) {
            EXPECT_EQ(begin, nullptr);
            EXPECT_EQ(end, nullptr);
            return {};
        }
        EXPECT_EQ(begin, output.data());
        EXPECT_EQ(end - begin, ptrdiff_t(visible));
        return std::vector<PMeshInstance*>(begin, end);
    }

    alignas(16) static inline uint8_t s_ring[1 << 16];
    PCameraPerspective m_camera;
    PThreadPoolImmediate m_pool;
    // An index must stay below 4096; the largest used is 2999. The slots form one array, so a
    // lower address means an earlier record.
    uint64_t m_instances[4096] = {};
};

TEST_F(Culling, BoxesInsideOrAcrossTheFrustumAreVisible) {
    using V = Vectormath::Aos::Vector3;
    PWorldMatrix ahead, behind;
    Matrix4 placement = Matrix4::identity();
    placement.setTranslation({0.0f, 0.0f, -20.0f});
    ahead.setMatrix(placement);
    placement.setTranslation({0.0f, 0.0f, 20.0f});
    behind.setMatrix(placement);
    // The index given to box() must equal the row's position, since the check below looks up row i
    // by instance(i). The box left of the frustum spans x -30 to -20 at depths 9 to 11, where the
    // side plane is at most 11 out, so it is missed; the one across the plane spans -12 to -8 and
    // meets it.
    struct Case {
        const char* what;
        PMeshInstanceBounds bounds;
        bool visible;
    };
    // At depth 10 the frustum reaches 10 to each side.
    const std::vector<Case> cases = {
        {"inside", box(0, V(-1, -1, -11), V(2, 2, 2)), true},
        {"behind the camera", box(1, V(-1, -1, 5), V(2, 2, 2)), false},
        {"across the near plane", box(2, V(-1, -1, -2), V(2, 2, 2)), true},
        {"beyond the far plane", box(3, V(-1, -1, -120), V(2, 2, 2)), false},
        {"across the far plane", box(4, V(-1, -1, -101), V(2, 2, 2)), true},
        {"left of the frustum", box(5, V(-30, -1, -11), V(10, 2, 2)), false},
        {"across the left plane", box(6, V(-12, -1, -11), V(4, 2, 2)), true},
        {"above the frustum", box(7, V(-1, 20, -11), V(2, 10, 2)), false},
        {"around the whole frustum", box(8, V(-200, -200, -200), V(400, 400, 400)), true},
        {"placed in front", box(9, V(0, 0, 0), V(1, 1, 1), &ahead), true},
        {"placed behind", box(10, V(0, 0, 0), V(1, 1, 1), &behind), false},
        {"a flat box inside", box(11, V(-1, -1, -30), V(2, 2, 0)), true},
    };
    std::vector<PMeshInstanceBounds> records;
    for (const Case& c : cases) records.push_back(c.bounds);
    // A hidden instance inside the frustum is never tested nor output.
    records.push_back(box(12, V(-1, -1, -11), V(2, 2, 2)));
    // The box is the same as the visible first row's, so the null instance is what keeps this
    // record out.
    records.back().m_meshInstance = nullptr;

    const std::vector<PMeshInstance*> visible = cull(records, 1, &m_pool);
    for (uint32_t i = 0; i < cases.size(); ++i) {
        const bool found = std::find(visible.begin(), visible.end(), instance(i)) != visible.end();
        EXPECT_EQ(found, cases[i].visible) << cases[i].what;
    }
    EXPECT_EQ(std::find(visible.begin(), visible.end(), nullptr), visible.end());
}

TEST_F(Culling, NearerInstancesComeFirstAndEqualKeysKeepTheirOrder) {
    using V = Vectormath::Aos::Vector3;
    std::vector<PMeshInstanceBounds> records;
    for (float depth : {10.0f, 5.0f, 50.0f, 20.0f}) {
        records.push_back(box(uint32_t(records.size()), V(-1, -1, -depth - 1), V(2, 2, 2)));
    }
    // With the scratch of an initialised pool and without any.
    PThreadPoolImmediate bare;
    for (PThreadPool* pool : {static_cast<PThreadPool*>(&m_pool), static_cast<PThreadPool*>(&bare)}) {
        EXPECT_EQ(cull(records, 1, pool), (std::vector<PMeshInstance*>{instance(1), instance(0), instance(3),
                                                                       instance(2)}));
        EXPECT_EQ(cull(records, -1, pool), (std::vector<PMeshInstance*>{instance(2), instance(3), instance(0),
                                                                        instance(1)}));
    }

    // 250 records at two depths: three jobs of 100, 100 and 50; the nearer
    // ones first, each depth in record order across the jobs.
    records.clear();
    std::vector<PMeshInstance*> nearer, farther;
    for (uint32_t i = 0; i < 250; ++i) {
        // This makes 84 near records centred at depth 5 and 166 far ones at depth 8. Equal keys
        // occur within a job and across job borders, so an unstable sort or merge would show.
        const bool near = i % 3 == 0;
        records.push_back(box(i, V(-1, -1, near ? -6.0f : -9.0f), V(2, 2, 2)));
        (near ? nearer : farther).push_back(instance(i));
    }
    RecordingPool recording;
    ASSERT_EQ(recording.initialize(), PE_NOERR);
    std::vector<PMeshInstance*> expected = nearer;
    expected.insert(expected.end(), farther.begin(), farther.end());
    EXPECT_EQ(cull(records, 1, &recording), expected);
    EXPECT_EQ(recording.m_counts, (std::vector<uint32_t>{100, 100, 50}));

    // A ring that holds the results and the three jobs but nothing more
    // still merges them in the same order.
    const uint32_t jobBytes = ((uint32_t(sizeof(PRendering::PInternal::PCheckVisibleBoundsJob)) + 15) & ~15u) + 16;
    ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_ring, 16 + 4016 + 16 + 3 * jobBytes), PE_NOERR);
    EXPECT_EQ(cull(records, 1, &m_pool), expected);
}

TEST_F(Culling, ManyWorkersFindWhatOneFinds) {
    // The seed is fixed, but the values drawn by the standard distributions can differ between
    // standard libraries. Nothing below relies on exact positions; the limits of 100 and 2900 show
    // that the cull both keeps and rejects many records.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f);
    std::uniform_real_distribution<float> extent(0.5f, 8.0f);
    // The vector gets its full size here and must not grow later, because the records keep
    // pointers to its elements.
    std::vector<PWorldMatrix> worlds(64);
    for (uint32_t i = 0; i < worlds.size(); ++i) {
        Matrix4 placement = Matrix4::rotationZYX({0.1f * float(i), 0.2f, 0.3f});
        placement.setTranslation({position(random), position(random), position(random)});
        worlds[i].setMatrix(placement);
    }
    std::vector<PMeshInstanceBounds> records;
    for (uint32_t i = 0; i < 3000; ++i) {
        records.push_back(box(i, Vectormath::Aos::Vector3(position(random), position(random), position(random)),
                              Vectormath::Aos::Vector3(extent(random), extent(random), extent(random)),
                              i % 3 == 0 ? &worlds[i % worlds.size()] : nullptr));
    }
    const std::vector<PMeshInstance*> alone = cull(records, 1, &m_pool);
    EXPECT_GT(alone.size(), 100u);
    EXPECT_LT(alone.size(), 2900u);
    // Nearest first by the depth of each box's placed centre, ties in record order.
    std::vector<std::pair<float, PMeshInstance*>> byDepth;
    for (PMeshInstance* visible : alone) {
        // This undoes instance(): the distance from the first slot is the record's index.
        const PMeshInstanceBounds& bounds = records[size_t(reinterpret_cast<uint64_t*>(visible) - m_instances)];
        Vectormath::Aos::Point3 centre(bounds.m_min[0] + 0.5f * bounds.m_size[0],
                                       bounds.m_min[1] + 0.5f * bounds.m_size[1],
                                       bounds.m_min[2] + 0.5f * bounds.m_size[2]);
        // Multiplying a Point3 applies the translation as well as the rotation. The camera looks
        // down -z from the origin, so the negated z is the depth.
        if (bounds.m_worldMatrix) centre = Vectormath::Aos::Point3((bounds.m_worldMatrix->getMatrix4() * centre).getXYZ());
        byDepth.emplace_back(-centre.getZ(), visible);
    }
    std::vector<std::pair<float, PMeshInstance*>> inRecordOrder = byDepth;
    // Addresses rise with the record index, so they break ties in record order. If the cull's
    // order was right, this sort changes nothing.
    std::sort(inRecordOrder.begin(), inRecordOrder.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    EXPECT_EQ(byDepth, inRecordOrder);
    PThreadPoolWorkStealing workers(4, 1024);
    ASSERT_EQ(workers.initialize(), PE_NOERR);
    EXPECT_EQ(cull(records, 1, &workers), alone);
    workers.terminate();
}

TEST_F(Culling, FramesWrapTheRingAndReuseWhatEachFrameReleased) {
    using V = Vectormath::Aos::Vector3;
    // Each frame takes about 4.4 KB of a 16 KB ring.
    ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_ring, 16384), PE_NOERR);
    std::vector<PMeshInstanceBounds> records;
    // Record i spans depths 0.5 + i to 2.5 + i. Record 99 starts at 99.5, before the far plane at
    // 100, and record 100 starts at 100.5, so the first 100 are seen, already nearest first.
    for (uint32_t i = 0; i < 250; ++i) records.push_back(box(i, V(-1, -1, -2.5f - float(i)), V(2, 2, 2)));
    std::vector<PMeshInstance*> expected;
    for (uint32_t i = 0; i < 100; ++i) expected.push_back(instance(i));  // the far plane cuts the rest
    // Twelve frames take about 53 KB, over three times the ring, so they fit because the culler
    // inside cull() gives its blocks back.
    for (int frame = 0; frame < 12; ++frame) EXPECT_EQ(cull(records, 1, &m_pool), expected) << frame;

    // A culler discarded before collecting gives its blocks back too.
    for (int frame = 0; frame < 12; ++frame) {
        // Neither waitForJobs nor collectSorted is called, so it falls to the destructor at the
        // end of the pass to release the blocks.
        PVisibilityCuller culler(&m_camera, 1, &m_pool);
        ASSERT_EQ(culler.addBounds(records.data(), uint32_t(records.size()), sizeof(PMeshInstanceBounds)),
                  PE_NOERR);
    }
    EXPECT_EQ(cull(records, 1, &m_pool), expected);

    // Without memory, or with results the ring cannot hold, nothing is queued.
    PPreprocessRingBuffer::GetInstance()->clearMemory();
    // One culler meets both refusals, so a failed addBounds must leave it fit for another call.
    // With no job queued, the wait at the end counts 0 visible.
    PVisibilityCuller culler(&m_camera, 1, &m_pool);
    EXPECT_EQ(culler.addBounds(records.data(), uint32_t(records.size()), sizeof(PMeshInstanceBounds)),
              PE_OUT_OF_MEMORY);
    ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_ring, 1024), PE_NOERR);
    EXPECT_EQ(culler.addBounds(records.data(), uint32_t(records.size()), sizeof(PMeshInstanceBounds)),
              PE_OUT_OF_MEMORY);
    EXPECT_EQ(culler.waitForJobs(), 0u);
}

}  // namespace
