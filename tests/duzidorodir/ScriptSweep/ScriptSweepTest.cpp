// Every script entry point of the engine, swept with hostile values: on a live
// object of every class that scripts can reach (the sample scene's, the lit
// effect's and the particle sample's own where they have one, else a new one
// in a cluster of the scene's world or one its class's construction function
// makes, a Lua method loaded into a class), each method is called and each
// writable member written with NaN, the infinities, zero, -1, the int32 limits,
// 1e30, nil, a value of the wrong type, an empty and a very long string; the calls
// again once the members took them, then the static functions, the engine's
// global functions and the static variables. Between, every member holds each
// number in turn while the scene is updated (world matrices, particles) and
// drawn; at the end the scene is taken down. Whatever a call refuses is a
// script error or a result the script sees; nothing may crash, hang or trip
// the sanitizers. With ZODIV_SWEEP_TRACE naming a file, each call and write is
// noted there before it runs, so a crash shows the last one.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../Engine/SceneDrawFixture.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "ScriptCallerWalk.h"
#include "ScriptTestSupport.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingMethod.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivParticleSamples.h"

namespace {

using namespace Zodiv;

// Lua expressions; NaN, infinity and 1e30 also as Vectors and a Matrix, which
// is how they reach vector arguments and members. The numbers last, so that
// what a member keeps is the most hostile value it took.
const char* const kHostile[] = {
    "''",           "string.rep('x', 70000)", "nil",          "{}",          "Vector(0/0)",
    "Vector(1/0)",  "Vector(1e30)",           "Matrix(0/0)",  "Matrix(1e30)", "0",
    "-1",           "-2147483648",            "2147483647",   "1/0",         "-1/0",
    "1e30",         "0/0",
};
constexpr int NUMBERS = 8;  // the last eight

// The calls and writes, each in its own protected call: a refusal is an error
// the script sees, and the walk goes on. Each argument in turn takes every
// hostile value while the others hold a value that fits them.
const char* const kSweepChunk = R"(
local values = {}
for i, text in ipairs(hostile) do values[i] = load('return ' .. text)() end
calls, writes = 0, 0
function callAll(object, name, fitting, fn)
    local count, refused = #fitting, 0
    local function call(arguments)
        local ok
        if object then
            ok = pcall(function() return object[name](object, table.unpack(arguments, 1, count)) end)
        else
            ok = pcall(function() return fn(table.unpack(arguments, 1, count)) end)
        end
        if not ok then refused = refused + 1 end
        calls = calls + 1
    end
    if count == 0 then call({}) end
    for at = 1, count do
        for i = 1, #hostile do
            local arguments = {table.unpack(fitting, 1, count)}
            arguments[at] = values[i]
            call(arguments)
        end
    end
    return refused
end
function writeAll(object, name, only)
    local refused = 0
    for i = only or 1, only or #hostile do
        if not pcall(function() object[name] = values[i] end) then refused = refused + 1 end
        writes = writes + 1
    end
    return refused
end
)";

// The argument types of a record after the object (pointer marks removed);
// null for each argument of a call that takes any number of them.
std::vector<PType*> ArgumentTypes(const PClassMethod* record, bool method) {
    if (record->m_flags & PCLASSMEMBER_VARARGS) return std::vector<PType*>(3, nullptr);
    PType* const* signature = record->m_caller ? record->m_caller->getTypeSignature() : nullptr;
    std::vector<PType*> types;
    for (int i = method ? 1 : 0; signature && signature[i]; ++i)
        types.push_back(reinterpret_cast<PType*>(uintptr_t(signature[i]) & ~uintptr_t(1)));
    return types;
}

