// Scripts and their contexts, the engine's script globals and "require".
#include "Scripting/ZodivScriptingScript.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingVectormath.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"

namespace Zodiv::PScripting {

// The members registered here are the same ones operator= copies, so a new field belongs in both
// places.
ZODIV_CONCRETE_CLASS(PScript, PBase) {
    ZODIV_MEMBER(m_scriptChunk, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_functionNames, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_onLoadEntryPoint, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_onUnloadEntryPoint, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_defaultEntryPoint, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_sourceName, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_isPersistent, PCLASSMEMBER_HIDDEN);
    ZODIV_MEMBER(m_executionInterval, PCLASSMEMBER_HIDDEN);
}

// Trips when a field changes the layout, a reminder to update the registration above and operator=
// below. A small field that fits into padding does not trip it.
static_assert(sizeof(PScript) == 72 && alignof(PScript) == 8, "a script is 72 bytes");

PScript& PScript::operator=(const PScript& other) {
    if (this == &other) return *this;
    m_scriptChunk = other.m_scriptChunk;
    m_functionNames = other.m_functionNames;
    m_onLoadEntryPoint = other.m_onLoadEntryPoint;
    m_onUnloadEntryPoint = other.m_onUnloadEntryPoint;
    m_defaultEntryPoint = other.m_defaultEntryPoint;
    m_sourceName = other.m_sourceName;
    m_isPersistent = other.m_isPersistent;
    m_executionInterval = other.m_executionInterval;
    return *this;
}

namespace {

// One library that "require" can open. The name is kept as a pointer, so its text must live as
// long as the entry.
struct PScriptModule {
    const char* m_name;
    lua_CFunction m_opener;
};

// Libraries "require" opens by name; main thread only.
PScriptModule* s_modules = nullptr;
uint32_t s_moduleCount = 0;

// Require state shared by every context: the state that required last and the depth.
lua_State* s_lastRequireState = nullptr;
// Counts the requires now nested in s_lastRequireState; ScriptRequire uses it to stop modules that
// require each other in a circle.
uint32_t s_requireDepth = 0;
uint32_t s_greatestRequireDepth = 0;

const char* const kScriptGlobal = "zodiv_pscript";

// Gives "" for a missing name, because the result goes to %s and to the Lua loader as the chunk
// name.
const char* SourceName(const PScript* script) {
    const char* name = script->m_sourceName.text();
    return name ? name : "";
}

// An error value that is neither string nor number has no text. The text belongs to Lua, so
// callers print it before they pop the value.
const char* ErrorText(lua_State* state) {
    const char* text = lua_tolstring(state, -1, nullptr);
    return text ? text : "";
}

// Opens exactly the set the scripts rely on, in this order; "bit32", "math"
// and "string" are also preloaded (so "math" is no global until required).
void OpenStandardLibraries(lua_State* state) {
    const luaL_Reg opened[] = {
        {"_G", luaopen_base},     {LUA_TABLIBNAME, luaopen_table}, {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine}, {LUA_IOLIBNAME, luaopen_io}, {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string},   {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const luaL_Reg& library : opened) {
        // The 1 also makes the library a global. The call leaves the module on the stack, so each
        // one is popped at once.
        luaL_requiref(state, library.name, library.func, 1);
        lua_settop(state, -2);
    }
    const luaL_Reg preloaded[] = {
        {LUA_BITLIBNAME, luaopen_bit32}, {LUA_MATHLIBNAME, luaopen_math}, {LUA_STRLIBNAME, luaopen_string}};
    // This registry table is the one Lua exposes as package.preload; the openers are stored in it
    // without being run.
    luaL_getsubtable(state, LUA_REGISTRYINDEX, "_PRELOAD");
    for (const luaL_Reg& library : preloaded) {
        lua_pushcfunction(state, library.func);
        lua_setfield(state, -2, library.name);
    }
    lua_settop(state, -2);
}

// "x/y/name.lua" gives "name"; a name without ".lua" is used whole.
void ModuleName(const char* name, char* out, size_t size) {
    const char* ending = nullptr;
    // The last ".lua" counts, so "a/b.lua/c.lua" gives "c". Whatever follows it is dropped.
    for (const char* found = std::strstr(name, ".lua"); found; found = std::strstr(found + 1, ".lua")) ending = found;
    if (!ending) {
        std::snprintf(out, size, "%s", name);
        return;
    }
    const char* start = name;
    for (const char* c = name; c < ending; ++c)
        if (*c == '/') start = c + 1;
    std::snprintf(out, size, "%.*s", static_cast<int>(ending - start), start);
}

// Names are compared in the short form ModuleName makes, and the first of two equal entries wins.
const PScriptModule* FindModule(const char* name) {
    for (uint32_t i = 0; i < s_moduleCount; ++i)
        if (std::strcmp(s_modules[i].m_name, name) == 0) return &s_modules[i];
    return nullptr;
}

void AppendArgumentText(lua_State* state, int index, char* line, size_t size) {
    char text[512];
    const void* pointer = lua_touserdata(state, index);
    switch (lua_type(state, index)) {
    case LUA_TSTRING:
    case LUA_TNUMBER:
        // For a number lua_tolstring turns the stack slot itself into a string, which is harmless
        // for an argument of print.
        std::snprintf(text, sizeof(text), "%s", lua_tolstring(state, index, nullptr));
        break;
    case LUA_TNIL:
        std::snprintf(text, sizeof(text), "nil");
        break;
    case LUA_TBOOLEAN:
        std::snprintf(text, sizeof(text), "%s", lua_toboolean(state, index) ? "true" : "false");
        break;
    case LUA_TUSERDATA:
        // Vectors, matrices and engine objects are all full userdata, so each check is tried in
        // turn before the plain address is printed.
        if (const float* v = CheckVector(state, index)) {
            std::snprintf(text, sizeof(text), "Vector:%p {%f %f %f %f}", pointer, v[0], v[1], v[2], v[3]);
        } else if (const float* m = CheckMatrix(state, index)) {
            std::snprintf(text, sizeof(text),
                          "Matrix:%p\n{%f %f %f %f}\n{%f %f %f %f}\n{%f %f %f %f}\n{%f %f %f %f}", pointer, m[0],
                          m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14],
                          m[15]);
        } else if (const PScriptObject* object = CheckZodivObject(state, index)) {
            const PClassDescriptor* stringClass = PNamespace::GetGlobalNamespace()->getClassDescriptor("PString");
            if (stringClass && object->m_classDescriptor == stringClass && object->m_object) {
                // m_object is the base address, so the offset is taken off to reach the string
                // itself: base 0x1010 with offset 16 gives 0x1000.
                const PString* string = reinterpret_cast<const PString*>(
                    reinterpret_cast<const uint8_t*>(object->m_object) - stringClass->m_offsetToBase);
                std::snprintf(text, sizeof(text), "%s", string->text() ? string->text() : "");
            } else {
                const char* name = object->m_classDescriptor ? object->m_classDescriptor->m_name : nullptr;
                std::snprintf(text, sizeof(text), "%s:%p", name ? name : "", static_cast<void*>(object->m_object));
            }
        } else {
            std::snprintf(text, sizeof(text), "userdata:%p", pointer);
        }
        break;
    default:
        // Tables, functions, threads and light userdata end here with type and address; no
        // __tostring is called.
        std::snprintf(text, sizeof(text), "%s:%p", luaL_typename(state, index), lua_topointer(state, index));
        break;
    }
    // Lines beyond the buffer are cut.
    const size_t used = std::strlen(line);
    if (used + 1 < size) std::strncat(line, text, size - used - 1);
}

int ScriptPrint(lua_State* state) {
    char line[512] = "";
    const int n = lua_gettop(state);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) std::strncat(line, "\t", sizeof(line) - std::strlen(line) - 1);
        // The helper is told of 511 of the 512 bytes, so a single long argument is cut at 510
        // characters and the newline still fits.
        AppendArgumentText(state, i, line, sizeof(line) - 1);
    }
    std::strncat(line, "\n", sizeof(line) - std::strlen(line) - 1);
    PrintTTY(PTTY_SCRIPT_STACK, "%s", line);
    return 0;
}

