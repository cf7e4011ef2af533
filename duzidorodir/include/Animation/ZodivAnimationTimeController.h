#pragma once
// The clocks of animation networks. One process-wide value, the global
// animation time, is advanced once per frame by the application; every clock
// derives its time from it, directly or through a chain of parent clocks that
// scale and offset it or wrap it into a looping interval. Clocks keep no
// hidden state: a time is a pure function of the global time and members.
#include "Animation/ZodivAnimationHierarchy.h"
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

// The plain clock: the global animation time.
class PTimeController : public PAnimationHierarchyNode {
    ZODIV_CLASS(PTimeController);

public:
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    virtual float getTime() const { return GetGlobalTime(); }

    // Adds a non-negative step: 0; a negative step is refused with 3 and the
    // time stays.
    static PResult AdvanceGlobalTime(float step);
    // Seconds of animation time since program start or the last set.
    static float GetGlobalTime();
    // The game starts each stage's clock from 0.
    static void SetGlobalTime(float time);
};

// Parent time (the global time without a parent) x scale + offset.
class PTimeScaleOffsetController : public PTimeController {
    ZODIV_CLASS(PTimeScaleOffsetController);

public:
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    float getTime() const override;
    // A new rate from now on, the time kept where it is.
    void setScaleKeepingTime(float scale);

    PTimeController* m_parent = nullptr;
    float m_scale = 1.0f;
    float m_offset = 0.0f;
};

// The parent time from m_parentBase wrapped into [0, |m_localRange|) and laid
// from m_localBase forward, or backward for a negative range. A range of 0
// gives a time that is not a number.
class PTimeIntervalController : public PTimeController {
    ZODIV_CLASS(PTimeIntervalController);

public:
    bool accept(PAnimationHierarchyVisitContext* visitor, PAnimationHierarchyNode* parent) override;
    float getTime() const override;

    PTimeController* m_parent = nullptr;
    float m_parentBase = 0.0f;
    float m_localBase = 0.0f;
    float m_localRange = 0.0f;
};

// Registers the hierarchy-node and clock classes.
void RegisterTimeControllerClasses();

}  // namespace Zodiv::PAnimation
