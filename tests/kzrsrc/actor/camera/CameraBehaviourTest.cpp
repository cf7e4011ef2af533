// The gameplay camera's behaviours as the heroine moves: the free camera's
// follow turn, stick yaw and height, the vertical lag, the lock-on's offset
// off the target line, the two boss arenas, the pause view and the shake.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CameraRig.h"
#include "TAcrCamManager.h"
#include "TaskTestSupport.h"

namespace {

using camerarig::HorizontalLength;
using camerarig::kFrame;
using camerarig::Subjects;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// This is the float just above the 3.1415925 that Start adds to the heroine's yaw, so a starting
// yaw of 3.1415925 still counts as inside the wrapped range.
constexpr float kPi = 3.1415927f;

class CameraBehaviour : public camerarig::CameraRig {};

// Start, Update and Stop are checked in that order: an Update before Start must leave the world
// camera's matrix pointer null, Start hooks it to the fly camera's matrix, and Stop clears it
// again.
TEST_F(CameraBehaviour, StartDrivesTheWorldCameraFromBehindTheHeroine) {
    m_world.m_FOV = 1.2f;
    Place(100.0f, 85.0f, 50.0f);
    Subjects().m_playerYaw = 0.5f;
    m_camera->Update(kFrame);
    EXPECT_EQ(m_world.getLocalToWorldMatrix(), nullptr) << "not started: the world camera is left alone";
    m_camera->Start();
    EXPECT_TRUE(m_camera->IsActive());
    EXPECT_FLOAT_EQ(m_world.m_FOV, 0.7853f);
    EXPECT_EQ(m_world.getLocalToWorldMatrix(), &State().m_fly.getControlledMatrix());
    EXPECT_FLOAT_EQ(State().m_holdFrames, 60.0f);
    // The yaw points from the heroine to the eye, so behind her is her own yaw plus half a turn.
    // Start stores the sum unwrapped: 0.5 gives about 3.64, which is beyond pi.
    EXPECT_FLOAT_EQ(Current().m_yaw, 0.5f + 3.1415925f);
    m_camera->Update(kFrame);
    // Behind her: the eye stands opposite her facing at the orbit distance, 100 up.
    const Vector3 away = Eye() - Vector3(100.0f, 85.0f, 50.0f);
    // The first frame after Start already stands exactly on the orbit, with no easing in from an
    // older eye position.
    EXPECT_NEAR(HorizontalLength(away), 372.85367f, 0.01f);
    EXPECT_NEAR(away.getY(), 100.0f, 1e-3f);
    EXPECT_NEAR(away.getX() / HorizontalLength(away), -std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(away.getZ() / HorizontalLength(away), -std::cos(0.5f), 1e-5f);
    // It looks at her.
    const Vector3 back = View().getCol2().getXYZ();
    // The view looks along its negative z axis, so column 2 points from the look-at point back to
    // the eye. GetForward returns this same backward direction, as the loop below shows; callers
    // must not take it for the line of sight.
    EXPECT_NEAR(Vectormath::Aos::dot(back, Vectormath::Aos::normalize(away)), 1.0f, 1e-5f);
    float forward[3];
    m_camera->GetForward(forward);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(forward[i], back.getElem(i), 1e-5f) << i;
    float info[12];
    GetGameCameraInfo(m_camera.get(), info);
    EXPECT_NEAR(info[8], Eye().getX(), 1e-3f);
    EXPECT_NEAR(info[10], Eye().getZ(), 1e-3f);

    m_camera->Stop();
    EXPECT_EQ(m_world.getLocalToWorldMatrix(), nullptr) << "its own placement back";
    EXPECT_FALSE(m_camera->IsActive());
}

// A sideways step must turn the yaw and a step along the line of sight must not. Each step starts
// from a settled eye, because the expected direction is worked out from where the eye stood before
// the update.
TEST_F(CameraBehaviour, TheFreeCameraTurnsByHowTheHeroineMovedAsTheEyeSeesIt) {
    StartAt(0.0f, 85.0f, 0.0f);
    struct Step {
        const char* m_what;
        Vector3 m_to;   // sideways to this point
        float m_along;  // or this far along the line from the eye through her
    };
    const Step steps[] = {
        {"sideways", Vector3(60.0f, 85.0f, 0.0f), 0.0f},
        {"sideways back", Vector3(-40.0f, 85.0f, 20.0f), 0.0f},
        {"straight away from the eye", Vector3(0.0f), 80.0f},
        {"straight towards the eye", Vector3(0.0f), -80.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.m_what);
        Frames(120);  // settled: the eye stands on its orbit
        const Vector3 eye = State().m_fly.getPosition();
        const Vector3 from = Current().m_focus;
        Vector3 to = step.m_to;
        // A non-zero m_along selects the steps along the line of sight and replaces m_to, which is
        // only a filler in those rows.
        if (step.m_along != 0.0f) {
            const Vector3 line = Vectormath::Aos::normalize(Vector3(from.getX() - eye.getX(), 0.0f, from.getZ() - eye.getZ()));
            to = from + line * step.m_along;
        }
        const float yaw = Current().m_yaw;
        Place(to.getX(), to.getY(), to.getZ());
        m_camera->Update(kFrame);
        if (step.m_along != 0.0f) {
            EXPECT_NEAR(Current().m_yaw, yaw, 1e-4f);
            continue;
        }
        // The new orbit direction is the line from the eye through her new place.
        const Vector3 seen = Vectormath::Aos::normalize(Vector3(to.getX() - eye.getX(), 0.0f, to.getZ() - eye.getZ()));
        EXPECT_GT(std::fabs(Current().m_yaw - yaw), 0.01f);
        // This is the dot product of the yaw's unit direction with the direction from her to the
        // old eye. A result of 1 means they agree, but near 1 a cosine hardly changes: 1e-5 still
        // lets through about 0.004 radians, so small turns need the angle itself, as in the next
        // test.
        EXPECT_NEAR(std::sin(Current().m_yaw) * -seen.getX() + std::cos(Current().m_yaw) * -seen.getZ(), 1.0f, 1e-5f);
    }
}

// Small moves, the stick held or not: the yaw turns by the angle between the
// two level directions from the eye (worked out in double precision here),
// also where the cosine of that angle is too close to 1 to give it, and the
// eye stands on the orbit of the yaw it reports.
TEST_F(CameraBehaviour, SmallFollowTurnsAreTheAngleTheEyeSeesAndTheEyeFollowsTheYaw) {
    StartAt(0.0f, 85.0f, 0.0f);
    m_camera->SetPlayerFlag(1);
    struct Step {
        float m_side, m_along;  // across and along the line from the eye through her
        float m_stick;
    };
    const Step steps[] = {{0.3f, 0.0f, 0.0f},   {0.6f, 0.0f, 0.0f},   {-2.0f, 1.0f, 0.0f}, {5.0f, -3.0f, 0.0f},
                          {-12.0f, 0.0f, 0.0f}, {40.0f, 10.0f, 0.0f}, {3.0f, 0.0f, 0.5f},  {-3.0f, 2.0f, 0.5f},
                          {0.0f, 0.0f, -0.6f},  {20.0f, 0.0f, -0.6f}};
    int32_t turned = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.m_side << " across, " << step.m_along << ", stick " << step.m_stick);
        // The stick is released before settling, so the turn of the previous step does not run on
        // through these 120 frames.
        Stick(0.0f, 0.0f);
        Frames(120);
        Stick(step.m_stick, 0.0f);
        const Vector3 eye = State().m_fly.getPosition();
        const Vector3 from = Current().m_focus;
        // a is the level line from the eye to her old place and b, below, the one to her new
        // place. Both start from the eye as it stood before the update.
        const double ax = double(from.getX()) - eye.getX(), az = double(from.getZ()) - eye.getZ();
        const double length = std::sqrt(ax * ax + az * az);
        // The across direction is a turned by a right angle, (az, -ax) / length, so a positive
        // m_side gives a positive turn of the yaw.
        const Vector3 to(float(from.getX() + (az * step.m_side + ax * step.m_along) / length), from.getY(),
                         float(from.getZ() + (-ax * step.m_side + az * step.m_along) / length));
        const double bx = double(to.getX()) - eye.getX(), bz = double(to.getZ()) - eye.getZ();
        // The cross and dot products of a and b go into atan2, which stays exact for tiny angles
        // and keeps the sign. For the step 5 across and -3 along it gives atan(5 / (373 - 3)),
        // about 0.0135.
        double angle = std::atan2(bx * az - bz * ax, ax * bx + az * bz);
        // Turns of up to 0.001 radians are expected to be dropped: 0.3 across is 0.3 / 373 =
        // 0.0008 and leaves the yaw alone, while 0.6 across is 0.0016 and counts.
        if (std::fabs(angle) <= 0.001) angle = 0.0;
        turned += angle != 0.0;
        // The stick's turn (the reverse option off turns it against the stick) comes first.
        double stick = 0.0;
        // The part of the stick beyond the dead zone of 0.223 is rescaled to 0..1 and drives 2.5
        // radians a second. A stick of 0.5 gives 0.277 / 0.777 x 2.5 / 60, a turn of -0.0149 in
        // one frame; -0.6 gives +0.0202.
        if (std::fabs(step.m_stick) > 0.223f) stick = -(std::fabs(step.m_stick) - 0.223) / 0.777 * 2.5 / 60.0;
        if (step.m_stick < 0.0f) stick = -stick;
        const float yaw = Current().m_yaw;
        const Vector3 before = Eye();
        Place(to.getX(), to.getY(), to.getZ());
        m_camera->Update(kFrame);
        // The difference is taken without wrapping, so a yaw that jumped by a full turn in one of
        // these frames would fail here.
        EXPECT_NEAR(double(Current().m_yaw) - yaw, stick + angle, 2e-6);
        // The eye before smoothing (a fifth of the way from the last one), round her.
        const Vector3 wanted = before + (Eye() - before) * 5.0f;
        const Vector3 orbit = wanted - to;
        // Undoing the smoothing gives the eye that was asked for. It must lie in the direction of
        // the yaw after both turns and round her new place; an eye computed from the old yaw or
        // the old focus would miss.
        EXPECT_NEAR(orbit.getX() / HorizontalLength(orbit), std::sin(Current().m_yaw), 1e-4f);
        EXPECT_NEAR(orbit.getZ() / HorizontalLength(orbit), std::cos(Current().m_yaw), 1e-4f);
    }
    EXPECT_EQ(turned, 8) << "all but the smallest move and the straight stick turn";
}