int ScriptProfile(lua_State*) { return 0; }

int ScriptRawPointer(lua_State* state) {
    const PScriptObject* object = CheckZodivObject(state, -1);
    lua_settop(state, -2);
    // The stack is empty here after a call with one argument. With two arguments one is left, and
    // the script gets no value.
    if (lua_gettop(state) == 1) return 0;
    // A double holds every address exactly; a float number would not.
    if (object)
        lua_pushnumber(state, static_cast<double>(reinterpret_cast<uintptr_t>(object->m_object)));
    else
        lua_pushnil(state);
    return 1;
}

// Looks for the short name among the loaded modules, then among the registered libraries, and
// returns the module or nil. It raises no Lua error for a module it cannot find, so scripts have
// to test the result.
int ScriptRequire(lua_State* state) {
    const char* passed = luaL_checklstring(state, 1, nullptr);
    char name[256];
    ModuleName(passed, name, sizeof(name));
    // The name stays referenced below the result while it is printed.
    lua_settop(state, 1);

    // Each nested call sees the depth of those around it, so the 22nd sees 21 and is refused.
    // Setting the depth to 0 lets later requires of this state work again.
    if (state == s_lastRequireState && s_requireDepth > 20) {
        lua_pushnil(state);
        PrintTTY(PTTY_WARNING, "WARNING: Potential recursive require for module: <%s>. Aborting require.\n", passed);
        s_requireDepth = 0;
        return 1;
    }
    // The depth belongs to one state only. A coroutine is a state of its own, so a require inside
    // one starts counting from 0.
    if (state != s_lastRequireState) {
        s_lastRequireState = state;
        s_requireDepth = 0;
    }
    if (++s_requireDepth > s_greatestRequireDepth) s_greatestRequireDepth = s_requireDepth;

    luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(state, -1, name);
    lua_remove(state, -2);
    // Only a table counts as a loaded module. luaL_requiref records a module after its opener has
    // returned, so a circle of requires is not stopped here but by the depth.
    if (!lua_istable(state, -1)) {
        lua_settop(state, 1);
        if (const PScriptModule* module = FindModule(name)) luaL_requiref(state, name, module->m_opener, 1);
    }
    // The passed name is in slot 1, so two values mean that a module was found.
    if (lua_gettop(state) != 2) {
        PrintTTY(PTTY_WARNING, "WARNING: Unable to find module: %s. \n", passed);
        lua_settop(state, 1);
        lua_pushnil(state);
    }
    // After a refusal set the depth to 0, the requires it unwinds must not
    // wrap it round (every later require of the state would be refused).
    if (s_requireDepth > 0) --s_requireDepth;
    return 1;
}

