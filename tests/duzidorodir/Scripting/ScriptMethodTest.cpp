// Methods written in Lua: joining a class after a load, calls from scripts
// and from engine code, and values copied between two contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Scripting/ZodivScriptingMethod.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingUtility.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "ScriptingTestSupport.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"

namespace scriptingtest {

using namespace Zodiv;
using PScripting::PClassCallableMethodScript;
using PScripting::PScheduler;
using PScripting::PScript;

// The class that the Lua methods in these tests join. Its own compiled method already holds a name
// that one of the loaded methods also asks for, and m_value gives a script that runs as an entry
// point somewhere to leave its result.
struct PMethodHost : PBase {
    ZODIV_CLASS(PMethodHost);
    int32_t compiled() { return 7; }
    int32_t m_value = 0;
};

ZODIV_CONCRETE_CLASS(PMethodHost, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_SCRIPT_METHOD(compiled);
}

namespace {

// The object comes in as the first parameter, so host:twice(21) runs twice with x = 21. count
// reports how many values reached it, nils included, which makes lost or surplus arguments
// visible. callTwice goes back through the reflected method on its host, not straight to the Lua
// function twice.
const char* const kMethods =
    "function twice(self, x) return x * 2 end\n"
    "function count(...) return select('#', ...) end\n"
    "function mix(self, a, b, flag) if flag then return a + b end return a - b end\n"
    "function other(self, thing) return thing end\n"
    "function isNil(self, x) return x == nil end\n"
    "function callTwice(host) host.m_value = host:twice(21) end\n";

// Stores the chunk without its terminating zero, then makes a context from the script and drops
// it, so a chunk that cannot give one is reported here and not at some later call. The return type
// must be void, because ASSERT_NE leaves the function with a plain return; it leaves only this
// function, and the caller carries on.
void SetChunk(PScript& script, const char* chunk) {
    const uint32_t size = static_cast<uint32_t>(std::strlen(chunk));
    script.m_scriptChunk.resize(size);
    std::memcpy(script.m_scriptChunk.getData(), chunk, size);
    script.m_sourceName.assign("methods.lua");
    lua_State* state = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::DestroyScriptContext(state);
}

// The name is what callers look up on the class, and the entry point is the Lua function that
// runs. The two are kept apart because several rows pair a name with a function of another name.
struct MethodSpec {
    const char* m_name;
    const char* m_entryPoint;
    uint32_t m_flags;
};

// Builds one method per row of kSpecs in raw storage, hands the storage to an instance list and
// lets the class's postLoad join them to PMethodHost. Each test therefore starts with the methods
// already fixed up, and deleting the list is what takes them out again.
class ScriptMethodTest : public ::testing::Test {
protected:
    // Sizes the specs, the storage and the list together. A new row needs this raised; raised
    // without a row, the last spec would have null names, which SetUp would assign.
    static constexpr uint32_t kCount = 7;
    // The position of a row is the index the tests pass to methodAt, so rows cannot be reordered
    // freely. Order also decides who gets a name: of the two rows named twice, the first one wins.
    static constexpr MethodSpec kSpecs[kCount] = {
        {"twice", "twice", PCLASSMEMBER_VARARGS},
        {"twice", "count", PCLASSMEMBER_VARARGS},  // the name is taken: stays out
        {"compiled", "count", PCLASSMEMBER_VARARGS},
        {"noArguments", "count", 0},  // no stack values at all reach it
        {"missing", "nothere", PCLASSMEMBER_VARARGS},
        {"mix", "mix", PCLASSMEMBER_VARARGS},
        {"other", "other", PCLASSMEMBER_VARARGS},
    };

