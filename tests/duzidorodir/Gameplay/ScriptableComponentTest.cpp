// Components that own a script: their stored script state, entry points,
// reloads, and the callback handlers that reach their script and Lua state.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Gameplay/ZodivGameplayUtility.h"
#include "Gameplay/ZodivScriptableComponent.h"
#include "Physics/ZodivPhysicsCharacterCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Scripting/ZodivScriptingUtility.h"
#include "TestSupport.h"
#include "ZodivNamespace.h"
#include "ZodivRandom.h"

namespace gameplaytest {

using namespace Zodiv;
using PGameplay::PScriptableComponent;
using PScripting::PScript;

// A concrete component that notes its stops and starts.
struct PScriptableT : PScriptableComponent {
    ZODIV_CLASS(PScriptableT);
    // Passing its own descriptor to the base is what makes getComponentType answer PScriptableT
    // rather than the abstract base.
    PScriptableT() : PScriptableComponent(GetTypeDescriptor<PScriptableT>()) {}
    // The base is abstract, so a concrete component has to answer this itself. Here it is a plain
    // flag that starts out false.
    bool getIsRunning() const override { return m_running; }
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScript* script, lua_State* context) override {
        // Logged before the call is passed on, so m_log keeps the order of the calls: a restart
        // reads "stop start ".
        m_log += "start ";
        return PScriptableComponent::initialiseScript(scheduler, script, context);
    }
    PResult terminateScript() override {
        m_log += "stop ";
        return PScriptableComponent::terminateScript();
    }
    bool m_running = false;
    std::string m_log;
};

ZODIV_CONCRETE_CLASS(PScriptableT, PScriptableComponent) {}

namespace {

// Starts up as the engine does, makes a first context (which binds every
// class its scripts reach) and notes what that printed.
void StartUp(std::string* printed) {
    // Captures everything printed from here on. The text goes out through a pointer because
    // gtest's ASSERT macros need a function that returns void.
    testsupport::CapturedOutput output;
    // The basic types and PBase come first, since the classes registered after them build on
    // these.
    RegisterBasicTypes();
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    // The classes the engine's start-up registers and the components' images reach.
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PClassDescriptor>(), GetTypeDescriptor<PNamespace>(), GetTypeDescriptor<PComponent>(),
          GetTypeDescriptor<PString>(), GetTypeDescriptor<PTypedObject>(), GetTypeDescriptor<PWorldMatrix>(),
          GetTypeDescriptor<PRandom::PRandomGenerator>(), GetTypeDescriptor<PPhysics::PPhysicsCharacterCamera>()})
        if (!c->membersRegistered()) c->registerMembers();
    PGameplay::PUtilityGameplay module;
    ASSERT_EQ(module.initialize(), PE_NOERR);
    // The scripting library's start-up registers what its contexts reach.
    PScripting::PUtilityScripting scripting;
    // The scripting library has to be up before the context below is created, and it is terminated
    // only after that context is destroyed.
    ASSERT_EQ(scripting.initialize(), PE_NOERR);
    GetTypeDescriptor<PScriptableT>()->registerMembers();
    // All class registration must be done by this point. A class that joins later makes the
    // namespace print the "after initialization" message that the death test looks for. Class ids
    // are assigned afterwards, when the set of classes is complete.
    PNamespace::GetGlobalNamespace()->initialise();
    ASSERT_EQ(PClassDescriptor::AssignClassIds(), PE_NOERR);
    PScript script;
    const char chunk[] = "started = true";
    // The chunk is stored without its terminator: the array has 15 bytes, the text 14.
    script.m_scriptChunk.resize(sizeof(chunk) - 1);
    std::memcpy(script.m_scriptChunk.getData(), chunk, sizeof(chunk) - 1);
    script.m_sourceName.assign("startup.lua");
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::DestroyScriptContext(state);
    scripting.terminate();
    *printed = output.take();
}

class ScriptableComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string printed;
        StartUp(&printed);
    }
    void SetUp() override {
        m_scripting.initialize();
        // Throws away what starting the library printed, so that tests can compare the captured
        // output exactly, even with an empty string.
        m_output.take();
    }
    void TearDown() override {
        // The state is closed while the scripting library is still running. It is null in a test
        // that never called load.
        if (m_state) PScripting::DestroyScriptContext(m_state);
        m_scripting.terminate();
    }

    // A script of that chunk and source name, and a state in which it has run.
    void load(PScript& script, const char* chunk, const char* sourceName) {
        const uint32_t size = static_cast<uint32_t>(std::strlen(chunk));
        script.m_scriptChunk.resize(size);
        std::memcpy(script.m_scriptChunk.getData(), chunk, size);
        script.m_sourceName.assign(sourceName);
        // A fixture holds one state at a time. Loading again destroys the previous one, so a
        // component must not go on using a state it was given before.
        if (m_state) PScripting::DestroyScriptContext(m_state);
        m_state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
        ASSERT_NE(m_state, nullptr);
    }
    std::string global(const char* name) {
        lua_getglobal(m_state, name);
        // luaL_tolstring converts any value, nil included, and pushes the result. The text is
        // copied into the std::string before settop empties the stack, as Lua may free it after
        // that.
        std::string text = luaL_tolstring(m_state, -1, nullptr);
        lua_settop(m_state, 0);
        return text;
    }

    PScripting::PUtilityScripting m_scripting;
    lua_State* m_state = nullptr;
    testsupport::CapturedOutput m_output;
};

