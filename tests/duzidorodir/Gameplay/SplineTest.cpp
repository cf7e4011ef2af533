// Splines: segment counts, phantom end points, zero tangents, lengths, the
// distance lookup with and without its table, upright and free frames
// against hand-computed matrices, and splines written by the gameplay writer
// (with the table it measures) loaded in both byte orders and asked from Lua.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Gameplay/ZodivSpline.h"
#include "GameplayTestSupport.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

void SetPoints(PSpline& spline, std::initializer_list<Vector3> points, bool loop = false) {
    ASSERT_EQ(spline.m_controlPoints.resize(uint32_t(points.size())), PE_NOERR);
    uint32_t i = 0;
    for (const Vector3& p : points) spline.m_controlPoints[i++] = p;
    spline.m_isLoop = loop;
}

void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.getX(), x, 1e-5f) << what;
    EXPECT_NEAR(v.getY(), y, 1e-5f) << what;
    EXPECT_NEAR(v.getZ(), z, 1e-5f) << what;
}

void ExpectMatrix(const Matrix4& m, const float (&columns)[16], const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(m.getElem(c, r), columns[4 * c + r], 1e-5f) << what << " " << c << r;
}

using Spline = GameplayTest;

TEST_F(Spline, CountsSegmentsFromItsPoints) {
    struct Case {
        uint32_t points;
        bool loop;
        uint32_t segments;
    };
    const Case cases[] = {{0, false, 0}, {0, true, 0}, {1, false, 0}, {1, true, 0},
                          {2, false, 1}, {2, true, 2}, {4, false, 3}, {4, true, 4}};
    for (const Case& c : cases) {
        PSpline spline;
        ASSERT_EQ(spline.m_controlPoints.resize(c.points), PE_NOERR);
        for (uint32_t i = 0; i < c.points; ++i) spline.m_controlPoints[i] = Vector3(float(i), 0.0f, 0.0f);
        spline.m_isLoop = c.loop;
        EXPECT_EQ(spline.getSegmentCount(), c.segments) << c.points << " " << c.loop;
        EXPECT_EQ(spline.getControlPointCount(), c.points);
        if (c.points < 2) {
            EXPECT_EQ(spline.lengthOfSegment(0), 0.0f);
            EXPECT_EQ(spline.approxLength(), 0.0f);
        }
    }
}

TEST_F(Spline, MirrorsPhantomPointsPastOpenEndsAndWrapsLoops) {
    PSpline open;
    SetPoints(open, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 2, 0), Vector3(3, 2, 0)});
    struct Case {
        int32_t index;
        Vector3 open, looped;
    };
    const Case cases[] = {{-1, Vector3(-1, 0, 0), Vector3(3, 2, 0)}, {0, Vector3(0, 0, 0), Vector3(0, 0, 0)},
                          {3, Vector3(3, 2, 0), Vector3(3, 2, 0)},   {4, Vector3(5, 2, 0), Vector3(0, 0, 0)},
                          {9, Vector3(5, 2, 0), Vector3(1, 0, 0)},   {-5, Vector3(-1, 0, 0), Vector3(3, 2, 0)}};
    PSpline looped = open;
    looped.m_isLoop = true;
    for (const Case& c : cases) {
        const std::string what = "index " + std::to_string(c.index);
        ExpectVector(open.getControlPoint(c.index), c.open.getX(), c.open.getY(), c.open.getZ(), what.c_str());
        ExpectVector(looped.getControlPoint(c.index), c.looped.getX(), c.looped.getY(), c.looped.getZ(),
                     what.c_str());
    }
    // Segment 0 of the open curve leaves along the phantom's chord: its tangent
    // at the start is (P1 - (2 P0 - P1)) / 2, unit length.
    ExpectVector(open.getTangent(0), 1, 0, 0, "first tangent");
    // The looped curve's last segment runs from the last point back to the first.
    ExpectVector(looped.getSegmentPoint(3, 0.0f), 3, 2, 0, "last segment start");
    ExpectVector(looped.getSegmentPoint(3, 1.0f), 0, 0, 0, "last segment end");
}

TEST_F(Spline, CoincidentNeighboursGiveAZeroTangentAndTensionOneStraightSegments) {
    PSpline spline;
    SetPoints(spline, {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 0)});
    ExpectVector(spline.getTangent(1), 0, 0, 0, "zero tangent");
    const Vector3 middle = spline.getSegmentPoint(0, 0.5f);
    EXPECT_TRUE(std::isfinite(middle.getX()));

    spline.m_tension = 1.0f;  // tangents vanish: straight, easing in and out
    SetPoints(spline, {Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(4, 4, 0)});
    ExpectVector(spline.getSegmentPoint(0, 0.5f), 2, 0, 0, "straight middle");
    ExpectVector(spline.getSegmentPoint(0, 0.25f), 4 * (-2 * 0.015625f + 3 * 0.0625f), 0, 0, "eased");
}

