// The frame scheduler: phases, periodic and one-shot runs, removal while
// running, re-entry, and its script interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingUtility.h"
#include "ScriptingTestSupport.h"
#include "TestSupport.h"

namespace scriptingtest {

using namespace Zodiv;
using PScripting::PScheduledScript;
using PScripting::PScheduler;
using PScripting::PScript;

// Reached from entry points: what the scheduler looks like from inside a run.
struct PSchedulerProbe : PBase {
    ZODIV_CLASS(PSchedulerProbe);

    static PScheduler* s_other;
    // Runs inside an entry point of one scheduler and tries to drive another. The results are
    // stored because the test can check them only after the outer update returns. s_other must be
    // set first.
    int32_t reenter() {
        m_updateResult = s_other->update(0);
        m_pendingResult = s_other->executePending(s_other->getPendingList());
        m_sawScript = PScheduler::GetCurrentScript();
        return 0;
    }

    // "count" adds 1 and "other" adds 100, so the total tells which of them ran: 101 means one
    // call of each.
    int32_t m_runs = 0;
    // -1 tells a probe that was never reached from one that got PE_NOERR, which is 0.
    int32_t m_updateResult = -1;
    int32_t m_pendingResult = -1;
    PScript* m_sawScript = nullptr;
};
PScheduler* PSchedulerProbe::s_other = nullptr;

ZODIV_CONCRETE_CLASS(PSchedulerProbe, PBase) {
    // The chunks read and write m_runs and call reenter by name, so both must be reflected; the
    // other fields are read from C++ alone.
    ZODIV_MEMBER(m_runs);
    ZODIV_SCRIPT_METHOD(reenter);
}

namespace {

// Fills the script and loads it once to prove that the chunk compiles. The context is destroyed at
// once, since scheduled calls borrow theirs from the pool. A failed ASSERT leaves this helper, not
// the test that called it.
void MakeScript(PScript& script, const char* chunk) {
    const uint32_t size = static_cast<uint32_t>(std::strlen(chunk));
    script.m_scriptChunk.resize(size);
    std::memcpy(script.m_scriptChunk.getData(), chunk, size);
    script.m_sourceName.assign("scheduled.lua");
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::DestroyScriptContext(state);
}

// removeCount finds the scheduler and script through the GetCurrent functions, which give nil
// outside a run, so it works only as a scheduled entry point.
const char* const kCounting =
    "function count(probe) probe.m_runs = probe.m_runs + 1 end\n"
    "function other(probe) probe.m_runs = probe.m_runs + 100 end\n"
    "function removeCount(probe)\n"
    "  local s = Zodiv.PScheduler.GetCurrentScheduler()\n"
    "  s:removeScript(Zodiv.PScheduler.GetCurrentScript(), probe, 'count')\n"
    "end\n"
    "function reenter(probe) probe:reenter() end\n"
    "function fail(probe) error('boom') end\n";

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartReflection();
        module.initialize();
        // The probe's members must be registered before a chunk touches them.
        GetTypeDescriptor<PSchedulerProbe>()->registerMembers();
        MakeScript(script, kCounting);
        // One pooled context is added, and tests below rely on that: a second borrow while it is
        // out gives null.
        ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
        output.take();  // a test class registered late says so once
    }
    void TearDown() override { module.terminate(); }

    PClassDescriptor* probeClass() { return GetTypeDescriptor<PSchedulerProbe>(); }
    // The final null means the record has no context of its own and needs a pooled one to run.
    PResult add(PSchedulerProbe& probe, const char* name, uint32_t interval) {
        return scheduler.addScript(&script, &probe, probeClass(), name, interval, nullptr);
    }

    PScripting::PUtilityScripting module;
    testsupport::CapturedOutput output;
    // Declared before the scheduler and so destroyed after it, because the scheduler's records
    // refer to this script.
    PScript script;
    PScheduler scheduler;
};

