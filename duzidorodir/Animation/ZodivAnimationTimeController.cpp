#include "Animation/ZodivAnimationTimeController.h"

namespace Zodiv::PAnimation {
namespace {

// Written on the main thread only; preprocess steps copy it into their records.
float g_globalTime = 0.0f;

}  // namespace

PResult PTimeController::AdvanceGlobalTime(float step) {
    if (step < 0.0f) return PE_OUT_OF_RANGE;
    g_globalTime += step;
    return PE_NOERR;
}

float PTimeController::GetGlobalTime() {
    return g_globalTime;
}

}  // namespace Zodiv::PAnimation
