#pragma once
// Action lines: every row of an action record is a script line made by the
// creator of its type id. A line keeps the parameters of its row; what
// changes while an action runs lives in the run context, so one line object
// serves every actor of the asset. The action component calls one virtual
// operation per hook list.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"

class CAcnManager;
class CAcnProc;
struct AcnActionRecord;
struct AcnRunContext;
struct CInputCommand;

class CAcnLine {
public:
    explicit CAcnLine(const uint8_t* row) : m_row(row) {}
    virtual ~CAcnLine() = default;
    CAcnLine(const CAcnLine&) = delete;
    CAcnLine& operator=(const CAcnLine&) = delete;

    virtual const char* GetClassName() const { return "CAcnLine"; }
    virtual size_t GetSize() const { return sizeof(CAcnLine); }
    virtual void GetAttackWindow(float* /*start*/, float* /*end*/) const {}
    virtual bool GetInputWindow(float* /*start*/, float* /*end*/) const { return false; }
    virtual bool OnBegin(AcnActionRecord* /*record*/, AcnRunContext* /*context*/) const { return false; }
    virtual bool OnFrame(AcnActionRecord* /*record*/, AcnRunContext* /*context*/) const { return false; }
    virtual void OnEnd(AcnActionRecord* /*record*/, AcnRunContext* /*context*/) const {}
    virtual bool CanStart(AcnRunContext* /*candidate*/, CAcnProc* /*current*/) const { return false; }
    virtual bool CanLink(const AcnRunContext* /*candidate*/, float /*frame*/, float /*endFrame*/) const { return false; }
    virtual bool CanRun(AcnRunContext* /*request*/, CAcnProc* /*from*/) const { return false; }

    const uint8_t* GetRow() const { return m_row; }

protected:
    const uint8_t* m_row;
};

// A reader over one row while its line is made.
class CAcnLineData {
public:
    CAcnLineData(CAcnManager* manager, const uint8_t* row) : m_manager(manager), m_row(row) {}
    virtual ~CAcnLineData() = default;
    virtual const char* GetClassName() const { return "CAcnLineData"; }
    virtual size_t GetSize() const { return sizeof(CAcnLineData); }

    CAcnManager* GetManager() const { return m_manager; }
    const uint8_t* GetRow() const { return m_row; }
    int32_t GetType() const;
    int32_t GetValue(int32_t cell) const;
    float GetFloat(int32_t cell) const;  // the same bits
    float GetValueAsFloat(int32_t cell) const;
    bool GetFlag(int32_t cell) const { return GetValue(cell) != 0; }
    // Cell 1 below 310, else 310 (compared without sign).
    int32_t GetStateId() const;
    // Cell 1 below 3, else 3.
    int32_t GetWeaponIndex() const;
    int32_t GetMappedKind() const;
    void GetText(int32_t cell, char out[32]) const;
    double GetNumber(int32_t cell) const;  // atof of the text
    int32_t GetInteger(int32_t cell) const;  // atoi of the text
    NameHash GetName(int32_t cell) const;  // hash of the text as written
    bool HasName(int32_t cell) const { return GetName(cell) != 0x18197078u && GetName(cell) != 0; }

private:
    CAcnManager* m_manager;
    const uint8_t* m_row;
};

// The lists a new line takes part in, in the order its creator adds them.
struct AcnHookNumbers {
    int32_t m_lists[8];
    int32_t m_count = 0;
    void Add(int32_t list) {
        if (m_count < 8) m_lists[m_count++] = list;
    }
};

using AcnLineCreator = CAcnLine* (*)(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks);

// The three creator tables: by row type id (106), by a condition row's cell
// 0 value (52) and by an end-condition row's cell 0 value (10). Empty
// entries make no line.
extern const AcnLineCreator kAcnLineCreators[106];
extern const AcnLineCreator kAcnTermCreators[52];
extern const AcnLineCreator kAcnEndCreators[10];

// The line of a row, or null; writes record fields as the row says.
CAcnLine* AcnCreateLine(AcnActionRecord* record, CAcnLineData& data, AcnHookNumbers& hooks);

// Lines the action component and the state handlers read by class.
class CAcnLineAnime : public CAcnLine {
public:
    CAcnLineAnime(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineAnime"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

    NameHash GetMotion() const { return m_motion; }
    NameHash GetSecondMotion() const { return m_second; }
    float GetRate() const { return m_rate; }
    bool IsLooping() const { return m_loop; }
    float GetStartFrame() const { return m_startFrame; }

private:
    NameHash m_motion;
    NameHash m_second;
    float m_rate;
    float m_startFrame;
    bool m_loop;
};

class CAcnLineStateChange : public CAcnLine {
public:
    CAcnLineStateChange(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineStateChange"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
    int32_t GetStateId() const { return m_state; }
    float GetFrame() const { return m_frame; }

private:
    float m_frame;
    int32_t m_state;
};

// The bases of the conditions (start and wait tests) and of the end
// conditions.
class CAcnLineTerm : public CAcnLine {
public:
    using CAcnLine::CAcnLine;
    const char* GetClassName() const override { return "CAcnLineTerm"; }
};

class CAcnLineEnd : public CAcnLine {
public:
    using CAcnLine::CAcnLine;
    const char* GetClassName() const override { return "CAcnLineEnd"; }
};

// The mode condition reports its state id to the table B handlers.
class CTermMode : public CAcnLineTerm {
public:
    CTermMode(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool CanStart(AcnRunContext* candidate, CAcnProc* current) const override;
    bool CanRun(AcnRunContext* request, CAcnProc* from) const override;
    int32_t GetStateId() const { return m_state; }

private:
    int32_t m_state;
};
