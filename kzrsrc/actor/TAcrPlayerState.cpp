/*
 * Counts the player's hit stop down, then folds it with the other rates into one stored time
 * scale, so the scale reflects this frame's countdown.
 */
#include "TAcrPlayerState.h"

#include "TAcrEntity.h"

int32_t TAcrPlayerState::Update() {
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsPlayer()) return vor::TASK_RUNNING;
    TickHitStop(vor::GetFrameTime());
    UpdateTimeScale();
    return vor::TASK_RUNNING;
}

float TAcrPlayerState::UpdateTimeScale() {
    TAcrEntity* entity = GetEntity();
    float s = GetMotionRate();
    if (entity != nullptr && entity->IsInGameControl()) {
        s *= GetHitStopScale();
        if (!IsTimeScaleLocked() && !IsActorFinalDrive(this) && !CheckFlag(STATE_FLAG_TWIN_ACTIVE))
            s *= GetFinalLevelSpeedRate();
    }
    // Applied even outside game control; there, a motion rate of 0.5 and an action rate of 2.0
    // store 1.0.
    return StoreTimeScale(s * GetActionSpeedRate());
}

float TAcrPlayerState::GetFinalLevelSpeedRate() const {
    return IsActorWpnLvFinal(this) ? 1.35f : 1.0f;
}
