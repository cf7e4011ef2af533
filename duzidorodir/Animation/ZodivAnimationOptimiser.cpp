/*
 * Puts the nodes of a dataflow graph into execution order and gives each output a buffer number,
 * so that outputs whose lifetimes do not overlap can share one. The graph is sized with create,
 * filled through addNode and then walked by schedule, after which the getters answer by order, not
 * by node index. The allocator holds no data memory: its buffers are records of a size and an
 * in-use flag. An acceptance object can veto a candidate buffer during the search.
 */
#include "Animation/ZodivAnimationOptimiser.h"

#include <cstring>

#include "ZodivMemory.h"

namespace Zodiv::PAnimation {

namespace {

// Grows a heap array of plain records by one; false (array unchanged) when
// the heap refuses.
template <typename T>
bool AppendRecord(T*& records, uint32_t& count, const T& record) {
    // The old array is freed only after the copy and the new record are in place, so a refusal
    // loses nothing. Every append moves the whole array, and T must be copyable byte by byte.
    T* grown = static_cast<T*>(AllocateAlignedMemory(sizeof(T) * (size_t(count) + 1), alignof(T)));
    if (grown == nullptr) return false;
    if (count != 0) std::memcpy(static_cast<void*>(grown), records, sizeof(T) * count);
    grown[count] = record;
    FreeMemory(records);
    records = grown;
    ++count;
    return true;
}

}  // namespace

PNetworkOptimizeBufferAllocator::~PNetworkOptimizeBufferAllocator() { FreeMemory(m_buffers); }

int32_t PNetworkOptimizeBufferAllocator::find(uint32_t size, const PBufferAcceptance& acceptance) const {
    // Best fit: the smallest used buffer that is large enough.
    int32_t best = -1;
    for (uint32_t i = 0; i < m_count; ++i) {
        const PBufferRecord& record = m_buffers[i];
        if (record.m_inUse || record.m_largestSize == 0 || record.m_largestSize < size) continue;
        // Ties keep the lower index. With free buffers of 8, 16 and 32, a request for 12 takes the
        // 16, or the 32 if the 16 is vetoed.
        if (best >= 0 && record.m_largestSize >= m_buffers[best].m_largestSize) continue;
        if (acceptance.accept(int32_t(i), *this)) best = int32_t(i);
    }
    if (best >= 0) return best;
    // Else the largest used buffer, which the request will widen.
    for (uint32_t i = 0; i < m_count; ++i) {
        const PBufferRecord& record = m_buffers[i];
        if (record.m_inUse || record.m_largestSize == 0) continue;
        if (best >= 0 && record.m_largestSize <= m_buffers[best].m_largestSize) continue;
        if (acceptance.accept(int32_t(i), *this)) best = int32_t(i);
    }
    if (best >= 0) return best;
    // Else a buffer never used yet.
    for (uint32_t i = 0; i < m_count; ++i) {
        if (!m_buffers[i].m_inUse && m_buffers[i].m_largestSize == 0) return int32_t(i);
    }
    return -1;
}

bool PNetworkOptimizeBufferAllocator::grow() {
    // The larger of 16 more or double: 0 becomes 16, 16 becomes 32, 32 becomes 64.
    const uint32_t count = m_count + 16 > 2 * m_count ? m_count + 16 : 2 * m_count;
    auto* grown = static_cast<PBufferRecord*>(AllocateAlignedMemory(sizeof(PBufferRecord) * count, 8));
    if (grown == nullptr) return false;
    if (m_count != 0) std::memcpy(static_cast<void*>(grown), m_buffers, sizeof(PBufferRecord) * m_count);
    for (uint32_t i = m_count; i < count; ++i) grown[i] = PBufferRecord{0, 0};
    FreeMemory(m_buffers);
    m_buffers = grown;
    m_count = count;
    return true;
}

int32_t PNetworkOptimizeBufferAllocator::allocate(uint32_t size, const PBufferAcceptance& acceptance) {
    int32_t buffer = find(size, acceptance);
    // A successful grow adds at least 16 records of size 0, and the search returns one of those
    // without asking acceptance, so the loop ends even if every older buffer was vetoed.
    while (buffer < 0) {
        if (!grow()) return -1;
        buffer = find(size, acceptance);
    }
    PBufferRecord& record = m_buffers[buffer];
    record.m_inUse = 1;
    // The size never shrinks, and release leaves it alone: a buffer used for 4 and later for 16
    // stays at 16 when a request for 8 follows.
    if (size > record.m_largestSize) record.m_largestSize = size;
    return buffer;
}

void PNetworkOptimizeBufferAllocator::release(int32_t buffer) {
    if (buffer >= 0 && uint32_t(buffer) < m_count) m_buffers[buffer].m_inUse = 0;
}

namespace PInternal {

// An input's buffer may be reused only by an output at least as large as that input: with an input
// of 16 in buffer 2, an output of 4 is refused buffer 2 and one of 16 may have it. The first input
// found in the buffer decides.
bool PAvoidOutputOverwritingInput::accept(int32_t buffer, const PNetworkOptimizeBufferAllocator&) const {
    for (uint32_t i = 0; i < m_node.m_inputCount; ++i) {
        const PAnimationOptimizeGraph::PInput& input = m_node.m_inputs[i];
        const PAnimationOptimizeGraph::PNode& producer = m_graph.getNode(input.m_node);
        // addNode checks m_node but not m_output, so the output number has to be checked before it
        // is used as an index.
        if (input.m_output < 0 || uint32_t(input.m_output) >= producer.m_outputCount) continue;
        const PAnimationOptimizeGraph::POutput& output = producer.m_outputs[input.m_output];
        if (output.m_buffer == buffer) return !(m_size < output.m_size);
    }
    return true;
}

}  // namespace PInternal

PAnimationOptimizeGraph::~PAnimationOptimizeGraph() {
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        FreeMemory(m_nodes[i].m_inputs);
        FreeMemory(m_nodes[i].m_outputs);
        FreeMemory(m_nodes[i].m_consumers);
    }
    FreeMemory(m_nodes);
}

