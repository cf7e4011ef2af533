// The character model's movement step on a stage: walking and turning with
// the controller, braking, approaching in the air, jumps and their decay,
// falls under the game's gravity and gravity scale, landing on the ground
// probes, steps and slopes, sliding along a wall and stopping at a cliff.
#include <gtest/gtest.h>

#include <cmath>

#include "CastTestSupport.h"
#include "CustomData.h"
#include "DamageInfo.h"
#include "FieldManager.h"
#include "ScriptVariables.h"
#include "TAcrCtrl.h"

namespace casttest {
namespace {

constexpr float kPiHalf = 1.5707964f;

class CastWalk : public CastStage {
protected:
    void SetUp() override {
        CastStage::SetUp();
        LoadStage(CastSampleStage());
    }
    CastKind m_kind{CastParam(40)};
};

TEST_F(CastWalk, TheBodyComesFromRow87) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0);
    TActorCast* cast = CastOf(chara);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->GetRadius(), kRadius);
    EXPECT_EQ(cast->GetCentreHeight(), kCentre);
    EXPECT_FLOAT_EQ(cast->GetPushRadius(), kRadius * 1.2f);
    EXPECT_EQ(cast->GetGroundProbe().m_heightList[2], kCentre);
    EXPECT_NE(cast->GetFlags() & TAcrModel::FLAG_ROOT_MOTION, 0) << "free control";
    EXPECT_EQ(cast->GetFlags() & TAcrModel::FLAG_DEMO_CONTROL, 0);
}

// Move requests turned by the controller's yaw: forward along (sin, cos),
// side along (cos, -sin); the body stays on the floor.
TEST_F(CastWalk, WalksAlongTheControllersYaw) {
    struct Case {
        float m_yaw, m_forward, m_side;
        float m_dx, m_dz;  // per second
    };
    const Case cases[] = {
        {0.0f, 300.0f, 0.0f, 0.0f, 300.0f},
        {kPiHalf, 300.0f, 0.0f, 300.0f, 0.0f},
        {-kPiHalf, 200.0f, 0.0f, -200.0f, 0.0f},
        {0.0f, 0.0f, 150.0f, 150.0f, 0.0f},
        {kPiHalf, 0.0f, 150.0f, 0.0f, -150.0f},
        {0.0f, 300.0f, 300.0f, 300.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.m_yaw << " forward " << c.m_forward << " side " << c.m_side);
        TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0, c.m_yaw);
        Walk(chara, 60, c.m_forward, c.m_side);
        const Vector3 p = PositionOf(chara);
        EXPECT_NEAR(p.getX(), c.m_dx, 2.0f);
        EXPECT_NEAR(p.getZ(), c.m_dz, 2.0f);
        EXPECT_FLOAT_EQ(p.getY(), 0.0f);
        EXPECT_TRUE(chara->GetState()->IsOnGround());
        EXPECT_FLOAT_EQ(chara->GetPhysics()->GetRotY(), c.m_yaw);
        chara->RequestHide();
        CastSet::Move(chara, 0, -100000, 0);
    }
}

TEST_F(CastWalk, TurnsWithTheControllerAndWalksTheNewWay) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0, 0.0f);
    Walk(chara, 30, 300.0f);
    const Vector3 first = PositionOf(chara);
    EXPECT_NEAR(first.getZ(), 150.0f, 1.0f);
    chara->GetCtrl()->SetFacingAngle(kPiHalf);
    Walk(chara, 30, 300.0f);
    EXPECT_FLOAT_EQ(chara->GetPhysics()->GetRotY(), kPiHalf) << "the physics takes the controller's yaw";
    const Vector3 second = PositionOf(chara);
    EXPECT_NEAR(second.getX() - first.getX(), 150.0f, 1.0f);
    EXPECT_NEAR(second.getZ() - first.getZ(), 0.0f, 1.0f);
}

