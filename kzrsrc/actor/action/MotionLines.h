#pragma once
// The lines that make the actor move: the motion line (CAcnLineAnime, in
// AcnLine.h) plays the action's animation and decides when it ends; the
// others add root movement and jumps, turn the actor, scale its gravity,
// switch whether others push it, switch a model flag, mask a pad button,
// release a catch and pass the action on to connected actors.
#include <cstddef>
#include <cstdint>

#include "AcnLine.h"
#include "AttackLines.h"

class TAcrState;

// A window of two numbers, cells 0 and 1.
class CAcnLineWindowed : public CAcnLine {
public:
    explicit CAcnLineWindowed(const CAcnLineData& data);
    float GetStart() const { return m_start; }
    float GetEnd() const { return m_end; }

protected:
    float m_start;
    float m_end;
};

// A move vector: x sideways, z forward, y a take-off speed given when the
// action begins (none while the motion's root translation is off).
class CAcnLineMoveBase : public CAcnLineWindowed {
public:
    explicit CAcnLineMoveBase(const CAcnLineData& data);
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;

protected:
    // The speed this actor moves at: the speed ring, the emotion and the
    // status.
    static float MoveRate(const TAcrState* state);
    float m_move[3];
};

// Moves as far as the stick leans inside its window, and on the ground plays
// the motion as fast.
class CAcnLineMove : public CAcnLineMoveBase {
public:
    using CAcnLineMoveBase::CAcnLineMoveBase;
    const char* GetClassName() const override { return "CAcnLineMove"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

// Moves by its vector on the frames from its start to its end (the current
// frame only, both ends in), then lets the model take its step.
class CAcnLineMoveAuto : public CAcnLineMoveBase {
public:
    using CAcnLineMoveBase::CAcnLineMoveBase;
    const char* GetClassName() const override { return "CAcnLineMoveAuto"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
};

// The controller's turn rate inside its window.
class CAcnLineCorrection : public CAcnLineWindowed {
public:
    explicit CAcnLineCorrection(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineCorrection"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    float GetRate() const { return m_rate; }

private:
    float m_rate;
};

// The physics gravity scale inside its window; at the end only an effective
// gravity of exactly 0 goes back to 1.
class CAcnLineGravityScale : public CAcnLineWindowed {
public:
    explicit CAcnLineGravityScale(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineGravityScale"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_scale;
};

// Others cannot push the actor inside its window (values, cells 0 and 1).
class CAcnLinePush : public CAcnLineAttackBase {
public:
    explicit CAcnLinePush(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLinePush"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_start;
    float m_end;
};

// Bit 0 of the model's flag word for the length of the action: mode 0 sets
// it at the begin and clears it at the end, any other mode the reverse.
class CAcnLinePush2 : public CAcnLine {
public:
    explicit CAcnLinePush2(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    int32_t m_mode;
};

// A row with cell 0 value 0 releases both catch links when the action begins.
class CAcnLineMarionette : public CAcnLine {
public:
    explicit CAcnLineMarionette(const CAcnLineData& data) : CAcnLine(data.GetRow()) {}
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
};

// Masks the pad's twelve action buttons (button 18 stands for them all)
// inside its window; whatever cell 2 names, it means them.
class CAcnLineNeglectInput : public CAcnLineWindowed {
public:
    using CAcnLineWindowed::CAcnLineWindowed;
    const char* GetClassName() const override { return "CAcnLineNeglectInput"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
};

// Asks every actor connected below this one to run an action of the running
// action's own name; the actor itself is not asked.
class CAcnLineActionLink : public CAcnLine {
public:
    explicit CAcnLineActionLink(const CAcnLineData& data) : CAcnLine(data.GetRow()) {}
    const char* GetClassName() const override { return "CAcnLineActionLink"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
};
