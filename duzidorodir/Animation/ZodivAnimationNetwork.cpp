/*
 * Builds and runs the evaluation of one instance's animation network. A rebuild flattens the
 * sources below the target blender into a list, schedules them so that they can share slot arrays,
 * lays out their buffers and writes a context for the worker. A kick takes a ring block and queues
 * a job; the job evaluates the slots in batches inside its scratch memory and applies the result
 * to the targets. finishEvaluation must follow each kick, to wait for the job and give back its
 * record and block. The evaluation queue does this for many instances, with one group running
 * while the next is queued.
 */
#include "Animation/ZodivAnimationNetwork.h"

#include <cstring>
#include <new>

#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationOptimiser.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTargetBinding.h"
#include "ZodivFreelist.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"

namespace Zodiv::PAnimation {

// One node of an evaluation, in evaluation order (producers first).
struct PAnimationNetworkContextEntry {
    uint32_t m_inputCount;
    // Numbers of the slot arrays read, as the schedule assigned them, not indices of other
    // entries.
    uint32_t m_inputIndex[PAnimationDataSourceListEntry::MAX_INPUTS];
    uint32_t m_destSlotArray;
    void* m_preprocessArea;  // null: not evaluated this frame
    uint32_t m_preprocessBytes;
    // Byte offset into the instance's persistent buffer, whose contents last from frame to frame
    // until a rebuild.
    uint32_t m_persistentOffset;
    PAnimationEvaluateFunction m_evaluate;  // taken on the main thread with the preprocess
    uint32_t m_needed;                      // a consumer needs the output this frame
};

// Rebuilt with the instance; what an evaluation reads on the worker. The
// entries follow the header, then one flag byte per slot array. The header
// has a cache line of its own: the main thread reads it when it finishes an
// evaluation whose job wrote the entries.
struct alignas(64) PAnimationNetworkEvaluationContext {
    // Null when no evaluation is in flight; finishEvaluation goes by this to decide whether there
    // is a block to release.
    PPreprocessRingBufferBlock* m_block;  // of the evaluation in flight
    uint32_t m_slotCount;
    uint32_t m_slotArrayCount;
    const PAnimationSlotListIndex* m_slotListIndices;  // stored when an evaluation starts
    uint32_t m_entryCount;
    uint8_t m_preparesAnywhere;  // every node may prepare in the job
    uint8_t m_preparePending;    // the job prepares the evaluation in flight

    PAnimationNetworkContextEntry* entries() { return reinterpret_cast<PAnimationNetworkContextEntry*>(this + 1); }
    // Holds only once m_entryCount is set, as the flags begin right behind the last entry.
    uint8_t* slotArrayFlags() { return reinterpret_cast<uint8_t*>(entries() + m_entryCount); }
};

namespace {

// Must be large enough for a PANIThreadPoolJob, which kick constructs in place in a record.
constexpr uint32_t JOB_RECORD_SIZE = 32;
constexpr uint32_t JOB_RECORDS_PER_BLOCK = 128;

// Null until InitializeJobPool has run; a kick that needs a job record before that ends in
// PE_OUT_OF_MEMORY.
PFreelist* s_jobRecords = nullptr;
// Caller storage given to the free list since the module came up.
const void* s_installedJobRecords = nullptr;

// The slot-element budget: the capacity and its storage.
uint32_t s_slotElementCapacity = 0;
PAnimationSlotValue* s_slotElements = nullptr;

// 17 becomes (17 + 15) & ~15 = 32, while 16 stays 16.
uint32_t RoundUp16(uint32_t value) { return (value + 15) & ~uint32_t(15); }

// The kernels reach a slot array through its word, which holds the address
// of the batch's first record.
PAnimationSlotValue* const* SlotArrayWord(PAnimationSlotArray* arrays, uint32_t index) {
    return reinterpret_cast<PAnimationSlotValue* const*>(&arrays[index].m_slotValues);
}

PAnimationSlotValue* SlotValues(const PAnimationSlotArray& array) {
    return static_cast<PAnimationSlotValue*>(array.m_slotValues);
}

}  // namespace

ZODIV_CONCRETE_CLASS(PAnimationNetworkInstance, PBase) {
    ZODIV_MEMBER(m_animationDataSources, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_instanceTargetNodes, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_targetBlender, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_slotArrayElementsRequired, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_persistentBuffer, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_preprocessBufferSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_slotArrays, PCLASSMEMBER_READ_ONLY);
}

void RegisterNetworkClasses() {
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PAnimationNetworkInstanceTarget>(), GetTypeDescriptor<PAnimationNetworkInstance>()}) {
        if (!c->membersRegistered()) c->registerMembers();
    }
}

