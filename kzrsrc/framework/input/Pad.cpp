/*
 * Gives out handles to the pad states registered per slot and answers combined questions on them.
 * RegisterPadSlot fills three tables with borrowed pointers; GetPad and GetUnmappedPad pair a
 * slot's game or unmapped state with the same system state. A handle is made from the table
 * entries of that moment, so slots must be registered first.
 */
#include "Pad.h"

namespace vor {
namespace {

// The handle tables: game, unmapped and system states of slots 0 to 15.
struct PadHandleTables {
    PadState* m_game[PAD_HANDLE_COUNT];
    PadState* m_unmapped[PAD_HANDLE_COUNT];
    PadState* m_system[PAD_HANDLE_COUNT];
};
PadHandleTables s_tables{};

bool IsHandleSlot(int32_t n) {
    return n >= 0 && n < PAD_HANDLE_COUNT;
}

}  // namespace

Pad::Pad(int32_t n) : Pad(GetPad(n)) {}

bool Pad::GetTouchDrag(float* first, float* second) const {
    if (first) *first = 0.0f;
    if (second) *second = 0.0f;
    return false;
}

void Pad::GetLeftStick(float* x, float* y) const {
    if (x) *x = GetLeftStickX();
    if (y) *y = GetLeftStickY();
}

void Pad::GetRightStick(float* x, float* y) const {
    if (x) *x = GetRightStickX();
    if (y) *y = GetRightStickY();
}

bool Pad::GetFirstPressed(uint32_t* mask) const {
    const uint32_t pressed = GetPressed();
    for (int32_t bit = 0; bit < 18; ++bit) {
        // The lowest set bit wins; with none set, the caller's mask is left as it was.
        if (pressed & (1u << bit)) {
            if (mask) *mask = 1u << bit;
            return true;
        }
    }
    return false;
}

bool Pad::GetStickDirection(int32_t* code) const {
    if (code == nullptr) return false;
    const float lx = GetLeftStickX(), ly = GetLeftStickY(), rx = GetRightStickX(), ry = GetRightStickY();
    // The codes 18 to 25 continue after the button bits 0 to 17. The first match wins and the test
    // is strict: left y at -0.7 with right x at 0.9 gives 18, and exactly 0.5 gives nothing.
    const bool match[8] = {ly < -0.5f, ly > 0.5f, lx < -0.5f, lx > 0.5f, ry < -0.5f, ry > 0.5f, rx < -0.5f, rx > 0.5f};
    for (int32_t i = 0; i < 8; ++i) {
        if (match[i]) {
            *code = 18 + i;
            return true;
        }
    }
    return false;
}

// The second value comes before the first in the argument list. The request is written into the
// state itself, not the handle.
void Pad::SetVibration(float second, float first, float seconds) {
    if (m_state == nullptr) return;
    m_state->m_vibrationSecond = second;
    m_state->m_vibrationFirst = first;
    m_state->m_vibrationSeconds = seconds;
    m_state->m_vibrationMode = 1;
}

void Pad::StopVibration() {
    // A stop is a request with zeros; the mode is still set to 1.
    SetVibration(0.0f, 0.0f, 0.0f);
}

Pad GetPad(int32_t n) {
    if (!IsHandleSlot(n)) return Pad();
    return Pad(s_tables.m_game[n], s_tables.m_system[n]);
}

Pad GetUnmappedPad(int32_t n) {
    if (!IsHandleSlot(n)) return Pad();
    return Pad(s_tables.m_unmapped[n], s_tables.m_system[n]);
}

void RegisterPadSlot(int32_t n, PadState* game, PadState* unmapped, PadState* system) {
    if (!IsHandleSlot(n)) return;
    s_tables.m_game[n] = game;
    s_tables.m_unmapped[n] = unmapped;
    s_tables.m_system[n] = system;
}

}  // namespace vor
