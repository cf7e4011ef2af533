// Compiled script methods called from engine code with a variable argument
// list: what crosses the list, and which results reach the caller.
#include <gtest/gtest.h>

#include <cstring>

#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingUtility.h"
#include "ScriptingTestSupport.h"
#include "TestSupport.h"

namespace scriptingtest {
namespace {

using namespace Zodiv;
using PScripting::PScheduler;
using PScripting::PScript;

PType* Marked(PType* type) { return reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(type) | 1); }

class CallerList : public ::testing::Test {
protected:
    void SetUp() override {
        StartReflection();
        m_output.take();
    }

    // Calls the named method or function; the record starts with a marker list.
    template <class... Arguments>
    bool call(void* object, PClassDescriptor* descriptor, const char* name, PType* resultType, Arguments... arguments) {
        m_result = {m_marker, 0xDEADu};
        return PScripting::CallMethodWithArguments(object, descriptor, name, resultType, &m_result, arguments...);
    }
    template <class... Arguments>
    bool callFunction(PClassDescriptor* descriptor, const char* name, PType* resultType, Arguments... arguments) {
        m_result = {m_marker, 0xDEADu};
        return PScripting::CallFunctionWithArguments(descriptor, name, resultType, &m_result, arguments...);
    }
    template <class V>
    V value() const {
        V v;
        std::memcpy(&v, &m_result.m_value, sizeof(V));
        return v;
    }
    bool delivered() const { return m_result.m_argumentTypes == nullptr; }

    PType* const m_marker[1] = {nullptr};
    PCallResult m_result = {};
    testsupport::CapturedOutput m_output;
};

TEST_F(CallerList, NumbersCrossAndResultsComeOnlyWhenTheirTypeIsAsked) {
    PTestThing thing;
    PClassDescriptor* thingClass = GetTypeDescriptor<PTestThing>();
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "sum", GetTypeDescriptor<int32_t>(), 2, 40));
    EXPECT_TRUE(delivered());
    EXPECT_EQ(value<int32_t>(), 42);

    // A float arrives promoted to double; the call runs even when its result is not wanted.
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "scale", GetTypeDescriptor<int32_t>(), 2.5));
    EXPECT_FALSE(delivered());
    EXPECT_EQ(m_result.m_value, 0xDEADu);
    EXPECT_EQ(thing.m_float, 2.5f);
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "scale", GetTypeDescriptor<float>(), 2.0));
    EXPECT_EQ(value<float>(), 5.0f);

    // Functions need no object; methods do.
    ASSERT_TRUE(callFunction(thingClass, "Twice", GetTypeDescriptor<int32_t>(), 21));
    EXPECT_EQ(value<int32_t>(), 42);
    EXPECT_FALSE(call(nullptr, thingClass, "sum", GetTypeDescriptor<int32_t>(), 1, 2));
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "Twice", GetTypeDescriptor<int32_t>(), 1));  // not a method
    ASSERT_TRUE(callFunction(thingClass, "Greeting", Marked(GetTypeDescriptor<char>()), "you"));
    EXPECT_STREQ(value<const char*>(), "hello");
    // A function that works the stack itself cannot take a list.
    EXPECT_FALSE(callFunction(thingClass, "Count", GetTypeDescriptor<float>()));
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "noSuchMethod", GetTypeDescriptor<int32_t>()));
    EXPECT_EQ(m_output.take(), "");
}

TEST_F(CallerList, ObjectsCrossByBaseAddressAndValuesDoNot) {
    PTestThing thing;  // its base address is not its start
    PClassDescriptor* thingClass = GetTypeDescriptor<PTestThing>();
    PTestInner other;
    other.m_value = 9;
    thing.m_link = &other;
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "isLinked", GetTypeDescriptor<bool>(), BaseOf(&other)));
    EXPECT_TRUE(value<bool>());
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "isLinked", GetTypeDescriptor<bool>(), nullptr));
    EXPECT_FALSE(value<bool>());

    // A reference needs an object; a void call delivers when nothing is asked.
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "adopt", nullptr, BaseOf(&other)));
    EXPECT_EQ(thing.m_inner.m_value, 9);
    thing.m_inner.m_value = 1;
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "adopt", nullptr, nullptr));
    EXPECT_EQ(thing.m_inner.m_value, 1);

    // An object result comes as its base address, to a class it is one of.
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "inner", GetTypeDescriptor<PBase>()));
    EXPECT_EQ(value<void*>(), BaseOf(&thing.m_inner));
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "inner", Marked(GetTypeDescriptor<PTestInner>())));
    EXPECT_EQ(value<void*>(), BaseOf(&thing.m_inner));
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "inner", GetTypeDescriptor<PTestThing>()));

    // A vector cannot cross: it takes no slot and arrives zeroed.
    thing.m_position = Vectormath::Scalar::Aos::Vector3(1, 2, 3);
    ASSERT_TRUE(call(BaseOf(&thing), thingClass, "moveTo", nullptr));
    EXPECT_EQ(m_output.take(), "Returning default instance since objects cannot be passed via varargs.\n");
    EXPECT_EQ(thing.m_position.getX(), 0.0f);
    EXPECT_EQ(thing.m_position.getZ(), 0.0f);
    EXPECT_FALSE(call(BaseOf(&thing), thingClass, "moveTo", GetTypeDescriptor<bool>()));  // runs, delivers nothing
    m_output.take();
}

