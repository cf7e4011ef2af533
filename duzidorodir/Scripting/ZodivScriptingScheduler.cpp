// The frame scheduler: periodic and one-shot entry-point calls, the frame
// table that spreads periodic calls, and its script interface.
#include "Scripting/ZodivScriptingScheduler.h"

#include <lua.hpp>

#include <new>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingNumbers.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivComponentClass.h"

namespace Zodiv::PScripting {

namespace {

// Non-null while a scheduler runs a list; makes every scheduler non-reentrant.
PScheduler* s_currentScheduler = nullptr;
// Non-null while an entry point runs.
PScheduledScript* s_currentRecord = nullptr;

// The record holds only an index into its script's m_functionNames, so the name is looked up there
// at each test. A null name stands for every entry point.
bool MatchesEntry(const PScheduledScript* record, const char* entryPoint) {
    if (!entryPoint) return true;
    const PArray<PString>& names = record->m_script->m_functionNames;
    // The sign is tested first: -1 cast to unsigned would be 4294967295.
    if (record->m_functionIndex < 0 || static_cast<uint32_t>(record->m_functionIndex) >= names.getCount())
        return false;
    return names[record->m_functionIndex] == entryPoint;
}

// Lets an empty name act as null, which selects every entry point in removeScript,
// setScriptInterval and isScriptScheduled. In executeNow the null goes to FindScriptFunction,
// where it is no wildcard.
const char* NullWhenEmpty(const char* name) { return name && name[0] ? name : nullptr; }

// ---- Script interface ----

PType* PointerEntry(PType* type) {
    // Bit 0 marks a signature entry as a pointer. This counts on descriptors never sitting at odd
    // addresses, and the bit must be cleared before the entry is used as an address.
    return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(type) | 1);
}

// scheduler:addScript(script, object, name, interval): the result as a number.
class PAddScriptCaller final : public PCaller {
public:
    int callFromScript(lua_State* state) const override {
        // Arguments come off the top of the stack, so in reverse: interval, name, object, script,
        // scheduler. A value that is not a number reads as 0, which addScript raises to 1.
        const lua_Integer interval = lua_tointegerx(state, -1, nullptr);
        lua_settop(state, -2);
        const char* name = PopStringArgument(state);
        void* object = nullptr;
        PClassDescriptor* descriptor = GetTypeDescriptor<PBase>();
        // Without an object the call is added for null with the PBase descriptor. A given object
        // brings its own descriptor, which the record keeps for pushing the object when the entry
        // point is called.
        if (const PScriptObject* given = CheckZodivObject(state, -1)) {
            object = given->m_object;
            if (given->m_classDescriptor) descriptor = given->m_classDescriptor;
        }
        lua_settop(state, -2);
        PScript& script = PScriptAccessors::PObjectAccessor<PScript&>::Get(state);
        PScheduler* scheduler = PScriptAccessors::PObjectAccessor<PScheduler*>::Get(state);
        if (!scheduler) return 0;
        const PResult result =
            scheduler->addScript(&script, object, descriptor, name, static_cast<uint32_t>(interval), nullptr);
        PushScriptInteger(state, result);
        return 1;
    }
    // The list gives the script, the name and the interval; the object cannot cross it.
    bool callWithArguments(void* object, PType* resultType, PCallResult* result, va_list arguments) const override {
        PScheduler* scheduler = PCallerDetail::FromBase<PScheduler>(object);
        if (!scheduler || !result) return false;
        va_list list;
        // The copy leaves the caller's list where it was. The reads below must keep the order
        // script, name, interval.
        va_copy(list, arguments);
        PScript* script = PCallerDetail::FromBase<PScript>(va_arg(list, void*));
        PCallerDetail::WarnObjectsCannotBePassed();
        const char* name = va_arg(list, const char*);
        const uint32_t interval = static_cast<uint32_t>(va_arg(list, int));
        va_end(list);
        if (!script) return false;
        const PResult added = scheduler->addScript(script, nullptr, GetTypeDescriptor<PBase>(), name, interval, nullptr);
        return PCallerDetail::StoreResult(resultType, result, added);
    }
    PType* const* getTypeSignature() const override {
        static PType* const s_types[] = {GetTypeDescriptor<PScheduler>(), GetTypeDescriptor<PScript>(),
                                         PointerEntry(GetTypeDescriptor<PBase>()),
                                         PointerEntry(GetTypeDescriptor<char>()), GetTypeDescriptor<uint32_t>(),
                                         nullptr};
        return s_types;
    }
};

// scheduler:removeScript(script, object, name): the result as a number.
class PRemoveScriptCaller final : public PCaller {
public:
    int callFromScript(lua_State* state) const override {
        const char* name = PopStringArgument(state);
        PBase& object = PScriptAccessors::PObjectAccessor<PBase&>::Get(state);
        PScript& script = PScriptAccessors::PObjectAccessor<PScript&>::Get(state);
        PScheduler* scheduler = PScriptAccessors::PObjectAccessor<PScheduler*>::Get(state);
        if (!scheduler) return 0;
        PushScriptInteger(state, scheduler->removeScript(&script, &object, name));
        return 1;
    }
    // The list gives the script, the object's base address (null: the calls
    // added for no object, as the list adds them) and the name.
    bool callWithArguments(void* object, PType* resultType, PCallResult* result, va_list arguments) const override {
        PScheduler* scheduler = PCallerDetail::FromBase<PScheduler>(object);
        if (!scheduler || !result) return false;
        va_list list;
        va_copy(list, arguments);
        PScript* script = PCallerDetail::FromBase<PScript>(va_arg(list, void*));
        // Compared as it stands with each record's m_object, so it must be the address the call
        // was added with.
        void* target = va_arg(list, void*);
        const char* name = va_arg(list, const char*);
        va_end(list);
        if (!script) return false;
        return PCallerDetail::StoreResult(resultType, result, scheduler->removeScript(script, target, name));
    }
    PType* const* getTypeSignature() const override {
        static PType* const s_types[] = {GetTypeDescriptor<PScheduler>(), GetTypeDescriptor<PScript>(),
                                         GetTypeDescriptor<PBase>(), PointerEntry(GetTypeDescriptor<char>()),
                                         nullptr};
        return s_types;
    }
};

bool ConstructScheduler(void* blockStart) {
    new (blockStart) PScheduler();
    return true;
}

}  // namespace

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PScheduler, PBase, ConstructScheduler, nullptr) {
    ZODIV_SCRIPT_FUNCTION(GetCurrentScheduler);  // nil outside a run
    ZODIV_SCRIPT_FUNCTION(GetCurrentScript);
    ZODIV_METHOD(addScript);
    ZODIV_METHOD(removeScript);
    static PAddScriptCaller s_addScript;
    static PRemoveScriptCaller s_removeScript;
    // The method entry stores only the caller's address, so both callers are static and outlast
    // this function.
    zodivMethod_addScript.m_caller = &s_addScript;
    zodivMethod_removeScript.m_caller = &s_removeScript;
}

