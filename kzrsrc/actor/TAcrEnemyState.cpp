#include "TAcrEnemyState.h"

int32_t TAcrEnemyState::Update() {
    TickHitStop(vor::GetFrameTime());
    if (IsOnGround()) ResetLightHitCount();
    UpdateTimeScale();
    return vor::TASK_RUNNING;
}
