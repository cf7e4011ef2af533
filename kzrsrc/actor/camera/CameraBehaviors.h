#pragma once
// The five ways the gameplay camera builds its view, each over the camera's
// shared state: the free follow (also the pause view), the lock-on, and the
// two boss arenas. The camera picks one per frame, lets it update the
// current frame and asks it for the eye.
#include "ZodivVectormath.h"

struct CameraState;

class CCameraBehaviorBase {
public:
    explicit CCameraBehaviorBase(CameraState* state) : m_state(state) {}
    virtual ~CCameraBehaviorBase() = default;
    CCameraBehaviorBase(const CCameraBehaviorBase&) = delete;
    CCameraBehaviorBase& operator=(const CCameraBehaviorBase&) = delete;

    // Starts the view over behind the heroine.
    virtual void Reset() {}
    virtual void Update(float /*dt*/) {}
    // The eye of this frame: the orbit point around the look-at point, cast
    // against the stage (a hit turns the orbit a little and casts again).
    virtual Vectormath::Aos::Vector3 ComputeEye();
    // Turns the yaw by the offset and clears the offset.
    virtual void ApplyYawOffset();
    // The behaviour takes over from another.
    virtual void Enter();

protected:
    CameraState* m_state;
};

class CCameraBehaviorNormal final : public CCameraBehaviorBase {
public:
    using CCameraBehaviorBase::CCameraBehaviorBase;
    void Reset() override;
    void Update(float dt) override;
    Vectormath::Aos::Vector3 ComputeEye() override;
};

class CCameraBehaviorLockon : public CCameraBehaviorBase {
public:
    using CCameraBehaviorBase::CCameraBehaviorBase;
    void Update(float dt) override;
    Vectormath::Aos::Vector3 ComputeEye() override;
    // The lock-on starts its offset over in both places.
    void ApplyYawOffset() override { Enter(); }
    void Enter() override;

private:
    // The lock-on target changed: the view turns by the angle between them.
    void Reaim();
};

class CCameraBehaviorTessarok : public CCameraBehaviorBase {
public:
    using CCameraBehaviorBase::CCameraBehaviorBase;
    void Update(float dt) override;
    void Enter() override;
};

class CCameraBehaviorMirelash : public CCameraBehaviorBase {
public:
    using CCameraBehaviorBase::CCameraBehaviorBase;
    void Update(float dt) override;
    Vectormath::Aos::Vector3 ComputeEye() override;
    float GetLateral() const { return m_lateral; }

private:
    float m_lateral = 0.0f;  // the eye's x, moved with the stick
};

// The right stick of the first player through the camera's dead zone.
float CameraStickX();
float CameraStickY();
// The yaw of the horizontal direction v (acos of its unit z, negated when
// its x is negative); NaN when v has no horizontal length.
float CameraDirectionYaw(const Vectormath::Aos::Vector3& v);
