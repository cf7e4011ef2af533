/*
 * Checks which buffer indices and execution positions come out of small hand-built animation
 * graphs, and how the allocator beneath them picks and grows its buffers. A graph test sizes the
 * graph with create, fills slots by index with addNode, runs schedule and then reads back
 * positions and buffers. The allocator tests call allocate and release directly and pass an
 * acceptance object that can veto a candidate buffer. Expected indices are exact, so a change in
 * tie-breaking or release order shows up here even where the new assignment would also be valid.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Animation/ZodivAnimationOptimiser.h"

namespace {

using namespace Zodiv::PAnimation;
using Input = PAnimationOptimizeGraph::PInput;

// Vetoes nothing, so the allocator's choice rests on size and on which buffers are free.
class AcceptAll : public PNetworkOptimizeBufferAllocator::PBufferAcceptance {
public:
    bool accept(int32_t, const PNetworkOptimizeBufferAllocator&) const override { return true; }
};

class Refuse : public PNetworkOptimizeBufferAllocator::PBufferAcceptance {
public:
    // Turns away one buffer index and accepts the others, which pushes the allocator on to its
    // next candidate.
    explicit Refuse(int32_t buffer) : m_buffer(buffer) {}
    bool accept(int32_t buffer, const PNetworkOptimizeBufferAllocator&) const override { return buffer != m_buffer; }
    int32_t m_buffer;
};

// The buffer of each node's first output, in node order.
std::vector<int32_t> Buffers(const PAnimationOptimizeGraph& graph) {
    std::vector<int32_t> buffers;
    for (uint32_t n = 0; n < graph.getNodeCount(); ++n) {
        const auto& node = graph.getNode(int32_t(n));
        // A node without outputs gives -1 here. An output that was not scheduled also holds -1, so
        // the two cases look alike in the returned list.
        buffers.push_back(node.m_outputCount != 0 ? node.m_outputs[0].m_buffer : -1);
    }
    return buffers;
}

// A chain: node i reads node i - 1.
void BuildChain(PAnimationOptimizeGraph& graph, uint32_t length) {
    // A failing ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(graph.create(length));
    for (uint32_t i = 0; i < length; ++i) {
        // For node 0 this holds node -1, but its input count is 0, so the entry is not used as a
        // link.
        const Input input{int32_t(i) - 1, 0};
        ASSERT_TRUE(graph.addNode(int32_t(i), "ADS", i == 0 ? 0 : 1, &input, 1, nullptr));
    }
}

TEST(NetworkOptimiser, ChainAlternatesTwoBuffersOrReusesOneWhenReleasingFirst) {
    PAnimationOptimizeGraph graph;
    BuildChain(graph, 5);
    ASSERT_TRUE(graph.schedule(false));
    // With false, an input stays held while the node's output is placed: node 1 reads buffer 0 and
    // so takes 1, then 0 is free again for node 2.
    EXPECT_EQ(Buffers(graph), (std::vector<int32_t>{0, 1, 0, 1, 0}));
    for (int32_t order = 0; order < 5; ++order) EXPECT_EQ(graph.getNodeForOrder(order), order);
    EXPECT_EQ(graph.getInputBuffer(3, 0), 0);
    EXPECT_EQ(graph.getOutputBuffer(3, 0), 1);

    // Scheduling the same graph again replaces the earlier result. With true, the input is
    // released before the output is placed, so each node writes over the buffer it reads.
    ASSERT_TRUE(graph.schedule(true));
    EXPECT_EQ(Buffers(graph), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

TEST(NetworkOptimiser, ReleaseFirstRefusesAnInputBufferForASmallerOutput) {
    PAnimationOptimizeGraph graph;
    ASSERT_TRUE(graph.create(2));
    const uint32_t big = 4, small = 2;
    const Input input{0, 0};
    ASSERT_TRUE(graph.addNode(0, "A", 0, nullptr, 1, &big));
    ASSERT_TRUE(graph.addNode(1, "B", 1, &input, 1, &small));
    ASSERT_TRUE(graph.schedule(true));
    // Node 1 releases buffer 0, of size 4, before placing its output of size 2, yet it must take
    // buffer 1. The chain above could share because its sizes were equal.
    EXPECT_EQ(Buffers(graph), (std::vector<int32_t>{0, 1}));
}

TEST(NetworkOptimiser, TwoProducersReadByAThirdNeedThreeBuffers) {
    PAnimationOptimizeGraph graph;
    ASSERT_TRUE(graph.create(3));
    // Links are plain node indices, so node 0 may name nodes 1 and 2 before they are added.
    const Input inputs[] = {{1, 0}, {2, 0}};
    ASSERT_TRUE(graph.addNode(0, "blend", 2, inputs, 1, nullptr));
    ASSERT_TRUE(graph.addNode(1, "a", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(graph.addNode(2, "b", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(graph.schedule(false));
    // Producers first, lowest index among the ready ones.
    EXPECT_EQ(graph.getNodeForOrder(0), 1);
    EXPECT_EQ(graph.getNodeForOrder(1), 2);
    EXPECT_EQ(graph.getNodeForOrder(2), 0);
    EXPECT_EQ(Buffers(graph), (std::vector<int32_t>{2, 0, 1}));
    // The argument is a position in the schedule, not a node index: position 2 holds node 0, which
    // has two inputs, while node 2 has none. Input 1 of that position comes from node 2, whose
    // output is in buffer 1.
    EXPECT_EQ(graph.getInputCount(2), 2u);
    EXPECT_EQ(graph.getInputBuffer(2, 1), 1);
}

TEST(NetworkOptimiser, QueriesOutOfRangeAnswerMinusOne) {
    PAnimationOptimizeGraph graph;
    BuildChain(graph, 2);
    ASSERT_TRUE(graph.schedule(false));
    // Two nodes fill positions 0 and 1, so 2 is the first position past the end.
    EXPECT_EQ(graph.getNodeForOrder(2), -1);
    EXPECT_EQ(graph.getNodeForOrder(-1), -1);
    EXPECT_EQ(graph.getInputCount(7), 0u);
    EXPECT_EQ(graph.getOutputBuffer(0, 1), -1);
    EXPECT_EQ(graph.getInputBuffer(1, 1), -1);
    EXPECT_EQ(graph.getOutputBuffer(9, 0), -1);
    // The graph was created with two slots, and addNode does not grow it.
    EXPECT_FALSE(graph.addNode(2, "x", 0, nullptr, 1, nullptr));
    EXPECT_FALSE(graph.addNode(-1, "x", 0, nullptr, 1, nullptr));
}

TEST(NetworkOptimiser, NamesAreCutAt255Characters) {
    PAnimationOptimizeGraph graph;
    ASSERT_TRUE(graph.create(1));
    const std::string longName(300, 'n');
    ASSERT_TRUE(graph.addNode(0, longName.c_str(), 0, nullptr, 0, nullptr));
    EXPECT_EQ(std::string(graph.getName(0)), std::string(255, 'n'));
}

TEST(NetworkOptimiser, CycleIsNeverScheduled) {
    PAnimationOptimizeGraph graph;
    ASSERT_TRUE(graph.create(3));
    // Nodes 1 and 2 wait on each other, so neither becomes ready. The schedule call still returns
    // true, so a caller has to look for an order of -1 to notice the cycle.
    const Input fromOne{1, 0}, fromTwo{2, 0};
    ASSERT_TRUE(graph.addNode(0, "free", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(graph.addNode(1, "a", 1, &fromTwo, 1, nullptr));
    ASSERT_TRUE(graph.addNode(2, "b", 1, &fromOne, 1, nullptr));
    ASSERT_TRUE(graph.schedule(false));
    EXPECT_EQ(graph.getScheduleOrder(0), 0);
    EXPECT_EQ(graph.getScheduleOrder(1), -1);
    EXPECT_EQ(graph.getScheduleOrder(2), -1);
    EXPECT_EQ(graph.getNode(1).m_outputs[0].m_buffer, -1);
}

TEST(NetworkOptimiser, UnreadOutputIsReleasedInTheSameStep) {
    PAnimationOptimizeGraph graph;
    ASSERT_TRUE(graph.create(2));
    ASSERT_TRUE(graph.addNode(0, "alone", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(graph.addNode(1, "alone too", 0, nullptr, 1, nullptr));
    ASSERT_TRUE(graph.schedule(false));
    EXPECT_EQ(graph.getNode(0).m_outputs[0].m_state, PAnimationOptimizeGraph::RELEASED);
    // Node 0's buffer has no reader to wait for, so it is free again when node 1 is placed and
    // both get buffer 0.
    EXPECT_EQ(Buffers(graph), (std::vector<int32_t>{0, 0}));
}

TEST(NetworkBufferAllocator, BestFitThenLargestThenNeverUsed) {
    PNetworkOptimizeBufferAllocator allocator;
    const AcceptAll all;
    EXPECT_EQ(allocator.allocate(4, all), 0);
    EXPECT_EQ(allocator.allocate(2, all), 1);
    EXPECT_EQ(allocator.allocate(8, all), 2);
    // The free buffers now have sizes 4, 2 and 8. A request for 3 fits buffers 0 and 2, and the
    // tighter one, 0, wins.
    allocator.release(0);
    allocator.release(1);
    allocator.release(2);
    // Smallest buffer that is large enough.
    EXPECT_EQ(allocator.allocate(3, all), 0);
    allocator.release(0);
    // Refused: the next best fit.
    EXPECT_EQ(allocator.allocate(3, Refuse(0)), 2);
    allocator.release(2);
    // Larger than every free buffer: the largest one, widened.
    EXPECT_EQ(allocator.allocate(5, Refuse(2)), 0);
    // With buffer 2 refused, sizes 4 and 2 remain for a request of 5, so buffer 0 grows from 4 to
    // 5. It stays in use, which leaves buffer 2 to grow from 8 to 9 for the next request.
    EXPECT_EQ(allocator.getLargestSize(0), 5u);
    EXPECT_EQ(allocator.allocate(9, all), 2);
    EXPECT_EQ(allocator.getLargestSize(2), 9u);
    // Every used buffer busy or refused: a never-used one, asked nothing.
    EXPECT_EQ(allocator.allocate(1, Refuse(1)), 3);
    EXPECT_TRUE(allocator.isInUse(3));
}

TEST(NetworkBufferAllocator, TableGrowsBySixteenThenDoubles) {
    PNetworkOptimizeBufferAllocator allocator;
    const AcceptAll all;
    EXPECT_EQ(allocator.getBufferCount(), 0u);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(allocator.allocate(1, all), i);
    // The count is the size of the table, not the number of buffers handed out: the seventeenth
    // allocation already raises it to 32.
    EXPECT_EQ(allocator.getBufferCount(), 16u);
    EXPECT_EQ(allocator.allocate(1, all), 16);
    EXPECT_EQ(allocator.getBufferCount(), 32u);
    for (int32_t i = 17; i < 32; ++i) allocator.allocate(1, all);
    EXPECT_EQ(allocator.allocate(1, all), 32);
    EXPECT_EQ(allocator.getBufferCount(), 64u);
}

}  // namespace
