// The camera point of an enemy that follows a launch: the launcher's camera
// point while it flies, raised with the height between the two, and the
// launcher's air hold; otherwise the stored point eases towards the
// caller's point.
#include <gtest/gtest.h>

#include "EnemyFixture.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"

namespace {

struct EnemyFollowCamera : EnemyFixture {
    // The enemy following an attacker launched at (0, y, 300).
    TAcrCoreChara* Launcher(TAcrCoreEnemy* enemy, float y) {
        TAcrCoreChara* attacker = Attacker(0.0f, 300.0f);
        HitArena::Move(attacker, 0.0f, y, 300.0f);
        attacker->GetState()->SetFlag(33, true);
        attacker->GetState()->SetAirborne();
        attacker->GetPhysics()->SetGravityScale(0.5f);
        CDamageInfo hit(nullptr, attacker, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
        EXPECT_TRUE(enemy->TryFollowLaunch(&hit));
        return attacker;
    }
};

TEST_F(EnemyFollowCamera, TheLaunchersPointRaisedByTheHeightBetweenThem) {
    struct Case {
        float m_launcherY;
        float m_raise;  // 20 x clamp((launcher y - own y + 50) / 500, -1, 1)
    };
    for (const Case& c : {Case{300.0f, 14.0f}, Case{2000.0f, 20.0f}, Case{-1000.0f, -20.0f}, Case{-50.0f, 0.0f}}) {
        SCOPED_TRACE(c.m_launcherY);
        TAcrCoreEnemy* enemy = Enemy();
        TAcrCoreChara* launcher = Launcher(enemy, c.m_launcherY);
        float expected[3];
        ASSERT_TRUE(launcher->GetModel()->GetCameraPoint(expected));
        for (int round = 0; round < 2; ++round) {  // taken afresh each time, not raised twice
            float out[3] = {7.0f, 7.0f, 7.0f};
            bool held = true;
            enemy->GetFollowCameraPoint(out, &held);
            EXPECT_FLOAT_EQ(out[0], expected[0]);
            EXPECT_FLOAT_EQ(out[1], expected[1] + c.m_raise);
            EXPECT_FLOAT_EQ(out[2], expected[2]);
            EXPECT_FALSE(held) << "the launcher is not held in the air";
        }
        launcher->GetModel()->StartJumpGrace();
        float out[3];
        bool held = false;
        enemy->GetFollowCameraPoint(out, &held);
        EXPECT_TRUE(held);
    }
}

TEST_F(EnemyFollowCamera, TheLaunchersArcIsCopiedAgain) {
    TAcrCoreEnemy* enemy = Enemy();
    TAcrCoreChara* launcher = Launcher(enemy, 300.0f);
    launcher->GetPhysics()->SetGravityScale(0.25f);
    float out[3];
    bool held = false;
    enemy->GetFollowCameraPoint(out, &held);
    EXPECT_EQ(enemy->GetPhysics()->GetGravityScale(), launcher->GetPhysics()->GetGravityScale());
}

TEST_F(EnemyFollowCamera, WithoutALaunchTheStoredPointEasesAndTheHeightStays) {
    TAcrCoreEnemy* enemy = Enemy();
    float out[3] = {100.0f, 50.0f, 200.0f};
    bool held = true;
    enemy->GetFollowCameraPoint(out, &held);
    EXPECT_FLOAT_EQ(out[0], 8.0f);
    EXPECT_FLOAT_EQ(out[1], 50.0f);
    EXPECT_FLOAT_EQ(out[2], 16.0f);
    EXPECT_FLOAT_EQ(enemy->GetFollowCameraPointStored()[1], 4.0f);
    EXPECT_TRUE(held) << "untouched";
    // A launcher back on the ground no longer leads the camera.
    TAcrCoreChara* launcher = Launcher(enemy, 300.0f);
    launcher->GetState()->SetFlag(0, false);
    float again[3] = {8.0f, 50.0f, 16.0f};
    enemy->GetFollowCameraPoint(again, &held);
    EXPECT_FLOAT_EQ(again[0], 8.0f);
    EXPECT_FLOAT_EQ(again[2], 16.0f);
}

// Released from a launch it rode with state flag 38, the enemy's model
// lands from it (its brake, full in the air); without the flag it does not.
TEST_F(EnemyFollowCamera, LettingGoOfARiddenLaunchLandsTheModel) {
    for (bool riding : {true, false}) {
        SCOPED_TRACE(riding);
        TAcrCoreEnemy* enemy = Enemy();
        TAcrCoreChara* launcher = Attacker(0.0f, 300.0f);
        HitArena::Move(launcher, 0.0f, 300.0f, 300.0f);
        launcher->GetState()->SetFlag(33, true);
        launcher->GetState()->SetAirborne();
        CDamageInfo hit(nullptr, launcher, m_attackerKind.FindRow("swing", 1), nullptr, nullptr, nullptr, enemy);
        ASSERT_TRUE(enemy->TryFollowLaunch(&hit));
        enemy->GetState()->SetFlag(TAcrPhysics::SHARED_ARC_STATE_FLAG, riding);
        auto* model = dynamic_cast<TActorCast*>(enemy->GetModel());
        ASSERT_NE(model, nullptr);
        ASSERT_FALSE(model->IsBraking());
        enemy->ReleaseFollow();
        EXPECT_FALSE(enemy->IsFollowing());
        EXPECT_EQ(model->IsBraking(), riding);
        if (riding) {
            EXPECT_EQ(model->GetBrakeTimer(), 1.0f) << "still in the air";
        }
        EXPECT_FALSE(enemy->GetPhysics()->IsSharedArc());
    }
}

}  // namespace
