// Flow and state lines.
#include "FlowLines.h"

#include "AcnLineAccess.h"
#include "AcnManager.h"
#include "StateHandlers.h"
#include "TAcrAction.h"

// Turns catalogue cells into lines that steer the change from one action to the next: one gives an
// input window and tests a candidate's cancel mask against its label bit, one lets the candidate's
// action record the window state before it starts, one runs a shared end term's frame lines, and
// the last passes begin, frame and end to the state handlers.
CAcnLineNext::CAcnLineNext(const CAcnLineData& data, uint64_t bit)
    : CAcnLine(data.GetRow()), m_link(AcnNumber(data, 0)), m_start(AcnNumber(data, 1)), m_end(AcnNumber(data, 2)),
      m_bit(bit) {}

bool CAcnLineNext::GetInputWindow(float* start, float* end) const {
    *start = m_start;
    *end = m_end;
    return true;
}

bool CAcnLineNext::CanLink(const AcnRunContext* candidate, float frame, float endFrame) const {
    if (candidate == nullptr || candidate->m_action == nullptr) return false;
    // A label bit of 0 shares nothing with a mask, so such a line never links.
    if ((candidate->m_action->m_cancelMask & m_bit) == 0) return false;
    // A link frame of 30 opens at 30; with -1 and an end frame of 45 it opens at 45.
    return frame >= (m_link < 0.0f ? endFrame : m_link);
}

bool CAcnLineCancel::CanStart(AcnRunContext* candidate, CAcnProc*) const {
    if (TAcrAction* action = AcnContextAction(candidate)) action->RecordInputWindow(candidate);
    return true;
}

bool CAcnLineTermEnd::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    // The catalogue refuses data that names a missing end term.
    if (m_term == nullptr) return false;
    bool done = false;
    // The |= does not short-circuit: the term's later lines still run after one has returned true.
    // They get the running action's record, not the term's.
    for (CAcnLine* line : m_term->m_lists[ACN_LIST_FRAME]) done |= line->OnFrame(record, context);
    return done;
}

CAcnLineStateChange::CAcnLineStateChange(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_frame(AcnNumber(data, 0)), m_state(data.GetStateId()) {}

bool CAcnLineStateChange::OnBegin(AcnActionRecord* record, AcnRunContext* context) const {
    return BeginState(AcnContextState(context), this, record, context);
}

bool CAcnLineStateChange::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    return RunState(AcnContextState(context), this, record, context);
}

void CAcnLineStateChange::OnEnd(AcnActionRecord* record, AcnRunContext* context) const {
    EndState(AcnContextState(context), this, record, context);
}