TEST_F(Spline, LengthsAreThreeChordsPerSegmentWhileTheStoredLengthStaysUnset) {
    PSpline spline;
    // A straight line with equal spacing runs at constant speed: the chords are exact.
    SetPoints(spline, {Vector3(0, 0, 0), Vector3(3, 4, 0), Vector3(6, 8, 0)});
    EXPECT_NEAR(spline.lengthOfSegment(0), 5.0f, 1e-5f);
    EXPECT_NEAR(spline.approxLength(), 10.0f, 1e-5f);
    EXPECT_EQ(spline.getLength(), 0.0f);
    // A bend: the three chords through the curve's thirds, by hand.
    SetPoints(spline, {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0)});
    const Vector3 a = spline.getControlPoint(0), b = spline.getSegmentPoint(0, 0.33333334f),
                  c = spline.getSegmentPoint(0, 0.6666667f), d = spline.getControlPoint(1);
    const float chords = length(b - a) + length(c - b) + length(d - c);
    EXPECT_FLOAT_EQ(spline.lengthOfSegment(0), chords);
    EXPECT_FLOAT_EQ(spline.approxLength(), spline.lengthOfSegment(0) + spline.lengthOfSegment(1));
}

// Segment indices at the ends of the 32-bit range (a script's, a loaded
// table's) fetch their neighbours without overflowing: an open curve gives
// its phantom points, a looped one wraps as unsigned.
TEST_F(Spline, SegmentIndicesAtTheEndsOfTheirRangeStayOnTheCurve) {
    PSpline open, looped;
    SetPoints(open, {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0)});
    SetPoints(looped, {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0)});
    looped.m_isLoop = true;
    struct Case {
        uint32_t segment;
        Vector3 openMiddle;  // past either end every fetch is one phantom point
        float openLength;
        Vector3 loopStart, loopEnd;
    };
    const Case cases[] = {
        // 2^31 - 1: past the end; looped, index 1 of 3
        {0x7FFFFFFFu, Vector3(2, 4, 0), 0.0f, Vector3(2, 0, 0), Vector3(2, 2, 0)},
        // 2^31, negative as a signed index: before the start; looped, index 2 of 3
        {0x80000000u, Vector3(-2, 0, 0), 0.0f, Vector3(2, 2, 0), Vector3(0, 0, 0)},
        // -1: from the phantom start to the first point; looped, from the last point
        {0xFFFFFFFFu, Vector3(-1, 0, 0), 2.0f, Vector3(2, 2, 0), Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const std::string what = "segment " + std::to_string(c.segment);
        const int32_t segment = int32_t(c.segment);
        EXPECT_NEAR(open.lengthOfSegment(c.segment), c.openLength, 1e-5f) << what;
        ExpectVector(open.getSegmentPoint(segment, 0.5f), c.openMiddle.getX(), c.openMiddle.getY(),
                     c.openMiddle.getZ(), what.c_str());
        ExpectVector(looped.getSegmentPoint(segment, 0.0f), c.loopStart.getX(), c.loopStart.getY(), c.loopStart.getZ(),
                     what.c_str());
        ExpectVector(looped.getSegmentPoint(segment, 1.0f), c.loopEnd.getX(), c.loopEnd.getY(), c.loopEnd.getZ(),
                     what.c_str());
    }
    // From a loaded table: the sample's segment is taken as it is.
    ASSERT_EQ(open.m_distanceTable.resize(1), PE_NOERR);
    open.m_distanceTable[0] = PSplineDistanceSample();
    open.m_distanceTable[0].m_segmentIndex = 0x80000000u;
    open.m_totalLength = 1.0f;
    Matrix4 frame = Matrix4::identity();
    open.getSplinePoint(0.5f, frame);
    ExpectVector(frame.getCol3().getXYZ(), -2, 0, 0, "table");
    setGlobal("s", &open);
    EXPECT_EQ(eval("return s:lengthOfSegment(2147483648) .. ' ' .. s:lengthOfSegment(2147483647)"), "0 0");
}

