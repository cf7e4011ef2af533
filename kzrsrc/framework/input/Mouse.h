#pragma once
// The polled mouse: button words (1 the first button, 2 the second, 4 the
// third; menus select with 1 and cancel with 2), the pointer in pixels of the
// render surface, the wheel in notches. While the exit window asks whether to
// quit, the mouse goes to the system half.
#include <cstdint>

namespace Zodiv::PFramework {
class PInputMapper;
}

namespace vor {

struct MouseWords {
    uint32_t m_held;
    uint32_t m_pressed;
    uint32_t m_released;
    int32_t m_x;
    int32_t m_y;
    int32_t m_previousX;
    int32_t m_previousY;
    int32_t m_wheel;
    int32_t m_moved;
};

struct MouseHalf {
    MouseWords m_current;
    MouseWords m_previous;  // the words of the previous frame
};

struct MouseState {
    MouseHalf m_game;
    MouseHalf m_system;
    int32_t m_disabled;
    uint8_t m_closing;

    void Init();
    void Poll(const Zodiv::PFramework::PInputMapper& mapper);
};

class Mouse {
public:
    Mouse() = default;
    Mouse(const MouseHalf* game, const MouseHalf* system) : m_game(game), m_system(system) {}

    uint32_t IsHeld(uint32_t mask) const { return m_game ? m_game->m_current.m_held & mask : 0; }
    uint32_t IsPressed(uint32_t mask) const { return m_game ? m_game->m_current.m_pressed & mask : 0; }
    uint32_t IsTrigger(uint32_t mask) const { return IsPressed(mask); }
    uint32_t IsReleased(uint32_t mask) const { return m_game ? m_game->m_current.m_released & mask : 0; }
    int32_t GetX() const { return m_game ? m_game->m_current.m_x : 0; }
    int32_t GetY() const { return m_game ? m_game->m_current.m_y : 0; }
    int32_t GetPrevX() const { return m_game ? m_game->m_current.m_previousX : 0; }
    int32_t GetPrevY() const { return m_game ? m_game->m_current.m_previousY : 0; }
    int32_t GetWheel() const { return m_game ? m_game->m_current.m_wheel : 0; }
    bool HasMoved() const { return m_game && m_game->m_current.m_moved != 0; }
    uint32_t IsSystemPressed(uint32_t mask) const { return m_system ? m_system->m_current.m_pressed & mask : 0; }
    int32_t GetSystemX() const { return m_system ? m_system->m_current.m_x : 0; }
    int32_t GetSystemY() const { return m_system ? m_system->m_current.m_y : 0; }

private:
    const MouseHalf* m_game = nullptr;
    const MouseHalf* m_system = nullptr;
};

// Mouse 0 only.
Mouse GetMouse(int32_t n);
void RegisterMouse(MouseState* state);
// The registered state, for the pads' mouse drag; null before set-up.
const MouseState* GetMouseState();

}  // namespace vor
