// The cluster object iterator: empty clusters and lists, free slots at the
// ends and in the middle, derived classes visited and base classes not.
#include <algorithm>
#include <vector>

#include "CloningTestSupport.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivClusterObjectIterator.h"

namespace {

using namespace Zodiv;
using cloningtest::Make;

// Collects what a walk for T yields, in the order it yields it, so comparing the result with a
// vector checks order and duplicates as well as membership.
template <class T>
std::vector<PBase*> IteratorVisits(const PCluster& cluster) {
    std::vector<PBase*> seen;
    for (auto it = PClusterObjectIterator::Of<T>(&cluster); it.isValid(); it.advance()) seen.push_back(it.current());
    return seen;
}

// A pooled list of count cameras, all allocated, then the slots in `freed` released.
std::vector<PBase*> IteratorPooledCameras(PCluster& cluster, uint32_t count, const std::vector<uint32_t>& freed) {
    // One list holds all count slots, so the releases below leave holes inside a single list
    // rather than emptying separate lists.
    PInstanceList* list = cluster.allocatePooledInstanceList(count, GetTypeDescriptor<PCameraPerspective>());
    std::vector<PBase*> objects;
    for (uint32_t i = 0; i < count; ++i) objects.push_back(static_cast<PBase*>(list->allocateObject()));
    // Releasing starts only after every slot has been allocated, so no later allocation can refill
    // a hole. The check is an EXPECT because gtest's ASSERT macros need a function returning void.
    for (uint32_t i : freed) EXPECT_EQ(list->releaseObject(objects[i]), PE_NOERR);
    std::vector<PBase*> live;
    // The survivors stay in allocation order: a count of 4 with {0, 2} freed returns objects 1 and
    // 3.
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(freed.begin(), freed.end(), i) == freed.end()) live.push_back(objects[i]);
    return live;
}

using ClusterObjectIterator = cloningtest::CloningTest;

TEST_F(ClusterObjectIterator, EmptyClusterAndClusterWithoutTheClassAreInvalidAtOnce) {
    PCluster empty;
    EXPECT_TRUE(IteratorVisits<PCameraPerspective>(empty).empty());
    PCluster others;
    Make<PRendering::PLight>(others);
    Make<PWorldMatrix>(others);
    // This cluster does have lists, but none of cameras, so the iterator must already be at its
    // end when it is made.
    auto it = PClusterObjectIterator::Of<PCameraPerspective>(&others);
    EXPECT_FALSE(it.isValid());
    EXPECT_EQ(it.m_currentList, nullptr);
    it.advance();  // harmless past the end
    EXPECT_FALSE(it.isValid());
}

TEST_F(ClusterObjectIterator, VisitsLiveSlotsOfEachFreePattern) {
    struct Row {
        const char* name;
        uint32_t count;
        std::vector<uint32_t> freed;
    };
    // Each freed entry is an index into the allocation order: five cameras with {0, 4} freed must
    // be visited as 1, 2, 3.
    const Row rows[] = {
        {"all live", 4, {}},
        {"all free", 3, {0, 1, 2}},
        {"first and last free", 5, {0, 4}},
        {"every other free", 6, {1, 3, 5}},
        {"middle run free", 6, {2, 3}},
        {"only the last live", 4, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new cluster for each row keeps the cameras of earlier rows out of the walk.
        PCluster cluster;
        const std::vector<PBase*> live = IteratorPooledCameras(cluster, row.count, row.freed);
        EXPECT_EQ(IteratorVisits<PCameraPerspective>(cluster), live);
    }
}

TEST_F(ClusterObjectIterator, SkipsAnAllFreeListBetweenListsAndKeepsRingOrder) {
    PCluster cluster;
    auto* first = Make<PCameraPerspective>(cluster);
    IteratorPooledCameras(cluster, 3, {0, 1, 2});
    Make<PRendering::PLight>(cluster);
    // Slots 1 and 3 survive, so the whole walk must give three cameras: the single one, then these
    // two.
    const std::vector<PBase*> half = IteratorPooledCameras(cluster, 4, {0, 2});
    std::vector<PBase*> expected = {first};
    expected.insert(expected.end(), half.begin(), half.end());
    EXPECT_EQ(IteratorVisits<PCameraPerspective>(cluster), expected);
}

TEST_F(ClusterObjectIterator, DerivedClassesAreVisitedAndBaseClassesAreNot) {
    PCluster cluster;
    auto* base = Make<PCamera>(cluster);
    auto* perspective = Make<PCameraPerspective>(cluster);
    auto* orthographic = Make<PCameraOrthographic>(cluster);
    const std::vector<PBase*> all = {base, perspective, orthographic};
    EXPECT_EQ(IteratorVisits<PCamera>(cluster), all);
    // Asking for the class in the middle leaves out the plain PCamera object, though its list is
    // in the same cluster.
    EXPECT_EQ(IteratorVisits<PCameraProjection>(cluster), (std::vector<PBase*>{perspective, orthographic}));
    EXPECT_EQ(IteratorVisits<PCameraPerspective>(cluster), std::vector<PBase*>{perspective});
}

TEST_F(ClusterObjectIterator, ListsOfOtherClassesAddedDuringTheWalkAreSkipped) {
    PCluster cluster;
    auto* a = Make<PCameraPerspective>(cluster);
    auto* b = Make<PCameraPerspective>(cluster);
    std::vector<PBase*> seen;
    for (auto it = PClusterObjectIterator::Of<PCameraPerspective>(&cluster); it.isValid(); it.advance()) {
        seen.push_back(it.current());
        // Each step adds a list while the iterator is in use. The walk must still reach b and then
        // end, without returning a matrix as a camera.
        Make<PWorldMatrix>(cluster);
    }
    EXPECT_EQ(seen, (std::vector<PBase*>{a, b}));
}

}  // namespace
