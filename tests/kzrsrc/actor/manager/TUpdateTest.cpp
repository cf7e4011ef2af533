// The game's late task: in one update it publishes the main camera for the
// listener, runs the hit pass over the attack tables and turns the frame's
// sound requests into playbacks, in that order: a hit's sound asked for in
// the pass plays in the same update.
#include <gtest/gtest.h>

#include <memory>

#include "../../sound/SoundFixture.h"
#include "../HitArena.h"
#include "AcnData.h"
#include "AttackHit.h"
#include "Bullet.h"
#include "GameWorld.h"
#include "HierarchyObject.h"
#include "OptionSettings.h"
#include "ScriptVariables.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SoundRequest.h"
#include "TUpdate.h"

namespace soundtest {
namespace {

class LateTask : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        SetOptionVoiceLanguage(1);
        ResetSeRequests();
        ListSheets({"SYSTEM", "GAME_SE"});
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "124_hit_sword1", "beep.wav", false, 100, 2},
                                      {1, "182_blood_splash", "beep.wav", false, 100, 2}}));
        ResetHitTables();
        ForgetCameraMatrix();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        m_world = std::make_unique<CGameWorld>();
        m_eye.setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(10.0f, 20.0f, 30.0f)) *
                        Vectormath::Aos::Matrix4::rotationY(1.5707964f));
        m_world->m_camera.m_localToWorldMatrix = &m_eye;
    }
    void TearDown() override {
        m_arena.reset();
        m_world.reset();
        ForgetCameraMatrix();
        ResetHitTables();
        m_hud.Set(m_savedHud);
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }

    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>(true);
    std::unique_ptr<CGameWorld> m_world;
    Zodiv::PWorldMatrix m_eye;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
};