    void SetUp() override {
        StartReflection();
        module.initialize();
        // Comes before the fix-up, so that the compiled method is in the class when the loaded
        // method of the same name tries to join.
        host()->registerMembers();
        SetChunk(script, kMethods);
        // Loaded objects start as the file gives them; the fix-up does the rest.
        for (uint32_t i = 0; i < kCount; ++i) {
            // Placement new puts the object into the fixture's own bytes. Nothing may delete these
            // methods one by one; the list that is given the storage ends their lives.
            PClassCallableMethodScript* method = new (methodAt(i)) PClassCallableMethodScript();
            method->m_classDescriptor = host();
            method->m_flags = kSpecs[i].m_flags;
            method->m_nameAsString.assign(kSpecs[i].m_name);
            method->m_entryPoint.assign(kSpecs[i].m_entryPoint);
            method->m_script = &script;
        }
        list = new PInstanceList(methodClass(), nullptr);
        ASSERT_TRUE(list->setStorage(kCount, sizeof(storage), storage));
        // A name that is already taken is no failure: the call still reports PE_NOERR with two
        // such rows in the list, and those methods are simply left unlinked.
        ASSERT_EQ(methodClass()->postLoad(list), PE_NOERR);
        output.take();  // a test class registered late says so once
    }
    // The list goes before module.terminate(), so the methods leave their class while the module
    // is still up. A test that deleted the list itself has set it to null, and deleting null does
    // nothing.
    void TearDown() override {
        delete list;  // destroys the methods, which leave the class
        // The scheduler a test sets here is a local of that test and is gone by now. Without the
        // reset its address would stay registered into the next test.
        PScripting::SetScriptMethodScheduler(nullptr);
        module.terminate();
    }

    static PClassDescriptor* host() { return GetTypeDescriptor<PMethodHost>(); }
    static PClassDescriptor* methodClass() { return GetTypeDescriptor<PClassCallableMethodScript>(); }
    // Valid for i below kCount, and only between the placement new in SetUp and the deletion of
    // the list.
    PClassCallableMethodScript* methodAt(uint32_t i) {
        return reinterpret_cast<PClassCallableMethodScript*>(storage + i * sizeof(PClassCallableMethodScript));
    }

