#pragma once
// The framework's animation components: the engine's animatable component
// with a small interface for time queries, and the simple component that
// tracks the time of its first slot frame by frame. Objects are made through
// the reflection system in a cluster, so that their class finds them.
#include <cstdint>

#include "Animation/ZodivAnimatableComponent.h"

namespace vor::zodiv {

class CAnimComponent : public Zodiv::PAnimation::PAnimatableComponent {
    ZODIV_CLASS(CAnimComponent);

public:
    CAnimComponent() : PAnimatableComponent(Zodiv::GetTypeDescriptor<CAnimComponent>()) {}
    ~CAnimComponent() override = default;

    virtual Zodiv::PResult PlayOnce(Zodiv::PAnimation::PAnimationClip* clip) { return playOnce(clip); }
    virtual Zodiv::PResult PlayLooping(Zodiv::PAnimation::PAnimationClip* clip) { return playLooping(clip); }
    virtual void UpdateTime() {}
    virtual bool HasReached(float) const { return true; }
    virtual bool HasPassed(float) const { return true; }
    virtual void AdvanceTime(float) {}
    virtual float GetTime() const { return 0.0f; }
    virtual void SetUserFlag(uint8_t) {}
    virtual bool GetUserFlag() const { return false; }

protected:
    explicit CAnimComponent(Zodiv::PClassDescriptor* componentType) : PAnimatableComponent(componentType) {}
};

class CSimpleAnimComponent : public CAnimComponent {
    ZODIV_CLASS(CSimpleAnimComponent);

public:
    CSimpleAnimComponent() : CAnimComponent(Zodiv::GetTypeDescriptor<CSimpleAnimComponent>()) {}

    // Play as the engine component does, then restart the time tracking.
    Zodiv::PResult PlayOnce(Zodiv::PAnimation::PAnimationClip* clip) override;
    Zodiv::PResult PlayLooping(Zodiv::PAnimation::PAnimationClip* clip) override;
    // Once per frame: the time of the last update becomes the previous one.
    void UpdateTime() override;
    // Reached, or wrapped since the last update.
    bool HasReached(float time) const override { return m_current >= time || m_previous > m_current; }
    // Crossed by the last update (both ends included).
    bool HasPassed(float time) const override { return m_previous <= time && time <= m_current; }
    // While playing once: every slot restarts on the global clock, dt ahead.
    void AdvanceTime(float dt) override;
    // Slot 0's time on its controller's clock; 0 without a slot or for a time that is not a number.
    float GetTime() const override;
    void SetUserFlag(uint8_t flag) override { m_userFlag = flag; }
    bool GetUserFlag() const override { return m_userFlag != 0; }

    // The clock of slots that AdvanceTime has taken over: the global animation time.
    static Zodiv::PAnimation::PTimeScaleOffsetController* GetDefaultTimeController();

    int32_t m_onceMode = 0;
    float m_current = 0.0f;
    float m_previous = 0.0f;
    uint8_t m_userFlag = 0;

private:
    void RestartTracking(int32_t onceMode);
};

// Completes the registration of CSimpleAnimComponent, then of CAnimComponent.
void RegisterAnimComponentClasses();

}  // namespace vor::zodiv