TEST_F(CameraBehaviour, TheStickTurnsAndRaisesTheFreeViewWithinItsLimits) {
    StartAt(0.0f, 85.0f, 0.0f);
    m_camera->SetPlayerFlag(1);
    // Yaw wraps at pi: with the horizontal reverse option the full stick turns it up.
    SetOptionCameraReverseX(1);
    Stick(1.0f, 0.0f);
    const float before = Current().m_yaw;
    // The start yaw lies one float step below pi, so a single frame of full stick is enough to
    // cross the wrap: 3.1415925 + 0.0417 - 6.2831855 = -3.0999.
    ASSERT_NEAR(before, 3.1415925f, 1e-6f);
    m_camera->Update(kFrame);
    EXPECT_NEAR(Current().m_yaw, before + 2.5f * kFrame - 6.2831855f, 1e-5f);
    SetOptionCameraReverseX(0);
    m_camera->Update(kFrame);
    // Without the option the stick turns it back, across the wrap again.
    EXPECT_NEAR(std::cos(Current().m_yaw), std::cos(before), 1e-5f);
    EXPECT_NEAR(std::sin(Current().m_yaw), std::sin(before), 1e-5f);
    EXPECT_LE(std::fabs(Current().m_yaw), kPi);
    // Inside the dead zone the stick is at rest.
    Stick(0.2f, -0.2f);
    const float rest = Current().m_yaw;
    m_camera->Update(kFrame);
    EXPECT_FLOAT_EQ(Current().m_yaw, rest);
    EXPECT_FLOAT_EQ(Current().m_heightInput, 100.0f);
    // The height input rises 200 a second and stops at 400; it falls and stops at 0.
    Stick(0.0f, 1.0f);
    // From the resting 100, 30 frames at 200 / 60 each add 100. The next 120 frames would add 400
    // more and reach 600, so they prove the stop at 400.
    Frames(30);
    EXPECT_NEAR(Current().m_heightInput, 200.0f, 0.01f);
    Frames(120);
    EXPECT_FLOAT_EQ(Current().m_heightInput, 400.0f);
    EXPECT_FLOAT_EQ(Current().m_height, 400.0f);
    SetOptionCameraReverseY(1);
    // 150 frames are worth 500, more than the whole range of 400, so the input is certain to reach
    // its lower stop from the upper one.
    Frames(150);
    EXPECT_FLOAT_EQ(Current().m_heightInput, 0.0f) << "the vertical reverse option turns the stick round";
    // A fall under her never lifts the eye more than 400 above the look-at point.
    Stick(0.0f, 0.0f);
    SetOptionCameraReverseY(0);
    Stick(0.0f, 1.0f);
    Frames(150);
    Stick(0.0f, 0.0f);
    // The vertical lag builds up only while the flag is 0. Her fall of 500 makes the lag positive,
    // which on top of an input of 400 would push the height past its limit if the sum were not
    // capped.
    m_camera->SetPlayerFlag(0);
    Place(0.0f, -500.0f, 0.0f);
    m_camera->Update(kFrame);
    EXPECT_GT(Current().m_verticalLag, 0.0f);
    EXPECT_FLOAT_EQ(Current().m_height, 400.0f);
    EXPECT_LE(Eye().getY() - Current().m_lookAt.getY(), 400.0f + 1e-3f);
}