class ScriptSweep : public scenetest::SceneDrawFixture, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        scenetest::SceneDrawFixture::SetUp();
        ASSERT_NE(openScriptContext(), nullptr);
        // The engine's own global functions: those a state with only Lua's
        // libraries lacks or holds another function under (print, require).
        lua_State* plain = luaL_newstate();
        ASSERT_NE(plain, nullptr);
        luaL_openlibs(plain);
        std::vector<std::string> globals;
        lua_pushglobaltable(m_state);
        for (lua_pushnil(m_state); lua_next(m_state, -2); lua_pop(m_state, 1)) {
            if (lua_type(m_state, -2) != LUA_TSTRING) continue;
            const char* name = lua_tostring(m_state, -2);
            bool callable = lua_isfunction(m_state, -1);
            if (!callable && luaL_getmetafield(m_state, -1, "__call")) {
                callable = true;
                lua_pop(m_state, 1);
            }
            lua_getglobal(plain, name);
            const bool lua = !lua_isnil(plain, -1) && lua_tocfunction(plain, -1) == lua_tocfunction(m_state, -1);
            lua_pop(plain, 1);
            if (callable && !lua) globals.push_back(name);
        }
        lua_pop(m_state, 1);
        lua_close(plain);
        std::sort(globals.begin(), globals.end());
        lua_newtable(m_state);
        for (size_t i = 0; i < globals.size(); ++i) {
            lua_pushstring(m_state, globals[i].c_str());
            lua_rawseti(m_state, -2, int(i + 1));
        }
        lua_setglobal(m_state, "engineGlobals");
        lua_newtable(m_state);
        for (int i = 0; i < int(std::size(kHostile)); ++i) {
            lua_pushstring(m_state, kHostile[i]);
            lua_rawseti(m_state, -2, i + 1);
        }
        lua_setglobal(m_state, "hostile");
        ASSERT_EQ(eval(kSweepChunk), "nil");
    }
    void TearDown() override {
        if (m_trace) std::fclose(m_trace);
        destroyConstructed();  // when the test stopped before its own teardown
        closeScriptContext();
        m_particles.reset();
        PParticle::UnregisterParticleSimulationTypes();
        scenetest::SceneDrawFixture::TearDown();
    }

    // The particle sample: emitters, their instance, state blocks and budget.
    void loadParticles() {
        ASSERT_EQ(PParticle::RegisterParticleSimulationTypes(), PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(zodivtools::WriteParticleCluster(file), PE_NOERR);
        ASSERT_EQ(scenetest::LoadCluster(file, m_particles), PE_NOERR);
        PCluster* cluster = m_particles.get();
        ASSERT_EQ(PFramework::ResolveLoadedClusters(&cluster, 1), PE_NOERR);
    }

    // The first object of exactly that class in the cluster, or null.
    static void* FirstObjectOf(PCluster& cluster, const PClassDescriptor* c) {
        for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list))
            if (list->m_classDescriptor == c && list->m_count > 0) return list->m_firstObject;
        return nullptr;
    }

    // An object of the class made by its construction function, or null.
    void* construct(PClassDescriptor* c) {
        const std::align_val_t alignment{std::max<size_t>(c->m_alignment, alignof(std::max_align_t))};
        void* storage = ::operator new(c->m_size, alignment);
        std::memset(storage, 0, c->m_size);
        void* object = static_cast<uint8_t*>(storage) + c->storageToBase();
        if (!c->constructInPlace(storage)) {
            ::operator delete(storage, alignment);
            return nullptr;
        }
        m_constructed.push_back({storage, object, c});
        return object;
    }
    void destroyConstructed() {
        for (const Constructed& made : m_constructed) {
            made.c->destructInPlace(made.object);
            ::operator delete(made.storage,
                              std::align_val_t{std::max<size_t>(made.c->m_alignment, alignof(std::max_align_t))});
        }
        m_constructed.clear();
    }

    void trace(const std::string& what) {
        if (m_trace) {
            std::fprintf(m_trace, "%s\n", what.c_str());
            std::fflush(m_trace);
        }
    }

    // A value that an argument of the type takes: a number, a flag, a text, a
    // Vector, a Matrix, or a live object of the class.
    void pushFitting(PType* type) {
        const std::string name = type ? type->getName() : "";
        if (name == "bool") {
            lua_pushboolean(m_state, 1);
        } else if (name == "PChar" || name == "PString") {
            lua_pushstring(m_state, "a");
        } else if (name == "Vector2" || name == "Vector3" || name == "Vector4" || name == "Point3" || name == "Quat") {
            luaL_dostring(m_state, "return Vector(0.5, 1, 2, 1)");
        } else if (name == "Matrix3" || name == "Matrix4" || name == "PMatrix4" || name == "PMatrix4x3") {
            luaL_dostring(m_state, "return Matrix()");
        } else if (PClassDescriptor* c = AsClass(type)) {
            for (const auto& [object, k] : m_objects) {
                if (!k->isTypeOf(c)) continue;
                PScripting::PushObject(m_state, object, k);
                return;
            }
            lua_pushboolean(m_state, 0);  // no live object of the class: a wrong value anyway
        } else {
            lua_pushnumber(m_state, 1);
        }
    }

    // Calls the record with a table of values that fit its arguments.
    void callRecord(const std::string& what, PClassMethod* record, bool method) {
        trace(what);
        const int top = lua_gettop(m_state);
        lua_getglobal(m_state, "callAll");
        if (method) {
            lua_getglobal(m_state, "object");
            lua_pushstring(m_state, record->m_name);
        } else {
            lua_pushnil(m_state);
            lua_pushnil(m_state);
        }
        lua_newtable(m_state);
        int at = 0;
        for (PType* type : ArgumentTypes(record, method)) {
            pushFitting(type);
            lua_rawseti(m_state, -2, ++at);
        }
        if (method) {
            lua_pushnil(m_state);
        } else {
            // The function itself, through the class object as scripts reach it.
            lua_getglobal(m_state, "Zodiv");
            lua_getfield(m_state, -1, record->m_classDescriptor->m_name);
            lua_getfield(m_state, -1, record->m_name);
            lua_replace(m_state, -3);
            lua_pop(m_state, 1);
        }
        ASSERT_EQ(lua_pcall(m_state, 4, 1, 0), LUA_OK) << what << ": " << lua_tostring(m_state, -1);
        m_refused += uint32_t(lua_tointeger(m_state, -1));
        lua_settop(m_state, top);
    }

    // Writes every member of the object that scripts may write (the first
    // record of each name, as the binding finds it) with every hostile value,
    // or with the one at `only` (counted from 1).
    void writeMembers(void* object, PClassDescriptor* c, int only) {
        PScripting::PushObject(m_state, object, c);
        lua_setglobal(m_state, "object");
        std::set<std::string> seen;
        for (PClassDescriptor* k = c; k; k = k->getParent()) {
            for (PClassDataMember* d = k->firstDataMember(); d; d = k->nextDataMember(d)) {
                if (!seen.insert(d->m_name).second) continue;
                if (d->m_flags & (PCLASSMEMBER_HIDDEN | PCLASSMEMBER_READ_ONLY)) continue;
                trace(std::string(c->m_name) + "." + d->m_name + " =" + (only ? " " + std::to_string(only) : ""));
                lua_getglobal(m_state, "writeAll");
                lua_getglobal(m_state, "object");
                lua_pushstring(m_state, d->m_name);
                if (only)
                    lua_pushinteger(m_state, only);
                else
                    lua_pushnil(m_state);
                ASSERT_EQ(lua_pcall(m_state, 3, 1, 0), LUA_OK) << lua_tostring(m_state, -1);
                m_refused += uint32_t(lua_tointeger(m_state, -1));
                lua_pop(m_state, 1);
                if (!only) ++m_members;
                m_written.insert(d);
            }
        }
        lua_pushnil(m_state);
        lua_setglobal(m_state, "object");
    }

    // Calls every method reachable on the object (the first record of each
    // name); writes every member first when asked, so that the calls meet
    // what was written.
    void sweepObject(void* object, PClassDescriptor* c, bool write) {
        if (write) writeMembers(object, c, 0);
        if (HasFatalFailure()) return;
        PScripting::PushObject(m_state, object, c);
        lua_setglobal(m_state, "object");
        std::set<std::string> seen;
        seen.clear();
        for (PClassDescriptor* k = c; k; k = k->getParent()) {
            for (PClassMember* m = k->m_methods.first(); m; m = k->m_methods.next(m)) {
                if (!seen.insert(m->m_name).second) continue;
                m_reached.insert(m);
                callRecord(std::string(c->m_name) + ":" + m->m_name, static_cast<PClassMethod*>(m), true);
                if (HasFatalFailure()) return;
                if (!write) ++m_methods;
            }
        }
        lua_pushnil(m_state);
        lua_setglobal(m_state, "object");
    }

    void updateAndDraw(PWorld& world, PCameraPerspective* camera, PParticle::PParticlePool& pool,
                       PScripting::PScheduler& scheduler, PParticle::PEmitterInstance* particles, const char* after) {
        trace(std::string("update and draw after ") + after);
        for (uint32_t frame = 0; frame < 4; ++frame) scheduler.update(m_frame++);
        camera->updateViewMatrices();
        UpdateWorldMatrices(world);
        pool.step(0.5f);
        drawScene(world, camera, particles);
    }

    // Every shown mesh instance of the world and the particles, through the
    // camera. A draw may refuse what the scripts left (a material without its
    // variant, an empty list); what matters is what it makes of the rest.
    void drawScene(PWorld& world, PCamera* camera, PParticle::PEmitterInstance* particles) {
        m_renderer.setViewport(0, 0, scenetest::SIZE, scenetest::SIZE);
        m_renderer.setCamera(camera);
        m_renderer.m_sceneRenderPassType = &PRendering::GetOpaquePassType();
        if (m_renderer.beginScene(PRendering::PCLEAR_COLOUR | PRendering::PCLEAR_DEPTH) != PE_NOERR) return;
        for (PWorldInstanceCursor cursor(world, GetTypeDescriptor<PRendering::PMeshInstanceBounds>()); !cursor.atEnd();
             cursor.advance(1)) {
            auto* bounds = static_cast<PRendering::PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object()));
            if (PRendering::PMeshInstance* shown = bounds->m_meshInstance)
                m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter());
        }
        PRendering::PMeshInstance& drawn = particles->m_meshInstance;
        m_renderer.renderMeshInstance(&drawn, drawn.m_materialSet, nullptr, m_renderer.getFrameCounter());
        m_renderer.endScene();
        m_renderer.submit();
        m_renderer.waitForRenderThread();
    }

    struct Constructed {
        void* storage;
        void* object;
        PClassDescriptor* c;
    };
    std::vector<Constructed> m_constructed;
    FILE* m_trace = nullptr;
    uint32_t m_frame = 0;
    std::unique_ptr<PCluster> m_particles;
    std::vector<std::pair<void*, PClassDescriptor*>> m_objects;  // one live object per class
    std::set<const PClassMember*> m_reached;
    std::set<const PClassDataMember*> m_written;
    std::string m_globals;  // the engine's global functions, by name
    uint32_t m_methods = 0, m_functions = 0, m_members = 0, m_statics = 0, m_refused = 0;
};

