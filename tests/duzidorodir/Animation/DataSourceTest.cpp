/*
 * Tests how visitors walk a graph of animation data sources and their clocks. A small node class
 * passes the visitor down through accept, parents before inputs, and a recording visitor notes
 * each visit and leave so that the walk can be compared step by step. The same nodes then drive
 * the two library visitors in the order they are meant for: one counts the visits, and that count
 * sizes the array which the other fills with each node once, behind all its consumers. A node
 * shared by several consumers is reached once through each, which is the case most of these checks
 * turn on. Default sizes and reflection are covered as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Animation/ZodivAnimationTimeController.h"
#include "Animation/ZodivAnimationVisitors.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;

// A data source with any number of inputs and an optional clock.
class Node : public PAnimationDataSource {
public:
    // Inputs and clock are plain pointers that the node does not own, so the tests declare them
    // before the nodes that use them.
    explicit Node(std::vector<PAnimationDataSource*> inputs = {}, PTimeController* clock = nullptr)
        : m_inputs(std::move(inputs)), m_clock(clock) {}
    uint32_t getInputCount() const override { return uint32_t(m_inputs.size()); }
    PAnimationDataSource* getInput(uint32_t i) const override { return i < m_inputs.size() ? m_inputs[i] : nullptr; }
    // Visits this node, then its inputs depth first, then leaves it. A false from the visitor or
    // from an input returns at once, so neither this node nor the ones above it are left. With a
    // clock the walk is handed to acceptWithBelow instead, and the loop over the inputs is not
    // reached.
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override {
        if (m_clock) return acceptWithBelow(visitor, parent, m_clock);
        if (!visitor->visitDataSource(this, parent)) return false;
        for (PAnimationDataSource* input : m_inputs)
            if (!input->accept(visitor, this)) return false;
        visitor->leaveDataSource(this, parent);
        return true;
    }
    // The node asks for no storage and offers nothing to evaluate, since these tests only walk the
    // graph.
    uint32_t getReservedQuery() const override { return 0; }
    uint32_t getPersistentBufferSize() const override { return 0; }
    bool isEvaluationRequired(const uint8_t*) const override { return false; }
    uint32_t preprocess(PAnimationNetworkInstance*, void*, void*) override { return 0; }
    PAnimationEvaluateFunction getEvaluateFunction() const override { return nullptr; }

    std::vector<PAnimationDataSource*> m_inputs;
    PTimeController* m_clock;
};

// Records the walk: + on a visit, - on a leave; stops on entering a chosen node.
class Recorder : public PAnimationHierarchyVisitContext {
public:
    bool visitDataSource(PAnimationDataSource* node, PAnimationHierarchyNode* parent) override {
        // The step is recorded before the stop is tested, so the node that ends a walk is its last
        // entry.
        m_walk.push_back({node, parent, '+'});
        return node != m_stopAt;
    }
    bool visitTimeController(PTimeController* clock, PAnimationHierarchyNode* parent) override {
        m_walk.push_back({clock, parent, '+'});
        return clock != m_stopAt;
    }
    void leaveDataSource(PAnimationDataSource* node, PAnimationHierarchyNode* parent) override {
        m_walk.push_back({node, parent, '-'});
    }
    void leaveTimeController(PTimeController* clock, PAnimationHierarchyNode* parent) override {
        m_walk.push_back({clock, parent, '-'});
    }
    struct Step {
        PAnimationHierarchyNode* node;
        PAnimationHierarchyNode* parent;
        char kind;
        // The defaulted comparison lets whole walks be compared as vectors. Nodes are equal only
        // if they are the same object, as the pointers are compared.
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> m_walk;
    // Null matches no visited node, so by default the walk runs to its end.
    PAnimationHierarchyNode* m_stopAt = nullptr;
};

TEST(DataSource, ANodeWithAClockIsVisitedThenItsClockThenLeft) {
    PTimeController clock;
    Node leaf({}, &clock);
    Recorder recorder;
    EXPECT_TRUE(leaf.accept(&recorder, nullptr));
    const std::vector<Recorder::Step> walk = {
        {&leaf, nullptr, '+'}, {&clock, &leaf, '+'}, {&clock, &leaf, '-'}, {&leaf, nullptr, '-'}};
    EXPECT_EQ(recorder.m_walk, walk);

    // Stopping at the leaf records one step, and stopping at the clock two. The casts give both
    // pointers the common base type that the braced list needs.
    for (PAnimationHierarchyNode* stop : {static_cast<PAnimationHierarchyNode*>(&leaf),
                                          static_cast<PAnimationHierarchyNode*>(&clock)}) {
        Recorder stopping;
        stopping.m_stopAt = stop;
        EXPECT_FALSE(leaf.accept(&stopping, nullptr));
        EXPECT_EQ(stopping.m_walk.back().kind, '+') << "nothing is left after a stop";
    }
}

TEST(DataSource, TheDefaultMarksEveryInputAndSizesAreZero) {
    Node node;
    uint8_t flags[6] = {};
    // The list holds indices into the flags. Input 4 appears twice and its flag is still 1, so
    // repeated inputs do no harm, and flags that are not listed stay 0.
    const uint32_t inputs[] = {4, 1, 4};
    node.markRequiredInputs(flags, inputs, 3);
    const uint8_t expected[6] = {0, 1, 0, 0, 1, 0};
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 6), std::vector<uint8_t>(expected, expected + 6));
    EXPECT_EQ(node.getPreprocessBufferSize(), 0u);
    EXPECT_EQ(node.getClipDataSize(), 0u);
    EXPECT_EQ(node.m_animationSet, nullptr);
}

TEST(DataSource, CountingCountsEveryVisitOfDataSourcesAndClocks) {
    PTimeController clock;
    Node shared({}, &clock);
    Node a({&shared});
    Node b({&shared});
    Node root({&a, &b});
    PAnimationHierarchyCountNodes count;
    EXPECT_TRUE(root.accept(&count, nullptr));
    // The visits are root, a, shared, b and shared again, so four nodes give a count of 5, and the
    // clock of the shared node is met twice.
    EXPECT_EQ(count.getDataSourceCount(), 5u) << "the shared node counts once per consumer";
    EXPECT_EQ(count.m_timeControllerCount, 2u);
}

TEST(DataSource, PopulatingPutsEveryNodeBehindAllItsConsumers) {
    // root -> (a -> (shared, c), b -> shared), c -> shared as well.
    Node shared;
    Node c({&shared});
    Node a({&shared, &c});
    Node b({&shared});
    Node root({&a, &b});
    PAnimationHierarchyCountNodes count;
    ASSERT_TRUE(root.accept(&count, nullptr));
    // The count is 7 here, one for each visit, with the shared node met three times. It is an
    // upper bound for the distinct nodes, so the array is large enough whatever is shared.
    std::vector<PAnimationDataSourceListEntry> entries(count.getDataSourceCount());
    entries[0].m_inputCount = 7;  // an entry keeps its fields when it moves
    PAnimationHierarchyPopulateArrays populate(entries.data());
    EXPECT_TRUE(root.accept(&populate, nullptr));
    ASSERT_EQ(populate.m_fillCount, 5u);
    // A node met again moves to the end and the ones behind it close up. After c the list is root,
    // a, shared, c; the second visit makes it root, a, c, shared; then b is added and the third
    // visit moves shared behind b.
    const PAnimationDataSource* order[] = {&root, &a, &c, &b, &shared};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(entries[i].m_dataSource, order[i]) << i;
    // Filling an entry sets its data source and leaves the input count as it was.
    EXPECT_EQ(entries[0].m_inputCount, 7u);
    // The two entries that the repeated visits had room for stay empty.
    for (uint32_t i = 5; i < entries.size(); ++i) EXPECT_EQ(entries[i].m_dataSource, nullptr);
}

TEST(DataSource, TheListEntryIsReflectedWithReadOnlyMembers) {
    // No fixture starts the engine for these tests, so the classes are registered before their
    // descriptors are looked up.
    RegisterDataSourceClasses();
    PClassDescriptor* entry = GetTypeDescriptor<PAnimationDataSourceListEntry>();
    // This pins the size of the entry, so a change to its fields that alters the size shows up
    // here.
    EXPECT_EQ(entry->m_size, 152u);
    for (const char* name : {"m_dataSource", "m_inputCount", "m_inputIndex", "m_destSlotArray",
                             "m_persistentBufferOffset", "m_preprocessBufferOffset"}) {
        const PClassDataMember* member = entry->findDataMember(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u) << name;
    }
    PClassDescriptor* source = GetTypeDescriptor<PAnimationDataSource>();
    EXPECT_EQ(source->getParent(), GetTypeDescriptor<PAnimationHierarchyNode>());
    const PClassDataMember* set = source->findDataMember("m_animationSet");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_flags & (PCLASSMEMBER_READ_ONLY | PCLASSMEMBER_POINTER),
              uint32_t(PCLASSMEMBER_READ_ONLY | PCLASSMEMBER_POINTER));
}

}  // namespace
