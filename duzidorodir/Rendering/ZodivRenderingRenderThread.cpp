/*
 * Plays batches of render commands on a thread of its own. queueBatch puts a batch into a ring of
 * slots, a semaphore counts the free slots, and each slot's event tells the thread that its batch
 * is ready. For each batch the thread starts the jobs that generate dynamic geometry in groups,
 * one group ahead of playback, and then hands draws and dispatches to a state cache and the other
 * commands to the render interface. Shutdown uses the same queue: the state is changed first, and
 * an empty batch then wakes the thread.
 */
#include "Rendering/ZodivRenderingRenderThread.h"

#include <atomic>

#include "Geometry/ZodivDynamicMesh.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/ZodivRenderingRenderPassStateCache.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivPrint.h"

namespace Zodiv::PRendering {

// The counters are plain integers that other threads may watch, hence the atomic_ref. The list is
// not emptied, so calling this twice would count each resource down twice.
void PRenderReferenceList::release() {
    for (uint32_t i = 0; i < m_count; ++i) std::atomic_ref<int32_t>(*m_counters[i]).fetch_sub(1);
}


PRenderThread& PRenderThread::GetInstance() {
    static PRenderThread instance;
    return instance;
}

// Returns at once when the thread is already running. On failure everything created so far is
// closed again, so the call can be repeated.
PResult PRenderThread::initialize() {
    if (m_state.load() == STATE_RUNNING) return PE_NOERR;
    PResult result = m_freeSlots.create(SLOT_COUNT, SLOT_COUNT);
    if (result == PE_NOERR) result = m_presentToken.create(1, 1);
    // Stops at the first event that fails, and result then carries that error to the clean-up
    // below.
    for (uint32_t i = 0; i < SLOT_COUNT && result == PE_NOERR; ++i) result = m_slots[i].m_event.create(0);
    if (result != PE_NOERR) {
        closeQueueObjects();
        return result;
    }
    // Both sides must start at the same slot, since the thread finds batches by counting along
    // with the queueing side.
    m_readIndex = 0;
    m_writeIndex = 0;

    PThreadParameters parameters(&PRenderThread::ThreadEntry);
    parameters.m_stackSize = 0x10000;
    parameters.m_argument = this;
    parameters.m_priority = PTHREAD_PRIORITY_NORMAL;
    parameters.m_name = "ZodivEngineRenderThread";
    // Running before the thread starts, so it never takes its first batch
    // for one queued too early.
    m_state.store(STATE_RUNNING);
    result = m_thread.create(parameters);
    if (result != PE_NOERR) {
        // The state is taken back before the queue objects are closed, so a later waitUntilIdle
        // returns instead of queueing to a thread that does not exist.
        m_state.store(STATE_NOT_INITIALISED);
        closeQueueObjects();
        return result;
    }
    m_threadCreated = true;
    return PE_NOERR;
}

// Lets the queued work finish, then stops the thread. A second call while stopping, or a call when
// nothing is running, returns without doing anything.
void PRenderThread::terminate() {
    if (m_state.load() == STATE_STOPPING) return;
    waitUntilIdle();
    if (m_state.load() != STATE_RUNNING) return;
    // Has to be stored before the empty batch is queued: the thread reads the state after waking,
    // and if it still saw the running state it would play the batch and wait again.
    m_state.store(STATE_STOPPING);
    queueBatch(nullptr, nullptr, nullptr);
    uint32_t exitCode = 0;
    // The thread still releases a free slot on its way out, so the semaphore may be closed only
    // after the join.
    m_thread.join(exitCode);
    m_threadCreated = false;
    closeQueueObjects();
}

void PRenderThread::closeQueueObjects() {
    for (Slot& slot : m_slots) slot.m_event.close();
    m_freeSlots.close();
    m_presentToken.close();
}

// Blocks while all slots are taken. The batch memory is not copied and has to stay valid until it
// has been played. The write index is an ordinary member, so two threads must not queue at the
// same time.
PResult PRenderThread::queueBatch(PRenderCommand* first, uint8_t* end, PSemaphore* blockSemaphore) {
    m_freeSlots.wait();
    Slot& slot = m_slots[m_writeIndex];
    slot.m_first = first;
    slot.m_end = end;
    slot.m_blockSemaphore = blockSemaphore;
    m_writeIndex = (m_writeIndex + 1) % SLOT_COUNT;
    // Setting the event is what hands the slot over, so the three fields must be filled in before
    // it.
    return slot.m_event.set();
}

// There is one token, given back after a swap command has presented. A caller that takes it once
// per frame is held here until the earlier frame's swap has been played.
void PRenderThread::waitForPresentToken() {
    m_presentToken.wait();
}

void PRenderThread::releasePresentToken() {
    m_presentToken.release(1);
}

// Runs on the render thread, as the callback of the command that waitUntilIdle queues.
void PRenderThread::SignalSyncEvent(PRenderCallbackArguments* arguments) {
    static_cast<PEvent*>(arguments->m_userData)->set();
}

// Queues a callback behind the work already waiting and sleeps until it has run. The render thread
// must not call this, because it would wait for an event that only it can set. On return the
// earlier batches are done, while the batch of the callback itself may still be finishing.
PResult PRenderThread::waitUntilIdle() {
    if (m_state.load() != STATE_RUNNING) return PE_NOERR;
    const int index = acquireSyncEvent();
    // The command can live on this stack because the function does not return before the callback
    // has run, and playback does not read the command after that. The offsets 8 and 16 are those
    // the callback case of playBatch reads.
    PRenderCommand command{};
    command.m_type = PRC_CALLBACK;
    command.put<PRenderCallback>(8, &PRenderThread::SignalSyncEvent);
    command.put<void*>(16, &m_syncEvents[index]);
    queueBatch(&command, reinterpret_cast<uint8_t*>(&command + 1), nullptr);
    m_syncEvents[index].wait();
    releaseSyncEvent(index);
    return PE_NOERR;
}

// Claims one of four events by setting its bit in the mask. With the mask at 0011 the lowest clear
// bit is 2, and the mask becomes 0111.
int PRenderThread::acquireSyncEvent() {
    for (;;) {
        uint32_t mask = m_syncMask.load();
        if ((mask & 0xF) == 0xF) continue;  // all four in use: spin until one comes back
        int index = 0;
        while (mask & (1u << index)) ++index;
        // Fails when another thread changed the mask in the meantime, or spuriously; either way
        // the search starts again from the current value.
        if (!m_syncMask.compare_exchange_weak(mask, mask | (1u << index))) continue;
        PEvent& event = m_syncEvents[index];
        // Created on first use. The bit is already owned here, so no other thread can create or
        // reset the same event.
        if (!event.isCreated()) event.create(0);
        event.reset();
        return index;
    }
}

void PRenderThread::releaseSyncEvent(int index) {
    uint32_t mask = m_syncMask.load();
    // A failed exchange loads the current mask into the local variable, so the empty body is
    // enough to retry with fresh bits.
    while (!m_syncMask.compare_exchange_weak(mask, mask & ~(1u << index))) {
    }
}

uint32_t PRenderThread::ThreadEntry(void* argument) {
    static_cast<PRenderThread*>(argument)->run();
    return 0;
}

// Takes the slots in the order they were filled, one batch at a time, until the state is neither
// running nor uninitialised.
void PRenderThread::run() {
    for (;;) {
        Slot& slot = m_slots[m_readIndex];
        m_readIndex = (m_readIndex + 1) % SLOT_COUNT;
        slot.m_event.wait();
        const int32_t state = m_state.load();
        if (state == STATE_NOT_INITIALISED) {
            slot.m_event.reset();
            PrintTTY(PTTY_WARNING, "Render thread running without initialize() being called.\n");
        } else if (state == STATE_RUNNING) {
            // Reset before playing; the slot cannot be filled again until it is released below, so
            // no signal gets lost.
            slot.m_event.reset();
            playBatch(slot.m_first, slot.m_end);
            PSemaphore* blockSemaphore = slot.m_blockSemaphore;
            slot.m_first = nullptr;
            slot.m_end = nullptr;
            slot.m_blockSemaphore = nullptr;
            // The counter goes up before the waiter is let go, so whoever waited on the semaphore
            // finds its own batch counted.
            m_playedBatches.fetch_add(1);
            if (blockSemaphore) blockSemaphore->release(1);
        } else {
            // The stop path does not look at the batch, which is why terminate may queue null
            // pointers.
            m_freeSlots.release(1);
            return;
        }
        // Released last, because from here on queueBatch may overwrite the slot.
        m_freeSlots.release(1);
    }
}

namespace {

bool IsDraw(const PRenderCommand& command) {
    return command.m_type == PRC_DRAW || command.m_type == PRC_DRAW_INSTANCED;
}

// The record is read in place inside the command, so the command must be a draw; callers test
// IsDraw first or know the type.
const PRenderDrawRecord* DrawRecord(const PRenderCommand& command) {
    return reinterpret_cast<const PRenderDrawRecord*>(command.m_payload);
}

// The generated data-block records of a dynamic draw, as an array not owned.
PArray<PGeometry::PDataBlock> GeneratedBlocks(const PRenderDrawRecord& record) {
    PArray<PGeometry::PDataBlock> blocks;
    // A draw without generated blocks gives an empty array, so callers can loop over the result
    // without asking. The ownership flag travels in the count, and it keeps the temporary array
    // from freeing memory that belongs to the draw.
    const uint32_t count = record.m_dynamicDataBlocks ? record.m_dynamicMesh->getSegmentDataBlockCount(record.m_segmentIndex) : 0;
    if (count != 0) blocks.setArray(static_cast<PGeometry::PDataBlock*>(record.m_dynamicDataBlocks), count | PARRAY_NOT_OWNED);
    return blocks;
}

// The index block the mesh generates into (made behind the data-block records), or null.
PGeometry::PIndexDataBlockD3D11* GeneratedIndices(const PRenderDrawRecord& record) {
    PGeometry::PIndexDataBlockD3D11* indices = record.m_indexDataBlock;
    // An ordinary index block gives null too, so it is neither generated nor destroyed along with
    // the dynamic ones.
    return indices && indices->m_memoryType == PGeometry::PDATA_MEMORY_DYNAMIC_MESH ? indices : nullptr;
}

// Some block of the draw still waits for its generated data.
bool NeedsGeneration(const PRenderDrawRecord& record) {
    for (const PGeometry::PDataBlock& block : GeneratedBlocks(record))
        if (block.m_dataSize != 0 && block.m_accessState == PGeometry::PDATA_ACCESS_JOB) return true;
    const PGeometry::PIndexDataBlockD3D11* indices = GeneratedIndices(record);
    return indices && indices->m_dataSize != 0 && indices->m_accessState == PGeometry::PDATA_ACCESS_JOB;
}

// After the last pass of a dynamic draw: the generated blocks let go of the
// dynamic buffers they were placed in.
void ReleaseGeneratedBlocks(const PRenderDrawRecord& record) {
    PArray<PGeometry::PDataBlock> blocks = GeneratedBlocks(record);
    for (PGeometry::PDataBlock& block : blocks) PGeometry::DestroyDataBlock(&block);
    if (PGeometry::PIndexDataBlockD3D11* indices = GeneratedIndices(record)) {
        // Unbinding comes before the destructor, which ends the block's life. The destructor is
        // called directly because the storage itself is not freed here.
        if (indices->isBound()) indices->unbind();
        static_cast<PGeometry::PIndexDataBlock*>(indices)->~PIndexDataBlock();
    }
}

}  // namespace

// Starts the generation jobs for one group: the draws from the given command up to the point where
// the set is full or a job does not fit. The first command not covered is left in m_stop, where
// the next group begins. Commands other than draws, and draws without a dynamic mesh, are passed
// over.
void PRenderThread::prepareDynamicGeometryJobs(PDynamicGeometryJobSet& set, PRenderCommand* from, const uint8_t* end) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    PRenderCommand* command = from;
    for (; command != nullptr && reinterpret_cast<const uint8_t*>(command) < end; ++command) {
        if (!IsDraw(*command)) continue;
        const PRenderDrawRecord& record = *DrawRecord(*command);
        if (record.m_dynamicMesh == nullptr) continue;
        PPreprocessRingBufferBlock* preprocess = record.m_preprocessBlock;
        void* jobData = preprocess ? preprocess->data() : nullptr;
        if (!NeedsGeneration(record)) {
            // A later pass of a draw whose job is in this set keeps its block
            // until the job has been waited for.
            bool pending = false;
            for (uint32_t j = 0; j < set.m_jobCount && !pending; ++j) pending = set.m_jobs[j].m_job == jobData;
            if (preprocess && !pending) preprocess->release();
            continue;
        }
        // This draw becomes the first of the next group; nothing has been started for it yet.
        if (set.m_jobCount == PDynamicGeometryJobSet::MAX_JOBS) break;
        // The buffers are selected with the first job only, so a batch without dynamic geometry
        // leaves them alone. The flag also tells the finishing step that there is something to
        // upload.
        if (!set.m_jobsStarted) {
            ri.selectDynamicSet(set.m_setIndex);
            set.m_jobsStarted = true;
        }
        PArray<PGeometry::PDataBlock> blocks = GeneratedBlocks(record);
        void* job = nullptr;
        uint32_t instances = 0;
        const PResult result = record.m_dynamicMesh->bindVertexStreams(
            &ri, 0, &job, &instances, record.m_segmentIndex, record.m_dynamicMeshInstance, jobData, blocks,
            GeneratedIndices(record));
        if (result != PE_NOERR) {
            // Retried with the next group, which starts with it. A draw that
            // fails as a group's first never gets in: it is passed over (and
            // skipped when played), or the batch would be prepared forever.
            if (set.m_jobCount != 0) break;
            // Without a job nobody else will use the preprocess block, so it is given back here.
            if (job == nullptr && preprocess) preprocess->release();
            if (result == PE_OUT_OF_MEMORY)
                PrintTTY(PTTY_WARNING,
                         "Dynamic geometry job is too big to fit in the process buffer.  Make the process buffer "
                         "bigger to render it.\n");
            continue;
        }
        set.m_jobs[set.m_jobCount++] = {record.m_dynamicMesh, job};
        // The number of instances is known only now and is written into the command's own record,
        // where playDraw picks it up. The 8 is the offset of the record within the command.
        if (command->m_type == PRC_DRAW_INSTANCED) command->put<uint32_t>(8 + offsetof(PRenderDrawRecord, m_instanceCount), instances);
    }
    set.m_stop = command;
}

