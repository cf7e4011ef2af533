/*
 * Runs the closing steps of a frame in a fixed order: the camera matrix is handed on first,
 * bullets and attack hits then step by the same frame time, and the sound step comes last.
 */
#include "TUpdate.h"

#include "AttackHit.h"
#include "GameWorld.h"
#include "HierarchyObject.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SoundRequest.h"

namespace {

// The camera's y axis, z axis and position, each a row of four floats.
void PublishMainCamera() {
    CGameWorld* world = GetGameWorld();
    const Zodiv::PWorldMatrix* matrix = world != nullptr ? world->m_camera.getLocalToWorldMatrix() : nullptr;
    if (matrix == nullptr) {
        // Without a world or a camera matrix the published one is withdrawn, so that no matrix of
        // an earlier frame stays in use.
        ForgetCameraMatrix();
        return;
    }
    const Vectormath::Aos::Matrix4 m = matrix->getMatrix4();
    // Column 0, the x axis, is left out; the three others fill the twelve floats.
    const Vectormath::Aos::Vector4 columns[3] = {m.getCol1(), m.getCol2(), m.getCol3()};
    float rows[12];
    for (int32_t r = 0; r < 3; ++r) {
        rows[r * 4 + 0] = columns[r].getX();
        rows[r * 4 + 1] = columns[r].getY();
        rows[r * 4 + 2] = columns[r].getZ();
        rows[r * 4 + 3] = columns[r].getW();
    }
    PublishCameraMatrix(rows);
}

}  // namespace

int32_t TUpdate::Update() {
    const float dt = vor::GetFrameTime();
    PublishMainCamera();
    UpdateBullets(dt);
    UpdateAttackHits(dt);
    ForgetBulletActors();
    UpdateGameSound();
    return vor::TASK_RUNNING;
}
