// Typed-object results as scripts see them.
#include "Scene/ZodivSceneScriptCallers.h"

#include <lua.hpp>

namespace Zodiv::PScripting {

void PushTypedObject(lua_State* state, const PTypedObject& object) {
    lua_checkstack(state, 1);
    if (object.m_object && object.m_classDescriptor)
        PushObject(state, object.m_object, object.m_classDescriptor);
    else
        lua_pushnil(state);
}

}  // namespace Zodiv::PScripting
