// Bullet programs without actors or ground: every motion kind, run by the
// bullets' frame update from command rows of the action-data text form,
// against the path its constants give; instant commands running through in
// the frame they are reached; commands that wait without motion; the spins;
// and the wobbling homing's speed ramp.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "HierarchyObject.h"
#include "win32/Win32Crt.h"

namespace {

constexpr float kMotionFrame = 1.0f / 60.0f;

// A bullet program (record key 1) and its launch row (record key 99, row 0)
// compiled from the text form and read through the action-data reader.
class MotionProgram {
public:
    MotionProgram(const std::string& program, const std::string& launch) {
        const std::string text = "chunk Bullet\nrecord shot 1\n" + program + "\nrecord launch 99\n" + launch + "\n";
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
        EXPECT_TRUE(m_data.Load(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
    }
    const uint8_t* Record() const { return AcnGetTableEntry(m_data.GetChunk(ACN_BULLET), 0); }
    const uint8_t* LaunchRow() const { return AcnGetRecordRow(AcnGetTableEntry(m_data.GetChunk(ACN_BULLET), 1), 0); }

private:
    std::vector<uint8_t> m_bytes;
    CAcnManager m_data;
};

// A launch row placing the bullet at the point, unturned, in world space.
std::string LaunchAt(float x, float y, float z) {
    return "row bullet 1=1 2=0 4=" + std::to_string(x) + " 5=" + std::to_string(y) + " 6=" + std::to_string(z);
}

struct MotionPoint {
    int32_t m_frame;
    float m_at[3];
};

struct MotionCase {
    const char* m_name;
    const char* m_program;
    float m_start[3];
    int32_t m_frames;
    // The frame in whose update the program ended; 0: still flying.
    int32_t m_endFrame;
    std::vector<MotionPoint> m_path;
};

// Rises by its vertical speed, which falls by 100 a second.
std::vector<MotionPoint> BallisticPath() {
    std::vector<MotionPoint> path;
    for (int32_t k = 1; k <= 10; ++k) {
        const float y = 20.0f * k - (100.0f / 60.0f) * k * (k - 1) * 0.5f;
        path.push_back({k, {0.0f, y, std::fmin(10.0f * k, 100.0f)}});
    }
    return path;
}

// Damped by 0.85 a frame, never below 10 a frame.
std::vector<MotionPoint> FallPath() {
    std::vector<MotionPoint> path;
    float z = 0.0f, speed = 20.0f;
    for (int32_t k = 1; k <= 9; ++k) {
        if (speed < 10.0f) speed = 10.0f;
        z += speed;
        speed *= 0.85f;
        path.push_back({k, {0.0f, 0.0f, z}});
    }
    return path;
}

// Up to 200 over the line from (0, 0, 300) to (0, 0, 600) (the launch
// offset), 2.5 frames of the arc's clock a frame; it ends 3000 below.
std::vector<MotionPoint> ArcPath() {
    const float duration = std::sqrt(300.0f * 300.0f + 200.0f * 200.0f) * 0.05f + 10.0f;
    std::vector<MotionPoint> path;
    for (int32_t k : {1, 10, 20, 28, 40, 50}) {
        const float g = 2.5f * k / duration;
        path.push_back({k, {0.0f, -200.0f * g * g + 200.0f * g, 300.0f + 300.0f * g}});
    }
    return path;
}

// Speed 20 (10 + 10), turning from -90 to +90 degrees in steps of
// 90 x 2 / (30 x 20) x 20 = 6 degrees; it moves min(20, frames left).
std::vector<MotionPoint> SweepPath() {
    std::vector<MotionPoint> path;
    float x = 0.0f, z = 0.0f;
    for (int32_t k = 1; k <= 30; ++k) {
        const float angle = (-90.0f + 6.0f * (k - 1)) * 3.1415f / 180.0f;
        const float step = std::fmin(20.0f, 31.0f - k);
        x += std::sin(angle) * step;
        z += std::cos(angle) * step;
        path.push_back({k, {x, 0.0f, z}});
    }
    return path;
}

const std::vector<MotionCase>& MotionCases() {
    static const std::vector<MotionCase> cases = {
        {"straight, to its distance", "cmd straight 0.0 0.0 1.0 11=100.0 12=30.0", {0, 0, 0}, 6, 4,
         {{1, {0, 0, 30}}, {2, {0, 0, 60}}, {3, {0, 0, 90}}, {4, {0, 0, 100}}}},
        {"straight, open: never ends by distance", "cmd straight 1.0 0.0 0.0 12=5.0", {0, 10, 0}, 40, 0,
         {{1, {5, 10, 0}}, {20, {100, 10, 0}}, {40, {200, 10, 0}}}},
        {"two straights, one after the other",
         "cmd straight 0.0 0.0 1.0 11=20.0 12=10.0\ncmd straight 1.0 0.0 0.0 11=20.0 12=10.0", {0, 0, 0}, 5, 4,
         {{1, {0, 0, 10}}, {2, {0, 0, 20}}, {3, {10, 0, 20}}, {4, {20, 0, 20}}}},
        {"homing with nothing to aim at: straight on for its length", "cmd homing 11=50.0 12=20.0", {0, 0, 0}, 4, 3,
         {{1, {0, 0, 20}}, {2, {0, 0, 40}}, {3, {0, 0, 60}}}},
        {"ballistic: a parabola", "cmd ballistic 0.0 0.0 1.0 11=100.0 12=10.0 28=20.0", {0, 0, 0}, 12, 10,
         BallisticPath()},
        {"fall: damped, at least 10 a frame", "cmd fall 12=20.0", {0, 0, 0}, 9, 0, FallPath()},
        {"arc: up and down to the launch offset, ends 3000 below", "cmd arc 12=10.0 28=200.0", {0, 0, 300}, 52, 50,
         ArcPath()},
        {"sweep: turns from -limit to +limit", "cmd sweep 0.0 0.0 1.0 10=90.0 11=30.0 12=10.0", {0, 0, 0}, 32, 30,
         SweepPath()},
        {"chase with nothing to follow: straight on", "cmd chase 12=7.0", {0, 0, 0}, 10, 0,
         {{1, {0, 0, 7}}, {10, {0, 0, 70}}}},
        {"chase for a distance: overshoots its last step", "cmd chasefor 11=20.0 12=7.0", {0, 0, 0}, 4, 3,
         {{1, {0, 0, 7}}, {2, {0, 0, 14}}, {3, {0, 0, 21}}}},
        {"follow: stays for its frames", "cmd follow 11=10.0", {5, 6, 7}, 12, 11, {{1, {5, 6, 7}}, {11, {5, 6, 7}}}},
        {"turning homing: speeds up until the aim is nearer than a step",
         "cmd turn 0.0 0.0 1.0 11=10.0 12=30.0", {0, 0, 0}, 3, 2, {{1, {0, 0, 1}}, {2, {0, 0, 2}}}},
        {"ride without sub-bullets: done at once", "cmd ride\ncmd straight 0.0 0.0 1.0 11=10.0 12=10.0", {0, 0, 0}, 3, 2,
         {{1, {0, 0, 0}}, {2, {0, 0, 10}}}},
        {"a command without motion waits", "cmd 40", {1, 2, 3}, 30, 0, {{30, {1, 2, 3}}}},
        {"instant commands pass on in the frame they are reached",
         "cmd nop\ncmd 0\ncmd nop\ncmd straight 0.0 0.0 1.0 11=10.0 12=10.0", {0, 0, 0}, 2, 1, {{1, {0, 0, 10}}}},
    };
    return cases;
}

class BulletMotions : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        ResetBulletPools();
        platform::win32::srand(11);
    }
    void TearDown() override { ResetBulletPools(); }
};

TEST_P(BulletMotions, FollowTheirPath) {
    const MotionCase& c = MotionCases()[GetParam()];
    SCOPED_TRACE(c.m_name);
    const MotionProgram program(c.m_program, LaunchAt(c.m_start[0], c.m_start[1], c.m_start[2]));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    size_t next = 0;
    for (int32_t frame = 1; frame <= c.m_frames; ++frame) {
        UpdateBullets(kMotionFrame);
        const bool flying = c.m_endFrame == 0 || frame < c.m_endFrame;
        ASSERT_EQ(IsBulletActive(bullet), flying) << "frame " << frame;
        while (next < c.m_path.size() && c.m_path[next].m_frame == frame) {
            const float* at = c.m_path[next].m_at;
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_NEAR(bullet->m_position[i], at[i], 0.02f + std::fabs(at[i]) * 1.0e-4f) << "frame " << frame << " axis " << i;
            ++next;
        }
    }
    EXPECT_EQ(next, c.m_path.size());
}

std::string MotionCaseName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name;
    bool upper = true;
    for (const char* c = MotionCases()[info.param].m_name; *c != '\0' && *c != ':' && *c != ','; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BulletMotions, ::testing::Range(size_t{0}, MotionCases().size()), MotionCaseName);

using BulletPrograms = BulletMotions;

TEST_F(BulletPrograms, AnInstantFirstCommandRunsThroughToTheFirstWaitingOneWhenFired) {
    const MotionProgram program("cmd nop\ncmd clearattack\ncmd nop\ncmd straight 0.0 0.0 1.0 12=1.0\ncmd nop",
                                LaunchAt(0, 0, 0));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(bullet->m_commandCount, 5);
    EXPECT_EQ(bullet->m_programCounter, 3);
    EXPECT_EQ(AcnCellInt(bullet->m_commandRow, 0), BULLET_CMD_STRAIGHT);
    // An outside advance moves it on; the last command is instant and ends it.
    EXPECT_FALSE(AdvanceBullet(bullet, bullet->m_launchKind, bullet->m_launcher, nullptr, nullptr));
    EXPECT_FALSE(bullet->IsAlive());
    EXPECT_TRUE(AdvanceBullet(bullet, bullet->m_launchKind, bullet->m_launcher, nullptr, nullptr));
}

TEST_F(BulletPrograms, AProgramOfInstantCommandsOnlyEndsBeforeItsFirstFrame) {
    const MotionProgram program("cmd nop\ncmd nop", LaunchAt(0, 0, 0));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    EXPECT_FALSE(bullet->IsAlive());
    UpdateBullets(kMotionFrame);
    EXPECT_FALSE(IsBulletActive(bullet));
    EXPECT_EQ(GetBulletPools().m_activeBullets.m_head, nullptr);
}

TEST_F(BulletPrograms, MotionsSpinTheBulletByTheirRates) {
    const MotionProgram program("cmd straight 0.0 0.0 1.0 12=1.0 22=0.5 23=0.25 24=-1.0", LaunchAt(0, 0, 0));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 0; frame < 4; ++frame) UpdateBullets(kMotionFrame);
    EXPECT_NEAR(bullet->m_spin[0], 2.0f, 1e-5f);
    EXPECT_NEAR(bullet->m_spin[1], 1.0f, 1e-5f);
    EXPECT_NEAR(bullet->m_spin[2], -4.0f, 1e-5f);
    // A straight motion draws the bullet along its flight.
    EXPECT_EQ(bullet->m_useBasis, 1);
    EXPECT_NEAR(bullet->m_basis[8], 1.0f, 1e-6f);
}

