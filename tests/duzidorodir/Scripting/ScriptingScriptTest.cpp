// Scripts in contexts of their own: names, entry points, print, require.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "Scripting/ZodivScriptingUtility.h"
#include "ScriptingTestSupport.h"
#include "TestSupport.h"

namespace scriptingtest {
namespace {

using namespace Zodiv;
using PScripting::PScript;

// Copies the bytes up to, but not including, the terminating zero, so the chunk's count is its
// exact text length. The names already collected in m_functionNames are left alone, which the name
// test below depends on when it swaps the chunk.
void SetChunk(PScript& script, const char* chunk, const char* sourceName) {
    const uint32_t size = static_cast<uint32_t>(std::strlen(chunk));
    script.m_scriptChunk.resize(size);
    std::memcpy(script.m_scriptChunk.getData(), chunk, size);
    script.m_sourceName.assign(sourceName);
}

// Reflection is started before the module is initialised and stays up for the whole process, while
// the module is set up and terminated around each test. Contexts created in a test body must be
// gone by the time TearDown runs; the local ScriptContext objects see to that by their scope, the
// raw states by an explicit DestroyScriptContext.
class ScriptingScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartReflection();
        module.initialize();
    }
    void TearDown() override { module.terminate(); }

    PScripting::PUtilityScripting module;
    // Each take() is compared with just the text printed since the one before. Tests therefore
    // call it once without a check to drop earlier output before the step they measure.
    testsupport::CapturedOutput output;
};

// The chunk defines b before a, a table t and an alias B of the C function print. The list comes
// out as a, b: sorted by name, without the table and without the C function, since only functions
// written in Lua count.
TEST_F(ScriptingScriptTest, ContextCollectsTheSortedLuaFunctionNames) {
    PScript script;
    SetChunk(script, "function b() end\nfunction a() end\nt = {}\nB = print", "names.lua");
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(script.m_functionNames.getCount(), 2u);
    EXPECT_STREQ(script.m_functionNames[0].text(), "a");
    EXPECT_STREQ(script.m_functionNames[1].text(), "b");
    EXPECT_EQ(PScripting::GetScriptGlobal(state), &script);
    PScripting::DestroyScriptContext(state);

    // A filled list is left as it is; the chunk still runs once.
    SetChunk(script, "function c() end print('ran')", "names.lua");
    // The new chunk defines c, but the script still holds a and b from the first context, so the
    // count stays 2 and c is not listed. Whoever replaces a chunk has to clear the names to have
    // them collected again.
    state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(script.m_functionNames.getCount(), 2u);
    EXPECT_EQ(output.take(), "ran\n");
    PScripting::DestroyScriptContext(state);
}

// Three ways to get no context: a syntax error, an error raised while the chunk runs, and a script
// without any chunk. The first is silent and the second is printed, so the output tells them apart
// when the null result does not.
TEST_F(ScriptingScriptTest, FailingChunksGiveNoContext) {
    PScript script;
    SetChunk(script, "this is not lua", "broken.lua");
    EXPECT_EQ(PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator), nullptr);
    EXPECT_EQ(output.take(), "");  // a load error is not reported

    SetChunk(script, "error('boom')", "boom.lua");
    EXPECT_EQ(PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator), nullptr);
    // Code 2 is LUA_ERRRUN. The source name reaches Lua without a leading '@' or '=', which is why
    // Lua shows it as [string "boom.lua"] in front of the line number.
    EXPECT_EQ(output.take(), "GetScriptFunctionNames: lua_pcall failed - error code: 2\n[string \"boom.lua\"]:1: boom\n");

    PScript empty;
    EXPECT_EQ(PScripting::CreateScriptContext(&empty, PScripting::ScriptAllocator), nullptr);
}

// Math and bit32 are not globals in a new context. Their openers wait in package.preload, so a
// script has to require them before use, while the seven libraries named first are there at once.
TEST_F(ScriptingScriptTest, LibrariesOpenedAndPreloaded) {
    ScriptContext context;
    EXPECT_EQ(context.eval("return type(string) .. type(table) .. type(io) .. type(os) .. type(debug) .. "
                           "type(coroutine) .. type(package)"),
              "tabletabletabletabletabletabletable");
    EXPECT_EQ(context.eval("return tostring(math) .. tostring(bit32)"), "nilnil");
    EXPECT_EQ(context.eval("return type(package.preload.math) .. type(package.preload.bit32)"), "functionfunction");
}