// Waits for the group's jobs, uploads what they wrote and returns the command where the group
// ends. For a set without started jobs it only returns and clears that command.
PRenderCommand* PRenderThread::finishDynamicGeometryJobs(PDynamicGeometryJobSet& set) {
    if (set.m_jobsStarted) {
        // All jobs have to be done before the upload, which would otherwise send half-written
        // buffers.
        for (uint32_t j = 0; j < set.m_jobCount; ++j) set.m_jobs[j].m_mesh->waitForSegment(set.m_jobs[j].m_job);
        set.m_jobCount = 0;
        PRenderInterface::GetInstance().uploadDynamicBuffers(set.m_setIndex);
        set.m_jobsStarted = false;
    }
    PRenderCommand* stop = set.m_stop;
    set.m_stop = nullptr;
    return stop;
}

// Plays one batch, using two job sets in turn. With groups A, B and C, A is prepared in set 0; the
// loop then prepares B in set 1, waits for A and plays it, prepares C in set 0, waits for B, and
// so on. A set is used again only after its group has been finished.
void PRenderThread::playBatch(PRenderCommand* first, const uint8_t* end) {
    PRenderContextLock lock;
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    PRenderPassStateCache cache(&renderInterface);
    // Callbacks played in this batch reach the cache through this pointer, by way of
    // applyPassWithRows. It points to a local, so it has to be null again before the function
    // returns.
    m_stateCache = &cache;
    PDynamicGeometryJobSet sets[2];
    sets[0].m_setIndex = 0;
    sets[1].m_setIndex = 1;
    // Carries on with the set after the one used last, also from one batch to the next.
    uint32_t current = m_nextJobSet;
    // A group's jobs run while the group before it is played.
    PDynamicGeometryJobSet* pending = nullptr;
    prepareDynamicGeometryJobs(sets[current], first, end);
    PRenderCommand* prepared = sets[current].m_stop;
    // The sets change over only when this one holds jobs; an unused set is free for the next
    // group.
    if (sets[current].m_jobsStarted) {
        pending = &sets[current];
        current ^= 1;
    }
    PRenderCommand* command = first;
    while (command != nullptr && reinterpret_cast<const uint8_t*>(command) < end) {
        PDynamicGeometryJobSet* nextPending = nullptr;
        if (prepared != nullptr && reinterpret_cast<const uint8_t*>(prepared) < end) {
            // The next group is started before the current one is waited for, so that its jobs run
            // during playback.
            prepareDynamicGeometryJobs(sets[current], prepared, end);
            prepared = sets[current].m_stop;
            if (sets[current].m_jobsStarted) {
                nextPending = &sets[current];
                current ^= 1;
            }
        }
        // Without a pending group the rest of the batch can be played in one go: preparation stops
        // early only after it has at least one job, so a group without jobs reached the end.
        const uint8_t* groupEnd = end;
        if (pending != nullptr) {
            PRenderCommand* stop = finishDynamicGeometryJobs(*pending);
            if (stop != nullptr) groupEnd = reinterpret_cast<const uint8_t*>(stop);
        }
        for (; reinterpret_cast<const uint8_t*>(command) < groupEnd; ++command) {
            switch (command->m_type) {
                case PRC_DRAW:
                case PRC_DRAW_INSTANCED:
                    playDraw(*command, cache, renderInterface);
                    if (DrawRecord(*command)->m_dynamicDataBlocks != nullptr) {
                        const PRenderCommand* next = command + 1;
                        // Passes of one draw follow each other and share their data blocks, so the
                        // blocks are let go when the next command does not use them. The
                        // comparison is with the end of the batch and not of the group, since the
                        // next pass may belong to the following group.
                        const bool lastPass = reinterpret_cast<const uint8_t*>(next) >= end || !IsDraw(*next) ||
                                              DrawRecord(*next)->m_dynamicDataBlocks != DrawRecord(*command)->m_dynamicDataBlocks;
                        if (lastPass) ReleaseGeneratedBlocks(*DrawRecord(*command));
                    }
                    break;
                case PRC_DISPATCH:
                    playDispatch(*command, cache, renderInterface);
                    break;
                case PRC_CALLBACK: {
                    // A callback always starts with no pass bound.
                    cache.reset();
                    PRenderCallbackArguments arguments = {&renderInterface, command->get<void*>(16)};
                    command->get<PRenderCallback>(8)(&arguments);
                    break;
                }
                default:
                    executeStateCommand(*command);
                    break;
            }
        }
        pending = nextPending;
    }
    // Jobs still outstanding have to be waited for here, because the sets are local and go away
    // with this call.
    if (pending != nullptr) finishDynamicGeometryJobs(*pending);
    m_nextJobSet = current;
    cache.reset();
    m_stateCache = nullptr;
}

