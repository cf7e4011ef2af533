// Named values read and written by scripts through their names.
#include "Gameplay/ZodivGameplayNamedValues.h"

#include <lua.hpp>

#include "Scripting/ZodivScripting.h"

namespace Zodiv::PGameplay::PNamedValueScript {

// A null name goes on the stack as nil, so exactly one value is pushed in either case and PopName
// can turn it back into null.
void PushName(lua_State* state, const char* name) {
    lua_checkstack(state, 1);
    if (name)
        lua_pushstring(state, name);
    else
        lua_pushnil(state);
}

// Nil succeeds with a null text. A value that is neither a string nor a Zodiv object is popped and
// refused, with *text left unset. Numbers are refused too, as lua_type doesn't treat them as
// strings.
bool PopName(lua_State* state, const char** text) {
    if (lua_isnil(state, -1)) {
        lua_settop(state, -2);
        *text = nullptr;
        return true;
    }
    if (lua_type(state, -1) != LUA_TSTRING && !PScripting::CheckZodivObject(state, -1)) {
        lua_settop(state, -2);
        return false;
    }
    *text = PScripting::PopStringArgument(state);  // kept alive by the binding
    return *text != nullptr;
}

void RefuseName(lua_State* state, const char* typeName, const char* name) {
    PScripting::RaiseScriptError(state, "%s '%s' not found (%d)", typeName ? typeName : "Named value", name,
                                 int(PE_NOT_FOUND));
}

}  // namespace Zodiv::PGameplay::PNamedValueScript