// A brake blends the walk velocity toward the request instead of taking it
// at once, slower in the air, and ends by clearing the velocities.
TEST_F(CastWalk, BrakesOnTheGroundAndInTheAir) {
    struct Case {
        bool m_inAir;
        float m_timer, m_blend;
    };
    for (const Case& c : {Case{false, 0.5f, 0.075f}, Case{true, 1.0f, 0.02f}}) {
        SCOPED_TRACE(c.m_inAir ? "in the air" : "on the ground");
        TAcrCoreChara* chara = m_set->Place(m_kind, 1, 0, c.m_inAir ? 1500.0f : 0.0f, 0);
        TActorCast* cast = CastOf(chara);
        if (c.m_inAir) {
            chara->GetPhysics()->SetGravityScale(0.0f);
            chara->GetState()->SetAirborne();
        }
        Walk(chara, 2, 600.0f);
        EXPECT_FLOAT_EQ(cast->GetWalkVelocity()[2], 600.0f) << "unbraked, the request is taken at once";
        EXPECT_EQ(cast->StartBrake(), !c.m_inAir) << "on the ground the effect component's brake starts";
        EXPECT_TRUE(cast->IsBraking());
        EXPECT_FLOAT_EQ(cast->GetBrakeTimer(), c.m_timer);
        EXPECT_FLOAT_EQ(cast->GetMoveBlend(), c.m_blend);
        Walk(chara, 1, 0.0f);
        EXPECT_NEAR(cast->GetWalkVelocity()[2], 600.0f * (1.0f - c.m_blend), 0.01f);
        Walk(chara, 1, 0.0f);
        EXPECT_NEAR(cast->GetWalkVelocity()[2], 600.0f * (1.0f - c.m_blend) * (1.0f - c.m_blend), 0.01f);
        // The timer runs out after its seconds of frames.
        Walk(chara, static_cast<int32_t>(c.m_timer * 60.0f), 0.0f);
        EXPECT_FALSE(cast->IsBraking());
        EXPECT_EQ(cast->GetWalkVelocity()[2], 0.0f);
        EXPECT_FLOAT_EQ(cast->GetMoveBlend(), 1.0f);
        chara->RequestHide();
    }
}

// Only in the air: the step along the approach vector is
// sin(t x 1.57) x dt x min(4.2 f, 2500) with f the distance but at least 300.
TEST_F(CastWalk, ApproachesInTheAirAndEndsOnTheGround) {
    struct Case {
        float m_distance;
        float m_speed;  // min(4.2 f, 2500)
    };
    for (const Case& c : {Case{100.0f, 1260.0f}, Case{500.0f, 2100.0f}, Case{1000.0f, 2500.0f}}) {
        SCOPED_TRACE(c.m_distance);
        TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 1500.0f, 0);
        TActorCast* cast = CastOf(chara);
        chara->GetPhysics()->SetGravityScale(0.0f);
        chara->GetState()->SetAirborne();
        const float toward[3] = {c.m_distance, 0.0f, 0.0f};
        cast->SetApproachVector(toward);
        cast->StartApproach();
        Frame({chara});
        const float step = std::sin(1.57f) * kDt * c.m_speed;
        EXPECT_NEAR(PositionOf(chara).getX(), step, 0.05f);
        float vector[3];
        cast->GetApproachVector(vector);
        EXPECT_NEAR(vector[0], step, 1e-3f) << "the step becomes the next frame's direction";
        EXPECT_NEAR(cast->GetApproachTimer(), 1.0f - kDt, 1e-5f);
        chara->RequestHide();
    }

    // A latched selection that is the mark's target and lies in the view
    // cone turns the step toward its aim point, whatever the vector says.
    {
        TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 1500.0f, 2000.0f);
        TAcrCoreChara* target = m_set->Place(m_kind, 2, 0, 1500.0f, 2600.0f);
        TActorCast* cast = CastOf(chara);
        chara->GetPhysics()->SetGravityScale(0.0f);
        chara->GetState()->SetAirborne();
        CAcrMark* mark = chara->GetMark();
        mark->SetSelection(target);
        mark->LatchSelection();
        mark->SetTarget(target);
        const float sideways[3] = {1000.0f, 0.0f, 0.0f};
        cast->SetApproachVector(sideways);
        cast->StartApproach();
        Frame({chara});
        const float step = std::sin(1.57f) * kDt * 2500.0f;  // 600 away: min(4.2 x 600, 2500) a second
        EXPECT_NEAR(PositionOf(chara).getX(), 0.0f, 0.05f);
        EXPECT_NEAR(PositionOf(chara).getZ(), 2000.0f + step, 0.05f);
        chara->RequestHide();
        target->RequestHide();
    }

    // On the ground the approach ends at once without a step.
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0);
    TActorCast* cast = CastOf(chara);
    const float toward[3] = {1000.0f, 0.0f, 0.0f};
    cast->SetApproachVector(toward);
    cast->StartApproach();
    cast->StartJumpGrace();
    Frame({chara});
    EXPECT_NEAR(PositionOf(chara).getX(), 0.0f, 0.1f);
    EXPECT_LT(cast->GetApproachTimer(), 0.0f);
    EXPECT_FALSE(cast->IsJumpGraceActive());
}