// An evaluation in flight has to be finished first, as its job still reads the context.
PAnimationNetworkInstance::~PAnimationNetworkInstance() { FreeMemory(m_context); }

PAnimationNetworkInstance::PAnimationNetworkInstance(const PAnimationNetworkInstance& other) : PBase(other) {
    // copyMembersFrom frees m_context, so this relies on that member starting out null.
    copyMembersFrom(other);
}

PAnimationNetworkInstance& PAnimationNetworkInstance::operator=(const PAnimationNetworkInstance& other) {
    // Copying onto itself would free the context and leave the instance with nothing to evaluate.
    if (this != &other) copyMembersFrom(other);
    return *this;
}

void PAnimationNetworkInstance::copyMembersFrom(const PAnimationNetworkInstance& other) {
    // The copied entries still point at the source's nodes. relinkDataSources swaps them for the
    // new owner's nodes and then builds a context.
    m_animationDataSources = other.m_animationDataSources;
    m_instanceTargetNodes = other.m_instanceTargetNodes;
    m_targetBlender = other.m_targetBlender;
    m_slotArrayElementsRequired = other.m_slotArrayElementsRequired;
    m_persistentBuffer = other.m_persistentBuffer;
    m_preprocessBufferSize = other.m_preprocessBufferSize;
    m_slotArrays = other.m_slotArrays;
    m_boundSet = other.m_boundSet;
    // The context names the source's nodes: without one nothing is evaluated.
    FreeMemory(m_context);
    m_context = nullptr;
}

PResult PAnimationNetworkInstance::relinkDataSources(const PAnimationDataSource* const* from,
                                                     PAnimationDataSource* const* to, uint32_t count,
                                                     const PAnimationTargetBlenderController* fromRoot,
                                                     PAnimationTargetBlenderController* toRoot) {
    for (PAnimationDataSourceListEntry& entry : m_animationDataSources) {
        uint32_t i = 0;
        while (i < count && from[i] != entry.m_dataSource) ++i;
        // A node the owner does not map may be gone with the source.
        if (i == count || to[i] == nullptr) return reset();
        entry.m_dataSource = to[i];
    }
    if (m_targetBlender == nullptr) return PE_NOERR;
    // Another root has no counterpart in the new owner, so the instance is emptied rather than
    // left pointing at it.
    if (m_targetBlender != fromRoot) return reset();
    m_targetBlender = toRoot;
    // Comes last because the context is made from the relinked list, and a copied instance has
    // none until now.
    return buildContext();
}

void PAnimationNetworkInstance::onAnimationEvent(const PAnimationEvent*, float, float) {}

PResult PAnimationNetworkInstance::resizeDataSourceList(uint32_t count) {
    const PResult result = m_animationDataSources.resizeWithPreserve(count);
    if (result != PE_NOERR) return result;
    // The nodes' stored state is laid out by the offsets of the old list, so it is dropped;
    // rebuild allocates it again from the new list.
    m_persistentBuffer.setArray(nullptr, 0);
    return PE_NOERR;
}