// A record adds one to the slots its interval and phase hit, and a new record takes the phase
// whose slots sum lowest. New records go to the head of the list, so getPeriodicList() shows the
// one just added.
TEST_F(SchedulerTest, PeriodicCallsTakeTheLeastLoadedPhase) {
    PSchedulerProbe a, b, c, d, e;
    ASSERT_EQ(add(a, "count", 4), PE_NOERR);
    EXPECT_EQ(scheduler.getPeriodicList()->m_phase, 0);
    for (uint32_t slot = 0; slot < 256; ++slot) EXPECT_EQ(scheduler.getFrameCount(slot), slot % 4 == 0 ? 1 : 0);
    ASSERT_EQ(add(b, "count", 4), PE_NOERR);
    EXPECT_EQ(scheduler.getPeriodicList()->m_phase, 1);
    // Phases 0 and 1 of interval 2 both sum to 64: the lower wins.
    ASSERT_EQ(add(c, "count", 2), PE_NOERR);
    EXPECT_EQ(scheduler.getPeriodicList()->m_phase, 0);
    // Slot 0 is hit by a and c, slot 2 by c alone.
    EXPECT_EQ(scheduler.getFrameCount(0), 2);
    EXPECT_EQ(scheduler.getFrameCount(2), 1);

    // 0 and 1 both run every frame at phase 0; 300 counts only slot 0.
    ASSERT_EQ(add(d, "count", 0), PE_NOERR);
    EXPECT_EQ(scheduler.getPeriodicList()->m_interval, 1);
    EXPECT_EQ(scheduler.getPeriodicList()->m_phase, 0);
    const uint16_t slot1 = scheduler.getFrameCount(1);
    // Load does not decide here: slot 0 already holds 3 and slot 3 holds 1, yet the phase is 0.
    ASSERT_EQ(add(e, "count", 300), PE_NOERR);
    EXPECT_EQ(scheduler.getPeriodicList()->m_phase, 0);
    EXPECT_EQ(scheduler.getFrameCount(1), slot1);
    EXPECT_EQ(scheduler.getFrameCount(0), 4);
}

TEST_F(SchedulerTest, UpdateRunsEachRecordEveryIntervalFrames) {
    PSchedulerProbe everyFrame, everyThird, phased;
    ASSERT_EQ(add(everyFrame, "count", 1), PE_NOERR);
    ASSERT_EQ(add(everyThird, "count", 3), PE_NOERR);  // phase 0 (interval 1 counted every slot)
    ASSERT_EQ(add(phased, "count", 3), PE_NOERR);
    ASSERT_EQ(scheduler.getPeriodicList()->m_phase, 1);
    for (uint32_t frame = 0; frame < 9; ++frame) ASSERT_EQ(scheduler.update(frame), PE_NOERR);
    EXPECT_EQ(everyFrame.m_runs, 9);
    EXPECT_EQ(everyThird.m_runs, 3);  // frames 0, 3, 6
    EXPECT_EQ(phased.m_runs, 3);      // frames 2, 5, 8: (frame + 1) mod 3 is 0
    // 9 + 3 + 3 = 15 calls have shared the one pooled context, and it is back in the pool.
    EXPECT_EQ(scheduler.getPooledContextsInUse(), 0u);
    EXPECT_EQ(output.take(), "");
}

TEST_F(SchedulerTest, OneShotCallsRunOnceAtThePendingPass) {
    PSchedulerProbe probe;
    // The entry point is looked up when the call is scheduled, not when it would run.
    EXPECT_EQ(scheduler.scheduleScript(&script, &probe, probeClass(), "missing", nullptr), PE_NOT_FOUND);
    ASSERT_EQ(scheduler.scheduleScript(&script, &probe, probeClass(), "count", nullptr), PE_NOERR);
    ASSERT_EQ(scheduler.scheduleScript(&script, &probe, probeClass(), "other", nullptr), PE_NOERR);
    EXPECT_EQ(scheduler.update(0), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 0);
    // executePending takes the address of the list head, so it can leave the list empty; a second
    // pass then succeeds and runs nothing.
    ASSERT_EQ(scheduler.executePending(scheduler.getPendingList()), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 101);
    EXPECT_EQ(*scheduler.getPendingList(), nullptr);
    ASSERT_EQ(scheduler.executePending(scheduler.getPendingList()), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 101);
}

TEST_F(SchedulerTest, RemovalDuringARunTakesEffectAtItsEnd) {
    PSchedulerProbe probe;
    ASSERT_EQ(add(probe, "count", 1), PE_NOERR);
    ASSERT_EQ(add(probe, "removeCount", 1), PE_NOERR);  // newest first: runs before count
    ASSERT_EQ(scheduler.update(0), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 0);  // marked before its turn, so not run
    EXPECT_FALSE(scheduler.isScriptScheduled(&script, &probe, "count"));
    EXPECT_TRUE(scheduler.isScriptScheduled(&script, &probe, "removeCount"));
    const PScheduledScript* left = scheduler.getPeriodicList();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->m_next, nullptr);  // released when the run ended
    // Both records ran every frame, so each slot held 2; releasing one must take its share out of
    // all 256.
    for (uint32_t slot = 0; slot < 256; ++slot) EXPECT_EQ(scheduler.getFrameCount(slot), 1);
    EXPECT_EQ(output.take(), "");
}