// While she is off the ground the eye's height is the input of 100 plus a lag opposite to her
// movement. The lag is bounded below by -200 in the free view and -100 in lock-on, so a rise of
// 300 gives heights of -100 and 0.
TEST_F(CameraBehaviour, OffTheGroundTheEyeTrailsHerVerticalMovement) {
    struct Case {
        bool m_lockOn;
        float m_rise;
        float m_floor;  // the lag's lower bound
    };
    for (const Case& c : {Case{false, 50.0f, -200.0f}, Case{false, 300.0f, -200.0f}, Case{true, 50.0f, -100.0f},
                          Case{true, 300.0f, -100.0f}}) {
        SCOPED_TRACE(testing::Message() << "lock-on " << c.m_lockOn << " rise " << c.m_rise);
        // Each case gets a fresh rig. The test framework has already run SetUp before the body and
        // runs TearDown once more after it, so both must stand being called twice in a row.
        SetUp();
        StartAt(0.0f, 85.0f, 0.0f);
        if (c.m_lockOn) {
            Subjects().m_lockOn = true;
            Subjects().m_lockOnPoint = Vector3(0.0f, 85.0f, 600.0f);
            Frames(60);  // the lock-on blend is over
        }
        m_camera->SetPlayerFlag(1);
        Place(0.0f, 85.0f + c.m_rise, 0.0f);
        m_camera->Update(kFrame);
        EXPECT_FLOAT_EQ(Current().m_verticalLag, 0.0f) << "on the ground nothing trails";
        m_camera->SetPlayerFlag(0);
        // She rises by m_rise from the last frame's place, not from the start, so that one frame's
        // movement is what the lag must cancel.
        Place(0.0f, 85.0f + 2.0f * c.m_rise, 0.0f);
        m_camera->Update(kFrame);
        const float lag = std::max(-c.m_rise, c.m_floor);
        EXPECT_FLOAT_EQ(Current().m_height, lag + 100.0f) << "the eye was computed with the lag";
        // The stored lag is what the next frame starts from, a tenth of the one just used: a lag
        // of -200 leaves -20 behind.
        EXPECT_FLOAT_EQ(Current().m_verticalLag, lag * 0.1f) << "then damped by the smoothing";
        TearDown();
    }
}

