/*
 * Turns key states into per-frame press, hold and release arrays and hands out handles that read
 * them. Each poll compares the mapper's keys with the held array saved by an earlier poll, so Poll
 * belongs once per frame, after Init. The handles point into the one registered state, which must
 * outlive them.
 */
#include "Keyboard.h"

#include <cstring>

#include "Framework/ZodivFrameworkInputMapper.h"
#include "Framework/ZodivFrameworkWindow.h"

namespace vor {
namespace {

KeyboardState* s_keyboard = nullptr;

void ClearCurrent(KeyboardHalf& half) {
    std::memset(half.m_pressed, 0, sizeof(half.m_pressed));
    std::memset(half.m_held, 0, sizeof(half.m_held));
    std::memset(half.m_released, 0, sizeof(half.m_released));
}

void KeepAsPrevious(KeyboardHalf& half) {
    std::memcpy(half.m_previousPressed, half.m_pressed, sizeof(half.m_pressed));
    std::memcpy(half.m_previousHeld, half.m_held, sizeof(half.m_held));
    std::memcpy(half.m_previousReleased, half.m_released, sizeof(half.m_released));
}

}  // namespace

void KeyboardState::Init() {
    std::memset(this, 0, sizeof(*this));
}

void KeyboardState::Poll(const Zodiv::PFramework::PInputMapper& mapper) {
    const int32_t close = Zodiv::PFramework::CloseState;
    m_closing = close == 1 || close == 2;
    ClearCurrent(m_game);
    ClearCurrent(m_system);
    // Both halves already read as empty here, while the saved arrays stay: a key held before and
    // after the disabled time is not a new press.
    if (m_disabled) return;
    KeyboardHalf& half = m_closing ? m_system : m_game;
    for (int32_t id = 1; id < KEY_ID_COUNT; ++id) {
        const uint8_t down = mapper.isKeyDown(0, static_cast<uint32_t>(27 + id)) ? 1 : 0;
        const uint8_t before = half.m_previousHeld[id];
        half.m_held[id] = down;
        half.m_pressed[id] = down && !before;
        half.m_released[id] = !down && before;
    }
    // The half that is not fed is saved empty, so a key held while the close state changes counts
    // as freshly pressed in the other half.
    KeepAsPrevious(m_game);
    KeepAsPrevious(m_system);
}

bool Keyboard::Read(const KeyboardHalf* half, const uint8_t (KeyboardHalf::*array)[KEY_ID_COUNT], int32_t key) {
    if (half == nullptr || key < 0 || key >= KEY_ID_COUNT) return false;
    return (half->*array)[key] > 0;
}

bool Keyboard::FirstPressed(const KeyboardHalf* half, int32_t* key) {
    if (half == nullptr) return false;
    for (int32_t id = 0; id < KEY_ID_COUNT; ++id) {
        if (half->m_pressed[id] > 0) {
            if (key) *key = id;
            return true;
        }
    }
    return false;
}

Keyboard GetKeyboard(int32_t n) {
    if (n != 0 || s_keyboard == nullptr) return Keyboard();
    return Keyboard(&s_keyboard->m_game, &s_keyboard->m_system);
}

void RegisterKeyboard(KeyboardState* state) {
    s_keyboard = state;
}

}  // namespace vor
