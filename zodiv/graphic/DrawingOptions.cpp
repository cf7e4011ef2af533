/*
 * Asks the installed callbacks afresh on every read and caches nothing; a null callback, before
 * installation or passed in later, brings back the default.
 */
#include "DrawingOptions.h"

namespace vor::zodiv {

namespace {
float (*s_brightness)() = nullptr;
int32_t (*s_bloodColour)() = nullptr;
}  // namespace

void SetDrawingOptionReaders(float (*brightness)(), int32_t (*bloodColour)()) {
    s_brightness = brightness;
    s_bloodColour = bloodColour;
}

float GetDrawingBrightness() { return s_brightness != nullptr ? s_brightness() : 0.5f; }
int32_t GetDrawingBloodColour() { return s_bloodColour != nullptr ? s_bloodColour() : 0; }

}  // namespace vor::zodiv
