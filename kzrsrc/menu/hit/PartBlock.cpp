/*
 * Changes one part's colour, position or texel rectangle in both its parameter block and its
 * picture. The colour and position setters write the block first and derive the picture's values
 * from it, so fields the caller did not pass, such as scale and rotation, stay in effect. Without
 * a block these setters do nothing; without a picture they still update the block.
 */
#include "PartBlock.h"

#include "PolyBase.h"
#include "ScriptListeners.h"

namespace {

constexpr float LAYOUT_WIDTH = 1280.0f;
constexpr float LAYOUT_HEIGHT = 720.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

void ApplyColour(vor::zodiv::C2DObject* picture, const CgParams& p) {
    if (picture != nullptr) picture->SetColorScale(p.m_red, p.m_green, p.m_blue, p.m_alpha);
}

}  // namespace

void SetPartAlpha(vor::zodiv::C2DObject* picture, CgParams* params, float alpha) {
    if (params == nullptr) return;
    params->m_alpha = alpha;
    ApplyColour(picture, *params);
}

void SetPartColour(vor::zodiv::C2DObject* picture, CgParams* params, float red, float green, float blue) {
    if (params == nullptr) return;
    params->m_red = red;
    params->m_green = green;
    params->m_blue = blue;
    ApplyColour(picture, *params);
}

void SetPartPosition(vor::zodiv::C2DObject* picture, CgParams* params, float x, float y) {
    if (params == nullptr) return;
    params->m_x = x;
    params->m_y = y;
    if (picture == nullptr) return;
    const CgParams& p = *params;
    const float width = float(p.m_sourceWidth) * p.m_scaleX;
    const float height = float(p.m_sourceHeight) * p.m_scaleY;
    // The block holds the part's centre, the picture takes a corner as a fraction of the layout: x
    // = 0 with a width of 128 gives (0 - 64) / 1280 + 0.5 = 0.45 and a width of 0.1.
    picture->SetRectRotateCenter((p.m_x - width / 2) / LAYOUT_WIDTH + 0.5f, (p.m_y - height / 2) / LAYOUT_HEIGHT + 0.5f,
                                 width / LAYOUT_WIDTH, height / LAYOUT_HEIGHT, p.m_rotation * DEGREES_TO_RADIANS);
}

void SetPartCell(vor::zodiv::C2DObject* picture, CgParams* params, int32_t u, int32_t v, int32_t width,
                 int32_t height) {
    // Unlike in the other setters, a missing picture leaves the block untouched here.
    if (picture == nullptr) return;
    picture->SetUVRect(float(u), float(v), float(width), float(height));
    // A part under a parent is laid out from its block, texel rectangle
    // included: the rectangle goes into the block too.
    if (params != nullptr) {
        params->m_sourceX = int16_t(u);
        params->m_sourceY = int16_t(v);
        params->m_sourceWidth = int16_t(width);
        params->m_sourceHeight = int16_t(height);
    }
}
