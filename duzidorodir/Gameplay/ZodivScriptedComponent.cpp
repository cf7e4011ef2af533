// Scripted components: start, stop, suspension and their own Lua states.
#include "Gameplay/ZodivScriptedComponent.h"

#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"

namespace Zodiv::PGameplay {

// Only the entry points, the interval and the suspend flag are registered as members here. The
// started script, the Lua state and its ownership flag are not, so they come from initialiseScript
// at run time.
ZODIV_LOAD_HOOKED_CLASS(PScriptedComponent, PScriptableComponent) {
    ZODIV_MEMBER(m_onLoadEntryPoint);
    ZODIV_MEMBER(m_onUnloadEntryPoint);
    ZODIV_MEMBER(m_executionInterval);
    ZODIV_MEMBER(m_suspendOnInitialization);
    ZODIV_SCRIPT_METHOD(suspendScript);
    ZODIV_SCRIPT_METHOD(resumeScript);
    ZODIV_SCRIPT_METHOD(getIsRunning);
    ZODIV_SCRIPT_METHOD(getIsPersistent);
}

// Frees an owned Lua state and nothing more. The scheduler's records are taken away by
// terminateScript, which has to run before a started component is destroyed.
PScriptedComponent::~PScriptedComponent() { releaseOwnContext(); }

// Destroys the Lua state only if the component made it. A state handed in from outside stays in
// m_context untouched. The flag is cleared as well, so a second call does nothing.
void PScriptedComponent::releaseOwnContext() {
    if (m_ownsContext && m_context) PScripting::DestroyScriptContext(m_context);
    if (m_ownsContext) m_context = nullptr;
    m_ownsContext = false;
}

PResult PScriptedComponent::initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                             lua_State* context) {
    // Read before the base call, so the code below can still tell which state the component held
    // on entry.
    lua_State* const previous = m_context;
    PScriptableComponent::initialiseScript(scheduler, script, context);
    PResult result = PE_INSUFFICIENT_INFO;
    if (m_scheduler && m_script) {
        // Three cases: a given state is used as it is, a persistent script without one gets a
        // state of its own, and any other script is scheduled with a null state.
        if (context) {
            // A state given replaces one the component made before; never the other way round.
            if (m_ownsContext && previous != context) {
                // releaseOwnContext destroys whatever m_context holds, so the old state is put
                // back for that one call. Without the swap the state just given would be destroyed
                // instead.
                m_context = previous;
                releaseOwnContext();
                m_context = context;
            }
        } else if (m_script->m_isPersistent) {
            // The component already holds its own persistent state, so the start ends here with
            // success and leaves the schedule, the on-load call and the suspension step alone.
            if (m_ownsContext && m_context) return PE_NOERR;
            lua_State* own = PScripting::CreateScriptContext(m_script, PScripting::ScriptAllocator);
            if (!own) return PE_INSUFFICIENT_INFO;
            m_context = own;
            m_ownsContext = true;
        } else {
            releaseOwnContext();
            m_context = nullptr;
        }
        // A start over a running one would leave its records behind.
        if (m_startedScript && m_startedScript != m_script) {
            (void)m_scheduler->removePendingScripts(m_startedScript, baseAddress());
            (void)m_scheduler->removeScript(m_startedScript, baseAddress(), nullptr);
        }
        // Remembered apart from m_script, which may be changed later: stopping, suspending and
        // resuming must name the script the scheduler was given.
        m_startedScript = m_script;
        const PResult scheduled = m_scheduler->addScript(m_script, baseAddress(), m_componentType, m_entryPoint.text(),
                                                         m_executionInterval, m_context);
        const char* onLoad = m_onLoadEntryPoint.text();
        // A null or empty name, or one that is no function of the script, means there is no
        // on-load call.
        if (onLoad && onLoad[0] && isScriptFunction(onLoad)) {
            const PResult once = m_scheduler->scheduleComponentScript(m_script, baseAddress(), onLoad, m_context);
            if (once != PE_NOERR) return once;
        }
        result = scheduled;
        if (scheduled == PE_NOERR) m_isRunning = true;
    }
    // A suspended start still schedules the script first and then sets its interval to 0, so
    // resumeScript later finds a record whose interval it can restore.
    if (!m_suspendOnInitialization || !m_scheduler) return result;
    if (m_startedScript && m_isRunning) {
        m_scheduler->setScriptInterval(m_startedScript, baseAddress(), nullptr, 0);
        m_isRunning = false;
    }
    return result;
}