// From rest in the air the body falls 2572.5 x k x m x t^2 in t seconds,
// k the gravity scale and m the state's movement factor, and lands on the
// floor exactly.
TEST_F(CastWalk, FallsUnderTheGameGravityAndItsScale) {
    struct Case {
        float m_scale;
        float m_hitStop;  // the movement factor
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{0.5f, 1.0f}, Case{0.2f, 1.0f}, Case{1.0f, 0.5f}, Case{0.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.m_scale << " factor " << c.m_hitStop);
        TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 1500.0f, 0);
        chara->GetPhysics()->SetGravityScale(c.m_scale);
        chara->GetState()->SetAirborne();
        if (c.m_hitStop != 1.0f) chara->GetState()->SetHitStop(c.m_hitStop, 1000.0f);
        ASSERT_FLOAT_EQ(chara->GetState()->GetMoveFactor(), c.m_hitStop);
        for (int32_t frames = 1; frames <= 20; ++frames) {
            Frame({chara});
            const float t = frames * kDt;
            ASSERT_NEAR(PositionOf(chara).getY(), 1500.0f - kHalfGravity * c.m_scale * c.m_hitStop * t * t, 0.05f)
                << frames;
        }
        EXPECT_FALSE(chara->GetState()->IsOnGround());
        if (c.m_scale > 0.0f && c.m_hitStop == 1.0f) {
            for (int32_t i = 0; i < 600 && !chara->GetState()->IsOnGround(); ++i) Frame({chara});
            EXPECT_TRUE(chara->GetState()->IsOnGround());
            EXPECT_NEAR(PositionOf(chara).getY(), 0.0f, 1e-3f);
            EXPECT_EQ(chara->GetPhysics()->GetFallTime(), 0.0f);
        }
        chara->RequestHide();
    }
}

// A jump of speed v rises v t - 2572.5 t^2 and lands after v / 2572.5
// seconds; landing lowers the air flags.
TEST_F(CastWalk, JumpsAndLands) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0);
    TActorCast* cast = CastOf(chara);
    TAcrState* state = chara->GetState();
    const float v = 1000.0f;
    cast->Jump(v);
    EXPECT_FALSE(state->IsOnGround());
    EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), v);
    for (int32_t flag : {1, 2, 3, 25}) state->SetFlag(flag, true);
    int32_t frames = 0;
    float highest = 0.0f;
    while (!state->IsOnGround() && frames < 200) {
        Frame({chara});
        ++frames;
        const float t = frames * kDt;
        const float y = PositionOf(chara).getY();
        if (y > 0.0f) {
            ASSERT_NEAR(y, v * t - kHalfGravity * t * t, 0.05f) << frames;
        }
        highest = std::max(highest, y);
    }
    EXPECT_NEAR(frames * kDt, v / kHalfGravity, 2.0f * kDt);
    EXPECT_NEAR(highest, v * v / (4.0f * kHalfGravity), 2.0f);
    EXPECT_NEAR(PositionOf(chara).getY(), 0.0f, 1e-3f);
    for (int32_t flag : {0, 1, 2, 3, 25}) EXPECT_FALSE(state->CheckFlag(flag)) << flag;
    EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), 0.0f);
}