    PScripting::PUtilityScripting module;
    testsupport::CapturedOutput output;
    PScript script;
    // Plain bytes, so no method is constructed with the fixture itself; the alignment is what
    // allows objects to be built in them.
    alignas(8) uint8_t storage[kCount * sizeof(PClassCallableMethodScript)];
    PInstanceList* list = nullptr;
};

TEST_F(ScriptMethodTest, LoadedMethodsJoinTheirClassUnlessTheNameIsTaken) {
    EXPECT_EQ(host()->findMethod("twice"), methodAt(0));
    // The cast selects the method's list link. An unlinked one shows that the refused method was
    // not added to the class's list at all, rather than added and hidden behind the first.
    EXPECT_FALSE(static_cast<PSimpleDoubleListElement<PClassMember>*>(methodAt(1))->isLinked());
    EXPECT_NE(host()->findMethod("compiled"), methodAt(2));
    EXPECT_FALSE(static_cast<PSimpleDoubleListElement<PClassMember>*>(methodAt(2))->isLinked());
    EXPECT_EQ(host()->findMethod("noArguments"), methodAt(3));
    EXPECT_STREQ(methodAt(0)->getName(), "twice");
    // After the fix-up the method points into itself and its embedded caller points back, so its
    // bytes cannot simply be moved to another address.
    EXPECT_EQ(methodAt(0)->m_caller, &methodAt(0)->m_embeddedCaller);
    EXPECT_EQ(methodAt(0)->m_embeddedCaller.m_method, methodAt(0));

    delete list;
    // Keeps TearDown from deleting the list a second time.
    list = nullptr;
    EXPECT_EQ(host()->findMethod("twice"), nullptr);
    EXPECT_EQ(host()->findMethod("mix"), nullptr);
    // The compiled method's record does not belong to the list, so it outlives the loaded ones,
    // including the one that wanted its name.
    EXPECT_NE(host()->findMethod("compiled"), nullptr);
}

TEST_F(ScriptMethodTest, ScriptsCallThemInTheirOwnState) {
    ScriptContext context;
    PMethodHost object;
    context.setGlobalObject("host", &object, host());
    EXPECT_EQ(context.eval("return host:twice(21)"), "42");
    // Counts the results instead of reading them: exactly one value comes back, with no leftovers
    // from the stack.
    EXPECT_EQ(context.eval("return select('#', host:twice(1))"), "1");
    // The entry point is count, yet it reports 0: without the varargs flag neither the object nor
    // 1, 2, 3 is handed over.
    EXPECT_EQ(context.eval("return host:noArguments(1, 2, 3)"), "0");
    // An entry point the chunk does not define gives no results, not even a nil, and raises no
    // error. The empty output at the end shows that it prints nothing either.
    EXPECT_EQ(context.eval("return select('#', host:missing())"), "0");
    EXPECT_EQ(context.eval("return host:compiled()"), "7");
    // The chunk ran in the caller's state and defined its functions there.
    EXPECT_EQ(context.eval("return type(mix)"), "function");
    EXPECT_EQ(output.take(), "");
}

TEST_F(ScriptMethodTest, AnEntryPointCallsOneInAPooledContext) {
    PScheduler scheduler;
    ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
    ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
    PMethodHost object;
    // The object is handed to callTwice as its host parameter, so 21 is doubled by the Lua method
    // and 42 is written back into this very object.
    ASSERT_EQ(scheduler.scheduleScript(&script, BaseOf(&object), host(), "callTwice", nullptr), PE_NOERR);
    ASSERT_EQ(scheduler.executePending(scheduler.getPendingList()), PE_NOERR);
    EXPECT_EQ(object.m_value, 42);
    // The context that ran the script has to be back in the pool, or repeated calls would use the
    // pool up.
    EXPECT_EQ(scheduler.getPooledContextsInUse(), 0u);
    EXPECT_EQ(output.take(), "");
}

TEST_F(ScriptMethodTest, EngineCodeCallsThemWithAVariableArgumentList) {
    PMethodHost object;
    // One type per argument, ended by null. The list is the only guide to reading the variable
    // arguments: the float is passed as a double and the bool as an int, as C++ promotes them, so
    // a list that disagrees with the call would read the wrong bytes.
    PType* const numbers[] = {GetTypeDescriptor<int32_t>(), GetTypeDescriptor<float>(), GetTypeDescriptor<bool>(),
                              nullptr};
    // Carries the argument types in and the returned value out. A completed call sets the type
    // list to null, which is why the struct is filled again before each further call.
    PCallResult result = {numbers, 0};
    // No scheduler has a pooled context free: nothing runs.
    EXPECT_FALSE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "mix", GetTypeDescriptor<float>(),
                                                    &result, 5, 2.5, 1));
    // The refused call left the type list in place, so the same struct serves for the next
    // attempt.
    EXPECT_EQ(result.m_argumentTypes, numbers);

