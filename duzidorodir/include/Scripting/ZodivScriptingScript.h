#pragma once
// Scripts: one Lua chunk with its source name and the sorted names of the
// global functions it defines, run in Lua states ("script contexts") of their
// own with the engine's globals "print", "profile", "rawptr", "require" and
// "unrequire".
#include <cstddef>
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* state);
typedef void* (*lua_Alloc)(void* userData, void* block, size_t oldSize, size_t newSize);

namespace Zodiv::PScripting {

class PScript : public PBase {
    ZODIV_CLASS(PScript);

public:
    PScript() = default;
    PScript(const PScript& other) { *this = other; }
    // Copies the chunk and the names into new storage.
    PScript& operator=(const PScript& other);

    PArray<uint8_t> m_scriptChunk;        // source text or precompiled Lua
    PArray<PString> m_functionNames;      // sorted; a function index is a position here
    PString m_onLoadEntryPoint;
    PString m_onUnloadEntryPoint;
    PString m_defaultEntryPoint;
    PString m_sourceName;                 // chunk name for the loader and messages
    bool m_isPersistent = false;          // the owner runs it in a context of its own
    uint32_t m_executionInterval = 1;
};

// The Lua allocation function of every context: the engine heap, 16-byte
// aligned; every resize moves the block.
void* ScriptAllocator(void* userData, void* block, size_t oldSize, size_t newSize);

// A new state with the libraries, the bindings and the engine globals; with a
// script, its chunk has run once (names collected when the list was empty).
// Null when the state cannot be made or the chunk fails. The user value goes
// to the allocation function.
lua_State* CreateScriptContext(PScript* script, lua_Alloc allocator, void* allocatorData = nullptr);
void DestroyScriptContext(lua_State* state);

// Leaves the compiled chunk on the stack: true; false for no chunk or a load error.
bool LoadScriptChunk(lua_State* state, const PScript* script);
// Prints a failed lua_pcall ("execute: lua_pcall failed - ...") with the error at the top, and pops it.
void ReportFailedCall(lua_State* state, int status);
// Runs the chunk at the top of the stack: 0, or 9 after printing the failure.
PResult RunScriptForRequire(lua_State* state);
// Runs the chunk at the top and lists the Lua functions among the globals: 0 or 9.
PResult GetScriptFunctionNames(lua_State* state, PArray<PString>* names);

void SetScriptGlobal(lua_State* state, const PScript* script);
PScript* GetScriptGlobal(lua_State* state);

// Calls the entry point of the given function index with the object as its
// argument: 0, 1 (no state), 7 (no script) or 9 (the chunk did not load).
PResult ExecuteInFreshContext(lua_State* state, PScript* script, void* baseAddress, PClassDescriptor* descriptor,
                              int32_t functionIndex);
PResult ExecuteInOwnContext(lua_State* state, PScript* script, void* baseAddress, PClassDescriptor* descriptor,
                            int32_t functionIndex);

// Appends a library that "require" opens by name: 0, or 13 without memory.
PResult RegisterScriptModule(const char* name, lua_CFunction opener);

// Frees the list of libraries that "require" opens by name.
void ReleaseScriptModules();

}  // namespace Zodiv::PScripting