TEST_F(ScriptingScriptTest, PrintAndRawPointer) {
    ScriptContext context;
    PTestThing thing;
    context.setGlobalObject("obj", BaseOf(&thing), GetTypeDescriptor<PTestThing>());
    // Drops whatever creating the context and pushing the object may have printed, so that the
    // next comparison sees the print calls alone.
    output.take();
    // Arguments are joined with tabs and the line ends with a newline; print() without arguments
    // still writes its newline, hence the two at the end of the expected text.
    context.run("print(1, nil, true) print()");
    EXPECT_EQ(output.take(), "1\tnil\ttrue\n\n");

    context.run("v = Vector(1, 2, 3, 4) print(v)");
    // The printed text holds the address of the userdata, which differs from run to run. Fetching
    // the global gives the same userdata, so the expected line can be built from its real address.
    lua_getglobal(context.state(), "v");
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Vector:%p {1.000000 2.000000 3.000000 4.000000}\n",
                  lua_touserdata(context.state(), -1));
    lua_settop(context.state(), 0);
    EXPECT_EQ(output.take(), expected);

    context.run("print(obj)");
    // An object prints as its class name and the base pointer that was pushed, not the address of
    // the C++ object, which for PTestThing differs because of its virtual table pointer.
    std::snprintf(expected, sizeof(expected), "PTestThing:%p\n", BaseOf(&thing));
    EXPECT_EQ(output.take(), expected);

    // A long line is cut to the line buffer.
    context.run("print(string.rep('x', 2000))");
    // The full line would be 2000 characters and a newline, 2001 in all; 511 come out.
    EXPECT_EQ(output.take().size(), 511u);

    // The address goes into the chunk as a decimal literal, because rawptr returns a number. A Lua
    // number is a double and exact up to 2^53, enough for ordinary user-space addresses.
    const std::string address = std::to_string(reinterpret_cast<uintptr_t>(BaseOf(&thing)));
    EXPECT_EQ(context.eval(("return rawptr(obj) == " + address).c_str()), "true");
    // The two refusals differ: an argument that is no object gives one nil, whereas a wrong
    // argument count gives no value at all. The select('#') call makes that visible, as tostring
    // would raise an error on a missing value.
    EXPECT_EQ(context.eval("return tostring(rawptr(5))"), "nil");
    EXPECT_EQ(context.eval("return select('#', rawptr(obj, 2))"), "0");
}

// Covers the three outcomes of require: a built-in module, a script that has already published its
// table, and a name that is not found.
TEST_F(ScriptingScriptTest, RequireBuiltInModulesAndScripts) {
    ScriptContext context;
    // Requiring math also sets the global of that name, and a repeated require hands back the same
    // table rather than opening the library again.
    EXPECT_EQ(context.eval("local m = require('math'); return m == math and m == require('math')"), "true");
    EXPECT_EQ(context.eval("return require('string') == string"), "true");
    // Unrequire has to undo both traces of the module, the global and the package.loaded entry; if
    // the latter stayed, the next require would find the old table.
    EXPECT_EQ(context.eval("unrequire('math'); return tostring(math) .. tostring(package.loaded.math)"), "nilnil");
    // The directory and the .lua ending do not count: the path resolves to the built-in math. This
    // also shows that the module can be required again after unrequire.
    EXPECT_EQ(context.eval("return require('scripts/lib/math.lua').floor(2.5)"), "2");

    // A second script's chunk publishes its table; the first one requires it by file name.
    PScript helper;
    SetChunk(helper, "package.loaded.helper = { twice = function(x) return 2 * x end }", "helper.lua");
    // The helper is loaded into the state of the existing context, not one of its own, since
    // package.loaded is kept per state. Its table exists only after RunScriptForRequire has run
    // the chunk.
    ASSERT_TRUE(PScripting::LoadScriptChunk(context.state(), &helper));
    ASSERT_EQ(PScripting::RunScriptForRequire(context.state()), PE_NOERR);
    EXPECT_EQ(context.eval("return require('scripts/helper.lua').twice(21)"), "42");

    output.take();
    // A missing module is no Lua error: the script carries on with nil and a warning is printed.
    // An argument that cannot be read as a string, like the table below, does raise one.
    EXPECT_EQ(context.eval("return tostring(require('scripts/missing.lua'))"), "nil");
    EXPECT_EQ(output.take(), "WARNING: Unable to find module: scripts/missing.lua. \n");
    EXPECT_NE(context.eval("require({})").find("string expected"), std::string::npos);
}

TEST_F(ScriptingScriptTest, DeepRequireIsRefused) {
    ScriptContext context;
    // Register "recursive" as a built-in module whose opener requires it again.
    PScripting::RegisterScriptModule("recursive", [](lua_State* s) -> int {
        lua_getglobal(s, "require");
        lua_pushstring(s, "recursive");
        lua_call(s, 1, 1);
        // The innermost require is refused and yields nil, so that opener makes the table. Every
        // opener further out receives the table from its own call and passes it on, which is why
        // the outermost require still returns a table.
        if (lua_isnil(s, -1)) lua_newtable(s);
        return 1;
    });
    output.take();
    EXPECT_EQ(context.eval("return type(require('recursive'))"), "table");
    EXPECT_NE(output.take().find("WARNING: Potential recursive require for module: <recursive>. Aborting require.\n"),
              std::string::npos);
    // The refusal is over once the requires it unwound have returned.
    EXPECT_EQ(context.eval("return require('string') == string"), "true");
    EXPECT_EQ(output.take(), "");
}