int ScriptUnrequire(lua_State* state) {
    const char* passed = luaL_checklstring(state, 1, nullptr);
    char name[256];
    ModuleName(passed, name, sizeof(name));
    luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(state, -1, name);
    // Clearing both the loaded entry and the global makes the next require run the opener again. A
    // name that is not loaded as a table is left alone.
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        // Index -3 is the loaded table, below the module and the nil.
        lua_setfield(state, -3, name);
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_settop(state, 0);
    return 0;
}

// Order for qsort by byte value; a name without text compares as "" and so sorts first.
int CompareNames(const void* a, const void* b) {
    const unsigned char* left = reinterpret_cast<const unsigned char*>(static_cast<const PString*>(a)->text());
    const unsigned char* right = reinterpret_cast<const unsigned char*>(static_cast<const PString*>(b)->text());
    return std::strcmp(reinterpret_cast<const char*>(left ? left : reinterpret_cast<const unsigned char*>("")),
                       reinterpret_cast<const char*>(right ? right : reinterpret_cast<const unsigned char*>("")));
}

// Pushes the entry point and the object, calls it and reports the outcome.
void CallEntryPoint(lua_State* state, PScript* script, void* baseAddress, PClassDescriptor* descriptor,
                    int32_t functionIndex, bool withSourceName) {
    // An index outside the list gives no name instead of a read past the array.
    const PString* name = functionIndex >= 0 && functionIndex < static_cast<int32_t>(script->m_functionNames.getCount())
                              ? &script->m_functionNames[functionIndex]
                              : nullptr;
    lua_getglobal(state, name && name->text() ? name->text() : "");
    PushObject(state, baseAddress, descriptor);
    // Takes the function and its one argument off the stack and keeps no results; on failure it
    // leaves one error value.
    const int status = lua_pcall(state, 1, 0, 0);
    const char* text = lua_tolstring(state, -1, nullptr);
    if (status != LUA_OK) {
        if (withSourceName)
            PrintTTY(PTTY_ERROR, "execute: lua_pcall failed - error code: %d\n%s (%s)\n", status, text ? text : "",
                     SourceName(script));
        else
            PrintTTY(PTTY_ERROR, "execute: lua_pcall failed - error code: %d\n%s\n", status, text ? text : "");
        // A script's own context is used again for later calls, so error values left behind would
        // pile up on its stack.
        lua_settop(state, -2);
    } else if (text) {
        PrintTTY(PTTY_MESSAGE, "%s\n", text);
    }
}

}  // namespace

