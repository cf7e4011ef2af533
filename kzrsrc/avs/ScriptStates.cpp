// The states of blocks, resumption, text, conditions, loops, jumps, choices,
// variables and waits.
#include "ScriptState.h"

#include "ScriptAttributes.h"

namespace avs {

const Run Run::instance{};
const Invalid Invalid::instance{};
const WaitClick WaitClick::instance{};
const CmdHeadline CmdHeadline::instance{};
const CmdP CmdP::instance{};
const CmdBr CmdBr::instance{};
const CmdClick CmdClick::instance{};
const CmdIf CmdIf::instance{};
const CmdWhile CmdWhile::instance{};
const CmdGoto CmdGoto::instance{};
const LabelSearch LabelSearch::instance{};
const CmdSelect CmdSelect::instance{};
const CmdOption CmdOption::instance{};
const GotoOption GotoOption::instance{};
const CmdSet CmdSet::instance{};
const CmdWait CmdWait::instance{};
const CmdWindow CmdWindow::instance{};

// The kind is used directly as the index, so the rows must stay in the order of the kind
// constants, and a new kind needs its entry at the same position. Too few entries would leave null
// pointers at the end of the table. Two positions, 0 and 8, share Run, which has no command of its
// own to carry out.
const ScriptState* StateForKind(int32_t kind) {
    static const ScriptState* const s_states[KIND_COUNT] = {
        &Run::instance,         &CmdHeadline::instance, &CmdP::instance,      &CmdBr::instance,
        &CmdClick::instance,    &CmdIf::instance,       &CmdWhile::instance,  &CmdGoto::instance,
        &Run::instance,         &CmdSelect::instance,   &CmdOption::instance, &CmdSet::instance,
        &CmdWait::instance,     &CmdAsset::instance,    &CmdCg::instance,     &CmdCgt::instance,
        &CmdFade::instance,     &CmdActor::instance,    &CmdStage::instance,  &CmdEvent::instance,
        &CmdCamera::instance,   &CmdLight::instance,    &CmdEffect::instance, &CmdSync::instance,
        &CmdDrawSync::instance, &CmdSe::instance,       &CmdBgm::instance,    &CmdStream::instance,
        &CmdMovie::instance,    &CmdChild::instance,    &CmdWindow::instance, &CmdSlow::instance,
    };
    // The check must come before the index. A kind of -1 or of KIND_COUNT gives Invalid, so a
    // caller always gets a state and never a null pointer.
    if (kind < 0 || kind >= KIND_COUNT) return &Invalid::instance;
    return s_states[kind];
}

// Base behaviour.

void ScriptState::Enter(ScriptContext&, const ScriptNode&) const {}

// By default there is nothing to take in below the node. States with content of their own, such as
// CmdP, CmdSelect and CmdOption, return true, and CmdIf and CmdWhile return their condition.
bool ScriptState::Execute(ScriptContext&, const ScriptNode&) const {
    return false;
}

// Leaving goes through AfterChildren unless a state overrides it, so a state that ends the same
// way with or without children needs only one of the two. CmdWhile needs both, because its two
// endings differ.
int32_t ScriptState::Leave(ScriptContext& context, const ScriptNode& node, uint32_t offset) const {
    return AfterChildren(context, node, offset);
}

int32_t ScriptState::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

// Text that reaches a state with no use for it goes to the trace listener under the state's name.
// States that show text, keep it or pass over it override this.
void ScriptState::Marker(ScriptContext& context, const char*) const {
    if (context.m_traceListener) context.m_traceListener->StrayText(Name());
}

// Blocks and labels.

void Run::Enter(ScriptContext& context, const ScriptNode& node) const {
    int32_t kind = node.Kind();
    // Line breaks and options are refused here because they have meaning only inside a paragraph
    // and a select, whose own Enter accepts them. The range check comes first, so an unknown kind
    // is refused instead of becoming Invalid.
    if (kind == KIND_BR || kind == KIND_OPTION || kind < 0 || kind >= KIND_COUNT) {
        context.RefuseChild(node);
    } else {
        context.m_state = StateForKind(kind);
    }
}

bool Run::Execute(ScriptContext&, const ScriptNode&) const {
    return true;
}

// Run stays the current state when a block ends, so unlike the base there is no parent state to
// restore.
int32_t Run::AfterChildren(ScriptContext&, const ScriptNode&, uint32_t) const {
    return RESULT_CONTINUE;
}

// Text met in this state is dropped without the stray text report of the base.
void WaitClick::Marker(ScriptContext&, const char*) const {}

// Text.

void CmdHeadline::Enter(ScriptContext& context, const ScriptNode& node) const {
    // A headline holds text only, so every child is refused.
    context.RefuseChild(node);
}

bool CmdHeadline::Execute(ScriptContext& context, const ScriptNode& node) const {
    // No attribute is read from this temporary; it is built only for what its construction does
    // with the node.
    Attributes(context, node, 0);
    return true;
}

void CmdHeadline::Marker(ScriptContext& context, const char* text) const {
    context.m_headline = text;
}

void CmdP::Enter(ScriptContext& context, const ScriptNode& node) const {
    int32_t kind = node.Kind();
    // Only these four kinds may stand inside a paragraph; every other kind is refused, and the
    // state stays CmdP.
    if (kind == KIND_BR || kind == KIND_CLICK || kind == KIND_SELECT || kind == KIND_WAIT) {
        context.m_state = StateForKind(kind);
    } else {
        context.RefuseChild(node);
    }
}

bool CmdP::Execute(ScriptContext& context, const ScriptNode& node) const {
    // Time and speaker are cleared before the attributes are built, so the previous paragraph's
    // values are gone by then. Marker later passes both on with each piece of text, so they must
    // be set here first.
    context.m_paragraphTime = 0.0f;
    context.m_paragraphSpeaker = 0;
    Attributes attributes(context, node, AttributesOf(KIND_P));
    context.m_paragraphSpeaker = attributes.Int(ATTR_KEY);
    context.m_paragraphTime = attributes.Float(ATTR_TIME);
    // The paragraph is opened before its voice starts and before Marker delivers any text to it.
    if (context.m_textListener) context.m_textListener->BeginParagraph();
    const char* voice = attributes.Text(ATTR_VOICE);
    if (voice && context.m_soundListener) context.m_soundListener->StartVoice(voice, context.m_paragraphSpeaker);
    return true;
}

int32_t CmdP::AfterChildren(ScriptContext& context, const ScriptNode&, uint32_t) const {
    // The end of a paragraph does not restore the parent state as the base does. It moves to
    // WaitClick and hands control to the listener.
    context.m_state = &WaitClick::instance;
    return RESULT_LISTENER;
}

void CmdP::Marker(ScriptContext& context, const char* text) const {
    if (context.m_textListener) {
        context.m_textListener->ShowText(text, context.m_paragraphTime, context.m_paragraphSpeaker);
    }
}

int32_t CmdBr::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    // A line break does its work on leaving, since the base Execute returns false for it. The
    // parent state then comes back, so the paragraph's text goes on.
    if (context.m_textListener) context.m_textListener->LineBreak();
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

int32_t CmdClick::Leave(ScriptContext& context, const ScriptNode&, uint32_t) const {
    // The listener is told of the wait before the state changes. RESULT_LISTENER is also what the
    // end of a paragraph returns, so both stops look alike to the caller.
    if (context.m_textListener) context.m_textListener->WaitClick();
    context.m_state = &WaitClick::instance;
    return RESULT_LISTENER;
}

bool CmdWindow::Execute(ScriptContext& context, const ScriptNode& node) const {
    Attributes attributes(context, node, AttributesOf(KIND_WINDOW));
    if (context.m_textListener) context.m_textListener->SetWindow(attributes.Float(ATTR_X), attributes.Float(ATTR_Y));
    // With false here and no Leave of its own, the command ends through the base, which restores
    // the parent state.
    return false;
}

// Conditions and loops.

namespace {

// The caller lets through only ids from ATTR_EQUAL to ATTR_LESS, so the default stands for
// ATTR_LESS. An id added to that range needs its own case.
bool Compare(int32_t id, int32_t left, int32_t right) {
    switch (id) {
    case ATTR_EQUAL: return left == right;
    case ATTR_NOT_EQUAL: return left != right;
    case ATTR_GREATER_EQUAL: return left >= right;
    case ATTR_GREATER: return left > right;
    case ATTR_LESS_EQUAL: return left <= right;
    default: return left < right;
    }
}

// The pairs in order are the program: a predicate test, or a left operand
// and the first comparison that follows it.
bool Condition(ScriptContext& context, const ScriptNode& node) {
    ScriptPair first = node.Pair(0);
    if (first.m_id == ATTR_PREDICATE) {
        // The predicate's value goes to the listener as it is, whereas operands are looked up as
        // text in the node. Without a variable listener the test is false.
        return context.m_variableListener && context.m_variableListener->Test(first.m_value) != 0;
    }
    if (first.m_id != ATTR_OPERAND) {
        context.ReportMissing(node.Kind(), ATTR_OPERAND);
        return false;
    }
    // Pairs that are no comparison are reported and skipped. The first comparison returns at once,
    // so later pairs are not looked at. If the left operand reads 3 and an ATTR_LESS pair reads 5,
    // the result is true.
    for (int32_t i = 1, count = node.PairCount(); i < count; ++i) {
        ScriptPair pair = node.Pair(i);
        if (pair.m_id < ATTR_EQUAL || pair.m_id > ATTR_LESS) {
            context.ReportUnrecognised(node.Kind(), pair.m_id);
            continue;
        }
        int32_t left = context.ReadOperand(node.Text(first.m_value));
        int32_t right = context.ReadOperand(node.Text(pair.m_value));
        return Compare(pair.m_id, left, right);
    }
    // An operand with no comparison after it counts as false.
    return false;
}

}  // namespace

// An if refuses nothing itself, so that an option can stand in an if inside a select, and a kind
// out of range gets Invalid.
void CmdIf::Enter(ScriptContext& context, const ScriptNode& node) const {
    context.m_state = StateForKind(node.Kind());
}

bool CmdIf::Execute(ScriptContext& context, const ScriptNode& node) const {
    return Condition(context, node);
}

void CmdWhile::Enter(ScriptContext& context, const ScriptNode& node) const {
    context.m_state = StateForKind(node.Kind());
}

// The condition is worked out again on each call, so a variable changed in the body can end the
// loop.
bool CmdWhile::Execute(ScriptContext& context, const ScriptNode& node) const {
    return Condition(context, node);
}

int32_t CmdWhile::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    // This is the end of the loop when the condition is false. Falling back on the base Leave
    // would call AfterChildren, which asks for another round.
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

int32_t CmdWhile::AfterChildren(ScriptContext&, const ScriptNode&, uint32_t) const {
    // The state is left alone, since the same node is to be run again.
    return RESULT_REPEAT;
}

// Jumps.

namespace {

// Clears the target, then reads script 4 and label 17. False when neither is given.
bool ReadTarget(ScriptContext& context, const ScriptNode& node, bool report) {
    // Both halves are cleared so that nothing of an earlier jump remains: a label alone leaves the
    // script null, and a script alone leaves label 0. If a pair is repeated, the last one counts.
    context.m_gotoLabel = 0;
    context.m_nextScript = nullptr;
    bool given = false;
    for (int32_t i = 0, count = node.PairCount(); i < count; ++i) {
        ScriptPair pair = node.Pair(i);
        if (pair.m_id == ATTR_NAME) {
            context.m_nextScript = node.Text(pair.m_value);
            given = true;
        } else if (pair.m_id == ATTR_LABEL) {
            context.m_gotoLabel = pair.Int();
            given = true;
        } else if (report) {
            context.ReportUnrecognised(node.Kind(), pair.m_id);
        }
    }
    if (!given && report) context.ReportMissing(node.Kind(), ATTR_LABEL);
    return given;
}

}  // namespace

bool CmdGoto::Execute(ScriptContext& context, const ScriptNode& node) const {
    // The target must be in the context before Leave returns RESULT_GOTO.
    ReadTarget(context, node, true);
    return false;
}

int32_t CmdGoto::Leave(ScriptContext&, const ScriptNode&, uint32_t) const {
    return RESULT_GOTO;
}

bool LabelSearch::Execute(ScriptContext&, const ScriptNode& node) const {
    // The search goes into blocks and ifs only. An if is entered without testing its condition, so
    // a label inside it is found even when the condition would fail. Enter is not overridden, so
    // the search state holds on the way down.
    return node.Kind() == KIND_BLOCK || node.Kind() == KIND_IF;
}

namespace {

// The first pair with id 0 is the label's number.
bool IsGotoLabel(const ScriptContext& context, const ScriptNode& node) {
    if (node.Kind() != KIND_LABEL) return false;
    for (int32_t i = 0, count = node.PairCount(); i < count; ++i) {
        ScriptPair pair = node.Pair(i);
        // The first key pair decides. A label without one never matches, not even when the label
        // sought is 0.
        if (pair.m_id == ATTR_KEY) return pair.Int() == context.m_gotoLabel;
    }
    return false;
}

}  // namespace

int32_t LabelSearch::Leave(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    // On a match the state becomes Run, so the nodes after the label are executed. Otherwise the
    // search state stays.
    if (IsGotoLabel(context, node)) context.m_state = &Run::instance;
    return RESULT_CONTINUE;
}

int32_t LabelSearch::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const {
    // The base would restore the parent state here and so end the search at the close of the first
    // block.
    return Leave(context, node, offset);
}

void LabelSearch::Marker(ScriptContext&, const char*) const {}

// Choices.

void CmdSelect::Enter(ScriptContext& context, const ScriptNode& node) const {
    int32_t kind = node.Kind();
    // An if is allowed so that options can depend on a condition.
    if (kind == KIND_IF || kind == KIND_OPTION) {
        context.m_state = StateForKind(kind);
    } else {
        context.RefuseChild(node);
    }
}

bool CmdSelect::Execute(ScriptContext&, const ScriptNode&) const {
    return true;
}

int32_t CmdSelect::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t) const {
    // The parent state is restored before the choice is announced, so it is already in place when
    // the caller gets RESULT_CHOICE.
    context.RestoreParentState(node);
    return RESULT_CHOICE;
}

