// Characters walking the sample field as a stage puts it up: up the slope,
// onto the step, against the wall, held at the cliff and off the plateau's
// edge down to the lowland; and where the side probes leave a heroine at
// rest, after a stop at the wall or the cliff, and sliding along the wall.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../SampleFieldStage.h"
#include "CastTestSupport.h"

namespace casttest {
namespace {

constexpr float kQuarter = 1.5707964f;

class CastOnSampleField : public SampleFieldTest {
protected:
    void TearDown() override {
        m_set.reset();
        SampleFieldTest::TearDown();
    }

    void Walk(TAcrCoreChara* chara, int32_t frames, float forward) {
        for (int32_t i = 0; i < frames; ++i) WalkFrame(chara, forward);
    }
    void WalkFrame(TAcrCoreChara* chara, float forward) {
        chara->GetModel()->AddForwardMove(forward);
        SetFrameTime(kDt);
        chara->GetModel()->UpdateAnimList();
        chara->GetModel()->UpdateMotion(kDt);
        chara->GetPhysics()->UpdateWorldMatrix();
        Step();
    }

    std::unique_ptr<CastSet> m_set = std::make_unique<CastSet>();
};

TEST_F(CastOnSampleField, WalksItsSlopeStepWallCliffAndEdge) {
    struct Case {
        const char* m_name;
        float m_x, m_z, m_yaw;
        int32_t m_frames;  // at 300 a second, 5 a frame
        float m_endX, m_endY, m_endZ;
        bool m_onRamp;  // the height follows the ramp: (x - 200) / 2
    };
    const Case cases[] = {
        {"up the slope onto its top", 100.0f, 0.0f, kQuarter, 110, 650.0f, 200.0f, 0.0f, false},
        {"half way up the slope", 100.0f, 100.0f, kQuarter, 60, 400.0f, 100.0f, 100.0f, true},
        {"onto the step", -700.0f, 0.0f, kQuarter, 40, -500.0f, 20.0f, 0.0f, false},
        {"against the wall", 0.0f, 400.0f, 0.0f, 60, 0.0f, 0.0f, kzrtools::SAMPLE_FIELD_WALL_Z - kRadius, false},
        {"held back by the cliff", 900.0f, 500.0f, kQuarter, 60, kzrtools::SAMPLE_FIELD_CLIFF_X - kRadius, 0.0f, 500.0f,
         false},
        {"off the edge to the lowland", 0.0f, -900.0f, 2.0f * kQuarter, 120, 0.0f, kzrtools::SAMPLE_FIELD_LOWLAND_Y,
         -1500.0f, false},
    };
    const CastKind& kind = m_set->AddKind(CastParam(40));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        TAcrCoreChara* chara = m_set->Place(kind, 2, c.m_x, 0.0f, c.m_z, c.m_yaw);
        Walk(chara, c.m_frames, 300.0f);
        const Vector3 p = PositionOf(chara);
        EXPECT_NEAR(p.getX(), c.m_endX, 3.0f);
        EXPECT_NEAR(p.getY(), c.m_onRamp ? (p.getX() - 200.0f) * 0.5f : c.m_endY, 0.05f);
        EXPECT_NEAR(p.getY(), c.m_endY, 3.0f);
        EXPECT_NEAR(p.getZ(), c.m_endZ, 3.0f);
        EXPECT_TRUE(chara->GetState()->IsOnGround());
        chara->RequestHide();
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
    }
}

// The side probes of a character reach its radius (1.5 radii, 60, for a
// heroine) at three heights and move it by a tenth of what each probe falls
// short of its reach. Their four turns of 1.57 are not exact quarter turns,
// yet at rest in the open the body stays put frame after frame (it used to
// creep some 0.03 a frame along +x and -z). A face that stops probes short
// pushes it off by 0.3 of its shortfall a frame: a heroine stopped against
// the wall or at the cliff (held 40 off by the walls step while running into
// it) eases back to 60 off within some 15 frames; an enemy stays 40 off.
// Running at 45 degrees along the wall, a heroine's wall rays (her move plus
// a radius, along the move) reach only 35.4 toward the face, so the wall is
// never hit and its flag stays down; she runs where the probes' push cancels
// her 7.07 a frame toward the face, about 36.4 off.
TEST_F(CastOnSampleField, SideProbesHoldACharacterAtTheirReach) {
    float sine = 0.0f, cosine = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        sine += std::sin(float(i) * 1.57f);
        cosine += std::cos(float(i) * 1.57f);
    }
    ASSERT_GT(3.0f * 0.1f * 60.0f * sine, 0.025f) << "what summing the free probes would creep a frame";
    ASSERT_LT(3.0f * 0.1f * 60.0f * cosine, -0.025f);
    const CastKind& kind = m_set->AddKind(CastParam(1));
    const float wallZ = kzrtools::SAMPLE_FIELD_WALL_Z, cliffX = kzrtools::SAMPLE_FIELD_CLIFF_X;
    // A heroine bound to her status record, or an enemy.
    auto place = [&](bool heroine, float x, float z, float yaw) {
        TAcrCoreChara* chara = m_set->Place(kind, heroine ? ENTITY_PLAYER : ENTITY_ENEMY, x, 0.0f, z, yaw);
        if (heroine) chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
        EXPECT_EQ(chara->IsPlayer(), heroine);
        return chara;
    };
    auto leave = [&](TAcrCoreChara* chara) {
        chara->RequestHide();
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
    };