// Turns the list into a graph, lets the graph pick an order and an output buffer for each node,
// and writes both back. Buffers that the graph reuses become shared slot arrays, so the instance
// needs fewer of them than it has nodes wherever outputs do not overlap.
PResult PAnimationNetworkInstance::optimiseBuffers() {
    const uint32_t count = m_animationDataSources.getCount();
    PAnimationDataSourceListEntry* list = m_animationDataSources.getData();
    PAnimationOptimizeGraph graph;
    if (!graph.create(count)) return PE_OUT_OF_MEMORY;

    // Node i is list entry i; inputs not in the list are left out, and an
    // entry holds at most MAX_INPUTS of them.
    PAnimationOptimizeGraph::PInput inputs[PAnimationDataSourceListEntry::MAX_INPUTS];
    for (uint32_t i = 0; i < count; ++i) {
        PAnimationDataSource* source = list[i].m_dataSource;
        uint32_t inputCount = 0;
        const uint32_t sourceInputs = source->getInputCount();
        for (uint32_t j = 0; j < sourceInputs && inputCount < PAnimationDataSourceListEntry::MAX_INPUTS; ++j) {
            PAnimationDataSource* input = source->getInput(j);
            if (input == nullptr) continue;
            // Inputs are matched by pointer, so a source read by several consumers resolves to the
            // same graph node for each of them.
            for (uint32_t k = 0; k < count; ++k) {
                if (list[k].m_dataSource != input) continue;
                inputs[inputCount++] = {int32_t(k), 0};
                break;
            }
        }
        if (!graph.addNode(int32_t(i), "ADS", inputCount, inputs, 1, nullptr)) return PE_OUT_OF_MEMORY;
    }
    graph.schedule(false);

    // Starts at -1 so that a schedule without nodes asks for highest + 1 = 0 slot arrays.
    int32_t highest = -1;
    uint32_t scheduled = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t order = graph.getScheduleOrder(int32_t(i));
        // A negative order means that the node is not in the schedule, so it counts towards
        // neither the order nor the buffers.
        if (order < 0) continue;
        ++scheduled;
        const int32_t buffer = graph.getOutputBuffer(order, 0);
        if (buffer < 0) return PE_OUT_OF_MEMORY;  // the allocator's table could not grow
        if (buffer > highest) highest = buffer;
    }
    const PResult result = m_slotArrays.resizeWithPreserve(uint32_t(highest + 1));
    if (result != PE_NOERR) return result;
    if (scheduled == 0) return PE_NOERR;

    // The last node scheduled (the root's input) writes slot array 0.
    const int32_t last = graph.getOutputBuffer(int32_t(scheduled) - 1, 0);
    // Swaps the numbers 0 and last and keeps the others: with last = 2, buffer 2 becomes 0, 0
    // becomes 2 and 1 stays 1. Inputs and outputs both go through it, so producers and consumers
    // still agree. evaluate depends on the final result being in array 0, the one array it keeps
    // at full length.
    auto remap = [last](int32_t buffer) -> uint32_t {
        if (buffer == 0) return uint32_t(last);
        if (buffer == last) return 0;
        return uint32_t(buffer);
    };

    // The list becomes the reverse schedule: entry 0 is again the root's input.
    auto** sources = static_cast<PAnimationDataSource**>(AllocateAlignedMemory(sizeof(void*) * count, 8));
    if (sources == nullptr) return PE_OUT_OF_MEMORY;
    // The entries are overwritten in place below, while the graph's node numbers mean the old
    // positions, so the pointers are read from this copy.
    for (uint32_t i = 0; i < count; ++i) sources[i] = list[i].m_dataSource;
    for (uint32_t k = 0; k < scheduled; ++k) {
        const int32_t order = int32_t(k);
        // With 3 nodes, order 0 goes to entry 2 and order 2 to entry 0. Walking the list backwards
        // is therefore evaluation order.
        PAnimationDataSourceListEntry& entry = list[count - 1 - k];
        entry.m_dataSource = sources[graph.getNodeForOrder(order)];
        entry.m_inputCount = graph.getInputCount(order);
        for (uint32_t j = 0; j < entry.m_inputCount; ++j) entry.m_inputIndex[j] = remap(graph.getInputBuffer(order, j));
        entry.m_destSlotArray = remap(graph.getOutputBuffer(order, 0));
    }
    FreeMemory(sources);
    return PE_NOERR;
}

PResult PAnimationNetworkInstance::buildContext() {
    FreeMemory(m_context);
    m_context = nullptr;
    const uint32_t count = m_animationDataSources.getCount();
    const uint32_t slotArrays = m_slotArrays.getCount();
    // Header, entries and flags share one allocation; the flags go last because bytes need no
    // alignment.
    const size_t bytes = sizeof(PAnimationNetworkEvaluationContext) + sizeof(PAnimationNetworkContextEntry) * count +
                         slotArrays;
    auto* context = static_cast<PAnimationNetworkEvaluationContext*>(
        AllocateAlignedMemory(bytes, alignof(PAnimationNetworkEvaluationContext)));
    if (context == nullptr) return PE_OUT_OF_MEMORY;
    // The zeros stand for no block in flight, no pending prepare and no node with a preprocess
    // area, which holds until the first kick.
    std::memset(static_cast<void*>(context), 0, bytes);
    context->m_slotCount = m_boundSet != nullptr ? m_boundSet->m_slotArrayIndices.getCount() : 0;
    context->m_slotArrayCount = slotArrays;
    context->m_entryCount = count;
    context->m_preparesAnywhere = 1;
    for (uint32_t i = 0; i < count; ++i) {
        // One node that may not prepare anywhere ties the whole network to the kicking thread,
        // because prepare handles all nodes in one pass.
        if (!m_animationDataSources[i].m_dataSource->preparesAnywhere()) context->m_preparesAnywhere = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // The list has consumers first and the context producers first: with 4 nodes, context
        // entry 0 comes from list entry 3.
        const PAnimationDataSourceListEntry& from = m_animationDataSources[count - 1 - i];
        PAnimationNetworkContextEntry& entry = context->entries()[i];
        entry.m_inputCount = from.m_inputCount;
        std::memcpy(entry.m_inputIndex, from.m_inputIndex, sizeof(entry.m_inputIndex));
        entry.m_destSlotArray = from.m_destSlotArray;
        entry.m_persistentOffset = from.m_persistentBufferOffset;
    }
    m_context = context;
    return PE_NOERR;
}

