// Scriptable components: their stored script state, entry point and reload.
#include "Gameplay/ZodivScriptableComponent.h"

#include <lua.hpp>

#include <cstring>

#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivPrint.h"

namespace Zodiv::PGameplay {

namespace {

// The void pointer must hold the address of the PBase part. Casting down one class at a time lets
// the compiler adjust the address where a base is not at the start.
PScriptableComponent* FromBase(void* baseAddress) {
    return static_cast<PScriptableComponent*>(static_cast<PComponent*>(static_cast<PBase*>(baseAddress)));
}
PScripting::PScript* ScriptOf(void* baseAddress) { return FromBase(baseAddress)->getScript(); }
lua_State* ContextOf(void* baseAddress) { return FromBase(baseAddress)->getContext(); }

const char* SourceNameOf(const PScripting::PScript* script) {
    const char* name = script ? script->m_sourceName.text() : nullptr;
    return name ? name : "UNKNOWN";
}

}  // namespace

ZODIV_ABSTRACT_CLASS(PScriptableComponent, PComponent) {
    ZODIV_MEMBER(m_script);
    ZODIV_MEMBER(m_entryPoint);
    // Callback handlers reach the script and state of such components.
    static const PScripting::PScriptOwnerClass s_owner = {zodivClass, &ScriptOf, &ContextOf};
    // The owner record is static because its address is handed over and has to stay valid after
    // this function ends.
    PScripting::SetScriptOwnerClass(&s_owner);
}

// A null argument means "leave as it is", so a caller can supply the parts one at a time. Clearing
// them is left to terminateScript.
PResult PScriptableComponent::initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                               lua_State* context) {
    if (scheduler) m_scheduler = scheduler;
    if (script) m_script = script;
    if (context) m_context = context;
    return PE_NOERR;
}

PResult PScriptableComponent::terminateScript() {
    m_script = nullptr;
    m_scheduler = nullptr;
    m_context = nullptr;
    return PE_NOERR;
}

PResult PScriptableComponent::setScheduler(PScripting::PScheduler* scheduler) {
    if (!scheduler) return PE_NULL_POINTER;
    m_scheduler = scheduler;
    return PE_NOERR;
}

// Unlike the scheduler and the context, the script may be set to null; names given to
// setEntryPoint are then not checked.
PResult PScriptableComponent::setScript(PScripting::PScript* script) {
    m_script = script;
    return PE_NOERR;
}

PResult PScriptableComponent::setContext(lua_State* context) {
    if (!context) return PE_NULL_POINTER;
    m_context = context;
    return PE_NOERR;
}

// With a script, the name must be one of its functions. Without one, any name is stored, as there
// is nothing to check it against yet.
PResult PScriptableComponent::setEntryPoint(const char* name) {
    if (m_script && !isScriptFunction(name)) return PE_NOT_FOUND;
    return AssignDuplicateString(m_entryPoint, name);
}

bool PScriptableComponent::isScriptFunction(const char* name) const {
    // An empty name passes even without a script, which lets setEntryPoint clear the entry point.
    if (!name || !name[0]) return true;
    if (!m_script) return false;
    const PArray<PString>& names = m_script->m_functionNames;
    for (uint32_t i = 0; i < names.getCount(); ++i) {
        const char* text = names[i].text();
        if (text && std::strcmp(text, name) == 0) return true;
    }
    return false;
}

// Takes the part between the last slash before the first ".lua" and that ending:
// "scripts/ai/guard.lua" gives "guard". A name without ".lua" is kept whole, folders included, and
// null gives an empty name.
void GetScriptModuleName(const char* sourceName, PString* moduleName) {
    const char* text = sourceName ? sourceName : "";
    const char* end = std::strstr(text, ".lua");
    if (!end) {
        moduleName->assign(text);
        return;
    }
    const char* start = text;
    for (const char* c = text; c < end; ++c)
        if (*c == '/') start = c + 1;
    PStringBuilder name;
    name.appendBytes(start, uint32_t(end - start));
    moduleName->assign(name.text());
}

// Lets the running script decide through its onReload function. Only a result that is the boolean
// true keeps the present state; a missing function, an error or any other value leads to the reset
// at the end. Without a Lua state it returns before either.
void PScriptableComponent::reloadScript(PScripting::PScript* script) {
    if (!script) return;
    PrintTTY(PTTY_TRACE, "PScriptableComponent::reloadScript %s (for %s)\n", SourceNameOf(script),
             SourceNameOf(m_script));
    lua_State* state = m_context;
    if (!state) return;
    bool keep = false;
    if (isScriptFunction("onReload")) {
        GetScriptModuleName(script->m_sourceName.text(), &m_reloadModuleName);
        // Room for the function and its three arguments: this component, the source name and the
        // module name.
        lua_checkstack(state, 4);
        lua_getglobal(state, "onReload");
        PScripting::PushObjectOfRuntimeType(state, static_cast<PBase*>(static_cast<PComponent*>(this)));
        PScripting::PushObject(state, &script->m_sourceName, GetTypeDescriptor<PString>());
        PScripting::PushObject(state, &m_reloadModuleName, GetTypeDescriptor<PString>());
        // The call takes all four values off the stack and leaves one, either the result or the
        // error.
        const int status = lua_pcall(state, 3, 1, 0);
        if (status != LUA_OK)
            PScripting::ReportFailedCall(state, status);
        else
            keep = lua_isboolean(state, -1) && lua_toboolean(state, -1);
        // Removes the single result after a good call, so the stack is as high as before the
        // function was pushed.
        if (status == LUA_OK) lua_settop(state, -2);
    }
    if (keep) return;
    // This drops the script, scheduler and context. The nulls passed next add nothing to the
    // fields of this class, so they stay empty until set again.
    terminateScript();
    initialiseScript(nullptr, nullptr, nullptr);
}

}  // namespace Zodiv::PGameplay
