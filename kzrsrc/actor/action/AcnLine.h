#pragma once
// Action lines: every row of an action record is a script line made by the
// creator of its type id. A line keeps the parameters of its row; what
// changes while an action runs lives in the run context, so one line object
// serves every actor of the asset. The action component calls one virtual
// operation per hook list.
#include <cstddef>
#include <cstdint>

#include "NameHash.h"
#include "TraceCtrl.h"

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

class TAcrCoreChara;

// The base of the lines that bind a running effect: what the effect handles
// ask of them. A line made by an action row or built in a static table.
class CAcnLineEffectBase : public CAcnLine {
public:
    explicit CAcnLineEffectBase(const uint8_t* row) : CAcnLine(row) {}
    explicit CAcnLineEffectBase(const CAcnLineData& data);
    // A table line: no row, the bone (null = the owner's root) and the effect.
    CAcnLineEffectBase(const char* bone, const char* effect);
    const char* GetClassName() const override { return "CAcnLineEffectBase"; }
    size_t GetSize() const override { return sizeof(*this); }

    virtual const char* GetEffectName() const { return m_effect; }
    // The bone's world matrix (the owner actor's when the line names no
    // bone) times the local matrix; false without owner or bone.
    virtual bool GetWorldMatrix(float out[16], const TAcrCoreChara* owner) const;
    virtual bool GetColour(float out[4]) const;

    const char* GetBoneName() const { return m_bone[0] != 0 ? m_bone : nullptr; }
    const float* GetLocalMatrix() const { return m_local; }
    void SetLocalMatrix(const float matrix[16]);
    void SetLocalScale(float scale);
    void SetColour(const float colour[4]);
    float GetWindowStart() const { return m_start; }
    float GetWindowEnd() const { return m_end; }

protected:
    float m_local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m_colour[4] = {1, 1, 1, 1};
    char m_bone[32] = {};
    char m_effect[32] = {};
    float m_start = -1.0f;
    float m_end = -1.0f;
};

enum : uint8_t {
    EFFECT_LINE_ENDS_EFFECT = 1u << 0,  // ending the line ends its effect
    EFFECT_LINE_KILLS = 1u << 1,        // ... by a kill rather than a stop
};

class CAcnLineEffect : public CAcnLineEffectBase {
public:
    explicit CAcnLineEffect(const CAcnLineData& data);
    // Table lines end their effect by a stop unless told otherwise.
    CAcnLineEffect(const char* bone, const char* effect, uint8_t flags = EFFECT_LINE_ENDS_EFFECT)
        : CAcnLineEffectBase(bone, effect), m_flags(flags) {}
    size_t GetSize() const override { return sizeof(*this); }
    uint8_t GetFlags() const { return m_flags; }
    // A dying fire burns otherwise while the stage wind blows (at least 0.1).
    const char* GetEffectName() const override;
    // With a ground probe length the effect lies on the ground under it,
    // turned to its slope, 5 above it; false where there is no ground.
    bool GetWorldMatrix(float out[16], const TAcrCoreChara* owner) const override;
    // Inside its window (or from the first frame for the whole action) the
    // actor's effect component plays the effect, through its strategy;
    // outside it ends it. The end also resets the component's hit record.
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
    int32_t GetGroundProbeLength() const { return m_probeLength; }
    // The number of the row's cell 20.
    float GetExtraNumber() const { return m_extra; }

private:
    uint8_t m_flags = 0;
    int32_t m_probeLength = 0;
    float m_extra = 0.0f;
};

// Plays only while the actor's proxy does not stand in for its model.
class CAcnLineBefTransformEffect : public CAcnLineEffect {
public:
    using CAcnLineEffect::CAcnLineEffect;
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

// Plays only while the actor's proxy stands in for its model.
class CAcnLineAftTransformEffect : public CAcnLineEffect {
public:
    using CAcnLineEffect::CAcnLineEffect;
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

class CAcnLineBlood : public CAcnLineEffectBase {
public:
    explicit CAcnLineBlood(const CAcnLineData& data);
    CAcnLineBlood(const char* bone, const char* effect) : CAcnLineEffectBase(bone, effect) {}
    const char* GetClassName() const override { return "CAcnLineBlood"; }
    size_t GetSize() const override { return sizeof(*this); }
    // Spills at its start (and every interval before its end), stops at its
    // end; a one-shot line spills once inside its window.
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
    float GetInterval() const { return m_interval; }
    // The row's cell 15 flag.
    bool GetOption() const { return m_option; }

private:
    float m_interval = 0.0f;
    bool m_option = false;
};

// A prop actor shown while the line runs; the effect name is the prop's.
class CAcnLineModel : public CAcnLineEffectBase {
public:
    explicit CAcnLineModel(const CAcnLineData& data);
    // A table line: the bone it hangs on (null: none), the prop and the
    // action it is shown with (null: "ATN_SHOW").
    CAcnLineModel(const char* bone, const char* prop, const char* action = nullptr);
    const char* GetClassName() const override { return "CAcnLineModel"; }
    size_t GetSize() const override { return sizeof(*this); }
    // Null when the line names none.
    const char* GetActionName() const { return m_action[0] != 0 ? m_action : nullptr; }
    // The prop comes when the start is crossed and goes when the end is.
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    char m_action[32] = {};
};

// The weapon trail an action draws: its look, its two edges in the frames of
// two bones and its window.
class CAcnLineTrace : public CAcnLine {
public:
    explicit CAcnLineTrace(const CAcnLineData& data);
    explicit CAcnLineTrace(const vor::zodiv::TraceDescription& description);
    const char* GetClassName() const override { return "CAcnLineTrace"; }
    size_t GetSize() const override { return sizeof(*this); }
    const vor::zodiv::TraceDescription& GetDescription() const { return m_description; }
    // The row's two closing flags (cells 30 and 31), kept as written.
    bool GetTrailFlag(int32_t i) const { return m_trailFlags[i & 1]; }
    // A heroine's trail of a row whose cell 13 is 1 runs with the action.
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    char m_boneA[32] = {};
    char m_boneB[32] = {};
    vor::zodiv::TraceDescription m_description{};
    bool m_trailFlags[2] = {};
};

// The flags byte of a line the handles read: an effect line's, else 0.
uint8_t GetEffectLineFlags(const CAcnLineEffectBase* line);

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
    const char* GetClassName() const override { return "CTermMode"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool CanStart(AcnRunContext* candidate, CAcnProc* current) const override;
    bool CanRun(AcnRunContext* request, CAcnProc* from) const override;
    int32_t GetStateId() const { return m_state; }

private:
    int32_t m_state;
};
