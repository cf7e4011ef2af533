#pragma once
// Writing a script picture part's parameter block from a screen: the part's
// picture follows at once (a top-level part is not laid out again by its
// host; a part under a parent is, from the same block).
#include <cstdint>

struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

// Alpha 0 hides the part, 1 shows it; the picture takes the block's colour.
void SetPartAlpha(vor::zodiv::C2DObject* picture, CgParams* params, float alpha);
void SetPartColour(vor::zodiv::C2DObject* picture, CgParams* params, float red, float green, float blue);
// Moves the part in layout units about the screen centre.
void SetPartPosition(vor::zodiv::C2DObject* picture, CgParams* params, float x, float y);
// The texel rectangle of the strip cell the part shows; 0 x 0 blanks it.
void SetPartCell(vor::zodiv::C2DObject* picture, CgParams* params, int32_t u, int32_t v, int32_t width,
                 int32_t height);