PResult PAnimationNetworkInstance::rebuild(PAnimationTargetBlenderController* targetBlender,
                                           PAnimationChannelTargetBind* const* binders, uint32_t binderCount) {
    // A null blender is a success that leaves the instance as it was.
    if (targetBlender == nullptr) return PE_NOERR;
    m_targetBlender = targetBlender;
    PAnimationSet* set = targetBlender->m_animationSet;
    if (set == nullptr) return PE_NOERR;

    if (PAnimationDataSource* top = targetBlender->m_animDataSource) {
        // The graph is visited twice, once to size the list and once to fill it. The count can
        // include a shared node several times, so it is an upper bound for the fill.
        PAnimationHierarchyCountNodes counter;
        top->accept(&counter, nullptr);
        PResult result = resizeDataSourceList(counter.getDataSourceCount());
        if (result != PE_NOERR) return result;

        PAnimationHierarchyPopulateArrays populate(m_animationDataSources.getData());
        top->accept(&populate, nullptr);
        // Shared nodes were counted once per visit: keep the distinct ones.
        m_animationDataSources.setArray(m_animationDataSources.getData(), populate.m_fillCount);

        // Must run before the offsets are handed out, as it reorders the list.
        result = optimiseBuffers();
        if (result != PE_NOERR) return result;

        // Areas in evaluation order, each rounded up to 16 bytes.
        uint32_t persistentSize = 0;
        m_preprocessBufferSize = 0;
        for (uint32_t i = m_animationDataSources.getCount(); i-- > 0;) {
            PAnimationDataSourceListEntry& entry = m_animationDataSources[i];
            entry.m_persistentBufferOffset = persistentSize;
            entry.m_preprocessBufferOffset = m_preprocessBufferSize;
            // A node at offset 16 that asks for 20 bytes ends at 36, so the next one starts at 48.
            persistentSize = RoundUp16(persistentSize + entry.m_dataSource->getPersistentBufferSize());
            m_preprocessBufferSize = RoundUp16(m_preprocessBufferSize + entry.m_dataSource->getPreprocessBufferSize());
        }
        const uint32_t elements = persistentSize / 16;
        if (elements != m_persistentBuffer.getCount()) {
            // A null result is a failure only if elements were asked for; nodes without persistent
            // state need none.
            PQWord* storage = PArray<PQWord, 16>::copyToNewStorage(elements, nullptr, 0);
            if (storage == nullptr && elements != 0) return PE_OUT_OF_MEMORY;
            m_persistentBuffer.setArray(storage, elements);
        }
        // Nodes count on their area starting as zeros; an event controller, for one, takes its
        // first previous time from it.
        if (elements != 0) std::memset(m_persistentBuffer.getData(), 0, size_t(elements) * 16);
    }

    // Targets are bound again only when the set changes. A rebuild with the same set keeps the
    // present target nodes and does not call the binders.
    if (set != m_boundSet) {
        m_boundSet = set;
        const uint32_t targets = set->m_targets.getCount();
        if (targets != m_instanceTargetNodes.getCount()) {
            const PResult result = m_instanceTargetNodes.resize(targets);
            if (result != PE_NOERR && targets != 0) return result;
        }
        for (uint32_t i = 0; i < binderCount; ++i) {
            const PResult result =
                binders[i]->bind(m_instanceTargetNodes.getData(), set->m_targets.getData(), targets);
            if (result != PE_NOERR) return result;
        }
    }

    // A set with 60 slots and a network with 3 slot arrays need 180 elements; kick compares this
    // number with the reserved capacity.
    m_slotArrayElementsRequired = set->m_slotArrayIndices.getCount() * m_slotArrays.getCount();
    // Comes last, as it reads the final order, the offsets, the slot array count and the bound
    // set.
    return buildContext();
}

// Empties the instance; later kicks succeed without doing anything until a rebuild. An evaluation
// in flight must be finished before this, because the worker reads these members and
// finishEvaluation returns at once when there is no blender, without giving back the job or the
// block.
PResult PAnimationNetworkInstance::reset() {
    m_targetBlender = nullptr;
    m_animationDataSources.setArray(nullptr, 0);
    m_persistentBuffer.setArray(nullptr, 0);
    m_slotArrayElementsRequired = 0;
    m_slotArrays.setArray(nullptr, 0);
    m_preprocessBufferSize = 0;
    m_instanceTargetNodes.setArray(nullptr, 0);
    m_boundSet = nullptr;
    FreeMemory(m_context);
    m_context = nullptr;
    return PE_NOERR;
}