// Every change of size moves the block, so pointers into the old one end here.
void* ScriptAllocator(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        FreeMemory(block);
        return nullptr;
    }
    void* moved = AllocateMemory(newSize);
    // The old block is left untouched on failure, as Lua goes on using it.
    if (!moved) return nullptr;
    // For a new block Lua passes a type code in oldSize, so it counts as a size only when there is
    // a block.
    if (block) {
        std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
        FreeMemory(block);
    }
    return moved;
}

// Without a script the result is a bare state, the kind the scheduler snapshots for its pool. With
// one, the chunk is also run, and a failure there closes the state and returns null. The caller
// owns the state it gets.
lua_State* CreateScriptContext(PScript* script, lua_Alloc allocator, void* allocatorData) {
    lua_State* state = lua_newstate(allocator, allocatorData);
    if (!state) return nullptr;
    OpenStandardLibraries(state);
    InitializeBindings(state);
    const luaL_Reg globals[] = {{"require", ScriptRequire},
                                {"unrequire", ScriptUnrequire},
                                {"rawptr", ScriptRawPointer},
                                {"profile", ScriptProfile},
                                {"print", ScriptPrint}};
    // Set after the standard libraries, so that these versions of print and require replace Lua's
    // own.
    for (const luaL_Reg& global : globals) {
        lua_pushcfunction(state, global.func);
        lua_setglobal(state, global.name);
    }
    if (!script) return state;

    PResult result = PE_UNKNOWN_ERROR;
    if (LoadScriptChunk(state, script)) {
        // Set between loading and running, so that the chunk's top-level code can already find its
        // script. The stack is left as it was, with the chunk on top.
        SetScriptGlobal(state, script);
        // The chunk runs either way; the names are collected only when the script has none yet,
        // which keeps the indices already held by records.
        result = script->m_functionNames.getCount() != 0 ? RunScriptForRequire(state)
                                                         : GetScriptFunctionNames(state, &script->m_functionNames);
    }
    if (result != PE_NOERR) {
        lua_close(state);
        return nullptr;
    }
    return state;
}

void DestroyScriptContext(lua_State* state) {
    // A later state may be given the same address: it starts its own count.
    if (state == s_lastRequireState) {
        s_lastRequireState = nullptr;
        s_requireDepth = 0;
    }
    lua_close(state);
}

// On success the compiled chunk is left on top of the stack for the caller to run. On failure
// nothing is left.
bool LoadScriptChunk(lua_State* state, const PScript* script) {
    const uint32_t size = script->m_scriptChunk.getCount();
    if (size == 0 || !script->m_scriptChunk.getData()) return false;
    // The null mode lets Lua take both source text and precompiled chunks.
    const int status = luaL_loadbufferx(state, reinterpret_cast<const char*>(script->m_scriptChunk.getData()), size,
                                        SourceName(script), nullptr);
    if (status != LUA_OK) {
        lua_settop(state, -2);  // the load message is not reported
        return false;
    }
    return true;
}

// To be called right after a failed lua_pcall, while the error value is on top; it prints and pops
// that value.
void ReportFailedCall(lua_State* state, int status) {
    const char* text = lua_tolstring(state, -1, nullptr);
    PrintTTY(PTTY_ERROR, "execute: lua_pcall failed - error code: %d\n%s\n", status, text ? text : "");
    lua_settop(state, -2);
}

// Expects the chunk from LoadScriptChunk on top of the stack and uses it up, whether or not it
// succeeds.
PResult RunScriptForRequire(lua_State* state) {
    const int status = lua_pcall(state, 0, 0, 0);
    if (status == LUA_OK) return PE_NOERR;
    PrintTTY(PTTY_ERROR, "RunScriptForRequire: lua_pcall failed - error code: %d\n%s\n", status, ErrorText(state));
    lua_settop(state, -2);
    return PE_UNKNOWN_ERROR;
}

PResult GetScriptFunctionNames(lua_State* state, PArray<PString>* names) {
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) {
        PrintTTY(PTTY_ERROR, "GetScriptFunctionNames: lua_pcall failed - error code: %d\n%s\n", status,
                 ErrorText(state));
        lua_settop(state, -2);
        return PE_UNKNOWN_ERROR;
    }
    // The old names go only after the chunk has run, so a failed run leaves the list as it was.
    names->resize(0);
    lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_pushnil(state);
    // lua_next replaces the key with the next pair, so each turn pops the value alone and leaves
    // the key for the next step.
    while (lua_next(state, -2)) {
        // Testing the key's type comes first, because lua_tolstring would change a number key in
        // place and confuse lua_next. Leaving out C functions keeps print, require and the like
        // off the list.
        if (lua_type(state, -2) == LUA_TSTRING && lua_isfunction(state, -1) && !lua_tocfunction(state, -1))
            names->append(PString(lua_tolstring(state, -2, nullptr)));
        lua_settop(state, -2);
    }
    lua_settop(state, -2);
    // Lua gives table keys in no fixed order, so sorting is what makes an index mean the same
    // function for the same set of names. qsort moves the strings as raw bytes, which PString has
    // to allow.
    if (names->getCount() > 1) std::qsort(names->getData(), names->getCount(), sizeof(PString), CompareNames);
    return PE_NOERR;
}