// ---- Records ----

int32_t FindScriptFunction(const PScript* script, const char* name) {
    // The first match wins and -1 means none. Records keep this index, not the name, so reordering
    // m_functionNames while calls are scheduled would make them run other functions.
    const PArray<PString>& names = script->m_functionNames;
    for (uint32_t i = 0; i < names.getCount(); ++i) {
        // A null name matches only an entry without text.
        if (name ? names[i] == name : !names[i].text() || !names[i].text()[0]) return static_cast<int32_t>(i);
    }
    return -1;
}

PScheduler::PScheduler() : m_records(sizeof(PScheduledScript), 100, 8, "PScheduledScript") {}

PScheduler::~PScheduler() { clear(); }

PScheduler* PScheduler::GetCurrentScheduler() { return s_currentScheduler; }
PScheduledScript* PScheduler::GetCurrentRecord() { return s_currentRecord; }
PScript* PScheduler::GetCurrentScript() { return s_currentRecord ? s_currentRecord->m_script : nullptr; }

PScheduledScript* PScheduler::takeRecord() { return static_cast<PScheduledScript*>(m_records.allocate()); }

void PScheduler::releaseRecord(PScheduledScript* record) { m_records.free(record); }

// Unlinks and releases the periodic records removed during a run.
void PScheduler::releaseMarked() {
    // The link is the pointer that leads to the record, so the head needs no special case. After
    // an unlink it stays put, as it already leads to the next record.
    PScheduledScript** link = &m_periodic;
    while (PScheduledScript* record = *link) {
        if (record->m_state == PScheduledScript::STATE_REMOVED) {
            *link = record->m_next;
            releaseRecord(record);
        } else {
            link = &record->m_next;
        }
    }
}