// Issues one draw, provided its pass and streams can be bound. The steps are ordered so that
// nothing is bound for geometry that has not been generated.
void PRenderThread::playDraw(PRenderCommand& command, PRenderPassStateCache& cache, PRenderInterface& ri) {
    // The record from offset 8 on is what the cache applies; it stays in the
    // ring until the batch has been played.
    const auto* record = reinterpret_cast<const PRenderDrawRecord*>(command.m_payload);
    const bool instanced = command.m_type == PRC_DRAW_INSTANCED;
    if (record->m_dynamicMesh != nullptr) {
        // Geometry whose generation is still pending is not drawn.
        if (record->m_pass != nullptr && !NeedsGeneration(*record) && cache.applyDraw(record)) {
            PArray<PGeometry::PDataBlock> blocks = GeneratedBlocks(*record);
            if (instanced) {
                record->m_dynamicMesh->drawInstanced(&ri, 0, record->m_segment, blocks, record->m_indexDataBlock,
                                                     record->m_indexBufferSlot, record->m_instanceCount);
            } else {
                record->m_dynamicMesh->draw(&ri, 0, record->m_segment, blocks, record->m_indexDataBlock,
                                            record->m_indexBufferSlot);
            }
        }
    } else if (record->m_pass != nullptr && cache.applyDraw(record)) {
        if (!instanced && record->m_pass->m_computeProgram != nullptr) {
            // The count is a number of items here, handled 64 to a group and rounded up: 64 items
            // need one group, 65 need two.
            ri.dispatch((record->m_count + 63) / 64, 1, 1);
        } else if (record->m_segment != nullptr) {
            const uint32_t primitiveType = uint32_t(record->m_segment->m_primitiveType);
            if (record->m_indexDataBlock != nullptr) {
                if (instanced) {
                    ri.drawIndexedInstanced(primitiveType, record->m_count, record->m_indexDataBlock,
                                            record->m_indexBufferSlot, record->m_instanceCount);
                } else {
                    ri.drawIndexed(primitiveType, record->m_count, record->m_indexDataBlock, record->m_indexBufferSlot);
                }
            } else if (instanced) {
                ri.drawInstanced(primitiveType, 0, record->m_count, record->m_instanceCount);
            } else {
                ri.draw(primitiveType, 0, record->m_count);
            }
        }
    }
    // Drawn or skipped, the draw no longer reads its resources.
    if (record->m_references != nullptr) record->m_references->release();
}

