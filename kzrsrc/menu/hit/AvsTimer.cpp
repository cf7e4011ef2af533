#include "AvsTimer.h"

void CAvsTimer::Start(float from, float to, float durationMs) {
    m_from = from;
    m_to = to;
    m_duration = durationMs;
    m_elapsed = 0.0f;
    m_mode = MODE_RUNNING;
}

void CAvsTimer::Update(float dt) {
    if (m_mode == MODE_RUNNING) m_elapsed += dt * 1000.0f;
}

float CAvsTimer::GetValue() const {
    if (m_mode != MODE_RUNNING) return 0.0f;
    // A timer of no duration is at its end at once.
    float t = m_duration > 0.0f ? m_elapsed / m_duration : 1.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return m_from + (m_to - m_from) * t;
}
