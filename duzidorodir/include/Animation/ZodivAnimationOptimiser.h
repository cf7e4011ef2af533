#pragma once
// The network buffer optimiser: a small register allocator. Nodes of a
// dependency graph are scheduled after their producers, and each output gets
// a buffer number from an allocator that reuses buffers once every reader of
// their value has run, best fit first. The network instance uses the
// schedule as its evaluation order and the buffer numbers as slot arrays.
#include <cstdint>

namespace Zodiv::PAnimation {

class PNetworkOptimizeBufferAllocator {
public:
    // The test an allocation request brings along.
    class PBufferAcceptance {
    public:
        virtual bool accept(int32_t buffer, const PNetworkOptimizeBufferAllocator& allocator) const = 0;
        virtual ~PBufferAcceptance() = default;
    };

    PNetworkOptimizeBufferAllocator() = default;
    PNetworkOptimizeBufferAllocator(const PNetworkOptimizeBufferAllocator&) = delete;
    PNetworkOptimizeBufferAllocator& operator=(const PNetworkOptimizeBufferAllocator&) = delete;
    virtual ~PNetworkOptimizeBufferAllocator();

    // A buffer of at least size, the best-fitting free one the acceptance
    // takes, else a never-used one; -1 when the table cannot grow.
    int32_t allocate(uint32_t size, const PBufferAcceptance& acceptance);
    // Frees the buffer; its largest size stays.
    void release(int32_t buffer);

    uint32_t getBufferCount() const { return m_count; }
    bool isInUse(int32_t buffer) const { return m_buffers[buffer].m_inUse != 0; }
    uint32_t getLargestSize(int32_t buffer) const { return m_buffers[buffer].m_largestSize; }

private:
    struct PBufferRecord {
        uint8_t m_inUse;
        uint32_t m_largestSize;  // 0: never used
    };
    int32_t find(uint32_t size, const PBufferAcceptance& acceptance) const;
    bool grow();

    PBufferRecord* m_buffers = nullptr;
    uint32_t m_count = 0;
};

class PAnimationOptimizeGraph {
public:
    struct PInput {
        int32_t m_node;
        int32_t m_output;
    };

    PAnimationOptimizeGraph() = default;
    PAnimationOptimizeGraph(const PAnimationOptimizeGraph&) = delete;
    PAnimationOptimizeGraph& operator=(const PAnimationOptimizeGraph&) = delete;
    ~PAnimationOptimizeGraph();

    // n empty nodes; false when memory runs out.
    bool create(uint32_t nodeCount);
    // Defines node index: name (cut at 255 characters), inputs as
    // (producer, output) pairs, outputs of the given sizes (1 each without
    // sizes). False for an index out of range or when memory runs out.
    bool addNode(int32_t index, const char* name, uint32_t inputCount, const PInput* inputs, uint32_t outputCount,
                 const uint32_t* outputSizes);
    // Schedules every node whose producers can be scheduled and gives each
    // output a buffer. With releaseFirst a node's finished inputs are released
    // before its outputs are allocated.
    bool schedule(bool releaseFirst);

    // Queries by schedule order; -1 (input count 0) for an order no node holds.
    uint32_t getNodeCount() const { return m_nodeCount; }
    int32_t getNodeForOrder(int32_t order) const;
    uint32_t getInputCount(int32_t order) const;
    int32_t getOutputBuffer(int32_t order, uint32_t output) const;
    int32_t getInputBuffer(int32_t order, uint32_t input) const;

    int32_t getScheduleOrder(int32_t node) const { return m_nodes[node].m_order; }
    const char* getName(int32_t node) const { return m_nodes[node].m_name; }

    enum PState : uint8_t { NOT_ALLOCATED = 0, ALLOCATED = 1, RELEASED = 2 };
    struct POutput {
        uint32_t m_size;
        PState m_state;
        int32_t m_buffer;
    };
    struct PNode {
        char m_name[256];
        PInput* m_inputs;
        uint32_t m_inputCount;
        POutput* m_outputs;
        uint32_t m_outputCount;
        int32_t* m_consumers;
        uint32_t m_consumerCount;
        int32_t m_order;
    };
    const PNode& getNode(int32_t node) const { return m_nodes[node]; }

private:
    void allocateOutputs(int32_t node);
    void releaseOutputs();
    bool readsOutput(int32_t consumer, int32_t producer, int32_t output) const;

    PNode* m_nodes = nullptr;
    uint32_t m_nodeCount = 0;
    PNetworkOptimizeBufferAllocator m_allocator;
};

namespace PInternal {

// Refuses a buffer that one of the node's inputs holds when the output is
// smaller than that input's value.
class PAvoidOutputOverwritingInput : public PNetworkOptimizeBufferAllocator::PBufferAcceptance {
public:
    PAvoidOutputOverwritingInput(const PAnimationOptimizeGraph::PNode& node, const PAnimationOptimizeGraph& graph,
                                 uint32_t size)
        : m_node(node), m_graph(graph), m_size(size) {}
    bool accept(int32_t buffer, const PNetworkOptimizeBufferAllocator& allocator) const override;

private:
    const PAnimationOptimizeGraph::PNode& m_node;
    const PAnimationOptimizeGraph& m_graph;
    uint32_t m_size;
};

}  // namespace PInternal

}  // namespace Zodiv::PAnimation
