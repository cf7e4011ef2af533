#pragma once
// The game's late per-frame task, made by the game's start after the actor
// manager: once the actors have run, it publishes the main camera for the
// sound listener, moves the action objects, runs the hit pass and turns the
// frame's sound requests into playbacks.
#include "ZodivTask.h"

class TUpdate : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override;
};