// A normal blend gains 1/30 a frame. The frame of the change and 27 more make 28/30, still short
// of 1; three more pass the end and are clamped. The exact thirtieth frame is not tested, as
// rounding could put it on either side.
TEST_F(CameraBehaviour, ABehaviourChangeHoldsTheLastViewAndLetsItGoOverThirtyFrames) {
    StartAt(0.0f, 85.0f, 0.0f);
    const Vector3 held = Eye();
    Subjects().m_lockOn = true;
    Subjects().m_lockOnPoint = Vector3(300.0f, 85.0f, 300.0f);
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_LOCKON);
    EXPECT_NEAR(State().m_blendProgress, 2.0f / 60.0f * 1.0f, 1e-6f) << "reset on the change, then one frame on";
    EXPECT_NEAR(Vectormath::Aos::length(Eye() - held), 0.0f, 1e-3f) << "the first frame keeps the last view";
    Frames(27);
    EXPECT_LT(State().m_blendProgress, 1.0f);
    Frames(3);
    EXPECT_FLOAT_EQ(State().m_blendProgress, 1.0f);
    // A fast reset makes the next blend six frames long.
    m_camera->ResetView(1);
    Subjects().m_lockOn = false;
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_FREE);
    Frames(3);
    EXPECT_LT(State().m_blendProgress, 1.0f);
    Frames(3);
    EXPECT_FLOAT_EQ(State().m_blendProgress, 1.0f);
    EXPECT_EQ(State().m_fastBlend, 0);
}

// Lock-on does not keep the 0.3 radians the eye really stands off the target line. It takes only
// the side from it and starts at the full 0.52, which the first frame's soft limit already pulls
// in.
TEST_F(CameraBehaviour, LockOnStartsOffTheTargetLineOnTheNearerSide) {
    // The target straight ahead of her (+z); the eye on one side or the other.
    struct Case {
        float m_heroineYaw;  // the eye starts behind her
        float m_sign;
    };
    for (const Case& c : {Case{-0.3f, -1.0f}, Case{0.3f, 1.0f}}) {
        SCOPED_TRACE(c.m_heroineYaw);
        SetUp();
        StartAt(0.0f, 85.0f, 0.0f, c.m_heroineYaw);
        Subjects().m_lockOn = true;
        Subjects().m_lockOnPoint = Vector3(0.0f, 85.0f, 600.0f);
        m_camera->Update(kFrame);
        EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_LOCKON);
        EXPECT_EQ(std::signbit(Current().m_yawOffset), c.m_sign < 0.0f);
        // Within (1 - 100 / 400) x 0.52 after the soft limit halved the excess.
        EXPECT_NEAR(std::fabs(Current().m_yawOffset), 0.39f + (0.52f - 0.39f) * 0.5f, 1e-4f);
        TearDown();
    }
}

