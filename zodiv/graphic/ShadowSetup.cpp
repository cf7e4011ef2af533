#include "ShadowSetup.h"

namespace {

// The values the shadow set-up starts with.
float s_slopeFactor = 4.0f;
float s_constantBias = 6.0f;

}  // namespace

float GetShadowSlopeFactor() { return s_slopeFactor; }
float GetShadowConstantBias() { return s_constantBias; }