// The basis of a moving bullet is built after its step, in one pass at the
// end of the update; a matrix asked for before that reads it as built.
TEST_F(BulletPrograms, AStepsBasisReadsAsBuiltBeforeTheUpdateEnds) {
    const MotionProgram program("cmd ballistic 0.0 0.0 1.0 11=100.0 12=10.0 28=20.0",
                                LaunchAt(0, 0, 0) + " 10=1.0 11=1.0 12=1.0");  // unit scale
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    for (int32_t frame = 1; frame <= 3; ++frame) {
        const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
        bullet->Update(kMotionFrame, nullptr);
        const float move[3] = {bullet->m_position[0] - from[0], bullet->m_position[1] - from[1],
                               bullet->m_position[2] - from[2]};
        const float length = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
        ASSERT_GT(length, 0.0f);
        float world[16];
        bullet->GetMatrix(world, nullptr);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_NEAR(world[8 + i], move[i] / length, 1e-5f) << "frame " << frame << ": z axis along the move";
        EXPECT_EQ(bullet->m_useBasis, 1);
    }
    // A bullet that ends while its basis waits leaves nothing for the pass.
    {
        CBullet local;
        local.DeferBasis(bullet->m_direction);
    }
    UpdateBullets(kMotionFrame);
    EXPECT_NEAR(bullet->m_basis[8] * bullet->m_basis[8] + bullet->m_basis[7] * bullet->m_basis[7] +
                    bullet->m_basis[6] * bullet->m_basis[6],
                1.0f, 1e-5f);
}

