#pragma once
// The task that steps the gameplay camera once per frame. The actor manager
// makes one over its own camera; it draws nothing.
#include "ZodivTask.h"

class CGameCamera;

class TAcrCamManager : public vor::zodiv::ZodivTask {
public:
    explicit TAcrCamManager(CGameCamera* camera) : m_camera(camera) {}

    int32_t Init() override;
    int32_t Update() override;

    CGameCamera* GetGameCamera() const { return m_camera; }

private:
    CGameCamera* m_camera;
};