void CmdOption::Enter(ScriptContext& context, const ScriptNode& node) const {
    context.RefuseChild(node);
}

bool CmdOption::Execute(ScriptContext& context, const ScriptNode& node) const {
    // The caption is cleared so that an option without text does not take the one before it. The
    // target read here is overwritten by the next option; reading it now gets its faults reported,
    // and GotoOption reads the chosen one again.
    context.m_optionCaption = nullptr;
    ReadTarget(context, node, true);
    return true;
}

int32_t CmdOption::AfterChildren(ScriptContext& context, const ScriptNode& node, uint32_t offset) const {
    // The option is added only now, because its caption arrives through Marker while its content
    // is read. The offset goes with it to tell the options apart.
    if (context.m_textListener) context.m_textListener->AddOption(context.m_optionCaption, int32_t(offset));
    context.RestoreParentState(node);
    return RESULT_CONTINUE;
}

void CmdOption::Marker(ScriptContext& context, const char* text) const {
    context.m_optionCaption = text;
}

bool GotoOption::Execute(ScriptContext& context, const ScriptNode& node) const {
    // CmdOption has already reported any faulty pairs of this node, so they are not reported
    // twice.
    ReadTarget(context, node, false);
    return false;
}

int32_t GotoOption::Leave(ScriptContext&, const ScriptNode&, uint32_t) const {
    return RESULT_GOTO;
}

