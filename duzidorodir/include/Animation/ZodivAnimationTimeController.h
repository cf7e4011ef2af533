#pragma once
// The clocks of animation networks. One process-wide value, the global
// animation time, is advanced once per frame by the application; every clock
// derives its time from it.
#include "ZodivResult.h"

namespace Zodiv::PAnimation {

class PTimeController {
public:
    // Adds a non-negative step: 0; a negative step is refused with 3 and the
    // time stays.
    static PResult AdvanceGlobalTime(float step);
    // Seconds of animation time since program start; never reset.
    static float GetGlobalTime();
};

}  // namespace Zodiv::PAnimation
