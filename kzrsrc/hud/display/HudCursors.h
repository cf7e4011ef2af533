#pragma once
// The display's marks over points of the 3D scene: the lock-on cursor and
// the quick-time button prompt. Each shows only in frames in which its
// target was set, so a caller that stops asking hides it the next frame.
#include <cstdint>

#include "HudRecord.h"

struct CgParams;

class THUD::Impl::TLockOnCursor : public vor::zodiv::ZodivTask {
public:
    explicit TLockOnCursor(Impl& impl) : m_impl(impl) {}
    ~TLockOnCursor() override;
    int32_t Init() override;
    int32_t Update() override;

    // The mark shows at the world point this frame.
    void SetTarget(const float point[3]);

private:
    Impl& m_impl;
    float m_time = 0.0f;
    float m_target[3] = {};
    float m_setThisFrame = 0.0f;
    vor::zodiv::C2DObject* m_picture = nullptr;
    CgParams* m_params = nullptr;
};

class THUD::Impl::TQTKbutton : public vor::zodiv::ZodivTask {
public:
    explicit TQTKbutton(Impl& impl) : m_impl(impl) {}
    ~TQTKbutton() override;
    int32_t Init() override;
    int32_t Update() override;

    void SetTarget(const float point[3]);
    // 0 while the pad prompt "qtk_button" is the active part, else the key
    // prompt "qtk_button_key" is.
    int32_t GetShownGuide() const { return m_shownGuide; }

private:
    Impl& m_impl;
    float m_time = 0.0f;
    float m_target[3] = {};
    float m_setThisFrame = 0.0f;
    vor::zodiv::C2DObject* m_picture = nullptr;
    CgParams* m_params = nullptr;
    int32_t m_shownGuide = 0;
};

// A world point as fractions of the screen from its centre (x right, y
// down) through the game camera's view-projection; false while there is no
// game world or the point lies behind the camera.
bool ProjectHudPoint(const float point[3], float* sx, float* sy);