    for (const bool heroine : {true, false}) {
        SCOPED_TRACE(heroine ? "heroine" : "enemy");
        const float reach = heroine ? 1.5f * kRadius : kRadius;
        {
            SCOPED_TRACE("at rest in the open");
            TAcrCoreChara* chara = place(heroine, 0.0f, -500.0f, 0.0f);
            Walk(chara, 2, 0.0f);
            const Vector3 start = PositionOf(chara);
            for (int32_t i = 0; i < 600; ++i) {
                WalkFrame(chara, 0.0f);
                const Vector3 after = PositionOf(chara);
                ASSERT_NEAR(after.getX(), start.getX(), 1e-4f) << "frame " << i;
                ASSERT_NEAR(after.getZ(), start.getZ(), 1e-4f) << "frame " << i;
                ASSERT_EQ(after.getY(), 0.0f) << "frame " << i;
            }
            leave(chara);
        }
        struct Stop {
            const char* m_name;
            float m_x, m_z, m_yaw;
            int m_axis;       // 0: x, 2: z
            float m_face;     // the face's place on that axis
            uint32_t m_bits;  // the face's surface bit
        };
        for (const Stop& c : {Stop{"stopped against the wall", 0.0f, 450.0f, 0.0f, 2, wallZ, COLL_ATTR_WALL},
                              Stop{"stopped at the cliff", 850.0f, 0.0f, kQuarter, 0, cliffX, COLL_ATTR_CLIFF}}) {
            SCOPED_TRACE(c.m_name);
            TAcrCoreChara* chara = place(heroine, c.m_x, c.m_z, c.m_yaw);
            auto off = [&] { return c.m_face - (c.m_axis == 0 ? PositionOf(chara).getX() : PositionOf(chara).getZ()); };
            Walk(chara, 40, 600.0f);
            EXPECT_NEAR(off(), kRadius, 0.5f) << "held a radius off while pushing";
            EXPECT_NE(chara->GetPhysics()->GetSurfaceBits() & c.m_bits, 0u) << "the face was hit";
            float expected = off();
            for (int32_t n = 1; n <= 40; ++n) {
                WalkFrame(chara, 0.0f);
                // Only the probe toward the face falls short.
                expected += 0.3f * std::fmax(reach - expected, 0.0f);
                EXPECT_NEAR(off(), expected, 0.05f) << "frame " << n;
                if (n == 15) {
                    EXPECT_NEAR(off(), reach, 0.5f) << "back at the probes' reach";
                }
                EXPECT_EQ(chara->GetPhysics()->GetSurfaceBits() & c.m_bits, 0u);
            }
            leave(chara);
        }
    }

    {
        SCOPED_TRACE("a heroine running along the wall at 45 degrees");
        constexpr float kSpeed = 600.0f;
        const float reach = 1.5f * kRadius;
        const float toward = kSpeed * kDt * std::sqrt(0.5f);
        ASSERT_LT((kSpeed * kDt + kRadius) * std::sqrt(0.5f), 36.0f) << "the wall rays' reach toward the face";
        TAcrCoreChara* chara = place(true, 300.0f, 450.0f, -0.5f * kQuarter);
        Walk(chara, 40, kSpeed);
        for (int32_t i = 0; i < 20; ++i) {
            const Vector3 before = PositionOf(chara);
            WalkFrame(chara, kSpeed);
            const Vector3 after = PositionOf(chara);
            EXPECT_NEAR(wallZ - after.getZ(), reach - toward / 0.3f, 0.1f);
            EXPECT_NEAR(after.getX() - before.getX(), -toward, 0.01f) << "along the wall at full pace";
            EXPECT_FALSE(chara->GetPhysics()->IsTouchingWall());
            EXPECT_TRUE(chara->GetState()->IsOnGround());
        }
        leave(chara);
    }
}

}  // namespace
}  // namespace casttest
