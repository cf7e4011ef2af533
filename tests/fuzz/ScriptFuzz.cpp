// Fuzz target of script chunks: a chunk is loaded and run as a script loads
// (its global functions collected), then each function it defines is called
// once with nothing, so the bindings meet nil and wrong types through the
// scene objects it finds as globals. A count hook bounds the instructions and
// the allocator the memory. The libraries that reach files, processes and
// native code (and load, which compiles precompiled code) are taken away
// first. Precompiled chunks are not fed: Lua does not check them, so they are
// as trusted as the toolchain that builds them.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Engine/ZodivEngine.h"
#include "FuzzQuiet.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivArray.h"
#include "ZodivClassDescriptor.h"

namespace {

using namespace Zodiv;

constexpr size_t kMemoryBudget = 64u << 20;
constexpr int kInstructionBudget = 200000;

struct Budget {
    size_t used = 0;
};

void* BudgetedAllocator(void* data, void* block, size_t oldSize, size_t newSize) {
    auto* budget = static_cast<Budget*>(data);
    const size_t old = block ? oldSize : 0;  // without a block the old size names a type
    if (newSize == 0) {
        PScripting::ScriptAllocator(nullptr, block, oldSize, 0);
        budget->used -= old;
        return nullptr;
    }
    if (newSize > old && budget->used + (newSize - old) > kMemoryBudget) return nullptr;
    void* moved = PScripting::ScriptAllocator(nullptr, block, oldSize, newSize);
    if (moved) budget->used = budget->used - old + newSize;
    return moved;
}

// Once the budget is spent every instruction fails, so a script's own pcall
// cannot keep it running.
void SpentHook(lua_State* state, lua_Debug*) {
    lua_sethook(state, SpentHook, LUA_MASKCOUNT, 1);
    luaL_error(state, "instruction budget spent");
}

void RemoveLibraries(lua_State* state) {
    const char* const libraries[] = {"os", "io", "debug", "package"};
    luaL_getsubtable(state, LUA_REGISTRYINDEX, "_LOADED");
    for (const char* name : libraries) {
        lua_pushnil(state);
        lua_setfield(state, -2, name);
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_settop(state, 0);
    for (const char* name : {"dofile", "loadfile", "load", "loadstring"}) {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_getglobal(state, "string");
    lua_pushnil(state);
    lua_setfield(state, -2, "dump");
    lua_settop(state, 0);
}

template <class T>
void SetGlobal(lua_State* state, const char* name, T* object) {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    PScripting::PushObject(state, reinterpret_cast<uint8_t*>(object) + descriptor->m_offsetToBase, descriptor);
    lua_setglobal(state, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        fuzzsupport::SilenceEngineOutput();
        if (InitializeEngine() != PE_NOERR) std::abort();
        return true;
    }();
    (void)s_started;
    if (size == 0 || data[0] == LUA_SIGNATURE[0]) return 0;

    PScripting::PScript script;
    script.m_scriptChunk.resize(static_cast<uint32_t>(size));
    std::memcpy(script.m_scriptChunk.getData(), data, size);
    PScene::PNode root, child;
    PWorldMatrix matrix, other;
    PEntity entity;
    Budget budget;
    lua_State* state = PScripting::CreateScriptContext(nullptr, BudgetedAllocator, &budget);
    if (!state) return 0;
    RemoveLibraries(state);
    SetGlobal(state, "root", &root);
    SetGlobal(state, "child", &child);
    SetGlobal(state, "wm", &matrix);
    SetGlobal(state, "other", &other);
    SetGlobal(state, "entity", &entity);
    lua_sethook(state, SpentHook, LUA_MASKCOUNT, kInstructionBudget);
    PScripting::SetScriptGlobal(state, &script);
    if (PScripting::LoadScriptChunk(state, &script) &&
        PScripting::GetScriptFunctionNames(state, &script.m_functionNames) == PE_NOERR) {
        for (uint32_t i = 0; i < script.m_functionNames.getCount(); ++i) {
            lua_getglobal(state, script.m_functionNames[i].text());
            if (lua_pcall(state, 0, 0, 0) != LUA_OK) lua_settop(state, 0);
        }
    }
    PScripting::DestroyScriptContext(state);
    // The nodes unlink themselves as they go; the entity's placement is cut first.
    entity.setWorldMatrix(nullptr);
    return 0;
}