// The order matters: queued calls go first, then on-unload runs while the record still exists,
// then the record is removed, and only then is the owned Lua state destroyed, since the record was
// made with it.
PResult PScriptedComponent::terminateScript() {
    PScripting::PScript* const started = m_startedScript;
    // A component never started, or stopped before, counts as success, so a repeated stop is
    // harmless.
    if (!m_scheduler || !started) return PE_NOERR;
    // A queued on-load call would otherwise run for a component that may be gone by then.
    (void)m_scheduler->removePendingScripts(started, baseAddress());
    if (!m_scheduler->isScriptScheduled(started, baseAddress(), nullptr)) {
        m_startedScript = nullptr;
        return PE_NOERR;
    }
    PResult called = PE_NOERR;
    const char* onUnload = m_onUnloadEntryPoint.text();
    if (onUnload && onUnload[0] && PScripting::FindScriptFunction(started, onUnload) >= 0)
        called = m_scheduler->executeNow(started, baseAddress(), onUnload);
    // Stopped even when the on-unload call failed: the owner may release the
    // component next, and no record of the scheduler may point at it then.
    const PResult removed = m_scheduler->removeScript(started, baseAddress(), nullptr);
    m_startedScript = nullptr;
    releaseOwnContext();
    m_isRunning = false;
    // A failed on-unload call is reported ahead of the result of the removal.
    return called != PE_NOERR ? called : removed;
}

// Copies the settings but not the running state: this component is stopped without its on-unload
// call and stays stopped until initialiseScript runs. The stop must come first, because it needs
// the old scheduler and script.
void PScriptedComponent::copyScriptedPartFrom(const PScriptedComponent& other) {
    if (this == &other) return;
    if (m_scheduler && m_startedScript) {
        (void)m_scheduler->removePendingScripts(m_startedScript, baseAddress());
        (void)m_scheduler->removeScript(m_startedScript, baseAddress(), nullptr);
    }
    m_startedScript = nullptr;
    releaseOwnContext();
    m_isRunning = false;
    m_entryPoint = other.m_entryPoint;
    m_script = other.m_script;
    m_scheduler = other.m_scheduler;
    // An owned state is not shared, or both components would destroy it. A state owned by neither
    // is passed on.
    m_context = other.m_ownsContext ? nullptr : other.m_context;
    m_onLoadEntryPoint = other.m_onLoadEntryPoint;
    m_onUnloadEntryPoint = other.m_onUnloadEntryPoint;
    m_executionInterval = other.m_executionInterval;
    m_suspendOnInitialization = other.m_suspendOnInitialization;
}

// Interval 0 stands for suspended; the record stays with the scheduler, so no new start is needed
// afterwards.
PResult PScriptedComponent::suspendScript() {
    if (!m_scheduler || !m_startedScript || !m_isRunning) return PE_INSUFFICIENT_INFO;
    const PResult result = m_scheduler->setScriptInterval(m_startedScript, baseAddress(), nullptr, 0);
    m_isRunning = false;
    return result;
}

PResult PScriptedComponent::resumeScript() {
    if (!m_scheduler || !m_startedScript || m_isRunning) return PE_INSUFFICIENT_INFO;
    // The interval is read now, so a value changed during the suspension takes effect on resuming.
    const PResult result = m_scheduler->setScriptInterval(m_startedScript, baseAddress(), nullptr, m_executionInterval);
    m_isRunning = true;
    return result;
}

bool PScriptedComponent::getIsPersistent() const {
    // Holding any state counts, whether owned or given; without one, the script's own flag
    // decides, even before a start.
    if (m_context) return true;
    return m_script && m_script->m_isPersistent;
}

}  // namespace Zodiv::PGameplay
