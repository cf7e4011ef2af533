// Scripted components through the scheduler: start with its on-load function,
// periodic runs, stop with its on-unload function, suspension on start and by
// script, intervals of 0, persistent scripts with states of their own, every
// kind of "onReload" answer, and components loaded in both byte orders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Gameplay/ZodivScriptedComponent.h"
#include "GameplayTestSupport.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using PScripting::PScheduler;
using PScripting::PScript;

// Each function notes its name in the global "log" of the state it runs in.
const char* const kLogging =
    "log = ''\n"
    "function note(word) log = log .. word .. ' ' end\n"
    "function update(c) note('update') end\n"
    "function onLoad(c) note('load') end\n"
    "function onUnload(c) note('unload') end\n";

// A new chunk: its function names are collected again by the next state that runs it.
void SetChunk(PScript& script, const std::string& chunk, const char* sourceName, bool persistent = false) {
    ASSERT_EQ(script.m_functionNames.resize(0), PE_NOERR);
    ASSERT_EQ(script.m_scriptChunk.resize(uint32_t(chunk.size())), PE_NOERR);
    std::memcpy(script.m_scriptChunk.getData(), chunk.data(), chunk.size());
    script.m_sourceName.assign(sourceName);
    script.m_isPersistent = persistent;
}

std::string Log(lua_State* state) {
    lua_getglobal(state, "log");
    std::string text = lua_isstring(state, -1) ? lua_tostring(state, -1) : "(none)";
    lua_settop(state, 0);
    return text;
}

class ScriptedComponent : public GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        ASSERT_EQ(m_scheduler.addPooledContext(512 * 1024), PE_NOERR);
        load(kLogging);
        m_component.m_onLoadEntryPoint.assign("onLoad");
        m_component.m_onUnloadEntryPoint.assign("onUnload");
        ASSERT_EQ(m_component.setScript(&m_script), PE_NOERR);
        ASSERT_EQ(m_component.setEntryPoint("update"), PE_NOERR);
    }
    void TearDown() override {
        m_component.terminateScript();
        if (m_state) PScripting::DestroyScriptContext(m_state);
        m_scheduler.clear();
        GameplayTest::TearDown();
    }
    // The script, and a state of the test's in which it has run.
    void load(const std::string& chunk, bool persistent = false) {
        SetChunk(m_script, chunk, "scripts/ai/door.lua", persistent);
        if (m_state) PScripting::DestroyScriptContext(m_state);
        m_state = PScripting::CreateScriptContext(&m_script, PScripting::ScriptAllocator);
        ASSERT_NE(m_state, nullptr);
    }
    // One frame: the one-shot calls, then the periodic ones.
    void frame() {
        ASSERT_EQ(m_scheduler.executePending(m_scheduler.getPendingList()), PE_NOERR);
        ASSERT_EQ(m_scheduler.update(m_frame++), PE_NOERR);
    }
    bool scheduled() { return m_scheduler.isScriptScheduled(&m_script, base(), "update"); }
    void* base() { return static_cast<PBase*>(static_cast<PComponent*>(&m_component)); }
    uint16_t interval() {
        for (PScripting::PScheduledScript* r = m_scheduler.getPeriodicList(); r; r = r->m_next)
            if (r->m_object == base() && r->m_state == PScripting::PScheduledScript::STATE_SCHEDULED)
                return r->m_interval;
        return 0xFFFF;
    }

    PScheduler m_scheduler;
    PScript m_script;
    lua_State* m_state = nullptr;
    PScriptedComponent m_component;
    uint32_t m_frame = 0;
};

