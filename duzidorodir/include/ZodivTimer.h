#pragma once
// The engine clock: the multimedia millisecond timer run at a 5 ms period,
// refined by the high-resolution counter while the two agree. Read from the
// main thread only; its state is not guarded.
#include "ZodivResult.h"

namespace Zodiv {

class PTimer {
public:
    // Started once by engine start-up. 23 when neither the 5 ms period nor
    // the counter is available.
    static PResult Start();
    // Seconds of the engine clock; never less than an earlier reading.
    static double GetSystemTime();
    // Seconds since engine start-up.
    static double GetTime();

    // The clock's reading when engine start-up finished, stored by start-up.
    static void SetStartTime(double seconds);
    static double GetStartTime();

    // Engine shut-down gives the 5 ms period back, whether or not it was granted.
    static void EndPeriod();
};

}  // namespace Zodiv