// Stores a bare pointer that owns nothing, so the script must outlive its use in the state.
void SetScriptGlobal(lua_State* state, const PScript* script) {
    lua_pushlightuserdata(state, const_cast<PScript*>(script));
    lua_setglobal(state, kScriptGlobal);
}

PScript* GetScriptGlobal(lua_State* state) {
    lua_getglobal(state, kScriptGlobal);
    // Gives null when the global is unset or holds no userdata.
    PScript* script = static_cast<PScript*>(lua_touserdata(state, -1));
    lua_settop(state, -2);
    return script;
}

// Loads the chunk into a state that holds nothing of the script yet, runs it so that its functions
// become globals, then calls the entry point by name.
PResult ExecuteInFreshContext(lua_State* state, PScript* script, void* baseAddress, PClassDescriptor* descriptor,
                              int32_t functionIndex) {
    if (!script) return PE_INSUFFICIENT_INFO;
    if (!state) return PE_NULL_POINTER;
    if (!LoadScriptChunk(state, script)) return PE_UNKNOWN_ERROR;
    SetScriptGlobal(state, script);
    const int status = lua_pcall(state, 0, 0, 0);
    if (status != LUA_OK) {
        PrintTTY(PTTY_ERROR, "execute: lua_pcall failed - error code: %d\n%s (%s)\n", status, ErrorText(state),
                 SourceName(script));
        lua_settop(state, -2);
        // A script error has been printed and counts as handled; a failure code here would make
        // update suspend the record.
        return PE_NOERR;
    }
    if (functionIndex < 0) {
        PrintTTY(PTTY_ERROR, "execute: no valid script entryPoint set (%s)\n", SourceName(script));
        return PE_NOERR;
    }
    CallEntryPoint(state, script, baseAddress, descriptor, functionIndex, false);
    return PE_NOERR;
}

// The chunk is not loaded again: this expects a state that has already run the script, as
// CreateScriptContext leaves it.
PResult ExecuteInOwnContext(lua_State* state, PScript* script, void* baseAddress, PClassDescriptor* descriptor,
                            int32_t functionIndex) {
    if (!script) return PE_INSUFFICIENT_INFO;
    if (!state) return PE_NULL_POINTER;
    if (functionIndex < 0) {
        PrintTTY(PTTY_ERROR, "execute: no valid script entryPoint set (%s)\n", SourceName(script));
        return PE_NOERR;
    }
    CallEntryPoint(state, script, baseAddress, descriptor, functionIndex, true);
    // This state lives on after the call, so the call's garbage is collected now; a pooled state
    // is simply reset.
    lua_gc(state, LUA_GCCOLLECT, 0);
    return PE_NOERR;
}

// Grows the table by one entry per call. The new block is allocated first, so when memory runs out
// the old table stays in use. A name such as "x/name.lua" would never be found, since require
// looks for "name".
PResult RegisterScriptModule(const char* name, lua_CFunction opener) {
    PScriptModule* grown = static_cast<PScriptModule*>(AllocateMemory((s_moduleCount + 1) * sizeof(PScriptModule)));
    if (!grown) return PE_OUT_OF_MEMORY;
    // The first call has no old table, and memcpy must not be given null even for zero bytes.
    if (s_modules) std::memcpy(grown, s_modules, s_moduleCount * sizeof(PScriptModule));
    grown[s_moduleCount] = {name, opener};
    FreeMemory(s_modules);
    s_modules = grown;
    ++s_moduleCount;
    return PE_NOERR;
}

// Resets the count with the pointer, so that FindModule finds nothing and a later registration
// starts a new table.
void ReleaseScriptModules() {
    FreeMemory(s_modules);
    s_modules = nullptr;
    s_moduleCount = 0;
}

namespace {
// Frees the library list at exit when the engine did not terminate.
struct PModuleListRelease {
    ~PModuleListRelease() { ReleaseScriptModules(); }
} s_moduleListRelease;
}  // namespace

}  // namespace Zodiv::PScripting
