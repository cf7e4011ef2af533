// The camera zoom: who may start one, its phases in time, the field of view
// it blends and gives back, and the slow motion it starts at full zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CameraEffects.h"
#include "OptionSettings.h"
#include "Scene/ZodivCamera.h"

namespace {

// One call of the slow motion starter, its fields in the order of the starter's arguments.
struct SlowMotionCall {
    float m_speed, m_seconds;
    bool m_optional;
};

// The starter set in SetUp captures nothing, so it notes its calls in this static list. The list
// outlives a test, which is why SetUp clears it.
std::vector<SlowMotionCall>& ZoomSlowMotionCalls() {
    static std::vector<SlowMotionCall> calls;
    return calls;
}

// Gives each test a world camera with a field of view of 0.8, zooms allowed and a starter that
// records instead of slowing anything. The zoom's state lies outside the fixture, so TearDown has
// to put it back for the next test.
class CameraZoom : public ::testing::Test {
protected:
    void SetUp() override {
        m_world.m_FOV = 0.8f;
        SetCameraEffectsCamera(&m_world);
        AllowCameraZoom();
        ZoomSlowMotionCalls().clear();
        SetCameraSlowMotionStarter(
            [](float speed, float seconds, bool optional) { ZoomSlowMotionCalls().push_back({speed, seconds, optional}); });
    }
    void TearDown() override {
        // Cancelled while the camera is still set, as this gives the camera its field of view
        // back. The camera is unset afterwards, before m_world is destroyed with the fixture.
        CancelCameraEffects();
        SetCameraSlowMotionStarter(nullptr);
        DisallowCameraZoom();
        SetCameraEffectsCamera(nullptr);
        SetOptionImpactEffectOff(0);
    }
    // Frames of 1/60 s until the zoom is idle again; -1 after max frames.
    static int32_t StepUntilIdle(int32_t max) {
        for (int32_t frame = 1; frame <= max; ++frame) {
            StepCameraEffects(1.0f / 60.0f);
            // Both conditions are needed: a zoom on its way out is no longer active but still has
            // a blend above 0, and one just requested is active before its blend has grown.
            if (!IsCameraZoomActive() && GetCameraZoomBlend() == 0.0f) return frame;
        }
        return -1;
    }