// Waits for ring room, so the caller must not itself hold the blocks it would wait for.
PResult PAnimationNetworkInstance::kickEvaluation() { return kick(true); }

// Does not wait: a full ring gives PE_RESOURCE, and the caller can finish other evaluations and
// try again.
PResult PAnimationNetworkInstance::tryKickEvaluation() { return kick(false); }

PResult PAnimationNetworkInstance::kick(bool waitForRing) {
    // An instance without a blender or a set is no error: nothing is queued and finishEvaluation
    // has nothing to do.
    if (m_targetBlender == nullptr || m_targetBlender->m_animationSet == nullptr) return PE_NOERR;
    // The budget is raised with ReserveSlotArrayElements, which has to happen before the kick.
    if (m_slotArrayElementsRequired > s_slotElementCapacity) return PE_INSUFFICIENT_DATA;
    if (m_context == nullptr) return PE_NOERR;
    PPreprocessRingBuffer* ring = PPreprocessRingBuffer::GetInstance();
    PPreprocessRingBufferBlock* block =
        waitForRing ? ring->allocateBlock(m_preprocessBufferSize) : ring->tryAllocateBlock(m_preprocessBufferSize);
    if (block == nullptr) return waitForRing ? PE_NOERR : PE_RESOURCE;

    PAnimationNetworkEvaluationContext& context = *m_context;
    context.m_slotListIndices = m_boundSet != nullptr ? m_boundSet->m_slotArrayIndices.getData() : nullptr;
    context.m_block = block;
    // Nodes that may prepare anywhere leave it to the job: the main thread,
    // which queues every network of a frame, would otherwise fetch each
    // network's nodes and context while the workers sit idle.
    context.m_preparePending = context.m_preparesAnywhere;
    // Needs m_block to be set already, as the nodes write their preprocess data into that block.
    if (!context.m_preparePending) prepare();

    // A refused job gives its ring block back at once, or a retry would
    // leave it busy for good.
    void* record = s_jobRecords != nullptr ? s_jobRecords->allocate() : nullptr;
    if (record == nullptr) {
        block->release();
        context.m_block = nullptr;
        context.m_preparePending = 0;
        return PE_OUT_OF_MEMORY;
    }
    // Constructed in place in the record, so the destructor has to be called by hand before the
    // record returns to the free list.
    auto* job = ::new (record) PANIThreadPoolJob(this);
    if (PThreadPool::GetInstance()->addJob(job) != PE_NOERR) {
        job->~PANIThreadPoolJob();
        s_jobRecords->free(record);
        // Together with clearing m_block this undoes the kick completely; a later finishEvaluation
        // would otherwise release the same block a second time.
        block->release();
        context.m_block = nullptr;
        context.m_preparePending = 0;
        return PE_OUT_OF_MEMORY;
    }
    // Stored only once the pool has taken the job, since finishEvaluation waits for whatever is
    // stored here.
    m_job = job;
    return PE_NOERR;
}

// Runs once per evaluation, on the kicking thread or at the start of the job. The first pass goes
// from consumers to producers to find the nodes whose output is used; the second goes in
// evaluation order and calls preprocess, so a producer is prepared before its consumers.
void PAnimationNetworkInstance::prepare() {
    // Which nodes feed the result: walk consumers before producers from
    // slot array 0 (the final result) down.
    PAnimationNetworkEvaluationContext& context = *m_context;
    PPreprocessRingBufferBlock* block = context.m_block;
    const uint32_t count = context.m_entryCount;
    const uint32_t slotArrays = context.m_slotArrayCount;
    uint8_t* flags = context.slotArrayFlags();
    PAnimationNetworkContextEntry* entries = context.entries();
    if (slotArrays != 0) {
        std::memset(flags, 0, slotArrays);
        flags[0] = 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Entries and list run in opposite directions, hence the mirrored index.
        PAnimationNetworkContextEntry& entry = entries[count - 1 - i];
        const PAnimationDataSourceListEntry& listEntry = m_animationDataSources[i];
        // Cleared for every entry: a node skipped this frame would otherwise still hold the area
        // of an earlier frame, whose ring block has been given back.
        entry.m_preprocessArea = nullptr;
        entry.m_preprocessBytes = 0;
        entry.m_needed = 0;
        if (slotArrays == 0 || flags[entry.m_destSlotArray] == 0) continue;
        // This node provides the array's content, so an earlier node that shares the array is
        // needed only if something marks it again. If B writes array 0 and reads array 1, the
        // flags go from {1, 0} to {0, 1}, and the node that writes array 1 is then found to be
        // needed.
        flags[entry.m_destSlotArray] = 0;
        entry.m_needed = 1;
        listEntry.m_dataSource->markRequiredInputs(flags, entry.m_inputIndex, entry.m_inputCount);
    }

    uint8_t* data = static_cast<uint8_t*>(block->data());
    uint8_t* persistent = reinterpret_cast<uint8_t*>(m_persistentBuffer.getData());
    for (uint32_t i = 0; i < count; ++i) {
        PAnimationNetworkContextEntry& entry = entries[i];
        const PAnimationDataSourceListEntry& listEntry = m_animationDataSources[count - 1 - i];
        PAnimationDataSource* source = listEntry.m_dataSource;
        // A node whose output nobody reads can still ask to be prepared. In a network without slot
        // arrays every node is prepared.
        if (entry.m_needed == 0 && slotArrays != 0 && !source->isEvaluationRequired(flags)) continue;
        // Each node must stay within the size it reported at the rebuild, as the next node's area
        // follows directly after rounding.
        void* area = data + listEntry.m_preprocessBufferOffset;
        entry.m_preprocessArea = area;
        entry.m_preprocessBytes = source->preprocess(this, area, persistent + entry.m_persistentOffset);
        entry.m_evaluate = source->getEvaluateFunction();
    }
}

