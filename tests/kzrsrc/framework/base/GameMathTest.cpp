/*
 * Pins the results of the angle, vector and frame-window helpers with literal inputs, edge cases
 * included. The tests share nothing but the constant kNaN, so they can run in any order. Computed
 * angles are compared with a tolerance, while components that are copied or replaced by a fallback
 * must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameMath.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(GameMath, GravityIsTheGamesOwn) {
    EXPECT_EQ(GetGravity(), -2572.5f);
}

TEST(GameMath, WrapAngleUsesTheFixedConstants) {
    struct Case {
        float x, expected;
    } cases[] = {
        {3.2f, 3.2f - 6.28f},
        {3.1f, 3.1f},
        {-3.2f, -3.2f + 6.28f},
        {-3.1f, -3.1f},
        {0.0f, 0.0f},
        {10.0f, 10.0f - 2 * 6.28f},
        {-10.0f, -10.0f + 2 * 6.28f},
        {3.14f, 3.14f - 6.28f},  // the half turn itself goes to the other side
    };
    // The tolerance is tight enough to tell 6.28 from a true full turn: 3.2 must give -3.08, while
    // 2 pi would give about -3.0832.
    for (const Case& c : cases) EXPECT_NEAR(WrapAngle(c.x), c.expected, 1e-5f) << c.x;
}

TEST(GameMath, AngleDiffAndLerpTakeTheShortWay) {
    // First minus second, then wrapped: 3 - (-3) = 6, and 6 - 6.28 = -0.28.
    EXPECT_NEAR(AngleDiff(3.0f, -3.0f), -0.28f, 1e-5f);
    EXPECT_NEAR(AngleDiff(-3.0f, 3.0f), 0.28f, 1e-5f);
    EXPECT_NEAR(AngleDiff(1.0f, 0.5f), 0.5f, 1e-6f);

    // The factor weighs the first angle: -3 + 0.25 * -0.28 = -3.07. At 0 the result is the second
    // angle, at 1 the first.
    EXPECT_NEAR(AngleLerp(3.0f, -3.0f, 0.25f), -3.07f, 1e-5f);
    EXPECT_NEAR(AngleLerp(1.0f, 0.0f, 0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(AngleLerp(1.0f, -1.0f, 0.0f), -1.0f, 1e-5f);
    EXPECT_NEAR(AngleLerp(1.0f, -1.0f, 1.0f), 1.0f, 1e-5f);
}

TEST(GameMath, NormalisingValidAndZeroVectors) {
    float v[3] = {3.0f, 0.0f, 4.0f};
    float out[3];
    EXPECT_TRUE(NormalizeVector(out, v));
    EXPECT_FLOAT_EQ(out[0], 0.6f);
    EXPECT_FLOAT_EQ(out[2], 0.8f);

    float zero[4] = {0.0f, 0.0f, 0.0f, 7.0f};
    EXPECT_FALSE(NormalizeVector(out, zero));

    float in[3] = {0.0f, 0.0f, 0.0f};
    // A return of 1 means the vector had no direction and became (0, 0, 1); 0 means it was
    // normalised. NormalizeVector reports the other way round, true for success.
    EXPECT_EQ(NormalizeInPlace(in), 1);
    EXPECT_EQ(in[0], 0.0f);
    EXPECT_EQ(in[1], 0.0f);
    EXPECT_EQ(in[2], 1.0f);
    float good[3] = {0.0f, 2.0f, 0.0f};
    EXPECT_EQ(NormalizeInPlace(good), 0);
    EXPECT_FLOAT_EQ(good[1], 1.0f);

    float copy[4];
    EXPECT_EQ(CopyNormalized(copy, zero), 1);
    EXPECT_EQ(copy[2], 1.0f);
    EXPECT_EQ(copy[3], 7.0f) << "the fourth float is copied as it is";

    float dir[4] = {0.0f, 0.0f, 2.0f, 5.0f};
    EXPECT_EQ(NormalizeDirection4(dir), 0);
    EXPECT_FLOAT_EQ(dir[2], 1.0f);
    EXPECT_EQ(dir[3], 5.0f);
    // A NaN in the fourth float alone is enough to replace all four with (0, 0, 1, 0), though the
    // first three already have unit length.
    float badW[4] = {1.0f, 0.0f, 0.0f, kNaN};
    EXPECT_EQ(NormalizeDirection4(badW), 1);
    EXPECT_EQ(badW[0], 0.0f);
    EXPECT_EQ(badW[2], 1.0f);
    EXPECT_EQ(badW[3], 0.0f);
}

TEST(GameMath, VectorValidity) {
    float ok[4] = {1.0f, 2.0f, 3.0f, kNaN};
    EXPECT_TRUE(IsVectorValid(ok));
    EXPECT_FALSE(IsVector4Valid(ok));
    ok[3] = 0.0f;
    EXPECT_TRUE(IsVector4Valid(ok));
    for (int i = 0; i < 3; ++i) {
        float bad[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bad[i] = kNaN;
        EXPECT_FALSE(IsVectorValid(bad)) << i;
        EXPECT_FALSE(IsVector4Valid(bad)) << i;
    }
}

TEST(GameMath, FrameWindows) {
    EXPECT_TRUE(IsFrameInRange(5.0f, 5.0f, 8.0f));
    EXPECT_TRUE(IsFrameInRange(7.9f, 5.0f, 8.0f));
    EXPECT_FALSE(IsFrameInRange(8.0f, 5.0f, 8.0f));
    EXPECT_FALSE(IsFrameInRange(4.9f, 5.0f, 8.0f));
    EXPECT_FALSE(IsFrameInRange(kNaN, 5.0f, 8.0f));

    // Stopping exactly on the start does not count when moving forward (1 to 5), but does when the
    // frame went backward from inside the window (6 to 5).
    struct Case {
        float previous, now, start, end;
        bool expected;
    } cases[] = {
        {4, 6, 5, 8, true},    // runs into the window
        {9, 10, 5, 8, false},  // already past it
        {1, 5, 5, 8, false},   // stops where it starts
        {7, 9, 5, 8, true},    // leaves it
        {2, 4, 5, 8, false},   // not yet there
        {6, 5, 5, 8, true},    // looped back onto the start
        {9, 5, 5, 8, false},   // looped from beyond the end
        {6, 6, 5, 8, true},    // stood still inside
        {8, 9, 8, 8, true},    // empty window at the frame just left
        {7, 9, 8, 8, true},   {9, 10, 8, 8, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFrameSpanInRange(c.previous, c.now, c.start, c.end), c.expected)
            << c.previous << " " << c.now << " " << c.start << " " << c.end;
    }
}

}  // namespace
