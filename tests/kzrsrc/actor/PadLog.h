#pragma once
// Recorded input logs of the player's pad slot: one frame each of held
// buttons and the left stick, played into slot 0 as the application's poll
// would leave it.
#include <cstdint>
#include <vector>

#include "Pad.h"

namespace padlog {

struct PadLogFrame {
    uint32_t m_held;
    float m_x;
    float m_y;
};

using PadLog = std::vector<PadLogFrame>;

// Owns slot 0 while it lives.
class PadLogPlayer {
public:
    PadLogPlayer() { vor::RegisterPadSlot(0, &m_game, &m_unmapped, &m_system); }
    ~PadLogPlayer() { vor::RegisterPadSlot(0, nullptr, nullptr, nullptr); }
    PadLogPlayer(const PadLogPlayer&) = delete;
    PadLogPlayer& operator=(const PadLogPlayer&) = delete;

    void Apply(const PadLogFrame& f) {
        m_game.m_pressed = f.m_held & ~m_game.m_held;
        m_game.m_released = m_game.m_held & ~f.m_held;
        m_game.m_held = f.m_held;
        m_game.m_leftStickX = f.m_x;
        m_game.m_leftStickY = f.m_y;
        m_unmapped = m_game;
    }

private:
    vor::PadState m_game{};
    vor::PadState m_unmapped{};
    vor::PadState m_system{};
};

inline PadLog PadHold(uint32_t held, int32_t frames, float x = 0.0f, float y = 0.0f) {
    return PadLog(static_cast<size_t>(frames), PadLogFrame{held, x, y});
}

inline PadLog operator+(PadLog a, const PadLog& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace padlog
