#pragma once
// The polled keyboard. The game numbers keys 1 to 96 (key id k is the
// engine's keyboard channel 27 + k, so 1 is Key_A); entry 0 stays empty.
// While the exit window asks whether to quit, keys go to the system half and
// gameplay sees none.
#include <cstdint>

namespace Zodiv::PFramework {
class PInputMapper;
}

namespace vor {

enum : int32_t { KEY_ID_COUNT = 97 };

struct KeyboardHalf {
    uint8_t m_pressed[KEY_ID_COUNT];
    uint8_t m_held[KEY_ID_COUNT];
    uint8_t m_released[KEY_ID_COUNT];
    uint8_t m_previousPressed[KEY_ID_COUNT];
    uint8_t m_previousHeld[KEY_ID_COUNT];
    uint8_t m_previousReleased[KEY_ID_COUNT];
};

struct KeyboardState {
    KeyboardHalf m_game;
    KeyboardHalf m_system;
    int32_t m_disabled;
    int32_t m_playerRow;  // selects the per-player key assignment
    uint8_t m_closing;

    // Enabled, player row 0, nothing held.
    void Init();
    // Keyboard 0 of the mapper into the half the close state chooses.
    void Poll(const Zodiv::PFramework::PInputMapper& mapper);
};

class Keyboard {
public:
    Keyboard() = default;
    Keyboard(const KeyboardHalf* game, const KeyboardHalf* system) : m_game(game), m_system(system) {}

    bool IsHeld(int32_t key) const { return Read(m_game, &KeyboardHalf::m_held, key); }
    bool IsPressed(int32_t key) const { return Read(m_game, &KeyboardHalf::m_pressed, key); }
    bool IsReleased(int32_t key) const { return Read(m_game, &KeyboardHalf::m_released, key); }
    bool IsSystemPressed(int32_t key) const { return Read(m_system, &KeyboardHalf::m_pressed, key); }
    // The lowest key id pressed; false when none.
    bool GetFirstPressed(int32_t* key) const { return FirstPressed(m_game, key); }
    bool GetFirstSystemPressed(int32_t* key) const { return FirstPressed(m_system, key); }

private:
    static bool Read(const KeyboardHalf* half, const uint8_t (KeyboardHalf::*array)[KEY_ID_COUNT], int32_t key);
    static bool FirstPressed(const KeyboardHalf* half, int32_t* key);

    const KeyboardHalf* m_game = nullptr;
    const KeyboardHalf* m_system = nullptr;
};

// Keyboard 0 only; any other number gives a handle that reads nothing.
Keyboard GetKeyboard(int32_t n);
// Set-up: the state the handles read; null unregisters it.
void RegisterKeyboard(KeyboardState* state);

}  // namespace vor
