// Characters walking the sample field as a stage puts it up: up the slope,
// onto the step, against the wall, held at the cliff and off the plateau's
// edge down to the lowland.
#include <gtest/gtest.h>

#include <memory>

#include "../SampleFieldStage.h"
#include "CastTestSupport.h"

namespace casttest {
namespace {

// Walks one character after another over the sample field and compares where each ends with a
// table. Walk turns a forward speed into motion and steps the stage once a frame. The characters
// share one cast set, so each is put out of the way before the next is placed.
constexpr float kQuarter = 1.5707964f;

class CastOnSampleField : public SampleFieldTest {
protected:
    void TearDown() override {
        // The set must go first: left to its destructor, it would outlive the base fixture's
        // teardown.
        m_set.reset();
        SampleFieldTest::TearDown();
    }

    void Walk(TAcrCoreChara* chara, int32_t frames, float forward) {
        for (int32_t i = 0; i < frames; ++i) {
            // The move is asked for again every frame; the motion has to be updated before the
            // world matrix, and both before the step.
            chara->GetModel()->AddForwardMove(forward);
            SetFrameTime(kDt);
            chara->GetModel()->UpdateAnimList();
            chara->GetModel()->UpdateMotion(kDt);
            chara->GetPhysics()->UpdateWorldMatrix();
            Step();
        }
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
    // At 5 a frame, 110 frames from x 100 reach 650. Sixty reach 400, where the ramp stands at
    // (400 - 200) / 2 = 100.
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
        // On the ramp the height is judged at the x actually reached, so the 3 units of slack
        // along the way don't loosen the 0.05.
        EXPECT_NEAR(p.getY(), c.m_onRamp ? (p.getX() - 200.0f) * 0.5f : c.m_endY, 0.05f);
        EXPECT_NEAR(p.getY(), c.m_endY, 3.0f);
        EXPECT_NEAR(p.getZ(), c.m_endZ, 3.0f);
        EXPECT_TRUE(chara->GetState()->IsOnGround());
        chara->RequestHide();
        // Hidden characters stay in the set, so this one is also moved far below the field.
        CastSet::Move(chara, 0.0f, -100000.0f, 0.0f);
    }
}

}  // namespace
}  // namespace casttest