// At height input 400 the limit is (1 - 400 / 400) x 0.52 = 0, yet the push outwards goes on. With
// a steady push p the offset settles where x = (x + p) / 2, that is at p = 0.027, which is why the
// final bound is 0.03 and not 0.
TEST_F(CameraBehaviour, LookingDownFromTheTopTheLockOnAllowsNoOffset) {
    StartAt(0.0f, 85.0f, 0.0f, 0.3f);
    Subjects().m_lockOn = true;
    Subjects().m_lockOnPoint = Vector3(0.0f, 85.0f, 600.0f);
    Stick(0.0f, 1.0f);
    Frames(150);
    ASSERT_FLOAT_EQ(Current().m_heightInput, 400.0f);
    Stick(0.0f, 0.0f);
    // Each frame the offset plus its push is halved back towards a limit of 0.
    for (int32_t i = 0; i < 5; ++i) {
        const float before = Current().m_yawOffset;
        // The side has to be read before the update, since the push uses the side stored by the
        // previous frame. A negative side pushes the offset up, otherwise it is pushed down.
        const float push = State().m_side < 0.0f ? 0.52f * 0.52f * 0.1f : -0.52f * 0.52f * 0.1f;
        m_camera->Update(kFrame);
        EXPECT_NEAR(Current().m_yawOffset, (before + push) * 0.5f, 1e-5f) << i;
    }
    EXPECT_LT(std::fabs(Current().m_yawOffset), 0.03f);
}

TEST_F(CameraBehaviour, TheLockOnLooksBetweenHerAndTheTarget) {
    StartAt(0.0f, 85.0f, 0.0f);
    m_camera->SetPlayerFlag(1);
    Subjects().m_lockOn = true;
    Subjects().m_lockOnPoint = Vector3(0.0f, 85.0f, 600.0f);
    Frames(240);
    // Half way on the ground (the look-at point is eased, so it settles there).
    EXPECT_NEAR(Current().m_lookAt.getZ(), 300.0f, 1.0f);
    // The eye orbits her, not the look-at point.
    const Vector3 fromHer = Eye() - Vector3(0.0f, 85.0f, 0.0f);
    EXPECT_NEAR(HorizontalLength(fromHer), 372.85367f, 1.0f);
    EXPECT_LT(fromHer.getZ(), 0.0f) << "behind her, the target in front";
    // A new target: the view turns by the angle between the two.
    m_camera->RequestReaim();
    EXPECT_EQ(State().m_reaimRequested, 1);
    Subjects().m_lockOnPoint = Vector3(600.0f, 85.0f, 0.0f);
    m_camera->Update(kFrame);
    EXPECT_EQ(State().m_reaimRequested, 0);
    Frames(240);
    const Vector3 after = Eye() - Vector3(0.0f, 85.0f, 0.0f);
    // The target went from +z to +x, a quarter turn, so the eye goes from her -z side to her -x
    // side.
    EXPECT_LT(after.getX(), 0.0f) << "now behind her towards the new target";
}

// One walk towards or away from the first boss. Its first place decides whether the arena view is
// already on, and m_index is the behaviour expected after the second.
struct ArenaCase {
    const char* m_what;
    float m_enterAt;  // where she stands first
    float m_moveTo;   // then
    int32_t m_phase;
    int32_t m_index;
};

// The gap between the two distances keeps the view from flickering at the edge: at 1350 the
// behaviour stays what it was. Both bounds are inclusive, so exactly 1300 enters and exactly 1400
// leaves. Phase 5 keeps the arena view off even at 500.
TEST_F(CameraBehaviour, TheFirstBossArenaIsEnteredAt1300AndLeftAt1400) {
    const ArenaCase cases[] = {
        {"1300 from outside", 2000.0f, 1300.0f, 1, CAMERA_BOSS_ARENA},
        {"1350 from outside", 2000.0f, 1350.0f, 1, CAMERA_FREE},
        {"1400 from outside", 2000.0f, 1400.0f, 1, CAMERA_FREE},
        {"1300 from inside", 1000.0f, 1300.0f, 1, CAMERA_BOSS_ARENA},
        {"1350 from inside", 1000.0f, 1350.0f, 1, CAMERA_BOSS_ARENA},
        {"1400 from inside", 1000.0f, 1400.0f, 1, CAMERA_FREE},
        {"phase 5 near", 2000.0f, 500.0f, 5, CAMERA_FREE},
    };
    for (const ArenaCase& c : cases) {
        SCOPED_TRACE(c.m_what);
        SetUp();
        StartAt(c.m_enterAt, 85.0f, 0.0f);
        m_camera->SetBossPhase(c.m_phase);
        Subjects().m_boss8 = true;
        Subjects().m_boss8Offset = Vector3(0.0f, 300.0f, 0.0f);
        // This update at the first place sets the inside or outside state which the second one
        // depends on.
        m_camera->Update(kFrame);
        // 0.6 and 0.8 split the distance over both axes without changing it: 1350 becomes (810,
        // 1080), whose length is 1350. A check on x alone would fail.
        Place(c.m_moveTo * 0.6f, 85.0f, c.m_moveTo * 0.8f);
        m_camera->Update(kFrame);
        EXPECT_EQ(m_camera->GetBehaviourIndex(), c.m_index);
        if (c.m_index == CAMERA_BOSS_ARENA) {
            EXPECT_FLOAT_EQ(Current().m_target.getY(), 900.0f) << "600 over the boss point";
            // Row 1 of the arena table: its distance, and its look-at point once blended in.
            EXPECT_NEAR(Current().m_distance, Vectormath::Aos::length(Vector3(77.0f, 390.0f, 1902.0f)), 0.01f);
            EXPECT_FLOAT_EQ(Current().m_height, 390.0f);
            Frames(90);
            EXPECT_NEAR(Current().m_lookAt.getZ(), -7402.0f, 0.5f);
        }
        TearDown();
    }
}

