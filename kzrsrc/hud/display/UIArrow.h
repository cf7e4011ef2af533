#pragma once
// The guide arrow of a running stage: a small 3D arrow drawn in the upper
// right of the screen over a dark plate, with a fixed orthographic view. The
// placement writes the way to its guide point into it every frame and
// switches it on and off; it fades in and out on that flag and turns by how
// far the guide's way lies from the way the camera looks at the heroine. It
// draws only while the HUD is on and no barrier result is shown.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivMatrix.h"
#include "ZodivTask.h"

namespace vor::zodiv {
class CAnimModel;
class CPolygon3D;
}  // namespace vor::zodiv

class TUIArrow : public vor::zodiv::ZodivTask {
public:
    // The fade's full value and its step per frame.
    static constexpr float APPEAR_FULL = 1.57f;
    static constexpr float APPEAR_STEP = 0.1046667f;
    // The common assets it draws with.
    static constexpr int32_t MATERIAL = 25;
    static constexpr int32_t PLATE_TEXTURE = 27;
    // The plate's own material, textured, from the shader set.
    static constexpr int32_t PLATE_SHADER = 26;

    TUIArrow();
    ~TUIArrow() override;

    // The plate, the model on the common package's "yajirushi" and, when the
    // arrow's material exists, its texture and fixed placement.
    int32_t Init() override;
    // The fade follows the flag; the turn follows the camera and the guide.
    int32_t Update() override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    // The way to the guide point from the player (x, y, z) and the guide
    // point's w less 1.
    void SetDirection(float x, float y, float z, float w);
    const float* GetDirection() const { return m_orientation; }
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_visible != 0; }
    float GetAppear() const { return m_appear; }
    float GetScroll() const { return m_scroll; }
    const Vectormath::Aos::Matrix4& GetPlacement() const { return m_placement; }
    const Vectormath::Aos::Matrix4& GetRotation() const { return m_rotation; }
    const vor::zodiv::CAnimModel* GetModel() const { return m_model; }

private:
    float m_orientation[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Vectormath::Aos::Matrix4 m_placement;
    Vectormath::Aos::Matrix4 m_rotation;
    vor::zodiv::CAnimModel* m_model = nullptr;
    VariableHandle m_hud;
    vor::zodiv::CPolygon3D* m_plate = nullptr;
    float m_appear = 0.0f;
    float m_scroll = 0.0f;
    float m_plateAlpha = -1.0f;  // the alpha the plate's vertices hold
    uint8_t m_visible = 0;
};