// A straight rising line P = (0,0,0), (2,2,0), (4,4,0) placed one up: every
// segment point is P(i) + t (P(i+1) - P(i)), the direction (1, 1, 0) / sqrt 2.
// Two samples by hand: segment 0 and 1 at t = 0, both unrotated.
struct Rising {
    PWorldMatrix m_world;
    PSpline m_spline;
    Rising() {
        SetPoints(m_spline, {Vector3(0, 0, 0), Vector3(2, 2, 0), Vector3(4, 4, 0)});
        m_world.setMatrix(Matrix4::translation(Vector3(0, 1, 0)));
        m_spline.m_localToWorldMatrix = &m_world;
        m_spline.m_totalLength = 4.0f * std::sqrt(2.0f);
        EXPECT_EQ(m_spline.m_distanceTable.resize(2), PE_NOERR);
        m_spline.m_distanceTable[0] = PSplineDistanceSample();
        m_spline.m_distanceTable[1] = PSplineDistanceSample();
        m_spline.m_distanceTable[1].m_segmentIndex = 1;
    }
};

TEST_F(Spline, UprightAndFreeFramesMatchHandComputedMatrices) {
    Rising rising;
    const float a = 1.0f / std::sqrt(2.0f);
    Matrix4 frame = Matrix4::identity();
    // Half way between the samples: (1, 1, 0), then one up.
    rising.m_spline.getSplinePointAndRotation(std::sqrt(2.0f), frame, true);
    const float upright[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 0, 1};
    ExpectMatrix(frame, upright, "upright");
    // Free: the rotation's x axis (1, 0, 0) against T = (a, a, 0):
    // Y = norm(T x r) = (0, 0, -1), X = Y x T = (a, -a, 0), Z = T.
    rising.m_spline.getSplinePointAndRotation(std::sqrt(2.0f), frame, false);
    const float free[16] = {a, -a, 0, 0, 0, 0, -1, 0, a, a, 0, 0, 1, 2, 0, 1};
    ExpectMatrix(frame, free, "free");
    // Past the end the last sample answers; before the start the first.
    rising.m_spline.getSplinePointAndRotation(100.0f, frame, true);
    ExpectVector(frame.getCol3().getXYZ(), 2, 3, 0, "past the end");
    rising.m_spline.getSplinePointAndRotation(-3.0f, frame, true);
    ExpectVector(frame.getCol3().getXYZ(), 0, 1, 0, "before the start");
}

TEST_F(Spline, UprightFramesStayLevelAndPointsLeaveTheRotationAlone) {
    Rising rising;
    // The frame interpolates its rotation: sample 1 turned a quarter about z.
    const float s = std::sqrt(0.5f);
    float* q = rising.m_spline.m_distanceTable[1].m_rotation;
    q[0] = 0, q[1] = 0, q[2] = s, q[3] = s;
    for (float d : {0.0f, 0.7f, 1.9f, 3.3f, 5.6f}) {
        Matrix4 frame;
        rising.m_spline.getSplinePointAndRotation(d, frame, true);
        ExpectVector(frame.getCol1().getXYZ(), 0, 1, 0, "up");
        EXPECT_NEAR(frame.getCol2().getY(), 0.0f, 1e-6f) << d;
        EXPECT_NEAR(length(frame.getCol2().getXYZ()), 1.0f, 1e-5f) << d;
    }
    Matrix4 m(Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12), Vector4(13, 14, 15, 16));
    rising.m_spline.getSplinePoint(std::sqrt(2.0f), m);
    const float point[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 0, 16};
    ExpectMatrix(m, point, "point");
}

TEST_F(Spline, WithoutATableEveryDistanceGivesTheFirstPointAndNoRotation) {
    Rising rising;
    ASSERT_EQ(rising.m_spline.m_distanceTable.resize(0), PE_NOERR);
    const float a = 1.0f / std::sqrt(2.0f);
    for (float d : {0.0f, 1.0f, 50.0f}) {
        Matrix4 m = Matrix4::identity();
        rising.m_spline.getSplinePoint(d, m);
        ExpectVector(m.getCol3().getXYZ(), 0, 1, 0, "point");
        // The identity rotation's x axis (1, 0, 0) with the start's direction.
        rising.m_spline.getSplinePointAndRotation(d, m, false);
        const float free[16] = {a, -a, 0, 0, 0, 0, -1, 0, a, a, 0, 0, 0, 1, 0, 1};
        ExpectMatrix(m, free, "free without table");
    }
}

TEST_F(Spline, ValueCopiesOwnTheirArrays) {
    Rising rising;
    PSpline copy(rising.m_spline);
    EXPECT_NE(copy.m_controlPoints.getData(), rising.m_spline.m_controlPoints.getData());
    EXPECT_NE(copy.m_distanceTable.getData(), rising.m_spline.m_distanceTable.getData());
    EXPECT_EQ(copy.m_distanceTable.getCount(), 2u);
    EXPECT_EQ(copy.getLength(), rising.m_spline.getLength());
    EXPECT_EQ(copy.m_localToWorldMatrix, &rising.m_world);
}