// Builds a draw record from the command's fields so that a compute pass goes through the same
// cache as a draw. The rows sit at offsets 24, 32, 40 and 48, the group counts at 64, 68 and 72.
void PRenderThread::playDispatch(const PRenderCommand& command, PRenderPassStateCache& cache, PRenderInterface& ri) {
    // The cache keeps the record it applied last, so the two records alternate.
    PRenderDrawRecord& record = m_passRecords[m_passToggle];
    m_passToggle ^= 1;
    // The record is being reused, so the fields a dispatch does not set must not keep values from
    // an earlier pass.
    record = PRenderDrawRecord{};
    record.m_effectVariant = command.get<PEffectVariant*>(8);
    record.m_pass = command.get<PShaderPassD3D11*>(16);
    for (uint32_t row = 0; row < 4; ++row) record.m_rows[row] = command.get<uint8_t*>(24 + 8 * row);
    record.m_references = command.get<PRenderReferenceList*>(56);
    if (record.m_pass != nullptr) {
        cache.applyDraw(&record);
        ri.dispatch(command.get<uint32_t>(64), command.get<uint32_t>(68), command.get<uint32_t>(72));
    }
    if (record.m_references != nullptr) record.m_references->release();
}

// Lets a callback apply a pass through the running batch's cache, so the cache knows what is bound
// and can unbind it. Only the row pointers are kept, so the rows must stay valid until another
// pass is applied or the cache is reset.
PResult PRenderThread::applyPassWithRows(PShaderPassD3D11* pass, uint8_t* const rows[4], PEffectVariant* effectVariant) {
    if (pass == nullptr || rows == nullptr) return PE_NULL_POINTER;
    if (m_stateCache == nullptr) return PE_NOT_INITIALIZED;  // only while a batch is played
    // Shares the two alternating records with playDispatch, so the record the cache still points
    // to is not overwritten.
    PRenderDrawRecord& record = m_passRecords[m_passToggle];
    m_passToggle ^= 1;
    record = PRenderDrawRecord{};
    record.m_effectVariant = effectVariant;
    record.m_pass = pass;
    for (uint32_t row = 0; row < 4; ++row) record.m_rows[row] = rows[row];
    m_stateCache->applyDraw(&record);
    return PE_NOERR;
}

