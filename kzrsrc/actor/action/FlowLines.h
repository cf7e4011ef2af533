#pragma once
// The lines that steer the flow between actions: the next line opens the
// running action to labelled follow-ups and declares its input window, the
// cancel line names the labels an action may take over from, the end-term
// line borrows the frame lines of a shared end term. The state-change line
// (CAcnLineStateChange, in AcnLine.h) runs the state handlers.
#include <cstddef>
#include <cstdint>

#include "AcnLine.h"

class CAcnLineNext : public CAcnLine {
public:
    // The label's bit comes from the catalogue's registry (0 for "-").
    CAcnLineNext(const CAcnLineData& data, uint64_t bit);
    const char* GetClassName() const override { return "CAcnLineNext"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool GetInputWindow(float* start, float* end) const override;
    // A candidate whose cancel mask shares the label's bit, once the running
    // frame reached the link frame (the end frame for a negative one).
    bool CanLink(const AcnRunContext* candidate, float frame, float endFrame) const override;
    float GetLinkFrame() const { return m_link; }
    uint64_t GetLabelBit() const { return m_bit; }

private:
    float m_link;
    float m_start;
    float m_end;
    uint64_t m_bit;
};

class CAcnLineCancel : public CAcnLine {
public:
    explicit CAcnLineCancel(const CAcnLineData& data) : CAcnLine(data.GetRow()) {}
    const char* GetClassName() const override { return "CAcnLineCancel"; }
    size_t GetSize() const override { return sizeof(*this); }
    // Records the running action's input window state in the candidate; true.
    bool CanStart(AcnRunContext* candidate, CAcnProc* current) const override;
};

class CAcnLineTermEnd : public CAcnLine {
public:
    CAcnLineTermEnd(const CAcnLineData& data, AcnActionRecord* term) : CAcnLine(data.GetRow()), m_term(term) {}
    const char* GetClassName() const override { return "CAcnLineTermEnd"; }
    size_t GetSize() const override { return sizeof(*this); }
    // The end term's frame lines decide, or-ed; true finishes the action.
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    const AcnActionRecord* GetTerm() const { return m_term; }

private:
    AcnActionRecord* m_term;
};
