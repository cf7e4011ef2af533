/*
 * Moves a script between states and turns operand texts into numbers. After a command,
 * RestoreParentState uses ParentOf to find the node whose kind governs the siblings, while
 * RefuseChild selects Invalid instead. ReadOperand and WriteTarget share IsRegisterName, so
 * reading and writing agree on what is a register and what is a variable.
 */
#include "ScriptContext.h"

#include "ScriptState.h"

namespace avs {

int32_t ScriptContext::ParentOf(uint32_t offset) const {
    if (offset == 0) return -1;  // the root is nobody's child
    ScriptNode node = Node(offset);
    while (!node.IsLastChild()) {
        if (node.LinkOffset() == 0) return -1;
        node = Node(node.LinkOffset());
    }
    return int32_t(node.LinkOffset());
}

void ScriptContext::RestoreParentState(const ScriptNode& node) {
    int32_t parent = ParentOf(node.Offset());
    // Without a parent m_state is left alone, so the following siblings start under the state that
    // handled this node.
    if (parent >= 0) m_state = StateForKind(Node(uint32_t(parent)).Kind());
}

void ScriptContext::RefuseChild(const ScriptNode& node) {
    if (m_traceListener) {
        int32_t parent = ParentOf(node.Offset());
        int32_t parentKind = parent >= 0 ? Node(uint32_t(parent)).Kind() : -1;
        m_traceListener->BadChild(parentKind, node.Kind(), int32_t(node.Offset()));
    }
    m_state = &Invalid::instance;
}

void ScriptContext::ReportUnrecognised(int32_t kind, int32_t id) const {
    if (m_traceListener) m_traceListener->UnrecognisedAttribute(kind, id);
}

void ScriptContext::ReportMissing(int32_t kind, int32_t id) const {
    if (m_traceListener) m_traceListener->MissingAttribute(kind, id);
}

namespace {

bool IsRegisterName(const char* text) {
    // A short text stops at its NUL before text[2] is read. "$3" is a register, "$12" and "$x" are
    // variables.
    return text[0] == '$' && text[1] >= '0' && text[1] <= '9' && text[2] == '\0';
}

}  // namespace

int32_t ScriptContext::ReadOperand(const char* text) const {
    if (IsRegisterName(text)) return m_registers[text[1] - '0'];
    if (text[0] == '$') return m_variableListener ? m_variableListener->Get(text) : 0;
    return ParseDecimal(text);
}

void ScriptContext::WriteTarget(const char* text, int32_t value) {
    if (IsRegisterName(text)) {
        m_registers[text[1] - '0'] = value;
    } else if (text[0] == '$' && m_variableListener) {
        m_variableListener->Set(text, value);
    }
}

int32_t ParseDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Unsigned arithmetic wraps where signed overflow would be undefined: "4294967295" gives -1,
    // and " -12ab" gives -12.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + uint32_t(*p - '0');
    return int32_t(negative ? 0u - value : value);
}

}  // namespace avs
