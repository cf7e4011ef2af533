#pragma once
// The base of components that own a script: the script, the function of it
// run periodically (the entry point), the scheduler that runs it and the Lua
// state it runs in, with the operations through which owners start, stop and
// reload scripts. Main thread only, like the scheduler and its states.
#include "Scene/ZodivEntity.h"
#include "ZodivString.h"

struct lua_State;

namespace Zodiv {

namespace PScripting {
class PScheduler;
class PScript;
}  // namespace PScripting

namespace PGameplay {

class PScriptableComponent : public PComponent {
    ZODIV_CLASS(PScriptableComponent);

public:
    explicit PScriptableComponent(PClassDescriptor* componentType) : PComponent(componentType) {}
    virtual ~PScriptableComponent() = default;

    // Stores each argument that is not null; 0.
    virtual PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                     lua_State* context);
    // Forgets script, scheduler and state; 0.
    virtual PResult terminateScript();
    // 1 for null.
    virtual PResult setScheduler(PScripting::PScheduler* scheduler);
    virtual PScripting::PScheduler* getScheduler() const { return m_scheduler; }
    virtual PResult setScript(PScripting::PScript* script);
    virtual PScripting::PScript* getScript() const { return m_script; }
    // 1 for null.
    virtual PResult setContext(lua_State* context);
    virtual lua_State* getContext() const { return m_context; }
    // 19 for a name the attached script does not define, 13 without memory.
    virtual PResult setEntryPoint(const char* name);
    virtual const PString& getEntryPoint() const { return m_entryPoint; }
    virtual bool getIsRunning() const = 0;
    // A new version of the script was loaded: its "onReload" may take it in
    // place; otherwise the component stops and starts again.
    virtual void reloadScript(PScripting::PScript* script);

    // True for a null or empty name, else whether the script defines it.
    bool isScriptFunction(const char* name) const;

    PString m_entryPoint;
    PScripting::PScript* m_script = nullptr;
    PScripting::PScheduler* m_scheduler = nullptr;
    lua_State* m_context = nullptr;  // null lets the scheduler choose
    // The module name handed to "onReload": a script may keep it, so it lives
    // as long as the component, not only for the call.
    PString m_reloadModuleName;
};

// The module name of a script's source name: the file name without its
// folders and ".lua", or the whole text when it has no ".lua".
void GetScriptModuleName(const char* sourceName, PString* moduleName);

}  // namespace PGameplay
}  // namespace Zodiv
