#pragma once
// The eighteen pad slots the application polls every frame. Each turns its
// pad's buttons and sticks, the keyboard keys assigned to the same logical
// buttons and mouse drags into one word of 26 logical buttons with pressed,
// released and auto-repeat edges, plus four stick values; it also hands the
// game's vibration requests to the pad's motors.
#include <cstdint>

#include "Pad.h"

namespace Zodiv::PFramework {
class PInputMapper;
}

namespace vor {

struct KeyboardState;

// Entry d of a pad assignment: the pad bit that produces logical bit d. Entry
// d of a key assignment: the key id that produces it (0 none).
struct InputAssignment {
    int32_t m_pad[PLAYER_COUNT][LOGICAL_BUTTON_COUNT];
    int32_t m_key[PLAYER_COUNT][LOGICAL_BUTTON_COUNT];
};
extern const int32_t g_defaultPadAssignment[LOGICAL_BUTTON_COUNT];
extern const int32_t g_defaultKeyAssignment[LOGICAL_BUTTON_COUNT];

// Every player's tables back to the defaults.
void InitInputAssignment();
// The tables the settings and key-configuration screens change.
InputAssignment& GetInputAssignment();
// On: pad slots and the keyboard read their player's tables; off: the defaults.
void SetKeyConfigEnabled(bool enabled);
// A player's 26 key ids or pad bits, as the settings hand them over; nothing
// for a player outside 0-3.
void SetKeyboardBindings(int32_t player, const int32_t values[LOGICAL_BUTTON_COUNT]);
void SetPadBindings(int32_t player, const int32_t values[LOGICAL_BUTTON_COUNT]);
bool IsKeyConfigEnabled();

struct PadSlot {
    PadState m_game;
    PadState m_unmapped;
    float m_repeatTimer;
    int32_t m_slot;       // also the engine pad read
    int32_t m_playerRow;  // selects the per-player pad assignment
    KeyboardState* m_keyboard;
    uint8_t m_closing;
    PadState m_system;

    void Init(int32_t slot, KeyboardState* keyboard);
    void Poll(const Zodiv::PFramework::PInputMapper& mapper, float dt);
};

}  // namespace vor
