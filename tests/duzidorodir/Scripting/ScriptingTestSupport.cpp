/*
 * Registers the test classes with the engine's reflection and wraps a Lua state for the suites.
 * StartReflection does the registration a single time per process, and the ScriptContext
 * constructor calls it before creating its state, so a suite needs no setup of its own. Objects
 * enter Lua through setGlobalObject; chunks go through run, which leaves results on the stack, or
 * through eval, which builds on run and turns the first result into text.
 */
#include "ScriptingTestSupport.h"

#include "Scripting/ZodivScriptingMethod.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivNamespace.h"
#include "ZodivRandom.h"
#include "ZodivReflectScriptEnumeration.h"
#include "ZodivTimerReflect.h"

namespace scriptingtest {

using namespace Zodiv;

const char* PTestThing::Greeting(const char* name) { return name ? "hello" : "nobody"; }

// The count is read before the result is pushed, so it covers the arguments alone.
int PTestThing::Count(lua_State* state) {
    lua_pushnumber(state, lua_gettop(state));
    return 1;
}

ZODIV_CONCRETE_CLASS(PTestInner, PBase) { ZODIV_MEMBER(m_value); }

// The order of the entries follows the class. The two flagged members let tests tell hidden and
// read-only fields from ordinary ones, and Count is registered as a raw Lua function because it
// works on the state itself.
ZODIV_CONCRETE_CLASS(PTestThing, PBase) {
    ZODIV_MEMBER(m_flag);
    ZODIV_MEMBER(m_char);
    ZODIV_MEMBER(m_byte);
    ZODIV_MEMBER(m_short);
    ZODIV_MEMBER(m_ushort);
    ZODIV_MEMBER(m_int);
    ZODIV_MEMBER(m_uint);
    ZODIV_MEMBER(m_float);
    ZODIV_MEMBER(m_double);
    ZODIV_MEMBER(m_long);
    ZODIV_MEMBER(m_ulong);
    ZODIV_MEMBER(m_wide);
    ZODIV_MEMBER(m_inner);
    ZODIV_MEMBER(m_link);
    ZODIV_MEMBER(m_array);
    ZODIV_MEMBER(m_position);
    ZODIV_MEMBER(m_point);
    ZODIV_MEMBER(m_rotation);
    ZODIV_MEMBER(m_transform);
    ZODIV_MEMBER(m_secret, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_fixed, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(scale);
    ZODIV_SCRIPT_METHOD(sum);
    ZODIV_SCRIPT_METHOD(inner);
    ZODIV_SCRIPT_METHOD(adopt);
    ZODIV_SCRIPT_METHOD(isLinked);
    ZODIV_SCRIPT_METHOD(moveTo);
    ZODIV_SCRIPT_FUNCTION(Twice);
    ZODIV_SCRIPT_FUNCTION(Greeting);
    ZODIV_SCRIPT_LUA_FUNCTION(Count);
}

ZODIV_CONCRETE_CLASS(PTestSpecialThing, PTestThing) { ZODIV_MEMBER(m_extra); }

// An empty body still gives the class a descriptor; m_unlisted stays unknown to reflection.
ZODIV_CONCRETE_CLASS(PTestBare, PBase) {}

// Later calls return at once, so fixtures and contexts may call this freely without registering a
// class twice.
void StartReflection() {
    static bool s_started = false;
    if (s_started) return;
    s_started = true;
    // Basic types and PBase come first, as the classes below have members of those types and
    // derive from PBase. Class ids are assigned last, when the classes and vector types are all
    // registered.
    RegisterBasicTypes();
    PType::registerType(GetTypeDescriptor<PBase>());
    GetTypeDescriptor<PBase>()->completeRegistration();
    PClassDescriptor* const classes[] = {
        GetTypeDescriptor<PClassDescriptor>(), GetTypeDescriptor<PNamespace>(),  GetTypeDescriptor<PTestInner>(),
        GetTypeDescriptor<PTestThing>(),       GetTypeDescriptor<PTestSpecialThing>(), GetTypeDescriptor<PTestBare>(),
        GetTypeDescriptor<PString>(),          GetTypeDescriptor<PTypedObject>(),
        GetTypeDescriptor<PScripting::PScript>(), GetTypeDescriptor<PScripting::PScheduler>(),
        GetTypeDescriptor<PScripting::PScriptCallbackHandler>(), GetTypeDescriptor<PScripting::PAsyncProcessHeader>(),
        GetTypeDescriptor<PClassMember>(), GetTypeDescriptor<PScripting::PClassCallableMethodScript>(),
        GetTypeDescriptor<PTimer>(), GetTypeDescriptor<PRandom::PRandomGenerator>(),
        GetTypeDescriptor<PCluster>(), GetTypeDescriptor<PAssetReference>(),
    };
    for (PClassDescriptor* c : classes) c->registerMembers();
    RegisterVectormathTypes();
    PNamespace::GetGlobalNamespace()->initialise();
    PClassDescriptor::AssignClassIds();

    // Both are static, so the enumeration and its value table remain valid after this function
    // returns.
    static PScripting::PScriptEnumeration s_colours("PTestColour");
    static const PScripting::PScriptEnumerationValue s_values[] = {{"Red", 1}, {"Green", 2}, {"Blue", 40}};
    PScripting::RegisterScriptEnumeration(&s_colours, s_values, 3);
}

ScriptContext::ScriptContext() {
    StartReflection();
    // No script is passed, so the context starts with no chunk run and no function names.
    m_state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
}

ScriptContext::~ScriptContext() { PScripting::DestroyScriptContext(m_state); }

void ScriptContext::setGlobalObject(const char* name, void* object, PClassDescriptor* descriptor) {
    PScripting::PushObject(m_state, object, descriptor);
    lua_setglobal(m_state, name);
}

// A failed load and a failed call both leave their message on top of the stack, so one branch
// serves both. The text is copied before the stack is cleared, because the string belongs to Lua
// and may be collected afterwards.
std::string ScriptContext::run(const char* chunk) {
    if (luaL_loadstring(m_state, chunk) != LUA_OK || lua_pcall(m_state, 0, LUA_MULTRET, 0) != LUA_OK) {
        std::string text = lua_tostring(m_state, -1);
        lua_settop(m_state, 0);
        return text;
    }
    return "";
}

std::string ScriptContext::eval(const char* chunk) {
    // Leftovers from earlier runs would shift the results; on an empty stack the chunk's first
    // value is sure to be at index 1.
    lua_settop(m_state, 0);
    const std::string error = run(chunk);
    if (!error.empty()) return "error: " + error;
    // Pushes the text as a new value and honours __tostring, so nil and booleans can be compared
    // as strings as well.
    luaL_tolstring(m_state, 1, nullptr);
    std::string text = lua_tostring(m_state, -1);
    lua_settop(m_state, 0);
    return text;
}

}  // namespace scriptingtest