// Jumps without landing: the first 21 are full, then the speed loses a
// sixtieth a jump and is 0 from the 81st on; landing restores them.
TEST_F(CastWalk, RepeatedJumpsLoseHeightUntilALanding) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 0, 0);
    TActorCast* cast = CastOf(chara);
    struct Case {
        int32_t m_before;  // jumps already made
        float m_factor;
    };
    const Case cases[] = {{0, 1.0f}, {20, 1.0f}, {21, 59.0f / 60.0f}, {50, 0.5f}, {79, 1.0f / 60.0f}, {80, 0.0f},
                          {200, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_before);
        cast->ResetJumpDecay();
        for (int32_t i = 0; i < c.m_before; ++i) cast->JumpDecay(1.0f);
        EXPECT_NEAR(cast->JumpDecay(1000.0f), 1000.0f * c.m_factor, 1e-2f);
        EXPECT_EQ(cast->GetJumpCount(), c.m_before + 1);
    }
    // A landing resets the count.
    cast->Jump(500.0f);
    for (int32_t i = 0; i < 120 && !chara->GetState()->IsOnGround(); ++i) Frame({chara});
    EXPECT_EQ(cast->GetJumpCount(), 0);
    cast->Jump(500.0f);
    EXPECT_EQ(chara->GetPhysics()->GetVerticalVelocity(), 500.0f);
}

// With jump grace on, ground within the ray's reach below does not land the
// character: it passes over it.
TEST_F(CastWalk, JumpGracePassesOverTheGround) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 100.0f, 0);
    TActorCast* cast = CastOf(chara);
    chara->GetState()->SetAirborne();
    chara->GetPhysics()->SetVerticalVelocity(-1800.0f);
    cast->StartJumpGrace();
    for (int32_t i = 0; i < 10; ++i) {
        Frame({chara});
        ASSERT_FALSE(chara->GetState()->IsOnGround()) << i;
        ASSERT_GE(PositionOf(chara).getY(), -1e-3f) << "held at the ground's height, not below it";
    }
    EXPECT_TRUE(cast->IsJumpGraceActive()) << "only an approach counts the grace down";
    cast->StopJumpGrace();
    for (int32_t i = 0; i < 5 && !chara->GetState()->IsOnGround(); ++i) Frame({chara});
    EXPECT_TRUE(chara->GetState()->IsOnGround());
    EXPECT_NEAR(PositionOf(chara).getY(), 0.0f, 1e-3f);
}

TEST_F(CastWalk, StepsUpAndWalksTheSlope) {
    // The platform's 20 units are no wall: the body walks up onto it.
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 200, 0, -1300, kPiHalf);
    Walk(chara, 40, 300.0f);
    EXPECT_NEAR(PositionOf(chara).getX(), 400.0f, 3.0f);
    EXPECT_NEAR(PositionOf(chara).getY(), 20.0f, 1e-3f);
    EXPECT_TRUE(chara->GetState()->IsOnGround());
    // Off its far edge the floor is within the ray's reach: a short fall.
    Walk(chara, 30, 300.0f);
    EXPECT_NEAR(PositionOf(chara).getX(), 550.0f, 3.0f);
    EXPECT_NEAR(PositionOf(chara).getY(), 0.0f, 1e-3f);
    EXPECT_TRUE(chara->GetState()->IsOnGround());

    // Up the slope (1 up for 2 along), each frame on its surface.
    TAcrCoreChara* climber = m_set->Place(m_kind, 2, -900, 0, -1300, kPiHalf);
    Walk(climber, 40, 300.0f);
    const Vector3 p = PositionOf(climber);
    EXPECT_NEAR(p.getX(), -700.0f, 3.0f);
    EXPECT_NEAR(p.getY(), (p.getX() + 800.0f) * 0.5f, 0.5f);
    EXPECT_TRUE(climber->GetState()->IsOnGround());
}

TEST_F(CastWalk, WalksOffAHighLedgeFallsAndLands) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, -1300, 500, 1150, kPiHalf);
    // Facing +x the cliff sheet holds her; facing +z she walks off the side.
    chara->GetCtrl()->SetFacingAngle(0.0f);
    bool leftGround = false;
    for (int32_t i = 0; i < 120; ++i) {
        Walk(chara, 1, 300.0f);
        leftGround = leftGround || !chara->GetState()->IsOnGround();
    }
    EXPECT_TRUE(leftGround) << "500 units down is beyond the ground ray";
    EXPECT_TRUE(chara->GetState()->IsOnGround());
    EXPECT_NEAR(PositionOf(chara).getY(), 0.0f, 1e-3f);
    EXPECT_GT(PositionOf(chara).getZ(), 1500.0f);
}