void GotoOption::Marker(ScriptContext&, const char*) const {}

// Variables and waits.

bool CmdSet::Execute(ScriptContext& context, const ScriptNode& node) const {
    ScriptPair first = node.Pair(0);
    if (first.m_id != ATTR_OPERAND) {
        context.ReportMissing(KIND_SET, ATTR_OPERAND);
        return false;
    }
    const char* target = node.Text(first.m_value);
    // Pairs are applied in order, and the target is read afresh for each, so every step sees the
    // result of the one before. From 5, adding 3 gives 8, and a maximum with 10 then gives 10.
    for (int32_t i = 1, count = node.PairCount(); i < count; ++i) {
        ScriptPair pair = node.Pair(i);
        if (pair.m_id < ATTR_ASSIGN || pair.m_id > ATTR_MINIMUM) {
            context.ReportUnrecognised(KIND_SET, pair.m_id);
            continue;
        }
        // Signed 32-bit arithmetic that wraps.
        uint32_t s = uint32_t(context.ReadOperand(node.Text(pair.m_value)));
        uint32_t t = uint32_t(context.ReadOperand(target));
        uint32_t value = t;
        switch (pair.m_id) {
        case ATTR_ASSIGN: value = s; break;
        case ATTR_ADD: value = t + s; break;
        case ATTR_SUBTRACT: value = t - s; break;
        // The casts back to signed matter: as unsigned values, -1 would be larger than any
        // positive number. The default below is ATTR_MINIMUM.
        case ATTR_MAXIMUM: value = int32_t(t) < int32_t(s) ? s : t; break;
        default: value = int32_t(t) > int32_t(s) ? s : t; break;
        }
        context.WriteTarget(target, int32_t(value));
    }
    return false;
}

bool CmdWait::Execute(ScriptContext& context, const ScriptNode& node) const {
    context.m_waitTime = 0.0f;
    context.m_waitTime = Attributes(context, node, AttributesOf(KIND_WAIT)).Float(ATTR_TIME);
    return false;
}

int32_t CmdWait::Leave(ScriptContext& context, const ScriptNode&, uint32_t) const {
    // As after a click, the state becomes WaitClick instead of the parent's, but RESULT_WAIT tells
    // the caller that m_waitTime applies.
    context.m_state = &WaitClick::instance;
    return RESULT_WAIT;
}

}  // namespace avs
