#pragma once
// A script context for suites that drive engine objects from Lua: objects
// become globals, and a chunk's single result comes back as text.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivClassDescriptor.h"

namespace testsupport {

class ScriptContext {
public:
    // Null when no context could be made.
    lua_State* openScriptContext() {
        m_state = Zodiv::PScripting::CreateScriptContext(nullptr, Zodiv::PScripting::ScriptAllocator);
        return m_state;
    }
    void closeScriptContext() {
        if (m_state) Zodiv::PScripting::DestroyScriptContext(m_state);
        m_state = nullptr;
    }

    template <class T>
    void setGlobal(const char* name, T* object) {
        Zodiv::PClassDescriptor* descriptor = Zodiv::GetTypeDescriptor<T>();
        Zodiv::PScripting::PushObject(m_state, reinterpret_cast<uint8_t*>(object) + descriptor->m_offsetToBase,
                                      descriptor);
        lua_setglobal(m_state, name);
    }
    // Runs the chunk; its single result as text, or "error: ...".
    std::string eval(const char* chunk) {
        lua_settop(m_state, 0);
        if (luaL_loadstring(m_state, chunk) != LUA_OK || lua_pcall(m_state, 0, 1, 0) != LUA_OK) {
            std::string error = std::string("error: ") + lua_tostring(m_state, -1);
            lua_settop(m_state, 0);
            return error;
        }
        std::string text = luaL_tolstring(m_state, -1, nullptr);
        lua_settop(m_state, 0);
        return text;
    }

    lua_State* m_state = nullptr;
};

}  // namespace testsupport
