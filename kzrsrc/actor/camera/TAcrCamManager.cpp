/*
 * Passes each frame's time to a camera it does not own.
 */
#include "TAcrCamManager.h"

#include "GameCamera.h"

int32_t TAcrCamManager::Init() {
    return vor::TASK_RUNNING;
}

int32_t TAcrCamManager::Update() {
    m_camera->Update(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}
