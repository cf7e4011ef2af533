#include "HudHit.h"

// The display's counting elements are made by the display task, which is
// not part of the game yet; until it is, no counter takes hits.
int32_t AddHudHit(int32_t) {
    return 0;
}