// Finds the phase whose slots carry the fewest calls, so that calls with equal intervals spread
// over the frames. Interval 1 has only phase 0, and intervals longer than the table are not
// balanced.
uint16_t PScheduler::leastLoadedPhase(uint32_t interval) const {
    if (interval < 2 || interval > FRAME_SLOTS) return 0;
    // Only whole periods are summed, so that each phase adds up the same number of slots. With 8
    // slots and interval 3 the limit would be 6: phase 0 sums slots 0 and 3, phase 2 slots 2 and
    // 5.
    const uint32_t limit = FRAME_SLOTS - FRAME_SLOTS % interval;
    uint32_t best = 0;
    uint32_t bestSum = UINT32_MAX;
    for (uint32_t phase = 0; phase < interval; ++phase) {
        uint32_t sum = 0;
        for (uint32_t slot = phase; slot < limit; slot += interval) sum += m_frameTable[slot];
        // A tie goes to the lowest phase: sums of 4, 2 and 2 give phase 1.
        if (sum < bestSum) {
            bestSum = sum;
            best = phase;
        }
    }
    return static_cast<uint16_t>(best);
}

// Adds delta to each slot the record occupies. A -1 undoes an earlier +1 only while the record's
// phase and interval are unchanged.
void PScheduler::countSlots(const PScheduledScript* record, int delta) {
    // A step of zero would keep the loop below from ending.
    if (record->m_interval == 0) return;
    for (uint32_t slot = record->m_phase; slot < FRAME_SLOTS; slot += record->m_interval)
        m_frameTable[slot] = static_cast<uint16_t>(m_frameTable[slot] + delta);
}

PResult PScheduler::scheduleScript(PScript* script, void* object, PClassDescriptor* descriptor,
                                   const char* entryPoint, lua_State* context) {
    // Looked up before a record is taken, so an unknown name has nothing to give back.
    const int32_t index = FindScriptFunction(script, entryPoint);
    if (index < 0) return PE_NOT_FOUND;
    PScheduledScript* record = takeRecord();
    if (!record) return PE_OUT_OF_MEMORY;
    *record = {m_pending, script, object, descriptor, index, 0, 0, PScheduledScript::STATE_SCHEDULED, context};
    // Queued at the head, so one-shot calls run newest first: after A and then B, B runs before A.
    m_pending = record;
    return PE_NOERR;
}

PResult PScheduler::scheduleComponentScript(PScript* script, void* component, const char* entryPoint,
                                            lua_State* context) {
    return scheduleScript(script, component, component ? GetRecordedComponentType(component) : nullptr, entryPoint,
                          context);
}

PResult PScheduler::addScript(PScript* script, void* object, PClassDescriptor* descriptor, const char* entryPoint,
                              uint32_t interval, lua_State* context) {
    // FindScriptFunction would match a null name with an entry without text, so null is refused
    // here.
    if (!entryPoint) return PE_NULL_POINTER;
    const int32_t index = FindScriptFunction(script, entryPoint);
    if (index < 0) return PE_NOT_FOUND;
    PScheduledScript* record = takeRecord();
    if (!record) return PE_OUT_OF_MEMORY;
    // The record keeps 16 bits; a multiple of 65536 would otherwise suspend it.
    uint16_t kept = static_cast<uint16_t>(interval);
    // Intervals 0 and 65536 both arrive here as 0 and become 1, a call every frame. A script's -1
    // is kept as 65535.
    if (kept < 1) kept = 1;
    *record = {m_periodic, script, object, descriptor, index, kept, leastLoadedPhase(kept),
               PScheduledScript::STATE_SCHEDULED, context};
    // Counted once the phase is chosen, so that the next search sees this record's load.
    countSlots(record, +1);
    // An update under way has already passed the head, so it does not reach a record added during
    // it; the next update does.
    m_periodic = record;
    return PE_NOERR;
}

