#pragma once
// The heads-up display's lock-on cursor as the player's controller reaches it.

// Places the lock-on cursor at the world point for this frame; asked every
// frame while the mark is wanted. Nothing while the display has no cursor.
void PlaceHudLockOnCursor(const float point[3]);