TEST_F(SchedulerTest, RemovingAndChangingIntervalsOutsideARun) {
    PSchedulerProbe probe, other;
    EXPECT_EQ(scheduler.removeScript(&script, &probe, nullptr), PE_NOT_FOUND);
    ASSERT_EQ(add(probe, "count", 2), PE_NOERR);
    ASSERT_EQ(add(probe, "other", 2), PE_NOERR);
    ASSERT_EQ(add(other, "count", 2), PE_NOERR);
    // The record's old load is taken out before a phase is chosen. The four phases of interval 4
    // then sum to 64 each and the lowest wins; with the old load still counted, phase 1 would.
    EXPECT_EQ(scheduler.setScriptInterval(&script, &probe, "count", 4), PE_NOERR);
    // probe: count now every 4th frame at phase 0, other at phase 1; other: count at phase 0.
    EXPECT_EQ(scheduler.getFrameCount(0), 2);
    EXPECT_EQ(scheduler.getFrameCount(1), 1);
    EXPECT_EQ(scheduler.getFrameCount(2), 1);
    EXPECT_EQ(scheduler.setScriptInterval(&script, &probe, "missing", 4), PE_NOT_FOUND);
    // An empty name removes every entry point of that script and object.
    EXPECT_EQ(scheduler.removeScript(&script, &probe, ""), PE_NOERR);
    EXPECT_FALSE(scheduler.isScriptScheduled(&script, &probe, nullptr));
    EXPECT_TRUE(scheduler.isScriptScheduled(&script, &other, "count"));
    // What remains is the other probe's count at interval 2, phase 0: even slots hold 1, odd slots
    // 0.
    EXPECT_EQ(scheduler.getFrameCount(0), 1);
    EXPECT_EQ(scheduler.getFrameCount(1), 0);
    EXPECT_EQ(scheduler.getFrameCount(2), 1);
    EXPECT_EQ(scheduler.removeScript(&script, &probe, nullptr), PE_NOT_FOUND);
    // A null name is refused as such, while an unknown name is reported as not found.
    EXPECT_EQ(scheduler.addScript(&script, &probe, probeClass(), nullptr, 1, nullptr), PE_NULL_POINTER);
    EXPECT_EQ(scheduler.addScript(&script, &probe, probeClass(), "missing", 1, nullptr), PE_NOT_FOUND);
}

TEST_F(SchedulerTest, NoSchedulerRunsWhileAnEntryPointOfOneRuns) {
    PScheduler other;
    // This second scheduler is idle, so a refusal shows that the guard is shared between
    // schedulers and not kept in each one.
    PSchedulerProbe::s_other = &other;
    PSchedulerProbe probe;
    ASSERT_EQ(add(probe, "reenter", 1), PE_NOERR);
    ASSERT_EQ(scheduler.update(0), PE_NOERR);
    EXPECT_EQ(probe.m_updateResult, PE_UNSUPPORTED);
    EXPECT_EQ(probe.m_pendingResult, PE_UNSUPPORTED);
    EXPECT_EQ(probe.m_sawScript, &script);
    EXPECT_EQ(PScheduler::GetCurrentScript(), nullptr);
    EXPECT_EQ(PScheduler::GetCurrentScheduler(), nullptr);
    // The guard is lifted when the outer run ends.
    EXPECT_EQ(other.update(0), PE_NOERR);
}

TEST_F(SchedulerTest, FailuresSuspendButScriptErrorsDoNot) {
    PSchedulerProbe erring, broken;
    ASSERT_EQ(add(erring, "fail", 1), PE_NOERR);
    PScript brokenScript;
    MakeScript(brokenScript, "function count(p) end");
    // Added while its chunk still loads, because addScript must find "count"; the chunk is spoiled
    // afterwards.
    ASSERT_EQ(scheduler.addScript(&brokenScript, &broken, probeClass(), "count", 1, nullptr), PE_NOERR);
    brokenScript.m_scriptChunk.resize(3);
    std::memcpy(brokenScript.m_scriptChunk.getData(), "!!!", 3);  // no longer loads: result 9

    ASSERT_EQ(scheduler.update(0), PE_NOERR);
    // A stored interval of 0 marks a suspended record. It cannot be confused with an interval of 0
    // passed to addScript, which is stored as 1.
    EXPECT_EQ(scheduler.getPeriodicList()->m_interval, 0);  // the broken one, newest
    EXPECT_EQ(scheduler.getPeriodicList()->m_next->m_interval, 1);
    EXPECT_NE(output.take().find("execute: lua_pcall failed - error code: 2\n"), std::string::npos);
    ASSERT_EQ(scheduler.update(1), PE_NOERR);
    // take() emptied the output after frame 0, so this "boom" comes from frame 1: the erring
    // record still runs.
    EXPECT_NE(output.take().find("boom"), std::string::npos);
}