TEST_F(LateTask, PublishesTheCameraHitsAndPlaysTheFramesRequests) {
    HitArenaKind attackerKind("late_attacker",
                              HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord attack 1\nrow 85 0 3\n" +
                                  HitArenaRow(34, {{0, "0"}, {2, "30"}, {11, "1"}}) + "chunk Action\nrecord swing\n" +
                                  HitArenaRow(1, {{1, "30"}, {2, "1"}, {10, "1"}, {11, "10.0"}, {15, "2"}}));
    HitArenaKind defenderKind("late_defender", HitArenaParam(40, 170, 3, 9) + "chunk Collision\nrecord body 0\n" +
                                                   HitArenaRow(34, {{0, "0"}, {2, "30"}}));
    TAcrCoreChara* attacker = m_arena->Place(attackerKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* defender = m_arena->Place(defenderKind, 2, 10.0f, 0.0f, 0.0f);
    const uint8_t* record = attackerKind.GetData()->FindRecordByName("swing");
    ASSERT_TRUE(attacker->EntryAttack(record, nullptr, AcnFindRecordRow(record, 1, 0)));
    int32_t slot = -7;
    RequestSe("182_blood_splash", 1.0f, nullptr, nullptr, 0.0f, &slot);

    float rows[12];
    EXPECT_FALSE(GetPublishedCameraMatrix(rows));
    TUpdate task;
    EXPECT_EQ(task.Update(), vor::TASK_RUNNING);

    // The camera's y axis, z axis and position, as rows.
    ASSERT_TRUE(GetPublishedCameraMatrix(rows));
    const float expected[12] = {0, 1, 0, 0, 1, 0, 0, 0, 10, 20, 30, 1};
    for (int32_t i = 0; i < 12; ++i) EXPECT_NEAR(rows[i], expected[i], 1e-6f) << i;
    EXPECT_TRUE(defender->WasHit());
    EXPECT_TRUE(attacker->HasLandedHit());
    EXPECT_GE(slot, 0);
    EXPECT_TRUE(CSound::SlotPlays(slot, MakeSheetSoundId(SHEET_EFFECT, 1)));
    // The hit asked for its sound during the pass, and the sound step that
    // followed it in the same update played it.
    bool hitSound = false;
    for (int32_t i = 0; i < 32; ++i) hitSound = hitSound || CSound::SlotPlays(i, MakeSheetSoundId(SHEET_EFFECT, 0));
    EXPECT_TRUE(hitSound);

    // Without a camera placement nothing is published.
    m_world->m_camera.m_localToWorldMatrix = nullptr;
    task.Update();
    EXPECT_FALSE(GetPublishedCameraMatrix(rows));
    EXPECT_FALSE(defender->WasHit());  // a single hit lands once
}


TEST_F(LateTask, StepsTheActionObjectsBeforeTheHitPassAndLetsThemForgetTheirActorsAfterIt) {
    // A shooter whose launch row names collision record 1 (a sphere aimed at
    // group 3) and bullet record 50, whose command stops it at a hit.
    HitArenaKind shooterKind("late_shooter", HitArenaParam(40, 170, 2, 9) + "chunk Collision\nrecord shot 1\nrow 85 0 3\n" +
                                                 HitArenaRow(34, {{0, "0"}, {2, "20"}, {11, "1"}}) +
                                                 "chunk Action\nrecord fire\n" +
                                                 HitArenaRow(41, {{0, "0"}, {1, "50"}, {2, "1"}}) +
                                                 "chunk Bullet\nrecord shot 50\n" + HitArenaRow(43, {{0, "1"}, {26, "0"}}) +
                                                 HitArenaRow(49, {{0, "1"}}));
    HitArenaKind targetKind("late_target", HitArenaParam(40, 170, 3, 9) + "chunk Collision\nrecord body 0\n" +
                                               HitArenaRow(34, {{0, "0"}, {2, "30"}}));
    TAcrCoreChara* shooter = m_arena->Place(shooterKind, 2, 0.0f, 0.0f, 0.0f);
    TAcrCoreChara* target = m_arena->Place(targetKind, 2, 300.0f, 0.0f, 0.0f);
    const uint8_t* launch = shooterKind.FindRow("fire", 41);
    const uint8_t* record = AcnGetTableEntry(shooterKind.GetData()->GetChunk(ACN_BULLET), 0);
    ResetBulletPools();
    CBulletPools& pools = GetBulletPools();
    TUpdate task;
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "ended" : "flying");
        CBullet* bullet = TakeBullet();
        pools.m_freeBullets.Remove(bullet);
        bullet->Reset();
        GiveBulletListStorages(bullet);
        bullet->m_launchRow = launch;
        bullet->m_record = record;
        bullet->m_commandRow = AcnFindRecordRow(record, 43, 0);
        bullet->m_commandCount = 1;
        bullet->m_programCounter = ended ? 1 : 0;
        bullet->m_position[0] = 300.0f;  // on the target
        bullet->m_owner = shooter;
        bullet->m_launcher = shooter;
        pools.m_activeBullets.Add(bullet);
        ASSERT_TRUE(shooter->EntryAttack(launch, bullet->GetHitBlock(), nullptr));

        task.Update();
        // An ended bullet was stopped and returned, its attack cleared,
        // before the pass; a flying one hit, and its reaction row ended it.
        EXPECT_EQ(target->WasHit(), !ended);
        EXPECT_FALSE(bullet->IsAlive());
        EXPECT_EQ(pools.m_activeBullets.m_head == nullptr, ended) << "returned in the step that found it ended";
        if (!ended) {
            EXPECT_EQ(bullet->m_owner, nullptr) << "forgotten after the pass";
            EXPECT_EQ(bullet->m_launcher, nullptr);
        }
        task.Update();
        EXPECT_EQ(pools.m_activeBullets.m_head, nullptr);
        EXPECT_EQ(FindAttackTable(target)->CountEntries(), 0);
    }
    ResetBulletPools();
}

}  // namespace
}  // namespace soundtest
