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
    // Param record 0, row 0, cell 3; 0 without action data.
    int32_t GetKindId() const override;

    // The berserk look waits for the actor tree while locked (2) or free (0).
    bool IsEmotionLocked() const override { return m_emotionLock == EMOTION_LOCKED; }
    bool IsEmotionFree() const override { return m_emotionLock == EMOTION_FREE; }
    void ClearEmotionLock() override { m_emotionLock = EMOTION_CLEARED; }

protected:
    enum : int32_t {
        EMOTION_FREE = 0,
        EMOTION_LOCKED = 2,
        EMOTION_CLEARED = 3,
    };

private:
    int32_t m_emotionLock = EMOTION_CLEARED;
    bool m_pushable = true;
};
