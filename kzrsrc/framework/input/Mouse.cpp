/*
 * Samples the mouse into button words, a scaled pointer position and wheel steps, kept apart for
 * gameplay and the exit window. Poll derives presses and releases from the words saved by an
 * earlier poll, so it relies on Init and on one call per frame. Handles and GetMouseState point
 * into the registered state, which must outlive them.
 */
#include "Mouse.h"

#include <cstring>

#include "Framework/ZodivFrameworkDisplay.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "Framework/ZodivFrameworkWindow.h"

namespace vor {
namespace {

MouseState* s_mouse = nullptr;

// The pointer in pixels of the picture the game renders: the output
// rectangle maps onto the current window size, or in full screen and
// borderless modes the monitor onto the largest standard size it holds.
void PointerPosition(const Zodiv::PFramework::PInputMapper& mapper, int32_t* x, int32_t* y) {
    using namespace Zodiv::PFramework;
    int32_t width = 1024, height = 576;
    GetWindowSizeForIndex(GetEffectiveWindowSizeIndex(), &width, &height);
    const int32_t mode = GetScreenMode();
    if (mode == SCREEN_MODE_FULL_SCREEN || mode == SCREEN_MODE_BORDERLESS) {
        int32_t monitorWidth = 0, monitorHeight = 0;
        GetCurrentMonitorSize(&monitorWidth, &monitorHeight);
        // No origin is subtracted here: with a monitor 2560 wide and a fitted width of 1920, mouse
        // x 1280 becomes 960.
        FitDisplaySize(monitorWidth, monitorHeight, &width, &height);
        *x = monitorWidth > 0 ? static_cast<int32_t>(float(width) / float(monitorWidth) * float(mapper.m_mouseX)) : 0;
        *y = monitorHeight > 0 ? static_cast<int32_t>(float(height) / float(monitorHeight) * float(mapper.m_mouseY)) : 0;
        return;
    }
    // A rectangle at x 160, 1600 wide, and a window width of 1280 turn mouse x 960 into 640.
    // Nothing clamps a pointer outside the rectangle.
    const POutputRect* rect = GetOutputRect();
    *x = rect->m_width > 0 ? static_cast<int32_t>(float(mapper.m_mouseX - rect->m_x) / float(rect->m_width) * float(width)) : 0;
    *y = rect->m_height > 0 ? static_cast<int32_t>(float(mapper.m_mouseY - rect->m_y) / float(rect->m_height) * float(height)) : 0;
}

}  // namespace

void MouseState::Init() {
    std::memset(this, 0, sizeof(*this));
}

void MouseState::Poll(const Zodiv::PFramework::PInputMapper& mapper) {
    const int32_t close = Zodiv::PFramework::CloseState;
    m_closing = close == 1 || close == 2;
    m_game.m_current = {};
    m_system.m_current = {};
    if (m_disabled) return;
    MouseHalf& half = m_closing ? m_system : m_game;
    MouseWords& now = half.m_current;
    now.m_held = (mapper.m_mouseLeftDown ? 1u : 0u) | (mapper.m_mouseRightDown ? 2u : 0u) |
                 (mapper.m_mouseMiddleDown ? 4u : 0u);
    // Held 3 after held 1 gives pressed 2 and released 0.
    now.m_pressed = now.m_held & ~half.m_previous.m_held;
    now.m_released = half.m_previous.m_held & ~now.m_held;
    PointerPosition(mapper, &now.m_x, &now.m_y);
    // Integer division drops a partial step: 60 gives 0, -240 gives -2.
    now.m_wheel = mapper.m_mouseWheel / 120;
    now.m_moved = mapper.m_mouseDeltaX != 0 || mapper.m_mouseDeltaY != 0;
    if (&half == &m_game) {
        now.m_previousX = half.m_previous.m_x;
        now.m_previousY = half.m_previous.m_y;
    }
    // Saved last, since the lines above need the old words. The unfed half is saved as zeros, so
    // the first game poll after the exit window has a previous pointer of 0, 0.
    m_game.m_previous = m_game.m_current;
    m_system.m_previous = m_system.m_current;
}

Mouse GetMouse(int32_t n) {
    if (n != 0 || s_mouse == nullptr) return Mouse();
    return Mouse(&s_mouse->m_game, &s_mouse->m_system);
}

void RegisterMouse(MouseState* state) {
    s_mouse = state;
}

const MouseState* GetMouseState() {
    return s_mouse;
}

}  // namespace vor
