/*
 * Counts both slowdowns down by frame time, one actor's in sixtieths of a second, the whole game's
 * by saving the time scale, replacing it and restoring it in the destructor.
 */
#include "HitStop.h"

#include "GameControl.h"

void CHitStopData::Update(float dt) {
    if (m_remaining > 0.0f) {
        m_remaining -= dt * 60.0f;
        return;
    }
    m_scale = 1.0f;
    m_remaining = 0.0f;
}

TChangeSpeed::TChangeSpeed(float speed, float duration)
    : m_restoreScale(CGameControl::GetTimeScale()), m_speed(speed), m_remaining(speed * duration) {
    CGameControl::SetTimeScale(speed);
}

TChangeSpeed::~TChangeSpeed() {
    // Cleared only while the slot still points here, so a newer change survives.
    if (m_ownerSlot != nullptr && *m_ownerSlot == this) *m_ownerSlot = nullptr;
    CGameControl::SetTimeScale(m_restoreScale);
}

int32_t TChangeSpeed::Update() {
    m_remaining -= vor::GetFrameTime();
    if (m_remaining > 0.0f) return vor::TASK_RUNNING;
    if (vor::Task* parent = GetParent()) parent->PostEvent(1);
    return vor::TASK_FINISHED;
}