void PAnimationNetworkInstance::evaluate(void* scratch, uint32_t scratchSize) {
    PAnimationNetworkEvaluationContext* context = m_context;
    if (context == nullptr) return;
    if (context->m_preparePending) {
        context->m_preparePending = 0;
        prepare();
    }
    // Checked after prepare, so that the nodes' preprocess still takes effect in a network that
    // produces no slots.
    if (context->m_slotArrayCount == 0) return;
    const uint32_t slots = context->m_slotCount;
    const uint32_t slotArrayCount = context->m_slotArrayCount;
    const uint32_t count = context->m_entryCount;
    PAnimationNetworkContextEntry* entries = context->entries();
    PAnimationSlotArray* slotArrays = m_slotArrays.getData();

    // One table of input pointers serves all nodes in turn, so it is sized for the node with the
    // most inputs.
    uint32_t widest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].m_inputCount > widest) widest = entries[i].m_inputCount;
    }
    // The scratch holds the input table first, then the final values of all slots, then the
    // batch-sized arrays.
    auto* inputs = static_cast<PAnimationSlotValue* const**>(scratch);
    size_t used = (sizeof(void*) * widest + 7) & ~size_t(7);
    PAnimationSlotValue* const finalValues = reinterpret_cast<PAnimationSlotValue*>(static_cast<uint8_t*>(scratch) + used);
    used += sizeof(PAnimationSlotValue) * size_t(slots);
    // Slot array 0 holds every slot; the others share what is left, batch by batch.
    uint32_t perArray = slots;
    if (slotArrayCount > 1) {
        // used can already be past the end of the scratch, and the unsigned subtraction would then
        // wrap to a huge room.
        const size_t room = used < scratchSize ? (scratchSize - used) / sizeof(PAnimationSlotValue) : 0;
        const size_t share = room / (slotArrayCount - 1);
        // With 100 slots, 3 slot arrays and room for 80 values, each of the two smaller arrays
        // gets 40, so the batches are 40, 40 and 20 slots long.
        perArray = share < slots ? uint32_t(share) : slots;
    }
    // A network too large for the scratch is not evaluated: nothing would fit a batch.
    if (used > scratchSize || (perArray == 0 && slots != 0)) return;
    slotArrays[0].m_slotValues = finalValues;
    PAnimationSlotValue* next = finalValues + slots;
    for (uint32_t a = 1; a < slotArrayCount; ++a, next += perArray) slotArrays[a].m_slotValues = next;

    uint8_t* persistent = reinterpret_cast<uint8_t*>(m_persistentBuffer.getData());
    // With no slots perArray is 0 too, but the condition fails at once, so the zero step cannot
    // loop for ever.
    for (uint32_t first = 0; first < slots; first += perArray) {
        const uint32_t batchCount = slots - first < perArray ? slots - first : perArray;
        const PAnimationSlotBatch batch{context->m_slotListIndices + first, batchCount, first};
        for (uint32_t i = 0; i < count; ++i) {
            const PAnimationNetworkContextEntry& entry = entries[i];
            // Done for skipped nodes as well, so that their consumers read zeros and not what an
            // earlier batch or another node left in a shared array. Since the clearing comes
            // before the inputs are read, the schedule must not give a node the array of one of
            // its own inputs.
            std::memset(slotArrays[entry.m_destSlotArray].m_slotValues, 0,
                        sizeof(PAnimationSlotValue) * batchCount);
            if (entry.m_preprocessArea == nullptr || entry.m_evaluate == nullptr) continue;
            for (uint32_t j = 0; j < entry.m_inputCount; ++j) inputs[j] = SlotArrayWord(slotArrays, entry.m_inputIndex[j]);
            entry.m_evaluate(SlotArrayWord(slotArrays, entry.m_destSlotArray), inputs, entry.m_inputCount,
                             entry.m_preprocessArea, persistent + entry.m_persistentOffset, batch);
        }
        // Only array 0 moves on, because it collects the result of all batches; the others are
        // overwritten by the next batch.
        slotArrays[0].m_slotValues = SlotValues(slotArrays[0]) + batchCount;
    }
    // The loop has left this word behind the last value, so it is set back to the start of the
    // whole result.
    slotArrays[0].m_slotValues = finalValues;
    // Part of the job, so waiting for the job in finishEvaluation also waits for this step.
    m_targetBlender->applyToTargets(this, finalValues);
}