    Zodiv::PCameraPerspective m_world;
};

TEST_F(CameraZoom, ARequestStartsWithItsDefaults) {
    const CameraZoomRequest request(0.5f);
    EXPECT_FLOAT_EQ(request.m_distance, 160.0f);
    EXPECT_FLOAT_EQ(request.m_height, -110.0f);
    EXPECT_FLOAT_EQ(request.m_roll, 0.03f);
    EXPECT_FLOAT_EQ(request.m_fieldOfView, 1.38f);
    // The one value here that comes from the constructor's argument; the others are defaults.
    EXPECT_FLOAT_EQ(request.m_holdTime, 0.5f);
    EXPECT_FLOAT_EQ(request.m_inTime, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(request.m_outTime, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(request.m_slowTime, 0.0f);
    EXPECT_FLOAT_EQ(request.m_slowSpeed, 0.0f);
    EXPECT_EQ(request.m_flags, CameraZoomRequest::ZOOM_OPTIONAL);
}

TEST_F(CameraZoom, WhoMayStartAZoom) {
    struct Case {
        const char* m_name;
        bool m_camera, m_allowed, m_impactOff, m_optional;
        float m_hold;
        bool m_started;
    };
    // Each refused case has one thing against it. The last two differ just in the optional flag:
    // with impact effects off, an optional zoom is refused and a required one starts.
    const Case cases[] = {
        {"allowed", true, true, false, true, 0.1f, true},
        {"no camera", false, true, false, true, 0.1f, false},
        {"camera disallows", true, false, false, true, 0.1f, false},
        {"negative hold", true, true, false, false, -0.01f, false},
        {"optional with impact effects off", true, true, true, true, 0.1f, false},
        {"required with impact effects off", true, true, true, false, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        SetCameraEffectsCamera(c.m_camera ? &m_world : nullptr);
        if (c.m_allowed)
            AllowCameraZoom();
        else
            DisallowCameraZoom();
        SetOptionImpactEffectOff(c.m_impactOff ? 1 : 0);
        CameraZoomRequest request(c.m_hold);
        if (!c.m_optional) request.m_flags = 0;
        EXPECT_EQ(RequestCameraZoom(request), c.m_started);
        EXPECT_EQ(IsCameraZoomActive(), c.m_started);
        // The camera is put back before the cancel, so that the case without a camera leaves
        // nothing behind for the next one.
        SetCameraEffectsCamera(&m_world);
        CancelCameraEffects();
        EXPECT_FLOAT_EQ(m_world.m_FOV, 0.8f);
    }
}

// Follows one zoom through its phases at 1/60 s a frame: 10 frames in (1/6 s), 30 held (0.5 s), 20
// out (1/3 s). The counts are checked as ranges, because summed float steps may reach a phase's
// end a frame early or late.
TEST_F(CameraZoom, InHoldOutThenTheFieldOfViewItFound) {
    CameraZoomRequest request(0.5f);
    request.m_fieldOfView = 1.6f;
    ASSERT_TRUE(RequestCameraZoom(request));
    EXPECT_FALSE(RequestCameraZoom(CameraZoomRequest(0.1f))) << "a running zoom is never replaced";
    // Half way in (5 of 10 frames) the ease stands at one half.
    for (int32_t i = 0; i < 5; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_NEAR(GetCameraZoomBlend(), 0.5f, 0.01f);
    // The field of view goes from the 0.8 found to the 1.6 asked for in step with the blend: at a
    // blend of 0.5 it is 1.2.
    EXPECT_NEAR(m_world.m_FOV, 0.8f + 0.8f * GetCameraZoomBlend(), 1e-5f);
    int32_t in = 5;
    // The limit of 20 ends the loop if the blend never reaches 1; the range check below then fails
    // instead of the test hanging.
    while (GetCameraZoomBlend() < 1.0f && in < 20) {
        StepCameraEffects(1.0f / 60.0f);
        ++in;
    }
    EXPECT_GE(in, 10);
    EXPECT_LE(in, 11);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 1.6f);
    // Held half a second (30 frames), active throughout, then zooming out.
    int32_t held = 0;
    while (IsCameraZoomActive() && held < 60) {
        StepCameraEffects(1.0f / 60.0f);
        ++held;
    }
    EXPECT_GE(held, 30);
    EXPECT_LE(held, 31);
    // The zoom stops being active on the frame that ends the hold, while the blend is still full;
    // it falls from the next step on.
    EXPECT_FLOAT_EQ(GetCameraZoomBlend(), 1.0f) << "the hold's last frame";
    StepCameraEffects(1.0f / 60.0f);
    EXPECT_FALSE(IsCameraZoomActive()) << "zooming out no longer counts";
    EXPECT_LT(GetCameraZoomBlend(), 1.0f);
    EXPECT_GT(GetCameraZoomBlend(), 0.0f);
    EXPECT_LT(m_world.m_FOV, 1.6f);
    // One of the 20 frames out was stepped above, so about 19 are left.
    const int32_t out = StepUntilIdle(60);
    EXPECT_GE(out, 18);
    EXPECT_LE(out, 21);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 0.8f);
    EXPECT_TRUE(RequestCameraZoom(CameraZoomRequest(0.0f))) << "idle again: a new zoom starts";
    EXPECT_TRUE(ZoomSlowMotionCalls().empty()) << "no slow motion was asked for";
}

// Runs the same zoom with and without the optional flag. The starter must be called once, on
// reaching full zoom, and be told the flag.
TEST_F(CameraZoom, ASlowMotionStartsAtFullZoomWithTheOptionalBit) {
    for (const uint8_t flags : {uint8_t{0}, uint8_t{CameraZoomRequest::ZOOM_OPTIONAL}}) {
        SCOPED_TRACE(flags);
        ZoomSlowMotionCalls().clear();
        CameraZoomRequest request(1.0f / 15.0f);
        request.m_slowTime = 0.75f;
        request.m_slowSpeed = 0.05f;
        request.m_flags = flags;
        ASSERT_TRUE(RequestCameraZoom(request));
        // Nine frames are 0.15 s, still short of the 1/6 s the zoom takes to come in.
        for (int32_t i = 0; i < 9; ++i) StepCameraEffects(1.0f / 60.0f);
        EXPECT_TRUE(ZoomSlowMotionCalls().empty()) << "still zooming in";
        StepCameraEffects(1.0f / 60.0f);
        // Ten frames make 1/6 s, but the rounded sum may fall just short; an eleventh frame then
        // completes it.
        if (GetCameraZoomBlend() < 1.0f) StepCameraEffects(1.0f / 60.0f);
        ASSERT_EQ(ZoomSlowMotionCalls().size(), 1u);
        EXPECT_FLOAT_EQ(ZoomSlowMotionCalls()[0].m_speed, 0.05f);
        EXPECT_FLOAT_EQ(ZoomSlowMotionCalls()[0].m_seconds, 0.75f);
        EXPECT_EQ(ZoomSlowMotionCalls()[0].m_optional, flags != 0);
        // Above 0 means the zoom ran out by itself; the helper gives -1 when the frames run out
        // first.
        EXPECT_GT(StepUntilIdle(120), 0);
        EXPECT_EQ(ZoomSlowMotionCalls().size(), 1u) << "once per zoom";
    }
    // Either value at 0 means no slow motion.
    CameraZoomRequest half(0.0f);
    // The speed keeps its default of 0, so the time alone must not start a slow motion.
    half.m_slowTime = 0.75f;
    ZoomSlowMotionCalls().clear();
    ASSERT_TRUE(RequestCameraZoom(half));
    EXPECT_GT(StepUntilIdle(120), 0);
    EXPECT_TRUE(ZoomSlowMotionCalls().empty());
}

TEST_F(CameraZoom, ACancelGivesTheFieldOfViewBackAtOnce) {
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(1.0f)));
    // Twelve frames are past the 10 or 11 of zooming in and well inside the hold of one second.
    for (int32_t i = 0; i < 12; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 1.38f);
    CancelCameraEffects();
    EXPECT_FALSE(IsCameraZoomActive());
    EXPECT_FLOAT_EQ(GetCameraZoomBlend(), 0.0f);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 0.8f);
    // Stepping on changes nothing.
    for (int32_t i = 0; i < 30; ++i) StepCameraEffects(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 0.8f);
}

