#pragma once
// Runs one compiled event script a frame at a time for its host. Update
// walks nodes until a command stops the frame or the script ends and returns
// a result (ScriptResult); the host acts on it and calls Update again later.
// It never blocks: every effect goes through the listeners in its context.
//
// Calling order: construct, set listeners, Reset, SetData, then Update once
// per frame. After 2 the host waits GetWaitTime() ms; after 4 it waits for
// the choice and calls SelectOption; after 3 it attaches GetNextScript()
// with SetData; after 6 it starts GetNextScript() as a child; after 1 it stops.
#include <cstdint>

#include "ScriptCheck.h"
#include "ScriptListeners.h"
#include "ScriptState.h"

namespace avs {

class ScriptEngine {
public:
    ScriptEngine();
    virtual ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Called after each marker node. Does nothing here.
    virtual void OnMarker(int32_t offset);
    // Called when a jump to another script is requested. Does nothing here.
    virtual void OnJump(const char* scriptName);

    // Attaches a script (null: none). The buffer stays the caller's and must
    // outlive its use. A buffer that fails CheckScript is refused: no script
    // is attached, the result is false and GetLoadError() says why. The
    // state, the goto label and the registers carry over.
    bool SetData(const void* script, uint32_t size);
    const char* GetLoadError() const { return m_loadError.m_message; }
    // Goto label 0, state Run.
    void Reset();

    void SetTextListener(avsTextListener* listener) { m_context->m_textListener = listener; }
    void SetImageListener(avsImageListener* listener) { m_context->m_imageListener = listener; }
    void SetSoundListener(avsSoundListener* listener) { m_context->m_soundListener = listener; }
    void Set3DListener(avs3DListener* listener) { m_context->m_3dListener = listener; }
    void SetVariableListener(VariableListener* listener) { m_context->m_variableListener = listener; }
    void SetTraceListener(TraceListener* listener) { m_context->m_traceListener = listener; }

    int32_t Update();
    // Resumes after a choice with the chosen Option node's offset. An offset
    // that is not an Option of the script is ignored.
    void SelectOption(int32_t offset);

    const char* GetNextScript() const { return m_context->m_nextScript; }
    float GetWaitTime() const { return m_context->m_waitTime; }
    const char* GetHeadline() const { return m_context->m_headline; }

    // At most this many node steps per Update or SelectOption (0: no limit);
    // past it the script ends. A script that loops without stopping the
    // frame never returns otherwise: the script runner and the tools that
    // run untrusted scripts (the fuzz target) set it.
    void SetStepLimit(uint32_t steps) { m_stepLimit = steps; }
    uint32_t GetStepLimit() const { return m_stepLimit; }
    // Whether the last Update or SelectOption ended the script at the limit.
    bool IsStepLimitReached() const { return m_stepLimitReached; }

private:
    int32_t Walk(uint32_t offset);
    // After a goto: restart at the top, searching for the label when there
    // is one. True when the goto names another script (a pending jump).
    bool BeginGoto();

    ScriptContext* m_context;
    uint32_t m_size = 0;
    int32_t m_resumeOffset = 0;
    bool m_jumpPending = false;
    uint32_t m_stepLimit = 0;
    uint32_t m_steps = 0;
    bool m_stepLimitReached = false;
    ScriptCheckError m_loadError{};
};

}  // namespace avs
