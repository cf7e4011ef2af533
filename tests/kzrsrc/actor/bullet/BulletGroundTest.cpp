// Bullet programs over the sample field: ground following (down a step and
// a slope, up from under the plateau, nothing beyond its edge, the follow
// motion's deeper probe) and what a motion does when its segment test meets
// a surface of its launch row's kinds: end the motion, stop the bullet,
// bounce, or hold it a unit short while its length runs out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../SampleFieldStage.h"
#include "GroundProgram.h"
#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "FieldStageWriter.h"
#include "HierarchyObject.h"

namespace {

using namespace kzrtools;

constexpr float kGroundFrame = 1.0f / 60.0f;
constexpr float kGroundQuarter = 1.5707964f;

class BulletsOnSampleField : public SampleFieldTest {
protected:
    void SetUp() override {
        SampleFieldTest::SetUp();
        ResetBulletPools();
        SetBulletRayWorld(&world());
    }
    void TearDown() override {
        ResetBulletPools();
        SampleFieldTest::TearDown();
    }
    // Frames until the bullet has ended or the count is reached; the frames run.
    int32_t Run(CBullet* bullet, int32_t frames) {
        for (int32_t frame = 1; frame <= frames; ++frame) {
            UpdateBullets(kGroundFrame);
            if (!IsBulletActive(bullet)) return frame;
        }
        return frames;
    }
};

struct GroundCase {
    const char* m_name;
    const char* m_program;
    float m_start[3];
    float m_yaw;
    // Frame, and the height expected there (x, z follow from the speed).
    std::vector<std::pair<int32_t, float>> m_heights;
};

TEST_F(BulletsOnSampleField, GroundFollowingKeepsTheBulletOneAboveTheGroundBelowOrAbove) {
    const float slopeFoot = SAMPLE_FIELD_SLOPE[0], stepTop = SAMPLE_FIELD_STEP[4];
    const GroundCase cases[] = {
        // From the step's top (x -455 .. -405) down onto the plateau.
        {"chase off the step", "cmd chase 12=10.0 25=1", {-455.0f, 25.0f, 0.0f}, kGroundQuarter,
         {{1, stepTop + 1}, {5, stepTop + 1}, {6, 1.0f}, {9, 1.0f}}},
        // Down the slope from its top: (x - 200) / 2 above the foot.
        {"homing down the slope", "cmd homing 11=2000.0 12=20.0 25=1", {700.0f, 250.0f, 0.0f}, -kGroundQuarter,
         {{1, 201.0f}, {5, 201.0f}, {6, (580.0f - slopeFoot) / 2 + 1}, {10, (500.0f - slopeFoot) / 2 + 1},
          {20, (300.0f - slopeFoot) / 2 + 1}, {30, 1.0f}}},
        // Under the plateau and nothing within 100 below: up onto it.
        {"from below the plateau", "cmd chase 25=1", {-800.0f, -50.0f, -800.0f}, 0.0f, {{1, 1.0f}, {3, 1.0f}}},
        // Off the plateau's -z edge: neither probe finds ground, the height stays.
        {"beyond the edge", "cmd chase 12=10.0 25=1", {0.0f, 30.0f, -1030.0f}, 2 * kGroundQuarter, {{1, 30.0f}, {5, 30.0f}}},
        // Following is off: the height stays.
        {"without following", "cmd chase 12=10.0", {-455.0f, 25.0f, 0.0f}, kGroundQuarter, {{1, 25.0f}, {9, 25.0f}}},
        // The follow motion looks 1000 down; the others 100.
        {"follow reaches the lowland", "cmd follow 11=5.0 25=1", {0.0f, 300.0f, -1100.0f}, 0.0f,
         {{1, SAMPLE_FIELD_LOWLAND_Y + 1}}},
        {"homing does not", "cmd homing 11=100.0 12=1.0 25=1", {0.0f, 300.0f, -1100.0f}, 0.0f, {{1, 300.0f}}},
    };
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        const GroundProgram program(c.m_program, c.m_start, c.m_yaw, 0.0f, 0);
        CBullet* bullet = program.Fire();
        ASSERT_NE(bullet, nullptr);
        int32_t frame = 0;
        for (const auto& [at, height] : c.m_heights) {
            while (frame < at) {
                UpdateBullets(kGroundFrame);
                ++frame;
            }
            ASSERT_TRUE(IsBulletActive(bullet)) << "frame " << frame;
            EXPECT_NEAR(bullet->m_position[1], height, 0.05f) << "frame " << frame;
        }
        ResetBulletPools();
        SetBulletRayWorld(&world());
    }
}

TEST_F(BulletsOnSampleField, AStraightMoveThatMeetsAWallEndsAUnitShortWhenItsResponseSaysSo) {
    // 50 a frame from z 410 toward the wall's face at z 600.
    const float start[3] = {0.0f, 100.0f, 410.0f};
    const GroundProgram program(
        "cmd straight 0.0 0.0 1.0 11=1000.0 12=50.0 27=2\ncmd straight 1.0 0.0 0.0 11=20.0 12=10.0", start, 0.0f, 0.0f, 1);
    CBullet* bullet = program.Fire();
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 0; frame < 4; ++frame) UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[2], SAMPLE_FIELD_WALL_Z - 1.0f, 1e-3f);
    EXPECT_EQ(bullet->m_programCounter, 1);  // the second move runs
    UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[0], 10.0f, 1e-3f);
    EXPECT_NEAR(bullet->m_position[2], SAMPLE_FIELD_WALL_Z - 1.0f, 1e-3f);
}