    PScheduler scheduler;
    ASSERT_EQ(scheduler.addPooledContext(512 * 1024), PE_NOERR);
    PScripting::SetScriptMethodScheduler(&scheduler);
    ASSERT_TRUE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "mix", GetTypeDescriptor<float>(),
                                                   &result, 5, 2.5, 1));
    EXPECT_EQ(result.m_argumentTypes, nullptr);
    float sum;
    // The float's bits lie at the start of m_value, so they are copied out; a cast would convert
    // the number instead. With the flag set, mix gives 5 + 2.5 = 7.5.
    std::memcpy(&sum, &result.m_value, sizeof(sum));
    EXPECT_EQ(sum, 7.5f);

    result = {numbers, 0};
    // With the flag 0, mix subtracts: 5 - 2.0 = 3, returned through the integer type this time.
    ASSERT_TRUE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "mix", GetTypeDescriptor<int32_t>(),
                                                   &result, 5, 2.0, 0));
    EXPECT_EQ(static_cast<int32_t>(result.m_value), 3);

    // The lowest bit of the type's address marks the argument as a pointer to that type. The bit
    // is free because descriptors are aligned, so their real addresses are even.
    PType* const pointer[] = {
        reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<PBase>()) | 1), nullptr};
    PMethodHost thing;
    result = {pointer, 0};
    ASSERT_TRUE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "other", GetTypeDescriptor<PBase>(),
                                                   &result, BaseOf(&thing)));
    EXPECT_EQ(reinterpret_cast<void*>(result.m_value), BaseOf(&thing));

    // A type that cannot cross arrives as nil, with a warning.
    PType* const vector[] = {GetTypeDescriptor<Vectormath::Scalar::Aos::Vector3>(), nullptr};
    result = {vector, 0};
    // No value is passed for the vector. The call still goes through and counts as a success, with
    // only the warning to tell that the argument was dropped.
    ASSERT_TRUE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "other", GetTypeDescriptor<bool>(),
                                                   &result));
    EXPECT_EQ(output.take(), "Unable to copy argument 1 from varargs list to context\n");
    // An unknown result type is refused after the call.
    result = {numbers, 0};
    EXPECT_FALSE(PScripting::CallMethodWithArguments(BaseOf(&object), host(), "mix", GetTypeDescriptor<PScript>(),
                                                    &result, 1, 1.0, 1));
    EXPECT_EQ(output.take(), "Unable to get return value context\n");
    // Checked last, so that it covers the call with the refused result as well: that path has to
    // give its context back too.
    EXPECT_EQ(scheduler.getPooledContextsInUse(), 0u);
}

// Methods read from a cluster file come alive linked nowhere and owning no
// name, whatever their bytes held: a cluster dropped before its finish (a
// failed resource step, an unfinished package let go) destroys them cleanly,
// and a finished one takes them out of their class again.
TEST_F(ScriptMethodTest, LoadedMethodsDieCleanlyBeforeAndAfterTheirFinish) {
    // Static, so it outlives every cluster made in the test.
    static PSerialization::PUtilitySerialization s_serialization;
    ASSERT_EQ(s_serialization.initialize(), PE_NOERR);
    PClassDescriptor* record = methodClass();
    record->ensureImagesBuilt();
    const char* const names[2] = {"loadedTwice", "loadedMix"};
    const char* const entryPoints[2] = {"twice", "mix"};
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        // As a damaged or foreign file may hold them: links of no list, a name it would own.
        std::vector<uint64_t> bytes(2 * record->m_size / 8 + 1, 0xA5A5A5A5A5A5A5A5ull);
        // Members are addressed from an object's base, which need not be the start of its block.
        // Later records follow at steps of m_size.
        uint8_t* first = reinterpret_cast<uint8_t*>(bytes.data()) + record->m_offsetToBaseInAllocatedBlock;
        // The owned-name flag claims a name pointer that is still made of fill bytes. Destroying a
        // method that trusted both would free an address nobody allocated.
        const uint32_t flags = PCLASSMEMBER_OWNED_NAME | PCLASSMEMBER_VARARGS;
        for (uint32_t i = 0; i < 2; ++i) {
            uint8_t* base = first + i * record->m_size;
            std::memcpy(record->findDataMember("m_flags")->addressIn(base), &flags, 4);
            // These methods get no script; they are loaded, listed and destroyed, but not called.
            std::memset(record->findDataMember("m_script")->addressIn(base), 0, 8);
        }
        zodivtools::PClusterWriter writer;
        const uint32_t list = writer.addInstanceList(record, first, 2);
        for (uint32_t i = 0; i < 2; ++i) {
            // The length counts the terminating zero, so loadedTwice takes 12 characters.
            const uint32_t name = uint32_t(std::strlen(names[i]) + 1);
            const uint32_t entry = uint32_t(std::strlen(entryPoints[i]) + 1);
            ASSERT_EQ(writer.addArray(list, i, "m_nameAsString.m_buffer", names[i], name, name), PE_NOERR);
            ASSERT_EQ(writer.addArray(list, i, "m_entryPoint.m_buffer", entryPoints[i], entry, entry), PE_NOERR);
            ASSERT_EQ(writer.addUserFixupPointer(list, i, "m_classDescriptor", host()), PE_NOERR);
        }
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        auto cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR) << output.take();
        stream.close();
        if (finished) {
            // Only finishing joins the methods to the class. The first round skips it and goes
            // straight to destruction.
            ASSERT_EQ(PCluster::finish(cluster.get()), PE_NOERR);
            EXPECT_NE(host()->findMethod("loadedTwice"), nullptr);
            EXPECT_NE(host()->findMethod("loadedMix"), nullptr);
        }
        // Destroys the cluster at a chosen point, so that the class can be searched afterwards.
        // Both rounds must end with neither name found.
        cluster.reset();
        EXPECT_EQ(host()->findMethod("loadedTwice"), nullptr);
        EXPECT_EQ(host()->findMethod("loadedMix"), nullptr);
    }
    output.take();
}

