#pragma once
// The working script component: starting it schedules its entry point every
// m_executionInterval frames and runs its on-load function once; it can
// start suspended, be suspended and resumed, runs its on-unload function
// when stopped, and gives a persistent script a Lua state of its own.
#include "Gameplay/ZodivScriptableComponent.h"

namespace Zodiv::PGameplay {

class PScriptedComponent : public PScriptableComponent {
    ZODIV_CLASS(PScriptedComponent);

public:
    PScriptedComponent() : PScriptedComponent(GetTypeDescriptor<PScriptedComponent>()) {}
    explicit PScriptedComponent(PClassDescriptor* componentType) : PScriptableComponent(componentType) {}
    // Closes a state it made itself. It does not unschedule: owners stop a
    // component before it goes.
    ~PScriptedComponent() override;

    // Stores the non-null arguments, then starts: 0, 7 without scheduler or
    // script or when a persistent script's state cannot be made, or the
    // scheduler's refusal.
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                             lua_State* context) override;
    // Runs the on-unload function and unschedules the entry point: 0, the
    // unscheduling's result or the on-unload call's refusal.
    PResult terminateScript() override;
    bool getIsRunning() const override { return m_isRunning; }

    // 7 unless running (suspend) or suspended (resume); else the scheduler's result.
    PResult suspendScript();
    PResult resumeScript();
    // Holding a Lua state, or the script being persistent.
    bool getIsPersistent() const;
    bool ownsContext() const { return m_ownsContext; }

    PString m_onLoadEntryPoint;
    PString m_onUnloadEntryPoint;
    uint32_t m_executionInterval = 1;
    bool m_isRunning = false;
    bool m_ownsContext = false;
    bool m_suspendOnInitialization = false;

protected:
    // The scripted part of a copy by value: the source's script, scheduler,
    // entry points, interval and suspension setting. The scheduler's records
    // and a Lua state of its own belong to the object, not to its settings:
    // this one leaves the scheduler first (no on-unload call) and is not
    // running afterwards; a state the source made itself is not shared.
    void copyScriptedPartFrom(const PScriptedComponent& other);

private:
    void* baseAddress() { return static_cast<PBase*>(static_cast<PComponent*>(this)); }
    // Closes the state the component made, if any.
    void releaseOwnContext();

    // The script the scheduler's records of this component were made for.
    // Scripts may write m_script and m_entryPoint while it runs: stopping,
    // suspending and resuming find the records by this and the component
    // alone, never by what those members say now.
    PScripting::PScript* m_startedScript = nullptr;
};

}  // namespace Zodiv::PGameplay