// Failures of the render interface are not reported back: playback goes on
// with the next command.
//
// A render-state command only changes the render interface's state: the
// bound pass's own states are not applied again over it, whatever the pass's
// m_importantState marks (nothing reads it). A pass's states are bound when
// the pass changes, so a command played between two draws of one pass keeps
// its cull mode and blend preset until another pass is applied. Re-applying
// the pass here after each command would undo what the command set.
void PRenderThread::executeStateCommand(const PRenderCommand& command) {
    PRenderInterface& ri = PRenderInterface::GetInstance();
    switch (command.m_type) {
        case PRC_SET_VIEWPORT:
            ri.setViewport(command.get<int32_t>(8), command.get<int32_t>(12), command.get<uint32_t>(16),
                           command.get<uint32_t>(20));
            break;
        case PRC_SET_CLEAR_COLOUR:
            ri.setClearColour(command.get<float>(8), command.get<float>(12), command.get<float>(16),
                              command.get<float>(20));
            break;
        case PRC_SET_CLEAR_COLOUR_ARGB:
        case PRC_SET_CLEAR_COLOUR_ARGB2:
            ri.setClearColourARGB(command.get<uint32_t>(8));
            break;
        case PRC_SET_CLEAR_DEPTH:
            ri.setClearDepth(command.get<float>(8));
            break;
        case PRC_SET_CLEAR_STENCIL:
            ri.setClearStencil(command.get<uint32_t>(8));
            break;
        case PRC_SET_COLOUR_TARGET:
            ri.setColourRenderTarget(command.get<const PRenderTargetBinding*>(8), command.get<uint32_t>(16));
            ri.mirrorColourRenderTarget(command.get<const PRenderTargetBinding*>(8), command.get<uint32_t>(16));
            break;
        case PRC_SET_DEPTH_TARGET:
            ri.setDepthRenderTarget(command.get<const PRenderTargetBinding*>(8));
            ri.mirrorDepthRenderTarget(command.get<const PRenderTargetBinding*>(8));
            break;
        case PRC_CAPTURE_BACK_BUFFER:
            ri.captureBackBuffer(command.get<uint8_t*>(8));
            break;
        case PRC_CLEAR_UNORDERED_ACCESS:
            ri.clearUnorderedAccessView(command.get<PStructuredBufferD3D11*>(8), command.get<uint32_t>(16),
                                        command.get<uint32_t>(20));
            break;
        case PRC_SET_UNORDERED_ACCESS_COUNTER:
            ri.setUnorderedAccessViewCounter(command.get<PStructuredBufferD3D11*>(8), command.get<uint32_t>(16),
                                             command.get<uint32_t>(20));
            break;
        case PRC_COPY_STRUCTURE_COUNT:
            ri.copyStructureCount(command.get<PStructuredBufferD3D11*>(8), command.get<PStructuredBufferD3D11*>(16));
            break;
        case PRC_BEGIN_SCENE:
            ri.setInsideScene(true);
            ri.bindRenderTargets(command.get<uint32_t>(8));
            break;
        case PRC_CLEAR:
            ri.clear(command.get<uint32_t>(8));
            break;
        case PRC_END_SCENE:
            ri.setInsideScene(false);
            ri.resolveRenderTargets();
            break;
        case PRC_DEBUG_MARKER:
        case PRC_DEBUG_MARKER2:
            ri.debugMarker(command.get<const char*>(8));
            break;
        case PRC_SWAP_BUFFERS:
            ri.present();
            // Given back only after the present call, so that a thread waiting for the token
            // resumes once the frame has been handed over.
            releasePresentToken();
            break;
        case PRC_SET_BLEND_FUNC:
            // The flag takes a single byte at offset 8 and the words start at 12; whoever records
            // the command has to use the same layout.
            ri.setBlendMode(command.get<uint8_t>(8) != 0, command.get<uint32_t>(12), command.get<uint32_t>(16));
            break;
        case PRC_SET_BLEND_FUNC_SEPARATE:
            ri.setBlendModeSeparate(command.get<uint8_t>(8) != 0, command.get<uint32_t>(12), command.get<uint32_t>(16),
                                    command.get<uint32_t>(20), command.get<uint32_t>(24));
            break;
        case PRC_SET_BLEND_EQUATION:
            ri.setBlendOperation(command.get<uint32_t>(8), command.get<uint32_t>(12));
            break;
        case PRC_SET_DEPTH_TEST:
            ri.setDepthTest(command.get<uint8_t>(8) != 0, command.get<uint32_t>(12));
            break;
        case PRC_SET_DEPTH_WRITE:
            ri.setDepthWrite(command.get<uint8_t>(8) != 0);
            break;
        case PRC_SET_CULL_MODE:
            ri.setCullMode(command.get<uint32_t>(8));
            break;
        case PRC_SET_FILL_MODE:
            ri.setFillMode(command.get<uint32_t>(8));
            break;
        case PRC_SET_COLOUR_WRITE_MASK:
            ri.setColourWriteMask(command.get<uint8_t>(8) != 0, command.get<uint8_t>(9) != 0,
                                  command.get<uint8_t>(10) != 0, command.get<uint8_t>(11) != 0);
            break;
        case PRC_SET_STENCIL: {
            uint32_t w[14];
            // Reads fourteen words, from offset 8 up to the one at 60. The first is turned into a
            // flag and the rest are passed on in stored order.
            for (uint32_t i = 0; i < 14; ++i) w[i] = command.get<uint32_t>(8 + 4 * i);
            ri.setStencil(w[0] != 0, w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13]);
            break;
        }
        default:
            // 4, 6, 15, 16, 24, 27-29, 35, 37-39, 41 and 44 do nothing on this
            // back end, nor does an unknown type.
            break;
    }
}

}  // namespace Zodiv::PRendering