const char* const kEntries = "function tick(o) end\nfunction tock(o) end\n";

TEST_F(CallerList, TheSchedulerAndAsyncResultsAnswerEngineCode) {
    PScripting::PUtilityScripting module;
    module.initialize();
    PScript script;
    const uint32_t size = static_cast<uint32_t>(std::strlen(kEntries));
    script.m_scriptChunk.resize(size);
    std::memcpy(script.m_scriptChunk.getData(), kEntries, size);
    lua_State* loaded = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(loaded, nullptr);
    PScripting::DestroyScriptContext(loaded);
    PScheduler scheduler;
    PClassDescriptor* schedulerClass = GetTypeDescriptor<PScheduler>();
    PType* const resultType = GetTypeDescriptor<uint32_t>();

    // "addScript" gets the script, name and interval; the object cannot cross.
    ASSERT_TRUE(call(BaseOf(&scheduler), schedulerClass, "addScript", resultType, BaseOf(&script), "tick", 4));
    EXPECT_EQ(value<PResult>(), PE_NOERR);
    EXPECT_EQ(m_output.take(), "Returning default instance since objects cannot be passed via varargs.\n");
    EXPECT_TRUE(scheduler.isScriptScheduled(&script, nullptr, "tick"));
    ASSERT_TRUE(call(BaseOf(&scheduler), schedulerClass, "addScript", resultType, BaseOf(&script), "nope", 1));
    EXPECT_EQ(value<PResult>(), PE_NOT_FOUND);
    m_output.take();
    // Asked for something else, the call runs but answers nothing.
    EXPECT_FALSE(call(BaseOf(&scheduler), schedulerClass, "addScript", GetTypeDescriptor<float>(), BaseOf(&script),
                      "tock", 1));
    EXPECT_TRUE(scheduler.isScriptScheduled(&script, nullptr, "tock"));
    m_output.take();
    ASSERT_TRUE(call(BaseOf(&scheduler), schedulerClass, "removeScript", resultType, BaseOf(&script), nullptr, ""));
    EXPECT_EQ(value<PResult>(), PE_NOERR);
    EXPECT_FALSE(scheduler.isScriptScheduled(&script, nullptr, nullptr));
    EXPECT_FALSE(call(BaseOf(&scheduler), schedulerClass, "removeScript", resultType, nullptr, nullptr, "tick"));

    // Outside a run there is no current scheduler or script: null, when a pointer to it is asked.
    ASSERT_TRUE(callFunction(schedulerClass, "GetCurrentScript", GetTypeDescriptor<PScript>()));
    EXPECT_EQ(value<void*>(), nullptr);
    ASSERT_TRUE(callFunction(schedulerClass, "GetCurrentScheduler", GetTypeDescriptor<PScheduler>()));
    EXPECT_EQ(value<void*>(), nullptr);
    EXPECT_FALSE(callFunction(schedulerClass, "GetCurrentScript", GetTypeDescriptor<PScheduler>()));

    // "getAsyncResult" processes the header and hands over its object.
    PScripting::PAsyncProcessHeader header;
    static PTestInner s_answer;
    header.m_process = [](PScripting::PAsyncProcessHeader* h) -> PResult {
        h->m_resultObject = static_cast<PBase*>(&s_answer);
        h->m_resultClassDescriptor = GetTypeDescriptor<PTestInner>();
        return PE_NOERR;
    };
    PClassDescriptor* headerClass = GetTypeDescriptor<PScripting::PAsyncProcessHeader>();
    ASSERT_TRUE(call(BaseOf(&header), headerClass, "getAsyncResult", GetTypeDescriptor<PBase>()));
    EXPECT_EQ(value<void*>(), static_cast<void*>(static_cast<PBase*>(&s_answer)));
    EXPECT_FALSE(call(BaseOf(&header), headerClass, "getAsyncResult", GetTypeDescriptor<PTestThing>()));
    module.terminate();
}

}  // namespace
}  // namespace scriptingtest
