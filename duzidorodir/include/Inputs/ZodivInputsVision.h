#pragma once
// Camera and motion trackers. Only their reflected shells exist here: nothing
// in the program creates or drives one, files and scripts may hold them.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PVision {

class PVisionTrackerBase : public PBase {
    ZODIV_CLASS(PVisionTrackerBase);

public:
    uint64_t m_state = 0;  // the tracker's own, unreflected
};

class PVisionTrackerWin32 : public PVisionTrackerBase {
    ZODIV_CLASS(PVisionTrackerWin32);
};

class PVisionTracker : public PVisionTrackerWin32 {
    ZODIV_CLASS(PVisionTracker);
};

class PVisionMotionTrackerBase : public PBase {
    ZODIV_CLASS(PVisionMotionTrackerBase);

public:
    uint64_t m_state = 0;  // the tracker's own, unreflected
};

class PVisionMotionTrackerWin32 : public PVisionMotionTrackerBase {
    ZODIV_CLASS(PVisionMotionTrackerWin32);
};

class PVisionMotionTracker : public PVisionMotionTrackerWin32 {
    ZODIV_CLASS(PVisionMotionTracker);
};

static_assert(sizeof(PVisionTracker) == 8 && sizeof(PVisionMotionTracker) == 8);

}  // namespace Zodiv::PVision
