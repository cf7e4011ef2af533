#pragma once
// A started gameplay camera over a world camera of its own, fed with
// subjects the test sets (the heroine, her lock-on target, the bosses) and
// a right stick the test holds, stepped a frame of 1/60 s at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CameraEffects.h"
#include "GameCamera.h"
#include "OptionSettings.h"
#include "Pad.h"
#include "Scene/ZodivCamera.h"

namespace camerarig {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

inline CameraSubjects& Subjects() {
    static CameraSubjects subjects{};
    return subjects;
}

// Runs the surround pull-back down and clears a shake, whatever came before.
inline void SettleCameraEffects() {
    CancelCameraEffects();
    ReleaseSurroundPull();
    for (int32_t i = 0; i < 60 * 10; ++i) StepCameraEffects(kFrame);
    Vector3 offset(0.0f);
    while (TakeScreenShake(kFrame, &offset)) {
    }
}

class CameraRig : public ::testing::Test {
protected:
    void SetUp() override {
        Subjects() = CameraSubjects{};
        SetCameraSubjectReader([](CameraSubjects* out) { *out = Subjects(); });
        SetPauseCameraMode(false);
        SettleCameraEffects();
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_system);
        m_camera = std::make_unique<CGameCamera>(&m_world);
    }
    void TearDown() override {
        m_camera.reset();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        SetCameraSubjectReader(nullptr);
        SetPauseCameraMode(false);
        DisallowCameraZoom();
        SettleCameraEffects();
        SetOptionCameraReverseX(0);
        SetOptionCameraReverseY(0);
        SetOptionCameraDistance(0);
    }

    // The heroine's body centre, as her controller tells the camera, and as
    // the camera reads it when it starts over.
    void Place(float x, float y, float z) {
        Subjects().m_player = true;
        Subjects().m_playerFocus = Vector3(x, y, z);
        const float point[3] = {x, y, z};
        m_camera->SetPlayerFocus(point);
    }
    void Stick(float x, float y) {
        m_pad.m_rightStickX = x;
        m_pad.m_rightStickY = y;
    }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) m_camera->Update(kFrame);
    }
    // Started with the heroine at the point and the second of start-up over.
    void StartAt(float x, float y, float z, float heroineYaw = 0.0f) {
        Place(x, y, z);
        Subjects().m_playerYaw = heroineYaw;
        m_camera->Start();
        Frames(61);
    }
    const CameraState& State() const { return m_camera->GetState(); }
    const CameraFrame& Current() const { return m_camera->GetState().m_current; }
    Matrix4 View() const { return m_camera->GetState().m_fly.getControlledMatrix().getMatrix4(); }
    Vector3 Eye() const { return View().getTranslation(); }

    Zodiv::PCameraPerspective m_world;
    vor::PadState m_pad{};
    vor::PadState m_system{};
    std::unique_ptr<CGameCamera> m_camera;
};

inline float HorizontalLength(const Vector3& v) {
    return std::sqrt(v.getX() * v.getX() + v.getZ() * v.getZ());
}

}  // namespace camerarig
