#pragma once
// Per-player pad input as game code reads it: each pad slot keeps a game
// state, an unmapped state (default button assignment) and a system state
// (what the exit window sees while it asks whether to quit). Handles are
// small values over those states, copied freely. The slots belong to the
// application, which registers their states here when it sets them up and
// fills them every frame before the task tree runs.
#include <cstdint>

namespace vor {

// Logical buttons: bit k of a button word.
enum : uint32_t {
    PAD_SQUARE = 0x1,
    PAD_CROSS = 0x2,  // decide
    PAD_CIRCLE = 0x4,  // cancel
    PAD_TRIANGLE = 0x8,
    PAD_L1 = 0x10,
    PAD_R1 = 0x20,
    PAD_L2 = 0x40,
    PAD_R2 = 0x80,
    PAD_SELECT = 0x100,
    PAD_START = 0x200,
    PAD_L3 = 0x400,
    PAD_R3 = 0x800,
    PAD_UP = 0x1000,
    PAD_RIGHT = 0x2000,
    PAD_DOWN = 0x4000,
    PAD_LEFT = 0x8000,
};

enum : int32_t {
    PAD_HANDLE_COUNT = 16,
    PAD_SLOT_COUNT = 18,   // slots 16 and 17 are polled but have no handle
    LOGICAL_BUTTON_COUNT = 26,
    PLAYER_COUNT = 4,
};

// The stick directions as logical bits 18 to 25.
enum : uint32_t {
    PAD_LSTICK_UP = 0x40000,
    PAD_LSTICK_DOWN = 0x80000,
    PAD_LSTICK_LEFT = 0x100000,
    PAD_LSTICK_RIGHT = 0x200000,
    PAD_RSTICK_UP = 0x400000,
    PAD_RSTICK_DOWN = 0x800000,
    PAD_RSTICK_LEFT = 0x1000000,
    PAD_RSTICK_RIGHT = 0x2000000,
};

// One input state of a pad slot, fields in their stored order.
struct PadState {
    uint32_t m_held;
    uint32_t m_pressed;   // held now, not in the previous frame
    uint32_t m_repeat;    // pressed, or auto-repeating
    uint32_t m_released;  // held in the previous frame, not now
    float m_leftStickX;
    float m_leftStickY;
    float m_rightStickX;
    float m_rightStickY;
    // Vibration request (the unmapped state has none in use).
    int32_t m_vibrationMode;  // 0 idle, 1 start, 2 running
    float m_vibrationSeconds;
    float m_vibrationFirst;
    float m_vibrationSecond;
};

class Pad {
public:
    Pad() = default;
    // The game and system states of pad slot n (0 to 15; slot 0 is player 1).
    explicit Pad(int32_t n);
    Pad(PadState* state, PadState* system) : m_state(state), m_system(system) {}

    uint32_t GetHeld() const { return m_state ? m_state->m_held : 0; }
    uint32_t GetPressed() const { return m_state ? m_state->m_pressed : 0; }
    uint32_t GetRepeat() const { return m_state ? m_state->m_repeat : 0; }
    uint32_t GetReleased() const { return m_state ? m_state->m_released : 0; }
    uint32_t IsHeld(uint32_t mask) const { return GetHeld() & mask; }
    uint32_t IsPressed(uint32_t mask) const { return GetPressed() & mask; }
    uint32_t IsRepeat(uint32_t mask) const { return GetRepeat() & mask; }
    uint32_t IsReleased(uint32_t mask) const { return GetReleased() & mask; }
    uint32_t IsSystemPressed(uint32_t mask) const { return m_system ? m_system->m_pressed & mask : 0; }

    float GetLeftStickX() const { return m_state ? m_state->m_leftStickX : 0.0f; }
    float GetLeftStickY() const { return m_state ? m_state->m_leftStickY : 0.0f; }
    float GetRightStickX() const { return m_state ? m_state->m_rightStickX : 0.0f; }
    float GetRightStickY() const { return m_state ? m_state->m_rightStickY : 0.0f; }
    void GetLeftStick(float* x, float* y) const;
    void GetRightStick(float* x, float* y) const;

    // The lowest of bits 0 to 17 in the pressed word, as a mask; false when none.
    bool GetFirstPressed(uint32_t* mask) const;
    // The first stick direction beyond 0.5, as its logical bit number 18 to
    // 25 (left y, left x, right y, right x; minus before plus).
    bool GetStickDirection(int32_t* code) const;

    // A request the next poll hands to the pad's motors; strengths 0 to 1.
    void SetVibration(float second, float first, float seconds);
    void StopVibration();

    // The one-finger touch drag (first and second value). No touch device
    // exists on this platform, so both are always 0 and the result is false.
    bool GetTouchDrag(float* first, float* second) const;
    // The two-finger pinch since the last frame; always 0 here (no touch device).
    float GetPinch() const { return 0.0f; }

private:
    PadState* m_state = nullptr;
    PadState* m_system = nullptr;
};

Pad GetPad(int32_t n);
// The same slot with the default button assignment, for fixed buttons.
Pad GetUnmappedPad(int32_t n);

// Set-up: the states of pad slot n (0 to 15) become what its handles read.
// Null states unregister the slot; its handles then read nothing.
void RegisterPadSlot(int32_t n, PadState* game, PadState* unmapped, PadState* system);

}  // namespace vor
