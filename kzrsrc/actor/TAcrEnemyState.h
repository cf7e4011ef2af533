#pragma once
// The state of enemies and sub actors.
#include <cstdint>

#include "TAcrCharaState.h"

class TAcrEnemyState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    // Counts the hit stop down and recomputes the time scale.
    int32_t Update() override;
    TAcrEnemyState* GetSelfIfEnemy() override { return this; }
};