// At 1500 she is out of the arena in both runs, and only the behaviour of the frame before
// differs. That history chooses the height to look at: 300 + 1100 = 1400 after the arena view, or
// the base at -20.
TEST_F(CameraBehaviour, LockedOnToABigTargetBesideTheFirstBoss) {
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside);
        SetUp();
        StartAt(inside ? 1000.0f : 2000.0f, 85.0f, 0.0f);
        Subjects().m_boss8 = true;
        Subjects().m_boss8Offset = Vector3(0.0f, 300.0f, 0.0f);
        Subjects().m_boss8BaseY = -20.0f;
        m_camera->Update(kFrame);
        Subjects().m_lockOn = true;
        Subjects().m_lockOnBig = true;
        // This point serves as a decoy: the target's x must come out as 0, the boss's own, and not
        // as 5.
        Subjects().m_lockOnPoint = Vector3(5.0f, 5.0f, 5.0f);
        Place(1500.0f, 85.0f, 0.0f);
        m_camera->Update(kFrame);
        EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_LOCKON);
        // Leaving the arena it looks 1100 over the boss point; else at the boss's base.
        EXPECT_FLOAT_EQ(Current().m_target.getY(), inside ? 1400.0f : -20.0f);
        EXPECT_FLOAT_EQ(Current().m_target.getX(), 0.0f);
        TearDown();
    }
}

TEST_F(CameraBehaviour, TheSecondBossArenaKeepsItsEyeHeightAndGivesWayWhileTheBossRests) {
    StartAt(100.0f, 85.0f, -1000.0f);
    Subjects().m_boss9 = true;
    Subjects().m_boss9Head = Vector3(0.0f, 400.0f, -2000.0f);
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_BOSS_BRIDGE);
    EXPECT_FLOAT_EQ(Current().m_target.getY(), 420.0f);
    EXPECT_FALSE(RequestCameraZoom(CameraZoomRequest(0.1f))) << "no zooms in an arena view";
    Frames(10);
    // The eye's world height is fixed at 584.996. m_height counts from her position at 85, so it
    // is the difference and would change as she moves up or down.
    EXPECT_FLOAT_EQ(Current().m_height, 584.996f - 85.0f);
    Stick(1.0f, 0.0f);
    Frames(60);
    EXPECT_FLOAT_EQ(m_camera->GetBridgeBehaviour().GetLateral(), 500.0f) << "the stick moves the eye sideways, to 500";
    Stick(0.0f, 0.0f);
    // Resting: lock-on first, free once the blend is over.
    Subjects().m_boss9Resting = true;
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_LOCKON);
    Frames(27);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_LOCKON);
    Frames(4);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_FREE);
}

// Entering the pause view saves the camera frame and leaving restores it, so nothing the stick
// does in between may survive. Effects already running must hold their state, and new shakes and
// zooms are refused.
TEST_F(CameraBehaviour, ThePauseViewFreezesTheEffectsAndGivesTheViewBack) {
    StartAt(0.0f, 85.0f, 0.0f);
    m_camera->SetPlayerFlag(1);
    EngageSurroundPull();
    Frames(5);
    const Vector3 eye = Eye();
    SetPauseCameraMode(true);
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_PAUSE_VIEW);
    // The pull's blend trails its progress by a step: it stands from the second paused frame.
    m_camera->Update(kFrame);
    // ApplySurroundPull changes the distance it is handed, so each reading starts again from 300
    // to make the results comparable.
    float distance = 300.0f;
    ApplySurroundPull(&distance);
    SetScreenShakeAmplitude(20.0f, 10.0f);
    // Starting from -1 shows that the 0 read back was written by the call and is not a leftover.
    float frames = -1.0f, amplitude = -1.0f;
    GetScreenShake(&frames, &amplitude);
    EXPECT_FLOAT_EQ(frames, 0.0f) << "no shakes in the pause view";
    EXPECT_FALSE(RequestCameraZoom(CameraZoomRequest(0.1f))) << "no zooms either";
    // The photo mode raises the view with the stick.
    Stick(0.0f, 1.0f);
    Frames(60);
    float paused = 300.0f;
    ApplySurroundPull(&paused);
    EXPECT_FLOAT_EQ(paused, distance) << "the pull-back stands still";
    EXPECT_GT(Current().m_heightInput, 150.0f);
    EXPECT_GT(Eye().getY(), eye.getY() + 30.0f);
    Stick(0.0f, 0.0f);
    SetPauseCameraMode(false);
    m_camera->Update(kFrame);
    EXPECT_EQ(m_camera->GetBehaviourIndex(), CAMERA_FREE);
    EXPECT_FLOAT_EQ(Current().m_heightInput, 100.0f) << "the saved frame is back";
    EXPECT_FLOAT_EQ(State().m_blendProgress, 1.0f) << "without a blend";
    EXPECT_NEAR(Vectormath::Aos::length(Eye() - eye), 0.0f, 5.0f);
    // A second update is needed before the pull shows progress, for the same reason as on
    // entering: its blend is one step behind.
    m_camera->Update(kFrame);
    float resumed = 300.0f;
    ApplySurroundPull(&resumed);
    EXPECT_GT(resumed, distance) << "the pull-back runs on";
}

