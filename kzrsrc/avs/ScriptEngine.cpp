/*
 * Runs a script from Update until a command stops it. Walk visits the nodes in order, lets the
 * current state handle each command and keeps in m_resumeOffset where the next Update goes on. A
 * goto starts again at the root, searching for a label if one is set; a goto to another script
 * waits in m_jumpPending until SetData is called. SelectOption enters the same path from an option
 * the host picked.
 */
#include "ScriptEngine.h"

namespace avs {

ScriptEngine::ScriptEngine() : m_context(new ScriptContext) {
    m_context->m_state = &Run::instance;
}

ScriptEngine::~ScriptEngine() {
    delete m_context;
}

void ScriptEngine::OnMarker(int32_t) {}

void ScriptEngine::OnJump(const char*) {}

// The state and the goto label are left as they are, so a label search prepared by BeginGoto takes
// place in the new buffer. A refused script detaches the old one too; null detaches and counts as
// accepted.
bool ScriptEngine::SetData(const void* script, uint32_t size) {
    m_loadError.m_message[0] = '\0';
    bool accepted = script == nullptr || CheckScript(script, size, &m_loadError);
    m_context->m_script = accepted ? static_cast<const uint8_t*>(script) : nullptr;
    m_size = accepted ? size : 0;
    m_context->m_headline = nullptr;
    m_resumeOffset = 0;
    m_jumpPending = false;
    return accepted;
}

void ScriptEngine::Reset() {
    m_context->m_gotoLabel = 0;
    m_context->m_state = &Run::instance;
}

int32_t ScriptEngine::Update() {
    ScriptContext& c = *m_context;
    if (c.m_script == nullptr) return RESULT_END;
    if (m_jumpPending) return RESULT_GOTO;
    // A busy host holds the whole script.
    if ((c.m_textListener && c.m_textListener->IsBusy()) || (c.m_imageListener && c.m_imageListener->IsBusy()) ||
        (c.m_soundListener && c.m_soundListener->IsBusy()) || (c.m_3dListener && c.m_3dListener->IsBusy())) {
        return RESULT_LISTENER;
    }
    // Steps are counted over all walks of one Update, so a script that keeps going to its own
    // labels still meets a limit that is set.
    m_steps = 0;
    m_stepLimitReached = false;
    for (;;) {
        int32_t result = Walk(uint32_t(m_resumeOffset));
        if (result != RESULT_GOTO) return result;
        if (BeginGoto()) return RESULT_GOTO;
    }
}

void ScriptEngine::SelectOption(int32_t offset) {
    ScriptContext& c = *m_context;
    if (c.m_script == nullptr || offset <= 0 || uint32_t(offset) >= m_size ||
        !IsNodeOfKind(c.m_script, uint32_t(offset), KIND_OPTION)) {
        return;
    }
    m_steps = 0;
    m_stepLimitReached = false;
    c.m_state = &GotoOption::instance;
    Walk(uint32_t(offset));  // the Option reads its target and returns 3
    BeginGoto();
}

bool ScriptEngine::BeginGoto() {
    ScriptContext& c = *m_context;
    m_resumeOffset = 0;
    c.m_state = c.m_gotoLabel != 0 ? static_cast<const ScriptState*>(&LabelSearch::instance) : &Run::instance;
    if (c.m_nextScript == nullptr) return false;
    m_jumpPending = true;
    OnJump(c.m_nextScript);
    return true;
}

int32_t ScriptEngine::Walk(uint32_t offset) {
    ScriptContext& c = *m_context;
    uint32_t current = offset;
    for (;;) {
        // With a limit of 100, 100 nodes are handled and the 101st step ends the script; 0 means
        // no limit.
        if (m_stepLimit != 0 && ++m_steps > m_stepLimit) {
            m_resumeOffset = 0;
            m_stepLimitReached = true;
            return RESULT_END;
        }
        ScriptNode node = c.Node(current);
        if (node.IsMarker()) {
            c.m_state->Marker(c, node.MarkerText());
            OnMarker(int32_t(current));
        } else {
            c.m_state->Enter(c, node);
            if (c.m_state->Execute(c, node) && node.FirstChild() != 0) {
                current = node.FirstChild();
                continue;
            }
            int32_t result = c.m_state->Leave(c, node, current);
            if (result != RESULT_CONTINUE) {
                m_resumeOffset = int32_t(current);
                return result;
            }
        }
        // Ascend out of every chain that ends here. The root has no parent.
        bool repeat = false;
        // One pass can climb several levels when a last child sits inside a last child. current
        // moves to the parent before the result is judged, so RESULT_REPEAT runs the parent itself
        // again and a stop resumes at the parent.
        while (current != 0 && c.Node(current).IsLastChild()) {
            uint32_t parent = c.Node(current).LinkOffset();
            int32_t result = c.m_state->AfterChildren(c, c.Node(parent), parent);
            current = parent;
            if (result == RESULT_REPEAT) {
                repeat = true;
                break;
            }
            if (result != RESULT_CONTINUE) {
                m_resumeOffset = int32_t(parent);
                return result;
            }
        }
        if (repeat) continue;
        ScriptNode last = c.Node(current);
        // A link offset of 0 without the last-child mark ends the whole script, at whatever depth.
        if (current == 0 || last.IsLastChild() || last.LinkOffset() == 0) {
            m_resumeOffset = 0;
            return RESULT_END;
        }
        current = last.LinkOffset();
    }
}

}  // namespace avs
