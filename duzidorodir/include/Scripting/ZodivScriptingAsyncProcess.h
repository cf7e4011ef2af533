#pragma once
// Asynchronous processes: small records (a header and its payload) placed by
// producers in a ring of blocks and processed later, and the script callback
// record that names an entry point and the object that handles it.
#include <cstdint>

#include "ZodivReflect.h"
#include "ZodivString.h"
#include "ZodivThread.h"
#include "ZodivTypedObject.h"

struct lua_State;

namespace Zodiv {

// The global stamp of ring blocks: a block stamped at or after it is busy.
uint32_t GetAsyncProcessSequenceCounter();
void SetAsyncProcessSequenceCounter(uint32_t counter);

// A ring of variable-sized blocks in caller storage. Block must start with
// m_next, m_sequence and m_size (16 bytes); its payload follows.
template <class Block>
class PRingBuffer {
public:
    static constexpr uint32_t HEADER_SIZE = 16;

    PRingBuffer() { m_lock.initialise(); }
    ~PRingBuffer() { m_lock.destroy(); }
    PRingBuffer(const PRingBuffer&) = delete;
    PRingBuffer& operator=(const PRingBuffer&) = delete;

    // Hands the ring its storage (16-aligned, capacity a multiple of 16).
    void setStorage(void* storage, uint32_t capacity);
    // A block with a payload of size bytes, or null when no room can be made.
    Block* allocate(uint32_t size);
    // One pass over the oldest blocks: the number of blocks passed.
    uint32_t reclaim();
    bool isEmpty() const { return m_oldest == m_write; }
    // Closes the lock, drains what can be drained and forgets the storage.
    void release();

    static bool IsBusy(const Block* block) {
        return block->m_sequence != 0 &&
               static_cast<int32_t>(block->m_sequence - GetAsyncProcessSequenceCounter()) >= 0;
    }

protected:
    bool hasRoom(uint32_t need) const;

    PMutex m_lock;
    uint8_t* m_base = nullptr;
    uint8_t* m_end = nullptr;
    uint32_t m_capacity = 0;
    Block* m_write = nullptr;  // null: no storage
    Block* m_oldest = nullptr;
    Block* m_last = nullptr;
};

namespace PScripting {

class PScript;

class PAsyncProcessHeader : public PBase {
    ZODIV_CLASS(PAsyncProcessHeader);

public:
    enum : uint32_t { STATE_NEW = 0, STATE_QUEUED = 1, STATE_PROCESSED = 3 };
    using ProcessFunction = PResult (*)(PAsyncProcessHeader* header);

    // States 0 and 1: calls the process function and gives its result; else 0.
    PResult process();
    // Processes when still due, waits for the result and gives it.
    PTypedObject getAsyncResult();

    PBase* m_resultObject = nullptr;
    PClassDescriptor* m_resultClassDescriptor = nullptr;
    PAsyncProcessHeader* m_next = nullptr;
    ProcessFunction m_process = nullptr;
    volatile uint32_t m_state = STATE_NEW;
};
static_assert(sizeof(PAsyncProcessHeader) == 40, "asynchronous process headers are 40 bytes");

class PAsyncProcessBuffer;

class PAsyncProcessBatch {
public:
    PAsyncProcessBatch() = default;
    PAsyncProcessBatch(const PAsyncProcessBatch&) = delete;
    PAsyncProcessBatch& operator=(const PAsyncProcessBatch&) = delete;
    // Leaves the owner's list of batches.
    virtual ~PAsyncProcessBatch();
    // Processes the headers in order; stops at the first failure and gives it.
    virtual PResult process();

    PAsyncProcessHeader* m_headers = nullptr;
    PAsyncProcessHeader** m_lastLink = &m_headers;
    PAsyncProcessBatch* m_nextBatch = nullptr;
    PAsyncProcessBuffer* m_owner = nullptr;
};

struct PAsyncProcessBufferBlock {
    PAsyncProcessBufferBlock* m_next;
    uint32_t m_sequence;  // 0 free
    uint32_t m_size;      // payload bytes
};
static_assert(sizeof(PAsyncProcessBufferBlock) == 16, "ring block headers are 16 bytes");

class PAsyncProcessBuffer : public PAsyncProcessBatch, public PRingBuffer<PAsyncProcessBufferBlock> {
public:
    static constexpr uint32_t HEADER_AREA = 40;

    PAsyncProcessBuffer() = default;
    // Detaches the batches still attached.
    ~PAsyncProcessBuffer() override;

    // A stamped block whose payload starts with room for a header; the
    // address after that room, or null.
    void* allocateBlock(uint32_t size);

    PAsyncProcessBatch* m_batches = nullptr;
};

// A class whose objects own a script and a Lua state (the gameplay module's
// scriptable components), and how to read them from an object's base address.
struct PScriptOwnerClass {
    PClassDescriptor* m_class;
    PScript* (*m_getScript)(void* baseAddress);
    lua_State* (*m_getContext)(void* baseAddress);
};
// Registered by the module that defines the class; null until then.
void SetScriptOwnerClass(const PScriptOwnerClass* owner);

// An entry point and the object that handles it.
class PScriptCallbackHandler : public PBase {
    ZODIV_CLASS(PScriptCallbackHandler);

public:
    PScriptCallbackHandler() {
        m_handler.m_object = nullptr;
        m_handler.m_classDescriptor = GetTypeDescriptor<PBase>();
    }

    // The handler itself when it is a script, a script owner's script, else null.
    PScript* getHandlerScript() const;
    // A script owner's own Lua state, else null.
    lua_State* getHandlerContext() const;

    PString m_entryPoint;
    PTypedObject m_handler;
};

}  // namespace PScripting
}  // namespace Zodiv
