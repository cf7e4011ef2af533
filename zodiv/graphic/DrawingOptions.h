#pragma once
// The two options the drawing layer reads, brightness and blood colour, come
// from the game's option block above it: the game installs their readers at
// boot. Until then the defaults hold (brightness 0.5, red blood).
#include <cstdint>

namespace vor::zodiv {

void SetDrawingOptionReaders(float (*brightness)(), int32_t (*bloodColour)());
// 0 to 1.
float GetDrawingBrightness();
// 0 red, 1 white, 2 black.
int32_t GetDrawingBloodColour();

}  // namespace vor::zodiv