// Entry points are indices into the sorted name list, so fail is 0 and grow is 1 although grow is
// defined first. The own context was created from the script and has its functions already; the
// fresh one is created without a script and is given it with each call.
TEST_F(ScriptingScriptTest, EntryPointsInFreshAndOwnContexts) {
    PTestThing thing;
    PScript script;
    SetChunk(script, "function grow(o) o.m_int = o.m_int + 5 end\nfunction fail(o) error('bad') end", "entry.lua");
    lua_State* own = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(script.m_functionNames.getCount(), 2u);  // fail, grow
    // Grow adds 5 to the object itself through the pushed pointer, so m_int goes from 0 to 5 here
    // and from 5 to 10 in the fresh context further down.
    EXPECT_EQ(PScripting::ExecuteInOwnContext(own, &script, BaseOf(&thing), GetTypeDescriptor<PTestThing>(), 1),
              PE_NOERR);
    EXPECT_EQ(thing.m_int, 5);
    output.take();
    PScripting::ExecuteInOwnContext(own, &script, BaseOf(&thing), GetTypeDescriptor<PTestThing>(), 0);
    EXPECT_EQ(output.take(), "execute: lua_pcall failed - error code: 2\n[string \"entry.lua\"]:2: bad (entry.lua)\n");
    // A negative index names no function: refused as in a fresh context, nothing runs.
    for (const int32_t index : {-1, -2, std::numeric_limits<int32_t>::min()}) {
        EXPECT_EQ(PScripting::ExecuteInOwnContext(own, &script, BaseOf(&thing), GetTypeDescriptor<PTestThing>(), index),
                  PE_NOERR);
        EXPECT_EQ(output.take(), "execute: no valid script entryPoint set (entry.lua)\n") << index;
    }
    EXPECT_EQ(thing.m_int, 5);
    PScripting::DestroyScriptContext(own);

    lua_State* fresh = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    // Index 1 still means grow, because the name list belongs to the script and outlives the
    // context that filled it.
    EXPECT_EQ(PScripting::ExecuteInFreshContext(fresh, &script, BaseOf(&thing), GetTypeDescriptor<PTestThing>(), 1),
              PE_NOERR);
    EXPECT_EQ(thing.m_int, 10);
    output.take();
    PScripting::ExecuteInFreshContext(fresh, &script, BaseOf(&thing), GetTypeDescriptor<PTestThing>(), 0);
    // The same failure as in the own context, but this message does not end with the source name
    // in brackets.
    EXPECT_EQ(output.take(), "execute: lua_pcall failed - error code: 2\n[string \"entry.lua\"]:2: bad\n");
    PScripting::ExecuteInFreshContext(fresh, &script, nullptr, GetTypeDescriptor<PTestThing>(), -1);
    EXPECT_EQ(output.take(), "execute: no valid script entryPoint set (entry.lua)\n");
    // Missing pieces have codes of their own: no script gives PE_INSUFFICIENT_INFO, no state
    // PE_NULL_POINTER, and a script without a chunk PE_UNKNOWN_ERROR.
    EXPECT_EQ(PScripting::ExecuteInFreshContext(fresh, nullptr, nullptr, nullptr, 0), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(PScripting::ExecuteInFreshContext(nullptr, &script, nullptr, nullptr, 0), PE_NULL_POINTER);
    PScript empty;
    EXPECT_EQ(PScripting::ExecuteInFreshContext(fresh, &empty, nullptr, nullptr, 0), PE_UNKNOWN_ERROR);
    PScripting::DestroyScriptContext(fresh);
}

TEST_F(ScriptingScriptTest, ScriptCopiesOwnTheirChunkAndNames) {
    PScript script;
    SetChunk(script, "function f() end", "copy.lua");
    // No context is created here, so nothing collects the names and one is added by hand.
    script.m_functionNames.append(PString("f"));
    script.m_executionInterval = 4;
    PScript copy;
    copy = script;
    // Different buffers of equal length show a deep copy. With a shared buffer, changing or
    // destroying one script would affect the other.
    EXPECT_NE(copy.m_scriptChunk.getData(), script.m_scriptChunk.getData());
    EXPECT_EQ(copy.m_scriptChunk.getCount(), script.m_scriptChunk.getCount());
    EXPECT_STREQ(copy.m_functionNames[0].text(), "f");
    EXPECT_EQ(copy.m_executionInterval, 4u);
}

}  // namespace
}  // namespace scriptingtest