TEST_F(CameraBehaviour, APausedZoomStandsStill) {
    StartAt(0.0f, 85.0f, 0.0f);
    ASSERT_TRUE(RequestCameraZoom(CameraZoomRequest(1.0f)));
    // Four frames leave the zoom part of the way in, so that both a standstill during the pause
    // and a further rise after it can be seen.
    Frames(4);
    const float blend = GetCameraZoomBlend();
    SetPauseCameraMode(true);
    Frames(30);
    EXPECT_FLOAT_EQ(GetCameraZoomBlend(), blend);
    EXPECT_TRUE(IsCameraZoomActive());
    SetPauseCameraMode(false);
    m_camera->Update(kFrame);
    EXPECT_GT(GetCameraZoomBlend(), blend);
}

TEST_F(CameraBehaviour, AShakeShiftsTheViewWithoutTurningIt) {
    StartAt(0.0f, 85.0f, 0.0f);
    // The view has to be at rest first, since every difference from this matrix is then put down
    // to the shake.
    Frames(30);
    const Matrix4 still = View();
    SetScreenShakeAmplitude(3.0f, 15.0f);
    std::vector<Vector3> shifts;
    for (int32_t i = 0; i < 4; ++i) {
        m_camera->Update(kFrame);
        const Matrix4 shaken = View();
        // Columns 0 to 2 hold the orientation and must not change; only the translation may, by at
        // most the amplitude of 15 on each axis.
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(Vectormath::Aos::length(shaken.getCol(c).getXYZ() - still.getCol(c).getXYZ()), 0.0f, 1e-5f);
        shifts.push_back(shaken.getTranslation() - still.getTranslation());
    }
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GT(Vectormath::Aos::length(shifts[i]), 0.0f) << i;
        for (int32_t a = 0; a < 3; ++a) EXPECT_LE(std::fabs(shifts[i].getElem(a)), 15.0f);
    }
    EXPECT_NEAR(Vectormath::Aos::length(shifts[3]), 0.0f, 1e-3f) << "three frames, then still";
}

// The side decides which way the lock-on offset is pushed, so it must follow the eye computed this
// frame. She is moved by hundreds of units to make the smoothed eye lag clearly behind and give a
// different result.
TEST_F(CameraBehaviour, TheSideOfTheTargetLineIsMeasuredFromTheUnsmoothedEye) {
    StartAt(0.0f, 85.0f, 0.0f);
    Subjects().m_lockOn = true;
    Subjects().m_lockOnPoint = Vector3(0.0f, 85.0f, 600.0f);
    Frames(40);
    for (float x : {200.0f, -300.0f}) {
        Place(x, 85.0f, 0.0f);
        m_camera->Update(kFrame);
        const CameraFrame& f = Current();
        // This rebuilds the eye before smoothing from the committed frame's focus, yaw, distance
        // and height.
        const Vector3 e = f.m_focus + Vector3(std::sin(f.m_yaw) * f.m_distance, f.m_height, std::cos(f.m_yaw) * f.m_distance);
        const Vector3 t = f.m_target;
        // The side is the level cross product of target-to-her and target-to-eye. With her at the
        // origin and the target at z = 600 it equals 600 times the eye's x, so it is positive on
        // the +x side. Such sizes are why the tolerance is relative.
        const float side = (f.m_focus.getX() - t.getX()) * (e.getZ() - t.getZ()) -
                           (f.m_focus.getZ() - t.getZ()) * (e.getX() - t.getX());
        EXPECT_NEAR(State().m_side, side, std::fabs(side) * 1e-4f + 1e-2f) << x;
        EXPECT_GT(Vectormath::Aos::length(f.m_eye - e), 1.0f) << "the committed eye is the smoothed one";
    }
}