PResult PAnimationNetworkInstance::finishEvaluation() {
    if (m_targetBlender == nullptr || m_targetBlender->m_animationSet == nullptr) return PE_NOERR;
    if (m_job != nullptr) {
        // Has to come first: until the job ends, the worker uses the context, the ring block and
        // the job record released below.
        PThreadPool::GetInstance()->wait(m_job);
        m_job->~PANIThreadPoolJob();
        s_jobRecords->free(m_job);
        m_job = nullptr;
    }
    // After a finished evaluation both the job and the block are null, so calling this again does
    // nothing.
    if (m_context != nullptr && m_context->m_block != nullptr) {
        m_context->m_block->release();
        m_context->m_block = nullptr;
        m_context->m_preparePending = 0;  // a job the pool dropped never prepared it
    }
    return PE_NOERR;
}

PResult PAnimationNetworkInstance::bindTargets(PAnimationNetworkInstance* instance,
                                               PAnimationTargetBlenderController* targetBlender, PAnimationSet* set,
                                               const PArray<PTypedObject, 8>* instances) {
    if (instance == nullptr) return PE_NULL_POINTER;
    // The binders live only as long as this call; rebuild runs them before it returns.
    PAnimationChannelTargetBinders binders;
    // The set serves only to build the binders. rebuild binds against the blender's own set, so
    // the two have to be the same one.
    if (set != nullptr && instances != nullptr) {
        const PResult result = binders.build(*set, *instances);
        if (result != PE_NOERR) return result;
    }
    return instance->rebuild(targetBlender, binders.getBinders(), binders.getCount());
}

void PANIThreadPoolJob::run(void* scratch, uint32_t scratchSize, uint32_t) { m_instance->evaluate(scratch, scratchSize); }

PResult PAnimationNetworkInstance::ReserveSlotArrayElements(uint32_t count) {
    // The budget only grows; a smaller request keeps the present storage.
    if (s_slotElementCapacity >= count) return PE_NOERR;
    auto* storage = static_cast<PAnimationSlotValue*>(
        AllocateAlignedMemory(sizeof(PAnimationSlotValue) * size_t(count), alignof(PAnimationSlotValue)));
    if (storage == nullptr) return PE_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < count; ++i) storage[i] = PAnimationSlotValue{{0, 0, 0, 0}, nullptr, 3, 0, 0};
    // The old storage is freed only once the new one is ready, so a failed request leaves the
    // budget as it was.
    FreeMemory(s_slotElements);
    s_slotElements = storage;
    s_slotElementCapacity = count;
    return PE_NOERR;
}

uint32_t PAnimationNetworkInstance::GetSlotArrayElementCapacity() { return s_slotElementCapacity; }

PResult PAnimationNetworkInstance::InitializeJobPool() {
    // A repeated call keeps the existing pool, whose records may be in use by queued jobs.
    if (s_jobRecords != nullptr) return PE_NOERR;
    void* storage = AllocateAlignedMemory(sizeof(PFreelist), alignof(PFreelist));
    if (storage == nullptr) return PE_OUT_OF_MEMORY;
    s_jobRecords = ::new (storage) PFreelist(JOB_RECORD_SIZE, JOB_RECORDS_PER_BLOCK, 8, "ANIThreadPoolJobs");
    return PE_NOERR;
}

