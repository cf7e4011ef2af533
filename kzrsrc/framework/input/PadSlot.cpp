/*
 * Turns one pad's raw buttons and sticks, the keyboard and mouse drags into the button words and
 * stick values that game code reads. Poll writes either the game or the system state, depending on
 * whether the window is closing, and clears the other one. The slots share the assignment tables,
 * which Poll consults only while key configuration is on. Init must run before the first Poll,
 * because pressed and released are worked out against the held word of the poll before.
 */
#include "PadSlot.h"

#include <cstring>

#include "Framework/ZodivFrameworkInputDevice.h"
#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "Keyboard.h"
#include "Mouse.h"

namespace vor {

const int32_t g_defaultPadAssignment[LOGICAL_BUTTON_COUNT] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
// I K L O Q R Z V - Tab Numpad2 X Up Right Down Left - - W S A D Numpad8 Numpad5 Numpad4 Numpad6
const int32_t g_defaultKeyAssignment[LOGICAL_BUTTON_COUNT] = {9,  11, 12, 15, 17, 18, 26, 22, 0,  52, 75, 24, 66,
                                                              65, 67, 64, 0,  0,  23, 19, 1,  4,  81, 78, 77, 79};

namespace {

// Zero until InitInputAssignment runs. A zeroed pad table would map raw bit 0 onto every logical
// button, so the defaults must be in place before key configuration is switched on.
InputAssignment s_assignment;
bool s_keyConfigEnabled = false;

constexpr uint32_t REPEATING_BUTTONS = 0xF0F0;  // shoulders, triggers, D-pad
constexpr float REPEAT_FIRST = 0.35f;
constexpr float REPEAT_AFTER = 0.3f;

// Logical bits 18 to 25 against the sticks: which value, which side of 0.5.
struct StickDirection {
    float PadState::*m_axis;
    float m_sign;  // -1 below -0.5, +1 above 0.5
};
const StickDirection kDirections[8] = {
    {&PadState::m_leftStickY, -1.0f},  {&PadState::m_leftStickY, 1.0f},  {&PadState::m_leftStickX, -1.0f},
    {&PadState::m_leftStickX, 1.0f},   {&PadState::m_rightStickY, -1.0f}, {&PadState::m_rightStickY, 1.0f},
    {&PadState::m_rightStickX, -1.0f}, {&PadState::m_rightStickX, 1.0f},
};

// Multiplying by the sign lets one comparison serve both sides: -0.7 with sign -1 gives 0.7 and
// passes, while exactly 0.5 does not.
bool Beyond(const PadState& state, const StickDirection& direction) {
    return state.*direction.m_axis * direction.m_sign > 0.5f;
}

uint32_t KeyBits(const KeyboardState* keyboard, const int32_t* table) {
    if (keyboard == nullptr) return 0;
    uint32_t bits = 0;
    for (int32_t d = 0; d < LOGICAL_BUTTON_COUNT; ++d) {
        const int32_t key = table[d];
        // Id 0 marks an entry without a key; the upper bound keeps an id from a player's table
        // inside the held array.
        if (key > 0 && key < KEY_ID_COUNT && keyboard->m_game.m_held[key]) bits |= 1u << d;
    }
    return bits;
}

int32_t Clamp1(int32_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// Digital directions force full deflection (later bits win); a drag with
// the first mouse button adds a full deflection to the right stick.
void ApplyDigitalDirections(PadState& state, uint32_t bits) {
    for (int32_t i = 0; i < 8; ++i) {
        if (bits & (1u << (18 + i))) state.*kDirections[i].m_axis = kDirections[i].m_sign;
    }
    const MouseState* mouse = GetMouseState();
    if (mouse && (mouse->m_game.m_current.m_held & 1)) {
        const MouseWords& now = mouse->m_game.m_current;
        // Only the direction of the movement counts, not its distance, and it is added to the
        // value already there: 0.4 with a growing mouse x becomes 1.4.
        state.m_rightStickX += float(Clamp1(now.m_x - now.m_previousX));
        state.m_rightStickY += float(Clamp1(now.m_y - now.m_previousY));
    }
}

void SetButtons(PadState& state, uint32_t combined) {
    // The old word must be read before it is overwritten. Going from 0x3 to 0x6, pressed is 0x4
    // and released is 0x1; Poll adds auto-repeats to m_repeat afterwards.
    const uint32_t old = state.m_held;
    state.m_held = combined;
    state.m_pressed = combined & ~old;
    state.m_repeat = state.m_pressed;
    state.m_released = old & ~combined;
}

void ClearState(PadState& state) {
    std::memset(&state, 0, sizeof(state));
}

}  // namespace

void InitInputAssignment() {
    for (int32_t p = 0; p < PLAYER_COUNT; ++p) {
        std::memcpy(s_assignment.m_pad[p], g_defaultPadAssignment, sizeof(g_defaultPadAssignment));
        std::memcpy(s_assignment.m_key[p], g_defaultKeyAssignment, sizeof(g_defaultKeyAssignment));
    }
}

InputAssignment& GetInputAssignment() {
    return s_assignment;
}

void SetKeyboardBindings(int32_t player, const int32_t values[LOGICAL_BUTTON_COUNT]) {
    if (player < 0 || player >= PLAYER_COUNT || values == nullptr) return;
    std::memcpy(s_assignment.m_key[player], values, sizeof(s_assignment.m_key[player]));
}

void SetPadBindings(int32_t player, const int32_t values[LOGICAL_BUTTON_COUNT]) {
    if (player < 0 || player >= PLAYER_COUNT || values == nullptr) return;
    std::memcpy(s_assignment.m_pad[player], values, sizeof(s_assignment.m_pad[player]));
}

void SetKeyConfigEnabled(bool enabled) {
    s_keyConfigEnabled = enabled;
}

bool IsKeyConfigEnabled() {
    return s_keyConfigEnabled;
}

void PadSlot::Init(int32_t slot, KeyboardState* keyboard) {
    // This also sets the player row to 0, so a different row has to be assigned after Init.
    std::memset(this, 0, sizeof(*this));
    m_slot = slot;
    m_keyboard = keyboard;
}

void PadSlot::Poll(const Zodiv::PFramework::PInputMapper& mapper, float dt) {
    using Zodiv::PFramework::PInputDevicePad;
    const int32_t close = Zodiv::PFramework::CloseState;
    if (m_slot == 0) m_closing = close == 1 || close == 2;
    const bool closing = m_closing != 0;
    const uint32_t padIndex = static_cast<uint32_t>(m_slot);
    PInputDevicePad* pad = padIndex < Zodiv::PFramework::PInputMapper::PAD_SLOTS ? mapper.m_pads[padIndex] : nullptr;

    uint32_t raw = 0;
    if (pad) {
        for (int32_t k = 0; k < 16; ++k) {
            if (pad->m_recordedButtons[k]) raw |= 1u << k;
        }
    }
    PadState& state = closing ? m_system : m_game;
    const float sticks[4] = {mapper.getPadAxis(0, padIndex), mapper.getPadAxis(1, padIndex),
                             mapper.getPadAxis(2, padIndex), mapper.getPadAxis(3, padIndex)};
    auto setSticks = [&sticks](PadState& s) {
        s.m_leftStickX = sticks[0];
        s.m_leftStickY = sticks[1];
        s.m_rightStickX = sticks[2];
        s.m_rightStickY = sticks[3];
    };
    setSticks(state);

    // The unmapped state keeps its last values while the exit window asks.
    if (!closing) {
        setSticks(m_unmapped);
        // No bits are derived from the sticks here, so an analog 0.6 stays 0.6 in the unmapped
        // state.
        const uint32_t combined = raw | KeyBits(m_keyboard, g_defaultKeyAssignment);
        ApplyDigitalDirections(m_unmapped, combined);
        SetButtons(m_unmapped, combined);
    }

    uint32_t bits = raw;
    // Directions are read from the raw axes before any axis is zeroed or forced. The bit later
    // drives ApplyDigitalDirections, so with key configuration off a left x of 0.6 sets bit 21 and
    // ends as 1.0.
    for (int32_t i = 0; i < 8; ++i) {
        if (Beyond(state, kDirections[i])) bits |= 1u << (18 + i);
    }
    const int32_t row = m_playerRow >= 0 && m_playerRow < PLAYER_COUNT ? m_playerRow : 0;
    uint32_t padBits = bits;
    const int32_t* keyTable = g_defaultKeyAssignment;
    if (s_keyConfigEnabled) {
        const int32_t* padTable = s_assignment.m_pad[row];
        // A reassigned direction keeps its bit but not its analog value.
        for (int32_t i = 0; i < 8; ++i) {
            if (padTable[18 + i] != 18 + i && Beyond(state, kDirections[i])) state.*kDirections[i].m_axis = 0.0f;
        }
        padBits = 0;
        // Each logical bit looks up its own source, so one raw button may feed several: with
        // padTable[1] = 2, raw bit 2 sets logical bit 1. The limit of 32 keeps the shift defined.
        for (int32_t d = 0; d < LOGICAL_BUTTON_COUNT; ++d) {
            const int32_t source = padTable[d];
            if (source >= 0 && source < 32 && (bits & (1u << source))) padBits |= 1u << d;
        }
        const int32_t keyRow = m_keyboard && m_keyboard->m_playerRow >= 0 && m_keyboard->m_playerRow < PLAYER_COUNT
                                   ? m_keyboard->m_playerRow
                                   : 0;
        keyTable = s_assignment.m_key[keyRow];
    }
    const uint32_t combined = padBits | KeyBits(m_keyboard, keyTable);
    ApplyDigitalDirections(state, combined);
    SetButtons(state, combined);

    // One timer serves all repeating buttons: first repeat after 0.35 s, then every 0.05 s.
    const uint32_t repeating = state.m_held & REPEATING_BUTTONS;
    if (repeating) {
        // With 0.02 s per poll the timer reads 0.36 on the 19th poll of a hold, which repeats and
        // sets it back to 0.3; it then reads 0.32, 0.34 and 0.36, so every third poll repeats.
        if (m_repeatTimer >= REPEAT_FIRST) {
            state.m_repeat |= repeating;
            m_repeatTimer = REPEAT_AFTER;
        }
        m_repeatTimer += dt;
    } else {
        m_repeatTimer = 0.0f;
    }

    if (state.m_vibrationMode == 1) {
        // Strengths are scaled to 255 and truncated, so 0.5 becomes 127. Without a duration the
        // mode goes straight back to idle and no timed stop follows.
        PInputDevicePad::setVibration(pad, static_cast<int32_t>(state.m_vibrationFirst * 255.0f),
                                      static_cast<int32_t>(state.m_vibrationSecond * 255.0f));
        state.m_vibrationMode = state.m_vibrationSeconds > 0.0f ? 2 : 0;
    } else if (state.m_vibrationMode == 2) {
        if (state.m_vibrationSeconds > 0.0f) {
            // The stop comes one poll after the time has run out: 0.05 s at 0.02 s per poll
            // reaches -0.01 after three polls, and the fourth stops the motors.
            state.m_vibrationSeconds -= dt;
        } else {
            PInputDevicePad::setVibration(pad, 0, 0);
            state.m_vibrationMode = 0;
            state.m_vibrationSeconds = 0.0f;
        }
    }

    // The state not in use loses its held word too, so a button still down when the states switch
    // counts as newly pressed in the other one.
    ClearState(closing ? m_game : m_system);
}

}  // namespace vor
