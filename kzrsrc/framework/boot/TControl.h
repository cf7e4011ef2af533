#pragma once
// The root of the task tree. The application creates it once the scene is up
// and deletes it at exitScene. Its constructor brings up the services every
// task relies on; its Init boots the game one child at a time, each step
// taken in the frame after the previous child reported; from then on its
// Update publishes the per-frame script variables.
#include <cstdint>

#include "ZodivTask.h"

namespace vor::zodiv {
class CDoubleSurfaceRenderer;
}

class TControl : public vor::zodiv::ZodivTask {
public:
    TControl(vor::zodiv::CDoubleSurfaceRenderer* surfaces, int32_t surfaceCount,
             vor::zodiv::CDoubleSurfaceRenderer* smallSurface);
    ~TControl() override;

    int32_t Init() override;
    int32_t Update() override;
    // Every event, whatever its code, lets Init take the next boot step; a
    // negative code marks the step as failed.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The animate phase's part of the tree: material animations unless the
    // game is paused, then the sound manager's frame.
    static void PreAnimate(TControl* root);

    int32_t GetBootStep() const { return m_bootStep; }
    // The boot steps that could not read their file (each printed): the
    // boot goes on, and the run ends with a failing exit code.
    int32_t GetFailedStepCount() const { return m_failedSteps; }

    // The physics world settings the game starts with.
    static void ApplyPhysicsSettings();

private:
    void StartGame();
    void CheckBootStep(int32_t step);

    int32_t m_bootStep = 0;
    int32_t m_failedSteps = 0;
    bool m_stepFailed = false;  // the step's child posted a failure code
    vor::zodiv::CDoubleSurfaceRenderer* m_surfaces;
    vor::zodiv::CDoubleSurfaceRenderer* m_smallSurface;
    int32_t m_surfaceCount;
};
