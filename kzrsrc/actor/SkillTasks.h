#pragma once
// The tasks that carry out what skills start: the barrier, a sphere around
// a character that absorbs a number of hits and breaks after a time, and
// the mirage, which makes a clone actor repeat its owner's moves a few
// frames late.
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"
#include "ZodivTask.h"

class TAcrModel;
class TAcrStrategyMirage;
class TActor;

enum : int32_t {
    BARRIER_IDLE = 1,
    BARRIER_ACTIVE = 2,
    BARRIER_BREAKING = 3,
    BARRIER_SUSPENDED = 0x80,
    // Frames at 60 per second an active barrier lasts.
    BARRIER_ACTIVE_FRAMES = 750,
};

class TSkillBarrier : public vor::zodiv::ZodivTask {
public:
    explicit TSkillBarrier(TAcrModel* model) : m_model(model) {}
    ~TSkillBarrier() override;

    // Placement, then the active time; a broken barrier shows its break.
    int32_t Update() override;

    // Level below 0: unlimited hits; 0, 1, 2 and above: 6, 8, 10 hits.
    void Start(int32_t level, float strength);
    // True: the hit is absorbed (refused). The last hit breaks the barrier
    // and is taken.
    bool OnHit();
    void Suspend();
    void Resume();
    bool IsUp() const { return (m_state & BARRIER_ACTIVE) != 0; }
    bool IsShown() const { return (m_state & BARRIER_SUSPENDED) == 0 && IsUp(); }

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

enum : int32_t {
    MIRAGE_HISTORY = 5,
};

// What the owner did in one frame.
struct MirageFrame {
    float m_position[3];
    float m_rotation[3];
    float m_scale[3];
    NameHash m_action;  // 0: none started
    float m_timeScale;
    float m_factor4;
    float m_attackRate;
    int32_t m_chargeLevel;
    uint8_t m_bits;  // weapon level final, final drive, berserk
};

class TSkillMirage : public TZodivMemory {
public:
    TSkillMirage(TActor* owner, TActor* clone);
    ~TSkillMirage() override;

    int32_t Init() override;
    int32_t Update() override;

    // The clone found again by its name is still the one this drives.
    bool IsCloneAlive() const;
    TActor* GetClone() const { return m_clone; }
    const MirageFrame& GetFrame(int32_t i) const { return m_history[i]; }
    int32_t GetIndex() const { return m_index; }
    TAcrStrategyMirage* GetCloneStrategy() const { return m_cloneStrategy; }

private:
    void Record(MirageFrame* frame, NameHash action) const;
    void Step();

    TActor* m_owner;
    TActor* m_clone;
    MirageFrame m_history[MIRAGE_HISTORY] = {};
    TAcrStrategyMirage* m_cloneStrategy = nullptr;
    NameHash m_cloneKey = 0;
    int32_t m_index = 0;
};