TEST_F(BulletPrograms, FallSpinsHalfARadianAFrameWrappedBySixPointTwoFour) {
    const MotionProgram program("cmd fall 12=20.0", LaunchAt(0, 0, 0));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    float expected = 0.0f;
    for (int32_t frame = 0; frame < 20; ++frame) {
        UpdateBullets(kMotionFrame);
        expected += 0.5f;
        if (expected >= 3.14f) expected -= 6.24f;
        ASSERT_NEAR(bullet->m_spinAngle, expected, 1e-4f) << frame;
    }
}

// The wobble's way depends on its random waves, its speed does not: 15 a
// frame, ramping to 50 over 60 frames by the cube, at most what is left.
TEST_F(BulletPrograms, WobbleRampsItsSpeedAndEndsAtItsLength) {
    const MotionProgram program("cmd wobble 11=2000.0", LaunchAt(0, 0, 0));
    CBullet* bullet = FireBullet(nullptr, nullptr, program.Record(), program.LaunchRow(), 0.0f);
    ASSERT_NE(bullet, nullptr);
    EXPECT_GE(bullet->m_wobble.m_turnIn, 90.0f);
    EXPECT_LE(bullet->m_wobble.m_turnIn, 180.0f);
    float left = 2000.0f;
    int32_t frame = 0;
    while (IsBulletActive(bullet) && frame < 200) {
        const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
        UpdateBullets(kMotionFrame);
        float f = std::fmin(frame / 60.0f, 1.0f);
        f = f * f * f;
        const float speed = std::fmin(15.0f + 35.0f * f, left);
        left -= speed;
        const float d[3] = {bullet->m_position[0] - from[0], bullet->m_position[1] - from[1], bullet->m_position[2] - from[2]};
        ASSERT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), speed, 1e-2f) << "frame " << frame;
        ++frame;
        ASSERT_EQ(IsBulletActive(bullet), left > 0.0f) << "frame " << frame;
    }
    EXPECT_LE(left, 0.0f);
}

}  // namespace