TEST_F(ScriptSweep, EveryMethodAndMemberTakesHostileValuesAndTheSceneStillUpdatesAndDraws) {
    if (const char* path = std::getenv("ZODIV_SWEEP_TRACE")) m_trace = std::fopen(path, "w");
    loadSampleData();
    ASSERT_NE(m_cluster, nullptr);
    loadParticles();
    PCameraPerspective* camera = scenetest::FirstOf<PCameraPerspective>(*m_cluster);
    ASSERT_NE(camera, nullptr);
    keyEffectToLight(scenetest::FirstOf<PRendering::PLight>(*m_cluster));

    PCluster fresh;
    uint32_t classes = 0, sampled = 0, created = 0;
    {
        scenetest::SceneWorld scene(m_cluster.get());
        scene.m_world.addCluster(&fresh);
        // Live objects of classes that cannot be made from their descriptor (a
        // cluster of their own, the scene's world, a reference to the scene's
        // camera) or that a blank one would not show (a scheduler and a script).
        PCluster own, references;
        PScripting::PScheduler scheduler;
        // A script with the function that a fitting name ("a") names, so that
        // the scheduler takes it with whatever interval it is given.
        PScripting::PScript script;
        const char chunk[] = "function a(object) return tostring(object) end";
        ASSERT_EQ(script.m_scriptChunk.resize(uint32_t(sizeof(chunk) - 1)), PE_NOERR);
        std::memcpy(script.m_scriptChunk.getData(), chunk, sizeof(chunk) - 1);
        script.m_sourceName.assign("sweep.lua");
        lua_State* named = PScripting::CreateScriptContext(&script, PScripting::ScriptAllocator);
        ASSERT_NE(named, nullptr);
        PScripting::DestroyScriptContext(named);
        ASSERT_EQ(script.m_functionNames.getCount(), 1u);
        // A method written in Lua, loaded into the script class (so the
        // class's objects offer it), and a name component in the name ring.
        using PMethodScript = PScripting::PClassCallableMethodScript;
        alignas(PMethodScript) uint8_t methodStorage[sizeof(PMethodScript)];
        auto* method = new (methodStorage) PMethodScript();
        method->m_classDescriptor = GetTypeDescriptor<PScripting::PScript>();
        method->m_flags = PCLASSMEMBER_VARARGS;
        method->m_nameAsString.assign("sweepMethod");
        method->m_entryPoint.assign("a");
        method->m_script = &script;
        PClassDescriptor* const methodClass = GetTypeDescriptor<PMethodScript>();
        std::unique_ptr<PInstanceList> methods(new PInstanceList(methodClass, nullptr));
        ASSERT_TRUE(methods->setStorage(1, sizeof(methodStorage), methodStorage));
        ASSERT_EQ(methodClass->postLoad(methods.get()), PE_NOERR);
        ASSERT_EQ(GetTypeDescriptor<PScripting::PScript>()->findMethod("sweepMethod"), method);
        PNameComponent nameComponent;
        PAssetReference* reference = PAssetReference::Create("Sweep#camera", static_cast<PBase*>(camera),
                                                             GetTypeDescriptor<PCameraPerspective>(), &references);
        ASSERT_NE(reference, nullptr);
        const std::map<PClassDescriptor*, void*> given = {
            {GetTypeDescriptor<PCluster>(), static_cast<PBase*>(&own)},
            {GetTypeDescriptor<PWorld>(), static_cast<PBase*>(&scene.m_world)},
            {GetTypeDescriptor<PScripting::PScheduler>(), static_cast<PBase*>(&scheduler)},
            {GetTypeDescriptor<PScripting::PScript>(), static_cast<PBase*>(&script)},
            {GetTypeDescriptor<PAssetReference>(), static_cast<PBase*>(reference)},
            {GetTypeDescriptor<PNamespace>(), static_cast<PBase*>(PNamespace::GetGlobalNamespace())},
            {methodClass, static_cast<PBase*>(method)},
            {GetTypeDescriptor<PNameComponent>(), static_cast<PBase*>(&nameComponent)},
        };
        // The particle states live inside their blocks, where scripts reach them.
        std::map<PClassDescriptor*, void*> states;
        for (PInstanceList* list = m_particles->firstInstanceList(); list; list = m_particles->nextInstanceList(list)) {
            if (list->m_classDescriptor != GetTypeDescriptor<PParticle::PStateObjects>()) continue;
            for (uint32_t i = 0; i < list->m_count; ++i) {
                auto* block = static_cast<PParticle::PStateObjects*>(static_cast<PBase*>(list->objectAtIndex(i)));
                for (uint32_t k = 0; k < block->getObjectCount(); ++k)
                    if (block->getObjectType(k) && block->getObjectType(k)->isTypeOf(GetTypeDescriptor<PBase>()))
                        states.emplace(block->getObjectType(k), block->getObjectAsBase(k));
            }
        }
        ASSERT_FALSE(states.empty());
        const std::vector<PClassDescriptor*> all = testsupport::ScriptClasses();
        // Every object first, so that each call can be handed live objects of any class.
        for (PClassDescriptor* c : all) {
            ++classes;
            void* object = FirstObjectOf(*m_cluster, c);
            if (!object) object = FirstObjectOf(*m_effects, c);
            if (!object) object = FirstObjectOf(*m_particles, c);
            if (!object && states.count(c)) object = states.at(c);
            if (!object && given.count(c)) object = given.at(c);
            if (object) {
                ++sampled;
            } else if (!(c->getFlags() & (PClassDescriptor::FLAG_ABSTRACT | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR))) {
                // A header class is made with no children behind it.
                trace(std::string("create ") + c->m_name);
                object = fresh.create(c).m_object;
                if (object) ++created;
            } else if (!(c->getFlags() & PClassDescriptor::FLAG_ABSTRACT)) {
                // A class built only by its own construction function (the
                // callback data scripts are handed, attach points), in storage
                // of its own.
                trace(std::string("construct ") + c->m_name);
                object = construct(c);
                if (object) ++created;
            }
            if (object) m_objects.emplace_back(object, c);
        }
        // The particle sample's budget block in a pool, stepped once: its
        // instance holds particles when the sweep meets it.
        auto* budget = scenetest::FirstOf<PParticle::PParticleBudgetBlock>(*m_particles);
        auto* particles = scenetest::FirstOf<PParticle::PEmitterInstance>(*m_particles);
        ASSERT_TRUE(budget && particles);
        PParticle::PParticlePool pool(budget, 256);
        ASSERT_TRUE(pool.isValid());
        pool.step(0.5f);
        // An occluder placed without its occluder.
        POccluderGeometry::POccluderGeometryInstance occluder(nullptr);
        m_objects.emplace_back(static_cast<PBase*>(&occluder),
                               GetTypeDescriptor<POccluderGeometry::POccluderGeometryInstance>());
        // Class objects stand for the descriptor classes, as scripts meet them.
        ASSERT_EQ(eval("object = Zodiv.PTypedObject; return 1"), "1");
        lua_getglobal(m_state, "object");
        const PScripting::PScriptObject* classObject = PScripting::CheckZodivObject(m_state, -1);
        ASSERT_NE(classObject, nullptr);
        m_objects.emplace_back(classObject->m_object, classObject->m_classDescriptor);
        lua_pop(m_state, 1);
        // The calls on objects as they are.
        for (auto& [object, c] : m_objects) {
            sweepObject(object, c, false);
            if (HasFatalFailure()) return;
        }
        // Every member holds one number at a time, the scene updated and
        // drawn over it: the numbers last in the table, from 0 to NaN.
        for (int only = int(std::size(kHostile)) - NUMBERS + 1; only <= int(std::size(kHostile)); ++only) {
            for (auto& [object, c] : m_objects) {
                writeMembers(object, c, only);
                if (HasFatalFailure()) return;
            }
            updateAndDraw(scene.m_world, camera, pool, scheduler, particles, kHostile[only - 1]);
        }
        // Every value into every member (links cut by nil among them), and
        // the calls on what the members hold then.
        for (auto& [object, c] : m_objects) {
            sweepObject(object, c, true);
            if (HasFatalFailure()) return;
        }
        for (PClassDescriptor* c : all) {
            for (PClassMember* f = c->m_functions.first(); f; f = c->m_functions.next(f)) {
                callRecord(std::string(c->m_name) + "." + f->m_name, static_cast<PClassMethod*>(f), false);
                if (HasFatalFailure()) return;
                ++m_functions;
            }
        }
        // The engine's global functions (require, print, the Vector and
        // Matrix constructors and the rest), four arguments each.
        ASSERT_EQ(eval("return #engineGlobals > 0"), "true");
        const std::string globals = eval(
            "local refused = 0\n"
            "for _, name in ipairs(engineGlobals) do\n"
            "    refused = refused + callAll(nil, nil, {1, 1, 1, 1}, _G[name])\n"
            "end\n"
            "return table.concat(engineGlobals, ' ') .. ':' .. refused");
        ASSERT_EQ(globals.find("error"), std::string::npos) << globals;
        m_globals = globals.substr(0, globals.find(':'));
        m_refused += uint32_t(std::stoul(globals.substr(globals.find(':') + 1)));
        // Vectors and matrices answer names the reflection does not hold: their
        // methods, components, columns, constructors and operators, each name
        // checked against the binding, each argument and operand hostile.
        const std::string vectormath = eval(R"(
            local refused, v, m = 0, Vector(0.5, 1, 2, 1), Matrix()
            local function check(object, names)
                for _, name in ipairs(names) do
                    if type(object[name]) ~= 'function' then error('no ' .. name) end
                end
            end
            local vectorMethods = {'dot3', 'dot4', 'cross', 'length3', 'length4', 'lengthSqr3', 'lengthSqr4',
                                   'normalized3', 'normalized4'}
            check(v, vectorMethods)
            check(m, {'inverted', 'transposed'})
            check(Matrix, {'Rotation', 'Scale', 'Translation', 'Lookat'})
            local receivers = {v, Vector(0)}
            for i, text in ipairs(hostile) do
                local value = load('return ' .. text)()
                if type(value) == 'userdata' and value.x ~= nil then receivers[#receivers + 1] = value end
            end
            for _, receiver in ipairs(receivers) do
                for _, name in ipairs(vectorMethods) do
                    refused = refused + callAll(receiver, name, {Vector(1, 0, 0, 0)})
                end
            end
            for _, matrix in ipairs({m, Matrix(0/0), Matrix(1e30), Matrix(0)}) do
                refused = refused + callAll(matrix, 'inverted', {}) + callAll(matrix, 'transposed', {})
            end
            for _, name in ipairs({'Rotation', 'Scale', 'Translation'}) do
                refused = refused + callAll(nil, nil, {1, 1, 1}, Matrix[name])
            end
            refused = refused + callAll(nil, nil, {Vector(0, 0, 1), Vector(0), Vector(0, 1, 0)}, Matrix.Lookat)
            refused = refused + callAll(nil, nil, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, Matrix)
            local operations = {
                function(h) return v + h end, function(h) return h + v end, function(h) return v - h end,
                function(h) return v * h end, function(h) return h * v end, function(h) return v / h end,
                function(h) return -h end, function(h) return v == h end, function(h) return m * h end,
                function(h) return h * m end, function(h) return m == h end,
                function(h) local c = Vector(0.5, 1, 2, 1) c.x = h c.w = h return c end,
                function(h) local c = Matrix() c['0'] = h c['3'] = h return c end,
            }
            for _, operation in ipairs(operations) do refused = refused + callAll(nil, nil, {v}, operation) end
            return 'vectormath:' .. refused)");
        ASSERT_EQ(vectormath.rfind("vectormath:", 0), 0u) << vectormath;
        m_refused += uint32_t(std::stoul(vectormath.substr(std::strlen("vectormath:"))));
        // Static variables, written through their class objects.
        for (PClassDescriptor* c : all) {
            for (PClassMember* v = c->m_staticData.first(); v; v = c->m_staticData.next(v)) {
                trace(std::string(c->m_name) + "." + v->m_name + " =");
                lua_getglobal(m_state, "writeAll");
                lua_getglobal(m_state, "Zodiv");
                lua_getfield(m_state, -1, c->m_name);
                lua_remove(m_state, -2);
                lua_pushstring(m_state, v->m_name);
                ASSERT_EQ(lua_pcall(m_state, 2, 1, 0), LUA_OK) << lua_tostring(m_state, -1);
                m_refused += uint32_t(lua_tointeger(m_state, -1));
                lua_pop(m_state, 1);
                ++m_statics;
            }
        }
        // The scene once more, over whatever all of it left.
        updateAndDraw(scene.m_world, camera, pool, scheduler, particles, "every value");
        std::vector<std::string> unreached;
        for (PClassDescriptor* c : all)
            for (PClassMember* m = c->m_methods.first(); m; m = c->m_methods.next(m))
                if (!m_reached.count(m)) unreached.push_back(std::string(c->m_name) + ":" + m->m_name);
        EXPECT_EQ(unreached, std::vector<std::string>{}) << "methods on no live object";
        std::vector<std::string> unwritten;
        for (PClassDescriptor* c : all)
            for (PClassDataMember* d = c->firstDataMember(); d; d = c->nextDataMember(d))
                if (!(d->m_flags & (PCLASSMEMBER_HIDDEN | PCLASSMEMBER_READ_ONLY)) && !m_written.count(d) &&
                    std::any_of(all.begin(), all.end(), [c](PClassDescriptor* k) {
                        // Only a class that can have objects offers its members.
                        return k->isTypeOf(c) && !(k->getFlags() & PClassDescriptor::FLAG_ABSTRACT);
                    }))
                    unwritten.push_back(std::string(c->m_name) + "." + d->m_name);
        EXPECT_EQ(unwritten, std::vector<std::string>{}) << "members on no live object";
        scene.m_world.removeCluster(&fresh);
    }
    trace("teardown");
    fresh.destroyAllInstanceLists();
    destroyConstructed();
    std::printf("\nglobal functions: %s\n", m_globals.c_str());
    std::printf("\nswept %u classes (%u live objects: %u of the sample data or given, %u made), %u methods, %u functions, "
                "%u members, %u static variables: %s calls and %s writes, %u refused\n",
                classes, uint32_t(m_objects.size()), sampled, created, m_methods, m_functions, m_members, m_statics,
                eval("return calls").c_str(), eval("return writes").c_str(), m_refused);
}

}  // namespace
