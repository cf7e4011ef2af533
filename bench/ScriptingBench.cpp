// A member read and a method call from Lua: through the reflection binding
// against the same work through a hand-written binding on the plain Lua C API.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivNamespace.h"

namespace scriptingbench {

using namespace Zodiv;

// The unit both bindings read and call. Floats near 1e9 are 64 apart, so damage(1) rounds back to
// the same m_health, and the value stays put however many iterations run.
class PBenchUnit : public PBase {
    ZODIV_CLASS(PBenchUnit);

public:
    virtual ~PBenchUnit() = default;
    float damage(float amount) { return m_health -= amount; }

    int32_t m_team = 1;
    uint32_t m_state = 0;
    float m_armour = 5.0f;
    float m_health = 1e9f;
};

ZODIV_CONCRETE_CLASS(PBenchUnit, PBase) {
    ZODIV_MEMBER(m_team);
    ZODIV_MEMBER(m_state);
    ZODIV_MEMBER(m_armour);
    ZODIV_MEMBER(m_health);
    ZODIV_SCRIPT_METHOD(damage);
}

// ---- The hand-written binding: one metatable, a switch on the key ----

int HandIndex(lua_State* state);

// Lua passes the unit of unit:damage(1) as argument 1 and the amount as argument 2. The userdata
// block holds a pointer to the unit, hence the double pointer; a value of another type raises a
// Lua error.
int HandDamage(lua_State* state) {
    PBenchUnit* unit = *static_cast<PBenchUnit**>(luaL_checkudata(state, 1, "HandUnit"));
    lua_pushnumber(state, unit->damage(static_cast<float>(luaL_checknumber(state, 2))));
    return 1;
}

// Runs as __index on every access to the userdata, which has no fields of its own. A method call
// comes here first to get its function, after two string compares. An unknown key returns no
// results, which Lua reads as nil.
int HandIndex(lua_State* state) {
    PBenchUnit* unit = *static_cast<PBenchUnit**>(luaL_checkudata(state, 1, "HandUnit"));
    const char* key = luaL_checkstring(state, 2);
    if (std::strcmp(key, "m_health") == 0) {
        lua_pushnumber(state, unit->m_health);
        return 1;
    }
    if (std::strcmp(key, "damage") == 0) {
        lua_pushcfunction(state, HandDamage);
        return 1;
    }
    return 0;
}

struct Setup {
    Setup() {
        RegisterBasicTypes();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        GetTypeDescriptor<PBenchUnit>()->registerMembers();
        PNamespace::GetGlobalNamespace()->initialise();
    }
};

// The state keeps only a pointer to the unit, so the unit must outlive it. Each branch has to
// leave one value on the stack for lua_setglobal to take.
lua_State* NewState(PBenchUnit* unit, bool reflected) {
    static Setup s_setup;
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    if (reflected) {
        PScripting::PushObject(state, reinterpret_cast<uint8_t*>(unit) + GetTypeDescriptor<PBenchUnit>()->m_offsetToBase,
                               GetTypeDescriptor<PBenchUnit>());
    } else {
        *static_cast<PBenchUnit**>(lua_newuserdata(state, sizeof(PBenchUnit*))) = unit;
        // The metatable is pushed whether or not it already existed, so the lua_setmetatable below
        // finds it on top either way.
        if (luaL_newmetatable(state, "HandUnit")) {
            lua_pushcfunction(state, HandIndex);
            lua_setfield(state, -2, "__index");
        }
        lua_setmetatable(state, -2);
    }
    lua_setglobal(state, "unit");
    return state;
}

void Run(benchmark::State& bench, bool reflected, const char* chunk) {
    PBenchUnit unit;
    lua_State* state = NewState(&unit, reflected);
    luaL_loadstring(state, chunk);
    lua_pcall(state, 0, 1, 0);  // the chunk returns the loop function
    for (auto _ : bench) {
        // lua_call pops the function it runs, so a copy is called and the original stays on top
        // for the next iteration. Dropping the result afterwards keeps the stack from growing.
        lua_pushvalue(state, -1);
        lua_pushinteger(state, 1000);
        lua_call(state, 1, 1);
        benchmark::DoNotOptimize(lua_tonumberx(state, -1, nullptr));
        lua_settop(state, -2);
    }
    bench.SetItemsProcessed(bench.iterations() * 1000);
    PScripting::DestroyScriptContext(state);
}

// Both chunks look up the global unit on every pass, so that cost is the same for either binding.
const char* const kRead = "return function(n) local s = 0 for i = 1, n do s = s + unit.m_health end return s end";
const char* const kCall = "return function(n) local s = 0 for i = 1, n do s = unit:damage(1) end return s end";

void BM_MemberReadReflected(benchmark::State& bench) { Run(bench, true, kRead); }
void BM_MemberReadHandWritten(benchmark::State& bench) { Run(bench, false, kRead); }
void BM_MethodCallReflected(benchmark::State& bench) { Run(bench, true, kCall); }
void BM_MethodCallHandWritten(benchmark::State& bench) { Run(bench, false, kCall); }

BENCHMARK(BM_MemberReadReflected);
BENCHMARK(BM_MemberReadHandWritten);
BENCHMARK(BM_MethodCallReflected);
BENCHMARK(BM_MethodCallHandWritten);

}  // namespace scriptingbench
