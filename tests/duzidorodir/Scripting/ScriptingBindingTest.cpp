// Reflected objects in real Lua chunks: members, methods, functions, errors.
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptingTestSupport.h"
#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivNamespace.h"

namespace scriptingtest {
namespace {

using namespace Zodiv;

// Binds a fresh PTestThing to the global obj in a fresh context. GoogleTest builds a new fixture
// for every test, so assignments made in one test do not reach the next, while several chunks
// within one test do see each other's changes.
class ScriptingBindingTest : public ::testing::Test {
protected:
    void SetUp() override { context.setGlobalObject("obj", BaseOf(&thing), GetTypeDescriptor<PTestThing>()); }

    // Gives the chunk's result as text. A raised error comes back as text too, starting with
    // "error: ", so a failing chunk shows up as a mismatch and does not stop the test.
    std::string eval(const char* chunk) { return context.eval(chunk); }

    ScriptContext context;
    PTestThing thing;
};

// Each chunk writes a member and reads it back, so a result reflects both conversions. Integers
// too wide for a member keep their low bits: 300 - 256 = 44, 257 - 256 = 1, 70000 - 65536 = 4464,
// and -1 becomes 65535.
TEST_F(ScriptingBindingTest, BasicMembersRoundTripWithTheirConversions) {
    struct Case {
        const char* chunk;
        const char* result;
    } const cases[] = {
        {"obj.m_flag = 1; return obj.m_flag", "true"},
        {"obj.m_flag = nil; return obj.m_flag", "false"},
        {"obj.m_char = 300; return obj.m_char", "44"},        // low 8 bits
        {"obj.m_byte = 257; return obj.m_byte", "1"},
        {"obj.m_short = 70000; return obj.m_short", "4464"},
        {"obj.m_ushort = -1; return obj.m_ushort", "65535"},
        {"obj.m_int = -7.9; return obj.m_int", "-7"},         // truncated toward zero
        {"obj.m_uint = 16777217; return obj.m_uint", "16777216"},  // exact only up to 2^24
        {"obj.m_float = 0.1; return obj.m_float", "0.10000000149012"},
        {"obj.m_double = 0.1; return obj.m_double", "0.10000000149012"},
        {"obj.m_long = -123456; return obj.m_long", "-123456"},
        {"obj.m_ulong = 77; return obj.m_ulong", "77"},
        {"obj.m_wide = 5; return obj.m_wide", "5"},
        {"obj.m_int = 'x'; return obj.m_int", "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.chunk), c.result) << c.chunk;
    EXPECT_EQ(thing.m_char, 44);
    // The write kept 16777217 exactly. Only reading it back into the script went through a float,
    // which rounds it to 16777216.
    EXPECT_EQ(thing.m_uint, 16777217u);
    EXPECT_EQ(thing.m_float, 0.1f);
    // The double member holds the float nearest to 0.1 widened to double, so writing already loses
    // the extra digits.
    EXPECT_EQ(thing.m_double, double(0.1f));
    // The 64-bit value is held as two halves; a small number must fill the low one and clear the
    // high one.
    EXPECT_EQ(thing.m_wide.m_low, 5u);
    EXPECT_EQ(thing.m_wide.m_high, 0u);
}

TEST_F(ScriptingBindingTest, NestedObjectsPointersAndArrays) {
    // The embedded object itself crosses, not a copy.
    EXPECT_EQ(eval("obj.m_inner.m_value = 9; return obj.m_inner.m_value"), "9");
    EXPECT_EQ(thing.m_inner.m_value, 9);

    EXPECT_EQ(eval("return obj.m_link"), "nil");
    // Assigning an object to a pointer member stores its address: the link then leads to the
    // embedded object of the same thing.
    EXPECT_EQ(eval("obj.m_link = obj.m_inner; return obj.m_link.m_value"), "9");
    EXPECT_EQ(thing.m_link, &thing.m_inner);
    EXPECT_EQ(eval("obj.m_link = nil; return obj.m_link"), "nil");
    EXPECT_EQ(thing.m_link, nullptr);

    // Assigning an object to an embedded member copies it.
    PTestInner other;
    other.m_value = 31;
    context.setGlobalObject("other", BaseOf(&other), GetTypeDescriptor<PTestInner>());
    // The source is changed to 1 after the assignment, and the member still reads 31, so no link
    // to the source remains.
    EXPECT_EQ(eval("obj.m_inner = other; other.m_value = 1; return obj.m_inner.m_value"), "31");

    // Reading gives a Lua table with one entry per element, counted from 1: its length is 3 and
    // the elements join up as 123.
    EXPECT_EQ(eval("local a = obj.m_array; return #a .. ':' .. a[1] .. a[2] .. a[3]"), "3:123");
    // Surplus entries are ignored, missing ones read as nil.
    EXPECT_EQ(context.run("obj.m_array = {7, 8, 9, 10, 11}"), "");
    EXPECT_EQ(thing.m_array[2], 9.0f);
    // Elements without an entry do not keep their old values: the 8 and 9 from before become 0.
    eval("obj.m_array = {5}");
    EXPECT_EQ(thing.m_array[0], 5.0f);
    EXPECT_EQ(thing.m_array[1], 0.0f);
    EXPECT_EQ(thing.m_array[2], 0.0f);
    eval("obj.m_array = 4");  // not a table: unchanged
    EXPECT_EQ(thing.m_array[0], 5.0f);
}

TEST_F(ScriptingBindingTest, VectorAndMatrixMembersCrossAsScriptValues) {
    // The fourth component given, 9, is not kept: a vector member reads back with w = 0.
    EXPECT_EQ(eval("obj.m_position = Vector(1, 2, 3, 9); local v = obj.m_position; return v.x .. v.y .. v.z .. v.w"),
              "1230");
    EXPECT_EQ(thing.m_position.m_elements[3], 0.0f);
    // A point is the opposite case: it reads back with w = 1 although the script gave 0.
    EXPECT_EQ(eval("obj.m_point = Vector(4, 5, 6, 0); return obj.m_point.w"), "1");
    EXPECT_EQ(thing.m_point.getY(), 5.0f);
    // A value of the wrong kind gives zeros.
    EXPECT_EQ(eval("obj.m_position = 3; return obj.m_position.x"), "0");

    thing.m_rotation = Vectormath::Scalar::Aos::Matrix3::rotationZ(0.5f);
    // A 3x3 matrix crosses as a full 4x4 one. The missing last row reads 0, 0, 0, 1 and the
    // missing fourth column reads 0, which together give 00010.
    EXPECT_EQ(eval("local m = obj.m_rotation; return m[3].x .. m[3].y .. m[3].z .. m[3].w .. m[0].w"), "00010");
    EXPECT_EQ(eval("obj.m_transform = Matrix.Translation(1, 2, 3); return obj.m_transform[3].y"), "2");
    // The translation lies in row 3, elements 12 to 14, so its z is element 3 * 4 + 2 = 14.
    EXPECT_EQ(thing.m_transform.m_elements[14], 3.0f);
}

TEST_F(ScriptingBindingTest, MethodsAndFunctions) {
    thing.m_float = 1.5f;
    // The result and the member both become 1.5 * 2 = 3, so the method worked on the bound object
    // itself.
    EXPECT_EQ(eval("return obj:scale(2)"), "3");
    EXPECT_EQ(thing.m_float, 3.0f);
    // Values beyond the signature are dropped.
    EXPECT_EQ(eval("return obj:sum(2, 3, 99, 100)"), "5");
    // An object returned by a method is the original: writing through it changes the member it
    // came from.
    EXPECT_EQ(eval("obj:inner().m_value = 17; return obj.m_inner.m_value"), "17");
    EXPECT_EQ(eval("return obj:isLinked(nil)"), "true");
    EXPECT_EQ(eval("obj:moveTo(Vector(7, 8, 9)); return obj.m_position.y"), "8");
    // Functions through the object and through the class object.
    EXPECT_EQ(eval("return obj.Twice(21)"), "42");
    EXPECT_EQ(eval("return Zodiv.PTestThing.Twice(4)"), "8");
    EXPECT_EQ(eval("return Zodiv.PTestThing.Greeting('x')"), "hello");
    // A Lua-style function sees every value.
    EXPECT_EQ(eval("return obj.Count(1, 2, 3, 4)"), "4");
    // The reflection's own methods.
    EXPECT_EQ(eval("return Zodiv.PTestSpecialThing:isTypeOf(Zodiv.PTestThing)"), "true");
    EXPECT_EQ(eval("return Zodiv.PTestThing:isTypeOf(Zodiv.PTestSpecialThing)"), "false");
    // Looking the class up by name in the global namespace leads to an object equal to the one the
    // Zodiv table gives.
    EXPECT_EQ(eval("return Zodiv.PNamespace.GetGlobalNamespace():getClassDescriptor('PTestInner') == "
                   "Zodiv.PTestInner"),
              "true");
    // The engine's own script functions.
    EXPECT_EQ(eval("local r = Zodiv.PRandomGenerator.GenerateRandomFloat01(); return r >= 0 and r <= 1"), "true");
    EXPECT_EQ(eval("return type(Zodiv.PTimer.GetTime())"), "number");
}

TEST_F(ScriptingBindingTest, ObjectsAndClassesCompareByObject) {
    PTestSpecialThing special;
    context.setGlobalObject("special", BaseOf(&special), GetTypeDescriptor<PTestSpecialThing>());
    // The same object through a parent's descriptor.
    context.setGlobalObject("asParent", BaseOf(&special), GetTypeDescriptor<PTestThing>());
    // Two separate script values under different classes are equal because they refer to the same
    // C++ object.
    EXPECT_EQ(eval("return special == asParent"), "true");
    EXPECT_EQ(eval("return special == obj"), "false");
    EXPECT_EQ(eval("return Zodiv.GetTypeOf(special) == Zodiv.PTestSpecialThing"), "true");
    // Lookups go by the class a value was handed over with, not by what the object really is. The
    // object does have m_extra, but its parent's class does not list it.
    EXPECT_EQ(eval("return asParent.m_extra"), "error: [string \"return asParent.m_extra\"]:1: Cannot access member "
                                                "or method 'm_extra' from 'PTestThing'");
    // Through the full class both its own member and the inherited one can be reached.
    EXPECT_EQ(eval("return special.m_extra + special.m_inner.m_value"), "7");
}

TEST_F(ScriptingBindingTest, ZodivTableAndEnumerations) {
    // A type that is no class is not offered in the table; it reads nil, just like an unknown
    // name.
    EXPECT_EQ(eval("return Zodiv.float"), "nil");
    EXPECT_EQ(eval("return Zodiv.NoSuchThing"), "nil");
    // The assignment raises no error and has no effect: the name still gives the class.
    EXPECT_EQ(eval("Zodiv.PTestThing = 5; return Zodiv.PTestThing == Zodiv.GetTypeOf(obj)"), "true");
    EXPECT_EQ(eval("return Zodiv.PTestColour.Blue"), "40");
    EXPECT_EQ(eval("return Zodiv.PTestColour.Purple"), "nil");
    // Every read of an enumeration builds another table, so scripts can compare its values but not
    // the tables themselves.
    EXPECT_EQ(eval("return rawequal(Zodiv.PTestColour, Zodiv.PTestColour)"), "false");
}

// Every chunk here must raise an error that names the member and class concerned, or the type that
// was needed. The bare class has nothing registered, which brings the longer message with the hint
// about binding.
TEST_F(ScriptingBindingTest, ErrorsForUnknownNamesAndWrongTypes) {
    PTestBare bare;
    context.setGlobalObject("bare", BaseOf(&bare), GetTypeDescriptor<PTestBare>());
    struct Case {
        const char* chunk;
        const char* message;
    } const cases[] = {
        {"return obj.m_nothing", "Cannot access member or method 'm_nothing' from 'PTestThing'"},
        {"return obj.m_secret", "Member 'm_secret' from 'PTestThing' is hidden"},
        {"obj.m_secret = 1", "Member 'm_secret' from 'PTestThing' is hidden"},
        {"obj.m_fixed = 1", "Class member 'm_fixed' from 'PTestThing' is read only"},
        {"obj.m_nothing = 1", "Cannot access member 'm_nothing' from 'PTestThing'"},
        {"obj[1] = 2", "Cannot access member '1' from 'PTestThing'"},
        {"return bare.m_unlisted",
         "Cannot access member or method 'm_unlisted' from 'PTestBare' - no methods, members or functions found - "
         "have you bound the class? i.e. Called PTestBare::Bind()"},
        {"return Zodiv.PTestThing.Nope",
         "Cannot access member or method 'Nope' from 'PClassDescriptor' or static data or function from 'PTestThing'"},
        {"Zodiv.PTestThing.Nope = 1",
         "Cannot access member 'Nope' from 'PClassDescriptor' or static data from 'PTestThing'"},
        {"return Zodiv.GetTypeOf(3)", "Trying to get type of non user data object"},
        {"obj:adopt(3)",
         "Object obtained from script was not a Zodiv Object when an object of type \"PTestInner\" was required.\n"},
        {"obj:adopt(obj)",
         "Object obtained from script was of type \"PTestThing\" when an object of type \"PTestInner\" was "
         "required.\n"},
        {"obj:isLinked(obj)",
         "Object pointer obtained from script was of type \"PTestThing\" when an object of type \"PTestInner\" was "
         "required.\n"},
        {"obj:isLinked(true)",
         "Unable to obtain object pointer from script - found another type of data instead (Lua type 1)\n"},
        {"obj.m_inner = 4",
         "Object obtained from script was not a Zodiv Object when an object of type \"PTestInner\" was required.\n"},
    };
    for (const Case& c : cases) {
        const std::string result = eval(c.chunk);
        // Searched for anywhere in the text, because Lua puts the chunk and line in front of the
        // message.
        EXPECT_NE(result.find(c.message), std::string::npos) << c.chunk << " gave " << result;
        // With a start position of 0, rfind can match only at the beginning, so this checks the
        // prefix.
        EXPECT_EQ(result.rfind("error: [string", 0), 0u) << c.chunk;
    }
    // The handlers record where the report came from.
    eval("return obj.m_nothing");
    EXPECT_STREQ(GetReportLocation().m_function, "Zodiv::PScripting::IndexHandler");
}

TEST_F(ScriptingBindingTest, TheScriptCarriesOnWhereNothingIsRaised) {
    // Number keys read nil, unknown Zodiv names and enumeration values read nil,
    // writes to Zodiv are dropped; a raised error is a Lua error a script can catch.
    EXPECT_EQ(eval("local a = obj[1]; local b = Zodiv.Nothing; Zodiv.x = 1;"
                   "local ok, message = pcall(function() return obj.m_nothing end);"
                   "obj.m_int = 6; return tostring(a) .. tostring(b) .. tostring(ok) .. obj.m_int"),
              "nilnilfalse6");
}

TEST_F(ScriptingBindingTest, ObjectlessScriptObjectsAreRefusedRatherThanRead) {
    // A script value that has a class but no object. Reading or writing a member through it must
    // raise an error before any address is formed from the null.
    context.setGlobalObject("none", nullptr, GetTypeDescriptor<PTestThing>());
    EXPECT_NE(eval("return none.m_int").find("without an object"), std::string::npos);
    EXPECT_NE(eval("none.m_int = 1").find("without an object"), std::string::npos);
    // As a pointer argument it stands for null.
    EXPECT_EQ(eval("return obj:isLinked(Zodiv.GetTypeOf(obj) and nil)"), "true");
}

TEST_F(ScriptingBindingTest, LookupsFollowChangesToTheClassesMembers) {
    // Reads repeat through the lookups kept per class; a method hands out one closure.
    EXPECT_EQ(eval("local s = 0 for i = 1, 50 do s = s + obj.m_float + obj:sum(i, 0) end return s"), "1325");
    // Since the closure is kept, scripts may compare a method with itself or use it as a table
    // key.
    EXPECT_EQ(eval("return rawequal(obj.scale, obj.scale) and obj.Twice ~= obj.scale"), "true");

    PNamespace classes;  // deletes the class built in it
    auto* grown = new PClassDescriptorDynamic(&classes, "PGrownScripted", GetTypeDescriptor<PTestInner>());
    grown->completeRegistration();
    PClassDataMemberDynamic* a = CreateDynamicDataMember(grown, "m_a", GetTypeDescriptor<int32_t>(), 0, nullptr);
    PClassDataMemberDynamic* b = CreateDynamicDataMember(grown, "m_b", GetTypeDescriptor<int32_t>(), 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    alignas(16) uint8_t storage[512] = {};
    // The base lies in the middle, which leaves room on both sides of it for wherever the members
    // are placed.
    void* base = storage + 256;
    // Asks the member for its address at every call, so it still writes to the right place after a
    // removal has moved the member.
    const auto put = [base](const PClassDataMember* member, int32_t value) {
        std::memcpy(member->addressIn(base), &value, sizeof(value));
    };
    put(a, 1);
    put(b, 2);
    context.setGlobalObject("grown", base, grown);
    // Both names are looked up once while they exist. The later checks are then about lookups that
    // have already succeeded.
    EXPECT_EQ(eval("return grown.m_a .. grown.m_b"), "12");

    // Taking m_a out moves m_b to its place; then m_b goes too.
    grown->removeDataMember(a);
    delete a;
    // Written again because m_b now lies elsewhere; its old bytes stayed where they were.
    put(b, 5);
    EXPECT_EQ(eval("return grown.m_b"), "5");
    EXPECT_NE(eval("return grown.m_a").find("Cannot access member or method 'm_a'"), std::string::npos);
    grown->removeDataMember(b);
    delete b;
    EXPECT_NE(eval("return grown.m_b").find("Cannot access member or method 'm_b'"), std::string::npos);

    // A method record that goes away (as a script method does with its cluster) is not found again.
    auto* probe = new PClassMethod(grown, "Probe");
    ASSERT_EQ(grown->addMethod(probe), PE_NOERR);
    EXPECT_EQ(eval("return type(grown.Probe)"), "function");
    // There is no removal call as there was for the data members: deleting the record is enough to
    // take it out of its class.
    delete probe;
    EXPECT_NE(eval("return grown.Probe").find("Cannot access member or method 'Probe'"), std::string::npos);
}

// A class built at load time held by value in another: its bytes start where
// the member lies, its super class's part first, its own members after it.
TEST_F(ScriptingBindingTest, EmbeddedObjectsOfClassesBuiltAtLoadTimeCrossFromWhereTheyLie) {
    PNamespace classes;  // deletes the classes built in it
    PClassDescriptor* super = GetTypeDescriptor<PTestInner>();
    // With an empty super class the embedded object's own members would start at its first byte,
    // and a wrong starting point could pass unnoticed.
    ASSERT_GT(super->m_size, 0u);
    auto* inner = new PClassDescriptorDynamic(&classes, "PEmbeddedScripted", super);
    inner->completeRegistration();
    PClassDataMemberDynamic* weight =
        CreateDynamicDataMember(inner, "m_weight", GetTypeDescriptor<float>(), 0, nullptr);
    // The holder has the same super class as the object it holds, so m_value exists twice, once in
    // its own part and once inside m_inner. Reading the wrong one would give 0.
    auto* outer = new PClassDescriptorDynamic(&classes, "PHolderScripted", super);
    outer->completeRegistration();
    PClassDataMemberDynamic* held = CreateDynamicDataMember(outer, "m_inner", inner, 0, nullptr);
    ASSERT_NE(weight, nullptr);
    ASSERT_NE(held, nullptr);

    // Two holders, each from the start of its own block.
    alignas(16) uint8_t blocks[2][256] = {};
    ASSERT_LE(outer->m_size, sizeof(blocks[0]));
    uint8_t* storage[2];
    for (uint32_t i = 0; i < 2; ++i) {
        // The offset of a member of such a class counts from the end of the super class's part, so
        // the size of that part is added first.
        storage[i] = blocks[i] + super->m_size + held->m_offset;  // the embedded object's bytes
        const float value = 2.5f + float(i);
        // The same rule applies once more inside the embedded object: m_weight lies behind its
        // super class's part. The holders get 2.5 and 3.5.
        std::memcpy(storage[i] + super->m_size + weight->m_offset, &value, sizeof(value));
        const int32_t superValue = 7 + int32_t(i);
        // This member belongs to the super class itself, whose part comes first, so its offset
        // counts from the start of the embedded object. The values are 7 and 8.
        std::memcpy(storage[i] + super->findDataMember("m_value")->m_offset, &superValue, sizeof(superValue));
    }
    // Scripts are given the base address, not the start of the block.
    context.setGlobalObject("a", blocks[0] + outer->m_offsetToBaseInAllocatedBlock, outer);
    context.setGlobalObject("b", blocks[1] + outer->m_offsetToBaseInAllocatedBlock, outer);
    EXPECT_EQ(eval("return a.m_inner.m_weight .. ' ' .. a.m_inner.m_value"), "2.5 7");
    // Writing to one holder leaves the other at 3.5, so the value went into the object's own bytes
    // and not into anything shared by the class.
    EXPECT_EQ(eval("a.m_inner.m_weight = 4; return b.m_inner.m_weight"), "3.5");
    float read = 0.0f;
    std::memcpy(&read, storage[0] + super->m_size + weight->m_offset, sizeof(read));
    EXPECT_EQ(read, 4.0f);

    // A value copied in takes both parts, in place.
    EXPECT_EQ(eval("a.m_inner = b.m_inner; return a.m_inner.m_weight .. ' ' .. a.m_inner.m_value"), "3.5 8");
    // The two blocks differed only in the embedded object. Being equal now, they show that the
    // copy covered all of it and wrote nothing outside it.
    EXPECT_EQ(std::memcmp(blocks[0], blocks[1], sizeof(blocks[0])), 0);
}

TEST(ScriptingAccessors, PointerAccessorPopsNilAndLeavesOtherValues) {
    ScriptContext context;
    lua_State* state = context.state();
    lua_settop(state, 0);
    lua_pushnumber(state, 1);
    lua_pushnil(state);
    // The accessor takes the value on top. It pops the nil, and only the number below is left.
    EXPECT_EQ(PScripting::PScriptAccessors::PObjectAccessor<PTestInner*>::Get(state), nullptr);
    EXPECT_EQ(lua_gettop(state), 1);
    // A script object without an object gives null in the same way and is popped too.
    PScripting::PushObject(state, nullptr, GetTypeDescriptor<PTestInner>());
    EXPECT_EQ(PScripting::PScriptAccessors::PObjectAccessor<PTestInner*>::Get(state), nullptr);
    EXPECT_EQ(lua_gettop(state), 1);

    // Through a protected call: the number stays and the error names Lua type 3.
    lua_pushcfunction(state, [](lua_State* s) -> int {
        lua_pushnumber(s, 2);
        PScripting::PScriptAccessors::PObjectAccessor<PTestInner*>::Get(s);
        return 0;
    });
    EXPECT_NE(lua_pcall(state, 0, 0, 0), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(state, -1)).find("(Lua type 3)"), std::string::npos);
    EXPECT_NE(std::strstr(GetReportLocation().m_function, "PObjectAccessor"), nullptr);
}

TEST(ScriptingBindings, InitialisingTwiceKeepsTheTables) {
    ScriptContext context;
    lua_State* state = context.state();
    lua_getglobal(state, "Zodiv");
    // The first table stays on the stack, so it cannot be collected and no new table could turn up
    // at the same address.
    const void* zodiv = lua_topointer(state, -1);
    // A second initialisation must keep the existing table; values that scripts already took from
    // it would otherwise belong to an abandoned one.
    PScripting::InitializeBindings(state);
    lua_getglobal(state, "Zodiv");
    EXPECT_EQ(lua_topointer(state, -1), zodiv);
    lua_settop(state, 0);
}

TEST_F(ScriptingBindingTest, StringMembersTakeScriptStringsAndNumbersAsText) {
    PScripting::PScriptCallbackHandler handler, other;
    ASSERT_EQ(other.m_entryPoint.assign("fromObject"), PE_NOERR);
    context.setGlobalObject("handler", BaseOf(&handler), GetTypeDescriptor<PScripting::PScriptCallbackHandler>());
    context.setGlobalObject("other", BaseOf(&other), GetTypeDescriptor<PScripting::PScriptCallbackHandler>());
    struct Case {
        const char* chunk;
        const char* text;
    } const cases[] = {
        {"handler.m_entryPoint = 'onHit'", "onHit"},
        {"handler.m_entryPoint = 12", "12"},
        {"handler.m_entryPoint = other.m_entryPoint", "fromObject"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(context.run(c.chunk), "") << c.chunk;
        // Guards the comparison below, which needs a text to show on failure.
        ASSERT_NE(handler.m_entryPoint.text(), nullptr) << c.chunk;
        EXPECT_STREQ(handler.m_entryPoint.text(), c.text) << c.chunk;
    }
    // The string owns its copy: the script's own text may go.
    EXPECT_NE(handler.m_entryPoint.text(), other.m_entryPoint.text());
    // Read from a script, the member is an object and not a Lua string, so its text is fetched by
    // a method.
    EXPECT_EQ(context.eval("return handler.m_entryPoint:c_str()"), "fromObject");
    // Any other kind of value is still no string.
    EXPECT_NE(context.run("handler.m_entryPoint = {}").find("not a Zodiv Object"), std::string::npos);
    // The refused assignment left the earlier text in place.
    EXPECT_STREQ(handler.m_entryPoint.text(), "fromObject");
}

TEST_F(ScriptingBindingTest, TypedObjectMembersPushTheObjectTheyHold) {
    PScripting::PScriptCallbackHandler handler;
    context.setGlobalObject("handler", BaseOf(&handler), GetTypeDescriptor<PScripting::PScriptCallbackHandler>());
    // A new handler holds no object.
    EXPECT_EQ(context.eval("return handler.m_handler"), "nil");
    // Object and class are set as a pair, since the member itself says nothing about what kind of
    // object it points to. The address stored is that of the PBase part, the same one obj was
    // bound with.
    handler.m_handler.m_object = static_cast<PBase*>(&thing);
    handler.m_handler.m_classDescriptor = GetTypeDescriptor<PTestThing>();
    EXPECT_EQ(context.eval("return handler.m_handler == obj"), "true");
    // The script sees the class stored next to the pointer, not the declared type of the member.
    EXPECT_EQ(context.eval("return Zodiv.GetTypeOf(handler.m_handler) == Zodiv.PTestThing"), "true");
}

}  // namespace
}  // namespace scriptingtest