using SplineCluster = GameplayClusterTest;

TEST_P(SplineCluster, LoadsWithItsMeasuredTableAndAnswersScripts) {
    zodivtools::PSplineSource line;
    line.m_points = {Vector3(0, 0, 0), Vector3(3, 4, 0), Vector3(6, 8, 0), Vector3(9, 12, 0)};
    line.m_eulers = {Vector3(0, 1, 0), Vector3(0), Vector3(0), Vector3(0)};
    line.m_world = Matrix4::translation(Vector3(10, 0, 0));
    line.m_samples = 30;
    zodivtools::PSplineSource loop;
    loop.m_points = {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 2), Vector3(0, 0, 2)};
    loop.m_isLoop = true;
    loop.m_tension = 0.25f;
    zodivtools::PSplineSource bare;
    bare.m_points = {Vector3(1, 2, 3)};
    bare.m_samples = 0;
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteSplineCluster({line, loop, bare}, file, GetParam()), PE_NOERR);
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    uint32_t count = 0;
    PSpline* splines = FirstOf<PSpline>(*cluster, &count);
    ASSERT_NE(splines, nullptr);
    ASSERT_EQ(count, 3u);

    const PSpline& s = splines[0];
    EXPECT_EQ(s.getControlPointCount(), 4u);
    EXPECT_EQ(s.m_eulers.getCount(), 4u);
    EXPECT_EQ(s.m_eulers[0].getY(), 1.0f);
    EXPECT_NEAR(s.getLength(), 15.0f, 1e-3f);
    ASSERT_EQ(s.m_distanceTable.getCount(), 30u);
    // Equal distances: sample k at k x 15 / 30 along the line.
    for (uint32_t k = 0; k < 30; ++k) {
        const PSplineDistanceSample& sample = s.m_distanceTable[k];
        const Vector3 p = s.getSegmentPoint(int32_t(sample.m_segmentIndex), sample.m_t);
        EXPECT_NEAR(length(p), 0.5f * float(k), 1e-3f) << k;
    }
    EXPECT_TRUE(splines[1].getIsLooped());
    EXPECT_EQ(splines[1].m_tension, 0.25f);
    EXPECT_GT(splines[1].getLength(), 7.9f);
    EXPECT_EQ(splines[2].getLength(), 0.0f);
    EXPECT_EQ(splines[2].m_distanceTable.getCount(), 0u);

    setGlobal("line", &splines[0]);
    setGlobal("loop", &splines[1]);
    setGlobal("bare", &splines[2]);
    EXPECT_EQ(eval("return line:getSegmentCount() .. ' ' .. loop:getSegmentCount() .. ' ' .. bare:getSegmentCount()"),
              "3 4 0");
    EXPECT_EQ(eval("return string.format('%.3f %.3f', line:getLength(), line:approxLength())"), "15.000 15.000");
    EXPECT_EQ(eval("return string.format('%.3f', line:lengthOfSegment(1))"), "5.000");
    EXPECT_EQ(eval("return tostring(loop:getIsLooped()) .. ' ' .. line:getControlPointCount()"), "true 4");
    // The point half way along, written into the script's own matrix; the
    // rotation part kept.
    EXPECT_EQ(eval("local m = Matrix.Scale(2, 2, 2); line:getSplinePoint(7.5, m);"
                   "return string.format('%.2f %.2f %.2f %.0f %.0f', m[3].x, m[3].y, m[3].z, m[0].x, m[3].w)"),
              "14.50 6.00 0.00 2 1");
    EXPECT_EQ(eval("local m = Matrix.Scale(1, 1, 1); line:getSplinePointAndRotation(7.5, m, true);"
                   "return string.format('%.2f %.2f %.2f %.1f', m[1].y, m[2].x, m[2].z, m[3].y)"),
              "1.00 1.00 0.00 6.0");
    EXPECT_EQ(eval("return line:getLocalToWorldMatrix() ~= nil and bare:getLocalToWorldMatrix() ~= nil"), "true");
    // The curve's data is read-only to scripts; the table is not theirs at all.
    EXPECT_NE(eval("line.m_isLoop = true").find("is read only"), std::string::npos);
    EXPECT_NE(eval("return line.m_distanceTable").find("is hidden"), std::string::npos);
    EXPECT_EQ(eval("return line.m_tension"), "0");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SplineCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