// The wall stops the body a radius before its face; of a slanted move the
// part along the wall goes on.
TEST_F(CastWalk, StopsAtAWallAndSlidesAlongIt) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 900, 0, 0, kPiHalf);
    Walk(chara, 60, 300.0f);
    EXPECT_NEAR(PositionOf(chara).getX(), 1000.0f - kRadius, 0.5f);
    EXPECT_NE(chara->GetPhysics()->GetSurfaceBits() & COLL_ATTR_WALL, 0u);
    EXPECT_TRUE(chara->GetPhysics()->IsTouchingWall());

    // Forward along +z and sideways into the wall.
    TAcrCoreChara* slider = m_set->Place(m_kind, 2, 900, 0, -300, 0.0f);
    Walk(slider, 30, 300.0f, 300.0f);
    const Vector3 held = PositionOf(slider);
    EXPECT_LT(held.getX(), 1000.0f - kRadius * 0.5f);
    EXPECT_GT(held.getX(), 1000.0f - kRadius - 1.0f);
    Walk(slider, 30, 300.0f, 300.0f);
    const Vector3 slid = PositionOf(slider);
    EXPECT_NEAR(slid.getX(), held.getX(), 1.0f) << "held off the wall";
    EXPECT_NEAR(slid.getZ() - held.getZ(), 30 * 5.0f, 5.0f) << "5 units a frame along it";
}

// A grounded character stops at a cliff sheet; in the air it counts for no
// one but a player.
TEST_F(CastWalk, StopsAtACliff) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, -1200, 500, 1300, kPiHalf);
    Walk(chara, 60, 300.0f);
    const Vector3 p = PositionOf(chara);
    EXPECT_NEAR(p.getX(), -1100.0f - kRadius, 2.0f);
    EXPECT_NEAR(p.getY(), 500.0f, 1e-3f);
    EXPECT_TRUE(chara->GetState()->IsOnGround());
}

TEST_F(CastWalk, AFallBelowTheStageReturnsToTheReturnPosition) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 5000, 0, 0);
    const float back[4] = {100.0f, 0.0f, 200.0f, 1.0f};
    chara->GetActor()->SetReturnPosition(back);
    CastSet::Move(chara, 5000, -49999.5f, 0);
    chara->GetState()->SetAirborne();
    Frame({chara});
    const Vector3 p = PositionOf(chara);
    EXPECT_FLOAT_EQ(p.getX(), 100.0f);
    EXPECT_FLOAT_EQ(p.getZ(), 200.0f);
}

// In standby root motion, walk requests, pushes and wind do not move the
// character; its velocity and gravity still do.
TEST_F(CastWalk, InStandbyOnlyVelocityAndGravityMove) {
    TAcrCoreChara* chara = m_set->Place(m_kind, 2, 0, 500, 0);
    TActorCast* cast = CastOf(chara);
    cast->SetStandbyControl();
    ASSERT_EQ(cast->GetFlags() & TAcrModel::FLAG_ROOT_MOTION, 0);
    chara->GetState()->SetAirborne();
    const float velocity[3] = {60.0f, 0.0f, 0.0f};
    chara->GetPhysics()->SetVelocity(velocity);
    const float push[3] = {0.0f, 0.0f, 500.0f};
    cast->AddPush(push);
    cast->AddForwardMove(300.0f);
    Frame({chara});
    float d[3];
    cast->RootMotionDisplacement(d, kDt);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_EQ(d[2], 0.0f);
    const Vector3 p = PositionOf(chara);
    EXPECT_NEAR(p.getX(), 1.0f, 0.05f);
    EXPECT_NEAR(p.getZ(), 0.0f, 0.05f);
    EXPECT_NEAR(p.getY(), 500.0f - kHalfGravity * kDt * kDt, 0.01f);
}