// Compares the view at full zoom with the idle one. The eye starts about 444 from the focus (60
// up, 440 back) and must end 160 from it, in the same direction.
TEST_F(CameraZoom, AtFullZoomTheViewPullsInRollsAndWidens) {
    using Vectormath::Aos::Vector3;
    const Vector3 eye(0.0f, 150.0f, -400.0f), lookAt(0.0f, 100.0f, 0.0f), focus(0.0f, 90.0f, 40.0f);
    // Idle: the plain view from the eye at the look-at point.
    const Vectormath::Aos::Matrix4 plain = ApplyCameraZoom(eye, lookAt, focus);
    // Without a zoom, the focus must have no effect on the view.
    const Vectormath::Aos::Matrix4 look = LookAtMatrix(eye, lookAt);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_NEAR(Vectormath::Aos::length(plain.getCol(c) - look.getCol(c)), 0.0f, 1e-5f) << c;
    // A default zoom: 1/6 s in, then at full zoom.
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(0.5f)));
    for (int32_t i = 0; i < 11; ++i) StepCameraEffects(1.0f / 60.0f);
    ASSERT_FLOAT_EQ(GetCameraZoomBlend(), 1.0f);
    EXPECT_FLOAT_EQ(m_world.m_FOV, 1.38f);
    const Vectormath::Aos::Matrix4 full = ApplyCameraZoom(eye, lookAt, focus);
    // Looking at the focus from 160 away, on the line the eye came from.
    const Vector3 at = full.getTranslation();
    EXPECT_NEAR(Vectormath::Aos::length(at - focus), 160.0f, 1e-3f);
    // A dot product of 1 between unit vectors means the same direction, so the eye moved along its
    // own line to the focus.
    EXPECT_NEAR(Vectormath::Aos::dot(Vectormath::Aos::normalize(at - focus), Vectormath::Aos::normalize(eye - focus)), 1.0f,
                1e-5f);
    // The third column points backwards, from the focus to the eye: the view looks along its
    // negative z axis.
    EXPECT_NEAR(Vectormath::Aos::dot(full.getCol2().getXYZ(), Vectormath::Aos::normalize(at - focus)), 1.0f, 1e-5f);
    // Rolled 0.03 x 3.14 to one side about its own axis.
    const Vector3 level = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0, 1, 0), full.getCol2().getXYZ()));
    // Both side axes are unit vectors square to the back axis, so their cross product lies along
    // it with the sine of the roll as its length. The absolute value accepts a roll to either
    // side.
    EXPECT_NEAR(std::fabs(std::asin(Vectormath::Aos::dot(Vectormath::Aos::cross(level, full.getCol0().getXYZ()),
                                                         full.getCol2().getXYZ()))),
                0.0942f, 1e-4f);
}