TEST_F(ScriptedComponent, DefaultsAndRefusalsWithoutSchedulerOrScript) {
    PScriptedComponent fresh;
    EXPECT_EQ(fresh.getComponentType(), GetTypeDescriptor<PScriptedComponent>());
    EXPECT_EQ(fresh.m_executionInterval, 1u);
    EXPECT_FALSE(fresh.getIsRunning());
    EXPECT_FALSE(fresh.getIsPersistent());
    EXPECT_FALSE(fresh.m_suspendOnInitialization);
    EXPECT_EQ(fresh.initialiseScript(nullptr, nullptr, nullptr), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(fresh.initialiseScript(&m_scheduler, nullptr, nullptr), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(fresh.terminateScript(), PE_NOERR);
    EXPECT_EQ(fresh.suspendScript(), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(fresh.resumeScript(), PE_INSUFFICIENT_INFO);
    // An empty entry point is always accepted; one the script lacks is not.
    EXPECT_EQ(m_component.setEntryPoint(""), PE_NOERR);
    EXPECT_EQ(m_component.setEntryPoint("missing"), PE_NOT_FOUND);
    EXPECT_EQ(m_component.setEntryPoint("update"), PE_NOERR);
    EXPECT_FALSE(GetTypeDescriptor<PScriptedComponent>()->getFlags() & PClassDescriptor::FLAG_ABSTRACT);
}

TEST_F(ScriptedComponent, StartsRunsAndStopsWithItsLoadAndUnloadFunctions) {
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    EXPECT_TRUE(m_component.getIsRunning());
    EXPECT_TRUE(scheduled());
    EXPECT_EQ(m_component.getContext(), m_state);
    EXPECT_FALSE(m_component.ownsContext());
    EXPECT_TRUE(m_component.getIsPersistent());  // it holds a state, persistent script or not
    frame();
    frame();
    EXPECT_EQ(Log(m_state), "load update update ");
    // The on-unload function runs at once, in the entry's state.
    EXPECT_EQ(m_component.terminateScript(), PE_NOERR);
    EXPECT_EQ(Log(m_state), "load update update unload ");
    EXPECT_FALSE(scheduled());
    EXPECT_FALSE(m_component.getIsRunning());
    frame();
    EXPECT_EQ(Log(m_state), "load update update unload ");
    // Stopping a stopped component does nothing.
    EXPECT_EQ(m_component.terminateScript(), PE_NOERR);
    EXPECT_EQ(Log(m_state), "load update update unload ");
}

// A component's one-shot call runs for it under the class it records for itself.
TEST_F(ScriptedComponent, OneShotCallsOfAComponentCarryItsOwnClass) {
    EXPECT_EQ(m_scheduler.scheduleComponentScript(&m_script, base(), "missing", m_state), PE_NOT_FOUND);
    ASSERT_EQ(m_scheduler.scheduleComponentScript(&m_script, base(), "onLoad", m_state), PE_NOERR);
    const PScripting::PScheduledScript* record = *m_scheduler.getPendingList();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_object, base());
    EXPECT_EQ(record->m_classDescriptor, m_component.getComponentType());
    EXPECT_EQ(record->m_interval, 0u);
    frame();
    frame();
    EXPECT_EQ(Log(m_state), "load ");
}

TEST_F(ScriptedComponent, AnEntryPointTheScriptLacksLeavesItStopped) {
    m_component.m_entryPoint.assign("missing");  // past setEntryPoint's check
    EXPECT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOT_FOUND);
    EXPECT_FALSE(m_component.getIsRunning());
    // The on-load function is scheduled all the same.
    frame();
    EXPECT_EQ(Log(m_state), "load ");
}

TEST_F(ScriptedComponent, SuspendedOnStartAndByScripts) {
    m_component.m_suspendOnInitialization = true;
    m_component.m_executionInterval = 2;
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    EXPECT_TRUE(scheduled());
    EXPECT_EQ(interval(), 0);
    EXPECT_FALSE(m_component.getIsRunning());
    frame();
    frame();
    EXPECT_EQ(Log(m_state), "load ");
    EXPECT_EQ(m_component.suspendScript(), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(m_component.resumeScript(), PE_NOERR);
    EXPECT_EQ(interval(), 2);
    EXPECT_TRUE(m_component.getIsRunning());
    EXPECT_EQ(m_component.resumeScript(), PE_INSUFFICIENT_INFO);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(Log(m_state), "load update update ");

    // The same from a script.
    setGlobal("c", &m_component);
    EXPECT_EQ(eval("return c:suspendScript() .. ' ' .. tostring(c:getIsRunning()) .. ' ' .. c:suspendScript()"), "0 false 7");
    EXPECT_EQ(interval(), 0);
    EXPECT_EQ(eval("c.m_executionInterval = 3; return c:resumeScript() .. tostring(c:getIsPersistent())"), "0true");
    EXPECT_EQ(interval(), 3);
}

TEST_F(ScriptedComponent, AnIntervalOfZeroRunsEveryFrameButResumesSuspended) {
    m_component.m_executionInterval = 0;
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    EXPECT_EQ(interval(), 1);
    frame();
    frame();
    EXPECT_EQ(Log(m_state), "load update update ");
    ASSERT_EQ(m_component.suspendScript(), PE_NOERR);
    ASSERT_EQ(m_component.resumeScript(), PE_NOERR);
    EXPECT_TRUE(m_component.getIsRunning());
    EXPECT_EQ(interval(), 0);
    frame();
    EXPECT_EQ(Log(m_state), "load update update ");
}

TEST_F(ScriptedComponent, PersistentScriptsGetAStateOfTheirOwnUntilStopped) {
    load(kLogging, true);
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, nullptr), PE_NOERR);
    lua_State* own = m_component.getContext();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m_state);
    EXPECT_TRUE(m_component.ownsContext());
    EXPECT_TRUE(m_component.getIsPersistent());
    frame();
    EXPECT_EQ(Log(own), "load update ");
    // Started again while it owns its state: nothing is scheduled twice.
    EXPECT_EQ(m_component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(m_component.getContext(), own);
    frame();
    EXPECT_EQ(Log(own), "load update update ");
    // Stopped: the unload runs in its state, which then closes.
    EXPECT_EQ(m_component.terminateScript(), PE_NOERR);
    EXPECT_EQ(m_component.getContext(), nullptr);
    EXPECT_FALSE(m_component.ownsContext());
    EXPECT_TRUE(m_component.getIsPersistent());  // the script still is
    // A state given on start replaces (and closes) one the component made.
    ASSERT_EQ(m_component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    ASSERT_TRUE(m_component.ownsContext());
    ASSERT_EQ(m_component.terminateScript(), PE_NOERR);
    ASSERT_EQ(m_component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);
    EXPECT_EQ(m_component.initialiseScript(nullptr, nullptr, m_state), PE_NOERR);
    EXPECT_EQ(m_component.getContext(), m_state);
    EXPECT_FALSE(m_component.ownsContext());
}

// Stopping leaves no record behind for the component: not its periodic entry
// when the on-unload call fails, and not its on-load call still queued.
TEST_F(ScriptedComponent, StoppingLeavesNoRecordOfTheComponent) {
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    ASSERT_NE(*m_scheduler.getPendingList(), nullptr);
    EXPECT_EQ(m_component.terminateScript(), PE_NOERR);
    EXPECT_EQ(*m_scheduler.getPendingList(), nullptr);
    frame();
    EXPECT_EQ(Log(m_state), "unload ");

    PScheduler bare;  // no pooled state: the on-unload call cannot run
    PScriptedComponent component;
    component.m_onLoadEntryPoint.assign("onLoad");
    component.m_onUnloadEntryPoint.assign("onUnload");
    ASSERT_EQ(component.setScript(&m_script), PE_NOERR);
    ASSERT_EQ(component.setEntryPoint("update"), PE_NOERR);
    ASSERT_EQ(component.initialiseScript(&bare, nullptr, nullptr), PE_NOERR);
    void* object = static_cast<PBase*>(static_cast<PComponent*>(&component));
    ASSERT_TRUE(bare.isScriptScheduled(&m_script, object, "update"));
    EXPECT_EQ(component.terminateScript(), PE_NOT_FOUND);  // the on-unload call's answer
    EXPECT_FALSE(bare.isScriptScheduled(&m_script, object, "update"));
    EXPECT_EQ(bare.getPeriodicList(), nullptr);
    EXPECT_EQ(*bare.getPendingList(), nullptr);
    EXPECT_FALSE(component.getIsRunning());
    bare.clear();
}

// Scripts may rewrite the component's script and entry point while it runs:
// stopping, suspending and resuming still find the records that its start
// made, so that none is left to call into the component once it is gone.
TEST_F(ScriptedComponent, MembersRewrittenWhileRunningStillStopIt) {
    load(std::string(kLogging) + "function rename(c) c.m_entryPoint = 'onLoad' end\n");
    ASSERT_EQ(m_component.setEntryPoint("rename"), PE_NOERR);
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    frame();
    ASSERT_STREQ(m_component.getEntryPoint().text(), "onLoad");  // the script's own write
    EXPECT_EQ(m_component.suspendScript(), PE_NOERR);
    EXPECT_EQ(interval(), 0u);
    EXPECT_EQ(m_component.resumeScript(), PE_NOERR);
    EXPECT_EQ(interval(), 1u);
    PScript other;
    m_component.m_script = &other;  // as a script's write of m_script leaves it
    EXPECT_EQ(m_component.terminateScript(), PE_NOERR);
    EXPECT_FALSE(m_scheduler.isScriptScheduled(&m_script, base(), nullptr));
    EXPECT_EQ(m_scheduler.getPeriodicList(), nullptr);
    EXPECT_FALSE(m_component.getIsRunning());
    EXPECT_EQ(Log(m_state), "load unload ");
    m_component.m_script = &m_script;
}

// The module name handed to "onReload" stays readable after the call.
TEST_F(ScriptedComponent, AModuleNameKeptByOnReloadStaysValid) {
    load(std::string(kLogging) + "function onReload(c, source, module) kept = module return true end\n");
    ASSERT_EQ(m_component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
    for (const char* source : {"scripts/ai/door2.lua", "scripts/ai/gate.lua"}) {
        PScript newer;
        SetChunk(newer, kLogging, source);
        m_component.reloadScript(&newer);
        ASSERT_EQ(luaL_dostring(m_state, "local filler = {} for i = 1, 64 do filler[i] = tostring(i) end\n"
                                         "return kept:c_str()"),
                  LUA_OK)
            << lua_tostring(m_state, -1);
        EXPECT_EQ(std::string(lua_tostring(m_state, -1)), std::string(source).substr(11, std::strlen(source) - 15));
        lua_settop(m_state, 0);
    }
}

// A restart starts again without a state of the test's: a script that is
// not persistent then runs in the scheduler's pooled states.
TEST_F(ScriptedComponent, ReloadKeepsItRunningOnlyWhenOnReloadAnswersTrue) {
    struct Case {
        const char* answer;
        bool restarts;
    };
    const Case cases[] = {{"return true", false}, {"return nil", true}, {"return false", true},
                          {"return 1", true},     {"error('boom')", true}, {"return 'true'", true}};
    for (const Case& c : cases) {
        load(std::string(kLogging) + "function onReload(c, source, module) note(module:c_str()) " + c.answer + " end\n");
        PScriptedComponent component;
        component.m_onLoadEntryPoint.assign("onLoad");
        component.m_onUnloadEntryPoint.assign("onUnload");
        ASSERT_EQ(component.setScript(&m_script), PE_NOERR);
        ASSERT_EQ(component.setEntryPoint("update"), PE_NOERR);
        ASSERT_EQ(component.initialiseScript(&m_scheduler, nullptr, m_state), PE_NOERR);
        frame();
        ASSERT_EQ(Log(m_state), "load update ") << c.answer;
        m_output.take();
        PScript newer;
        SetChunk(newer, kLogging, "scripts/ai/door2.lua");
        component.reloadScript(&newer);
        const std::string printed = m_output.take();
        EXPECT_NE(printed.find("PScriptableComponent::reloadScript scripts/ai/door2.lua (for scripts/ai/door.lua)"),
                  std::string::npos);
        EXPECT_EQ(printed.find("lua_pcall failed") != std::string::npos, std::strncmp(c.answer, "error", 5) == 0)
            << printed;
        EXPECT_EQ(lua_gettop(m_state), 0);
        frame();
        EXPECT_EQ(Log(m_state), std::string("load update door2 ") + (c.restarts ? "unload " : "update ")) << c.answer;
        EXPECT_TRUE(component.getIsRunning()) << c.answer;
        EXPECT_EQ(component.getContext(), c.restarts ? nullptr : m_state) << c.answer;
        EXPECT_TRUE(m_scheduler.isScriptScheduled(&m_script, static_cast<PBase*>(static_cast<PComponent*>(&component)),
                                                  "update"));
        component.terminateScript();
    }
    // Without a state nothing is asked of the script.
    PScriptedComponent idle;
    PScript newer;
    idle.reloadScript(&newer);
    idle.reloadScript(nullptr);
    EXPECT_FALSE(idle.getIsRunning());
}

using ScriptedComponentCluster = GameplayClusterTest;

TEST_P(ScriptedComponentCluster, LoadedComponentsStartWithTheirStoredSettings) {
    zodivtools::PGameplaySceneSource scene;
    scene.m_scripts = {{"scripts/lift.lua", kLogging, true}};
    zodivtools::PComponentSource scripted;
    scripted.m_kind = zodivtools::PComponentSource::Kind::Scripted;
    scripted.m_script = 0;
    scripted.m_entryPoint = "update";
    scripted.m_onLoad = "onLoad";
    scripted.m_onUnload = "onUnload";
    scripted.m_executionInterval = 2;
    scripted.m_suspendOnInitialization = true;
    scene.m_entities = {{Vectormath::Aos::Matrix4::identity(), {scripted}}};
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteGameplayCluster(scene, file, GetParam()), PE_NOERR);
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    PScriptedComponent* component = FirstOf<PScriptedComponent>(*cluster);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getComponentType(), GetTypeDescriptor<PScriptedComponent>());
    EXPECT_STREQ(component->getEntryPoint().text(), "update");
    EXPECT_STREQ(component->m_onUnloadEntryPoint.text(), "onUnload");
    EXPECT_EQ(component->m_executionInterval, 2u);
    EXPECT_TRUE(component->m_suspendOnInitialization);
    EXPECT_FALSE(component->getIsRunning());
    PScript* script = component->getScript();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->m_isPersistent);

    PScheduler scheduler;
    ASSERT_EQ(component->initialiseScript(&scheduler, nullptr, nullptr), PE_NOERR);
    ASSERT_NE(component->getContext(), nullptr);
    EXPECT_FALSE(component->getIsRunning());
    setGlobal("c", component);
    EXPECT_EQ(eval("return c:resumeScript() .. tostring(c:getIsRunning()) .. c.m_executionInterval"), "0true2");
    ASSERT_EQ(scheduler.executePending(scheduler.getPendingList()), PE_NOERR);
    for (uint32_t f = 0; f < 4; ++f) ASSERT_EQ(scheduler.update(f), PE_NOERR);
    EXPECT_EQ(Log(component->getContext()), "load update update ");
    EXPECT_EQ(component->terminateScript(), PE_NOERR);
    scheduler.clear();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ScriptedComponentCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
