#pragma once
// The guide arrow of a running stage: the placement points it at the guide
// point every frame and switches it on and off; it fades in and out on that
// flag. Its model and plate are not drawn yet: the arrow keeps its direction,
// its flag and its fade for when they are.
#include <cstdint>

#include "ZodivTask.h"

class TUIArrow : public vor::zodiv::ZodivTask {
public:
    // The fade's full value and its step per frame.
    static constexpr float APPEAR_FULL = 1.57f;
    static constexpr float APPEAR_STEP = 0.1046667f;

    TUIArrow() = default;

    int32_t Init() override { return vor::TASK_RUNNING; }
    // The fade follows the flag; the direction is normalised as a 4-vector
    // and its w set to 1.
    int32_t Update() override;

    // The way to the guide point from the player (x, y, z) and the guide
    // point's w less 1.
    void SetDirection(float x, float y, float z, float w);
    const float* GetDirection() const { return m_orientation; }
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_visible != 0; }
    float GetAppear() const { return m_appear; }

private:
    float m_orientation[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float m_appear = 0.0f;
    uint8_t m_visible = 0;
};
