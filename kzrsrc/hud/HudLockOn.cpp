#include "HudLockOn.h"

// The cursor is one of the display task's parts, which is not part of the
// game yet; until it is, there is no cursor to place.
void PlaceHudLockOnCursor(const float*) {}
