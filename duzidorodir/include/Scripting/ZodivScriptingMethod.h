#pragma once
// Methods written in Lua: a loaded PClassCallableMethodScript names a class,
// a method name, a script and the script's global function that implements
// it, and joins the class's method list, so scripts call it with the method
// syntax and engine code by name with a variable argument list.
#include <cstdint>

#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivString.h"

struct lua_State;

namespace Zodiv::PScripting {

class PScript;
class PScheduler;

class PClassCallableMethodScript : public PClassMethod {
    ZODIV_CLASS(PClassCallableMethodScript);

public:
    // Runs the script and its function, in the caller's state or a pooled one.
    class PCallerScript final : public PCaller {
    public:
        explicit PCallerScript(PClassCallableMethodScript* method = nullptr) : m_method(method) {}
        int callFromScript(lua_State* state) const override;
        bool callWithArguments(void* object, PType* resultType, PCallResult* result,
                               va_list arguments) const override;

        PClassCallableMethodScript* m_method;
    };

    // A method of no class yet; loading fills the members.
    PClassCallableMethodScript() : PClassMethod(nullptr, nullptr, 0) {}
    PClassCallableMethodScript(const PClassCallableMethodScript&) = delete;
    PClassCallableMethodScript& operator=(const PClassCallableMethodScript&) = delete;

    // The post-load fix-up of one loaded instance: takes its name, joins its
    // class's own method list unless the name is empty or taken, and sets up
    // its caller.
    void fixUpAfterLoad();

    PCallerScript m_embeddedCaller;
    PScript* m_script = nullptr;
    PString m_nameAsString;
    PString m_entryPoint;
};

// Pushes copies of count values of one state, from index first upwards, onto
// another: 0, 1 (a null state), 5 (the same state, or index 0), 9 (no stack room).
PResult CopyScriptValues(lua_State* from, lua_State* to, int first, int count);

// The scheduler whose pooled contexts engine calls of script methods try
// first; null (the default) leaves them to the running scheduler.
void SetScriptMethodScheduler(PScheduler* scheduler);
PScheduler* GetScriptMethodScheduler();

}  // namespace Zodiv::PScripting
