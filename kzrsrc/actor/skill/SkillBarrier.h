#pragma once
// A character's barrier: a sphere effect around it that absorbs a number of
// hits and breaks after a time or on its last hit. Heroines and enemies have
// one each, a child task of their entity; skills and the barrier line start
// it, the damage application asks it about every hit.
#include <cstdint>

#include "TAcrCore.h"

class TAcrModel;

class TSkillBarrier : public TZodivMemory {
public:
    enum : int32_t {
        BARRIER_IDLE = 1,
        BARRIER_ACTIVE = 2,
        BARRIER_BREAKING = 3,
        BARRIER_SUSPENDED = 0x80,
        // Frames at 60 a second a barrier lasts.
        BARRIER_FRAMES = 750,
    };

    // The effects follow the physics behind the owner's model.
    explicit TSkillBarrier(TAcrModel* model) : m_model(model) {}
    ~TSkillBarrier() override;

    // Hits to absorb: unlimited for a negative level, else 6, 8 or 10 for
    // level 0, 1 or 2 and above; strength sizes the sphere.
    void Start(int32_t level, float strength);
    // True absorbs the hit. The last hit breaks the barrier and is not
    // absorbed.
    bool OnHit();
    void Suspend();
    void Resume();
    bool IsUp() const { return (m_state & 2) != 0; }
    bool IsShown() const { return (m_state & BARRIER_SUSPENDED) == 0 && IsUp(); }
    // Follows the owner; an active barrier breaks after its time.
    int32_t Update() override;

    int32_t GetBarrierState() const { return m_state; }
    int32_t GetHitsLeft() const { return m_hitsLeft; }
    float GetStrength() const { return m_strength; }
    float GetActiveTime() const { return m_activeTime; }
    const float* GetPlacement() const { return m_placement; }
    int64_t GetBarrierEffect() const { return m_barrierEffect; }
    int64_t GetBreakEffect() const { return m_breakEffect; }
    int64_t GetHitEffect() const { return m_hitEffect; }

private:
    void StopEffects();
    void Place();

    int32_t m_state = BARRIER_IDLE;
    int32_t m_hitsLeft = 0;
    float m_strength = 1.0f;
    float m_activeTime = 0.0f;
    float m_placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TAcrModel* m_model;
    int64_t m_barrierEffect = 0;
    int64_t m_breakEffect = 0;
    int64_t m_hitEffect = 0;
};
