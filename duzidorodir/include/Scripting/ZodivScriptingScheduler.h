#pragma once
// The frame scheduler: calls script entry points for engine objects every n
// frames, or once at the next pending pass. Periodic calls are spread over
// 256 frame slots so that each new one takes the least loaded phase. Scripts
// without a context of their own run in pooled contexts, restored to a fresh
// state from a snapshot on every borrow. Main thread only.
#include <cstdint>

#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "ZodivArray.h"
#include "ZodivFreelist.h"
#include "ZodivReflect.h"

struct lua_State;

namespace Zodiv::PScripting {

class PScript;

// One scheduled call, taken from the scheduler's pool.
struct PScheduledScript {
    enum : uint32_t { STATE_SCHEDULED = 0, STATE_REMOVED = 1 };

    PScheduledScript* m_next;
    PScript* m_script;
    void* m_object;  // base address handed to the entry point
    PClassDescriptor* m_classDescriptor;
    int32_t m_functionIndex;  // into the script's m_functionNames; -1 once released
    uint16_t m_interval;      // frames between runs; 0 suspended (and for one-shot calls)
    uint16_t m_phase;
    uint32_t m_state;
    lua_State* m_context;  // the script's own state, or null
};
static_assert(sizeof(PScheduledScript) == 56, "scheduled-script records are 56 bytes");

// A Lua state living in an arena; the snapshot is the arena as it was fresh.
struct PPooledContext {
    PArray<uint8_t, 16> m_arena;
    PArray<uint8_t, 16> m_snapshot;
    lua_State* m_state = nullptr;
};

class PScheduler : public PBase {
    ZODIV_CLASS(PScheduler);

public:
    static constexpr uint32_t FRAME_SLOTS = 256;

    PScheduler();
    PScheduler(const PScheduler&) = delete;
    PScheduler& operator=(const PScheduler&) = delete;

    // Runs and releases every record of the list: 0, or 23 while any scheduler runs.
    virtual PResult executePending(PScheduledScript** list);
    // Runs the periodic records due in this frame: 0, or 23 while any scheduler runs.
    virtual PResult update(uint32_t frameNumber);
    virtual ~PScheduler();
    // Releases records, pool blocks, the ring and the context pool.
    virtual void clear();
    // Calls an entry point of an already scheduled script and object at once:
    // the entry's result, or 19.
    virtual PResult executeNow(PScript* script, void* object, const char* entryPoint);

    // A one-shot call at the next pending pass: 0, 19 (no such function), 13 (no record).
    PResult scheduleScript(PScript* script, void* object, PClassDescriptor* descriptor, const char* entryPoint,
                           lua_State* context);
    // The same for a component, given by its base address, under the class it records for itself.
    PResult scheduleComponentScript(PScript* script, void* component, const char* entryPoint, lua_State* context);
    // A periodic call every interval frames: 0, 1 (no name), 19, 13.
    PResult addScript(PScript* script, void* object, PClassDescriptor* descriptor, const char* entryPoint,
                      uint32_t interval, lua_State* context);
    // Null or empty names match every entry point of the script and object.
    PResult removeScript(PScript* script, void* object, const char* entryPoint);
    // Drops the one-shot calls still queued for the script and object: 0, or 19 when none was.
    PResult removePendingScripts(PScript* script, void* object);
    PResult setScriptInterval(PScript* script, void* object, const char* entryPoint, uint32_t interval);
    bool isScriptScheduled(PScript* script, void* object, const char* entryPoint) const;

    // A fresh pooled context, or null when all are in use. Give it back in
    // the reverse order of borrowing.
    lua_State* borrowContext();
    void returnContext(lua_State* state);
    // Adds a pooled context living in an arena of the given size: 0, 13 (no
    // memory) or 9 (the state could not be made in it).
    PResult addPooledContext(uint32_t arenaSize);
    uint32_t getPooledContextCount() const { return m_contexts.getCount(); }
    uint32_t getPooledContextsInUse() const { return m_contextsInUse; }

    PScheduledScript** getPendingList() { return &m_pending; }
    PScheduledScript* getPeriodicList() const { return m_periodic; }
    uint16_t getFrameCount(uint32_t slot) const { return m_frameTable[slot]; }
    PAsyncProcessBuffer& getAsyncProcessBuffer() { return m_asyncProcessBuffer; }

    // The scheduler running its lists, and the record whose entry point runs; null outside.
    static PScheduler* GetCurrentScheduler();
    static PScheduledScript* GetCurrentRecord();
    // The script of the current record, or null.
    static PScript* GetCurrentScript();

private:
    PScheduledScript* takeRecord();
    void releaseRecord(PScheduledScript* record);
    void releaseMarked();
    uint16_t leastLoadedPhase(uint32_t interval) const;
    void countSlots(const PScheduledScript* record, int delta);
    void releaseContexts();
    // Runs one entry point: its result; ran is false when no context could be had.
    PResult run(PScheduledScript* record, int32_t functionIndex, bool* ran);

    PFreelist m_records;
    PScheduledScript* m_pending = nullptr;
    PScheduledScript* m_periodic = nullptr;
    PArray<PPooledContext*, 8> m_contexts;  // entries never move: their states live in them
    uint32_t m_contextsInUse = 0;
    PAsyncProcessBuffer m_asyncProcessBuffer;
    uint16_t m_frameTable[FRAME_SLOTS] = {};
};

// The function index of a name among the script's function names, or -1.
int32_t FindScriptFunction(const PScript* script, const char* name);

}  // namespace Zodiv::PScripting