bool PAnimationOptimizeGraph::create(uint32_t nodeCount) {
    if (nodeCount == 0) return true;
    m_nodes = static_cast<PNode*>(AllocateAlignedMemory(sizeof(PNode) * nodeCount, alignof(PNode)));
    if (m_nodes == nullptr) return false;
    // The zero bytes serve as null arrays and zero counts, which AppendRecord needs for the first
    // append. An order of -1 means not scheduled.
    std::memset(static_cast<void*>(m_nodes), 0, sizeof(PNode) * nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i) m_nodes[i].m_order = -1;
    m_nodeCount = nodeCount;
    return true;
}

bool PAnimationOptimizeGraph::addNode(int32_t index, const char* name, uint32_t inputCount, const PInput* inputs,
                                      uint32_t outputCount, const uint32_t* outputSizes) {
    if (index < 0 || uint32_t(index) >= m_nodeCount) return false;
    PNode& node = m_nodes[index];
    std::strncpy(node.m_name, name != nullptr ? name : "", sizeof(node.m_name) - 1);
    node.m_name[sizeof(node.m_name) - 1] = '\0';
    for (uint32_t i = 0; i < inputCount; ++i) {
        const PInput& input = inputs[i];
        if (input.m_node < 0 || uint32_t(input.m_node) >= m_nodeCount) return false;
        PNode& producer = m_nodes[input.m_node];
        // Each link is stored both ways, and the producer may itself be filled in by a later
        // addNode call. A node reading two outputs of one producer appears twice in m_consumers,
        // which only repeats a check in releaseOutputs.
        if (!AppendRecord(node.m_inputs, node.m_inputCount, input)) return false;
        if (!AppendRecord(producer.m_consumers, producer.m_consumerCount, index)) return false;
    }
    for (uint32_t i = 0; i < outputCount; ++i) {
        const POutput output{outputSizes != nullptr ? outputSizes[i] : 1u, NOT_ALLOCATED, -1};
        if (!AppendRecord(node.m_outputs, node.m_outputCount, output)) return false;
    }
    return true;
}

bool PAnimationOptimizeGraph::readsOutput(int32_t consumer, int32_t producer, int32_t output) const {
    const PNode& node = m_nodes[consumer];
    for (uint32_t i = 0; i < node.m_inputCount; ++i) {
        if (node.m_inputs[i].m_node == producer && node.m_inputs[i].m_output == output) return true;
    }
    return false;
}

