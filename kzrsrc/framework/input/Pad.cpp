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