// A finished cluster absorbed into an unfinished one (scripts can do so) is
// finished again with it: its methods stay listed once in their class, the
// list stays a ring whose links agree, and teardown takes them out again.
TEST_F(ScriptMethodTest, AMethodFinishedTwiceStaysListedOnce) {
    static PSerialization::PUtilitySerialization s_serialization;
    ASSERT_EQ(s_serialization.initialize(), PE_NOERR);
    PClassDescriptor* record = methodClass();
    record->ensureImagesBuilt();
    // A cluster of one method of the host, loaded and not yet finished.
    auto load = [&](const std::string& name) {
        std::vector<uint64_t> bytes(record->m_size / 8 + 1, 0);
        uint8_t* first = reinterpret_cast<uint8_t*>(bytes.data()) + record->m_offsetToBaseInAllocatedBlock;
        const uint32_t flags = PCLASSMEMBER_VARARGS;
        std::memcpy(record->findDataMember("m_flags")->addressIn(first), &flags, 4);
        zodivtools::PClusterWriter writer;
        const uint32_t list = writer.addInstanceList(record, first, 1);
        const uint32_t length = uint32_t(name.size() + 1);
        auto cluster = std::make_unique<PCluster>();
        EXPECT_EQ(writer.addArray(list, 0, "m_nameAsString.m_buffer", name.c_str(), length, length), PE_NOERR);
        // The 6 is the five letters of twice and the terminating zero.
        EXPECT_EQ(writer.addArray(list, 0, "m_entryPoint.m_buffer", "twice", 6, 6), PE_NOERR);
        EXPECT_EQ(writer.addUserFixupPointer(list, 0, "m_classDescriptor", host()), PE_NOERR);
        std::vector<uint8_t> file;
        EXPECT_EQ(writer.write(file), PE_NOERR);
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        EXPECT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR) << output.take();
        stream.close();
        return cluster;
    };
    std::unique_ptr<PCluster> inner = load("absorbedTwice");
    ASSERT_EQ(PCluster::finish(inner.get()), PE_NOERR);
    PClassMethod* method = host()->findMethod("absorbedTwice");
    ASSERT_NE(method, nullptr);

    std::unique_ptr<PCluster> outer = load("outerMethod");
    // From here on, finishing outer also runs over the method that inner had already finished.
    outer->absorb(inner.get());
    ASSERT_EQ(PCluster::finish(outer.get()), PE_NOERR);
    // Walked by hand, with a bound: a broken ring would never end.
    PSimpleDoubleListElement<PClassMember>* head = host()->m_methods.head();
    uint32_t listed = 0, steps = 0;
    // The ring has a head that is no method, so the walk starts after it and ends on reaching it
    // again. The bound turns an endless walk into a failed check.
    for (PSimpleDoubleListElement<PClassMember>* link = head->m_next; link != head && steps < 1000;
         link = link->m_next, ++steps) {
        // Each link's successor must point back at it. A second insertion of a linked element
        // would break this on one side.
        ASSERT_EQ(link->m_next->m_prev, link) << "the ring's links disagree";
        if (link == static_cast<PSimpleDoubleListElement<PClassMember>*>(method)) ++listed;
    }
    ASSERT_LT(steps, 1000u) << "the method list does not end";
    EXPECT_EQ(listed, 1u);
    EXPECT_EQ(host()->findMethod("absent"), nullptr);
    EXPECT_EQ(host()->findMethod("absorbedTwice"), method);
    EXPECT_NE(host()->findMethod("outerMethod"), nullptr);

    outer.reset();
    inner.reset();
    // Searched only after both clusters are gone, so neither of them may leave a link in the class
    // to a destroyed method.
    EXPECT_EQ(host()->findMethod("absorbedTwice"), nullptr);
    EXPECT_EQ(host()->findMethod("outerMethod"), nullptr);
    EXPECT_NE(host()->findMethod("twice"), nullptr) << "the class's other methods stay";
    output.take();
}

