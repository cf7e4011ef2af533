#pragma once
// The state shared by everything that fights: characters, enemies and
// heroines. Never made on its own.
#include <cstdint>

#include "TAcrState.h"

// A character's state: pushable while shown and alive, unless a push line
// lowered it.
class TAcrCharaState : public TAcrState {
public:
    using TAcrState::TAcrState;
    bool IsPushable() const override;
    void SetPushable(bool on) override { m_pushable = on; }

private:
    bool m_pushable = true;
};
