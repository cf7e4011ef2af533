// Closest points of segments and the capsule test built on them.
#include <gtest/gtest.h>

#include "SegmentTests.h"

namespace {

using Vectormath::Aos::Vector4;

// Checks the closest-point functions on segments and the capsule test with cases that can be
// worked out by hand. Points are compared through this helper, which allows a small error in x, y
// and z but wants w to be exactly 1, whatever w the query point had.
void ExpectPoint(const Vector4& actual, const Vector4& expected) {
    EXPECT_NEAR(actual.getX(), expected.getX(), 1e-5f);
    EXPECT_NEAR(actual.getY(), expected.getY(), 1e-5f);
    EXPECT_NEAR(actual.getZ(), expected.getZ(), 1e-5f);
    EXPECT_EQ(actual.getW(), 1.0f);
}

TEST(SegmentTests, TheClosestPointOfASegment) {
    const Vector4 a(0, 0, 0, 1), b(10, 0, 0, 1);
    struct Row {
        Vector4 point, expected;
    };
    // The first and last points project outside the segment, at -5 and 12, and are clamped to its
    // ends; the middle one lands inside at 4.
    const Row rows[] = {{Vector4(-5, 3, 0, 1), Vector4(0, 0, 0, 1)},
                        {Vector4(4, 3, -2, 1), Vector4(4, 0, 0, 1)},
                        {Vector4(12, 0, 7, 0), Vector4(10, 0, 0, 1)}};
    for (const Row& row : rows) {
        Vector4 out;
        ClosestPointOnSegment(out, a, b, row.point);
        ExpectPoint(out, row.expected);
    }
    Vector4 out;
    // A segment of no length has no direction to project on, and must still answer with its one
    // point.
    ClosestPointOnSegment(out, a, a, Vector4(3, 3, 3, 1));
    ExpectPoint(out, a);
}

TEST(SegmentTests, TheClosestPointsOfTwoSegments) {
    struct Row {
        const char* what;
        Vector4 a0, a1, b0, b1;
        Vector4 pa, pb;
        float s, t, distance;
    };
    // Parallel segments have many closest pairs. These overlap from x 2 to 4, and the expected
    // pair is the one at b's start: s = 2 / 4 = 0.5, t = 0. For a point given as a segment, s is
    // 0.
    const Row rows[] = {
        {"crossing at different heights", Vector4(-1, 0, 0, 1), Vector4(1, 0, 0, 1), Vector4(0, 2, -1, 1),
         Vector4(0, 2, 1, 1), Vector4(0, 0, 0, 1), Vector4(0, 2, 0, 1), 0.5f, 0.5f, 2.0f},
        {"past the ends", Vector4(0, 0, 0, 1), Vector4(1, 0, 0, 1), Vector4(3, 0, 1, 1), Vector4(3, 0, 5, 1),
         Vector4(1, 0, 0, 1), Vector4(3, 0, 1, 1), 1.0f, 0.0f, std::sqrt(5.0f)},
        {"parallel", Vector4(0, 0, 0, 1), Vector4(4, 0, 0, 1), Vector4(2, 3, 0, 1), Vector4(6, 3, 0, 1),
         Vector4(2, 0, 0, 1), Vector4(2, 3, 0, 1), 0.5f, 0.0f, 3.0f},
        {"a point and a segment", Vector4(2, 5, 0, 1), Vector4(2, 5, 0, 1), Vector4(0, 0, 0, 1),
         Vector4(4, 0, 0, 1), Vector4(2, 5, 0, 1), Vector4(2, 0, 0, 1), 0.0f, 0.5f, 5.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Vector4 pa, pb;
        // No expected result is -1, so an output left unwritten fails.
        float s = -1, t = -1, distance = -1;
        EXPECT_NEAR(SegmentClosestPoints(row.a0, row.a1, row.b0, row.b1, &pa, &pb, &s, &t, &distance), row.distance,
                    1e-5f);
        ExpectPoint(pa, row.pa);
        ExpectPoint(pb, row.pb);
        EXPECT_NEAR(s, row.s, 1e-5f);
        EXPECT_NEAR(t, row.t, 1e-5f);
        EXPECT_NEAR(distance, row.distance, 1e-5f);
    }
}

TEST(SegmentTests, CapsulesMeetWhenTheirSegmentsAreWithinBothRadii) {
    const CCapsule upright{Vector4(0, 0, 0, 1), Vector4(0, 10, 0, 1), 1.0f};
    struct Row {
        float x, radius;
        bool meets;
    };
    // Touching counts as meeting: 2.5 equals 1 + 1.5, while radii of 1 and 1 fall short of it.
    const Row rows[] = {{2.5f, 1.5f, true}, {2.5f, 1.0f, false}, {1.0f, 0.0f, true}, {0.0f, 0.5f, true}};
    for (const Row& row : rows) {
        // Lying along z at height 5, it passes the upright axis between the ends of both, so the
        // distance is just x.
        const CCapsule lying{Vector4(row.x, 5, -3, 1), Vector4(row.x, 5, 3, 1), row.radius};
        float distance = -1;
        EXPECT_EQ(CapsuleDistanceTest(upright, lying, nullptr, nullptr, nullptr, nullptr, &distance), row.meets)
            << row.x << " " << row.radius;
        EXPECT_NEAR(distance, row.x, 1e-5f);
    }
    EXPECT_TRUE(CapsuleDistanceTest(upright, upright));
}

}  // namespace