TEST_F(SchedulerTest, ExecuteNowCallsAScheduledObjectsFunction) {
    PSchedulerProbe probe, stranger;
    ASSERT_EQ(add(probe, "count", 8), PE_NOERR);
    // The object must already be scheduled with this script, but the function need not be: "other"
    // runs below although the record names "count".
    EXPECT_EQ(scheduler.executeNow(&script, &stranger, "other"), PE_NOT_FOUND);
    EXPECT_EQ(scheduler.executeNow(&script, &probe, "missing"), PE_NOT_FOUND);
    EXPECT_EQ(scheduler.executeNow(&script, &probe, "other"), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 100);

    // Without a pooled context nothing can run.
    lua_State* held = scheduler.borrowContext();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(scheduler.borrowContext(), nullptr);
    // An empty pool gives the same result as an unknown object or function.
    EXPECT_EQ(scheduler.executeNow(&script, &probe, "other"), PE_NOT_FOUND);
    scheduler.returnContext(held);
    EXPECT_EQ(probe.m_runs, 100);
}

TEST_F(SchedulerTest, PooledContextsComeBackFresh) {
    lua_State* state = scheduler.borrowContext();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(luaL_dostring(state, "leftover = 42"), LUA_OK);
    scheduler.returnContext(state);
    state = scheduler.borrowContext();
    // Checks both halves of a reset: the global is gone, and the standard libraries are still
    // loaded.
    ASSERT_EQ(luaL_dostring(state, "return leftover == nil and require('math') ~= nil"), LUA_OK);
    EXPECT_TRUE(lua_toboolean(state, -1));
    scheduler.returnContext(state);
}

TEST_F(SchedulerTest, ScriptsAddAndRemoveCalls) {
    ScriptContext context;
    PSchedulerProbe probe;
    // The scheduler is pushed by its base address, as BaseOf gives it, together with its own
    // class.
    PScripting::PushObject(context.state(), BaseOf(&scheduler), GetTypeDescriptor<PScheduler>());
    lua_setglobal(context.state(), "scheduler");
    context.setGlobalObject("script", &script, GetTypeDescriptor<PScript>());
    context.setGlobalObject("probe", &probe, probeClass());

    EXPECT_EQ(context.eval("return scheduler:addScript(script, probe, 'count', 2)"), "0");
    // Results reach the script as plain numbers: 0 is PE_NOERR, 19 is PE_NOT_FOUND.
    EXPECT_EQ(context.eval("return scheduler:addScript(script, probe, 'missing', 2)"), "19");
    EXPECT_EQ(context.eval("return scheduler:addScript(script, nil, 'other', 1)"), "0");
    const PScheduledScript* objectless = scheduler.getPeriodicList();
    // A nil object is stored as null with the PBase descriptor, while the probe's record below
    // keeps the probe's own class.
    EXPECT_EQ(objectless->m_object, nullptr);
    EXPECT_EQ(objectless->m_classDescriptor, GetTypeDescriptor<PBase>());
    EXPECT_EQ(objectless->m_next->m_interval, 2);
    EXPECT_EQ(objectless->m_next->m_classDescriptor, probeClass());

    EXPECT_EQ(context.eval("return Zodiv.PScheduler.GetCurrentScheduler()"), "nil");
    EXPECT_EQ(context.eval("return Zodiv.PScheduler.GetCurrentScript()"), "nil");
    EXPECT_EQ(context.eval("return scheduler:removeScript(script, probe, 'count')"), "0");
    EXPECT_EQ(context.eval("return scheduler:removeScript(script, probe, 'count')"), "19");
    EXPECT_FALSE(scheduler.isScriptScheduled(&script, &probe, nullptr));
}

TEST_F(SchedulerTest, ClearReleasesEverything) {
    PSchedulerProbe probe;
    ASSERT_EQ(add(probe, "count", 1), PE_NOERR);
    ASSERT_EQ(scheduler.scheduleScript(&script, &probe, probeClass(), "count", nullptr), PE_NOERR);
    scheduler.clear();
    EXPECT_EQ(scheduler.getPeriodicList(), nullptr);
    EXPECT_EQ(*scheduler.getPendingList(), nullptr);
    // clear() drops the pooled contexts as well as both lists, so a scheduler used again needs
    // addPooledContext first.
    EXPECT_EQ(scheduler.getPooledContextCount(), 0u);
    // With no pooled context, records without their own context never run.
    ASSERT_EQ(add(probe, "count", 1), PE_NOERR);
    // The update still reports success when a record finds no context to run in.
    EXPECT_EQ(scheduler.update(0), PE_NOERR);
    EXPECT_EQ(probe.m_runs, 0);
}

}  // namespace
}  // namespace scriptingtest
