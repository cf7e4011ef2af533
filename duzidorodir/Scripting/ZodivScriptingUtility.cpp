#include "Scripting/ZodivScriptingUtility.h"

#include <lua.hpp>

#include "Scripting/ZodivScriptingMethod.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PScripting {

PUtilityScripting::PUtilityScripting() : PUtility("Scripting") {}

PResult PUtilityScripting::initialize() {
    GetTypeDescriptor<PScript>()->registerMembers();
    GetTypeDescriptor<PScheduler>()->registerMembers();
    GetTypeDescriptor<PScriptCallbackHandler>()->registerMembers();
    GetTypeDescriptor<PAsyncProcessHeader>()->registerMembers();
    GetTypeDescriptor<PClassCallableMethodScript>()->registerMembers();
    // Every script context binds the clusters' and asset references' methods:
    // their classes join the namespace now, before it is initialised, not
    // when the first context is made.
    for (PClassDescriptor* bound : {GetTypeDescriptor<PCluster>(), GetTypeDescriptor<PAssetReference>()})
        if (!bound->membersRegistered()) bound->registerMembers();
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