// A straight move answers only the response that ends it (2); stopping the
// bullet (1) is for the falling and thrown moves, so it too keeps the move on.
TEST_F(BulletsOnSampleField, WithoutAnEndingResponseTheWallHoldsTheMoveUntilItsLengthRunsOut) {
    const float start[3] = {0.0f, 100.0f, 410.0f};
    for (const char* response : {"", " 27=1"}) {
        SCOPED_TRACE(response);
        const GroundProgram program(std::string("cmd straight 0.0 0.0 1.0 11=1000.0 12=50.0") + response, start, 0.0f,
                                    0.0f, 1);
        CBullet* bullet = program.Fire();
        ASSERT_NE(bullet, nullptr);
        for (int32_t frame = 1; frame <= 19; ++frame) {
            UpdateBullets(kGroundFrame);
            ASSERT_TRUE(IsBulletActive(bullet)) << frame;
            EXPECT_NEAR(bullet->m_position[2], std::fmin(410.0f + 50.0f * frame, SAMPLE_FIELD_WALL_Z - 1.0f), 1e-3f)
                << frame;
        }
        UpdateBullets(kGroundFrame);  // 1000 gone after 20 frames
        EXPECT_FALSE(IsBulletActive(bullet));
    }
}

TEST_F(BulletsOnSampleField, SurfacesOutsideTheLaunchRowsKindsArePassedThrough) {
    const float start[3] = {0.0f, 100.0f, 410.0f};
    for (int32_t surfaces : {0, 2}) {  // none; ground only
        const GroundProgram program("cmd straight 0.0 0.0 1.0 11=1000.0 12=50.0 27=2", start, 0.0f, 0.0f, surfaces);
        CBullet* bullet = program.Fire();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(Run(bullet, 6), 6) << surfaces;
        EXPECT_NEAR(bullet->m_position[2], 710.0f, 1e-3f) << surfaces;
        ResetBulletPools();
        SetBulletRayWorld(&world());
    }
}

// Falling from 30 with no speed of its own: 30 - (100 / 60) k (k - 1) / 2,
// below the ground (y 0) in frame 7.
TEST_F(BulletsOnSampleField, ABallisticBulletStopsOnTheGroundOrBouncesBackUpByItsFactor) {
    const float start[3] = {0.0f, 30.0f, 0.0f};
    {
        const GroundProgram stop("cmd ballistic 0.0 0.0 1.0 11=1000.0 12=5.0 27=1", start, 0.0f, 0.0f, 2);
        CBullet* bullet = stop.Fire();
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(Run(bullet, 20), 7);
        EXPECT_GT(bullet->m_position[1], 0.0f);
        EXPECT_LE(bullet->m_position[1], 1.0f);
        ResetBulletPools();
        SetBulletRayWorld(&world());
    }
    const GroundProgram bounce("cmd ballistic 0.0 0.0 1.0 11=1000.0 12=5.0 27=3 29=0.5", start, 0.0f, 0.0f, 2);
    CBullet* bullet = bounce.Fire();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(Run(bullet, 7), 7);
    ASSERT_TRUE(IsBulletActive(bullet));
    EXPECT_GT(bullet->m_position[1], 0.0f);
    EXPECT_LE(bullet->m_position[1], 1.0f);
    // It fell by 10 in frame 7 and its speed became -10 - 100 / 60: now up by half of that.
    const float landed = bullet->m_position[1];
    EXPECT_NEAR(bullet->m_verticalSpeed, 0.5f * (10.0f + 100.0f / 60.0f), 1e-3f);
    UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[1] - landed, 0.5f * (10.0f + 100.0f / 60.0f), 1e-3f);
}

// Falling straight down at 20, damped to 10 a frame; the ground ends the
// fall in frame 8 and the next move runs.
TEST_F(BulletsOnSampleField, AFallThatMeetsTheGroundEndsOrStopsTheBullet) {
    const float start[3] = {0.0f, 100.0f, 0.0f};
    const GroundProgram end("cmd fall 0.0 -1.0 0.0 12=20.0 27=2\ncmd straight 1.0 0.0 0.0 11=10.0 12=10.0", start, 0.0f,
                            kGroundQuarter, 2);
    CBullet* bullet = end.Fire();
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 0; frame < 7; ++frame) UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[1], 100.0f - 20.0f - 17.0f - 14.45f - 12.2825f - 10.440125f - 10.0f - 10.0f, 1e-2f);
    EXPECT_EQ(AcnCellInt(bullet->m_commandRow, 0), BULLET_CMD_FALL);
    UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[1], 1.0f, 1e-3f);
    EXPECT_EQ(AcnCellInt(bullet->m_commandRow, 0), BULLET_CMD_STRAIGHT);
    UpdateBullets(kGroundFrame);
    EXPECT_NEAR(bullet->m_position[0], 10.0f, 1e-3f);
    ResetBulletPools();
    SetBulletRayWorld(&world());

    const GroundProgram stop("cmd fall 0.0 -1.0 0.0 12=20.0 27=1\ncmd straight 1.0 0.0 0.0 11=10.0 12=10.0", start, 0.0f,
                             kGroundQuarter, 2);
    bullet = stop.Fire();
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(Run(bullet, 20), 8);
}

}  // namespace
