#pragma once
// Transitions of a picture part: each runs as a child of its part and moves
// the masked fields of the part's block from where they were when it started
// towards a target over its time, along its curve, laying the part out again
// after each step. Linear, ease-in and ease-out runs end at their target (at
// once while "$demoskip" is set); the cosine swing and the loop never end by
// themselves.
#include <cstdint>

#include "ScriptListeners.h"
#include "NameHash.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TCg;

class TCgTrans : public vor::zodiv::ZodivTask {
public:
    TCgTrans(const CgParams& target, uint32_t mask, float timeMs);

    int32_t Init() override;
    int32_t Update() override;

protected:
    // The value at t (0 the start, 1 the target) between a and b.
    virtual float Curve(float t, float a, float b) const;
    // One frame's step after the time went down: the next state.
    virtual int32_t Step();

    TCg& Part() const;
    // Every masked field at t along the curve.
    void Interpolate(float t);
    void ApplyTarget();
    void LayoutPart() const;

    CgParams m_start{};
    CgParams m_target;
    uint32_t m_mask;
    float m_remaining;  // seconds
    float m_rate;       // 1 / seconds; 0 for no time
    VariableHandle m_skip{"$demoskip"};
};

// w = (1 - cos(t pi)) / 2: swings from start to target and back, forever.
class TCgTransCos : public TCgTrans {
public:
    using TCgTrans::TCgTrans;

protected:
    float Curve(float t, float a, float b) const override;
    int32_t Step() override;
};

class TCgTransEaseIn : public TCgTrans {
public:
    using TCgTrans::TCgTrans;

protected:
    float Curve(float t, float a, float b) const override;
};

class TCgTransEaseOut : public TCgTrans {
public:
    using TCgTrans::TCgTrans;

protected:
    float Curve(float t, float a, float b) const override;
};

// The linear run again and again; the first run starts offset into it.
class TCgTransLoop : public TCgTrans {
public:
    TCgTransLoop(const CgParams& target, uint32_t mask, float timeMs, float offsetMs);

protected:
    int32_t Step() override;
};

// Keeps the part on an actor's head: every frame the actor found by name,
// its "head" bone plus the target's x and y as offsets, projected by the
// world camera into layout pixels, moved towards over the time and held
// there afterwards. Nothing happens while the actor is absent; it never ends
// by itself.
class TCgTransActor : public TCgTrans {
public:
    TCgTransActor(const CgParams& offsets, float timeMs, const char* actor);

    int32_t Init() override;

protected:
    int32_t Step() override;

private:
    char m_actorName[64];  // the script's text need not outlive the transition
    CHash m_actor;
    float m_offsetX;
    float m_offsetY;
};

// The frame time transitions run on: real frames while a quick-time prompt
// slows the world.
float CgFrameTime();
