#pragma once
// The mirage skill's task: a clone actor repeats its owner's moves a few
// frames late.
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"

class TAcrCoreChara;
class TAcrStrategyMirage;
class TActor;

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
    // The character that keeps this task; told when the task goes, in
    // whatever order the task walk deletes it. Null: nobody to tell.
    void SetHolder(TAcrCoreChara* holder) { m_holder = holder; }

private:
    void Record(MirageFrame* frame, NameHash action) const;
    void Step();

    TActor* m_owner;
    TActor* m_clone;
    TAcrCoreChara* m_holder = nullptr;
    MirageFrame m_history[MIRAGE_HISTORY] = {};
    TAcrStrategyMirage* m_cloneStrategy = nullptr;
    NameHash m_cloneKey = 0;
    int32_t m_index = 0;
};
