#pragma once
// The lines that act on what surrounds the actor: mesh parts shown and
// hidden, a severed part's actor, screen shake, camera zoom, game speed,
// item drops and summons, and a blood splash at a bone. Each keeps its row's
// parameters only.
#include <cstdint>

#include "AcnLine.h"

class TAcrCoreChara;

// Shows or hides a mesh part between two marks.
class CAcnLinePartsDisp : public CAcnLine {
public:
    explicit CAcnLinePartsDisp(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    // The part takes the display opposite to the one its show mark gives.
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    // Some kinds put the part back when the action is cut off early.
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;
    const char* GetPart() const { return m_part; }

private:
    char m_part[32] = {};
    float m_show;
    float m_hide;
    bool m_display;
};

// Hides a part at the start and shows or hides it once three conditions
// hold.
class CAcnLineConditionalPartDisplay : public CAcnLine {
public:
    struct Condition {
        int32_t m_kind, m_a, m_b;
    };
    explicit CAcnLineConditionalPartDisplay(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnBegin(AcnActionRecord* record, AcnRunContext* context) const override;
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    bool Holds(const Condition& condition, const AcnRunContext* context) const;

private:
    char m_part[32] = {};
    Condition m_conditions[3];
    bool m_show;
};

// Its frame does nothing.
class CAcnLineModelDisplay : public CAcnLine {
public:
    explicit CAcnLineModelDisplay(const CAcnLineData& data) : CAcnLine(data.GetRow()) {}
    size_t GetSize() const override { return sizeof(*this); }
};

// Acts on the actor that stands for this one's severed part (its sub actor):
// at the mark it runs the line's action there and takes its place; at the
// end the part is marked lost when the action ran through.
class CAcnLineLoss : public CAcnLine {
public:
    explicit CAcnLineLoss(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineLoss"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    void OnEnd(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_mark;
    char m_action[32] = {};
    char m_part[32] = {};
};

class CAcnLineScreenShake : public CAcnLine {
public:
    explicit CAcnLineScreenShake(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_mark;
    float m_frames;
    float m_amplitude;
};

struct CameraZoomRequest;

// At its mark the camera zooms in on the actor (not for a partner): times in
// frames, distance, optional height, roll, field of view and the speed of a
// slow motion as long as the hold.
class CAcnLineCameraZoom : public CAcnLine {
public:
    explicit CAcnLineCameraZoom(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    // The request the line hands to the camera.
    void MakeRequest(CameraZoomRequest* out) const;

private:
    float m_mark;
    float m_inTime;
    float m_holdTime;
    float m_outTime;
    float m_distance;
    float m_height;
    float m_roll;
    float m_fieldOfView;
    float m_slowSpeed;
    bool m_useHeight;
};

// At its mark the game runs at another speed for a while.
class CAcnLineGameSpeedScale : public CAcnLine {
public:
    explicit CAcnLineGameSpeedScale(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    float GetSpeed() const { return m_speed; }
    float GetSeconds() const { return m_seconds; }

private:
    float m_mark;
    float m_speed;
    float m_seconds;
};

// At its mark the current field's placement runs the summon pass of its
// enemy placement; nothing without a field.
class CAcnLineSummons : public CAcnLine {
public:
    explicit CAcnLineSummons(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    float m_mark;
};

// At its mark, outside practice, a field item drops from the actor's item
// box bone: kind 13 in 5 of 100 cases, 9 in 47, 12 in 48.
class CAcnLineItem : public CAcnLine {
public:
    explicit CAcnLineItem(const CAcnLineData& data);
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;
    // The item kind of a roll of 0 to 99.
    static int32_t ItemKindOfRoll(int32_t roll);

private:
    float m_mark;
};

// At its mark, for effect kind 2, a blood splash at the bone plus an offset.
class CAcnLineProgramEffect : public CAcnLine {
public:
    explicit CAcnLineProgramEffect(const CAcnLineData& data);
    const char* GetClassName() const override { return "CAcnLineProgramEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool OnFrame(AcnActionRecord* record, AcnRunContext* context) const override;

private:
    int32_t m_kind;
    float m_mark;
    char m_bone[32] = {};
    float m_offset[3];
};