TEST_F(CameraZoom, TheHeightOfAZoomOnlyEverLowersTheEye) {
    using Vectormath::Aos::Vector3;
    const Vector3 lookAt(0.0f, 100.0f, 0.0f);
    struct Case {
        float m_eyeY, m_expectedY;
    };
    // The default height of -110 puts the limit at 100 - 110 = -10. An eye at 400 comes down to
    // it; one at -50 is already lower and stays.
    for (const Case& c : {Case{400.0f, -10.0f}, Case{-50.0f, -50.0f}}) {
        SCOPED_TRACE(c.m_eyeY);
        CameraZoomRequest request(0.5f);
        // Added to the flags, so the zoom stays optional as by default.
        request.m_flags |= CameraZoomRequest::ZOOM_USE_HEIGHT;
        request.m_distance = 10000.0f;  // the eye keeps its place otherwise
        ASSERT_TRUE(RequestCameraZoom(request));
        for (int32_t i = 0; i < 11; ++i) StepCameraEffects(1.0f / 60.0f);
        const Vector3 eye(0.0f, c.m_eyeY, -10000.0f);
        const Vectormath::Aos::Matrix4 view = ApplyCameraZoom(eye, lookAt, lookAt);
        // 110 under the look-at point at most; the distance then keeps it on its line.
        const Vector3 at = view.getTranslation();
        // Lowering the eye makes its line slightly longer than 10000, and the distance shortens it
        // again. For the eye at 400 that is -110 x 10000 / 10000.605, about -109.993 from the
        // look-at point; for the one at -50 about -149.98.
        EXPECT_NEAR(at.getY() - lookAt.getY(), (c.m_expectedY - lookAt.getY()) *
                                                   10000.0f / Vectormath::Aos::length(Vector3(0.0f, c.m_expectedY - 100.0f, -10000.0f)),
                    0.05f);
        // A running zoom refuses a new request, so the next case needs this one gone.
        CancelCameraEffects();
    }
}

TEST_F(CameraZoom, ShakesNeedTheCameraButNotTheImpactOption) {
    SetOptionImpactEffectOff(1);
    SetScreenShakeAmplitude(40.0f, 15.0f);
    float frames = 0.0f, amplitude = 0.0f;
    GetScreenShake(&frames, &amplitude);
    EXPECT_FLOAT_EQ(frames, 40.0f);
    EXPECT_FLOAT_EQ(amplitude, 15.0f);
    SetScreenShakeAmplitude(15.0f, 5.0f);  // a running shake is replaced
    GetScreenShake(&frames, &amplitude);
    EXPECT_FLOAT_EQ(frames, 15.0f);
    EXPECT_FLOAT_EQ(amplitude, 5.0f);
    Vectormath::Aos::Vector3 offset(0.0f);
    // Draws the shake to its end at one frame a call, so 15 frames give 15 offsets. With nothing
    // left over, the checks below can tell that no new shake was started.
    int32_t drawn = 0;
    while (TakeScreenShake(1.0f / 60.0f, &offset)) ++drawn;
    EXPECT_EQ(drawn, 15);
    DisallowCameraZoom();
    SetScreenShakeAmplitude(40.0f, 15.0f);
    GetScreenShake(&frames, &amplitude);
    EXPECT_LE(frames, 0.0f) << "not while the camera disallows";
    // Allowed again, so that the missing camera is the one thing left to stop the next shake.
    AllowCameraZoom();
    SetCameraEffectsCamera(nullptr);
    SetScreenShakeAmplitude(40.0f, 15.0f);
    GetScreenShake(&frames, &amplitude);
    EXPECT_LE(frames, 0.0f) << "nor without a camera";
}

// With a hold of 0 the zoom is still active on the frame it reaches full zoom, and ends its hold
// on the next.
TEST_F(CameraZoom, AZoomHeldForNoTimeHoldsOneFrame) {
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(0.0f)));
    int32_t frames = 0;
    while (GetCameraZoomBlend() < 1.0f && frames < 20) {
        StepCameraEffects(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_TRUE(IsCameraZoomActive());
    StepCameraEffects(1.0f / 60.0f);
    EXPECT_FALSE(IsCameraZoomActive()) << "a sixtieth of a second at full zoom";
}

// Stops 4 frames into the 10 of zooming in, then steps by zero seconds. The whole zoom would take
// about 42 frames (10 in, 12 held, 20 out), so 100 steps would have finished it if they counted as
// time.
TEST_F(CameraZoom, APausedCameraFreezesTheZoom) {
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(0.2f)));
    for (int32_t i = 0; i < 4; ++i) StepCameraEffects(1.0f / 60.0f);
    const float blend = GetCameraZoomBlend();
    for (int32_t i = 0; i < 100; ++i) StepCameraEffects(0.0f);
    EXPECT_FLOAT_EQ(GetCameraZoomBlend(), blend);
    EXPECT_TRUE(IsCameraZoomActive());
}

}  // namespace
