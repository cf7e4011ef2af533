/*
 * Works out the rectangle the scene is drawn into and applies it. Both setters go through Apply,
 * which hands the same rectangle to the renderer and to the stored output rectangle, so the two
 * cannot drift apart. Nothing is cached: screen mode and sizes are read again on each call, so a
 * setter has to be called again after they change.
 */
#include "SceneViewports.h"

#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Rendering/ZodivRenderingRenderer.h"

using namespace Zodiv::PFramework;

namespace {

bool IsWindowMode() {
    const int32_t mode = GetScreenMode();
    return mode != SCREEN_MODE_FULL_SCREEN && mode != SCREEN_MODE_BORDERLESS;
}

void Apply(Zodiv::PRendering::PRenderer& renderer, const POutputRect& rect) {
    renderer.setViewport(rect.m_x, rect.m_y, rect.m_width, rect.m_height);
    SetOutputRect(rect);
}

}  // namespace

POutputRect GetFullWindowViewport() {
    POutputRect rect{0, 0, 1024, 576};
    if (IsWindowMode()) {
        GetWindowSizeForIndex(GetWindowSizeIndex(), &rect.m_width, &rect.m_height);
    } else {
        GetCurrentMonitorSize(&rect.m_width, &rect.m_height);
    }
    return rect;
}

POutputRect GetLetterBoxViewport() {
    if (IsWindowMode()) return GetFullWindowViewport();
    int32_t pictureWidth = 0, pictureHeight = 0, monitorWidth = 0, monitorHeight = 0;
    if (GetScreenMode() == SCREEN_MODE_FULL_SCREEN) GetFullScreenSize(&pictureWidth, &pictureHeight);
    else GetDesktopFitSize(&pictureWidth, &pictureHeight);
    GetCurrentMonitorSize(&monitorWidth, &monitorHeight);
    // The shrink per axis, so that stretching the back buffer over the
    // monitor gives the picture its own proportions back.
    auto shrink = [](int32_t picture, int32_t monitor) {
        if (monitor <= 0) return 0;
        return static_cast<int32_t>(float(picture) / float(monitor) * float(monitor - picture));
    };
    // A 1280x720 picture on a 1920x1200 monitor gives cx = 1280 / 1920 * 640 = 426 and cy = 720 /
    // 1200 * 480 = 288, so the viewport is 854x432 at (213, 144); stretched over the monitor that
    // is about 1281x720, 16:9 again.
    const int32_t cx = shrink(pictureWidth, monitorWidth);
    const int32_t cy = shrink(pictureHeight, monitorHeight);
    return POutputRect{cx / 2, cy / 2, pictureWidth - cx, pictureHeight - cy};
}

void SetFullWindowViewport(Zodiv::PRendering::PRenderer& renderer) {
    Apply(renderer, GetFullWindowViewport());
}

void SetLetterBoxViewport(Zodiv::PRendering::PRenderer& renderer) {
    Apply(renderer, GetLetterBoxViewport());
}
