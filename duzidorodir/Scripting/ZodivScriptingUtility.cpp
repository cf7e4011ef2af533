#include "Scripting/ZodivScriptingUtility.h"

#include <lua.hpp>

#include "Scripting/ZodivScriptingScript.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PScripting {

PUtilityScripting::PUtilityScripting() : PUtility("Scripting") {}

PResult PUtilityScripting::initialize() {
    GetTypeDescriptor<PScript>()->registerMembers();
    RegisterScriptModule(LUA_MATHLIBNAME, luaopen_math);
    RegisterScriptModule(LUA_BITLIBNAME, luaopen_bit32);
    RegisterScriptModule(LUA_STRLIBNAME, luaopen_string);
    RegisterScriptModule(LUA_COLIBNAME, luaopen_coroutine);
    return PE_NOERR;
}

PResult PUtilityScripting::terminate() {
    ReleaseScriptModules();
    return PE_NOERR;
}

}  // namespace Zodiv::PScripting
