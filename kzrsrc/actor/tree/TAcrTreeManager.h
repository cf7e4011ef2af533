#pragma once
// The task that owns every actor (each a child with task id 1) and drives
// them through a fixed order of phases once per frame, with the
// character-to-character collision pass on a worker beside the main thread.
// The first child of the actor manager.
#include <cstdint>

#include "ZodivTask.h"

class CCharaCollisionThread;

class TAcrTreeManager : public vor::zodiv::ZodivTask {
public:
    // The collision worker is made here; its thread on the first frame.
    TAcrTreeManager();
    // Stops the worker's thread, then deletes the worker.
    ~TAcrTreeManager() override;

    int32_t Init() override;
    // The frame's phases; ends by posting 0 to itself.
    int32_t Update() override;
    // Pulls every live actor's transforms back from its entity.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The worker's job: each participating live actor tested against every
    // one found before it, at most 150 per frame.
    void CollideCharaToChara();

    CCharaCollisionThread* GetCollisionThread() const { return m_collision; }

private:
    CCharaCollisionThread* m_collision;
};
