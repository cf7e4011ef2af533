#pragma once
// Full-screen overlay quads: the white quad, drawn in shader 0 of the shader
// set, fills a render target that has no picture of its own to take. The
// screen-effect start-up makes it and the teardown releases it.
#include "ZodivResult.h"

namespace Zodiv::PRendering {
class PRendererBase;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

// Makes the quad once (nothing when it exists) and switches it on. 13 when
// its cluster or mesh cannot be had, else the first engine failure.
Zodiv::PResult CreateWhiteQuad();
// Switches it off and deletes it with its cluster.
void ReleaseWhiteQuad();
bool IsWhiteQuadOn();

// Only when the quad is on and there is no source: shader 0's material gets
// "ColorScale" 1, 1, 1, 1 and no "baseTexture", and the quad covers the
// bound target in the "PolyBase" pass. With a source nothing is drawn. 0, or
// the renderer's result.
Zodiv::PResult DrawWhiteFill(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* source);

}  // namespace vor::zodiv