TEST_F(CameraBehaviour, ItsTaskStepsItWithTheFrameTime) {
    Place(0.0f, 85.0f, 0.0f);
    m_camera->Start();
    auto* root = new testsupport::EventRecorder;
    // The task gets only a plain pointer and the fixture keeps the camera, so the task tree is
    // deleted at the end while the camera still exists.
    root->AddChild(new TAcrCamManager(m_camera.get()));
    for (int32_t i = 0; i < 30; ++i) root->RunRoot(kFrame);
    // The first frame starts the task; each later one steps the camera.
    EXPECT_FLOAT_EQ(State().m_holdFrames, 31.0f);
    delete root;
}

// From 3 to -3 the plain difference is -6, but the short way crosses pi and is 6.2832 - 6 =
// +0.2832. The sign says which way to turn from the first angle.
TEST(CameraAngles, TheShortestTurnBetweenTwoAngles) {
    struct Case {
        float m_a, m_b, m_turn;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 1.0f}, Case{1.0f, 0.0f, -1.0f}, Case{3.0f, -3.0f, 6.2831855f - 6.0f},
                          Case{-3.0f, 3.0f, -(6.2831855f - 6.0f)}, Case{0.5f, 0.5f, 0.0f}}) {
        EXPECT_NEAR(ShortestAngleDelta(c.m_a, c.m_b), c.m_turn, 1e-5f) << c.m_a << " to " << c.m_b;
    }
}

TEST(CameraAngles, VectorsTurnByAMatrixAndBack) {
    const Matrix4 m = Matrix4::rotationY(0.7f) * Matrix4::rotationX(0.3f);
    float columns[16];
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 4; ++r) columns[c * 4 + r] = m.getElem(c, r);
    const float v[3] = {1.0f, 2.0f, 3.0f};
    float turned[3], back[3];
    RotateVector(turned, v, columns);
    const Vector3 expected = m.getUpper3x3() * Vector3(1.0f, 2.0f, 3.0f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], expected[i], 1e-5f);
    InverseRotateVector(back, turned, columns);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], v[i], 1e-5f);
}

TEST(CameraAngles, LookAnglesAreWrappedAndClamped) {
    struct Case {
        Vector3 m_from, m_to;
        float m_limit, m_pitch, m_yaw;
    };
    const Case cases[] = {
        {Vector3(0, 0, -1), Vector3(-1, 0, -1), 2.0f, 0.0f, kPi / 4.0f},
        {Vector3(0, 0, -1), Vector3(-1, 0, -1), 0.5f, 0.0f, 0.5f},
        {Vector3(0, 0, -1), Vector3(0, 1, -1), 2.0f, kPi / 4.0f, 0.0f},
        // Across the back: the short way round with 6.28.
        {Vector3(-0.1f, 0, 1), Vector3(0.1f, 0, 1), 2.0f, 0.0f, 6.28f - 2.0f * (kPi - std::atan(0.1f))},
    };
    for (const Case& c : cases) {
        const float from[3] = {c.m_from.getX(), c.m_from.getY(), c.m_from.getZ()};
        const float to[3] = {c.m_to.getX(), c.m_to.getY(), c.m_to.getZ()};
        float out[4];
        ClampedLookAngles(out, from, to, c.m_limit);
        EXPECT_NEAR(out[0], c.m_pitch, 1e-3f);
        // Yaw is positive towards -x. In the last case the plain difference is about -6.084, and
        // adding 6.28 gives 0.196. A true full turn would give 0.199, which is outside the
        // tolerance, so the rounded constant is part of what is tested.
        EXPECT_NEAR(out[1], c.m_yaw, 1e-3f);
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(out[3], 1.0f);
    }
}

TEST(CameraPlanes, AFarPlaneChangeRefreshesTheActors) {
    static int32_t s_refreshes = 0;
    // A static keeps its value when the test is repeated in one process, so it is reset on entry.
    // It is static so that the hook can reach it without capturing anything.
    s_refreshes = 0;
    SetCameraPlanesChangedHook([] { ++s_refreshes; });
    Zodiv::PCameraPerspective camera;
    SetCameraFarPlane(&camera, 25000.0f);
    EXPECT_FLOAT_EQ(camera.m_farPlane, 25000.0f);
    EXPECT_EQ(s_refreshes, 1);
    // A null camera is ignored altogether: nothing is written and the hook is not called.
    SetCameraFarPlane(nullptr, 1.0f);
    EXPECT_EQ(s_refreshes, 1);
    // Clearing the hook keeps it from firing in later tests, and the call after it shows that the
    // plane is still set when there is no hook.
    SetCameraPlanesChangedHook(nullptr);
    SetCameraFarPlane(&camera, 30000.0f);
    EXPECT_FLOAT_EQ(camera.m_farPlane, 30000.0f);
}

}  // namespace
