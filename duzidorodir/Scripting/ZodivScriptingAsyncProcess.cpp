// Asynchronous process headers, batches, the ring buffer of process blocks
// and the script callback record.
#include "Scripting/ZodivScriptingAsyncProcess.h"

#include <atomic>
#include <cstring>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"

namespace Zodiv {

namespace {
// Nothing in the engine advances it yet; producers on other threads read it.
std::atomic<uint32_t> s_sequenceCounter{0};
}  // namespace

// The acquire load pairs with the release store below, so a thread that sees a new counter value
// also sees the writes made before it was set.
uint32_t GetAsyncProcessSequenceCounter() { return s_sequenceCounter.load(std::memory_order_acquire); }
void SetAsyncProcessSequenceCounter(uint32_t counter) { s_sequenceCounter.store(counter, std::memory_order_release); }

template <class Block>
void PRingBuffer<Block>::setStorage(void* storage, uint32_t capacity) {
    m_base = static_cast<uint8_t*>(storage);
    // Rounded down to a multiple of 16: 1000 bytes give 992. An empty ring is one whose m_write
    // equals m_oldest; with null storage both are null and allocate refuses.
    m_capacity = capacity & ~15u;
    m_end = m_base + m_capacity;
    m_write = m_oldest = storage ? reinterpret_cast<Block*>(m_base) : nullptr;
    m_last = nullptr;
}

template <class Block>
bool PRingBuffer<Block>::hasRoom(uint32_t need) const {
    const uint8_t* write = reinterpret_cast<const uint8_t*>(m_write);
    const uint8_t* oldest = reinterpret_cast<const uint8_t*>(m_oldest);
    // The free space is the gap up to m_oldest. Filling it exactly is refused too, since m_write
    // would then equal m_oldest and a full ring would read as empty.
    if (write < oldest && write + need >= oldest) return false;
    // A block reaching m_end sends m_write back to the base, which would look empty while the
    // oldest block is still there. Once m_oldest has moved on, a short tail passes here and
    // allocate handles the wrap.
    if (write + need >= m_end && oldest == m_base) return false;
    return true;
}

template <class Block>
uint32_t PRingBuffer<Block>::reclaim() {
    uint32_t passed = 0;
    // Blocks are freed in allocation order only, so a busy one at the front holds back free ones
    // behind it.
    while (m_oldest != m_write && !IsBusy(m_oldest)) {
        m_oldest = m_oldest->m_next;
        ++passed;
    }
    return passed;
}

template <class Block>
Block* PRingBuffer<Block>::allocate(uint32_t size) {
    // A size of 20 becomes 32 plus HEADER_SIZE. The sum is 64-bit so that a huge size cannot wrap
    // to a small one; being below m_capacity, it then fits the 32-bit casts.
    const uint64_t need = ((uint64_t(size) + 15) & ~uint64_t(15)) + HEADER_SIZE;
    if (need >= m_capacity || !m_write) return nullptr;
    m_lock.lockNonRecursive();
    for (;;) {
        if (!hasRoom(static_cast<uint32_t>(need))) {
            if (m_oldest == m_write || reclaim() == 0) {
                m_lock.unlockNonRecursive();
                return nullptr;
            }
            while (!hasRoom(static_cast<uint32_t>(need))) {
                PrintTTY(PTTY_MESSAGE,
                         "Trying to make space in PAsyncProcessBuffer, waiting on PAsyncProcessBufferBlock %p to be "
                         "not busy\n",
                         static_cast<void*>(m_oldest));
                SleepMilliseconds(1);
                // Waiting goes on only while each pause frees something; if the oldest block is
                // still busy, the caller gets nullptr.
                if (m_oldest == m_write || reclaim() == 0) {
                    m_lock.unlockNonRecursive();
                    return nullptr;
                }
            }
        }
        uint8_t* write = reinterpret_cast<uint8_t*>(m_write);
        if (write + need > m_end) {
            // The tail is too short: a free filler block, and round to the base.
            m_write->m_next = reinterpret_cast<Block*>(m_base);
            m_write->m_sequence = 0;
            m_write->m_size = static_cast<uint32_t>(m_end - write);
            m_write = reinterpret_cast<Block*>(m_base);
            // Starts over because the room at the base has yet to be checked against m_oldest.
            continue;
        }
        Block* block = m_write;
        uint8_t* next = write + need;
        block->m_next = reinterpret_cast<Block*>(next == m_end ? m_base : next);
        block->m_sequence = 0;
        block->m_size = size;
        m_write = block->m_next;
        m_last = block;
        m_lock.unlockNonRecursive();
        return block;
    }
}

template <class Block>
void PRingBuffer<Block>::release() {
    m_lock.destroy();
    if (m_write) {
        while (!isEmpty() && reclaim() != 0) SleepMilliseconds(1);
    }
    m_base = m_end = nullptr;
    m_capacity = 0;
    m_write = m_oldest = m_last = nullptr;
}

template class PRingBuffer<PScripting::PAsyncProcessBufferBlock>;

namespace PScripting {

// ---- Headers and batches ----

PResult PAsyncProcessHeader::process() {
    if (m_state != STATE_NEW && m_state != STATE_QUEUED) return PE_NOERR;
    const PResult result = m_process ? m_process(this) : PE_NOERR;
    // Set even when the callback failed, so the header does not run again and the error reaches
    // only this caller.
    m_state = STATE_PROCESSED;
    return result;
}

PTypedObject PAsyncProcessHeader::getAsyncResult() {
    // Work not yet begun runs here on the calling thread, and its PResult is dropped. In any other
    // state the loop below waits for STATE_PROCESSED.
    if (m_state == STATE_NEW || m_state == STATE_QUEUED) {
        if (m_process) m_process(this);
        m_state = STATE_PROCESSED;
    }
    while (m_state != STATE_PROCESSED) SleepMilliseconds(1);
    PTypedObject result;
    result.m_object = m_resultObject;
    result.m_classDescriptor = m_resultClassDescriptor;
    return result;
}

PAsyncProcessBatch::~PAsyncProcessBatch() {
    if (!m_owner) return;
    for (PAsyncProcessBatch** link = &m_owner->m_batches; *link; link = &(*link)->m_nextBatch) {
        if (*link == this) {
            *link = m_nextBatch;
            break;
        }
    }
}

// Stops at the first error and leaves later headers untouched. If the second of three fails,
// another call skips the two already processed and runs the third.
PResult PAsyncProcessBatch::process() {
    for (PAsyncProcessHeader* header = m_headers; header; header = header->m_next) {
        const PResult result = header->process();
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

PAsyncProcessBuffer::~PAsyncProcessBuffer() {
    // Batches may outlive the buffer; a null owner keeps their destructors from walking its list.
    for (PAsyncProcessBatch* batch = m_batches; batch; batch = batch->m_nextBatch) batch->m_owner = nullptr;
    m_batches = nullptr;
}

void* PAsyncProcessBuffer::allocateBlock(uint32_t size) {
    uint32_t stamp = GetAsyncProcessSequenceCounter() + 1;
    // Free blocks carry sequence 0, so a stamp must not be 0: a counter of 0xFFFFFFFF wraps to 0
    // and becomes 1.
    if (stamp == 0) stamp = 1;
    PAsyncProcessBufferBlock* block = allocate(size + HEADER_AREA);
    if (!block) return nullptr;
    block->m_sequence = stamp;
    uint8_t* area = reinterpret_cast<uint8_t*>(block + 1);
    std::memset(area, 0, 36);
    return area + HEADER_AREA;
}

// ---- Reflection ----

ZODIV_CONCRETE_CLASS(PAsyncProcessHeader, PBase) {
    ZODIV_SCRIPT_METHOD(getAsyncResult);  // the result object, or nil
}

ZODIV_CONCRETE_CLASS(PScriptCallbackHandler, PBase) {
    ZODIV_MEMBER(m_entryPoint);
    ZODIV_MEMBER(m_handler);
}

static_assert(sizeof(PScriptCallbackHandler) == 24, "callback handlers are 24 bytes");

namespace {

const PScriptOwnerClass* s_scriptOwner = nullptr;

}  // namespace

void SetScriptOwnerClass(const PScriptOwnerClass* owner) { s_scriptOwner = owner; }

PScript* PScriptCallbackHandler::getHandlerScript() const {
    const PClassDescriptor* handlerClass = m_handler.m_classDescriptor;
    if (!m_handler.m_object || !handlerClass) return nullptr;
    const PClassDescriptor* scriptClass = GetTypeDescriptor<PScript>();
    // The handler's object pointer lies m_offsetToBase bytes into the PScript, so that offset is
    // taken off again: with 16, 0x1010 gives 0x1000.
    if (handlerClass->isTypeOf(scriptClass))
        return reinterpret_cast<PScript*>(reinterpret_cast<uint8_t*>(m_handler.m_object) - scriptClass->m_offsetToBase);
    if (s_scriptOwner && handlerClass->isTypeOf(s_scriptOwner->m_class))
        return s_scriptOwner->m_getScript(m_handler.m_object);
    return nullptr;
}

// Only a handler of the registered owner class has a context; before SetScriptOwnerClass the
// answer is null.
lua_State* PScriptCallbackHandler::getHandlerContext() const {
    if (!m_handler.m_object || !m_handler.m_classDescriptor || !s_scriptOwner ||
        !m_handler.m_classDescriptor->isTypeOf(s_scriptOwner->m_class))
        return nullptr;
    return s_scriptOwner->m_getContext(m_handler.m_object);
}

}  // namespace PScripting
}  // namespace Zodiv