// The stage wind adds wind x the seconds a wind kind spends in the air.
TEST_F(CastWalk, TheStageWindCarriesAWindKindInTheAir) {
    TAcrCoreChara* chara = m_set->Place(m_set->AddKind(CastParam(16)), 2, 0, 1500, 0);
    TActorCast* cast = CastOf(chara);
    TFieldManager::SetWind(10.0f, 0.0f, 0.0f);
    chara->GetPhysics()->SetGravityScale(0.0f);
    chara->GetState()->SetAirborne();
    chara->GetCtrl()->SetMode(0);
    for (int32_t i = 0; i < 30; ++i) {
        SetFrameTime(kDt);
        cast->AccumulateWindTime();
    }
    EXPECT_NEAR(cast->GetWindTime(), 0.5f, 1e-4f);
    float push[3];
    cast->GetPush(push);
    EXPECT_NEAR(push[0], 5.0f, 1e-3f);
    Frame({chara});
    EXPECT_NEAR(PositionOf(chara).getX(), 5.0f, 0.05f);
    // A kind without the wind flag gathers none.
    TAcrCoreChara* calm = m_set->Place(m_kind, 2, 0, 1500, 500);
    calm->GetState()->SetAirborne();
    CastOf(calm)->AccumulateWindTime();
    EXPECT_EQ(CastOf(calm)->GetWindTime(), 0.0f);
    // On the ground the wind time is dropped.
    chara->GetState()->SetFlag(0, false);
    cast->CheckWindTime();
    EXPECT_EQ(cast->GetWindTime(), 0.0f);
    TFieldManager::SetWind(0.0f, 0.0f, 0.0f);
}

// An enemy launched with the heroine rides her arc: her travel is its own,
// her jump grace carries it over the ground, and landing from the ride ends
// the shared arc and brakes it.
TEST_F(CastWalk, AnEnemyLaunchedWithTheHeroineTravelsWithHerAndBrakesOnLanding) {
    TAcrCoreChara* heroine = m_set->Place(m_kind, 1, 0, 400.0f, 0);
    TAcrCoreChara* enemy = m_set->Place(m_kind, 2, 100.0f, 400.0f, 0);
    heroine->GetState()->SetFlag(33, true);
    heroine->GetState()->SetAirborne();
    heroine->GetPhysics()->SetGravityScale(0.25f);
    CDamageInfo hit(nullptr, heroine, nullptr, nullptr, nullptr, nullptr, enemy);
    ASSERT_TRUE(enemy->TryFollowLaunch(&hit));
    enemy->GetState()->SetFlag(TAcrPhysics::SHARED_ARC_STATE_FLAG, true);
    EXPECT_TRUE(enemy->IsCarried());
    EXPECT_FALSE(heroine->IsCarried());
    const Vector3 h0 = PositionOf(heroine), e0 = PositionOf(enemy);
    for (int32_t i = 0; i < 20; ++i) {
        heroine->GetModel()->AddForwardMove(300.0f);
        Frame({heroine, enemy});
    }
    const Vector3 h1 = PositionOf(heroine), e1 = PositionOf(enemy);
    ASSERT_GT(h1.getZ() - h0.getZ(), 50.0f);
    EXPECT_NEAR(e1.getZ() - e0.getZ(), h1.getZ() - h0.getZ(), 1e-3f) << "her travel, not its own";
    EXPECT_NEAR(e1.getX(), 100.0f, 1e-3f);
    EXPECT_FALSE(enemy->GetState()->IsOnGround());

    // Her grace holds both over the floor.
    heroine->GetModel()->StartJumpGrace();
    for (int32_t i = 0; i < 60; ++i) {
        Frame({heroine, enemy});
        ASSERT_FALSE(enemy->GetState()->IsOnGround()) << i;
    }
    EXPECT_NEAR(PositionOf(enemy).getY(), 0.0f, 1e-3f);
    heroine->GetModel()->StopJumpGrace();
    TActorCast* cast = CastOf(enemy);
    for (int32_t i = 0; i < 5 && !enemy->GetState()->IsOnGround(); ++i) Frame({heroine, enemy});
    ASSERT_TRUE(enemy->GetState()->IsOnGround());
    EXPECT_TRUE(cast->IsBraking()) << "landing from the ride";
    EXPECT_FALSE(enemy->GetPhysics()->IsSharedArc());
    EXPECT_FALSE(enemy->GetState()->CheckFlag(TAcrPhysics::SHARED_ARC_STATE_FLAG));
    EXPECT_FALSE(enemy->IsCarried());
    // Its own feet again: her walk no longer moves it.
    const float z = PositionOf(enemy).getZ();
    heroine->GetModel()->AddForwardMove(300.0f);
    Frame({heroine, enemy});
    EXPECT_NEAR(PositionOf(enemy).getZ(), z, 1e-3f);
}

}  // namespace
}  // namespace casttest