PResult PAnimationNetworkInstance::InstallJobRecords(void* records, uint32_t count) {
    if (s_jobRecords == nullptr) return PE_NOT_INITIALIZED;
    if (records == nullptr) return PE_NULL_POINTER;
    // Chained twice, a record would be handed to two jobs at once.
    if (records == s_installedJobRecords) return PE_NOERR;
    // The storage has to stay valid until TerminateJobPool, because jobs are constructed in it.
    const PResult result = s_jobRecords->addMemory(records, count);
    // Remembered only on success, so that a failed call can be repeated with the same storage.
    if (result == PE_NOERR) s_installedJobRecords = records;
    return result;
}

const PFreelist* PAnimationNetworkInstance::GetJobRecordPool() { return s_jobRecords; }

// Evaluations must be finished before this, as their job records come from the pool. The slot
// budget drops to 0 as well, so a network that needs slots is refused until elements are reserved
// again.
void PAnimationNetworkInstance::TerminateJobPool() {
    s_installedJobRecords = nullptr;
    if (s_jobRecords != nullptr) {
        s_jobRecords->releaseAll();
        s_jobRecords->~PFreelist();
        FreeMemory(s_jobRecords);
        s_jobRecords = nullptr;
    }
    FreeMemory(s_slotElements);
    s_slotElements = nullptr;
    s_slotElementCapacity = 0;
}

// ---- The evaluation queue ----

PAnimationEvaluationQueue::PAnimationEvaluationQueue(PAnimationNetworkInstance** storage, uint32_t capacity)
    : m_storage(storage), m_capacity(capacity) {}

void PAnimationEvaluationQueue::finishGroup(uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        // The cells form a ring: with a capacity of 8, a group of 4 that starts at cell 6 occupies
        // 6, 7, 0 and 1.
        PAnimationNetworkInstance*& cell = m_storage[(start + i) % m_capacity];
        cell->finishEvaluation();
        cell = nullptr;
    }
}

void PAnimationEvaluationQueue::startQueued() {
    if (m_queuedCount == 0) return;
    PThreadPool::GetInstance()->kick();
    // Overwrites the record of the running group, so the caller must have taken that group over
    // first, as flush does.
    m_runningStart = m_queuedStart;
    m_runningCount = m_queuedCount;
    m_queuedStart = (m_queuedStart + m_queuedCount) % m_capacity;
    m_queuedCount = 0;
}

PResult PAnimationEvaluationQueue::enqueue(PAnimationNetworkInstance* instance) {
    if (m_capacity == 0 || instance == nullptr) return PE_OUT_OF_MEMORY;
    // With a capacity of 8 a group holds at most 4 instances, so the queued and the running group
    // fit into the ring side by side.
    if (m_queuedCount >= m_capacity / 2) flush();
    for (;;) {
        // Never wait for ring room that only evaluations of this queue hold:
        // they give it back when they are finished here.
        PResult result = instance->tryKickEvaluation();
        // When this queue has nothing in flight, a flush can free nothing. Ring room is then held
        // by others, so waiting for it cannot block on this queue.
        const bool idle = m_runningCount == 0 && m_queuedCount == 0;
        if (result == PE_RESOURCE && idle) result = instance->kickEvaluation();
        if (result == PE_NOERR) {
            // An instance with nothing to evaluate also lands here; its cell is later finished
            // without any work.
            m_storage[(m_queuedStart + m_queuedCount) % m_capacity] = instance;
            ++m_queuedCount;
            return PE_NOERR;
        }
        // A flush does not help against other errors, such as a slot budget that is too small, so
        // they end the call at once.
        if (result != PE_OUT_OF_MEMORY && result != PE_RESOURCE) return PE_OUT_OF_MEMORY;
        // The pool or the ring is full: let what they hold run, then try again.
        if (idle) return PE_OUT_OF_MEMORY;
        // Each flush finishes the running group and starts the queued one. After at most two of
        // them the queue is idle, and the next round either succeeds or returns an error, so the
        // loop ends.
        flush();
    }
}

void PAnimationEvaluationQueue::flush() {
    // The queued group goes to the workers before the running one is
    // finished: they move on to it at once instead of idling while this
    // thread waits for the running group and gives back its records.
    const uint32_t start = m_runningStart;
    const uint32_t count = m_runningCount;
    // startQueued sets both running fields to the queued group, so from here on the old group is
    // known only by the two locals.
    m_runningStart = (start + count) % m_capacity;
    m_runningCount = 0;
    startQueued();
    finishGroup(start, count);
}

void PAnimationEvaluationQueue::drain() {
    // The first flush finishes the running group and starts the queued one; the second finishes
    // that one, which leaves the queue empty.
    flush();
    flush();
}

}  // namespace Zodiv::PAnimation
