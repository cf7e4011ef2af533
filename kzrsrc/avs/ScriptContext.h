#pragma once
// Everything one running script holds: the buffer, the listeners, the
// values its commands leave for the host, the interpreter state and the ten
// registers. The state objects themselves are shared and hold nothing.
#include <cstdint>

#include "ScriptListeners.h"
#include "ScriptNode.h"

namespace avs {

class ScriptState;

enum : int32_t { REGISTER_COUNT = 10 };

struct ScriptContext {
    const uint8_t* m_script = nullptr;  // null: no script attached
    avsTextListener* m_textListener = nullptr;
    avsImageListener* m_imageListener = nullptr;
    avsSoundListener* m_soundListener = nullptr;
    avs3DListener* m_3dListener = nullptr;
    VariableListener* m_variableListener = nullptr;
    TraceListener* m_traceListener = nullptr;
    const char* m_headline = nullptr;
    int32_t m_gotoLabel = 0;
    const char* m_nextScript = nullptr;
    float m_waitTime = 0.0f;
    float m_paragraphTime = 0.0f;
    int32_t m_paragraphSpeaker = 0;
    const char* m_optionCaption = nullptr;  // caption of the Option being read
    const ScriptState* m_state = nullptr;
    int32_t m_registers[REGISTER_COUNT] = {};

    ScriptNode Node(uint32_t offset) const { return ScriptNode(m_script, offset); }

    // The state that governs the node's siblings: that of its parent's kind.
    void RestoreParentState(const ScriptNode& node);
    // The parent's offset, or -1 when the node's chain ends without naming
    // it (or the node is the root).
    int32_t ParentOf(uint32_t offset) const;

    // Reports a refused child and selects Invalid for it.
    void RefuseChild(const ScriptNode& node);
    void ReportUnrecognised(int32_t kind, int32_t id) const;
    void ReportMissing(int32_t kind, int32_t id) const;

    bool IsImageBusy() const { return m_imageListener != nullptr && m_imageListener->IsBusy(); }
    bool Is3DBusy() const { return m_3dListener != nullptr && m_3dListener->IsBusy(); }

    // Operands of conditions and Set: "$" and one digit is a register, other
    // "$" names are variables, anything else a decimal number.
    int32_t ReadOperand(const char* text) const;
    // Only registers and "$" variables are written.
    void WriteTarget(const char* text, int32_t value);
};

// atoi's reading (blanks, sign, digits up to the first other character),
// wrapping at 32 bits instead of overflowing.
int32_t ParseDecimal(const char* text);

}  // namespace avs