TEST(CopyScriptValuesTest, CopiesWhatCanCrossAndLeavesTheSourceAlone) {
    StartReflection();
    testsupport::CapturedOutput output;
    ScriptContext source, destination;
    lua_State* from = source.state();
    lua_State* to = destination.state();
    PMethodHost object;
    // run leaves the returned values on the stack, six of them with the nil counted. The object
    // pushed next becomes the seventh.
    ASSERT_EQ(source.run("return 1.5, 'text', true, {}, nil, Vector(1, 2, 3, 4)"), "");
    PScripting::PushObject(from, BaseOf(&object), GetTypeDescriptor<PMethodHost>());
    const int top = lua_gettop(from);
    ASSERT_EQ(top, 7);

    // A null state, the same state on both sides and a start index of 0 are each refused with an
    // error code. The destination is still empty when the real copy starts, as its height of 7
    // shows afterwards.
    EXPECT_EQ(PScripting::CopyScriptValues(nullptr, to, 1, 1), PE_NULL_POINTER);
    EXPECT_EQ(PScripting::CopyScriptValues(from, from, 1, 1), PE_INVALID);
    EXPECT_EQ(PScripting::CopyScriptValues(from, to, 0, 1), PE_INVALID);
    ASSERT_EQ(PScripting::CopyScriptValues(from, to, 1, top), PE_NOERR);
    EXPECT_EQ(output.take(), "Unsupported type being copied between script contexts: 'table'\n");
    EXPECT_EQ(lua_gettop(from), top);
    EXPECT_STREQ(lua_tostring(from, 2), "text");
    // The table cannot cross, yet a nil takes its place, so every later value keeps the index it
    // had in the source.
    ASSERT_EQ(lua_gettop(to), top);
    EXPECT_EQ(lua_tonumber(to, 1), 1.5);
    EXPECT_STREQ(lua_tostring(to, 2), "text");
    EXPECT_TRUE(lua_toboolean(to, 3));
    EXPECT_TRUE(lua_isnil(to, 4));  // the table's place
    EXPECT_TRUE(lua_isnil(to, 5));
    const float* vector = PScripting::CheckVector(to, 6);
    ASSERT_NE(vector, nullptr);
    // The destination has a vector of its own and does not point into memory that the other
    // state's collector may free.
    EXPECT_NE(vector, PScripting::CheckVector(from, 6));
    EXPECT_EQ(vector[3], 4.0f);
    const PScripting::PScriptObject* copied = PScripting::CheckZodivObject(to, 7);
    ASSERT_NE(copied, nullptr);
    // For an object only the address and the class cross: both contexts then refer to the same C++
    // object, which has to outlive them both.
    EXPECT_EQ(copied->m_object, BaseOf(&object));
    EXPECT_EQ(copied->m_classDescriptor, GetTypeDescriptor<PMethodHost>());
}

}  // namespace
}  // namespace scriptingtest