// Every class joins the namespace before it is initialised, the classes
// that script contexts bind included. Another suite of the process may have
// started the namespace up already, so this runs in a fresh one.
TEST(ScriptableComponentDeathTest, StartingUpAddsNoClassToTheInitialisedNamespace) {
    // In this style gtest runs the test binary again for the child, so StartUp meets a process in
    // which no other suite has set anything up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when the message is absent. What it printed goes to stderr,
    // where gtest can show it if the exit code is wrong; the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            std::string printed;
            StartUp(&printed);
            std::fputs(printed.c_str(), stderr);
            std::exit(printed.find("after initialization") == std::string::npos ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ScriptableComponent, StoresWhatItIsGivenAndChecksEntryPoints) {
    PScriptableT component;
    EXPECT_EQ(component.getComponentType(), GetTypeDescriptor<PScriptableT>());
    EXPECT_NE(GetTypeDescriptor<PScriptableComponent>()->getFlags() & PClassDescriptor::FLAG_ABSTRACT, 0u);
    PScripting::PScheduler scheduler;
    PScript script;
    load(script, "function update(c) end\nfunction onLoad(c) end\n", "scripts/door.lua");
    // The script has already run in m_state through load, so its functions exist by the time entry
    // points are checked.
    ASSERT_EQ(component.initialiseScript(&scheduler, &script, m_state), PE_NOERR);
    EXPECT_EQ(component.initialiseScript(nullptr, nullptr, nullptr), PE_NOERR);  // nulls change nothing
    EXPECT_EQ(component.getScheduler(), &scheduler);
    EXPECT_EQ(component.getScript(), &script);
    EXPECT_EQ(component.getContext(), m_state);
    // The setters refuse null with an error, whereas initialiseScript just skips null arguments,
    // as the call above shows.
    EXPECT_EQ(component.setScheduler(nullptr), PE_NULL_POINTER);
    EXPECT_EQ(component.setContext(nullptr), PE_NULL_POINTER);

    // A null or empty name stands for having no entry point and passes as valid. Real names must
    // match a function of the script, including case.
    EXPECT_TRUE(component.isScriptFunction(nullptr));
    EXPECT_TRUE(component.isScriptFunction(""));
    EXPECT_TRUE(component.isScriptFunction("onLoad"));
    EXPECT_FALSE(component.isScriptFunction("onload"));
    EXPECT_EQ(component.setEntryPoint("missing"), PE_NOT_FOUND);
    EXPECT_EQ(component.setEntryPoint("update"), PE_NOERR);
    EXPECT_STREQ(component.getEntryPoint().text(), "update");
    EXPECT_EQ(component.setEntryPoint(""), PE_NOERR);  // empty always passes

    // Stopping drops script, scheduler and context together, so a component needs all of them
    // again before its next start.
    EXPECT_EQ(component.terminateScript(), PE_NOERR);
    EXPECT_EQ(component.getScript(), nullptr);
    EXPECT_EQ(component.getScheduler(), nullptr);
    EXPECT_EQ(component.getContext(), nullptr);
    // Without a script the two calls disagree: setEntryPoint takes any name unchecked, while
    // isScriptFunction answers false. An accepted entry point is therefore no proof that the
    // function exists.
    EXPECT_EQ(component.setEntryPoint("anything"), PE_NOERR);  // no script to ask
    EXPECT_FALSE(component.isScriptFunction("anything"));
}

TEST_F(ScriptableComponent, ModuleNamesDropFoldersAndTheExtension) {
    // The name is cut at ".lua" even when more text follows, so "a/b.lua.bak" gives "b". A source
    // without ".lua" comes back whole, folders included, and null gives an empty name.
    const struct {
        const char* source;
        const char* module;
    } cases[] = {{"scripts/ai/enemy.lua", "enemy"}, {"enemy.lua", "enemy"}, {"a/b.lua.bak", "b"},
                 {"scripts/ai/enemy", "scripts/ai/enemy"}, {nullptr, ""}};
    for (const auto& c : cases) {
        PString module;
        PGameplay::GetScriptModuleName(c.source, &module);
        EXPECT_STREQ(module.text() ? module.text() : "", c.module) << (c.source ? c.source : "null");
    }
}

// The tests set the global answer to choose what onReload does. It notes its arguments in seen
// before it may fail, and both names arrive as string objects, hence the c_str calls.
const char* const kReloading =
    "answer = nil\n"
    "function onReload(c, source, module)\n"
    "  seen = tostring(Zodiv.GetTypeOf(c) == Zodiv.PScriptableT) .. ' ' .. source:c_str() .. ' ' .. module:c_str()\n"
    "  if answer == 'fail' then error('no') end\n"
    "  return answer\n"
    "end\n";

TEST_F(ScriptableComponent, OnReloadKeepsTheComponentOnlyWhenItAnswersTrue) {
    PScriptableT component;
    PScript script;
    load(script, kReloading, "scripts/ai/enemy.lua");
    // Only the source name is filled in: the reload needs it for its message and for the arguments
    // of onReload.
    PScript newer;
    newer.m_sourceName.assign("scripts/ai/enemy2.lua");

    // A null script is ignored without printing anything.
    component.reloadScript(nullptr);
    EXPECT_EQ(m_output.take(), "");
    // Without a state nothing more happens.
    component.setScript(&script);
    component.reloadScript(&newer);
    EXPECT_EQ(m_output.take(), "PScriptableComponent::reloadScript scripts/ai/enemy2.lua (for scripts/ai/enemy.lua)\n");
    EXPECT_EQ(component.m_log, "");

    ASSERT_EQ(component.setContext(m_state), PE_NOERR);
    luaL_dostring(m_state, "answer = true");
    component.reloadScript(&newer);
    // The component arrives in Lua as its concrete class, and the module name is the new source
    // "scripts/ai/enemy2.lua" without folder and extension.
    EXPECT_EQ(global("seen"), "true scripts/ai/enemy2.lua enemy2");
    EXPECT_EQ(component.m_log, "");  // taken in place
    EXPECT_EQ(component.getScript(), &script);

    // Only the boolean true keeps the component running. 1 counts as true in Lua conditions but
    // still causes a restart, as do false and an error raised in the handler.
    const char* const answers[] = {"answer = 1", "answer = false", "answer = 'fail'"};
    for (const char* answer : answers) {
        // The restart of the previous pass stopped the component, so its script and state are
        // handed over again. This start is logged too, which is why the log is cleared right after
        // it.
        component.initialiseScript(nullptr, &script, m_state);
        component.m_log.clear();
        m_output.take();
        luaL_dostring(m_state, answer);
        component.reloadScript(&newer);
        EXPECT_EQ(component.m_log, "stop start ") << answer;  // restarted
        // The Lua stack must be empty after each reload, even when the handler failed, or repeated
        // reloads would slowly fill it.
        EXPECT_EQ(lua_gettop(m_state), 0) << answer;
    }
    // Each pass began by emptying the captured output, so what is left belongs to the last one,
    // where onReload raised an error. Code 2 is Lua's LUA_ERRRUN.
    EXPECT_NE(m_output.take().find("execute: lua_pcall failed - error code: 2\n"), std::string::npos);
}

TEST_F(ScriptableComponent, CallbackHandlersReachTheComponentsScriptAndState) {
    PScriptableT component;
    PScript script;
    load(script, "function hit(data) end\n", "hit.lua");
    component.initialiseScript(nullptr, &script, m_state);

    PScripting::PScriptCallbackHandler handler;
    // The object is stored by its PBase address, so a component is first cast up through
    // PComponent. The class descriptor set beside it tells the handler what that address really
    // is.
    handler.m_handler.m_object = static_cast<PBase*>(static_cast<PComponent*>(&component));
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PScriptableT>();
    EXPECT_EQ(handler.getHandlerScript(), &script);
    EXPECT_EQ(handler.getHandlerContext(), m_state);

    // A script handler has no state of its own; other objects have neither.
    handler.m_handler.m_object = static_cast<PBase*>(&script);
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PScript>();
    EXPECT_EQ(handler.getHandlerScript(), &script);
    EXPECT_EQ(handler.getHandlerContext(), nullptr);
    // The object is still the script, but the descriptor now names a plain component. The handler
    // goes by the descriptor alone, so it finds neither script nor state.
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PComponent>();
    EXPECT_EQ(handler.getHandlerScript(), nullptr);
    EXPECT_EQ(handler.getHandlerContext(), nullptr);
}

}  // namespace
}  // namespace gameplaytest