// Each add makes its own record, so a call added twice loses both here.
PResult PScheduler::removeScript(PScript* script, void* object, const char* entryPoint) {
    if (!m_periodic) return PE_NOT_FOUND;
    entryPoint = NullWhenEmpty(entryPoint);
    bool matched = false;
    PScheduledScript** link = &m_periodic;
    while (PScheduledScript* record = *link) {
        // A record already marked has left the frame table once.
        const bool match = record->m_script == script && record->m_object == object &&
                           record->m_state != PScheduledScript::STATE_REMOVED && MatchesEntry(record, entryPoint);
        if (!match) {
            link = &record->m_next;
            continue;
        }
        matched = true;
        countSlots(record, -1);
        // A pass may be standing on this record, so it is only marked and releaseMarked frees it
        // later. The test covers any running scheduler: if another one runs, the mark waits for
        // this scheduler's next update or executePending.
        if (s_currentScheduler) {
            record->m_state = PScheduledScript::STATE_REMOVED;
            link = &record->m_next;
        } else {
            *link = record->m_next;
            releaseRecord(record);
        }
    }
    return matched ? PE_NOERR : PE_NOT_FOUND;
}

PResult PScheduler::removePendingScripts(PScript* script, void* object) {
    // A pending pass takes each record off the list before it runs it, so the
    // ones still listed can go at once, during a pass too.
    bool matched = false;
    PScheduledScript** link = &m_pending;
    while (PScheduledScript* record = *link) {
        // Names are not compared: every queued call of this script and object goes.
        if (record->m_script != script || record->m_object != object) {
            link = &record->m_next;
            continue;
        }
        matched = true;
        *link = record->m_next;
        record->m_functionIndex = -1;
        releaseRecord(record);
    }
    return matched ? PE_NOERR : PE_NOT_FOUND;
}

// Interval 0 suspends the matching records without removing them, and a later non-zero interval
// resumes them. The phase is not chosen again: phase 5 with a new interval of 3 runs on frames 1,
// 4 and 7.
PResult PScheduler::setScriptInterval(PScript* script, void* object, const char* entryPoint, uint32_t interval) {
    entryPoint = NullWhenEmpty(entryPoint);
    bool matched = false;
    for (PScheduledScript* record = m_periodic; record; record = record->m_next) {
        if (record->m_script != script || record->m_object != object ||
            record->m_state == PScheduledScript::STATE_REMOVED || !MatchesEntry(record, entryPoint))
            continue;
        matched = true;
        // The old slots are given back before m_interval changes, since countSlots works them out
        // from it.
        countSlots(record, -1);
        record->m_interval = static_cast<uint16_t>(interval);
        countSlots(record, +1);
    }
    return matched ? PE_NOERR : PE_NOT_FOUND;
}

// A suspended record still counts as scheduled; one marked for removal does not.
bool PScheduler::isScriptScheduled(PScript* script, void* object, const char* entryPoint) const {
    entryPoint = NullWhenEmpty(entryPoint);
    for (const PScheduledScript* record = m_periodic; record; record = record->m_next) {
        if (record->m_script == script && record->m_object == object &&
            record->m_state != PScheduledScript::STATE_REMOVED && MatchesEntry(record, entryPoint))
            return true;
    }
    return false;
}

// ---- Running ----

