#pragma once
// The states of everything that fights: characters, enemies and heroines.
#include <cstdint>

#include "PlayerRings.h"
#include "TAcrState.h"

struct PlayerStatus;

// A character's state: pushable while shown and alive, unless a push line
// lowered it.
class TAcrCharaState : public TAcrState {
public:
    using TAcrState::TAcrState;
    bool IsPushable() const override;
    void SetPushable(bool on) override { m_pushable = on; }
    void SetDead() override { m_dead = true; }
    bool IsDead() const override { return m_dead; }
    // Param record 0, row 0, cell 3; 0 without action data.
    int32_t GetKindId() const;

    // The berserk look waits for the actor tree while locked (2) or free (0).
    bool IsEmotionLocked() const { return m_emotionLock == EMOTION_LOCKED; }
    bool IsEmotionFree() const { return m_emotionLock == EMOTION_FREE; }
    void ClearEmotionLock() { m_emotionLock = EMOTION_CLEARED; }

protected:
    enum : int32_t {
        EMOTION_FREE = 0,
        EMOTION_LOCKED = 2,
        EMOTION_CLEARED = 3,
    };

private:
    int32_t m_emotionLock = EMOTION_CLEARED;
    bool m_pushable = true;
    bool m_dead = false;
};

class TAcrEnemyState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
};

class TAcrPlayerState : public TAcrCharaState {
public:
    using TAcrCharaState::TAcrCharaState;
    PlayerStatus* GetPlayerStatus() const override { return m_status; }
    void BindPlayerStatus(PlayerStatus* status) override { m_status = status; }
    // The cool and invincibility windows pass through the worn rings.
    void ApplyRingModifier9(float* start, float* end) const override { m_rings.ApplyCoolRange(start, end); }
    void ApplyRingModifier3(float* start, float* end) const override { m_rings.ApplyAvoidRange(start, end); }
    CPlayerRings& GetRings() { return m_rings; }

private:
    PlayerStatus* m_status = nullptr;
    CPlayerRings m_rings;
};
