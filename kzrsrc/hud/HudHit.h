#pragma once
// The heads-up display's hit counter as the damage path reaches it.
#include <cstdint>

// Counts one hit dealt by the player (flags: bit 0 from the air, bit 1 at the
// final weapon level, bit 2 in a twin combination) on the display's hit
// counter and returns the new count; the stage's score keeps the highest
// count, and the 500th hit counts quest 10. 0 while the display has no
// counter.
int32_t AddHudHit(int32_t flags);
