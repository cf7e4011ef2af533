#pragma once
// The game's frame as the application draws it: the camera handed to the
// view, then the scene world through it into the current surface, the
// effects and the post-process chain onto the back buffer, and the task
// tree's 2D display over the picture. The application's render phase and the
// suites that check the program's pictures draw through the same calls.
#include "ZodivResult.h"

namespace Zodiv {
class PCameraPerspective;
class PWorld;
}
namespace Zodiv::PRendering {
class PRenderer;
}
namespace vor {
class Task;
}
namespace vor::zodiv {
class CDoubleSurfaceRenderer;
}

// The view of the frame: the camera takes the picture's aspect and makes its
// projection and its view from its world-matrix source (the gameplay
// camera's controller or a script camera), then every world matrix of the
// scene world is brought up to date.
void UpdateGameView(Zodiv::PCameraPerspective& camera, float aspect, const Zodiv::PWorld& world);

// Records one frame on the renderer: the visible instances, the shadow maps,
// the cleared window, the opaque and transparent passes into the surface,
// the small surface filled from it (none: skipped), the depth of field, the world effects and the faded instances, the
// post-process chain (or the plain copy) onto the back buffer, then the task
// tree's draw walk, the one-frame texts, the glyph texts and the brightness
// overlay. The caller swaps and submits. The first failing scene step's code.
Zodiv::PResult RenderGameFrame(Zodiv::PRendering::PRenderer& renderer, Zodiv::PWorld& world,
                               Zodiv::PCameraPerspective& camera, vor::zodiv::CDoubleSurfaceRenderer& surface,
                               vor::zodiv::CDoubleSurfaceRenderer* small, vor::Task* root);
