/*
 * Tests whether mouse 0 lies inside a menu rectangle: the square tests forward to the rectangle
 * tests, which fetch the mouse and hand its position to one template that does the arithmetic in
 * the caller's precision.
 */
#include "MouseHit.h"

#include "Mouse.h"
#include "OptionSettings.h"

namespace {

template <class Real>
bool Contains(Real x, Real y, Real width, Real height, int32_t mouseX, int32_t mouseY) {
    // The negated comparison rejects a NaN size as well.
    if (!(width > 0) || !(height > 0)) return false;
    const Real windowWidth = Real(GetScreenWidth());
    const Real windowHeight = Real(GetScreenHeight());
    // In a 1920 x 1080 window, x = 100 gives 960 + 150 = 1110, and a width of 412 reaches 309
    // pixels to either side.
    const Real centreX = windowWidth / 2 + x * windowWidth / 1280;
    const Real centreY = windowHeight / 2 + y * windowHeight / 720;
    const Real halfWidth = width * windowWidth / 1280 / 2;
    const Real halfHeight = height * windowHeight / 720 / 2;
    const Real px = Real(mouseX), py = Real(mouseY);
    return px > centreX - halfWidth && px < centreX + halfWidth && py > centreY - halfHeight &&
           py < centreY + halfHeight;
}

}  // namespace

bool IsMouseInRect(double x, double y, double width, double height) {
    const vor::Mouse mouse = vor::GetMouse(0);
    return Contains(x, y, width, height, mouse.GetX(), mouse.GetY());
}

bool IsMouseInRectEx(float x, float y, float width, float height, bool useSystemMouse) {
    const vor::Mouse mouse = vor::GetMouse(0);
    if (useSystemMouse) return Contains(x, y, width, height, mouse.GetSystemX(), mouse.GetSystemY());
    return Contains(x, y, width, height, mouse.GetX(), mouse.GetY());
}

bool IsMouseInSquare(double x, double y, double size) {
    return IsMouseInRect(x, y, size, size);
}

bool IsMouseInSquareF(float x, float y, float size) {
    return IsMouseInRectEx(x, y, size, size, false);
}
