#pragma once
// The viewports of the game's render phase for the stored screen mode. Each
// is also stored as the output rectangle, through which the mouse maps the
// pointer onto the picture.
#include "Framework/ZodivFrameworkSystemData.h"

namespace Zodiv::PRendering {
class PRenderer;
}

// Window mode: the window size; full screen and borderless: the monitor.
Zodiv::PFramework::POutputRect GetFullWindowViewport();
// The picture undistorted and centred when the back buffer (the full-screen
// or desktop-fit size) is stretched over the monitor; the window size in
// window mode.
Zodiv::PFramework::POutputRect GetLetterBoxViewport();

void SetFullWindowViewport(Zodiv::PRendering::PRenderer& renderer);
void SetLetterBoxViewport(Zodiv::PRendering::PRenderer& renderer);