void PAnimationOptimizeGraph::allocateOutputs(int32_t index) {
    PNode& node = m_nodes[index];
    for (uint32_t i = 0; i < node.m_outputCount; ++i) {
        POutput& output = node.m_outputs[i];
        const PInternal::PAvoidOutputOverwritingInput acceptance(node, *this, output.m_size);
        output.m_buffer = m_allocator.allocate(output.m_size, acceptance);
        output.m_state = ALLOCATED;
    }
}

void PAnimationOptimizeGraph::releaseOutputs() {
    for (uint32_t n = 0; n < m_nodeCount; ++n) {
        PNode& node = m_nodes[n];
        for (uint32_t o = 0; o < node.m_outputCount; ++o) {
            POutput& output = node.m_outputs[o];
            if (output.m_state != ALLOCATED) continue;
            bool readersDone = true;
            // m_consumers covers the whole node, so readsOutput narrows it to this output; one
            // reader still without an order keeps the buffer. m_buffer stays set after the release
            // because the getters report it later.
            for (uint32_t c = 0; c < node.m_consumerCount && readersDone; ++c) {
                const int32_t consumer = node.m_consumers[c];
                if (m_nodes[consumer].m_order < 0 && readsOutput(consumer, int32_t(n), int32_t(o))) readersDone = false;
            }
            if (!readersDone || output.m_buffer < 0) continue;
            m_allocator.release(output.m_buffer);
            output.m_state = RELEASED;
        }
    }
}

bool PAnimationOptimizeGraph::schedule(bool releaseFirst) {
    for (uint32_t n = 0; n < m_nodeCount; ++n) {
        m_nodes[n].m_order = -1;
        for (uint32_t o = 0; o < m_nodes[n].m_outputCount; ++o) {
            m_nodes[n].m_outputs[o].m_state = NOT_ALLOCATED;
            m_nodes[n].m_outputs[o].m_buffer = -1;
        }
    }
    for (int32_t order = 0;; ++order) {
        int32_t ready = -1;
        // The lowest unordered index whose producers are all ordered goes next. If node 0 reads
        // node 1 and node 1 reads nothing, node 1 gets order 0 and node 0 gets order 1.
        for (uint32_t n = 0; n < m_nodeCount && ready < 0; ++n) {
            const PNode& node = m_nodes[n];
            if (node.m_order >= 0) continue;
            bool producersDone = true;
            for (uint32_t i = 0; i < node.m_inputCount && producersDone; ++i) {
                producersDone = m_nodes[node.m_inputs[i].m_node].m_order >= 0;
            }
            if (producersDone) ready = int32_t(n);
        }
        if (ready < 0) break;
        // The order is set before any release so that this node counts as having read its inputs.
        // Releasing first lets its outputs take over those buffers; allocating first keeps them
        // apart.
        m_nodes[ready].m_order = order;
        if (releaseFirst) {
            releaseOutputs();
            allocateOutputs(ready);
        } else {
            allocateOutputs(ready);
            releaseOutputs();
        }
    }
    return true;
}

int32_t PAnimationOptimizeGraph::getNodeForOrder(int32_t order) const {
    // Unscheduled nodes carry -1, so a negative order must not reach the search.
    if (order < 0) return -1;
    for (uint32_t n = 0; n < m_nodeCount; ++n) {
        if (m_nodes[n].m_order == order) return int32_t(n);
    }
    return -1;
}

uint32_t PAnimationOptimizeGraph::getInputCount(int32_t order) const {
    const int32_t node = getNodeForOrder(order);
    return node < 0 ? 0 : m_nodes[node].m_inputCount;
}

int32_t PAnimationOptimizeGraph::getOutputBuffer(int32_t order, uint32_t output) const {
    const int32_t node = getNodeForOrder(order);
    if (node < 0 || output >= m_nodes[node].m_outputCount) return -1;
    return m_nodes[node].m_outputs[output].m_buffer;
}

int32_t PAnimationOptimizeGraph::getInputBuffer(int32_t order, uint32_t input) const {
    const int32_t node = getNodeForOrder(order);
    if (node < 0 || input >= m_nodes[node].m_inputCount) return -1;
    const PInput& source = m_nodes[node].m_inputs[input];
    const PNode& producer = m_nodes[source.m_node];
    // An input has no buffer of its own; the number is the one given to the producer's output.
    if (source.m_output < 0 || uint32_t(source.m_output) >= producer.m_outputCount) return -1;
    return producer.m_outputs[source.m_output].m_buffer;
}

}  // namespace Zodiv::PAnimation
