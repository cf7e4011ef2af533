// The gameplay camera as the actor manager makes it: its first frame, the
// options it reads, and an inactive camera that leaves the world's camera
// alone while its task runs.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraEffects.h"
#include "GameCamera.h"
#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "TAcrCamManager.h"
#include "TaskTestSupport.h"

namespace {

// Checks CGameCamera through the state it exposes, building each camera on the stack over a bare
// perspective camera or over null. The constructor reads the camera options, which are shared by
// the whole process, so a test sets them before it builds a camera and TearDown returns them to 0
// for the next one. The surround pull is shared too and outlives a test. The pull tests therefore
// release it and run it down before they measure, then advance it in steps of a sixtieth of a
// second.
class GameCamera : public ::testing::Test {
protected:
    void TearDown() override {
        SetOptionCameraDistance(0);
        SetOptionCameraReverseX(0);
        SetOptionCameraReverseY(0);
    }
};

TEST_F(GameCamera, StartsInactiveWithItsFirstFrame) {
    Zodiv::PCameraPerspective world;
    CGameCamera camera(&world);
    EXPECT_FALSE(camera.IsActive());
    EXPECT_EQ(camera.GetBehaviourIndex(), 0);
    const CameraState& state = camera.GetState();
    const CameraFrame& frame = state.m_current;
    EXPECT_FLOAT_EQ(frame.m_yawOffset, -0.25f);
    EXPECT_FLOAT_EQ(frame.m_height, 100.0f);
    EXPECT_FLOAT_EQ(frame.m_heightInput, 100.0f);
    // This is the orbit for distance option 0, so the number holds only while the option has been
    // left at its default.
    EXPECT_FLOAT_EQ(frame.m_distance, 372.85367f);
    EXPECT_FLOAT_EQ(state.m_blendFrames, 30.0f);
    EXPECT_FLOAT_EQ(state.m_blendProgress, 1.0f);
    EXPECT_EQ(state.m_bossPhase, 1);
    EXPECT_EQ(state.m_smoothingArmed, 0);
    EXPECT_FLOAT_EQ(state.m_previous.m_distance, frame.m_distance) << "previous starts as a copy";
    EXPECT_FLOAT_EQ(state.m_previous.m_yawOffset, -0.25f);
}

TEST_F(GameCamera, ReadsTheCameraOptions) {
    struct Case {
        int32_t distance, reverseX, reverseY;
        float orbit, horizontal, vertical;
    };
    // Distance 1 brings the orbit 81 nearer and 2 takes it 93 farther, while the unlisted 7 falls
    // back to the orbit of 0. The two factors have opposite signs at rest: unreversed is -1 across
    // but +1 up and down.
    for (const Case& c : {Case{0, 0, 0, 372.85367f, -1.0f, 1.0f}, Case{1, 1, 0, 291.85367f, 1.0f, 1.0f},
                          Case{2, 0, 1, 465.85367f, -1.0f, -1.0f}, Case{7, 1, 1, 372.85367f, 1.0f, -1.0f}}) {
        SCOPED_TRACE(c.distance);
        SetOptionCameraDistance(c.distance);
        SetOptionCameraReverseX(c.reverseX);
        SetOptionCameraReverseY(c.reverseY);
        CGameCamera camera(nullptr);
        EXPECT_FLOAT_EQ(camera.GetState().m_distance, c.orbit);
        EXPECT_FLOAT_EQ(camera.GetState().m_current.m_distance, c.orbit);
        EXPECT_FLOAT_EQ(camera.GetState().m_horizontalFactor, c.horizontal);
        EXPECT_FLOAT_EQ(camera.GetState().m_verticalFactor, c.vertical);
    }
}

TEST_F(GameCamera, AnInactiveCameraLeavesTheWorldCameraAlone) {
    Zodiv::PCameraPerspective world;
    // A marker value: a write to the world's field of view during the three frames would show up
    // against it.
    world.m_FOV = 0.5f;
    CGameCamera camera(&world);
    auto* root = new testsupport::EventRecorder;
    auto* task = static_cast<TAcrCamManager*>(root->AddChild(new TAcrCamManager(&camera)));
    for (int frame = 0; frame < 3; ++frame) root->RunRoot(1.0f / 60.0f);
    EXPECT_EQ(task->GetState(), vor::TASK_RUNNING);
    EXPECT_FLOAT_EQ(world.m_FOV, 0.5f);
    // The camera was built with a world camera, yet its fly has none attached while it is
    // inactive.
    EXPECT_EQ(camera.GetState().m_fly.getCamera(), nullptr);
    camera.Stop();  // stopping an inactive camera does nothing
    EXPECT_FLOAT_EQ(world.m_FOV, 0.5f);
    delete root;
}

TEST_F(GameCamera, ItsInfoIsTheDrivenCamerasPlacementOrTheNoCameraAnswer) {
    // Four floats a row: up with right.x, forward with right.y, position with right.z. The answer
    // without a camera is thus the unrotated axes at the origin.
    static const float kNone[12] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    float info[12];
    GetGameCameraInfo(nullptr, info);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(info[i], kNone[i]) << i;
    Zodiv::PCameraPerspective world;
    {
        // The inner scope ends this camera's life before the last query, which has to find none.
        CGameCamera camera(&world);
        GetGameCameraInfo(info);  // the live one: its camera has no placement yet
        for (int i = 0; i < 12; ++i) EXPECT_EQ(info[i], kNone[i]) << i;
        Zodiv::PWorldMatrix placement;
        // Turning by 0.5 about y takes forward to (sin 0.5, 0, cos 0.5), about (0.479, 0, 0.878),
        // and right.x to cos 0.5. A nonzero angle tells the axes apart from the default answer.
        Vectormath::Aos::Matrix4 m = Vectormath::Aos::Matrix4::rotationY(0.5f);
        m.setTranslation(Vectormath::Aos::Vector3(10.0f, 20.0f, 30.0f));
        placement.setMatrix(m);
        world.m_localToWorldMatrix = &placement;
        GetGameCameraInfo(&camera, info);
        // Up, forward and position, each with a component of the right axis.
        EXPECT_FLOAT_EQ(info[1], 1.0f);
        EXPECT_NEAR(info[4], std::sin(0.5f), 1e-6f);
        EXPECT_NEAR(info[6], std::cos(0.5f), 1e-6f);
        EXPECT_FLOAT_EQ(info[8], 10.0f);
        EXPECT_FLOAT_EQ(info[9], 20.0f);
        EXPECT_FLOAT_EQ(info[10], 30.0f);
        EXPECT_NEAR(info[3], std::cos(0.5f), 1e-6f) << "right.x";
        // The world camera only borrows the local matrix, so the pointer is cleared before the
        // matrix goes out of scope.
        world.m_localToWorldMatrix = nullptr;
    }
    GetGameCameraInfo(info);  // none lives now
    for (int i = 0; i < 12; ++i) EXPECT_EQ(info[i], kNone[i]) << i;
}

TEST_F(GameCamera, WhatTheHeroinesControllerTellsIt) {
    CGameCamera camera(nullptr);
    // Building the camera is enough to make it the gameplay camera; nothing registers it
    // separately.
    EXPECT_EQ(GetGameplayCamera(), &camera);
    const float focus[3] = {1.0f, 2.0f, 3.0f};
    camera.SetPlayerFocus(focus);
    camera.SetPlayerFlag(1);
    camera.SetGuardFlag(1);
    const CameraFrame& frame = camera.GetState().m_current;
    EXPECT_FLOAT_EQ(frame.m_focus.getX(), 1.0f);
    EXPECT_FLOAT_EQ(frame.m_focus.getY(), 2.0f);
    EXPECT_FLOAT_EQ(frame.m_focus.getZ(), 3.0f);
    EXPECT_EQ(frame.m_playerFlag, 1);
    EXPECT_EQ(camera.GetGuardFlag(), 1);
    // A re-aim only means something to the lock-on view; the free view is on.
    camera.RequestReaim();
    EXPECT_EQ(camera.GetState().m_reaimRequested, 0);
    // A fast reset blends the free view anew; a plain one snaps next frame.
    camera.ResetView(1);
    EXPECT_EQ(camera.GetState().m_fastBlend, 1);
    EXPECT_FLOAT_EQ(camera.GetState().m_blendProgress, 0.0f);
    camera.ResetView(0);
    EXPECT_EQ(camera.GetState().m_fastBlend, 0);
    EXPECT_FLOAT_EQ(camera.GetState().m_holdFrames, 1.0f);
    EXPECT_EQ(camera.GetState().m_smoothingArmed, 0);
    float forward[3];
    camera.GetForward(forward);
    EXPECT_FLOAT_EQ(forward[2], 1.0f) << "without a placement";
}

TEST_F(GameCamera, TheSurroundPullDrawsTheOrbitOutAndLetsItGo) {
    // Settle whatever an earlier test left: released and run down.
    ReleaseSurroundPull();
    // Ten seconds outlast the longest run-down, three seconds of holding and five of falling back.
    for (int i = 0; i < 60 * 10; ++i) StepCameraEffects(1.0f / 60.0f);
    // The pull rewrites the distance in place, so each probe starts again from 372 and does not
    // build on the last result.
    auto orbit = [] {
        float distance = 372.0f;
        ApplySurroundPull(&distance);
        return distance;
    };
    ASSERT_FLOAT_EQ(orbit(), 372.0f);
    EngageSurroundPull();
    EXPECT_TRUE(IsSurroundPullEngaged());
    EngageSurroundPull();  // engaged already: nothing starts over
    for (int i = 0; i < 90; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_NEAR(orbit(), 372.0f + (550.0f - 372.0f) * 0.5f, 2.0f) << "half way after a second and a half";
    for (int i = 0; i < 120; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(orbit(), 550.0f) << "full after three seconds";
    ReleaseSurroundPull();
    EXPECT_FALSE(IsSurroundPullEngaged());
    // 170 frames are 2.83 seconds, just inside the three-second hold.
    for (int i = 0; i < 170; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(orbit(), 550.0f) << "a release keeps the pull three seconds";
    // Now 330 frames, or 5.5 seconds, after the release: 2.5 seconds into the five-second fall, so
    // half of the 178 is left.
    for (int i = 0; i < 160; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_NEAR(orbit(), 372.0f + (550.0f - 372.0f) * 0.5f, 3.0f) << "then falls back over five";
    for (int i = 0; i < 200; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(orbit(), 372.0f);
}

TEST_F(GameCamera, APullReleasedHalfWayRunsOnToFullThenFallsBack) {
    ReleaseSurroundPull();
    for (int i = 0; i < 60 * 10; ++i) StepCameraEffects(1.0f / 60.0f);
    auto orbit = [] {
        float distance = 372.0f;
        ApplySurroundPull(&distance);
        return distance;
    };
    auto seconds = [](float s) {
        // Adding a half rounds to the nearest frame, so a product just under a whole number
        // doesn't lose one.
        for (int i = 0; i < int(s * 60.0f + 0.5f); ++i) StepCameraEffects(1.0f / 60.0f);
    };
    EngageSurroundPull();
    seconds(1.5f);
    EXPECT_NEAR(orbit(), 372.0f + 178.0f * 0.5f, 2.0f) << "half way";
    ReleaseSurroundPull();
    seconds(1.4f);
    // The approach has run 2.9 of its 3 seconds, which gives about 544.
    EXPECT_NEAR(orbit(), 372.0f + 178.0f * (0.5f + 1.4f / 3.0f), 2.0f) << "still approaching 550";
    seconds(0.2f);
    EXPECT_FLOAT_EQ(orbit(), 550.0f);
    // This makes 2.9 seconds since the release. The hold counts from the release and not from the
    // moment the pull became full.
    seconds(1.3f);
    EXPECT_FLOAT_EQ(orbit(), 550.0f) << "three seconds after the release it still stands full";
    seconds(0.2f + 2.5f);
    EXPECT_NEAR(orbit(), 372.0f + 178.0f * 0.5f, 3.0f) << "then falls back over five seconds";
    seconds(2.6f);
    EXPECT_FLOAT_EQ(orbit(), 372.0f);
}

}  // namespace
