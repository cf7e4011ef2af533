#pragma once
// What the practice mode's action timing display offers the actor that
// draws its running action into it: boxes on a bar 800 layout units long
// that stands for the whole action, and a marker at the current time. The
// display task (TComboHUD, hud/display) implements it; actors reach it
// through this interface since they live below the display.
#include <cstdint>

class CActionTimingBars {
public:
    // A box for the span from .. to of an action of length total (from
    // raised to 0, to lowered to total) in the colour (0 red, 1 green, 2 blue,
    // 3 yellow, 4 cyan) on the row (0 the top one).
    virtual void DrawRangeBar(float from, float to, float total, int32_t colour, int32_t row) = 0;
    // The marker at time of an action of length total.
    virtual void DrawFrameMarker(float time, float total) = 0;

protected:
    ~CActionTimingBars() = default;
};