PResult PScheduler::run(PScheduledScript* record, int32_t functionIndex, bool* ran) {
    // An entry point may reach executeNow and so start another, hence the outer record is put back
    // after each call.
    PScheduledScript* const outer = s_currentRecord;
    *ran = true;
    // A record with its own context runs in that lasting state, where script globals survive
    // between calls. The others borrow a pooled state, which borrowContext resets first.
    if (record->m_context) {
        s_currentRecord = record;
        const PResult result = ExecuteInOwnContext(record->m_context, record->m_script, record->m_object,
                                                   record->m_classDescriptor, functionIndex);
        s_currentRecord = outer;
        return result;
    }
    lua_State* context = borrowContext();
    // An empty pool is no failure: PE_NOERR keeps update from suspending the record, and ran tells
    // executeNow that nothing was executed.
    if (!context) {
        *ran = false;
        return PE_NOERR;
    }
    s_currentRecord = record;
    const PResult result =
        ExecuteInFreshContext(context, record->m_script, record->m_object, record->m_classDescriptor, functionIndex);
    s_currentRecord = outer;
    // returnContext takes back only the state borrowed last, so nested runs must return theirs in
    // reverse order.
    returnContext(context);
    return result;
}

PResult PScheduler::update(uint32_t frameNumber) {
    if (s_currentScheduler) return PE_UNSUPPORTED;
    s_currentScheduler = this;
    for (PScheduledScript* record = m_periodic; record; record = record->m_next) {
        if (record->m_state == PScheduledScript::STATE_REMOVED || record->m_interval == 0) continue;
        // Interval 3 with phase 1 runs on frames 2, 5 and 8. The sum is 64 bits wide because frame
        // 4294967295 plus 1 would wrap to 0 and put the call out of step.
        if ((uint64_t(frameNumber) + record->m_phase) % record->m_interval != 0) continue;
        bool ran;
        // A failure suspends the record. Errors raised by Lua code do not count, as the execute
        // functions print them and return PE_NOERR; a chunk that will not load in a pooled state
        // does.
        if (run(record, record->m_functionIndex, &ran) != PE_NOERR) record->m_interval = 0;
    }
    // Done after the loop, which still follows m_next through marked records.
    releaseMarked();
    s_currentScheduler = nullptr;
    return PE_NOERR;
}

PResult PScheduler::executePending(PScheduledScript** list) {
    if (s_currentScheduler) return PE_UNSUPPORTED;
    s_currentScheduler = this;
    // Unlinked before it runs: an entry point may queue more at the head.
    while (PScheduledScript* record = *list) {
        *list = record->m_next;
        bool ran;
        // The outcome is dropped: a one-shot call is not tried again, even when no pooled context
        // was free.
        run(record, record->m_functionIndex, &ran);
        record->m_functionIndex = -1;
        releaseRecord(record);
    }
    // Entry points run here may have removed periodic records, which were only marked.
    releaseMarked();
    s_currentScheduler = nullptr;
    return PE_NOERR;
}

// Borrows the object, descriptor and context of the first periodic record for this script and
// object; the entry point need not be the one that record is scheduled for. It does not test
// s_currentScheduler, so it also works during a pass.
PResult PScheduler::executeNow(PScript* script, void* object, const char* entryPoint) {
    PScheduledScript* record = m_periodic;
    while (record && (record->m_script != script || record->m_object != object)) record = record->m_next;
    if (!record) return PE_NOT_FOUND;
    const int32_t index = FindScriptFunction(script, NullWhenEmpty(entryPoint));
    if (index < 0) return PE_NOT_FOUND;
    bool ran;
    const PResult result = run(record, index, &ran);
    return ran ? result : PE_NOT_FOUND;
}

void PScheduler::clear() {
    while (PScheduledScript* record = m_periodic) {
        m_periodic = record->m_next;
        releaseRecord(record);
    }
    while (PScheduledScript* record = m_pending) {
        m_pending = record->m_next;
        record->m_functionIndex = -1;
        releaseRecord(record);
    }
    // Both lists are empty by now, so neither points into the record pool when its memory goes.
    m_records.releaseAll();
    m_asyncProcessBuffer.release();
    // Calls without a context of their own cannot run after this until addPooledContext fills the
    // pool again.
    releaseContexts();
}

}  // namespace Zodiv::PScripting
